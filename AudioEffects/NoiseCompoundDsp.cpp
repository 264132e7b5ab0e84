#include "AudioEffects/NoiseCompoundDsp.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/ValveAmplifier.h"
#include "core/FileRequester.h"
#include "core/Requesters.h"
#include "core/SettingsIni.h"
#include "core/Texts.h"
#include "core/UiHook.h"
#include "DSP/ProjectToolHooks.h"

namespace fs = std::filesystem;

const char* const kBuiltinNoisePrints[kBuiltinNoisePrintCount] = {
    "TapeNoise_Weak",     "TapeNoise_Strong",   "Buzz_Hiss_1",        "Buzz_Hiss_2",
    "Buzz_50Hz_Deep_1",   "Buzz_50Hz_Deep_2",   "Buzz_50Hz_Bright_1", "Buzz_50Hz_Bright_2",
    "Mains_Humm_50Hz",    "Recorder",           "Buzz_60Hz_Deep_1",   "Buzz_60Hz_Deep_2",
    "Buzz_60Hz_Bright_1", "Buzz_60Hz_Bright_2", "Mains_Humm_60Hz"};

std::string NoisePrintFolder() { return UserEffectSampleFolder("NoisePrintSamples"); }

namespace {

constexpr const char* kDenoising = "Denoising";
constexpr const char* kFftSection = "FFT-Filter-Parameter";
constexpr size_t kPathBytes = 260;

std::atomic<CDSP9*> openRestoration{nullptr};

// A print name from stored data: a bare file title, never a path.
bool IsBareName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string::npos &&
         name.find("..") == std::string::npos;
}

void WriteBack(char* path, const std::string& chosen) {
  std::snprintf(path, kPathBytes, "%s", chosen.c_str());
}

// The user's choice in the program's file dialog; empty when cancelled.
std::string AskFile(bool save, const char* filter, const std::string& proposed) {
  FileRequesterQuery query;
  query.mode = save ? FileRequesterQuery::Mode::Save : FileRequesterQuery::Mode::Open;
  query.filter = filter;
  const fs::path given(proposed);
  query.folder = given.has_parent_path() ? given.parent_path() : fs::path(FxPresetFolder());
  query.name = given.filename().string();
  const FileRequesterAnswer answer = fileRequesterHook().ask(query);
  return answer.paths.empty() ? std::string() : answer.paths.front().string();
}

bool Confirmed(uint32_t textId) {
  return TwoReq(LoadTextById(textId, ""), 1067, 21368, nullptr, 0) == 1;
}

float Value(IAudioEffect* e, int id) { return e->GetParameterValue(id, nullptr, 0, 0); }

// The keys of section "Denoising" that map onto denoiser parameters.
struct Key {
  const char* name;
  int id;
  bool clampToRange;
};
constexpr Key kDenoiserKeys[] = {
    {"Mode", 31, true},
    {"Quality", 34, true},
    {"AudioType", 35, true},
    {"FlagVideoOptimized", 32, false},
    {"FlagAdaptiveThreshold", 33, false},
    {"FlagSubBassFilter", 2, false},
    {"Strength", 0, false},
    {"MixCor50", 1, false},
    {"StrengthAdaptive", 39, false},
    {"FlagDirectMode", 62, false},
};

const char* KeyName(const Key& key, int version) {
  if (key.id == 32 && version < 8920) return "FlagHumTracking";
  return key.name;
}

// The dehisser beside a denoiser in its compound (null without compound).
IAudioEffect* DehisserSibling(IAudioEffect* denoiser) {
  IAudioEffect* parent = denoiser->GetWrappedEffect();
  if (parent == nullptr) return nullptr;
  IAudioEffect* dehisser = nullptr;
  {
    CChainReadLock read(parent);
    dehisser = parent->ChainFindByType(NoiseCompoundDehisserType(parent->GetType(0)), 0x40);
  }
  parent->Release(false);
  return dehisser;
}

std::string PrintName(IAudioEffect* denoiser) {
  char name[kPathBytes] = {};
  denoiser->CustomCommand(2, name);
  return name;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

bool CopyFileIfMissing(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (fs::exists(to, ec)) return true;
  return fs::copy_file(from, to, ec);
}

bool WriteFloats(const std::string& file, const float* data, size_t count) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (data && count)
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count * 4));
  return static_cast<bool>(out);
}

}  // namespace

// ---- CDSP1, CDSP9 ----

void CDSP1::InitEngineState() {
  ++engineStateInits;
  printList.RemoveAll();
  for (const char* name : kBuiltinNoisePrints) printList.AddString(0, name);
  std::vector<std::string> user;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(NoisePrintFolder(), ec)) {
    const fs::path& p = entry.path();
    if (strcasecmp(p.extension().string().c_str(), ".wav") != 0) continue;
    const std::string title = p.stem().string();
    if (title.find("_User") != std::string::npos) user.push_back(title);
  }
  std::sort(user.begin(), user.end());
  for (const std::string& name : user) printList.AddString(0, name.c_str());
}

void CDSP1::SelectCurrentPrint(const char* name, int) {
  ++printSelects;
  if (name == nullptr || *name == '\0') return;
  const int found = printList.FindStringExact(0, 0, name);
  if (found >= 0) printList.SetCurSel(0, found);
}

CDSP9* CDSP9::Open() { return openRestoration.load(); }
void CDSP9::SetOpen(CDSP9* dialog) { openRestoration.store(dialog); }

// ---- NoiseCompoundDsp ----

int NoiseCompoundDsp::Process(void* buffer, unsigned, CAudioEffect*, int formatBits, bool mono,
                              int startPosition, AudioChannelBuffers* channels) {
  if (buffer == nullptr && channels == nullptr) return 0;
  lastFormatBits = formatBits;
  lastMono = mono;
  lastStart = startPosition;
  ++processed;
  return 1;
}

bool NoiseCompoundDsp::Register(const char* name, IAudioEffect* effect) {
  for (Name& n : names_)
    if (name && std::strcmp(n.name, name) == 0) {
      n.effect = effect;
      return true;
    }
  return false;
}

IAudioEffect* NoiseCompoundDsp::Registered(const char* name) const {
  for (const Name& n : names_)
    if (name && std::strcmp(n.name, name) == 0) return n.effect;
  return nullptr;
}

// ---- Preset files ----

bool IsPresetFileInPresetFolder(const std::string& path, const char* extension) {
  if (path.empty() || extension == nullptr) return false;
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return false;
  const fs::path root = fs::weakly_canonical(fs::absolute(FxPresetFolder(), ec), ec);
  if (ec) return false;
  if (strcasecmp(file.extension().string().c_str(), extension) != 0) return false;
  const auto mismatch = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (mismatch.first != root.end()) return false;
  // Something below the folder, not the folder itself.
  return mismatch.second != file.end() && !fs::is_directory(file, ec);
}

PresetResult LoadDenoiserPreset(IAudioEffect* denoiser, char* path, int* version, int kind) {
  if (denoiser == nullptr || path == nullptr) return PresetResult::Failed;
  std::error_code ec;
  std::string file = path;
  if (file.empty() || !fs::exists(file, ec)) {
    const char* filter = kind ? "(*.nrp)|*.nrp|(*.*)|*.*||" : "(*.nrd)|*.nrd|(*.*)|*.*||";
    file = AskFile(false, filter, kind ? "Preset.nrp" : "Preset.nrd");
    if (file.empty()) return PresetResult::Cancelled;
    WriteBack(path, file);
  }
  const int v = GetIniInt(kDenoising, "Version", 0, file.c_str());
  if (version) *version = v;
  for (const Key& key : kDenoiserKeys) {
    const float now = Value(denoiser, key.id);
    float value = static_cast<float>(GetIniDouble(kDenoising, KeyName(key, v), now, file.c_str()));
    if (key.clampToRange) {
      float min = 0, max = 0;
      if (denoiser->GetParameterRange(key.id, &min, &max, nullptr, 0, 0))
        value = std::clamp(value, min, max);
    }
    denoiser->SetParameterValue(key.id, value, true, true, 0, 0);
  }
  if (IAudioEffect* dehisser = DehisserSibling(denoiser)) {
    const float mode = Value(dehisser, 15);
    dehisser->SetParameterValue(
        15, static_cast<float>(GetIniDouble(kDenoising, "FilterMode", mode, file.c_str())), true,
        true, 0, 0);
  }
  if (kind != 0) return PresetResult::Done;
  const std::string print = GetIniString(kDenoising, "NoiseSample", "", file.c_str());
  if (print.empty()) {
    MessageBoxText(LoadTextById(438, "No noise sample file in preset."), kMbIconInformation);
    return PresetResult::Done;
  }
  // The name comes from the file: only a bare name inside the print folder.
  bool found = false;
  if (IsBareName(print)) {
    const std::string inFolder = NoisePrintFolder() + print + ".wav";
    if (fs::exists(inFolder, ec)) {
      found = true;
    } else if (fs::exists(file + "w", ec)) {
      fs::create_directories(NoisePrintFolder(), ec);
      found = CopyFileIfMissing(file + "w", inFolder);
    }
  }
  if (!found) {
    char text[512];
    std::snprintf(text, sizeof text, LoadTextById(439, "Noise sample file '%s' was not found."),
                  print.c_str());
    MessageBoxText(text, kMbIconWarning);
    return PresetResult::Failed;
  }
  denoiser->CustomCommand(1, const_cast<char*>(print.c_str()));
  return PresetResult::Done;
}

PresetResult SaveDenoiserPreset(IAudioEffect* denoiser, char* path, const char* printName,
                                int kind) {
  if (denoiser == nullptr || path == nullptr) return PresetResult::Failed;
  const char* filter = kind ? "(*.nrp)|*.nrp|(*.*)|*.*||" : "(*.nrd)|*.nrd|(*.*)|*.*||";
  std::string proposed = *path ? fs::path(path).filename().string() : "";
  if (proposed.empty()) proposed = kind ? "Preset.nrp" : "Preset.nrd";
  std::string file;
  std::error_code ec;
  for (;;) {
    file = AskFile(true, filter, proposed);
    if (file.empty()) return PresetResult::Cancelled;
    if (!fs::exists(file, ec)) break;
    char text[600];
    std::snprintf(text, sizeof text,
                  LoadTextById(1017,
                               "Following files does exist already:\n%sDo you want to "
                               "overwrite them?"),
                  (file + "\n").c_str());
    if (TwoReq(text, 333, 604, nullptr, 0) == 1) break;
  }
  file = fs::path(file).replace_extension(kind ? "nrp" : "nrd").string();
  WriteBack(path, file);
  denoiser->SetInterfaceBufferText(file.c_str(), 36, 0);
  denoiser->SetInterfaceBufferText(file.c_str(), 37, 0);
  char number[64];
  auto put = [&](const char* key, const char* format, double value) {
    std::snprintf(number, sizeof number, format, value);
    return WriteIniStringToFile(kDenoising, key, number, file.c_str());
  };
  bool ok = WriteIniStringToFile(kDenoising, "Version", "9900", file.c_str());
  for (const Key& key : kDenoiserKeys) {
    const bool real = key.id == 0 || key.id == 1;
    const bool oneDecimal = key.id == 39;
    const double v = Value(denoiser, key.id);
    ok = ok && put(key.name, real ? "%lf" : oneDecimal ? "%.1f" : "%.0f", v);
  }
  IAudioEffect* dehisser = DehisserSibling(denoiser);
  ok = ok && put("FilterMode", "%.0f", dehisser ? std::round(Value(dehisser, 15)) : 11.0);
  if (kind == 0) {
    const char* print = printName ? printName : "";
    char source[kPathBytes] = {};
    denoiser->GetInterfaceBufferText(source, 54, sizeof source);
    ok = ok && WriteIniStringToFile(kDenoising, "NoiseSample", print, file.c_str()) &&
         WriteIniStringToFile(kDenoising, "NoiseSampleName", source, file.c_str());
    const std::string sample = NoisePrintFolder() + print + ".wav";
    if (IsBareName(print) && fs::exists(sample, ec) && !SameFile(sample, file + "w"))
      fs::copy_file(sample, file + "w", fs::copy_options::overwrite_existing, ec);
    int size = 0;
    auto* profile = static_cast<const float*>(
        denoiser->GetInterfaceBufferData(11, &size, 0, nullptr, nullptr, 0));
    WriteFloats(file + "x", profile, size > 0 ? static_cast<size_t>(size) / 4 : 0);
    if (profile) denoiser->ReleaseInterfaceBuffer(11);
  }
  return ok ? PresetResult::Done : PresetResult::Failed;
}

bool DeletePresetFile(const char* path, bool keepCompanions) {
  std::error_code ec;
  if (path == nullptr || !fs::exists(path, ec)) return false;
  if (!Confirmed(21437)) return false;
  if (!fs::remove(path, ec)) return false;
  if (!keepCompanions)
    for (const char* tail : {"w", "x"}) fs::remove(std::string(path) + tail, ec);
  return true;
}

bool PresetMatchesSettings(IAudioEffect* denoiser, const char* path, int flag) {
  std::error_code ec;
  if (denoiser == nullptr || path == nullptr || *path == '\0' || !fs::exists(path, ec))
    return false;
  const int version = GetIniInt(kDenoising, "Version", 0, path);
  auto same = [](double stored, double current) {
    return std::fabs(std::trunc(stored) - std::trunc(current)) <= 0.000001;
  };
  for (const Key& key : kDenoiserKeys) {
    if (key.id == 62) continue;  // not compared
    const double current = Value(denoiser, key.id);
    if (!same(GetIniDouble(kDenoising, KeyName(key, version), current + 1e9, path), current))
      return false;
  }
  IAudioEffect* dehisser = DehisserSibling(denoiser);
  const double mode = dehisser ? Value(dehisser, 15) : 11.0;
  if (!same(GetIniDouble(kDenoising, "FilterMode", 11.0, path), mode)) return false;
  if (flag == 0 && strcasecmp(GetIniString(kDenoising, "NoiseSample", "", path).c_str(),
                              PrintName(denoiser).c_str()) != 0)
    return false;
  return true;
}

bool LoadFftFilterPreset(DspObject* engine, const char* path, int) {
  if (engine == nullptr || !engine->filterLoaded) return false;
  if (path == nullptr || *path == '\0') {
    MessageBoxText("Handling of empty path name not implemented yet.", kMbOk);
    return false;
  }
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  engine->levelFigure = static_cast<float>(GetIniDouble(kFftSection, "LevelFigure", 0, path));
  engine->mixold = static_cast<float>(GetIniDouble(kFftSection, "Mixold", 20, path));
  engine->vol2old = static_cast<float>(GetIniDouble(kFftSection, "Vol2old", 0, path));
  std::ifstream curve(std::string(path) + "x", std::ios::binary);
  engine->filterCurve.clear();
  float v;
  while (curve.read(reinterpret_cast<char*>(&v), 4)) engine->filterCurve.push_back(v);
  return true;
}

bool SaveFftFilterPreset(DspObject* engine, char* path, int, bool soundClone) {
  if (engine == nullptr || path == nullptr) return false;
  std::string file = path;
  if (file.empty()) {
    file = AskFile(true, "(*.frf)|*.frf|(*.*)|*.*||",
                   soundClone ? "Preset (Clone).frf" : "Preset.frf");
    if (file.empty()) return false;
  }
  file = fs::path(file).replace_extension("frf").string();
  WriteBack(path, file);
  char number[64];
  auto put = [&](const char* key, double value) {
    std::snprintf(number, sizeof number, "%g", value);
    return WriteIniStringToFile(kFftSection, key, number, file.c_str());
  };
  const bool ok = WriteIniStringToFile(kFftSection, "UserSaved", "1", file.c_str()) &&
                  put("Mixold", engine->mixold) && put("LevelFigure", engine->levelFigure) &&
                  put("Vol2old", engine->vol2old);
  return ok && WriteFloats(file + "x", engine->filterCurve.data(), engine->filterCurve.size());
}

bool DeleteFftFilterPreset(const char* path, bool check) {
  if (path == nullptr || *path == '\0') {
    MessageBoxText("Handling of empty string not implemented yet.", kMbOk);
    return false;
  }
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  if (check && GetIniInt(kFftSection, "UserSaved", 0, path) == 0) {
    MessageBoxText("You cannot delete a preset not created by spectral simulator.", kMbOk);
    return false;
  }
  if (!Confirmed(21437)) return false;
  if (!fs::remove(path, ec)) return false;
  fs::remove(std::string(path) + "x", ec);
  return true;
}
