#include "AudioEffects/Vocoder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <strings.h>
#include <vector>

#include "AudioEffects/AudioHost.h"
#include "AudioEffects/EffectLibrary.h"
#include "AudioEffects/LegacyDspAdapters.h"
#include "AudioEffects/ValveAmplifier.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SettingsIni.h"
#include "DSP/FftFilterHooks.h"
#include "DSP/SpectrumHelpers.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCarrierPathBytes = 260;
constexpr const char* kSettingsSection = "Vocoder-Parameter";

// The name part of a stored path, whichever separator it was written with.
std::string BareName(const std::string& path) {
  const size_t at = path.find_last_of("/\\:");
  return at == std::string::npos ? path : path.substr(at + 1);
}

bool IsWaveFile(const std::string& path) { return IsEffectSampleFile(path.c_str()); }

}  // namespace

int VocoderDspAdapter::Process(void* buffer, unsigned, CAudioEffect* effect, bool split,
                               int offset) {
  if (buffer == nullptr || effect == nullptr || effect != effect_) return 0;
  lastSplit = split;
  lastOffset = offset;
  return 1;
}

int GetSpectralLatency(int, int size) { return size > 0 ? size : 0; }

CVocoder::CVocoder(const EffectCreateInfo* format) : CAudioEffect(2, 0x1630005, format) {
  type_ = kType;
  // clang-format off
  const EffectParameterDef first[] = {
    {7, "vol2", -40, 20, 0, 0},             {9, "vol2old", -20, 20, 1, 0},
    {17, "scrolly", 0, 1000, 0, 0},         {18, "scrollyfilter", 0, 1000, 714, 0},
    {16, "scrollx", 0, 10000, 0, 0},        {19, "zoomx", 0, 1000, 0, 0},
    {20, "histo", 1, 2, 1, 1024},           {21, "hznote", 1, 2, 1, 1024},
    {22, "scalex", 1, 2, 2, 1024},          {23, "scaley", 1, 2, 1, 1024},
    {15, "modefftfilter", 1, 15, 11, 1028}, {45, "XRangeMin", 0, 1000000, 0, 0},
    {46, "XRangeMax", 0, 1000000, 0, 0},    {47, "YRangeMin", -1000, 1000, 0, 0},
    {48, "YRangeMax", -1000, 1000, 0, 0},   {49, "YWholeMin_Scale1", -1000, 1000, -120, 0},
    {55, "YWholeMax_Scale1", -1000, 1000, 20, 0},
    {56, "YWholeMin_Scale2", -1000, 1000, 0.000001f, 0},
    {52, "YWholeMax_Scale2", -1000, 1000, 1.4125376f, 0},
    {53, "FftScaleFlag", 0, 32768, 0, 0},   {63, "ScaleFactor", 0, 20, 1, 0},
    {5, "sizefftfilter", 128, 16384, 2048, 0}, {44, "sizefftfilter_req", 128, 16384, 2048, 0},
  };
  const EffectParameterDef second[] = {
    {1201, "SmoothTime", 0, 100, 10, 0},    {1202, "SampleDB", -100, 0, -10, 0},
    {1203, "NoiseDB", -100, 0, -100, 0},    {1204, "AmpSmooth", 0, 100, 0, 0},
    {1205, "Formant", -12, 12, 0, 0},       {1209, "ShiftFilter", -50, 50, 0, 0},
    {1206, "GlaettungFilter", 0, 100, 75, 0}, {1207, "StereoZuTraeger", 0, 1, 0, 0},
    {1208, "TauscheTraeger", 0, 1, 0, 0},   {1210, "SideChainID", -1, 256, -1, 0},
    {1211, "FlagUseSideChain", 0, 1, 0, 0}, {1212, "MixModulator", -50, 0, -50, 0},
    {1213, "MixCarrier", -50, 0, -50, 0},   {1214, "MixVocoder", -50, 6, 0, 0},
  };
  // clang-format on
  AddParameters(first);
  auto text = [this](int id, const char* name, int length) {
    if (auto* b =
            new (std::nothrow) CAudioParameterByteBuffer(type_, id, name, length, nullptr, 0, 0))
      AddInterfaceBuffer(id, b);
  };
  auto floats = [this](int id, const char* name, const float* init, unsigned flags) {
    if (auto* b = new (std::nothrow)
            CAudioParameterFloatBuffer(type_, id, name, 2050, init, init ? 2050 : 0, flags))
      AddInterfaceBuffer(id, b);
  };
  text(17, "convrt_vocoderfilepath", kCarrierPathBytes);
  text(41, "presetname", 25);
  AddParameters(second);
  const std::vector<float> ones(2050, 1.0f);
  floats(10, "bufferfilter", ones.data(), 0);
  floats(13, "buffer_analyse_temp", nullptr, 1);
  floats(30, "buffer_draw_temp", nullptr, 1);
  floats(44, "buffer_draw_formant_temp", nullptr, 1);
  text(18, "modulpresetname", kCarrierPathBytes);
  floats(45, "EffectInBuffer_Temp", nullptr, 1);
  floats(46, "EffectOutBuffer_Temp", nullptr, 1);
  AddParameter(66, "MouseToolLeft", -1, 100, -1, 0);
  AddParameter(67, "MouseToolRight", -1, 100, -1, 0);
  Reset();
  // The reset cleared the buffers; the filter curve starts flat.
  WriteInterfaceBuffer(10, ones.data(), 2050 * 4, true);
}

CVocoder::~CVocoder() = default;

int CVocoder::ParametersChanged(int id) {
  if (!adapter_) return 0;
  // The FFT filter part of the engine follows the level.
  if (id == kVol2 || id == 1) RecomputeFftFilterCurve(0);
  if (id == kModeFftFilter) RequestChange(2);
  return 1;
}

std::string CVocoder::CarrierPath() {
  char t[kCarrierPathBytes + 1] = {};
  GetInterfaceBufferText(t, kCarrierPath, kCarrierPathBytes);
  return t;
}

std::string CVocoder::OpenCarrier(const std::string& path, int flags) {
  char opened[kCarrierPathBytes];
  if (!OpenEffectSampleFile(path.c_str(), GetSampleRate(), flags, opened, sizeof opened)) return {};
  return opened;
}

int CVocoder::LoadExternalFile(bool notify) {
  const std::string stored = CarrierPath();
  std::string path;
  if (stored.empty()) {
    path = EffectSampleFolder("Vocoder") + "Standard-Sample.wav";
  } else {
    // A path from stored data is taken only when it leads to a wave file as
    // it stands (absolute, no "." or ".." parts); otherwise the bare name
    // is looked for in the carrier folder and the mixer project's folder.
    const fs::path given(stored);
    const bool plain = given.is_absolute() && given.lexically_normal() == given;
    if (plain && IsWaveFile(stored)) {
      path = stored;
    } else {
      const std::string name = BareName(stored);
      std::vector<std::string> folders = {EffectSampleFolder("Vocoder")};
      if (ProjektInfo* mixer = GetMixerProject(); mixer && mixer->pi_Path[0])
        folders.push_back(fs::path(mixer->pi_Path).parent_path().string() + "/");
      if (!name.empty() && name != "." && name != "..")
        for (const std::string& folder : folders)
          if (IsWaveFile(folder + name)) {
            path = folder + name;
            break;
          }
    }
  }
  if (path.empty()) return 0;
  const std::string opened = OpenCarrier(path, 14);
  if (opened.empty()) return 0;
  opened_ = opened;
  char name[kCarrierPathBytes];
  std::snprintf(name, sizeof name, "%s", opened.c_str());
  StripSampleRateSuffix(name, false);
  if (strcasecmp(name, stored.c_str()) != 0) {
    SetInterfaceBufferText(name, kCarrierPath, 0);
    if (notify) RequestChange(1);
  }
  return 0;
}

int CVocoder::LoadSettings(const char* file) {
  if (file[0] == '\0') return -2;
  if (!std::filesystem::exists(file)) return -2;
  for (int i = 0; i < GetParameterCount(); ++i) {
    const int id = GetParameterId(i);
    if (TestParameterFlags(i, 1)) continue;
    const float now = Value(id);
    const double v = GetIniDouble(kSettingsSection, GetParameterNameByIndex(i), now, file);
    SetParameterValue(id, static_cast<float>(v), true, true);
  }
  return 0;
}

int CVocoder::SaveSettings(const char* file) {
  if (file[0] == '\0') return -2;
  char text[32];
  for (int i = 0; i < GetParameterCount(); ++i) {
    if (TestParameterFlags(i, 1)) continue;
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(GetParameterValueByIndex(i)));
    if (!WriteIniStringToFile(kSettingsSection, GetParameterNameByIndex(i), text, file)) return -2;
  }
  return 0;
}

int CVocoder::ExecuteCommand(int command, void* data) {
  if (command < 1 || command > 9) return -1;
  if (data == nullptr) return -3;
  if (CreateDsp() < 0) return -4;
  switch (command) {
    case 1:
      *static_cast<VocoderDspAdapter**>(data) = adapter_.get();
      return -2;
    case 2:
      return LoadSettings(static_cast<const char*>(data));
    case 3:
      return SaveSettings(static_cast<const char*>(data));
    case 4: {
      // A path the user chose: stored as given, opened at the effect's rate.
      const char* path = static_cast<const char*>(data);
      SetInterfaceBufferText(path, kCarrierPath, 0);
      const std::string opened = OpenCarrier(path, 6);
      if (opened.empty()) return -2;
      opened_ = opened;
      RequestChange(1);
      SetStateFlags(EFFECT_CHANGED);
      return 0;
    }
    case 5: {
      // The carrier plays when it is among the loaded projects.
      const std::string carrier = CarrierPath();
      ProjektInfo* project =
          carrier.empty() ? nullptr : FindOpenSampleByPath(nullptr, carrier.c_str(), 0);
      if (project == nullptr) return -2;
      TogglePlaybackOf(project, 1, 0);
      return 0;
    }
    case 6: {
      SideChainRegistry* registry = GetMixerSideChains();
      if (registry == nullptr) return -2;
      const int track = *static_cast<const int*>(data);
      const int current = static_cast<int>(Value(kSideChainId));
      if (current >= 0 && registry->TrackOf(current) == track) return 0;
      const int id = registry->Register(track);
      if (id != current) SetParameterValue(kSideChainId, static_cast<float>(id), true, true);
      return 0;
    }
    case 7:
      adapter_->hold = *static_cast<const int*>(data) != 0;
      return 0;
    case 8:
      return -1;
    case 9:
      *static_cast<int*>(data) = adapter_->analysisBlock;
      return -1;
    default:
      return -1;
  }
}

int CVocoder::DisplayOption(int code) {
  if (!adapter_ || code < 0 || code > 7) return 0;
  const int bit = code < 4 ? 0x2000 : 0x4000;
  const int op = code % 4;
  const bool set = (switches_.load() & bit) != 0;
  if (op == 0) return set ? 1 : 0;
  const bool capable = (options_.load() & 0x1000000) != 0;
  const bool want = op == 1 ? !set : op == 2;
  if (want == set) return 0;
  if (want && !capable) return 0;
  if (!want && bit == 0x4000 && !capable) return 0;
  if (want)
    SetSwitchBits(bit, true);
  else
    ClearSwitchBits(bit, true);
  if (bit == 0x2000) {
    ClearStateFlags(EFFECT_DEFAULT);
    SetStateFlags(EFFECT_CHANGED);
  }
  return 0;
}

int CVocoder::AllocateDsp() {
  if (adapter_) {
    adapter_->MarkForReset();
    adapter_->SetRange(0, 0);
  }
  return 0;
}

int CVocoder::FreeDsp() {
  if (adapter_) adapter_->Reset(false);
  return 0;
}

int CVocoder::ResetDsp() {
  if (adapter_) adapter_->MarkForReset();
  return 0;
}

int CVocoder::PrepareProcessingHook() {
  if (CreateDsp() < 0) return -4;
  return InitializeDsp() < 0 ? -4 : 9;
}

int CVocoder::UnprepareProcessingHook() {
  ShutdownDsp();
  return 0;
}

int CVocoder::InitializeDsp() {
  if (CreateDsp() < 0) return -4;
  LoadExternalFile(false);
  return ApplyParameterChanges(0, static_cast<int>(0x80000000u), 1) < 0 ? -4 : 9;
}

int CVocoder::ShutdownDsp() {
  if (!adapter_) return -4;
  adapter_->Reset(false);
  return 0;
}

int CVocoder::CreateDsp() {
  if (adapter_) return 0;
  adapter_.reset(new (std::nothrow) VocoderDspAdapter);
  if (!adapter_) return -4;
  adapter_->BindEffect(this);
  adapter_->outputLevel = Value(kVol2);
  adapter_->startMark = true;
  return 0;
}

int CVocoder::SetProcessingRange(int64_t start, int64_t length) {
  if (!adapter_) return -4;
  adapter_->SetRange(start, length);
  return 0;
}

int CVocoder::GetLatencyHook(AudioLatencyResult* info) {
  const int latency = GetSpectralLatency(static_cast<int>(Value(kModeFftFilter)),
                                         static_cast<int>(Value(kSizeFftFilter)));
  if (info) info->latency = latency;
  return latency;
}

int CVocoder::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) {
  const int check = CheckProcessArguments(buffer, static_cast<unsigned>(bytes), channels);
  if (check < 0) return check;
  int formatBits = 0;
  GetProperty(11, &formatBits);
  if (formatBits == 0) return -2;
  if (CreateDsp() < 0) return -2;
  const bool split = (formatBits & 2) == 0;
  return adapter_->Process(buffer, static_cast<unsigned>(bytes), this, split, -999) == 1 ? 0 : -2;
}

int CVocoder::ShowEditor(void* context) {
  const int created = CreateDsp();
  if (created < 0) return created;
  const int answer = adapter_->ShowEditor(context, this);
  return answer == -1 ? 1 : answer == 1 ? 2 : 3;
}

int CVocoder::ApplyParameterChanges(int changeMask, int updateFlags, int state) {
  if (!adapter_) return -4;
  const unsigned flags = static_cast<unsigned>(updateFlags);
  const bool realtime = host_ && host_->IsDriverThread(format_.threadKind);
  const bool allowed = (state & 3) || !realtime;
  bool setup = false, reload = false, seen = false;
  if ((changeMask & 0x8038) && (allowed || (changeMask & 0x38))) setup = reload = seen = true;
  if ((flags & 0x80000004u) && allowed) setup = reload = seen = true;
  if ((flags & 2) && allowed) reload = seen = true;
  if (!setup && !reload) return state & 3 ? 0 : (seen ? 5 : 0);
  const bool loaded = !adapter_->carrier.empty();
  if (loaded && (flags & 2) && !opened_.empty() && opened_ != adapter_->carrier) {
    // Another carrier is offered: it is taken without a new set-up.
    adapter_->carrier = opened_;
    NotifyEditorRefresh();
    return state & 3 ? 0 : 5;
  }
  bool applied = false;
  if (setup || !loaded) {
    adapter_->Reset(true);
    if (!adapter_->defaultsSet) adapter_->SetDefaults();
    adapter_->StartAnalysis();
    adapter_->MarkForReset();
    if (!opened_.empty()) adapter_->carrier = opened_;
    applied = true;
  }
  NotifyEditorRefresh();
  if (state & 3) {
    if (applied) {
      SetStateFlags(EFFECT_RESYNC);
      if (state & 2) {
        const int queued = QueuePendingChanges(changeMask, updateFlags);
        if (queued < 0) return queued;
      }
    }
    return 0;
  }
  return seen ? 5 : 0;
}

// The framework's driver queues what it does not apply; its direct calls
// come from the driver thread or while the effect is held exclusively.
int CVocoder::OnApplyChange(int a, int b, int*) { return ApplyParameterChanges(a, b, 0); }

int CVocoder::OnChangeApplied(int a, int b) { return ApplyParameterChanges(a, b, 4); }

IAudioEffect* CreateVocoderEffect(int type, const EffectCreateInfo* format) {
  if (type != CVocoder::kType) return nullptr;
  return new (std::nothrow) CVocoder(format);
}
