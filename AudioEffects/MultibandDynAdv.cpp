#include "AudioEffects/MultibandDynAdv.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "AudioEffects/AudioHost.h"
#include "core/AccessLocks.h"

namespace {

// A preset cell that takes the parameter's value when the preset is built.
constexpr double kMarker = 4294967296.0;
constexpr float M = static_cast<float>(kMarker);

constexpr int kPresetIds[22] = {115, 110, 111, 112, 1,  2,  13, 24, 25, 82, 83,
                                81,  28,  29,  32,  33, 92, 93, 91, 36, 37, 41};
constexpr int kFirstBandColumn = 7;  // id 24

struct PresetRow {
  const char* name;
  float values[22];
};

// Most rows: the first seven columns, then center2 and ratio2 0, markers,
// and ratio4 0.
#define CMD_PLAIN(name, t, b, m, h, f1, f2, link)                                   \
  {                                                                                 \
    name, { t, b, m, h, f1, f2, link, 0, 0, M, M, M, M, M, M, M, M, M, M, M, M, 0 } \
  }

// clang-format off
const PresetRow kPresets[] = {
  CMD_PLAIN("None", 0, 0, 0, 0, 200, 5000, 1),
  CMD_PLAIN("MaxLoudness Smart", 0, 10, 10, 10, 100, 5000, 1),
  CMD_PLAIN("MaxLoudness Medium", 0, 25, 25, 25, 100, 5000, 1),
  CMD_PLAIN("MaxLoudness Hard", 0, 50, 50, 50, 100, 5000, 1),
  CMD_PLAIN("Compression For Cars Pop", 0, 15, 15, 15, 200, 4000, 1),
  CMD_PLAIN("Compression For Cars Instrumental", 0, 45, 45, 45, 400, 3300, 1),
  CMD_PLAIN("Party Sound Techno Songs", 0, 30, 0, 30, 35, 7000, 0),
  CMD_PLAIN("Party Sound Soul/Disco Music", 0, 20, 0, 20, 150, 6000, 0),
  CMD_PLAIN("MaxBass", 0, 40, 0, 0, 100, 4000, 0),
  CMD_PLAIN("MaxSubbass", 0, 70, 0, 0, 30, 4000, 0),
  CMD_PLAIN("MaxPresence", 0, 0, 20, 0, 500, 3500, 0),
  CMD_PLAIN("MaxTreble", 0, 0, 0, 50, 200, 7500, 0),
  // ids:             115 110 111 112 1    2     13 24   25 82   83    81   28   29    32  33  92 93 91 36 37 41
  {"Tape NR-B Decoder", {2, 0, 0, 0, 600, 3000, 0, -20, 1, -35, 1.47f, -10, -20, 0.87f, M, M, -40, 1.38f, -10, M, M, M}},
  {"DeEsser Moderate", {1, 0, 0, 0, 18000, 18000, 0, -25, 6, M, M, M, M, M, M, M, M, M, M, M, M, 1}},
  {"DeEsser Strong", {1, 0, 0, 0, 18000.1f, 18000, 0, -35.1f, 8, M, M, M, M, M, M, M, M, M, M, M, M, 3}},
  CMD_PLAIN("Limiter Only (Prevent Clipping)", 0, 0, 0, 0, 200.1f, 5000, 1),
  CMD_PLAIN("Leveler Classic Soft", 0, 0, 0, 0, 200.2f, 5000, 1),
  CMD_PLAIN("Leveler Classic Medium", 0, 0, 0, 0, 200.3f, 5000, 1),
  CMD_PLAIN("Leveler Pop Soft", 0, 0, 0, 0, 200.4f, 5000, 1),
  CMD_PLAIN("Leveler Pop Medium", 0, 0, 0, 0, 200.5f, 5000, 1),
  CMD_PLAIN("Leveler Pop Strong", 0, 0, 0, 0, 200.6f, 5000, 1),
  CMD_PLAIN("Leveler Noisy Tracks", 0, 0, 0, 0, 200.7f, 5000, 1),
  CMD_PLAIN("Leveler Strong Noisy Tracks", 0, 0, 0, 0, 200.8f, 5000, 1),
  CMD_PLAIN("Expander", 0, 0, 0, 0, 200.9f, 5000, 1),
  CMD_PLAIN("Noise Gate Noisy Tracks", 0, 0, 0, 0, 200.11f, 5000, 1),
  CMD_PLAIN("Noise Gate Strong Noisy Tracks", 0, 0, 0, 0, 200.12f, 5000, 1),
};
// clang-format on
#undef CMD_PLAIN

// The band values of macro types 1 (de-esser) and 2 (tape decoder).
struct MacroType {
  float quality;
  float filterType;  // negative: unchanged
  float typ[4], center[4], ratio[4], attack[4], release[4];
  float threshold, volband, compMode;
  float expanThres[4], expanRatio[4];
  float limitThres, timeMode, soft;
  float compGain[4];
};
constexpr MacroType kMacroTypes[2] = {
    {2,
     2,
     {1, 7, 1, 7},
     {-10, -35.1f, -6, -35},
     {1, 8, 2, 3},
     {20, 20, 20, 3.5f},
     {100, 100, 100, 12.8825f},
     -100,
     0,
     1,
     {0, 0, 0, 0},
     {1, 1, 1, 1},
     0,
     3,
     1,
     {0, 0, 0, 0}},
    {2,
     -1,
     {1, 1, 1, 1},
     {-20, -15, -15, -20},
     {1, 1, 1, 1},
     {20, 20, 20, 20},
     {20, 20, 20, 20},
     -100,
     0,
     2,
     {-40, -60, -30, -35},
     {1, 1.2f, 1.45f, 1.57f},
     0,
     2,
     1,
     {0, -9, -10, -10}},
};

bool IsMeterId(int id) { return id >= 120 && id <= 137 && !(id >= 128 && id <= 129); }

bool Agrees(float stored, float current) {
  constexpr float t = 0.000001f;
  const float e = std::fabs(current);
  if (e < t) return std::fabs(stored - current) <= t;
  if (e > t) return std::fabs(1.0f - stored / current) <= t;
  return true;
}

}  // namespace

CMultibandDynAdv::CMultibandDynAdv(const EffectCreateInfo* format) : CAudioEffect(2, 5, format) {
  type_ = kType;
  AddParameter(115, "preset_type", 0, 2, 0, 0);
  AddParameter(116, "PresetLoadingFlag", 0, 1, 0, 1);
  AddParameter(110, "knob_bass", 0, 100, 0, 0);
  AddParameter(111, "knob_mid", 0, 100, 0, 0);
  AddParameter(112, "knob_high", 0, 100, 0, 0);
  AddParameter(1, "freq1", 0, 20000, 200, 0);
  AddParameter(2, "freq2", 0, 20000, 3000, 0);
  AddParameter(3, "freq3", 0, 20000, 10000, 0);
  AddParameter(0, "Quality", 0, 3, 1, 0);
  AddParameter(4, "Flankensteilheit", 0, 150, 15, 0);
  AddParameter(5, "TwoChannelFlag", 0, 1, 1, 0);
  AddParameter(6, "FilterType", 0, 4, 2, 0);
  AddParameter(7, "MuteFlag", 0, 1, 0, 0);
  AddParameter(8, "MuteChannel", 0, 4, 0, 0);
  AddParameter(9, "scalex1", 0, 2, 2, 0);
  AddParameter(10, "scaley1", 0, 2, 1, 0);
  AddParameter(11, "vol", -20, 20, 0, 0);
  AddParameter(13, "LinkFlag", 0, 1, 1, 0);
  AddParameter(14, "DisPrevFlag", 0, 1, 0, 0);
  AddParameter(12, "Band", 0, 4, 0, 0);
  AddParameter(140, "useoldfilterdesign", 0, 1, 0, 0);
  AddParameter(141, "PrevLen", 0, 12000, 12000, 0);
  AddParameter(50, "SpektrMin", 1, 100000, 8, 0);
  AddParameter(51, "SpektrMax", 1, 100000, 8, 0);
  char name[32];
  for (int e = 0; e < 3; ++e) {
    std::snprintf(name, sizeof name, "kof%d", e + 1);
    if (auto* b =
            new (std::nothrow) CAudioParameterFloatBuffer(type_, e, name, 1024, nullptr, 0, 0))
      AddInterfaceBuffer(e, b);
  }
  for (int k = 1; k <= 4; ++k) {
    std::snprintf(name, sizeof name, "faktor%d", k);
    AddParameter(59 + k, name, 0, 1000, 1, 0);
  }
  AddParameter(64, "filterordnung1", 0, 1024, 61, 0);
  AddParameter(65, "filterordnung2", 0, 1000, 13, 0);
  AddParameter(66, "filterordnung3", 0, 1000, 5, 0);
  for (int e = 3; e < 6; ++e) {
    std::snprintf(name, sizeof name, "kof%d", e + 1);
    if (auto* b = new (std::nothrow) CAudioParameterFloatBuffer(type_, e, name, 0, nullptr, 0, 1))
      AddInterfaceBuffer(e, b);
  }
  for (int k = 1; k <= 4; ++k) {
    std::snprintf(name, sizeof name, "faktor%dtemp", k);
    AddParameter(170 + k, name, 0, 1000, 1, 1);
  }
  AddParameter(175, "filterordnung1temp", 0, 1000, 61, 1);
  AddParameter(176, "filterordnung2temp", 0, 1000, 13, 1);
  AddParameter(177, "filterordnung3temp", 0, 1000, 5, 1);
  static constexpr float kAttack[4] = {25, 20, 20, 15};
  static constexpr float kRelease[4] = {200, 250, 500, 500};
  for (int k = 1; k <= 4; ++k) {
    auto add = [&](int id, const char* word, float min, float max, float def) {
      std::snprintf(name, sizeof name, "%s%d", word, k);
      AddParameter(id, name, min, max, def, 0);
    };
    add(Center(k), "center", -80, 0, -20);
    add(Ratio(k), "ratio", 0, 10, 1);
    add(Threshold(k), "threshold", -200, 0, -100);
    add(19 + 8 * (k - 1), "thresgain", 0, 200, 100);
    add(AttackTime(k), "attack", 0, 10000, kAttack[k - 1]);
    add(ReleaseTime(k), "release", 0, 10000, kRelease[k - 1]);
    add(Typ(k), "typ", 0, 7, 1);
    add(VolBand(k), "volband", -20, 20, 0);
    add(LimitThres(k), "limit_thres", -90, 0, -0.1f);
    add(CompGain(k), "comp_gain", -20, 20, 0);
    add(ExpanThres(k), "expan_thres", -100, 0, -40);
    add(ExpanRatio(k), "expan_ratio", 0, 10, 1);
    add(TimeMode(k), "time_mode", 1, 7, 6);
    add(Soft(k), "soft", 1, 20, 1);
    add(CompMode(k), "comp_mode", 0, 255, 2);
  }
  AddParameter(150, "order1old", 0, 1024, 0, 0);
  AddParameter(155, "order2old", 0, 1024, 0, 0);
  AddParameter(160, "order3old", 0, 1024, 0, 0);
  AddParameter(151, "f11old", 0, 1, 0, 0);
  AddParameter(152, "f12old", 0, 1, 0, 0);
  AddParameter(156, "f21old", 0, 1, 0, 0);
  AddParameter(157, "f22old", 0, 1, 0, 0);
  AddParameter(161, "f31old", 0, 1, 0, 0);
  AddParameter(162, "f32old", 0, 1, 0, 0);
  if (auto* b = new (std::nothrow)
          CAudioParameterByteBuffer(type_, 43, "CorDynStatistikBuffer", 20000, nullptr, 0, 1))
    AddInterfaceBuffer(43, b);

  // Marker cells take the parameter's value now (its default).
  for (const PresetRow& row : kPresets) {
    float values[22];
    for (int i = 0; i < 22; ++i)
      values[i] =
          static_cast<double>(row.values[i]) == kMarker ? Value(kPresetIds[i]) : row.values[i];
    AddPreset(row.name, values, kPresetIds, 22, 0);
  }
  Reset();
}

CMultibandDynAdv::~CMultibandDynAdv() = default;

bool CMultibandDynAdv::GetParameterRange(int id, float* min, float* max, float* def, int a, int b) {
  if (!IsMeterId(id)) return CAudioEffect::GetParameterRange(id, min, max, def, a, b);
  const bool meter = id < 130;
  if (min) *min = meter ? -60.0f : 0.0f;
  if (max) *max = meter ? 0.0f : 10.0f;
  if (def) *def = meter ? -60.0f : 0.0f;
  return true;
}

float CMultibandDynAdv::GetParameterValue(int id, AutomationRequest* query, int a, int b) {
  if (!IsMeterId(id)) return CAudioEffect::GetParameterValue(id, query, a, b);
  const int offset = id < 130 ? id - 120 : id - 130;
  const int band = offset / 2, channel = offset % 2;
  return id < 130 ? levelMeters_[channel][band] : bandValues_[channel][band];
}

bool CMultibandDynAdv::HasAudibleEffect() {
  return Value(kKnobBass) > 0.0001f || Value(kKnobMid) > 0.0001f || Value(kKnobHigh) > 0.0001f ||
         Value(kPresetType) > 0.0001f;
}

void CMultibandDynAdv::ResetAllQuietly() {
  suppress_ = true;
  ResetParametersToDefault();
  suppress_ = false;
}

void CMultibandDynAdv::ApplyMacroType(int type) {
  const MacroType& m = kMacroTypes[type - 1];
  Store(0, m.quality);
  if (m.filterType >= 0) Store(kFilterType, m.filterType);
  for (int k = 1; k <= 4; ++k) {
    const int i = k - 1;
    Store(Typ(k), m.typ[i]);
    Store(Center(k), m.center[i]);
    Store(Ratio(k), m.ratio[i]);
    Store(AttackTime(k), m.attack[i]);
    Store(ReleaseTime(k), m.release[i]);
    Store(Threshold(k), m.threshold);
    Store(VolBand(k), m.volband);
    Store(CompMode(k), m.compMode);
    Store(ExpanThres(k), m.expanThres[i]);
    Store(ExpanRatio(k), m.expanRatio[i]);
    Store(LimitThres(k), m.limitThres);
    Store(TimeMode(k), m.timeMode);
    Store(Soft(k), m.soft);
    Store(CompGain(k), m.compGain[i]);
  }
}

void CMultibandDynAdv::SetParameterValue(int id, float value, bool notify, bool clamp, int a,
                                         int b) {
  const int type = static_cast<int>(Value(kPresetType) + 0.5f);
  bool protocol = false;
  // 1. The band columns of a factory preset: kept for the de-esser type,
  // dropped for the others; center2 opens the sequence, ratio4 closes it.
  if (Value(kPresetLoadingFlag) > 0.5f) {
    if (sequence_) {
      if (type == 1) Store(id, value);
      if (id == Ratio(4)) {
        sequence_ = false;
        Store(kPresetLoadingFlag, 0);
      }
      return;
    }
    if (id == Center(2)) {
      if (type == 1) Store(id, value);
      sequence_ = true;
      return;
    }
    protocol = true;
  }
  // 2.-6. The macros.
  if (id >= 1 && id <= 3) {
    notify = notify && (type == 0 || protocol);
  } else if (id >= kKnobBass && id <= kKnobHigh) {
    if (type != 0) {
      notify = false;
    } else if (value > -30.0f) {
      const float level = -20.0f * std::log10(value / 30.0f + 1.0f);
      static constexpr float kOffset[3] = {10, 15, 20};
      static constexpr float kSlope[3] = {-0.1f, -0.06666667f, -0.05f};
      static constexpr float kExpand[3] = {50, 45, 40};
      static constexpr int kBand[3] = {1, 2, 4};
      const int knob = id - kKnobBass, k = kBand[knob];
      const float m = level - kOffset[knob];
      Store(Ratio(k), kSlope[knob] * m);
      Store(Center(k), m);
      Store(ExpanRatio(k), kExpand[knob] / (m + 60.0f));
      Store(ExpanThres(k), -60);
      Store(CompGain(k), 0);
    }
  } else if (id == kPresetType) {
    const int chosen = static_cast<int>(value + 0.5f);
    if (chosen == 1 || chosen == 2) {
      if (type == 0) ResetAllQuietly();
      ApplyMacroType(chosen);
    } else if (chosen == 0 && type != 0) {
      ResetAllQuietly();
    }
    Store(kPresetLoadingFlag, 1);
  }
  // 7. The value itself.
  CAudioEffect::SetParameterValue(id, value, notify, clamp, a, b);
}

int CMultibandDynAdv::ParametersChanged(int id) {
  if (suppress_) return 1;
  const bool created = CreateDsp() >= 0;
  switch (id) {
    case 1:
    case 2:
    case 3:
      RequestChange(32);
      break;
    case 6:
      RequestChange(1);
      break;
    case 14:
      RequestChange(16);
      break;
    case 20:
    case 28:
    case 36:
    case 44:
      RequestChange(4);
      break;
    case 21:
    case 29:
    case 37:
    case 45:
      RequestChange(8);
      break;
    case 141:
      RequestChange(2);
      break;
    default:
      if (dsp_) dsp_->ParameterChanged(id);
  }
  return created ? 1 : 0;
}

void CMultibandDynAdv::ClearMeters() {
  for (auto& row : levelMeters_)
    for (float& v : row) v = 0.0f;
  for (auto& row : bandValues_)
    for (float& v : row) v = 0.0f;
}

int CMultibandDynAdv::AllocateDsp() {
  if (dsp_) dsp_->RequestReinit();
  return 0;
}

int CMultibandDynAdv::FreeDsp() {
  CDSPLock hold(__FILE__, __LINE__, 1);
  if (dsp_) dsp_->Reset(0);
  return 0;
}

int CMultibandDynAdv::ResetDsp() {
  ClearMeters();
  if (dsp_) dsp_->RequestReinit();
  return 0;
}

int CMultibandDynAdv::ClearDsp() {
  ClearMeters();
  return 0;
}

int CMultibandDynAdv::PrepareProcessingHook() {
  if (CreateDsp() < 0) return -4;
  return InitializeDsp() < 0 ? -4 : 9;
}

int CMultibandDynAdv::UnprepareProcessingHook() {
  ShutdownDsp();
  return 0;
}

int CMultibandDynAdv::InitializeDsp() {
  return ApplyParameterChanges(0, static_cast<int>(0x80000000u), 1) < 0 ? -4 : 9;
}

int CMultibandDynAdv::ShutdownDsp() {
  if (!dsp_) return -4;
  dsp_->Reset(0);
  return 0;
}

int CMultibandDynAdv::CreateDsp() {
  if (dsp_) return 0;
  dsp_.reset(new (std::nothrow) AecInterface);
  if (!dsp_) return -4;
  dsp_->BindEffect(this);
  dsp_->LoadParameters();
  return 0;
}

int CMultibandDynAdv::ShowEditor(void* context) {
  const int created = CreateDsp();
  if (created < 0) return created;
  const int answer = dsp_->ShowEditor(context);
  return answer == -1 ? 1 : answer == 1 ? 2 : 3;
}

int CMultibandDynAdv::GetLatencyHook(AudioLatencyResult* info) {
  // Look-ahead: the smallest of the active bands'.
  int rate = 44100;
  GetProperty(1, &rate);
  const int filterType = static_cast<int>(Value(kFilterType));
  static constexpr int kBands[5] = {0xF, 0x9, 0xB, 0xF, 0x1};  // bit k-1: band k
  const int active = kBands[filterType < 0 ? 0 : filterType > 4 ? 4 : filterType];
  const bool fixedDelay = dsp_ && dsp_->State().fixedDelay;
  const int prevLen = static_cast<int>(Value(141));
  int lookAhead = 12000;
  for (int k = 1; k <= 4; ++k)
    if (active & (1 << (k - 1)))
      lookAhead =
          std::min(lookAhead, ComputeBandLookAhead(12000, rate, fixedDelay, prevLen,
                                                   static_cast<int>(Value(TimeMode(k))),
                                                   Value(AttackTime(k)), Value(ReleaseTime(k)), 0));
  // Crossover delay: half the half order of each crossover filter used.
  const int h1 = static_cast<int>(Value(64) * 0.5f) / 2;
  const int h2 = static_cast<int>(Value(65) * 0.5f) / 2;
  const int h3 = static_cast<int>(Value(66) * 0.5f) / 2;
  const int crossover = filterType == 1   ? h1
                        : filterType == 2 ? h1 + h2
                        : filterType == 3 ? h1 + h2 + h3
                                          : 0;
  int delay = lookAhead + crossover + 256;
  if (info == nullptr || info->flag == 0) delay += 20000;
  if (info) {
    info->latency = delay;
    info->tail = 256;  // the block value
  }
  return delay;
}

int CMultibandDynAdv::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) {
  const int check = CheckProcessArguments(buffer, static_cast<unsigned>(bytes), channels);
  if (check < 0) return check;
  if (!IsActive()) return 0;
  int formatBits = 0;
  GetProperty(11, &formatBits);
  if (formatBits == 0) return -2;
  const int created = CreateDsp();
  if (created < 0) return -2;
  if (dsp_->Process(buffer, static_cast<unsigned>(bytes), this, formatBits, channels) != 1)
    return -2;
  dsp_->GetLevelMeters(levelMeters_[0], 1);
  dsp_->GetBandValues(bandValues_[0], 4);
  return created;
}

AudioEffectPreset* CMultibandDynAdv::FindMatchingPreset(int* position, int list) {
  if (position) *position = -1;
  CMRList<AudioEffectPreset>* presets = GetPresetList(list, false);
  if (presets == nullptr) return nullptr;
  presets->LockReader(true);
  AudioEffectPreset* found = nullptr;
  int p = 0;
  for (AudioEffectPreset* preset = presets->GetFirst(); preset && !found;
       preset = presets->GetNext(), ++p) {
    bool match = true;
    for (int i = 0; match && i < preset->count; ++i) {
      const int id = preset->ids[static_cast<size_t>(i)];
      if (id == Center(2)) break;
      match = Agrees(preset->values[static_cast<size_t>(i)], Value(id));
    }
    if (match) {
      found = preset;
      if (position) *position = p;
    }
  }
  presets->UnlockReader(true);
  return found;
}

int CMultibandDynAdv::ApplyParameterChanges(int changeMask, int updateFlags, int state) {
  if (!dsp_) return -4;
  const unsigned flags = static_cast<unsigned>(updateFlags);
  const bool realtime = host_ && host_->IsDriverThread(format_.threadKind);
  const bool immediate = (state & 3) || !realtime;
  const bool work =
      (immediate && ((changeMask & 0x8038) || (flags & 0x8000003Fu))) || (changeMask & 0x38);
  bool rebuilt = false, reloaded = false;
  if (work) {
    bool lighter = false;
    const bool rebuild =
        (flags & 0x80000021u) || (changeMask & 0x8038) || dsp_->CheckLookAhead(&lighter);
    if (rebuild) {
      int formatBits = 0;
      GetProperty(11, &formatBits);
      dsp_->Reset(lighter ? 1 : 0);
      if ((switches_.load() & 512) && (changeMask & 0x18)) dsp_->SetChannelWord(format_.channels);
      dsp_->SetFormatBits(formatBits);
      if (state & 1)
        for (int e = 0; e < 3; ++e) {
          CAudioParameterBuffer* from = GetInterfaceBuffer(e);
          CAudioParameterBuffer* to = GetInterfaceBuffer(e + 3);
          if (from && to) {
            const void* data = from->GetData(1024);
            if (data) to->SetData(data, 1024 * 4, 0, 1, true);
          }
          if (from) ReleaseInterfaceBuffer(e);
          if (to) ReleaseInterfaceBuffer(e + 3);
        }
      dsp_->ConfigureBuffers();
      dsp_->Prepare();
      dsp_->LoadParameters();
      dsp_->RequestReinit();
      rebuilt = true;
    } else if (lighter) {
      dsp_->Prepare();
      dsp_->LoadParameters();
      dsp_->RequestReinit();
      reloaded = true;
    }
  }
  if (state & 2) {
    const int queued = QueuePendingChanges(changeMask, updateFlags);
    if (queued < 0) return queued;
  }
  if (rebuilt || reloaded) {
    NotifyEditorRefresh();
  } else if (changeMask & 0x40) {
    dsp_->Prepare();
    NotifyEditorRefresh();
  }
  if (state & 2) {
    if ((rebuilt || reloaded) && (state_.load() & EFFECT_LOCAL_PLAYING))
      SetStateFlags(EFFECT_RESYNC);
    return 0;
  }
  if (((flags & 0x8000001Fu) || (changeMask & 0x8038)) && !(flags & 0x20)) return 5;
  return 0;
}

// The framework's driver queues what it does not apply; its direct calls
// come from the driver thread or while the effect is held exclusively.
int CMultibandDynAdv::OnApplyChange(int a, int b, int*) { return ApplyParameterChanges(a, b, 0); }

int CMultibandDynAdv::OnChangeApplied(int a, int b) { return ApplyParameterChanges(a, b, 4); }

IAudioEffect* CreateMultibandDynamicsEffect(int type, const EffectCreateInfo* format) {
  if (type != CMultibandDynAdv::kType) return nullptr;
  return new (std::nothrow) CMultibandDynAdv(format);
}
