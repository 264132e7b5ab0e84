#include "AudioEffects/CorDynamics.h"

#include <cstdio>
#include <new>

#include "AudioEffects/AudioHost.h"
#include "AudioEffects/EffectFactory.h"
#include "core/SettingsIni.h"

namespace {

constexpr int kPresetIds[17] = {21, 22, 23, 24, 6, 0, 1, 4, 5, 2, 10, 11, 12, 13, 14, 15, 9};
struct PresetRow {
  const char* name;
  float values[17];
};
// clang-format off
const PresetRow kPresets[] = {
  {"Default",                     {-20, 1, 0, 0, 7, -20, 1, 20, 50, -100, -0.1f, 0, -40, 1, 5, 4, 1}},
  {"Soft",                        {-20, 1, 0, 0, 3, -20, 1, 20, 50, -96, -0.1f, 0, -40, 1, 2, 4, 1}},
  {"Medium",                      {-25, 1.6f, 0, 0, 1, -25, 1.6f, 20, 50, -100, 0, 0, 0, 1, 2, 42, 1.19f}},
  {"Strong",                      {-40, 2.5f, 0, 0, 1, -40, 2.5f, 20, 20, -100, 0, 0, 0, 1, 2, 42, 1.15f}},
  {"Limiter",                     {-20, 1, 0, 0, 3, -20, 1, 20, 50, -100, -0.1f, 0, 0, 1, 1, 4, 1}},
  {"Leveler_Classic_Soft",        {-30, 0.5714286f, 0, 0, 3, -30, 1.75f, 10000, 10000, -100, 0, 3.6f, -60, 1.1f, 2, 4, 5}},
  {"Leveler_Classic_Medium",      {-27.5f, 0.2666667f, 0, 0, 3, -27.5f, 3.75f, 10000, 10000, -100, 0, 3.6f, -58, 1.185f, 2, 4, 5}},
  {"Leveler_Pop_Soft",            {-41.5f, 0.5f, 0, 0, 3, -41.5f, 2, 10000, 10000, -100, 0, 2.25f, -54, 2.25f, 2, 4, 5}},
  {"Leveler_Pop_Medium",          {-43, 0.2857143f, 0, 0, 3, -43, 3.5f, 10000, 10000, -100, 0, 2.59f, -57.5f, 2.6f, 2, 4, 5}},
  {"Leveler_Pop_Strong",          {-43, 0.2f, 0, 0, 3, -43.5f, 5, 10000, 10000, -100, 0, 1.51f, -84, 1.5f, 2, 4, 9}},
  {"Leveler_Noisy_Tracks",        {-30, 0.2f, 0, 0, 3, -30, 5, 10000, 10000, -100, 0, 6.4f, -54, 1.87f, 2, 4, 5}},
  {"Leveler_Strong_Noisy_Tracks", {-31.4f, 0.2f, 0, 0, 3, -31.4f, 5, 10000, 10000, -100, 0, 6.7f, -45, 2.51f, 2, 4, 5}},
  {"MP3_Expander",                {0, 1, 0, 0, 3, 0, 1, 50, 50, -100, 0, -11, -60, 1.2f, 2, 4, 4}},
  {"Noise_Gate_Soft",             {0, 1, 0, 0, 3, 0, 1, 200, 5000, -50, 0, 0, 0, 1, 7, 4, 1}},
  {"Noise_Gate_Strong",           {0, 1, 0, 0, 3, 0, 1.1f, 200.1f, 5000, -40, 0, 0, 0, 1, 7, 4, 1}},
};
// clang-format on

// The INI section of a group; false for a group above 99.
bool SectionOf(int group, char (&section)[32]) {
  if (group > 99) return false;
  if (group >= 0)
    std::snprintf(section, sizeof section, "Dynamics_G%02d", group);
  else
    std::snprintf(section, sizeof section, "Dynamics");
  return true;
}

}  // namespace

// ---- Common ----

CDynamicsEffectCommon::CDynamicsEffectCommon(unsigned options, bool oldInterface,
                                             const EffectCreateInfo* format)
    : CAudioEffect(2, options, format), oldInterface_(oldInterface) {}

CDynamicsEffectCommon::~CDynamicsEffectCommon() = default;

void CDynamicsEffectCommon::ResetMeters() {
  SetParameterValue(kReductionLeft, 0, true, true);
  SetParameterValue(kReductionRight, 0, true, true);
  SetParameterValue(kVolumeLeft, -90, true, true);
  SetParameterValue(kVolumeRight, -90, true, true);
}

int CDynamicsEffectCommon::AllocateDsp() {
  if (adapter_) adapter_->RequestReinit();
  return 0;
}

int CDynamicsEffectCommon::FreeDsp() {
  if (adapter_) adapter_->FreeBuffers();
  return 0;
}

int CDynamicsEffectCommon::ResetDsp() {
  ResetMeters();
  if (!adapter_) return -4;
  adapter_->RequestReinit();
  return 0;
}

int CDynamicsEffectCommon::ClearDsp() {
  ResetMeters();
  return 0;
}

int CDynamicsEffectCommon::PrepareProcessingHook() {
  if (CreateDsp() < 0) return -4;
  return InitializeDsp() < 0 ? -4 : 9;
}

int CDynamicsEffectCommon::UnprepareProcessingHook() {
  ShutdownDsp();
  return 0;
}

int CDynamicsEffectCommon::InitializeDsp() {
  return ApplyParameterChanges(0, static_cast<int>(0x80000000u), 1) < 0 ? -4 : 9;
}

int CDynamicsEffectCommon::ShutdownDsp() {
  if (!adapter_) return -4;
  adapter_->FreeBuffers();
  return 0;
}

// Both interfaces hand the block to the adapter in the same mode: 4, plus 1
// for float samples, plus 2 for stereo.
int CDynamicsEffectCommon::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) {
  if (buffer == nullptr || bytes <= 0) return -3;
  if (!IsActive()) return 0;
  int sampleType = 0, channelCount = 1;
  GetProperty(3, &sampleType);
  if (sampleType == 0) return -2;
  GetProperty(2, &channelCount);
  const int mode = 4 + (sampleType == 2 ? 1 : 0) + (channelCount == 2 ? 2 : 0);
  if (CreateDsp() < 0) return -2;
  if (adapter_->Process(buffer, static_cast<unsigned>(bytes), this, sampleType, mode, channels) !=
      1)
    return -2;
  return 0;
}

int CDynamicsEffectCommon::CreateDsp() {
  if (adapter_) return 0;
  adapter_.reset(new (std::nothrow) DynamicsDspAdapter(oldInterface_));
  if (!adapter_) return -4;
  adapter_->BindEffect(this);
  return 0;
}

int CDynamicsEffectCommon::ShowEditor(void* context) {
  if (CreateDsp() < 0) return -2;
  const int answer = adapter_->ShowEditor(context);
  return answer == -1 ? 1 : answer == 1 ? 2 : 3;
}

// The framework's driver queues what it does not apply; its direct calls
// come from the driver thread or while the effect is held exclusively.
int CDynamicsEffectCommon::OnApplyChange(int a, int b, int*) {
  return ApplyParameterChanges(a, b, 0);
}

int CDynamicsEffectCommon::OnChangeApplied(int a, int b) { return ApplyParameterChanges(a, b, 4); }

int* CDynamicsEffectCommon::SetMacroValue(int macro, float value) {
  if (macro != 0 && macro != 1) return CAudioEffect::SetMacroValue(macro, value);
  return SetMacroParameter(macro, value, macroParameters_[macro]);
}

float CDynamicsEffectCommon::GetMacroValue(int macro) {
  if (macro != 0 && macro != 1) return CAudioEffect::GetMacroValue(macro);
  return GetMacroParameter(macro, macroParameters_[macro]);
}

bool CDynamicsEffectCommon::RealtimeCaller() {
  return host_ && host_->IsDriverThread(format_.threadKind);
}

int CDynamicsEffectCommon::FinishChanges(int changeMask, int updateFlags, int state,
                                         bool reloaded) {
  if (state & 2) {
    const int queued = QueuePendingChanges(changeMask, updateFlags);
    if (queued < 0) return queued;
  }
  if (reloaded) {
    NotifyEditorRefresh();
  } else if (changeMask & 0x40) {
    adapter_->Reload(false);
    NotifyEditorRefresh();
  }
  if (state & 2) {
    if (reloaded && (state_.load() & EFFECT_LOCAL_PLAYING)) SetStateFlags(EFFECT_RESYNC);
    return 0;
  }
  return (state & 4) && reloaded ? 5 : 0;
}

// ---- CCorDynamics ----

CCorDynamics::CCorDynamics(int type, const EffectCreateInfo* format)
    : CDynamicsEffectCommon(0x1030005, false, format) {
  type_ = type == 3 ? 237 : type;
  AddParameter(0, "center", -80, 0, -20, 0);
  AddParameter(1, "ratio", 0, 10, 1, 0);
  AddParameter(2, "threshold", -200, 0, -100, 0);
  AddParameter(3, "thresgain", 0, 200, 100, 0);
  AddParameter(4, "attack", 0, 10000, 20, 0);
  AddParameter(5, "release", 0, 10000, 50, 0);
  AddParameter(6, "typ", 0, 7, 7, 0);
  AddParameter(10, "limit_thres", -80, 0, -0.1f, 0);
  AddParameter(11, "comp_gain", -80, 80, 0, 0);
  AddParameter(12, "expan_thres", -100, 0, -40, 0);
  AddParameter(13, "expan_ratio", 0, 10, 1, 0);
  AddParameter(14, "time_mode", 1, 7, 1, 0);
  AddParameter(9, "soft", 1, 20, 1, 0);
  AddParameter(15, "comp_mode", 0, 255, 4, 1024);
  AddParameter(7, "volband", 1, 3, 2, 0);
  AddParameter(16, "DisPrevFlag", 0, 3, 1, 0);
  AddParameter(30, "PrevLen", 0, 12000, 12000, 0);
  AddParameter(31, "Version", 0, 9900, 8900, 1792);
  AddParameter(17, "ReductionLeft", -15, 15, 0, 1);
  AddParameter(18, "ReductionRight", -15, 15, 0, 1);
  AddParameter(19, "VolumeLeft", -90, 20, -90, 1);
  AddParameter(20, "VolumeRight", -90, 20, -90, 1);
  AddParameter(21, "KnobThreshOld", -60, 0, -20, 0);
  AddParameter(22, "KnobRatioOld", 0.2f, 5, 1, 0);
  AddParameter(23, "KnobGainOld", -25, 25, 0, 0);
  AddParameter(24, "KnobGainOldTemp", -25, 25, 0, 0);
  if (auto* b =
          new (std::nothrow) CAudioParameterByteBuffer(type_, 41, "presetname", 0, nullptr, 0, 8))
    AddInterfaceBuffer(41, b);
  if (auto* b = new (std::nothrow)
          CAudioParameterByteBuffer(type_, 43, "CorDynStatistikBuffer", 2000, nullptr, 0, 1))
    AddInterfaceBuffer(43, b);
  for (const PresetRow& row : kPresets) AddPreset(row.name, row.values, kPresetIds, 17, 0);
  macroParameters_[0] = kKnobRatioOld;
  macroParameters_[1] = kKnobThreshOld;
  Reset();
}

const char* CCorDynamics::GetName() {
  return GetEffectTypeName(static_cast<unsigned>(type_), false);
}

int CCorDynamics::ParametersChanged(int id) {
  switch (id) {
    case kAttack:
      RequestChange(4);
      break;
    case kRelease:
      RequestChange(8);
      break;
    case kTimeMode:
    case kCompMode:
      RequestChange(1);
      break;
    case kPrevLen:
      RequestChange(2);
      break;
    case -3:
      RequestChange(16);
      break;
    default:
      break;
  }
  return 1;
}

int CCorDynamics::ExecuteCommand(int code) {
  if (code == 3) return 0;
  if (code != 1 && code != 2) return -1;
  if (CreateDsp() < 0 || !adapter_) return 0;
  const float t = Value(kKnobThreshOld), r = Value(kKnobRatioOld), g = Value(kKnobGainOld);
  const int typ = static_cast<int>(Value(kTyp));
  if (code == 2) {
    const float g0 = Value(kKnobGainOldTemp);
    const float gain = typ == 1 ? g : adapter_->ReadParameter("comp_gain") - g0 + g;
    adapter_->SetParameterByName("comp_gain", gain);
    adapter_->Reload(true);
    SetParameterValue(kKnobGainOldTemp, g, true, true);
    return 0;
  }
  switch (typ) {
    case 1:
    case 7:
      SetParameterValue(kCenter, t, false, true);
      SetParameterValue(kCompGain, g, false, true);
      SetParameterValue(kRatio, r, false, true);
      adapter_->Reload(true);
      SetParameterValue(kKnobGainOldTemp, g, true, true);
      break;
    case 3: {
      // The older knob's ratio counts a quarter above 1; the DSP takes its
      // inverse.
      const float scaled = r > 1.0f ? (r - 1.0f) * 0.25f + 1.0f : r;
      adapter_->SetParameterByName("center", t);
      adapter_->SetParameterByName("ratio", 1.0f / scaled);
      adapter_->Reload(true);
      break;
    }
    case 4:
      SetParameterValue(kThreshold, t, false, true);
      SetParameterValue(kCompGain, g, false, true);
      adapter_->Reload(true);
      SetParameterValue(kKnobGainOldTemp, g, true, true);
      break;
    default:
      break;
  }
  return 0;
}

int CCorDynamics::DisplayOption(int code) {
  if (!adapter_ || code < 0 || code > 7) return 0;
  const int bit = code < 4 ? kSplitSwitch : kExtraSwitch;
  const int op = code % 4;
  const bool set = (switches_.load() & bit) != 0;
  if (op == 0) return set ? 1 : 0;
  const bool capable = (options_.load() & 0x1000000) != 0;
  bool want = op == 1 ? !set : op == 2;
  // Setting the split switch, and any change of the other, needs the
  // capability.
  if (bit == kExtraSwitch && !capable) return 0;
  if (bit == kSplitSwitch && want && !capable) return 0;
  if (want == set) return 0;
  if (want)
    SetSwitchBits(bit, true);
  else
    ClearSwitchBits(bit, true);
  if (bit == kSplitSwitch) {
    ClearStateFlags(EFFECT_DEFAULT);
    SetStateFlags(EFFECT_CHANGED);
  }
  return 0;
}

int CCorDynamics::ConvertLegacyTimeMode() {
  int mode = static_cast<int>(Value(kTimeMode) + 0.5f);
  if (mode >= 1 && mode <= 3) mode += 3;
  SetParameterValue(kTimeMode, static_cast<float>(mode), true, true);
  return 0;
}

int CCorDynamics::GetLatencyHook(AudioLatencyResult* info) {
  int rate = 44100;
  GetProperty(1, &rate);
  const bool fixedDelay = adapter_ && adapter_->State().fixedDelay;
  const int delay = ComputeBandLookAhead(12000, rate, fixedDelay, static_cast<int>(Value(kPrevLen)),
                                         static_cast<int>(Value(kTimeMode)), Value(kAttack),
                                         Value(kRelease), static_cast<int>(Value(kCompMode)));
  if (info) {
    info->latency = delay;
    info->tail = 0;
  }
  return delay;
}

int CCorDynamics::ApplyParameterChanges(int changeMask, int updateFlags, int state) {
  if (!adapter_) return -4;
  const unsigned flags = static_cast<unsigned>(updateFlags);
  const bool immediate = (state & 3) || !RealtimeCaller();
  // Time modes 4 to 7 take attack, release and look-ahead changes without a
  // rebuild.
  const bool slowModes = Value(kTimeMode) < 4.0f;
  const bool work =
      (changeMask & 0x38) || (immediate && ((changeMask & 0x8038) || (flags & 0x80000001u) ||
                                            (slowModes && (flags & 0xE))));
  bool reloaded = false;
  if (work) {
    bool light = false;
    const bool rebuild =
        (flags & 0x80000000u) || (changeMask & 0x8038) || adapter_->CheckLookAhead(&light);
    if (rebuild) {
      adapter_->RequestReinit();
      adapter_->FreeBuffers();
      int channels = -1, formatBits = 0;
      GetProperty(18, &channels);
      if (channels >= 0) adapter_->SetChannelCount(channels);
      GetProperty(11, &formatBits);
      adapter_->SetMono(!(formatBits & 2));
      adapter_->ConfigureBuffers();
      adapter_->Reload(true);
      reloaded = true;
    } else if (light) {
      adapter_->RequestReinit();
      adapter_->Reload(false);
      reloaded = true;
    }
  } else if (flags & 0x10) {
    adapter_->Reload(true);
  }
  return FinishChanges(changeMask, updateFlags, state, reloaded);
}

// ---- CCorOldDynamics ----

CCorOldDynamics::CCorOldDynamics(const EffectCreateInfo* format)
    : CDynamicsEffectCommon(0x30005, true, format) {
  type_ = kType;
  AddParameter(0, "center", -60, 0, -0.2f, 0);
  AddParameter(1, "ratio", 0, 100, 1, 0);
  AddParameter(2, "threshold", -200, 0, -100, 0);
  AddParameter(3, "thresgain", 0, 200, 100, 0);
  AddParameter(4, "attack", 0, 10000, 2, 0);
  AddParameter(5, "release", 0, 10000, 6, 0);
  AddParameter(6, "typ", 0, 7, 3, 0);
  AddParameter(7, "volband", -20, 20, 0, 0);
  AddParameter(16, "DisPrevFlag", 0, 1, 0, 0);
  AddParameter(30, "PrevLen", 0, 12000, 12000, 0);
  if (auto* b =
          new (std::nothrow) CAudioParameterByteBuffer(type_, 41, "presetname", 25, nullptr, 0, 8))
    AddInterfaceBuffer(41, b);
  AddParameter(17, "ReductionLeft", 0, 15, 0, 1);
  AddParameter(18, "ReductionRight", 0, 15, 0, 1);
  AddParameter(19, "VolumeLeft", -90, 0, -90, 1);
  AddParameter(20, "VolumeRight", -90, 0, -90, 1);
  macroParameters_[0] = kRatio;
  macroParameters_[1] = kCenter;
  Reset();
}

int CCorOldDynamics::ParametersChanged(int id) {
  if (id == kAttack) RequestChange(2);
  if (id == kRelease) RequestChange(4);
  if (id == kDisPrevFlag || id == kPrevLen) RequestChange(1);
  return 1;
}

int CCorOldDynamics::GetLatencyHook(AudioLatencyResult* info) {
  int rate = 44100, channels = 1;
  GetProperty(1, &rate);
  GetProperty(2, &channels);
  const bool fixedDelay = adapter_ && adapter_->State().fixedDelay;
  int lookAhead = 0;
  ComputeLegacyLookAhead(Value(kDisPrevFlag) < 0.5f, Value(kAttack), Value(kRelease), rate,
                         channels, static_cast<int>(Value(kPrevLen)), fixedDelay, &lookAhead,
                         nullptr);
  if (info) {
    info->latency = lookAhead;
    info->tail = 0;
  }
  return lookAhead;
}

int CCorOldDynamics::ApplyParameterChanges(int changeMask, int updateFlags, int state) {
  if (!adapter_) return -4;
  const unsigned flags = static_cast<unsigned>(updateFlags);
  const bool immediate = (state & 3) || !RealtimeCaller();
  const bool work =
      (changeMask & 0x38) || (immediate && ((changeMask & 0x8038) || (flags & 0x80000007u)));
  int formatBits = 0;
  GetProperty(11, &formatBits);
  if (immediate && (flags & 0x80000000u)) adapter_->SetMono(!(formatBits & 2));
  bool reloaded = false;
  if (work) {
    bool light = false;
    const bool rebuild =
        (flags & 0x80000000u) || (changeMask & 0x8038) || adapter_->CheckLookAhead(&light);
    if (rebuild) {
      adapter_->RequestReinit();
      adapter_->FreeBuffers();
      if ((switches_.load() & 512) && ((state & 1) || (changeMask & 0x18)))
        adapter_->SetChannelWord(format_.channels);
      adapter_->ConfigureBuffers((formatBits & 2) == 0);
      adapter_->Reload(true);
      reloaded = true;
    } else if (light) {
      adapter_->RequestReinit();
      adapter_->Reload((changeMask & 0x8038) != 0);
      reloaded = true;
    }
  }
  return FinishChanges(changeMask, updateFlags, state, reloaded);
}

int CCorOldDynamics::LoadFromIni(const char* fileName, int group) {
  if (fileName == nullptr || fileName[0] == '\0') return -11;
  char section[32];
  if (!SectionOf(group, section)) return -2;
  const int version = GetIniInt(section, "Version", 0, fileName);
  SetParameterValue(kTyp, static_cast<float>(GetIniInt(section, "Type", 1, fileName)), false, true);
  struct Key {
    const char* key;
    double def;
    int id;
  };
  const Key keys[] = {{"Threshold", -6.0, kCenter}, {"Ratio", 1.0, kRatio},
                      {"Attack", 20.0, kAttack},    {"Release", 100.0, kRelease},
                      {"Gate", -100.0, kThreshold}, {"Gain", 0.0, kVolBand}};
  for (const Key& k : keys)
    SetParameterValue(k.id, static_cast<float>(GetIniDouble(section, k.key, k.def, fileName)),
                      false, true);
  // The look-ahead keys exist from version 7000 on.
  const bool recent = version > 6999;
  SetParameterValue(kDisPrevFlag,
                    recent ? static_cast<float>(GetIniInt(section, "DisPrev", 0, fileName)) : 0.0f,
                    true, true);
  SetParameterValue(
      kPrevLen, recent ? static_cast<float>(GetIniInt(section, "PrevLen", 12000, fileName)) : 12000,
      true, true);
  return 0;
}

int CCorOldDynamics::SaveToIni(const char* fileName, int group) {
  if (fileName == nullptr || fileName[0] == '\0') return -11;
  char section[32];
  if (!SectionOf(group, section)) return -2;
  char text[64];
  auto put = [&](const char* key) { WriteIniStringToFile(section, key, text, fileName); };
  auto whole = [&](const char* key, float v) {
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(v));
    put(key);
  };
  auto real = [&](const char* key, float v) {
    std::snprintf(text, sizeof text, "%lf", static_cast<double>(v));
    put(key);
  };
  std::snprintf(text, sizeof text, "9900");
  put("Version");
  whole("Type", Value(kTyp));
  real("Threshold", Value(kCenter));
  real("Ratio", Value(kRatio));
  real("Attack", Value(kAttack));
  real("Release", Value(kRelease));
  whole("Gate", Value(kThreshold));
  real("Gain", Value(kVolBand));
  whole("DisPrev", Value(kDisPrevFlag));
  whole("PrevLen", Value(kPrevLen));
  return 0;
}

IAudioEffect* CreateDynamicsEffect(int type, const EffectCreateInfo* format) {
  if (type == CCorOldDynamics::kType) return new (std::nothrow) CCorOldDynamics(format);
  if (type == 237 || type == 400 || type == 401)
    return new (std::nothrow) CCorDynamics(type, format);
  return nullptr;
}
