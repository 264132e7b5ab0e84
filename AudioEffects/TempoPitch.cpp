#include "AudioEffects/TempoPitch.h"

#include <atomic>
#include <cmath>
#include <new>

#include "AudioEffects/EffectBlockProcessing.h"
#include "AudioEffects/EffectFactory.h"
#include "core/ProjectLifecycle.h"
#include "core/Settings.h"

namespace {

std::atomic<int> latencyMaximum{0};

void RaiseTo(std::atomic<int>& maximum, int value) {
  int seen = maximum.load(std::memory_order_relaxed);
  while (value > seen && !maximum.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

constexpr unsigned kModeOfAlgorithm[10] = {2, 8, 4, 32, 16, 512, 1024, 128, 2048, 4096};
constexpr float kPitchSpan = 39.863137f;  // 12 x log2(10) semitones
constexpr float kLargest = 3.4028235e38f;

std::atomic<CAdvPitchShifterEff*> openPitchShifter{nullptr};

bool ChangesSignal(IAudioEffect* effect) {
  if (auto* tempo = dynamic_cast<CTempoPitchEff*>(effect)) return tempo->HasAudibleEffect(0);
  return true;  // the base answer
}

}  // namespace

int GetTempoPitchLatencyMaximum() { return latencyMaximum.load(); }
void ResetTempoPitchLatencyMaximum() { latencyMaximum.store(0); }

bool IsLargeRatio(double tempo, double pitch, bool automation) {
  if (!(MainSettings.FlagsDsp & 0x800) || automation) return false;
  const double ratio = tempo > 0.0 ? std::pow(2.0, pitch / 12.0) / tempo : 1.0;
  return ratio < 0.8 || ratio > 1.2;
}

// ---- CTempoPitchEff ----

CTempoPitchEff::CTempoPitchEff(const EffectCreateInfo* format) : CAudioEffect(2, 9, format) {
  type_ = 148;
  // clang-format off
  const EffectParameterDef table[] = {
    {0, "tempo factor", 0.1f, 10, 1, 0},          {1, "pitch factor", -kPitchSpan, kPitchSpan, 0, 0},
    {3, "algorithm", 0, 9, 0, 0},                 {4, "flag cut equal beat", 0, 1, 0, 0},
    {6, "flag auto or patched", 0, 1, 0, 0},      {8, "formant factor", -12, 12, 0, 0},
    {9, "flag use formant corr", 0, 1, 0, 0},     {13, "flag by auto patcher", 0, 1, 0, 0},
    {14, "flag long transition", 0, 1, 0, 0},     {15, "quality", 0, 24, 0, 0},
    {16, "smooth", 0, 5, 3, 0},                   {17, "flag automation", 0, 1, 0, 4},
    {18, "flag slice resampling", 0, 1, 0, 0},    {19, "automation smoothing time", 0, 3, 0, 0},
    {20, "flag find beat markers", 0, 1, 0, 1},   {21, "beat detection sensitivity", 0, 100, 50, 1},
    {22, "flag hq grain resampling", 0, 1, 0, 0}, {1010, "number of harmonizer voices", 0, 3, 0, 0},
    {1012, "harmonizer time offset", 0, 1, 0, 0}, {1011, "pda version", -1, 3, 2, 0},
    {1013, "flag automatic algo", 0, 1, 0, 1},
  };
  // clang-format on
  AddParameters(table);
  ResetParametersToDefault();
}

void CTempoPitchEff::SetParameterValue(int id, float value, bool notify, bool clamp, int a, int b) {
  if (id == kAlgorithm) CAudioEffect::SetParameterValue(kAutomaticAlgo, 0.0f, true, clamp, a, b);
  CAudioEffect::SetParameterValue(id, value, notify, clamp, a, b);
}

int CTempoPitchEff::ParametersChanged(int id) {
  if (id == kAutomation) RequestChange(Value(kAutomation) > 0.5f ? 1 : 2);
  return 1;
}

bool CTempoPitchEff::HasAudibleEffect(int flags) {
  if (std::fabs(Value(kTempo) - 1.0f) >= 0.000001f) return true;
  if (std::fabs(Value(kPitch)) >= 0.000001f) return true;
  if (Value(kAlgorithm) != 0.0f && (flags & 1) && format_.layoutCode == 4 &&
      Value(kAutomaticAlgo) < 0.000001f)
    return true;
  return Value(kAutomation) > 0.5f;
}

void CTempoPitchEff::PrepareLoad() { CAudioEffect::SetParameterValue(1011, 0.0f, true, false); }

int CTempoPitchEff::LoadRiff(HMMIO file, MMCKINFO* entry, int a, int b, int c, int d, int e, int f,
                             int g, int h, int i) {
  PrepareLoad();
  return CAudioEffect::LoadRiff(file, entry, a, b, c, d, e, f, g, h, i);
}

int CTempoPitchEff::GetAlgorithmMode(TimeStretchEngineRecord* record) {
  if (record == nullptr) return -2;
  const float algorithm = Value(kAlgorithm);
  if (algorithm < 0.0f || algorithm > 9.0f) return -2;
  record->mode = kModeOfAlgorithm[static_cast<int>(algorithm)];
  return 0;
}

int CTempoPitchEff::ResetDsp() {
  if (engine_ == nullptr) return -2;
  latencyMax_ = 0;
  const int result = GetAlgorithmMode(engine_);
  if (result == 0) engine_->flags |= kStretchFlagReset;
  const int algorithm = static_cast<int>(Value(kAlgorithm));
  largeRatio_ = (algorithm == 1 || algorithm == 3) &&
                IsLargeRatio(Value(kTempo), Value(kPitch), Value(kAutomation) > 0.5f);
  blocks_ = 0;
  return result;
}

int CTempoPitchEff::ShutdownDsp() {
  if (engine_ == nullptr) return -2;
  StopTimeStretchEngine(engine_);
  engine_->mode = 0;
  return 0;
}

int CTempoPitchEff::GetLatencyHook(AudioLatencyResult* info) {
  const int latency = latencyMaximum.load();
  if (info) info->latency = latency;
  return latency;
}

int CTempoPitchEff::Process(void* buffer, unsigned bytes, AudioRatioRecord* ratio,
                            AudioChannelBuffers* channels) {
  const int check = CheckProcessArguments(buffer, bytes, channels);
  if (check < 0) return check;
  TimeStretchEngineRecord* e = engine_;
  if (e == nullptr) return -2;
  int channelCount = 0;
  GetProperty(2, &channelCount);
  if (channelCount != 2) return -2;
  if (GetAlgorithmMode(e) != 0) return -4;
  int sampleType = 1, rate = 44100;
  GetProperty(3, &sampleType);
  GetProperty(1, &rate);
  e->is16Bit = sampleType == 1 ? 1 : 0;
  e->isFloat = sampleType == 1 ? 0 : 1;
  e->buffer = buffer;
  e->sampleRate = rate;
  // The engine pulls its input through the effect (the requester of the
  // stretch context) unless a fill source is set.
  const void* source = fillSource_ ? static_cast<const void*>(fillSource_) : this;
  const float tempo = Value(kTempo), pitch = Value(kPitch);
  const bool automation = Value(kAutomation) > 0.5f;
  const unsigned savedMode = e->mode;
  if (format_.layoutCode != 0 && (savedMode == 8 || savedMode == 32)) {
    const bool d = IsLargeRatio(tempo, pitch, automation);
    if (blocks_ == 0) largeRatio_ = d;
    // A change of the decision would re-initialise the object's chain; the
    // owner record that leads to it is not kept by this framework yet.
    if (largeRatio_) e->mode = 2048;
    largeRatio_ = d;
  }
  double useTempo = tempo, usePitch = pitch, formant = 0.0;
  unsigned options = 0;
  if (IsBypassed(0)) {
    useTempo = 1.0;
    usePitch = 0.0;
  } else {
    formant = Value(kFormant);
    if (Value(kAutoPatched) > 0.5f) options |= kStretchOptionAutoPatched;
    if (Value(kFormantCorr) > 0.5f) options |= kStretchOptionFormant;
    if (Value(kSliceResampling) > 0.5f) options |= kStretchOptionSliceResampling;
    if (Value(kHqGrains) > 0.5f) options |= kStretchOptionHqGrains;
    e->flags &= ~kStretchFlagOwnerSpecial;
  }
  if (automation) options |= kStretchOptionAutomation;
  e->tempo = useTempo;
  e->pitch = usePitch;
  e->formant = formant;
  e->options = options;
  if (ratio) {
    ratio->ratio = static_cast<float>(useTempo);
    ratio->flag = automation ? 1 : 0;
  }
  e->source = source;
  e->length = static_cast<int32_t>(bytes);
  RunTimeStretchEngine(e);
  ++blocks_;
  const int latency = GetTimeStretchLatency(e);
  if (latency <= 2 * rate) {
    if (latency > latencyMax_) latencyMax_ = latency;
    RaiseTo(latencyMaximum, latency);
  }
  e->mode = savedMode;
  e->flags |= kStretchFlagDelivered;
  return 0;
}

// ---- CAdvPitchShifterEff ----

CAdvPitchShifterEff::CAdvPitchShifterEff(const EffectCreateInfo* format) : CTempoPitchEff(format) {
  // clang-format off
  const EffectParameterDef before[] = {
    {101, "PitchAccord", 0, 8, 0, 0},             {102, "PitchFlagMode", 0, 3, 0, 0},
    {103, "PitchFlagFormant", 0, 1, 0, 0},        {100, "PitchSampleLength", 0, kLargest, 44100, 0},
    {104, "PitchStartSample", 0, kLargest, 0, 0}, {105, "PitchEndSample", 0, kLargest, 44100, 0},
    {115, "WhichSemiTonesAreEnabled", 0, 4294967296.0f, 4294967296.0f, 0},
    {116, "PitchKey", -1, 11, -1, 0},             {117, "PitchScale", -1, 4, 4, 0},
    {118, "PitchEasyScaleNum", 0, 6, 0, 0},       {119, "PitchKeysArePressed", 0, 1, 0, 0},
  };
  const EffectParameterDef after[] = {
    {107, "PitchNumAnalyseEntries", 0, 1000000, 0, 1}, {108, "PitchMiddleFrequency", 0, 20000, 0, 1},
    {109, "PitchMiddleHalfTone", 0, 20000, 0, 1},  {110, "PitchStartZeit", 0, kLargest, 0, 1},
    {111, "PitchEndZeit", 0, kLargest, 44100, 1},  {112, "PitchTimeFactor", 0.1f, 10, 1, 1},
    {113, "PitchTimeOffset", 0, kLargest, 0, 1},   {120, "PitchTimeBPM", 0, 20000, 0, 1},
    {122, "AlgorithmType", -1, 4, -1, 0},          {125, "SynSmooth", 0, 2, 0.05f, 0},
    {124, "TuneTime", 0, 0.1f, 0.01f, 0},          {123, "OldTimeFactor", 0.1f, 10, 1, 1},
    {126, "AdvPSDirectMode", 0, 65535, 0, 0},      {127, "AdvPSZoomYMinRelativ", -66, 58, -4, 0},
    {128, "AdvPSZoomYMaxRelativ", -66, 58, 4, 0},  {129, "AdvPSZoomYMinDirect", -66, 58, -12, 0},
    {130, "AdvPSZoomYMaxDirect", -66, 58, 12, 0},  {131, "HarmHumanize", 0, 0.1f, 0.01f, 0},
    {132, "HarmFlag", 0, kLargest, 1, 0},          {133, "HarmChordIndex", 0, kLargest, 0, 0},
    {134, "AdvPSVersion", 0, kLargest, 9900, 0},
  };
  // clang-format on
  AddParameters(before);
  if (auto* analysis = new (std::nothrow)
          CAudioParameterByteBuffer(type_, kAnalysis, "PitchAnalyse", 12000, nullptr, 0, 1))
    AddInterfaceBuffer(kAnalysis, analysis);
  AddParameters(after);
  type_ = 157;
  ResetParametersToDefault();
}

int CAdvPitchShifterEff::ParametersChanged(int) { return CTempoPitchEff::ParametersChanged(-1); }

void CAdvPitchShifterEff::PrepareLoad() {
  CAudioEffect::SetParameterValue(kVersion, 8000.0f, true, false);
}

int CAdvPitchShifterEff::GetLatencyHook(AudioLatencyResult* info) {
  if (info) info->latency = 0;
  return 0;
}

int CAdvPitchShifterEff::GetAlgorithmMode(TimeStretchEngineRecord* record) {
  if (record == nullptr) return -2;
  const float t = Value(kAlgorithmType);
  unsigned mode = 64;
  if (t == 0.0f) mode = 128;
  if (t == 2.0f) mode = 8;
  if (t == 3.0f) mode = 512;
  if (t == 7.0f) mode = 1024;
  record->mode = mode;
  return 0;
}

int CAdvPitchShifterEff::ShowEditor(void*) {
  auto run = timeStretchDialogHooks().runAdvancedPitchShifter;
  openPitchShifter.store(this);
  const bool ok = run && run(GetMixerProject(), this);
  openPitchShifter.store(nullptr);
  return ok ? 2 : 3;
}

CAdvPitchShifterEff* OpenAdvancedPitchShifter() { return openPitchShifter.load(); }

// ---- CResampleEff ----

CResampleEff::CResampleEff(const EffectCreateInfo* format) : CAudioEffect(2, 0x80 | 9, format) {
  type_ = 149;
  AddParameter(0, "resample factor", 0.1f, 10, 1, 0);
  AddParameter(1, "resample semitones", -kPitchSpan, kPitchSpan, 0, 0);
  // The resample algorithm: 1 the second variant (algorithm code 256).
  AddParameter(3, "resample algorithm", 0, 1, 0, 0);
  ResetParametersToDefault();
}

// ---- CTempoPitchResampleEffContainer ----

CTempoPitchResampleEffContainer::CTempoPitchResampleEffContainer(const EffectCreateInfo* format)
    : CAudioEffChain(0, 3, format) {
  type_ = 150;
  SetOptions(256);
  // The children come with the chain's data or from the rack's set-up.
  DefineParameters();
}

CTempoPitchResampleEffContainer::~CTempoPitchResampleEffContainer() = default;

int CTempoPitchResampleEffContainer::DefineParameters() {
  EffectCreateInfo own = format_;
  IAudioEffect* test = CreateAudioEffect(148, &own, 0, nullptr);
  AddParameter(kSelection, "effect selection", 0, 1, test ? 0.0f : 1.0f, 0);
  int types[2] = {148, 149};
  ChainSetTypeOrder(types, 2);
  if (test) test->Release(false);
  return 0;
}

int CTempoPitchResampleEffContainer::ParametersChanged(int id) {
  if (id == kSelection) RequestChange(1);
  return 1;
}

IAudioEffect* CTempoPitchResampleEffContainer::Child(int type) {
  CChainReadLock read(this);
  return ChainFindByType(type, 0x40);
}

int CTempoPitchResampleEffContainer::ResolveSwitches(int flags) {
  CChainReadLock read(this);
  IAudioEffect* tempo = ChainFindByType(148, 0x40);
  IAudioEffect* resample = ChainFindByType(149, 0x40);
  if (tempo && resample && tempo->IsPowerOn(0) && resample->IsPowerOn(0)) return 231;
  int result = 0;
  if (!IsPowerOn(0)) return result;
  const bool resampleSelected = std::fabs(GetParameterValue(kSelection)) >= 0.000001f;
  IAudioEffect* selected = resampleSelected ? resample : tempo;
  IAudioEffect* other = resampleSelected ? tempo : resample;
  if (other && other->IsPowerOn(0)) {
    if (flags & 1) other->SetPowerOn(false, 0, false);
    if (!(flags & 1) || other->IsPowerOn(0)) result = 231;
  }
  if (selected && !selected->IsPowerOn(0) && ChangesSignal(selected)) {
    if (!(flags & 1)) return 231;
    selected->SetPowerOn(true, 0, false);
    if (!selected->IsPowerOn(0)) result = 231;
  }
  return result;
}

int CTempoPitchResampleEffContainer::ApplyPendingChangesFor(int changeMask) {
  if (!(changeMask & 1)) return 0;
  const bool toResample = std::fabs(GetParameterValue(kSelection)) >= 0.000001f;
  IAudioEffect* from = Child(toResample ? 148 : 149);
  IAudioEffect* to = Child(toResample ? 149 : 148);
  float factor = 1.0f;
  if (from) {
    from->SetPowerOn(false, 0, false);
    factor = from->GetParameterValue(0, nullptr, 0, 0);
    from->SetOptions(128);
  }
  if (to && to->TestOptions(128)) {
    to->SetParameterValue(0, factor, true, false, 0, 0);
    float min = 0, max = 0;
    if (to->GetType(0) == 149 && to->GetParameterRange(1, &min, &max, nullptr, 0, 0) &&
        factor > 0.0f)
      to->SetParameterValue(1, static_cast<float>(12.0 * std::log2(factor)), true, false, 0, 0);
    to->SetPowerOn(ChangesSignal(to), 0, false);
    to->SetBypass(false, 0, false);
    to->ClearOptions(128);
  }
  if (format_.layoutCode == 4 && GetState() == static_cast<int>(EFFECT_OPENED))
    SetStateFlags(0x10000);
  return 0;
}

// RequestChange queues its bits as update bits: either word may carry bit 1.
int CTempoPitchResampleEffContainer::OnChangeApplied(int a, int b) {
  return ApplyPendingChangesFor(a | b);
}

int CTempoPitchResampleEffContainer::Process(void* buffer, unsigned bytes, AudioRatioRecord* ratio,
                                             AudioChannelBuffers* channels) {
  ApplyPendingChanges();
  return CAudioEffChain::Process(buffer, bytes, ratio, channels);
}

int CTempoPitchResampleEffContainer::ShowEditor(void*) {
  return RunTempoChangeDialog(this, link_) ? 2 : 3;
}

IAudioEffect* CreateTempoPitchEffect(int type, const EffectCreateInfo* format) {
  CTempoPitchEff* effect = nullptr;
  switch (type) {
    case 148:
      return new (std::nothrow) CTempoPitchEff(format);
    case 142:
      effect = new (std::nothrow) CTempoPitchAutomatic;
      break;
    case 143:
      effect = new (std::nothrow) CTempoPitchStandard;
      break;
    case 144:
      effect = new (std::nothrow) CTempoPitchBeatMarker;
      break;
    case 147:
    case 149:
      return new (std::nothrow) CResampleEff(format);
    case 150:
      return new (std::nothrow) CTempoPitchResampleEffContainer(format);
    case 157:
      return new (std::nothrow) CAdvPitchShifterEff(format);
    default:
      return nullptr;
  }
  if (effect)
    effect->SetParameterValue(CTempoPitchEff::kAlgorithm, static_cast<float>(type - 142), false,
                              false);
  return effect;
}
