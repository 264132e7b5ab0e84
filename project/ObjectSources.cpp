#include "project/ObjectSources.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/FileNames.h"
#include "core/FileOperations.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/RiffFile.h"
#include "core/Requesters.h"
#include "core/UiHook.h"
#include "core/WaveMetadata.h"
#include "project/ProjectFileReader.h"
#include "project/ProjectOpenSave.h"

namespace fs = std::filesystem;

namespace {

std::string baseOf(const char* name) { return fs::path(name ? name : "").stem().string(); }

std::string sourceBase(const PlayListEntry* e) {
  std::string base = baseOf(e->ple_Project->pi_Name);
  int channels = 0;
  SampleInfo* first = nullptr;
  for (ListNode* n = ListFirst(&e->ple_Project->pi_Samples); n; n = ListNext(n)) {
    auto* s = reinterpret_cast<SampleInfo*>(n);
    if (s->si_OverviewLevel) continue;
    if (!first) first = s;
    ++channels;
  }
  if (channels == 1 && first && (first->si_Flags & kSiMono) && !base.empty() &&
      (base.back() == 'M' || base.back() == 'm'))
    base.pop_back();
  return base;
}

}  // namespace

const char* GetObjectSourcePath(const PlayListEntry* object) {
  static char buffer[kPathBytes];
  buffer[0] = 0;
  if (!object) return buffer;
  if (object->ple_Project) {
    JoinPath(object->ple_Project->pi_Path, object->ple_Project->pi_Name, buffer);
    return buffer;
  }
  const auto& missing = MissingSourceList();
  const int index = object->ple_SourceIndex - 1;
  if (index >= 0 && index < static_cast<int>(missing.size()))
    std::snprintf(buffer, sizeof buffer, "%s", missing[static_cast<size_t>(index)].path.c_str());
  return buffer;
}

int MissingFileInUse(ProjektInfo* vip, int index) {
  if (!vip) return 0;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
    for (ListNode* o = ListFirst(&reinterpret_cast<SampleInfo*>(t)->si_Objects); o;
         o = ListNext(o)) {
      auto* e = reinterpret_cast<PlayListEntry*>(o);
      if (e->ple_Kind == kEntryObject && !e->ple_Project && e->ple_SourceIndex == index + 1)
        return 1;
    }
  return 0;
}

int SourceNameMatches(const PlayListEntry* object, const char* fileName) {
  if (!object || !object->ple_Project || !fileName) return 0;
  return strcasecmp(sourceBase(object).c_str(), baseOf(fileName).c_str()) == 0;
}

void SetTrackFileNameFromSource(const PlayListEntry* object, SampleInfo* track) {
  if (!object || !object->ple_Project || !track) return;
  std::snprintf(track->si_Name, sizeof track->si_Name, "%s", sourceBase(object).c_str());
}

int IsSameFile(const char* a, const char* b) {
  struct stat sa {
  }, sb{};
  if (!a || !b || ::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return 0;
  return sa.st_size == sb.st_size && sa.st_mtim.tv_sec == sb.st_mtim.tv_sec &&
         sa.st_mtim.tv_nsec == sb.st_mtim.tv_nsec;
}

int CopyFileWithProgress(const char* source, const char* target) {
  std::error_code ec;
  if (!source || !target || !fs::is_regular_file(source, ec) || fs::file_size(source, ec) == 0)
    return 0;
  uiHook().beginProgress("", "Projekt kopieren", false);
  const int ok = CopyFileChecked(source, target, 0);
  uiHook().endProgress();
  if (ok) {
    // The copy carries the source's time, so a later import of the same
    // file finds it identical (IsSameFile).
    struct stat st {};
    if (::stat(source, &st) == 0) {
      const fs::file_time_type t = fs::last_write_time(source, ec);
      if (!ec) fs::last_write_time(target, t, ec);
    }
  }
  return ok;
}

int CopyFileIntoProjectFolder(ProjektInfo* project, char* path) {
  if (!project || !path || !*path) return 0;
  std::string folder = project->pi_Path;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const fs::path file(path);
  std::string fileFolder = file.parent_path().string() + "/";
  if (folder.size() > 1 && strncasecmp(fileFolder.c_str(), folder.c_str(), folder.size()) == 0)
    return 0;
  std::string base = file.stem().string();
  const std::string ext = file.extension().string();
  std::string target = folder + file.filename().string();
  std::error_code ec;
  if (fs::exists(target, ec)) {
    // A number suffix "_NN" is cut before the next number is tried.
    if (base.size() >= 3 && base[base.size() - 3] == '_' &&
        std::isdigit(static_cast<unsigned char>(base.back())) &&
        std::isdigit(static_cast<unsigned char>(base[base.size() - 2])))
      base.resize(base.size() - 3);
    bool free = false;
    if (IsSameFile(path, target.c_str())) {
      std::snprintf(path, kPathBytes, "%s", target.c_str());
      return 1;
    }
    for (int i = 0; i <= 999; ++i) {
      char n[32];
      std::snprintf(n, sizeof n, "_%02d", i);
      target = folder + base + n + ext;
      if (!fs::exists(target, ec)) {
        free = true;
        break;
      }
      if (IsSameFile(path, target.c_str())) {
        std::snprintf(path, kPathBytes, "%s", target.c_str());
        return 1;
      }
    }
    // Every numbered name is taken by another file: nothing is replaced.
    if (!free) return 0;
  }
  if (target.size() >= kPathBytes) return 0;
  if (!CopyFileWithProgress(path, target.c_str())) return 0;
  std::snprintf(path, kPathBytes, "%s", target.c_str());
  return 1;
}

bool ReadWaveFileInfo(const char* path, WaveFileInfo* out) {
  std::ifstream in(path, std::ios::binary);
  uint8_t head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12)) return false;
  const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
  if ((!rf64 && std::memcmp(head, "RIFF", 4) != 0) || std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;
  in.seekg(0, std::ios::end);
  const int64_t size = static_cast<int64_t>(in.tellg());
  int64_t pos = 12, ds64Data = -1;
  bool fmt = false;
  WaveFileInfo info;
  while (pos + 8 <= size) {
    uint8_t ch[8];
    in.seekg(pos);
    if (!in.read(reinterpret_cast<char*>(ch), 8)) return false;
    int64_t bytes = GetLE32(ch + 4);
    if (std::memcmp(ch, "ds64", 4) == 0 && bytes >= 16) {
      uint8_t d[16];
      if (!in.read(reinterpret_cast<char*>(d), 16)) return false;
      ds64Data = static_cast<int64_t>(GetLE64(d + 8));
    } else if (std::memcmp(ch, "fmt ", 4) == 0 && bytes >= 16) {
      uint8_t f[40] = {};
      if (!in.read(reinterpret_cast<char*>(f), std::min<int64_t>(bytes, 40))) return false;
      info.formatTag = GetLE16(f);
      info.channels = GetLE16(f + 2);
      info.sampleRate = GetLE32(f + 4);
      info.blockAlign = GetLE16(f + 12);
      info.bits = GetLE16(f + 14);
      info.subFormat = info.formatTag == 0xFFFE && bytes >= 40 ? GetLE16(f + 24) : 0;
      info.isFloat = info.formatTag == 3 || (info.formatTag == 0xFFFE && info.subFormat == 3);
      fmt = true;
    } else if (std::memcmp(ch, "data", 4) == 0) {
      if (rf64 && bytes == 0xFFFFFFFF && ds64Data >= 0) bytes = ds64Data;
      info.dataOffset = pos + 8;
      info.dataBytes = std::min<int64_t>(bytes, size - pos - 8);
      if (!fmt || info.channels == 0 || info.blockAlign == 0) return false;
      *out = info;
      return true;
    }
    pos += 8 + bytes + (bytes & 1);
  }
  return false;
}

ProjektInfo* LoadWaveFileAsProject(const char* path) {
  if (ProjektInfo* loaded = FindProjectByFile(path, nullptr)) return loaded;
  WaveFileInfo w;
  if (!ReadWaveFileInfo(path, &w) || w.channels > 2) return nullptr;
  // The store holds integer PCM up to 32 bits and 32-bit float; any other
  // kind (64-bit float, compressed tags) is refused before anything opens.
  const uint16_t tag = w.formatTag == 0xFFFE ? (w.isFloat ? 3 : w.subFormat) : w.formatTag;
  const bool held = (tag == 1 && w.bits >= 1 && w.bits <= 32) || (tag == 3 && w.bits == 32);
  if (!held || w.blockAlign != w.channels * ((w.bits + 7) / 8)) {
    MessageBoxId(21315, 0);
    return nullptr;
  }
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Tracks = 1;
  // Frames: the store doubles the length of a stereo channel itself.
  r.np_Length = w.dataBytes / w.blockAlign;
  r.np_Bits = w.bits;
  r.np_FileKind = tag;
  r.np_SampleRate = static_cast<int32_t>(w.sampleRate);
  r.np_SampleFlags = kStorageExistingFile | kSiWaveFile | (w.channels == 1 ? kSiMono : kSiStereo);
  const std::string folder = fs::path(path).parent_path().string();
  const std::string name = fs::path(path).filename().string();
  std::snprintf(r.np_SourceName, sizeof r.np_SourceName, "%s", name.c_str());
  r.np_Name = name.c_str();
  r.np_Folder = folder.c_str();
  ProjektInfo* p = GlobalNewProjekt(&r);
  if (!p) return nullptr;
  p->pi_HasFileName = 1;
  // The file's own texts, markers, loop and blocks, and the chunks behind
  // its data that the program does not write itself: a later edit of the
  // metadata writes them back with it instead of dropping them.
  auto* first = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
  if (first && first->si_Extension) KeepTrailingChunks(first, first->si_Extension->se_Mmio);
  if (ReadWaveMetadata(p, nullptr, path) && first && first->si_Extension)
    first->si_Extension->se_MetadataRead = 1;
  return p;
}

ProjektInfo* OpenProjectSource(const char* path, int kind, ProjektInfo*, int*) {
  if (!path) return nullptr;
  if (ProjektInfo* loaded = FindProjectByFile(path, nullptr)) return loaded;
  if (kind != 5 &&
      (IsHDPFileName(path) || strcasecmp(fs::path(path).extension().c_str(), ".rap") == 0)) {
    uint32_t options = kReadNoActivate;
    return ReadProjectFile(path, nullptr, 0, nullptr, 0, 0, 0, &options);
  }
  return LoadWaveFileAsProject(path);
}

void InstallProjectSourceOpener() { projectFileReadHooks().openSource = OpenProjectSource; }
