// The valve amplifier simulation (type 241): a valve preamplifier with a
// three-band tone stack and five amplifier models, followed by a speaker
// cabinet convolved from an impulse response in the "AmpSim" folder. The
// class holds the parameters and the response's file name and hands the
// signal work to its DSP adapter; the amplifier filter set is designed here
// over the IIR layer.
//
// Threads: parameters, file names and the DSP life cycle on the
// user-interface or non-real-time threads; ProcessFloat on the audio
// threads, without allocation once the adapter is prepared.
#pragma once

#include <memory>
#include <string>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/ConvolutionEngine.h"
#include "DSP/SignalWrappers.h"

// One amplifier model: its name and 17 fields (tone-stack gain pairs in
// fields 1 to 6, the model filter's gain, frequency and quality in 11 to
// 13; the rest belong to the valve stage).
struct ValveAmpModel {
  char name[44];
  float fields[17];
};
inline constexpr int kValveAmpModelCount = 5;
// The model for a value of parameter 1106, clamped to 0..4.
const ValveAmpModel& GetValveAmpModel(float value);

// Six biquad coefficients b0 b1 b2 a0 a1 a2 for a gain in dB, a frequency
// as a fraction of 22050 Hz and a quality; type 1 low shelf, 2 high shelf,
// 3 peaking.
void DesignBiquad(float* coefficients, float gainDb, float frequency, float quality, int type);
// Three biquad sections (18 coefficients): low shelf, mid peak and high
// shelf for the model; 1.
int DesignToneStack(float* sections, float low, float mid, float high, int model);

// The amplifier's filters for two channels.
struct ValveAmpFilterSet {
  IirFilter modelPeak[2];
  IirFilter toneStack[2];
  IirFilter preEmphasis[2];
  IirFilter fixed[2];
  int modelSections = 1;
  int toneSections = 3;
  float* work[2] = {nullptr, nullptr};
  int workBytes = 0;
  float* block = nullptr;
  int blockFloats = 0;
  // First order: numerator 2 taps, denominator 2 taps.
  static const float kPreEmphasis[4];
  // Eighth order: numerator 9 taps, denominator 9 taps.
  static const float kFixed[18];

  ValveAmpFilterSet() = default;
  ~ValveAmpFilterSet() { Release(); }
  ValveAmpFilterSet(const ValveAmpFilterSet&) = delete;
  ValveAmpFilterSet& operator=(const ValveAmpFilterSet&) = delete;

  // Work buffers for a partition length and a block length; false when
  // they cannot be had.
  bool AllocateBuffers(int partitionLength, int blockFrames);
  // Designs all four filters of both channels (clearing their delay lines).
  // 0, or the IIR layer's status when a filter cannot be set up.
  int Build(float modelGain, float modelFrequency, float modelQuality, float low, float mid,
            float high, int model);
  void Release();
};

// The valve amplifier's DSP object (type 11): the speaker cabinet through
// the partitioned convolution engine, the amplifier filter set, and the
// settings the effect hands over. The valve stage itself (drive, the
// amplifier filters on the signal) is not run yet: the block goes through
// the cabinet alone.
class ValveAmpDspAdapter {
 public:
  void BindEffect(CAudioEffect* effect) { effect_ = effect; }
  void MarkForReset() {
    ++resetMarks_;
    engine_.MarkForReset();
  }
  // Convolves the block in place with the cabinet response: 32-bit float
  // with format bit 1, else 16-bit; interleaved stereo with bit 2, else
  // mono. The block passes unchanged while the convolution is bypassed
  // (1000 at or above 0.5) or no response is analysed. 1; 0 without the
  // bound effect or a block. Audio threads: never allocates, never blocks.
  int Process(void* buffer, unsigned bytes, CAudioEffect* effect,
              int formatBits) CORVADYNE_NONBLOCKING;
  // Releases the filters, rebuilds the buffers and designs the filters from
  // the effect's model and tone settings.
  int FullReset();
  int DesignFilters();
  // The engine's block length from the effect's partition settings (the
  // latency GetLatencyInfo reports) and the share of the response used
  // (1007).
  void ConfigurePartitions();
  void ResetEngine() {
    ++engineResets_;
    engine_.MarkForReset();
  }
  int ShowEditor(void*) { return 2; }

  ValveAmpFilterSet& Filters() { return filters_; }
  ConvolutionEngine& Engine() { return engine_; }
  // The path of the response the engine holds (empty: none).
  const std::string& Response() const { return engine_.ResponsePath(); }
  int CurrentModel() const { return model_; }
  float ToneGain(int band) const { return toneGains_[band]; }
  int ResetMarks() const { return resetMarks_; }
  bool identity = false;
  float levels[2] = {0.0f, 0.0f};

 private:
  static constexpr int kScratchFrames = 512;
  CAudioEffect* effect_ = nullptr;
  ValveAmpFilterSet filters_;
  ConvolutionEngine engine_;
  int model_ = 0;
  float toneGains_[3] = {0, 0, 0};
  int resetMarks_ = 0;
  int engineResets_ = 0;
  // 16-bit blocks go through the engine in pieces of this.
  float scratch_[2 * kScratchFrames] = {};
};

// The partitioned convolution's latency for its settings: the latency
// length with the low-latency flag, else the partition length; 0 with the
// FFT flag clear and no partition.
int GetConvolutionLatency(int fftFlag, int quality, int resampleQuality, int lowLatency,
                          int latencyLength, int partitionLength, int n);

// Whether `path` is a readable RIFF WAVE file (looked at, not opened).
bool IsEffectSampleFile(const char* path);
// Opens the file an effect takes a sample from as a wave project through
// the host (EffectHostServices::openEffectSampleProject with the rate and
// flags), converted to sampleRate when that is above 0: true when a project
// came back; its file path (the converted copy's, "<name>#<kHz>kHz.wav",
// when one was made) then goes into openedPath (size bytes).
bool OpenEffectSampleFile(const char* path, int sampleRate, int flags, char* openedPath, int size);
// The folder an effect reads its sample files from (with a trailing '/'):
// the effect preset folder's subfolder once it exists, else the program
// folder's (where the build puts the placeholder samples).
std::string EffectSampleFolder(const char* subfolder);
// The effect preset folder's subfolder alone, for samples an effect also
// writes (the noise prints and their TEMP folder).
std::string UserEffectSampleFolder(const char* subfolder);

class CValveAmplifier : public CAudioEffect {
 public:
  static constexpr int kType = 241;
  static constexpr int kConvBypass = 1000;
  static constexpr int kAmplifier = 1106;
  static constexpr int kResponsePath = 17;  // buffer

  explicit CValveAmplifier(const EffectCreateInfo* format = nullptr);
  ~CValveAmplifier() override;

  const char* GetName() override { return "AmpSimulation"; }
  int GetType(int = 0) override { return kType; }
  int ParametersChanged(int id) override;
  // Buffer 17 keeps the file name alone, without a sample-rate marker.
  int SetInterfaceBufferText(const char* text, int id, int which) override;
  // Buffer 17 reads as the AmpSim folder plus the name (".wav" added when
  // it has no extension) for a destination of at least 260 bytes.
  void GetInterfaceBufferText(char* dst, int id, int size) override;
  // Opens the stored response. 0 (also for an empty name), -2 when the file
  // cannot be opened: the previous response stays.
  int LoadExternalFile(bool notify);
  int AllocateDsp() override;
  int FreeDsp() override;
  int ResetDsp() override;
  int ClearDsp() override;
  // The framework's preparation before the first block makes the DSP and
  // initialises it (InitializeDsp); undoing it shuts the DSP down.
  int PrepareProcessingHook() override;
  int UnprepareProcessingHook() override;
  int InitializeDsp();
  int ShutdownDsp();
  int CreateDsp();
  int ShowEditor(void* context);
  int GetLatencyHook(AudioLatencyResult* info) override;
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) override;
  int ApplyParameterChanges(int changeMask, int updateFlags, int state);
  int OnApplyChange(int a, int b, int* mode) override;
  int OnChangeApplied(int a, int b) override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

  ValveAmpDspAdapter* GetAdapter() { return adapter_.get(); }
  // The path LoadExternalFile opened last (empty none).
  const std::string& OpenedPath() const { return opened_; }

 private:
  float Value(int id) { return CAudioEffect::GetParameterValue(id); }
  // The reload of the response into the engine for the update flags: the
  // stored name's project becomes the response when it is another one,
  // then the partitions are set and analysed as needed. True when the
  // change counts as applied.
  bool ReloadResponse(unsigned flags, bool bypassed);

  std::unique_ptr<ValveAmpDspAdapter> adapter_;
  std::string opened_;
};

IAudioEffect* CreateValveAmplifierEffect(int type, const EffectCreateInfo* format);
