// The glue objects between the dynamics and stereo effects and their legacy
// DSP objects, with the look-ahead routines those effects report latency
// from.
//
// The adapters here are the least forms: they keep the binding to their
// effect, the parameter record they load from it and the requests the
// effect makes (re-initialisation, resets, macro flags), and they pass the
// audio through unchanged. The DSP objects themselves replace them later;
// the effects only use the operations declared here.
//
// Threads: Process runs on the audio threads (never allocates, never
// blocks); everything else is called by the owning effect under its own
// rules (user-interface or non-real-time threads).
#pragma once

#include <cstdint>

class CAudioEffect;
struct AudioChannelBuffers;

// One band's look-ahead in samples. Time modes 1, 2, 3 and 7 take the
// smaller of rate x attack / 1000 and rate x release / 1000, modes 4, 5 and
// 6 none; limited by prevLen and by maximum. For every mode but 3 and 6 a
// filter delay for the sample rate is added when bit 2 of the quality word
// is set; the sum is limited to maximum; with the fixed-delay flag the
// result is maximum.
int ComputeBandLookAhead(int maximum, int sampleRate, bool fixedDelay, int prevLen, int timeMode,
                         float attackMs, float releaseMs, int quality);
// The filter delay that ComputeBandLookAhead adds: one millisecond.
int BandFilterDelay(int sampleRate);

// The older single-band look-ahead: 2 x min(rate x attack / 1000,
// rate x release / 1000) when enabled (0 when that minimum has bit 30 set),
// limited by prevLen capped at 12000 (a negative prevLen gives 12000). The
// delay is 12000 with the fixed-delay flag, else the look-ahead. Either out
// pointer may be null. Returns the look-ahead.
int ComputeLegacyLookAhead(bool enabled, float attackMs, float releaseMs, int sampleRate,
                           int channels, int prevLen, bool fixedDelay, int* lookAhead, int* delay);

// Looks in the base name of path for the last "#" and the last "kHz" with
// one to three characters between them. False without such a marker (or
// for an empty or null path). With testOnly the answer is true and nothing
// changes; otherwise the base name is cut before the "#" and the path keeps
// its folder and extension.
bool StripSampleRateSuffix(char* path, bool testOnly);

// The common least form of a legacy DSP object: its parameter snapshot and
// the flags the effects set.
class LegacyDspState {
 public:
  bool reinitRequested = false;
  int resetCount = 0;
  int lastResetMode = -1;
  int buffersConfigured = 0;
  int reloadCount = 0;
  bool fixedDelay = false;  // the object runs with a fixed 12000-sample delay
  int channelWord = 0;
  int formatBits = 0;
  bool mono = false;
};

// Between the multiband dynamics and a DSP object of type 8.
class AecInterface {
 public:
  AecInterface() = default;
  ~AecInterface() = default;
  AecInterface(const AecInterface&) = delete;
  AecInterface& operator=(const AecInterface&) = delete;

  // Accepts only a multiband dynamics effect (type 238); false otherwise.
  bool BindEffect(CAudioEffect* effect);
  CAudioEffect* GetEffect() const { return effect_; }
  // True when the DSP must be rebuilt for the effect's current look-ahead;
  // sets *changed when a lighter reload suffices.
  bool CheckLookAhead(bool* changed);
  void ConfigureBuffers();
  // Writes the four band values.
  void GetBandValues(float* out, int count) const;
  // Writes 0 to four floats, count times (the level meters are not measured).
  void GetLevelMeters(float* out, int count) const;
  // Copies the DSP's parameters ("faktor1" to "faktor4", "bypflag",
  // "DisPrevFlag", "PrevLen", "vol", "FilterType") from the effect.
  void LoadParameters();
  void ParameterChanged(int id);
  void Prepare();
  // 1 (block unchanged), -2 when no effect is bound.
  int Process(void* buffer, unsigned bytes, CAudioEffect* effect, int formatBits,
              AudioChannelBuffers* channels);
  void RequestReinit() { state_.reinitRequested = true; }
  void Reset(int mode);
  int ShowEditor(void*) { return 2; }
  void SetChannelWord(int word) { state_.channelWord = word; }
  void SetFormatBits(int bits) { state_.formatBits = bits; }

  const LegacyDspState& State() const { return state_; }
  int MacroFlags() const { return macroFlags_; }
  // The loaded parameters in the order LoadParameters names them.
  const float* LoadedParameters() const { return loaded_; }
  int SampleRate() const { return rate_; }

 private:
  int ComputeLookAhead() const;

  CAudioEffect* effect_ = nullptr;
  LegacyDspState state_;
  int macroFlags_ = 0;
  int lookAhead_ = -1;
  int rate_ = 44100;
  bool initialised_ = false;
  float loaded_[9] = {};
  float bandValues_[4] = {};
};

// Between the single-band dynamics (both variants) and a DSP object of
// type 7. The DSP's own parameter record holds the dynamics keys that the
// bound effect does not define.
class DynamicsDspAdapter {
 public:
  // acceptType: the effect type family the adapter binds (237 or 236).
  explicit DynamicsDspAdapter(bool oldInterface) : old_(oldInterface) {}
  virtual ~DynamicsDspAdapter() = default;
  DynamicsDspAdapter(const DynamicsDspAdapter&) = delete;
  DynamicsDspAdapter& operator=(const DynamicsDspAdapter&) = delete;

  // A CCorDynamics (237, 400, 401) for the current adapter, a
  // CCorOldDynamics (236) for the older one; false for anything else.
  bool BindEffect(CAudioEffect* effect);
  CAudioEffect* GetEffect() const { return effect_; }
  // True when the look-ahead changed so that a rebuild is needed; else takes
  // the new one and sets *reloadSuffices when it changed at all.
  bool CheckLookAhead(bool* reloadSuffices);
  void ConfigureBuffers(bool notStereo = false);
  void FreeBuffers() { buffers_ = false; }
  // 1 with the block unchanged and the four meters written into the
  // effect; 0 without a bound effect.
  int Process(void* buffer, unsigned bytes, CAudioEffect* effect, int sampleType, int mode,
              AudioChannelBuffers* channels);
  void Reload(bool withParameters);
  void RequestReinit() { state_.reinitRequested = true; }
  int ShowEditor(void*) { return 2; }
  void SetChannelCount(int channels) { channels_ = channels; }
  void SetMono(bool mono) { state_.mono = mono; }
  void SetChannelWord(int word) { state_.channelWord = word; }

  // By key name: the bound effect's parameter when it defines one, else the
  // DSP's own record (0 for a key neither knows).
  float ReadParameter(const char* key) const;
  // By key name: through the effect without notification when it defines
  // the key, else into the DSP's own record. Returns the value.
  float SetParameterByName(const char* key, float value);

  const LegacyDspState& State() const { return state_; }
  bool HasBuffers() const { return buffers_; }
  bool NotStereo() const { return notStereo_; }

 private:
  int ComputeLookAhead() const;

  bool old_;
  CAudioEffect* effect_ = nullptr;
  LegacyDspState state_;
  bool buffers_ = false;
  bool notStereo_ = false;
  int channels_ = 2;
  int lookAhead_ = -1;
  // The DSP's own record of the keys the effect lacks.
  struct OwnKey {
    char name[16];
    float value;
  };
  OwnKey own_[8] = {};
  int ownCount_ = 0;
};

// The older dynamics use the same glue.
using OldDynamicsDspAdapter = DynamicsDspAdapter;

// Between the multiband stereo enhancer and a DSP object of type 6. The
// stereo engine exists once the object was prepared for a sample rate.
class EnhancerDspAdapter {
 public:
  struct StereoEngine {
    float width = 100.0f;   // percent
    float amount = 0.0f;    // maximizer amount
    float gain = 1.0f;      // maximizer gain
    bool reduced = false;   // the engine's reduced mode
    float fields[47] = {};  // the parameter values by id
  };

  EnhancerDspAdapter() = default;
  ~EnhancerDspAdapter() = default;
  EnhancerDspAdapter(const EnhancerDspAdapter&) = delete;
  EnhancerDspAdapter& operator=(const EnhancerDspAdapter&) = delete;

  // Null is ignored.
  void BindEffect(CAudioEffect* effect) {
    if (effect) effect_ = effect;
  }
  CAudioEffect* GetEffect() const { return effect_; }
  // A negative id rebuilds the tables; ids below 47 copy the value into the
  // engine. True when handled.
  bool ParameterChanged(int id);
  // fullSetup: the maximizer's compressor settings; newRate: buffers and
  // the engine for the effect's sample rate (44100 when it gives none).
  void Prepare(bool fullSetup, bool newRate);
  // 1 with the block unchanged; 0 without effect or DSP object.
  int Process(void* buffer, unsigned bytes, CAudioEffect* effect, int formatBits,
              AudioChannelBuffers* channels);
  void RequestReinit() { state_.reinitRequested = true; }
  void Reset(int mode) {
    ++state_.resetCount;
    state_.lastResetMode = mode;
  }
  int ShowEditor(void*, CAudioEffect*) { return 2; }
  // 1 + 0.04 x (1 - (width - 100) x 0.01) x amount / 4, a third of that in
  // the reduced mode.
  void UpdateMaximizer();
  void RebuildTables() { ++tableBuilds_; }
  void SetMono(bool mono) { state_.mono = mono; }
  void SetChannelWord(int word) { state_.channelWord = word; }
  void ClearFilterState() { ++filterClears_; }

  StereoEngine* Engine() { return hasEngine_ ? &engine_ : nullptr; }
  const LegacyDspState& State() const { return state_; }
  int PrepareCount() const { return prepares_; }
  int MaximizerUpdates() const { return maximizerUpdates_; }
  int TableBuilds() const { return tableBuilds_; }
  int SampleRate() const { return rate_; }

 private:
  CAudioEffect* effect_ = nullptr;
  LegacyDspState state_;
  StereoEngine engine_;
  bool hasEngine_ = false;
  int rate_ = 0;
  int prepares_ = 0;
  int maximizerUpdates_ = 0;
  int tableBuilds_ = 0;
  int filterClears_ = 0;
  // The maximizer's compressor: attack, release, threshold, knee, limit.
  float compressor_[5] = {};
};
