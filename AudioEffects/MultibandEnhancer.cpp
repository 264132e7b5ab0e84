#include "AudioEffects/MultibandEnhancer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "AudioEffects/AudioHost.h"

namespace {

constexpr int kPresetIds[9] = {13, 27, 30, 33, 36, 39, 7, 16, 42};
struct PresetRow {
  const char* name;
  float values[9];
};
// clang-format off
const PresetRow kPresets[] = {
  {"None",                              {100, 0, 0, 0, 0, 0, 1, 100, 0}},
  {"More Wide",                         {120, 0, 0, 0, 0, 0, 1, 100, 0}},
  {"Narrow",                            {70, 0, 0, 0, 0, 0, 1, 100, 0}},
  {"Maximize Background Sounds Smart",  {100, 0, 0, 0, 0, 0, 1, 100, 30}},
  {"Maximize Background Sounds Strong", {100, 0, 0, 0, 0, 0, 1, 100, 60}},
  {"Enhance Stereo Smart",              {110, 0, 0, 0, 0, 0, 1, 100, 20}},
  {"Enhance Stereo Strong",             {120, 0, 0, 0, 0, 0, 1, 100, 60}},
  {"Move Center Sounds more to Right",  {100, 0, 0, 0, 0, 0, 1, 60, 0}},
  {"Move Center Sounds more to Left",   {100, 0, 0, 0, 0, 0, 1, 140, 0}},
  {"__Left +6dB",                       {100, 6, 0, 0, 0, 0, 0, 100, 0}},
  {"Right +6dB",                        {100, 0, 6, 0, 0, 0, 0, 100, 0}},
  {"Left -6dB",                         {100, -6, 0, 0, 0, 0, 0, 100, 0}},
  {"Right -6dB",                        {100, 0, -6, 0, 0, 0, 0, 100, 0}},
  {"Mono",                              {0, 0, 0, 0, 0, 0, 0, 100, 0}},
  {"__Karaoke",                         {200, 0, 0, 0, 0, 0, 1, 100, 0}},
  {"Side Signal Left",                  {200, 0, -50, 0, 0, 0, 1, 100, 0}},
  {"Side Signal Right",                 {200, -50, 0, 0, 0, 0, 1, 100, 0}},
  {"__Phase Invert L",                  {100, 0, 0, 1, 0, 0, 0, 100, 0}},
  {"Phase Invert R",                    {100, 0, 0, 0, 1, 0, 0, 100, 0}},
  {"Phase Invert L+R",                  {100, 0, 0, 1, 1, 0, 0, 100, 0}},
  {"__Copy   L ->R",                    {100, 0, 0, 0, 0, 1, 0, 100, 0}},
  {"Copy   L<- R",                      {100, 0, 0, 0, 0, 2, 0, 100, 0}},
  {"Switch L<->R",                      {100, 0, 0, 0, 0, 3, 0, 100, 0}},
  {"__Left only",                       {100, 0, -100, 0, 0, 0, 0, 100, 0}},
  {"Right only",                        {100, -100, 0, 0, 0, 0, 0, 100, 0}},
};
// clang-format on

constexpr float kAmountEpsilon = 0.000001f;

// The peak of a float channel on the 16-bit scale; a peak at full scale
// within 0.001 reads 32763.
int FloatPeak16(float peak) {
  if (peak > 0.999f && peak < 1.001f) return 32763;
  return static_cast<int>(peak * 32767.0f);
}

}  // namespace

CMultibandEnhancer::CMultibandEnhancer(const EffectCreateInfo* format)
    : CAudioEffect(2, 5, format) {
  type_ = kType;
  AddParameter(0, "filtertype", 0, 4, 2, 0);
  AddParameter(3, "quality", 1, 4, 2, 0);
  AddParameter(1, "freq1", 0, 20000, 400, 0);
  AddParameter(2, "freq2", 0, 20000, 8000, 0);
  AddParameter(4, "scalex", 1, 2, 2, 0);
  AddParameter(5, "scaley", 1, 2, 1, 0);
  AddParameter(6, "flankensteil", 0, 30, 15, 0);
  AddParameter(8, "volume", -20, 20, 0, 0);
  AddParameter(7, "multichannel", 0, 1, 1, 0);
  AddParameter(9, "dirpan", 0, 1, 1, 0);
  AddParameter(10, "solo", 0, 1, 0, 0);
  AddParameter(11, "solochannel", 0, 3, 0, 0);
  AddParameter(12, "stereo1", 0, 200, 100, 0);
  AddParameter(13, "stereo2", 0, 200, 100, 0);
  AddParameter(14, "stereo3", 0, 200, 100, 0);
  AddParameter(15, "pan1", 0, 200, 100, 0);
  AddParameter(16, "pan2", 0, 200, 100, 0);
  AddParameter(17, "pan3", 0, 200, 100, 0);
  AddParameter(50, "SpektrMin", 1, 100000, 8, 0);
  AddParameter(51, "SpektrMax", 1, 100000, 8, 0);
  AddParameter(19, "oldvip", 0, 1, 0, 0);
  AddParameter(20, "gain1", -6, 6, 0, 0);
  AddParameter(21, "gain2", -6, 6, 0, 0);
  AddParameter(22, "gain3", -6, 6, 0, 0);
  AddFloatInterfaceBuffer(0, "kof1", 500, nullptr);
  AddFloatInterfaceBuffer(1, "kof2", 500, nullptr);
  if (auto* b =
          new (std::nothrow) CAudioParameterByteBuffer(type_, 41, "presetname", 0, nullptr, 0, 8))
    AddInterfaceBuffer(41, b);
  AddParameter(23, "osci", 0, 1, 0, 0);
  AddParameter(24, "filterordnung1", 0, 1000, 107, 0);
  AddParameter(25, "filterordnung2", 0, 1000, 5, 0);
  AddParameter(27, "volleft2", -100, 8, 0, 0);
  AddParameter(30, "volright2", -100, 8, 0, 0);
  AddParameter(33, "invertleft2", 0, 1, 0, 0);
  AddParameter(36, "invertright2", 0, 1, 0, 0);
  AddParameter(39, "copylr2", 0, 3, 0, 0);
  AddParameter(42, "maxim2", 0, 100, 0, 0);
  AddParameter(44, "vollink", 0, 1, 0, 0);
  AddParameter(45, "VolMeterOutL", -100, 10, -100, 1);
  AddParameter(46, "VolMeterOutR", -100, 10, -100, 1);
  Reset();
  for (const PresetRow& row : kPresets) AddPreset(row.name, row.values, kPresetIds, 9, 0);
}

CMultibandEnhancer::~CMultibandEnhancer() = default;

int CMultibandEnhancer::ParametersChanged(int id) {
  EnhancerDspAdapter::StereoEngine* engine = adapter_ ? adapter_->Engine() : nullptr;
  switch (id) {
    case kMultichannel:
      RequestChange(1);
      return 1;
    case kStereo2:
      if (Value(kMaxim2) > 0.0f) {
        if (engine) {
          engine->width = Value(kStereo2);
          adapter_->UpdateMaximizer();
        } else {
          RequestChange(32);
        }
        return 1;
      }
      break;
    case kMaxim2: {
      if (engine == nullptr) {
        RequestChange(16);
        return 1;
      }
      const float now = Value(kMaxim2), before = engine->amount;
      if (std::fabs(now - before) < kAmountEpsilon) {
        adapter_->UpdateMaximizer();
        return 1;
      }
      engine->amount = now;
      // Switching the maximizer on or off rebuilds; other moves retune.
      if (std::fabs(before) >= kAmountEpsilon && std::fabs(now) >= kAmountEpsilon)
        adapter_->UpdateMaximizer();
      else
        RequestChange(16);
      return 1;
    }
    case kMeterLeft:
    case kMeterRight:
      return 0;
    case -3: {
      bool requested = false;
      if (GetStateFlags() & EFFECT_PREPARED) {
        RequestChange(static_cast<int>(0x80000000u));
        requested = true;
      }
      return adapter_ ? (adapter_->ParameterChanged(id) ? 1 : 0) : (requested ? 1 : 0);
    }
    default:
      break;
  }
  return adapter_ && adapter_->ParameterChanged(id) ? 1 : 0;
}

int* CMultibandEnhancer::SetMacroValue(int macro, float value) {
  if (macro == 0 || macro == 1) SetMacroParameter(macro, value, macro == 0 ? kStereo2 : kMaxim2);
  return nullptr;
}

float CMultibandEnhancer::GetMacroValue(int macro) {
  if (macro != 0 && macro != 1) return 0.0f;
  const int id = macro == 0 ? kStereo2 : kMaxim2;
  float kMin = 0, kMax = 0, pMin = 0, pMax = 0;
  GetMacroInfo(macro, &kMin, &kMax, nullptr);
  if (!GetParameterRange(id, &pMin, &pMax, nullptr) || pMax == pMin) return kMin;
  return kMin + std::trunc((Value(id) - pMin) * (kMax - kMin) / (pMax - pMin));
}

int CMultibandEnhancer::AllocateDsp() {
  if (adapter_) adapter_->RequestReinit();
  return 0;
}

int CMultibandEnhancer::FreeDsp() {
  if (adapter_) adapter_->Reset(1);
  return 0;
}

int CMultibandEnhancer::ResetDsp() {
  if (!adapter_) return -4;
  adapter_->RequestReinit();
  return 0;
}

int CMultibandEnhancer::PrepareProcessingHook() {
  if (CreateDsp() < 0) return -4;
  return InitializeDsp() < 0 ? -4 : 9;
}

int CMultibandEnhancer::UnprepareProcessingHook() {
  ShutdownDsp();
  return 0;
}

int CMultibandEnhancer::InitializeDsp() {
  return ApplyParameterChanges(0, static_cast<int>(0x80000000u), 1) < 0 ? -4 : 9;
}

int CMultibandEnhancer::ShutdownDsp() {
  if (!adapter_) return -4;
  adapter_->Reset(0);
  return 0;
}

int CMultibandEnhancer::CreateDsp() {
  if (adapter_) return 0;
  adapter_.reset(new (std::nothrow) EnhancerDspAdapter);
  if (!adapter_) return -4;
  adapter_->BindEffect(this);
  return 0;
}

int CMultibandEnhancer::ShowEditor(void* context) {
  const int created = CreateDsp();
  if (created < 0) return created;
  const int answer = adapter_->ShowEditor(context, this);
  return answer == -1 ? 1 : answer == 1 ? 2 : 3;
}

int CMultibandEnhancer::GetLatencyHook(AudioLatencyResult* info) {
  const bool split = Value(kMultichannel) > 0.5f;
  const int band = split ? static_cast<int>(Value(kFilterOrder1)) / 2 +
                               static_cast<int>(Value(kFilterOrder2)) / 2 + 2
                         : 0;
  int delay = band;
  if (info && info->flag) {
    info->latency = band;
    info->tail = 0;
  } else {
    delay = split ? band + 256 : 0;
    if (info) info->latency = info->tail = delay;
  }
  return delay;
}

int CMultibandEnhancer::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) {
  const int check = CheckProcessArguments(buffer, static_cast<unsigned>(bytes), channels);
  if (check < 0) return check;
  if (!IsActive()) return 0;
  int formatBits = 0;
  GetProperty(11, &formatBits);
  if (formatBits == 0) return -2;
  if (CreateDsp() < 0) return -2;
  if (adapter_->Process(buffer, static_cast<unsigned>(bytes), this, formatBits, channels) != 1)
    return -2;
  // The output peak of each channel on the 16-bit scale.
  int channelCount = 1, sampleType = 0;
  GetProperty(2, &channelCount);
  GetProperty(3, &sampleType);
  channelCount = std::clamp(channelCount, 1, 2);
  int peaks[2] = {0, 0};
  if (sampleType == 1) {
    const auto* s = static_cast<const int16_t*>(buffer);
    const int frames = bytes / (2 * channelCount);
    for (int f = 0; f < frames; ++f)
      for (int c = 0; c < channelCount; ++c)
        peaks[c] = std::max(peaks[c], std::abs(static_cast<int>(s[f * channelCount + c])));
  } else if (sampleType == 2) {
    const auto* s = static_cast<const float*>(buffer);
    const int frames = bytes / (4 * channelCount);
    float p[2] = {0.0f, 0.0f};
    for (int f = 0; f < frames; ++f)
      for (int c = 0; c < channelCount; ++c)
        p[c] = std::max(p[c], std::fabs(s[f * channelCount + c]));
    for (int c = 0; c < channelCount; ++c) peaks[c] = FloatPeak16(p[c]);
  }
  SetParameterValue(kMeterLeft, 20.0f * std::log10((peaks[0] + 1.0f) / 32768.0f), true, false);
  SetParameterValue(kMeterRight, 20.0f * std::log10((peaks[1] + 1.0f) / 32768.0f), true, false);
  return 0;
}

bool CMultibandEnhancer::NeedsParameterUpdate(int, int updateFlags) const {
  return (static_cast<unsigned>(updateFlags) & 0x80000007u) != 0;
}

int CMultibandEnhancer::ApplyParameterChanges(int changeMask, int updateFlags, int state) {
  if (!adapter_) return -4;
  const unsigned flags = static_cast<unsigned>(updateFlags);
  const bool realtime = host_ && host_->IsDriverThread(format_.threadKind);
  const bool immediate = (state & 3) || !realtime;
  bool rebuild = false, retune = false, notify = false, done = false;
  if (changeMask & 0x8038) rebuild = immediate || (changeMask & 0x38);
  if (flags & 0x80000001u) {
    if (immediate) {
      int formatBits = 0;
      GetProperty(11, &formatBits);
      if (formatBits != 0) adapter_->SetMono(!(formatBits & 2));
    }
    rebuild = true;
  }
  if (flags & 2) {
    adapter_->RequestReinit();
    notify = done = true;
  }
  if (flags & 4) {
    adapter_->RebuildTables();
    done = true;
  }
  EnhancerDspAdapter::StereoEngine* engine = adapter_->Engine();
  if ((flags & 0x10) && engine) {
    const float now = Value(kMaxim2), before = engine->amount;
    if (std::fabs(now - before) >= kAmountEpsilon) {
      engine->amount = now;
      if (std::fabs(before) < kAmountEpsilon || std::fabs(now) < kAmountEpsilon)
        rebuild = true;
      else
        retune = true;
    } else {
      retune = true;
    }
  } else if (flags & 0x10) {
    rebuild = true;
  }
  if ((flags & 0x20) && engine) {
    engine->width = Value(kStereo2);
    if (engine->amount > 0.0f) retune = true;
  }
  if (rebuild || (flags & 0x80000031u) || (changeMask & 0x8038)) {
    if ((switches_.load() & 512) && (changeMask & 0x18)) adapter_->SetChannelWord(format_.channels);
    const bool light = (flags & 0x30) != 0;
    if (!light) {
      adapter_->Reset(0);
      adapter_->ClearFilterState();
    }
    adapter_->Prepare(!light, true);
    adapter_->RequestReinit();
    NotifyEditorRefresh();
    if (state & 2) {
      const int queued = QueuePendingChanges(changeMask, updateFlags);
      if (queued < 0) return queued;
      if (state_.load() & EFFECT_LOCAL_PLAYING) SetStateFlags(EFFECT_RESYNC);
      return 0;
    }
    return (state & 4) ? 5 : 0;
  }
  if (retune) {
    adapter_->UpdateMaximizer();
    done = true;
  }
  if (notify) NotifyEditorRefresh();
  if (state & 2) return 0;
  return (state & 4) && done ? 5 : 0;
}

// The framework's driver queues what it does not apply; its direct calls
// come from the driver thread or while the effect is held exclusively.
int CMultibandEnhancer::OnApplyChange(int a, int b, int*) { return ApplyParameterChanges(a, b, 0); }

int CMultibandEnhancer::OnChangeApplied(int a, int b) { return ApplyParameterChanges(a, b, 4); }

int CMultibandEnhancer::OpenGraphicContext() {
  PostContext(0, 1, 2048);
  return 0;
}

int CMultibandEnhancer::DrawGraphics(EffectDrawTarget* target, const int16_t* rect,
                                     const int16_t* pairs, uint32_t /*colour*/) {
  return PlotPhasePairs(target, rect, pairs, 512, kScopeColour);
}

int CMultibandEnhancer::DrawPhaseScope(const ScopeCanvas* canvas, const ScopeRect* rect,
                                       const int16_t* pairs) {
  if (canvas == nullptr || canvas->setPixel == nullptr || rect == nullptr) return -3;
  struct CanvasTarget : EffectDrawTarget {
    const ScopeCanvas* canvas;
    explicit CanvasTarget(const ScopeCanvas* c) : canvas(c) {}
    void SetPixel(int x, int y, uint32_t colour) override {
      canvas->setPixel(canvas->context, x, y, colour);
    }
  } target(canvas);
  const int16_t r[4] = {static_cast<int16_t>(rect->left), static_cast<int16_t>(rect->top),
                        static_cast<int16_t>(rect->right), static_cast<int16_t>(rect->bottom)};
  return DrawGraphics(&target, r, pairs, kScopeColour);
}

IAudioEffect* CreateMultibandEnhancerEffect(int type, const EffectCreateInfo* format) {
  if (type != CMultibandEnhancer::kType) return nullptr;
  return new (std::nothrow) CMultibandEnhancer(format);
}
