// The vocoder (type 242): the signal passing through (the modulator)
// imposes its spectral envelope on a carrier, an audio file (by default
// "Standard-Sample.wav" in the "Vocoder" folder) or a side-chain source.
// The class keeps the parameters and the carrier's path, runs the commands
// of its editor and hands the signal work to its DSP adapter.
//
// Threads: parameters, commands and files on the user-interface thread;
// ProcessFloat on the audio threads, without allocation once the adapter
// exists.
#pragma once

#include <memory>
#include <string>

#include "AudioEffects/AudioEffect.h"

// The vocoder's DSP object (type 12, block 2048) in its least form: the
// engine's settings, the carrier it holds and the requests made of it; the
// block passes unchanged.
class VocoderDspAdapter {
 public:
  void BindEffect(CAudioEffect* effect) { effect_ = effect; }
  void MarkForReset() { ++resetMarks_; }
  // A held engine ignores resets that are not forced.
  void Reset(bool force) {
    if (force || !hold) ++resets_;
  }
  void SetRange(int64_t start, int64_t length) {
    rangeStart = length < 0 ? 0 : start;
    rangeLength = length < 0 ? 0 : length;
  }
  void SetDefaults() {
    analysisBlock = 2048;
    defaultsSet = true;
  }
  void StartAnalysis() { ++analyses_; }
  // 1 with the block unchanged; 0 without a bound effect.
  int Process(void* buffer, unsigned bytes, CAudioEffect* effect, bool split, int offset);
  int ShowEditor(void*, CAudioEffect*) { return 2; }

  int ResetMarks() const { return resetMarks_; }
  int Resets() const { return resets_; }
  int Analyses() const { return analyses_; }
  bool lastSplit = false;
  int lastOffset = 0;
  bool hold = false;
  bool defaultsSet = false;
  bool startMark = false;
  int analysisBlock = 2048;
  float outputLevel = 0.0f;
  int64_t rangeStart = 0, rangeLength = 0;
  std::string carrier;  // the loaded carrier's path; empty none

 private:
  CAudioEffect* effect_ = nullptr;
  int resetMarks_ = 0;
  int resets_ = 0;
  int analyses_ = 0;
};

// The spectral engine's latency for an FFT mode and size: one FFT block.
int GetSpectralLatency(int mode, int size);

class CVocoder : public CAudioEffect {
 public:
  static constexpr int kType = 242;
  static constexpr int kVol2 = 7;
  static constexpr int kModeFftFilter = 15;
  static constexpr int kSizeFftFilter = 5;
  static constexpr int kSideChainId = 1210;
  static constexpr int kCarrierPath = 17;  // buffer

  explicit CVocoder(const EffectCreateInfo* format = nullptr);
  ~CVocoder() override;

  const char* GetName() override { return "Vocoder"; }
  int GetType(int = 0) override { return kType; }
  int ParametersChanged(int id) override;
  // 1 the adapter into data (answers -2), 2 and 3 load and save the
  // settings file named by data, 4 the carrier path in data, 5 play the
  // carrier, 6 bind the side-chain track data points to, 7 hold the engine,
  // 8 nothing (-1), 9 the analysis block size into data (-1). -1 for other
  // commands, -3 for a null data pointer.
  int ExecuteCommand(int command, void* data);
  int DisplayOption(int code);
  // The stored carrier, or the standard sample when none is stored. A
  // stored path that does not lead to a wave file is looked up by its bare
  // name in the Vocoder folder and the mixer project's folder. 0 (also when
  // nothing opens: the stored path stays).
  int LoadExternalFile(bool notify);
  int AllocateDsp() override;
  int FreeDsp() override;
  int ResetDsp() override;
  // The framework's preparation before the first block makes the DSP and
  // initialises it (InitializeDsp); undoing it shuts the DSP down.
  int PrepareProcessingHook() override;
  int UnprepareProcessingHook() override;
  int InitializeDsp();
  int ShutdownDsp();
  int CreateDsp();
  int SetProcessingRange(int64_t start, int64_t length);
  void ResetBuffers() override {}
  int GetLatencyHook(AudioLatencyResult* info) override;
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) override;
  int ShowEditor(void* context);
  int ApplyParameterChanges(int changeMask, int updateFlags, int state);
  int OnApplyChange(int a, int b, int* mode) override;
  int OnChangeApplied(int a, int b) override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

  VocoderDspAdapter* GetAdapter() { return adapter_.get(); }
  std::string CarrierPath();
  const std::string& OpenedPath() const { return opened_; }

 private:
  float Value(int id) { return CAudioEffect::GetParameterValue(id); }
  // Opens a carrier the user chose or the resolution found at the effect's
  // rate with the host's open flags; the opened project's path (the
  // converted copy's at another rate), or empty.
  std::string OpenCarrier(const std::string& path, int flags);
  int LoadSettings(const char* file);
  int SaveSettings(const char* file);

  std::unique_ptr<VocoderDspAdapter> adapter_;
  std::string opened_;
};

IAudioEffect* CreateVocoderEffect(int type, const EffectCreateInfo* format);
