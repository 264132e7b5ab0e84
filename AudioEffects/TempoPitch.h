// The real-time tempo and pitch effects: CTempoPitchEff (type 148, and the
// variants 142 to 144 with their preset algorithm), the advanced pitch
// shifter CAdvPitchShifterEff (157) that derives from it, the resample
// effect (149) in its least form, and the container
// CTempoPitchResampleEffContainer (150) that switches between a tempo and
// pitch child and a resample child, carrying the factor across.
//
// The effects hold the parameters and turn them block by block into a
// request in the time-stretch engine's record (DSP/TimeStretchEngine.h),
// which does the signal work.
//
// Threads: parameters on the main thread; Process on the audio threads,
// never blocking, never allocating. The process-wide latency maximum is an
// atomic maximum: several audio threads raise it at once.
#pragma once

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/AudioEffect.h"
#include "DSP/TimeStretchEngine.h"

// The largest latency any tempo and pitch effect has reported.
int GetTempoPitchLatencyMaximum();
void ResetTempoPitchLatencyMaximum();  // for a new session (and tests)

class CTempoPitchEff : public CAudioEffect {
 public:
  static constexpr int kTempo = 0, kPitch = 1, kAlgorithm = 3, kAutoPatched = 6, kFormant = 8,
                       kFormantCorr = 9, kAutomation = 17, kSliceResampling = 18, kHqGrains = 22,
                       kAutomaticAlgo = 1013;

  explicit CTempoPitchEff(const EffectCreateInfo* format);
  const char* GetName() override { return "Tempo-Pitch effect"; }
  int GetType(int) override { return 148; }
  void SetParameterValue(int id, float value, bool notify, bool clamp, int a = 0,
                         int b = 0) override;
  int ParametersChanged(int id) override;
  virtual bool HasAudibleEffect(int flags);
  // Before stored data is read: data without "pda version" loads as 0.
  virtual void PrepareLoad();
  // Stored data runs PrepareLoad first, so a value the data lacks takes its
  // older default rather than a fresh instance's. (A preset section gives a
  // missing value its range default, as for every effect.)
  int LoadRiff(HMMIO file, MMCKINFO* entry, int a, int b, int c, int d, int e, int f, int g, int h,
               int i) override;
  int ApplyPendingChangesHook() { return 0; }
  int ResetDsp() override;
  virtual int ShutdownDsp();
  int GetLatencyHook(AudioLatencyResult* info) override;
  // Audio threads: never blocks, never allocates.
  int Process(void* buffer, unsigned bytes, AudioRatioRecord* ratio,
              AudioChannelBuffers* channels) override;
  virtual int ShowEditor(void*) { return 4; }
  virtual int InitializeDsp() { return 9; }
  virtual int CreateDsp() { return 0; }
  // Writes the mode bits of the current algorithm; -2 for a null record or
  // an algorithm outside 0 to 9.
  virtual int GetAlgorithmMode(TimeStretchEngineRecord* record);
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

  // The engine record the framework attaches; an effect starts with its own.
  void SetEngineRecord(TimeStretchEngineRecord* record) { engine_ = record; }
  TimeStretchEngineRecord* GetEngineRecord() { return engine_; }
  int InstanceLatencyMaximum() const { return latencyMax_; }
  int BlocksProcessed() const { return blocks_; }
  bool LargeRatioDecision() const { return largeRatio_; }

 protected:
  float Value(int id) { return CAudioEffect::GetParameterValue(id); }

 private:
  TimeStretchEngineRecord ownRecord_;
  TimeStretchEngineRecord* engine_ = &ownRecord_;
  int latencyMax_ = 0;
  bool largeRatio_ = false;
  int blocks_ = 0;
};

// True only with bit 0x800 of "FlagsDsp" and automation off, when
// 2^(pitch / 12) / tempo lies below 0.8 or above 1.2.
bool IsLargeRatio(double tempo, double pitch, bool automation);

class CTempoPitchAutomatic : public CTempoPitchEff {
 public:
  CTempoPitchAutomatic() : CTempoPitchEff(nullptr) {}
};
class CTempoPitchStandard : public CTempoPitchEff {
 public:
  CTempoPitchStandard() : CTempoPitchEff(nullptr) {}
};
class CTempoPitchBeatMarker : public CTempoPitchEff {
 public:
  CTempoPitchBeatMarker() : CTempoPitchEff(nullptr) {}
};

class CAdvPitchShifterEff : public CTempoPitchEff {
 public:
  static constexpr int kAlgorithmType = 122, kVersion = 134, kAnalysis = 27;
  explicit CAdvPitchShifterEff(const EffectCreateInfo* format);
  const char* GetName() override { return "advanced pitch shifter"; }
  int GetType(int) override { return 157; }
  int ParametersChanged(int id) override;
  bool HasAudibleEffect(int) override { return true; }
  void PrepareLoad() override;
  int AllocateDsp() override { return 0; }
  int FreeDsp() override { return 0; }
  int ClearDsp() override { return 0; }
  int GetLatencyHook(AudioLatencyResult* info) override;
  // The advanced pitch shifter dialog, modal, for the mixer's project: 2 on
  // OK, else 3.
  int ShowEditor(void* context) override;
  int GetAlgorithmMode(TimeStretchEngineRecord* record) override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }
};
// The advanced pitch shifter dialog while it is open, else null.
CAdvPitchShifterEff* OpenAdvancedPitchShifter();

// The resample effect (type 149) in its least form: the factor and its
// semitones, pass-through processing.
class CResampleEff : public CAudioEffect {
 public:
  explicit CResampleEff(const EffectCreateInfo* format);
  const char* GetName() override { return "Resample Effect"; }
  int GetType(int) override { return 149; }
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }
};

class CTempoPitchResampleEffContainer : public CAudioEffChain {
 public:
  static constexpr int kSelection = 5;
  explicit CTempoPitchResampleEffContainer(const EffectCreateInfo* format);
  ~CTempoPitchResampleEffContainer() override;
  const char* GetName() override { return "Tempo-Pitch/Resample"; }
  int GetType(int) override { return 150; }
  int DefineParameters() override;
  int ParametersChanged(int id) override;
  // Corrects (flags bit 0) or only reports the children's switches; 231
  // when they do not match the selection.
  int ResolveSwitches(int flags);
  // Bit 1 of the queued changes switches the children.
  int ApplyPendingChangesFor(int changeMask);
  int OnChangeApplied(int a, int b) override;
  int Process(void* buffer, unsigned bytes, AudioRatioRecord* ratio,
              AudioChannelBuffers* channels) override;
  int ShowEditor(void* context);
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

 private:
  IAudioEffect* Child(int type);
  void* link_ = nullptr;  // the tempo-change dialog's link object
};

IAudioEffect* CreateTempoPitchEffect(int type, const EffectCreateInfo* format);
