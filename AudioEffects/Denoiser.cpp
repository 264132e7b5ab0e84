#include "AudioEffects/Denoiser.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "AudioEffects/HumPresetDefaults.h"
#include "AudioEffects/NoiseCompound.h"
#include "AudioEffects/NoiseCompoundDsp.h"
#include "AudioEffects/ValveAmplifier.h"
#include "core/Lists.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/SettingsIni.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UiHook.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNameBytes = 260;
constexpr int kSpectrumPoints = 2050;

bool IsBareName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string::npos &&
         name.find("..") == std::string::npos;
}

bool StartsWith(const std::string& s, const char* head) {
  return s.compare(0, std::strlen(head), head) == 0;
}

// Names that need no file of the noise-print folder.
bool IsReservedName(const std::string& name) {
  return name == "NoisePrint" || name == "NoisePrint*" || name == "NoisePrintEff" ||
         name == "NoisePrintAnalysis";
}

// Inside the folder after resolving "." and ".." parts and links.
bool IsInside(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  const fs::path f = fs::weakly_canonical(file, ec);
  if (ec) return false;
  const fs::path root = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  const auto m = std::mismatch(root.begin(), root.end(), f.begin(), f.end());
  return m.first == root.end() && m.second != f.end();
}

// The spectral engine's default profiles, built once: a noise floor that
// falls towards high frequencies, and a flat analysis.
const std::vector<float>& DefaultNoiseProfile() {
  static const std::vector<float> profile = [] {
    std::vector<float> p(kSpectrumPoints);
    for (int i = 0; i < kSpectrumPoints; ++i) p[i] = 1.0f / (1.0f + static_cast<float>(i) / 64.0f);
    return p;
  }();
  return profile;
}
const std::vector<float>& DefaultAnalysisProfile() {
  static const std::vector<float> profile(kSpectrumPoints, 0.001f);
  return profile;
}

// The open project whose file is called "NoiseSampleExtern" (any case).
std::string ExternalNoiseSamplePath() {
  if (!SysBase) return {};
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    auto* project = reinterpret_cast<ProjektInfo*>(n);
    if (strcasecmp(fs::path(project->pi_Name).stem().string().c_str(), "NoiseSampleExtern") == 0)
      return project->pi_Path[0] ? project->pi_Path : project->pi_Name;
  }
  return {};
}

}  // namespace

// ---- Mains frequency ----

void SetMainsFrequency(int frequency, int listMode) { SetHumPresetDefaults(frequency, listMode); }

const char* DefaultNoisePrintName() {
  const int index = std::clamp(HumPresetDefaults.Harmonics, 0, kBuiltinNoisePrintCount - 1);
  return kBuiltinNoisePrints[index];
}

std::string NoisePrintExclusionPattern(bool* setsFlag) {
  if (setsFlag) *setsFlag = false;
  if (HumPresetDefaults.ShowMode == 2 || HumPresetDefaults.Frequency == 5060) return {};
  if (setsFlag) *setsFlag = true;
  char pattern[32];
  std::snprintf(pattern, sizeof pattern, "%s.nrd",
                HumPresetDefaults.Frequency == 50 ? "*60Hz*" : "*50Hz*");
  return pattern;
}

// ---- CVirtualDenoiser ----

CVirtualDenoiser::CVirtualDenoiser(CCompoundDenoisDehiss* parent, const EffectCreateInfo* record)
    : CVirtualAudioEffect(parent, 0, 4, record), parent_(parent), name_(DefaultNoisePrintName()) {
  type_ = 3;
  rateMismatch_ = record && record->sampleRate != 44100;
  // clang-format off
  const EffectParameterDef table[] = {
    {0, "strenghtdehiss", 0, 100, 50, 0},        {1, "mix", 0, 40, 12, 0},
    {2, "SubBassFilterFlag", 0, 1, 0, 0},         {3, "Length", 500, 25000, 2500, 0},
    {4, "AutoLengthFlag", 0, 1, 1, 0},            {50, "SpektrMin", 0.1f, 100000, 8, 0},
    {51, "SpektrMax", 0.1f, 100000, 1600, 0},     {12, "RemovedNoiseFlag", 0, 1, 0, 0},
    {26, "CamcorderNoiseFlag", 0, 1, 0, 0},       {27, "LanguageOptimizedFlag", 0, 1, 0, 0},
    {28, "HumNoiseRatio", 0, 100, 0, 0},          {62, "FlagDirectMode", 0, 1, 0, 0},
    {64, "NoiseSampleIdent", -1, 100000, -1, 0},  {24, "SpektrMinBackup", 0.1f, 100000, 8, 0},
    {25, "SpektrMaxBackup", 0.1f, 100000, 1600, 0}, {31, "WorkMode", -1, 1, 0, 4},
    {34, "WorkQuality", -1, 1, 0, 0},             {35, "AudioType", -1, 3, 3, 0},
    {32, "VideoOptimizedFlag", 0, 1, 0, 0},       {33, "AdaptiveThresholdFlag", 0, 1, 0, 0},
    {38, "CurrentOutput", 0, 100, 50, 1},         {39, "StrenghtAdaptive", -25, 25, 0, 0},
    {37, "ShowSpecgram", 0, 1, 0, 0},             {40, "NoisePrintFFTSize", 128, 16384, 2048, 0},
  };
  // clang-format on
  AddParameters(table);
  auto floats = [this](int id, const char* name, int count, const float* init, unsigned flags) {
    if (auto* b = new (std::nothrow)
            CAudioParameterFloatBuffer(type_, id, name, count, init, init ? count : 0, flags))
      AddInterfaceBuffer(id, b);
  };
  const float* noise = DefaultNoiseProfile().data();
  const std::vector<float> ones(kSpectrumPoints, 1.0f);
  floats(11, "NBQKanal1", kSpectrumPoints, noise, 0);
  floats(12, "NBQKanal2", kSpectrumPoints, noise, 0);
  floats(50, "NBQMono", kSpectrumPoints, noise, 0);
  floats(13, "Analysebuffer", kSpectrumPoints, DefaultAnalysisProfile().data(), 0);
  floats(52, "BufferDirectDraw", kSpectrumPoints, nullptr, 1);
  floats(53, "BufferDirectReference", kSpectrumPoints, nullptr, 1);
  floats(14, "NBQKanal1Backup", kSpectrumPoints, nullptr, 0);
  floats(15, "NBQKanal2Backup", kSpectrumPoints, nullptr, 0);
  floats(51, "NBQMonoBackup", kSpectrumPoints, nullptr, 0);
  floats(16, "AnalysebufferBackup", kSpectrumPoints, nullptr, 0);
  floats(30, "draw_temp", 4100, nullptr, 1);
  floats(10, "BufferFilter", kSpectrumPoints, ones.data(), 0);
  auto text = [this](int id, const char* name, int length, const char* init, unsigned flags) {
    const int n = init ? static_cast<int>(std::strlen(init)) + 1 : 0;
    if (auto* b =
            new (std::nothrow) CAudioParameterByteBuffer(type_, id, name, length, init, n, flags))
      AddInterfaceBuffer(id, b);
  };
  text(kSampleName, "NoiseSampleName", kNameBytes, name_.c_str(), 8);
  text(kSampleNameSource, "NoiseSampleNameWaveSource", kNameBytes, name_.c_str(), 8);
  text(kPresetName, "PresetName", kNameBytes, nullptr, 8);
  text(kLastPresetName, "LastPresetNameTemp", kNameBytes, nullptr, 9);
  text(kSamplePath, "NoiseSamplePath", 25, nullptr, 8);
  text(41, "presetname", 25, nullptr, 8);
  ResetParametersToDefault();
}

CVirtualDenoiser::~CVirtualDenoiser() = default;

int CVirtualDenoiser::GetType(int) {
  if (type_ == 3) {
    if (parent_ == nullptr) return 200;
    type_ = parent_->GetType(0) - 3;
  }
  return type_;
}

NoiseCompoundDsp* CVirtualDenoiser::Adapter() { return parent_ ? parent_->GetAdapter() : nullptr; }

CDSP1* CVirtualDenoiser::DialogObject() {
  NoiseCompoundDsp* adapter = Adapter();
  return adapter ? adapter->GetDenoiserDialog() : nullptr;
}

std::string CVirtualDenoiser::Text(int id, int size) {
  std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
  GetInterfaceBufferText(buffer.data(), id, size);
  return buffer.data();
}

int CVirtualDenoiser::ParametersChanged(int id) {
  if (id == -3) {
    RequestChange(0x40000000);
    return 1;
  }
  if (id == kWorkMode) RequestChange(2);
  if (id == 34) RequestChange(4);
  if (id == 57) RequestChange(16);
  return parent_ ? parent_->ParametersChanged(-1) : 0;
}

int CVirtualDenoiser::SetSwitches(int word, bool notify) {
  if (parent_) {
    if (!(word & 2) && !parent_->EnsureDsp()) return GetSwitches();
  } else if (options_.load() & (1u << 20)) {
    word = IsPowerOn(0) ? (word & ~2) : (word | 2);
  }
  return CVirtualAudioEffect::SetSwitches(word, notify);
}

bool CVirtualDenoiser::IsActive() { return IsPowerOn(0) && !IsBypassed(0); }

void CVirtualDenoiser::ResetBuffers() {
  if (parent_) parent_->ResetBuffers();
  if (state_.load() & (1u << 18)) RequestChange(2);
}

int CVirtualDenoiser::BeginEditing() { return parent_ ? parent_->BeginDenoiserEditing() : -2; }
int CVirtualDenoiser::EndEditing() { return parent_ ? parent_->EndDenoiserEditing() : -2; }
int CVirtualDenoiser::ShowEditor(void* context) {
  return parent_ ? parent_->ShowDenoiserEditor(context) : -2;
}

int CVirtualDenoiser::ExecuteCommand(int code, void* data) {
  if (code < 1 || code > 11) return -10;
  if (parent_ && !parent_->GetAdapter()) parent_->EnsureDsp();
  if (code == 11) return -1;
  if (code >= 6 && code <= 10) {
    NoiseCompoundDsp* adapter = Adapter();
    if (adapter == nullptr || data == nullptr) return -2;
  }
  switch (code) {
    case 1: {
      if (data == nullptr) return -3;
      const char* text = static_cast<const char*>(data);
      if (*text == '\0') return -1;
      name_ = text;
      return 0;
    }
    case 2:
      if (data == nullptr) return -3;
      std::snprintf(static_cast<char*>(data), kNameBytes, "%s", name_.c_str());
      return 0;
    case 3:
      if (data == nullptr) return -3;
      if (parent_ == nullptr) return -4;
      *static_cast<NoiseCompoundDsp**>(data) = Adapter();
      return 0;
    case 4:
      loaded_ = true;
      return 0;
    case 5:
      loaded_ = false;
      return 0;
    case 6: {
      // A cancelled dialog loads nothing and answers 1, not success.
      const PresetResult r = LoadDenoiserPreset(this, static_cast<char*>(data), nullptr, 0);
      return r == PresetResult::Done ? 0 : r == PresetResult::Cancelled ? 1 : -2;
    }
    case 7: {
      const std::string print = GetNoisePrintName(nullptr);
      if (print.empty()) return -2;
      if (print == "NoisePrint") {
        MessageBoxText(LoadTextById(1392, "Do not use temporary noise print for presets!"),
                       kMbIconWarning);
        return -11;
      }
      const PresetResult r = SaveDenoiserPreset(this, static_cast<char*>(data), print.c_str(), 0);
      return r == PresetResult::Done ? 0 : r == PresetResult::Cancelled ? 1 : -2;
    }
    case 8: {
      // Only a preset of the effect preset folder, never another file.
      const char* path = static_cast<const char*>(data);
      if (!IsPresetFileInPresetFolder(path, ".nrd")) return -2;
      return DeletePresetFile(path, false) ? 0 : -2;
    }
    case 9:
      return PresetMatchesSettings(this, static_cast<const char*>(data), 0) ? 0 : -2;
    case 10:
      *static_cast<int*>(data) = Adapter()->GetEngine()->fftSize;
      return 0;
    default:
      return -10;
  }
}

const char* CVirtualDenoiser::GetPresetDisplayName(int index, const char* name) {
  const std::string asked = name ? name : "";
  if (asked == lastAsked_ && !lastDisplay_.empty()) return lastDisplay_.c_str();
  lastAsked_ = asked;
  lastDisplay_.clear();
  if (IsBareName(asked)) {
    const std::string ini = NoisePrintFolder() + "translation.ini";
    std::error_code ec;
    if (fs::exists(ini, ec))
      lastDisplay_ = GetIniString("Translation", (asked + ".wav").c_str(), "", ini.c_str());
  }
  if (lastDisplay_.empty() && StartsWith(asked, "VCam_"))
    lastDisplay_ = std::string(LoadTextById(40409, "Camcorder ")) + asked.substr(5);
  if (lastDisplay_.empty())
    lastDisplay_ = CAudioEffect::GetPresetDisplayNameAt(index, name, nullptr, 0);
  return lastDisplay_.c_str();
}

const char* CVirtualDenoiser::GetPresetDisplayNameAt(int position, const char* name, char* hidden,
                                                     int which) {
  if (which != 0 && which != 1)
    return CAudioEffect::GetPresetDisplayNameAt(position, name, hidden, which);
  const char* display = GetPresetDisplayName(position, name);
  std::snprintf(presetDisplayNames_[which], sizeof presetDisplayNames_[which], "%s", display);
  return presetDisplayNames_[which];
}

const void* CVirtualDenoiser::GetData(int kind, int* length) {
  if (length) *length = 0;
  if (kind == 0) {
    if (length) *length = static_cast<int>(name_.size()) + 1;
    return name_.c_str();
  }
  if (kind < 1 || kind > 3) return nullptr;
  if ((state_.load() & 0x2000) && !IsPowerOn(0)) return nullptr;
  const int id = kind == 1 ? 11 : kind == 2 ? 12 : 13;
  int size = 0;
  const void* data = GetInterfaceBufferData(id, &size, 0, nullptr, nullptr, 0);
  if (data == nullptr) return nullptr;
  ReleaseInterfaceBuffer(id);  // the buffer stays with the effect
  if (length) *length = size;
  return data;
}

int CVirtualDenoiser::SetData(const void* data, int length, int kind) {
  if (data == nullptr || length <= 0) return -2;
  if (kind == 0) {
    const char* text = static_cast<const char*>(data);
    if (text[length - 1] != '\0' || std::strlen(text) == 0) return -2;
    name_ = text;
    return 0;
  }
  if (kind < 1 || kind > 3) return -2;
  const int id = kind == 1 ? 11 : kind == 2 ? 12 : 13;
  if (GetInterfaceBufferSize(id) != length) return -2;
  return WriteInterfaceBuffer(id, data, static_cast<unsigned>(length), false) == 0 ? 0 : -2;
}

int CVirtualDenoiser::RefreshNoisePrintList(int flags) {
  if (loaded_ && !(flags & 2)) return 0;
  if (parent_ == nullptr) return -2;
  if (!(flags & 1) && Adapter() == nullptr) return -2;
  CDSP1* dialog = DialogObject();
  if (dialog == nullptr) return -2;
  const int removed = dialog->removedNoise;
  if (!loaded_) dialog->InitEngineState();
  dialog->SelectCurrentPrint(name_.c_str(), (flags & ~1) | ((flags & 1) ? 2 : 0));
  dialog->removedNoise = removed;
  loaded_ = true;
  return 0;
}

int CVirtualDenoiser::CopyNoisePrintFrom(IAudioEffect* other) {
  auto* source = dynamic_cast<CVirtualDenoiser*>(other);
  if (source == nullptr) return -3;
  char name[kNameBytes] = {};
  source->ExecuteCommand(2, name);
  ExecuteCommand(1, name);
  SelectNoisePrint(-1, name, false);
  if (CDSP1* dialog = DialogObject()) dialog->bypflag = 0;
  return CopySettingsFrom(other, 2);
}

const char* CVirtualDenoiser::GetFirstNoisePrintName(bool display) {
  RefreshNoisePrintList(0);
  CDSP1* dialog = DialogObject();
  cursor_ = 0;
  char text[kNameBytes] = {};
  if (dialog == nullptr || dialog->printList.GetCount() == 0) {
    walked_ = DefaultNoisePrintName();
  } else {
    dialog->printList.GetLBText(0, 0, text);
    walked_ = text;
  }
  cursor_ = 1;
  return display ? GetPresetDisplayName(-1, walked_.c_str()) : walked_.c_str();
}

const char* CVirtualDenoiser::GetNextNoisePrintName(bool display) {
  CDSP1* dialog = DialogObject();
  char text[kNameBytes] = {};
  walked_.clear();
  if (dialog && cursor_ < dialog->printList.GetCount()) {
    dialog->printList.GetLBText(0, cursor_, text);
    walked_ = text;
    ++cursor_;
  }
  if (walked_.empty()) return "";
  return display ? GetPresetDisplayName(-1, walked_.c_str()) : walked_.c_str();
}

int CVirtualDenoiser::GetSelectedNoisePrintNumber() {
  CDSP1* dialog = DialogObject();
  if (dialog == nullptr) return 0;
  const int selection = dialog->printList.GetCurSel(0);
  return selection < 0 ? 0 : selection + 1;
}

const char* CVirtualDenoiser::GetNoisePrintName(int* number, bool display) {
  const char* name = name_.empty() ? DefaultNoisePrintName() : name_.c_str();
  if (number) {
    if (DialogObject())
      *number = GetSelectedNoisePrintNumber();
    else if (display)
      *number = 0;
  }
  return display ? GetPresetDisplayName(-1, name) : name;
}

int CVirtualDenoiser::GetFirstStandardNoisePrintIndex() {
  std::string name = GetFirstNoisePrintName(true);
  if (name.empty()) return -1;
  int index = 0;
  for (;;) {
    if (name != "NoisePrint" && name != "NoisePrint*" && name.find("_User") == std::string::npos)
      return index;
    const std::string next = GetNextNoisePrintName(true);
    if (next.empty()) return index;
    name = next;
    ++index;
  }
}

int CVirtualDenoiser::SelectNoisePrint(int index, const char* name, bool quiet) {
  RefreshNoisePrintList(0);
  CDSP1* dialog = DialogObject();
  if (dialog == nullptr) return -2;
  CComboBoxList& list = dialog->printList;
  if (index < 0 && name && *name) {
    index = list.FindStringExact(0, 0, name);
    if (index < 0) return -1;
  }
  if (list.SetCurSel(0, index) < 0) return -2;
  char text[kNameBytes] = {};
  if (index < list.GetCount() && list.GetLBText(0, index, text) > 0) name_ = text;
  if (!quiet) RequestChange(8);
  return 0;
}

int CVirtualDenoiser::ReloadNoisePrint() {
  rateMismatch_ = false;
  CDSP1* dialog = DialogObject();
  if (dialog == nullptr) return -2;
  const char* name = GetNoisePrintName(nullptr);
  dialog->ReloadPrint(name);
  if (NoiseCompoundDsp* adapter = Adapter()) adapter->GetEngine()->ResetAnalysis(0);
  SetInterfaceBufferText(name, kSampleName, 0);
  SetInterfaceBufferText("", kSamplePath, 0);
  return 0;
}

int CVirtualDenoiser::ResolveNoiseSampleFile(char* out, int length, int flags) {
  if (out == nullptr || length < 1) return -2;
  const std::string folder = NoisePrintFolder();
  std::string path;
  bool needsNone = false;
  const std::string stored = Text(kSamplePath, 25);
  if (!stored.empty()) {
    // A stored path counts only inside the noise-print folder; otherwise
    // its bare name is looked up there.
    if (IsInside(stored, folder)) {
      path = stored;
    } else {
      const std::string bare = fs::path(stored).filename().string();
      if (!IsBareName(bare)) return -2;
      path = folder + bare;
    }
  } else {
    const std::string name = Text(kSampleName, kNameBytes);
    if (name == "NoisePrint*") {
      path = ExternalNoiseSamplePath();
    } else if (name == "NoisePrint") {
      path = folder + "TEMP/NoiseSampleIntern.wav";
    } else if (name == "NoisePrintEff" || name == "NoisePrintAnalysis") {
      needsNone = true;
    } else if (!(flags & 1)) {
      if (!IsBareName(name)) return -2;
      path = folder + name + ".wav";
    }
  }
  std::snprintf(out, static_cast<size_t>(length), "%s", path.c_str());
  return path.empty() && !needsNone ? -2 : 0;
}

bool CVirtualDenoiser::NoiseSampleFileExists() {
  char path[kNameBytes];
  if (ResolveNoiseSampleFile(path, sizeof path, 0) != 0) return false;
  std::error_code ec;
  return path[0] == '\0' || fs::exists(path, ec);
}

int CVirtualDenoiser::LoadExternalFile() {
  if (GetType(0) != 350) return -2;
  const std::string folder = NoisePrintFolder();
  std::string path;
  const std::string stored = Text(kSamplePath, 25);
  if (!stored.empty()) {
    const std::string bare = fs::path(stored).filename().string();
    if (IsInside(stored, folder))
      path = stored;
    else if (IsBareName(bare))
      path = folder + bare;
  } else if (name_ != "NoisePrint" && name_ != "NoisePrint*" && name_ != "NoisePrintEff") {
    if (IsBareName(name_) && !IsReservedName(name_)) path = folder + name_ + ".wav";
  }
  if (path.empty()) return -2;
  char opened[kNameBytes];
  if (!OpenEffectSampleFile(path.c_str(), GetSampleRate(), 0, opened, sizeof opened)) return -2;
  if (path != opened) {
    SetInterfaceBufferText("", kSamplePath, 0);
    SetInterfaceBufferText(fs::path(opened).stem().string().c_str(), kSampleName, 0);
  }
  return 0;
}
