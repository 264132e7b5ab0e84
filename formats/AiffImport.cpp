#include "formats/AiffImport.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ListIndex.h"
#include "core/FileNames.h"
#include "core/FileRequester.h"
#include "core/Lists.h"
#include "core/PathTable.h"
#include "core/Progress.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/SampleFileIO.h"
#include "core/Texts.h"
#include "DSP/ProjectLength.h"
#include "formats/AiffFile.h"
#include "formats/FileListImport.h"
#include "formats/SampleAppender.h"
#include "formats/SubSamples.h"
#include "platform/media/AudioFileDecoder.h"
#include "video/QuickTimeGlue.h"

namespace {

constexpr uint32_t kTextReadError = 251;
constexpr uint32_t kTextConvertTitle = 1089;
constexpr uint32_t kFilterWave = 21265;
constexpr uint32_t kTextSameAsSource = 1564;
constexpr uint32_t kTextExists = 607;
constexpr uint32_t kButtonOverwrite = 333;
constexpr uint32_t kButtonAbort = 21368;
constexpr uint32_t kTextImporting = 21319;
constexpr uint32_t kTextOnly8Or16 = 21219;
constexpr uint32_t kTextOnlyMonoStereo = 21220;
constexpr uint32_t kTextExportTitle = 21276;
constexpr uint32_t kFilterAiff = 19403;
constexpr int kPathImportFolder = 18;
constexpr int kPathExportFolder = 11;

std::string lowerExt(const char* path) {
  std::string e = std::filesystem::path(path).extension().string();
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

SampleInfo* track(ProjektInfo* p, int i) {
  return reinterpret_cast<SampleInfo*>(p ? ListNodeAt(&p->pi_Samples, i) : nullptr);
}

int trackCount(ProjektInfo* p) { return p ? ListNodeCount(&p->pi_Samples) : 0; }

// A message box of a text id, with the program's own text where the text
// table has none.
void message(uint32_t id, const char* fallback) { MessageBoxText(LoadTextById(id, fallback), 0); }

bool goOn() { return processingCancelState().goOn.load() != 0; }

std::string exists607(const std::string& path) {
  const char* pattern = LoadTextById(kTextExists,
                                     "Das Projekt\n%s\nexistiert bereits!\nSoll es \xC3\xBC"
                                     "berschrieben werden?");
  char text[kPathBytes + 160];
  std::snprintf(text, sizeof text, pattern, path.c_str());
  return text;
}

void removeWithProject(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  std::filesystem::path hdp(path);
  hdp.replace_extension(".HDP");
  std::filesystem::remove(hdp, ec);
}

// The destination wave file of an import (steps of the batch bits, the
// source itself refused, an existing file replaced only when allowed).
// The folder the last import chose (path table entry 18 keeps no folder of
// its own here: it names the temporary data folder until one was chosen).
std::string& rememberedImportFolder() {
  static std::string folder;
  return folder;
}

bool chooseDestination(ProjektInfo* target, const char* source, std::string* chosen) {
  const uint32_t batch = target ? target->pi_Flags2 : 0;
  for (;;) {
    char folder[kPathBytes];
    const std::string& remembered = rememberedImportFolder();
    std::snprintf(
        folder, sizeof folder, "%s",
        remembered.empty() ? GetPathByIdStatic(kPathImportFolder, target) : remembered.c_str());
    char name[kPathBytes];
    std::snprintf(name, sizeof name, "%s.wav", std::filesystem::path(source).stem().c_str());
    if (!target || !(batch & 0x180)) {
      MakeUniqueNumberedFileName(nullptr, name, folder, ".wav", 1);
      if (!FileRequester(kTextConvertTitle, folder, name, kFilterWave, kFileReqSave, nullptr,
                         nullptr))
        return false;
    } else if (batch & (0x80 | 0x200)) {
      MakeUniqueNumberedFileName(nullptr, name, folder, ".wav", 1);
    } else {
      // The batch asks for its folder once.
      if (!BrowseForFolder(kTextConvertTitle, folder, nullptr)) return false;
      MakeUniqueNumberedFileName(nullptr, name, folder, ".wav", 1);
      target->pi_Flags2 |= 0x200;
    }
    std::filesystem::path path = std::filesystem::path(folder) / name;
    path.replace_extension(".wav");
    rememberedImportFolder() = path.parent_path().string() + "/";
    SetPathById(kPathImportFolder, target, rememberedImportFolder().c_str());
    std::error_code ec;
    if (strcasecmp(path.c_str(), source) == 0 || std::filesystem::equivalent(path, source, ec)) {
      message(kTextSameAsSource,
              "WAVE-Dateien k\xC3\xB6nnen nicht unter dem gleichen Namen als HD-Wave-Projekt "
              "importiert werden!");
      if (target && (batch & 0x80)) return false;
      continue;
    }
    if (std::filesystem::exists(path, ec)) {
      if (!(batch & 0x80) &&
          !TwoReq(exists607(path.string()).c_str(), kButtonOverwrite, kButtonAbort, nullptr, 0))
        continue;
      removeWithProject(path.string());
    }
    *chosen = path.string();
    // The conversion writes into the name the requester chose last.
    std::snprintf(LastFileBuffer(), kPathBytes, "%s", chosen->c_str());
    return true;
  }
}

// Blocks of interleaved values of a project's tracks (both tracks of a
// two-track project frame by frame), as 16-bit values or floats.
class ProjectFrames {
 public:
  explicit ProjectFrames(ProjektInfo* p) : project_(p) {
    a_ = track(p, 0);
    b_ = trackCount(p) == 2 ? track(p, 1) : nullptr;
    channels_ = b_ ? 2 : std::max(a_ ? a_->si_Channels : 1, 1);
    if (a_) ca_ = CreateSamplePointer(a_, 0, kVpRead, __FILE__, __LINE__, 1);
    if (b_) cb_ = CreateSamplePointer(b_, 0, kVpRead, __FILE__, __LINE__, 1);
  }
  ~ProjectFrames() {
    if (ca_) FreeVPointer(ca_, __FILE__, __LINE__);
    if (cb_) FreeVPointer(cb_, __FILE__, __LINE__);
  }
  bool ok() const { return a_ && ca_ && (!b_ || cb_); }
  int channels() const { return channels_; }
  int bits() const { return a_ ? a_->si_Bits : 0; }
  int64_t frames() const { return project_->pi_Length; }
  // The next value of the interleaved stream, in the tracks' own scale
  // (8-bit values widened to 16 bits; floats full scale 1.0).
  double next() {
    VPointer* c = (b_ && (index_++ & 1)) ? cb_ : ca_;
    const double v = GetNextSample(c);
    return bits() == 8 ? v * 256.0 : v;
  }
  void rewind() {
    if (ca_) MovePointer(ca_, 0);
    if (cb_) MovePointer(cb_, 0);
    index_ = 0;
  }

 private:
  ProjektInfo* project_;
  SampleInfo* a_ = nullptr;
  SampleInfo* b_ = nullptr;
  VPointer* ca_ = nullptr;
  VPointer* cb_ = nullptr;
  int channels_ = 1;
  uint64_t index_ = 0;
};

// Writes the project through our AIFF exporter: 16-bit integer input (8-bit
// projects widened) or float input.
int writeProjectAiff(const char* path, ProjektInfo* project, int bits, bool asFloat) {
  ProjectFrames in(project);
  if (!in.ok() || project->pi_Length <= 0) return 0;
  const bool floatSource = in.bits() == 24 || in.bits() == 32;
  if (!floatSource && in.bits() != 16 && in.bits() != 8) return 0;
  const int channels = in.channels();
  double scale = 1.0;
  if (floatSource) {
    // The peak of both tracks (not only the first) decides the scaling.
    double peak = 0;
    for (int64_t i = 0, n = in.frames() * channels; i < n; ++i)
      peak = std::max(peak, std::fabs(in.next()));
    in.rewind();
    if (peak > 1.0) scale = 1.0 / peak;
  }
  AiffWriterSettings keep = aiffWriterSettings();
  aiffWriterSettings().aiffBits = asFloat ? 32 : bits;
  aiffWriterSettings().aiffFloat = asFloat;
  CAIFFExport e;
  WAVEFORMATEX f{};
  f.wFormatTag = floatSource ? 3 : 1;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec =
      static_cast<uint32_t>(project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100);
  f.wBitsPerSample = floatSource ? 32 : 16;
  f.nBlockAlign = static_cast<uint16_t>(f.wBitsPerSample / 8 * channels);
  f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
  const HRESULT opened = e.Open(path, 0, 0, 0, &f, 0);
  aiffWriterSettings() = keep;
  if (opened != S_OK) return 0;
  const int blockFrames = floatSource ? 2000 / channels : 4000 / channels;
  std::vector<int16_t> s16(static_cast<size_t>(blockFrames) * channels);
  std::vector<float> sf(static_cast<size_t>(blockFrames) * channels);
  StartProgress(0, in.frames(), kTextExportTitle, 0, 0, 0);
  bool ok = true;
  for (int64_t done = 0; done < in.frames() && ok && goOn();) {
    const int n = static_cast<int>(std::min<int64_t>(blockFrames, in.frames() - done));
    for (int i = 0; i < n * channels; ++i) {
      const double v = in.next();
      if (floatSource)
        sf[static_cast<size_t>(i)] = static_cast<float>(v * scale);
      else
        s16[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    ok = e.WriteAudio(4, done, floatSource ? static_cast<const void*>(sf.data()) : s16.data(), n,
                      nullptr, nullptr) == S_OK;
    done += n;
    if ((done / 8000) != ((done - n) / 8000) && UpdateProgress(done, 0, 0)) break;
  }
  EndProgress();
  if (e.Close(nullptr) != S_OK) ok = false;
  return ok ? 1 : 0;
}

}  // namespace

int AiffImportState(int sampleSize, uint32_t type, int channels) {
  if (channels < 1 || channels > 2) return 0;
  if (sampleSize == 16 && type == QtFourCC("NONE")) return 1;
  if (sampleSize == 16 && type == QtFourCC("sowt")) return 2;
  if (sampleSize == 16 && type == QtFourCC("twos")) return 3;
  if (sampleSize == 24 && type == QtFourCC("twos")) return 4;
  if (type == QtFourCC("in24") && (sampleSize == 16 || sampleSize == 24)) return 5;
  if (type == QtFourCC("fl32") && (sampleSize == 16 || sampleSize == 32)) return 6;
  return 0;
}

int IsQuickTimeAudioFile(const char* path) {
  if (!path || lowerExt(path) == ".mp3") return 0;
  EnsureQuickTime(1);
  if (!IsQuickTimeAvailable()) return 0;
  QuickTimeFile f;
  if (!f.openDataFork(path)) return 0;
  QtSoundDescription d;
  int64_t data = 0;
  const int ok = f.parseAiffHeaderSearching(&d, &data) == 0;
  f.close();
  return ok ? 1 : 0;
}

ProjektInfo* ConvertThroughQuickTimeToWave(const char* path) {
  if (!path) return nullptr;
  const std::string destination = LastFileBuffer();
  if (destination.empty() || !plat::DecodeAudioFileToWave(path, destination)) {
    MessageBoxText(
        "Unable to import this AIFF file. Maybe the suitable Quicktime Codec is not installed.", 0);
    return nullptr;
  }
  if (!fileImportHooks().openFileByType) return nullptr;
  return fileImportHooks().openFileByType(destination.c_str(), 0x40000);
}

ProjektInfo* ImportAiffThroughQuickTime(ProjektInfo* target, const char* path) {
  if (!path || !IsQuickTimeAvailable()) return nullptr;
  std::vector<uint8_t> buffer(8000);
  QuickTimeFile file;
  QtSoundDescription d;
  int64_t dataOffset = 0;
  if (!file.openDataFork(path) || file.parseAiffHeaderSearching(&d, &dataOffset) != 0 ||
      d.sampleCount == 0) {
    file.close();
    message(kTextReadError, "Beim Lesen der Daten ist ein Fehler aufgetreten!");
    return nullptr;
  }
  const int state = AiffImportState(d.sampleSize, d.compressionType, d.channels);
  std::string destination;
  if (!chooseDestination(target, path, &destination)) {
    file.close();
    return nullptr;
  }
  if (state == 0) {
    file.close();
    return ConvertThroughQuickTimeToWave(path);
  }
  const std::filesystem::path dest(destination);
  const std::string folder = dest.parent_path().string() + "/";
  const std::string name = dest.filename().string();
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Tracks = 1;
  r.np_Length = d.sampleCount;
  r.np_Bits = state <= 3 ? 16 : 32;
  r.np_SampleRate = static_cast<int32_t>(d.exactRate);
  r.np_Tempo = 120.0;
  r.np_TicksPerQuarter = 384;
  r.np_SampleFlags = d.channels == 2 ? 0xA2u : 0x62u;
  r.np_Folder = folder.c_str();
  r.np_Name = name.c_str();
  ProjektInfo* p = GlobalNewProjekt(&r);
  if (!p) {
    file.close();
    return nullptr;
  }
  p->pi_SampleRate = r.np_SampleRate;
  p->pi_Displays = 1;
  SampleInfo* s = track(p, 0);
  SampleAppender out(s);
  const int64_t total = d.sampleCount * d.channels;
  int64_t stored = 0;
  if (s && file.setPosition(dataOffset)) {
    StartProgress(0, total, kTextImporting, 0, 0, 0);
    const int block = (state == 4 || state == 5) ? 6000 : 8000;
    std::vector<uint8_t> converted(8000);
    while (stored < total && goOn()) {
      const int64_t got = file.read(buffer.data(), block);
      if (got < 1) break;
      const uint8_t* b = buffer.data();
      uint8_t* o = converted.data();
      int64_t values = 0;
      if (state <= 3) {
        // 16-bit values, little-endian as stored; "sowt" already is.
        for (int64_t i = 0; i + 1 < got && stored + values < total; i += 2, ++values) {
          o[2 * values] = state == 2 ? b[i] : b[i + 1];
          o[2 * values + 1] = state == 2 ? b[i + 1] : b[i];
        }
        if (!out.append(o, static_cast<int>(values * 2))) break;
      } else {
        for (int64_t i = 0; stored + values < total; ++values) {
          float f;
          if (state == 6) {
            if (i + 3 >= got) break;
            const uint32_t u = static_cast<uint32_t>(b[i]) << 24 |
                               static_cast<uint32_t>(b[i + 1]) << 16 |
                               static_cast<uint32_t>(b[i + 2]) << 8 | b[i + 3];
            std::memcpy(&f, &u, 4);
            i += 4;
          } else {
            if (i + 2 >= got) break;
            const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(b[i]) << 24 |
                                                   static_cast<uint32_t>(b[i + 1]) << 16 |
                                                   static_cast<uint32_t>(b[i + 2]) << 8) >>
                              8;
            f = static_cast<float>(v) * (1.0f / 8388608.0f);
            i += 3;
          }
          std::memcpy(o + 4 * values, &f, 4);
        }
        if (!out.append(o, static_cast<int>(values * 4))) break;
      }
      stored += values;
      if (UpdateProgress(stored, 0, 0)) break;
    }
    EndProgress();
  }
  file.close();
  if (stored < total) SetProjectLength(p, stored / d.channels);
  BuildProjectSubSamples(p, 0, p->pi_Length);
  p->pi_Flags &= ~0x20000000u;
  return p;
}

int WriteAiffFile(const char* path, ProjektInfo* project, int bytesPerSample) {
  if (!path || !project || !IsQuickTimeAvailable()) return 0;
  switch (bytesPerSample) {
    case 2:
      return writeProjectAiff(path, project, 16, false);
    case 3:
      return writeProjectAiff(path, project, 24, false);
    case 4:
      return writeProjectAiff(path, project, 32, true);
    default:
      return 0;
  }
}

int ExportAiffThroughMovie(const char* path, ProjektInfo* project) {
  // The movie export writes 16-bit AIFF; float projects are dithered down.
  return WriteAiffFile(path, project, 2);
}

int ExportAiffCommand(ProjektInfo* project, int bits, const char* name) {
  if (!project || !EnsureQuickTime(0)) return 0;
  SampleInfo* first = track(project, 0);
  if (!first || (first->si_Bits != 8 && first->si_Bits != 16 && first->si_Bits != 32 &&
                 first->si_Bits != 24)) {
    message(kTextOnly8Or16, "Export nur mit 8- oder 16-Bit-Projekten");
    return 0;
  }
  if (project->pi_Kind == kProjektKindWave && trackCount(project) > 2) {
    message(kTextOnlyMonoStereo, "Export nur mit Mono- oder Stereoprojekten");
    return 0;
  }
  char folder[kPathBytes];
  std::snprintf(folder, sizeof folder, "%s", GetPathByIdStatic(kPathExportFolder, project));
  char fileName[kPathBytes];
  const std::string base = name && *name ? name : project->pi_Name;
  std::snprintf(fileName, sizeof fileName, "%s.aif", std::filesystem::path(base).stem().c_str());
  char chosen[kPathBytes] = "";
  if (!FileRequester(kTextExportTitle, folder, fileName, kFilterAiff, kFileReqSave, nullptr,
                     chosen))
    return 0;
  std::filesystem::path path(chosen[0] ? chosen : (std::string(folder) + fileName).c_str());
  if (!path.has_extension()) path.replace_extension(".aif");
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    if (!TwoReq(exists607(path.string()).c_str(), kButtonOverwrite, kButtonAbort, nullptr, 0))
      return 0;
    removeWithProject(path.string());
  }
  SetPathById(kPathExportFolder, project, (path.parent_path().string() + "/").c_str());
  const int written = bits ? WriteAiffFile(path.c_str(), project, bits / 8)
                           : ExportAiffThroughMovie(path.c_str(), project);
  if (!goOn()) {
    std::filesystem::remove(path, ec);
  } else if (!written) {
    // A file that could not be written is reported and not left behind.
    std::filesystem::remove(path, ec);
    MessageBoxText("Die Datei konnte nicht geschrieben werden.", 0);
  }
  return 1;
}

int RunAiffExportCommand(ProjektInfo* project, int commandId, const char* name) {
  switch (commandId) {
    case kCommandExportAiffMovie:
      return ExportAiffCommand(project, 0, name);
    case kCommandExportAiff24:
      return ExportAiffCommand(project, 24, name);
    case kCommandExportAiffFloat:
      return ExportAiffCommand(project, 32, name);
    default:
      return 0;
  }
}
