#include "AudioEffects/ValveAmplifier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <strings.h>

#include "AudioEffects/AudioHost.h"
#include "AudioEffects/EffectHostServices.h"
#include "AudioEffects/LegacyDspAdapters.h"
#include "DSP/ProjectToolHooks.h"
#include "core/PathTable.h"
#include "core/ProjectFileNames.h"

namespace {

// clang-format off
constexpr ValveAmpModel kModels[kValveAmpModelCount] = {
  {"British Stack",    {0.0726f, -6, 6, -16, 0, -20, 20, -20, 20, -30, 15, 10, 250, 0.6f, 100, 550, 4000}},
  {"American Tweed",   {0.35865f, -3, 10, -20, -4, -20, 25, -10, 10, -30, 15, 0, 250, 0.6f, 20, 300, 4000}},
  {"American Lead",    {6.76765f, -10, 10, -6, 0, -20, 25, -20, 20, -30, 15, 3, 400, 0.4f, 25, 150, 4000}},
  {"British Class A",  {5.2715f, -3, 25, -12, 0, -20, 25, -10, 10, -30, 15, 10, 700, 1.0f, 40, 500, 4000}},
  {"Solid State Jazz", {0, -10, 10, -20, 10, -20, 25, -20, 20, -30, 15, 0, 250, 0.6f, 80, 700, 3000}},
};

constexpr int kPresetIds[8] = {1106, 1101, 1102, 1103, 1104, 1105, 1108, 1000};
struct PresetRow {
  const char* name;
  float values[8];
};
constexpr PresetRow kPresets[] = {
  {"None",             {0, 75, 50, 80, 82, 75, 1, 0}},
  {"British Stack",    {0, 75, 50, 80, 82, 90, 1, 0}},
  {"American Tweed",   {1, 40, 60, 85, 25, 80, 1, 0}},
  {"American Lead",    {2, 80, 40, 90, 80, 90, 1, 0}},
  {"British Class A",  {3, 80, 50, 85, 80, 70, 1, 0}},
  {"Solid State Jazz", {4, 50, 75, 75, 50, 70, 1, 0}},
};
// clang-format on

// The name part of a path (behind the last folder separator).
const char* NamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  return name;
}

bool HasExtension(const char* name) { return std::strchr(NamePart(name), '.') != nullptr; }

}  // namespace

const ValveAmpModel& GetValveAmpModel(float value) {
  const int model = std::clamp(static_cast<int>(value), 0, kValveAmpModelCount - 1);
  return kModels[model];
}

void DesignBiquad(float* c, float gainDb, float frequency, float quality, int type) {
  // Shelving and peaking sections after the usual bilinear designs.
  const double a = std::pow(10.0, gainDb / 40.0);
  const double w = M_PI * std::clamp(static_cast<double>(frequency), 1e-6, 0.999);
  const double q = quality > 0.01f ? quality : 0.01;
  const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
  double b0, b1, b2, a0, a1, a2;
  if (type == 3) {
    b0 = 1 + alpha * a, b1 = -2 * cw, b2 = 1 - alpha * a;
    a0 = 1 + alpha / a, a1 = -2 * cw, a2 = 1 - alpha / a;
  } else {
    const double s = 2 * std::sqrt(a) * alpha, sign = type == 1 ? 1.0 : -1.0;
    b0 = a * ((a + 1) - sign * (a - 1) * cw + s);
    b1 = sign * 2 * a * ((a - 1) - sign * (a + 1) * cw);
    b2 = a * ((a + 1) - sign * (a - 1) * cw - s);
    a0 = (a + 1) + sign * (a - 1) * cw + s;
    a1 = -sign * 2 * ((a - 1) + sign * (a + 1) * cw);
    a2 = (a + 1) + sign * (a - 1) * cw - s;
  }
  const double n[6] = {b0 / a0, b1 / a0, b2 / a0, 1.0, a1 / a0, a2 / a0};
  for (int i = 0; i < 6; ++i) c[i] = static_cast<float>(n[i]);
}

int DesignToneStack(float* sections, float low, float mid, float high, int model) {
  const ValveAmpModel& m = GetValveAmpModel(static_cast<float>(model));
  // The valve-stage fields 14 to 16 place the low, mid and high corners.
  DesignBiquad(sections, low, m.fields[14] / 22050.0f, 0.707f, 1);
  DesignBiquad(sections + 6, mid, m.fields[15] / 22050.0f, 0.7f, 3);
  DesignBiquad(sections + 12, high, m.fields[16] / 22050.0f, 0.707f, 2);
  return 1;
}

const float ValveAmpFilterSet::kPreEmphasis[4] = {0.8216737508773804f, 0.0f, 1.0f,
                                                  0.17832624912261963f};
const float ValveAmpFilterSet::kFixed[18] = {0.005191683303564787f, 0.006682355888187885f,
                                             0.01709967665374279f,  0.019102739170193672f,
                                             0.02415958046913147f,  0.019102739170193672f,
                                             0.01709967665374279f,  0.006682355888187885f,
                                             0.005191683303564787f, 1.0f,
                                             -3.9875338077545166f,  8.77184772491455f,
                                             -12.56090259552002f,   12.674448013305664f,
                                             -9.094193458557129f,   4.532983303070068f,
                                             -1.4389903545379639f,  0.22688177227973938f};

bool ValveAmpFilterSet::AllocateBuffers(int partitionLength, int blockFrames) {
  const int floats = std::max(partitionLength, 0) / 2 + 1;
  for (float*& w : work) {
    delete[] w;
    w = new (std::nothrow) float[static_cast<size_t>(floats)]();
  }
  delete[] block;
  blockFloats = 2 * std::max(blockFrames, 1);
  block = new (std::nothrow) float[static_cast<size_t>(blockFloats)]();
  workBytes = floats * 4;
  return work[0] && work[1] && block;
}

int ValveAmpFilterSet::Build(float modelGain, float modelFrequency, float modelQuality, float low,
                             float mid, float high, int model) {
  float peak[6], tone[18];
  DesignBiquad(peak, modelGain, modelFrequency, modelQuality, 3);
  DesignToneStack(tone, low, mid, high, model);
  for (int c = 0; c < 2; ++c) {
    int status = InitIirFilter(&preEmphasis[c], 1, kPreEmphasis);
    if (status >= 0) status = InitIirBiquads(&modelPeak[c], modelSections, peak);
    if (status >= 0) status = InitIirFilter(&fixed[c], 8, kFixed);
    if (status >= 0) status = InitIirBiquads(&toneStack[c], toneSections, tone);
    if (status < 0) return status;
  }
  return 0;
}

void ValveAmpFilterSet::Release() {
  for (int c = 0; c < 2; ++c) {
    FreeIirFilter(&preEmphasis[c]);
    FreeIirFilter(&modelPeak[c]);
    FreeIirFilter(&fixed[c]);
    FreeIirFilter(&toneStack[c]);
  }
  for (float*& w : work) {
    delete[] w;
    w = nullptr;
  }
  delete[] block;
  block = nullptr;
  workBytes = blockFloats = 0;
}

// ---- Adapter ----

int ValveAmpDspAdapter::Process(void* buffer, unsigned bytes, CAudioEffect* effect,
                                int formatBits) CORVADYNE_NONBLOCKING {
  if (buffer == nullptr || effect == nullptr || effect != effect_) return 0;
  if (!engine_.Analysed() || effect_->CAudioEffect::GetParameterValue(1000) >= 0.5f) return 1;
  const int channels = (formatBits & 2) ? 2 : 1;
  if (formatBits & 1) {
    engine_.Process(static_cast<float*>(buffer), static_cast<int>(bytes / 4u) / channels, channels);
    return 1;
  }
  auto* samples = static_cast<int16_t*>(buffer);
  int frames = static_cast<int>(bytes / 2u) / channels;
  while (frames > 0) {
    const int n = std::min(frames, kScratchFrames);
    const int values = n * channels;
    for (int i = 0; i < values; ++i) scratch_[i] = samples[i] / 32768.0f;
    engine_.Process(scratch_, n, channels);
    for (int i = 0; i < values; ++i)
      samples[i] =
          static_cast<int16_t>(std::clamp(std::lround(scratch_[i] * 32768.0f), -32768L, 32767L));
    samples += values;
    frames -= n;
  }
  return 1;
}

void ValveAmpDspAdapter::ConfigurePartitions() {
  if (effect_ == nullptr) return;
  auto value = [this](int id) {
    return static_cast<int>(effect_->CAudioEffect::GetParameterValue(id));
  };
  engine_.Configure(GetConvolutionLatency(value(1014), value(1004), value(1020), value(1017),
                                          value(1018), value(1019), value(1023)),
                    value(1007));
}

int ValveAmpDspAdapter::DesignFilters() {
  if (effect_ == nullptr) return -4;
  auto value = [this](int id) { return effect_->CAudioEffect::GetParameterValue(id); };
  model_ = std::clamp(static_cast<int>(value(1106)), 0, kValveAmpModelCount - 1);
  const ValveAmpModel& m = kModels[model_];
  const float settings[3] = {value(1101), value(1102), value(1103)};
  for (int b = 0; b < 3; ++b)
    toneGains_[b] =
        m.fields[1 + 2 * b] + (m.fields[2 + 2 * b] - m.fields[1 + 2 * b]) * settings[b] / 100.0f;
  return filters_.Build(m.fields[11], m.fields[12] / 22050.0f, m.fields[13], toneGains_[0],
                        toneGains_[1], toneGains_[2], model_);
}

int ValveAmpDspAdapter::FullReset() {
  filters_.Release();
  if (effect_ == nullptr) return -4;
  const int partition = static_cast<int>(effect_->CAudioEffect::GetParameterValue(1019));
  if (!filters_.AllocateBuffers(partition, 2048)) return -2;
  MarkForReset();
  return DesignFilters();
}

int GetConvolutionLatency(int fftFlag, int, int, int lowLatency, int latencyLength,
                          int partitionLength, int) {
  if (lowLatency) return latencyLength;
  return fftFlag || partitionLength > 0 ? partitionLength : 0;
}

bool IsEffectSampleFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  std::ifstream in(path, std::ios::binary);
  char head[12] = {};
  if (!in.read(head, sizeof head)) return false;
  return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

bool OpenEffectSampleFile(const char* path, int sampleRate, int flags, char* openedPath, int size) {
  if (path == nullptr || path[0] == '\0') return false;
  // The host opens the file as a wave project (converted to the rate) or
  // finds it open; without a host nothing opens.
  auto* open = effectHostServices().openEffectSampleProject;
  ProjektInfo* project =
      open ? open(path, nullptr, 0, sampleRate, static_cast<unsigned>(flags)) : nullptr;
  if (project == nullptr) return false;
  char opened[kPathBytes] = {};
  if (!GetProjectFilePathBuf(project, opened, sizeof opened, 0) || opened[0] == '\0') return false;
  if (openedPath && size > 0) std::snprintf(openedPath, static_cast<size_t>(size), "%s", opened);
  return true;
}

namespace {

std::string inFolder(std::string folder, const char* subfolder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += subfolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string UserEffectSampleFolder(const char* subfolder) {
  return inFolder(FxPresetFolder(), subfolder);
}

std::string EffectSampleFolder(const char* subfolder) {
  // The user's preset folder holds the samples once it has the subfolder;
  // until then the ones the program comes with are used.
  std::string user = UserEffectSampleFolder(subfolder);
  std::error_code ec;
  if (std::filesystem::is_directory(user, ec)) return user;
  std::string program = inFolder(ProgramFolderPath(), subfolder);
  return std::filesystem::is_directory(program, ec) ? program : user;
}

// ---- Effect ----

CValveAmplifier::CValveAmplifier(const EffectCreateInfo* format) : CAudioEffect(2, 5, format) {
  type_ = kType;
  // clang-format off
  const EffectParameterDef defs[] = {
    {1000, "convrt_flagbypass", 0, 1, 0, 0},       {1001, "convrt_dblinlog", 1, 2, 1, 0},
    {1002, "convrt_zoomx", 0, 10, 0, 0},           {1003, "convrt_scrollx", 0, 100, 0, 0},
    {1004, "convrt_quality", 1, 2, 1, 1024},       {1005, "convrt_earlyrefl", 0, 100, 100, 0},
    {1006, "convrt_laterev", 0, 100, 100, 0},      {1007, "convrt_length", 5, 100, 100, 0},
    {1008, "convrt_lowfreqdump", 0, 100, 100, 0},  {1009, "convrt_highfreqdump", 0, 100, 100, 0},
    {1010, "convrt_dry", -40, 0, -40, 0},          {1011, "convrt_wet", -40, 0, 0, 0},
    {1021, "convrt_ident", -1, 100000, -1, 0},     {1012, "convrt_volout", -40, 20, 0, 0},
    {1013, "convrt_posi", 0, 100, 0, 0},           {1014, "convrt_flagfft", 0, 1, 0, 0},
    {1015, "convrt_envtime", 0, 1000, 50, 0},      {1016, "convrt_flagsurround", -1, 1, -1, 0},
    {1017, "convrt_flaglolaoptimized", 0, 1, 1, 0}, {1018, "convrt_latencylength", 64, 2048, 64, 0},
    {1019, "convrt_irpartlength", 1024, 1048576, 16384, 0},
    {1020, "convrt_optqualityresamp", 1, 3, 1, 0}, {1022, "convrt_samplelen", 0, 33554428, 100000, 0},
    {1023, "convrt_N", 1, 16777214, 8, 0},         {1100, "valveamp_flagbypass", 0, 1, 0, 0},
    {1101, "valveamp_low", 0, 100, 50, 0},         {1102, "valveamp_mid", 0, 100, 50, 0},
    {1103, "valveamp_high", 0, 100, 50, 0},        {1104, "valveamp_distortion", 0, 100, 50, 0},
    {1105, "valveamp_volume", 0, 100, 90, 0},      {1106, "valveamp_amplifier", -1, 10, 0, 0},
    {1108, "valveamp_flagimpedance", 0, 1, 1, 0},  {1109, "valveamp_gain_input", -20, 20, 0, 0},
    {1110, "valveamp_gain_output", -20, 20, 0, 0}, {1111, "valveamp_mix", 0, 100, 100, 0},
    {1026, "convrt_flagirmono", 0, 1, 0, 0},       {1027, "convrt_flagforcemono", 0, 1, 0, 4},
    {1028, "convrt_flagtruestereo", 0, 1, 0, 0},
    {1029, "convrt_flaglolaoptimizedinternal", 0, 1, 1, 1024},
    {1030, "convrt_flagusecorrectedpredelay", 0, 1, 1, 0},
  };
  // clang-format on
  AddParameters(defs);
  const char initial[] = "va_Closed 4x12.wav";
  if (auto* b = new (std::nothrow) CAudioParameterByteBuffer(
          type_, 17, "convrt_iafilepath", kPathBytes, initial, sizeof initial, 8))
    AddInterfaceBuffer(17, b);
  if (auto* b = new (std::nothrow)
          CAudioParameterByteBuffer(type_, 22, "convrt_freehandenvcompressed", 10, nullptr, 0, 0))
    AddInterfaceBuffer(22, b);
  if (auto* b =
          new (std::nothrow) CAudioParameterByteBuffer(type_, 41, "presetname", 25, nullptr, 0, 0))
    AddInterfaceBuffer(41, b);
  for (const PresetRow& row : kPresets) AddPreset(row.name, row.values, kPresetIds, 8, 0);
  Reset();
  // The reset clears the buffers; the response name starts with the
  // default cabinet.
  CAudioEffect::SetInterfaceBufferText(initial, kResponsePath, 0);
}

CValveAmplifier::~CValveAmplifier() = default;

int CValveAmplifier::ParametersChanged(int id) {
  if (id == kConvBypass && Value(kConvBypass) < 0.5f) RequestChange(8);
  if (id == 1014) RequestChange(16);
  if (id == 1017) RequestChange(32);
  if (id == 1101 || id == 1102 || id == 1103 || id == kAmplifier) RequestChange(2);
  return 1;
}

int CValveAmplifier::SetInterfaceBufferText(const char* text, int id, int which) {
  if (id != kResponsePath || text == nullptr)
    return CAudioEffect::SetInterfaceBufferText(text, id, which);
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", NamePart(text));
  StripSampleRateSuffix(name, false);
  return CAudioEffect::SetInterfaceBufferText(name, id, which);
}

void CValveAmplifier::GetInterfaceBufferText(char* dst, int id, int size) {
  CAudioEffect::GetInterfaceBufferText(dst, id, size);
  if (id != kResponsePath || dst == nullptr || size < kPathBytes || dst[0] == '\0') return;
  if (NamePart(dst) != dst) return;  // already a path
  std::string full = EffectSampleFolder("AmpSim") + dst;
  if (!HasExtension(dst)) full += ".wav";
  if (full.size() >= static_cast<size_t>(size)) return;
  std::snprintf(dst, static_cast<size_t>(size), "%s", full.c_str());
}

int CValveAmplifier::LoadExternalFile(bool notify) {
  char stored[kPathBytes] = {};
  CAudioEffect::GetInterfaceBufferText(stored, kResponsePath, sizeof stored);
  if (stored[0] == '\0') return 0;
  char path[kPathBytes];
  GetInterfaceBufferText(path, kResponsePath, sizeof path);
  char opened[kPathBytes];
  // A response that cannot be opened is reported; the previous one stays.
  if (!OpenEffectSampleFile(path, GetSampleRate(), 14, opened, sizeof opened)) return -2;
  opened_ = opened;
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", NamePart(opened));
  StripSampleRateSuffix(name, false);
  if (strcasecmp(name, stored) != 0) {
    SetInterfaceBufferText(name, kResponsePath, 0);
    if (notify) RequestChange(1);
  }
  return 0;
}

int CValveAmplifier::AllocateDsp() {
  if (adapter_) adapter_->MarkForReset();
  return 0;
}

int CValveAmplifier::FreeDsp() { return adapter_ ? ShutdownDsp() : 0; }

int CValveAmplifier::ResetDsp() {
  if (!adapter_) return -4;
  adapter_->MarkForReset();
  return 0;
}

int CValveAmplifier::ClearDsp() {
  if (adapter_) adapter_->levels[0] = adapter_->levels[1] = -100.0f;
  return 0;
}

int CValveAmplifier::PrepareProcessingHook() {
  if (CreateDsp() < 0) return -4;
  return InitializeDsp() < 0 ? -4 : 9;
}

int CValveAmplifier::UnprepareProcessingHook() {
  ShutdownDsp();
  return 0;
}

int CValveAmplifier::InitializeDsp() {
  if (CreateDsp() < 0) return -4;
  LoadExternalFile(false);
  return ApplyParameterChanges(0, static_cast<int>(0x80000000u), 1) < 0 ? -4 : 9;
}

int CValveAmplifier::ShutdownDsp() {
  if (!adapter_) return -4;
  adapter_->ResetEngine();
  adapter_->Filters().Release();
  return 0;
}

int CValveAmplifier::CreateDsp() {
  if (adapter_) return 0;
  adapter_.reset(new (std::nothrow) ValveAmpDspAdapter);
  if (!adapter_) return -4;
  adapter_->BindEffect(this);
  return 0;
}

int CValveAmplifier::ShowEditor(void* context) {
  if (CreateDsp() < 0) return -2;
  const int answer = adapter_->ShowEditor(context);
  return answer == -1 ? 1 : answer == 1 ? 2 : 3;
}

int CValveAmplifier::GetLatencyHook(AudioLatencyResult* info) {
  if (info && info->flag) {
    info->latency = info->tail = 80;
    return 80;
  }
  if (Value(kConvBypass) >= 0.5f) {
    if (info) *info = AudioLatencyResult{};
    return 0;
  }
  const int latency = GetConvolutionLatency(
      static_cast<int>(Value(1014)), static_cast<int>(Value(1004)), static_cast<int>(Value(1020)),
      static_cast<int>(Value(1017)), static_cast<int>(Value(1018)), static_cast<int>(Value(1019)),
      static_cast<int>(Value(1023)));
  if (info) info->latency = latency;
  return latency;
}

int CValveAmplifier::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) {
  const int check = CheckProcessArguments(buffer, static_cast<unsigned>(bytes), channels);
  if (check < 0) return check;
  if (!IsActive()) return 0;
  int formatBits = 0;
  GetProperty(11, &formatBits);
  if (formatBits == 0) return -2;
  if (CreateDsp() < 0) return -2;
  return adapter_->Process(buffer, static_cast<unsigned>(bytes), this, formatBits) == 1 ? 0 : -2;
}

int CValveAmplifier::ApplyParameterChanges(int changeMask, int updateFlags, int state) {
  if (!adapter_) return -4;
  const unsigned flags = static_cast<unsigned>(updateFlags);
  const bool realtime = host_ && host_->IsDriverThread(format_.threadKind);
  const bool allowed = (state & 3) || !realtime;
  bool fullReset = false, reload = false, filters = false, seen = false;
  if ((changeMask & 0x8038) && (allowed || (changeMask & 0x38))) fullReset = reload = seen = true;
  if ((flags & 0x80000000u) && allowed) fullReset = reload = seen = true;
  if ((flags & 1) && allowed) reload = seen = true;
  if ((flags & 2) && allowed) filters = seen = true;
  if ((flags & 8) && allowed) reload = seen = true;
  if ((state & 3) == 1) filters = true;
  bool applied = false;
  const bool bypassed = Value(kConvBypass) > 0.5f;
  if (reload && ReloadResponse(flags, bypassed)) applied = true;
  if (fullReset) {
    adapter_->FullReset();
    applied = true;
  } else if (filters) {
    adapter_->DesignFilters();
    applied = true;
  }
  if (applied) NotifyEditorRefresh();
  if (state & 2) {
    if (applied) {
      const int queued = QueuePendingChanges(changeMask, updateFlags);
      if (switches_.load() & 512) SetStateFlags(EFFECT_RESYNC);
      return queued < 0 ? queued : 0;
    }
    return 0;
  }
  if (state & 1) {
    if (applied) SetStateFlags(EFFECT_RESYNC);
    return 0;
  }
  return seen ? 5 : 0;
}

bool CValveAmplifier::ReloadResponse(unsigned flags, bool bypassed) {
  ConvolutionEngine& engine = adapter_->Engine();
  // The engine's project for the stored name: the one LoadExternalFile
  // opened (at the effect's rate), found again.
  ProjektInfo* project = nullptr;
  char stored[kPathBytes] = {};
  CAudioEffect::GetInterfaceBufferText(stored, kResponsePath, sizeof stored);
  if (stored[0] != '\0') {
    char path[kPathBytes];
    GetInterfaceBufferText(path, kResponsePath, sizeof path);
    project = ConvolutionEngine::ResponseProject(path, GetSampleRate());
  }
  char projectPath[kPathBytes] = {};
  if (project) GetProjectFilePathBuf(project, projectPath, sizeof projectPath, 0);
  bool analyse = false;
  if (project && engine.ResponsePath() != projectPath) {
    // Another response: it becomes the engine's unless the convolution is
    // bypassed (then nothing is loaded). One that cannot be read leaves
    // the previous one.
    if (!bypassed && engine.SetResponse(project)) analyse = true;
  } else if (flags == 1) {
    return true;
  } else if (flags & 4) {
    return false;
  } else if ((flags & 8) || (flags == 0x80000000u && engine.HasResponse())) {
    analyse = true;
  }
  if (!engine.HasResponse()) {
    adapter_->identity = false;
    CAudioEffect::SetParameterValue(1021, -1, false, true);
  }
  adapter_->ResetEngine();
  adapter_->ConfigurePartitions();
  if ((analyse || engine.NeedsAnalysis()) && engine.HasResponse() && !bypassed) {
    // The time-domain copy went with the last analysis: read it again from
    // the response's own project (open, so found again).
    if (!engine.Analyse()) {
      ProjektInfo* own = project && engine.ResponsePath() == projectPath
                             ? project
                             : ConvolutionEngine::ResponseProject(engine.ResponsePath().c_str(), 0);
      if (engine.SetResponse(own)) engine.Analyse();
    }
  }
  engine.Finish();
  return true;
}

// The framework's driver queues what it does not apply; its direct calls
// come from the driver thread or while the effect is held exclusively.
int CValveAmplifier::OnApplyChange(int a, int b, int*) { return ApplyParameterChanges(a, b, 0); }

int CValveAmplifier::OnChangeApplied(int a, int b) { return ApplyParameterChanges(a, b, 4); }

IAudioEffect* CreateValveAmplifierEffect(int type, const EffectCreateInfo* format) {
  if (type != CValveAmplifier::kType) return nullptr;
  return new (std::nothrow) CValveAmplifier(format);
}
