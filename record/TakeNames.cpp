#include "record/TakeNames.h"

#include "record/RecordFormat.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/FileNames.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/PathTable.h"
#include "core/Settings.h"
#include "core/ShellHooks.h"
#include "core/SystemBase.h"
#include "record/RecordDataPath.h"
#include "record/RecordState.h"

char TakeFileName[260] = {};

namespace {

namespace fs = std::filesystem;

template <typename T>
T* at(ListNode* n) {
  return reinterpret_cast<T*>(n);
}

SampleInfo* trackAt(ProjektInfo* project, int index) {
  int i = 0;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n), ++i)
    if (i == index) return at<SampleInfo>(n);
  return nullptr;
}

int trackCount(ProjektInfo* project) {
  int i = 0;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) ++i;
  return i;
}

int highestInMarkers(ListHead* list, int best) {
  for (ListNode* n = ListFirst(list); n; n = ListNext(n)) {
    const int t = GetTakeNumberOfEntry(at<MarkerListEntry>(n));
    if (t > best) best = t;
  }
  return best;
}

int highestOwn(ProjektInfo* p) {
  int best = highestInMarkers(&p->pi_Markers[0], 0);
  best = highestInMarkers(&p->pi_Markers[1], best);
  return highestInMarkers(&p->pi_Ranges, best);
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The path of a record project's file on disk: the folder, the name, and the
// record format's extension (wave).
// The take's file in the record folder, with the record format's
// extension.
std::string diskPath(const std::string& folder, const std::string& name) {
  char path[2 * kPathBytes];
  std::snprintf(path, sizeof path, "%s%s", folder.c_str(), name.c_str());
  SetFileExtension(path, RecordFileExtension().c_str(), 1);
  return path;
}

// A take name is a plain file name: no separator, no "." or ".." part, so
// joined to the record folder it names a file in that folder.
bool insideFolder(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." &&
         name != "..";
}

std::string withExt(const std::string& candidate, uint32_t sampleFlags) {
  char out[kPathBytes];
  std::snprintf(out, sizeof out, "%s", candidate.c_str());
  SetProjectExtByFlags(out, sampleFlags);
  return out;
}

std::string suffix(const char* format, int n) {
  char text[32];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

}  // namespace

int GetTakeNumberOfName(const char* name) {
  if (!name || strncasecmp(name, "Take", 4) != 0) return 0;
  const char* c = name + 4;
  while (*c == ' ') ++c;
  if (!std::isdigit(static_cast<unsigned char>(*c))) return 0;
  const long n = std::strtol(c, nullptr, 10);
  return n > 0 && n < 0x7FFFFFFF ? static_cast<int>(n) : 0;
}

int GetTakeNumberOfObject(const PlayListEntry* object) {
  return object ? GetTakeNumberOfName(object->ple_Name) : 0;
}

int GetTakeNumberOfEntry(const MarkerListEntry* entry) {
  return entry ? GetTakeNumberOfName(entry->mle_Name) : 0;
}

int GetHighestTakeNumber(ProjektInfo* project, int deep) {
  if (!project) return 0;
  int best = highestOwn(project);
  for (ListNode* t = ListFirst(&project->pi_Samples); t; t = ListNext(t)) {
    SampleInfo* track = at<SampleInfo>(t);
    for (ListNode* o = ListFirst(&track->si_Objects); o; o = ListNext(o)) {
      const PlayListEntry* object = at<PlayListEntry>(o);
      best = std::max(best, GetTakeNumberOfObject(object));
      if (deep && object->ple_Project && object->ple_Project != project &&
          IsProjectLoaded(object->ple_Project))
        best = std::max(best, highestOwn(object->ple_Project));
    }
  }
  return best;
}

std::string GetTakeRecordFolder(ProjektInfo* project) {
  std::string folder = project ? GetProjectRecordFolder(project) : "";
  if (folder.empty()) folder = GetPathByIdStatic(43, project);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

bool IsTakeNameInUse(const char* name, const char* folder) {
  if (!SysBase || !name) return false;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    const ProjektInfo* p = at<ProjektInfo>(n);
    if (strcasecmp(p->pi_Name, name) != 0) continue;
    if (!folder) return true;
    std::string a = p->pi_Path, b = folder;
    while (!a.empty() && a.back() == '/') a.pop_back();
    while (!b.empty() && b.back() == '/') b.pop_back();
    if (strcasecmp(a.c_str(), b.c_str()) == 0) return true;
  }
  return false;
}

namespace {

// Steps 1 to 4 of a take name: the record project's name without a take
// number (no extension) in *candidate; the sample flags with the
// compressed bit of a compressed record format.
void recordNameCandidate(ProjektInfo* project, int index, uint32_t* sampleFlagsInOut, int stereo,
                         std::string* candidateOut) {
  uint32_t sampleFlags = *sampleFlagsInOut;
  SampleInfo* track = trackAt(project, index);
  // 1. The base: the track's name without extension, cleaned of everything
  // a file name cannot carry (the separators and every dot among them), so
  // no track name reaches outside the record folder.
  char base[kPathBytes];
  std::snprintf(base, sizeof base, "%s", track->si_Name);
  if (char* dot = std::strrchr(base, '.')) {
    // An extension of a file name the track carries (".HDP", ".wav").
    const char* ext = dot + 1;
    if (strcasecmp(ext, "HDP") == 0 || strcasecmp(ext, "rap") == 0 || strcasecmp(ext, "wav") == 0)
      *dot = 0;
  }
  SanitizeFileName(base, 1);
  // 2. The format suffix.
  const bool st = stereo != 0;
  const char* format = (RecordSampleFormat & 0x4)   ? (st ? "%s_32" : "%s_M32")
                       : (RecordSampleFormat & 0x2) ? (st ? "%s_24" : "%s_M24")
                                                    : (st ? "%s" : "%sM");
  char formatted[kPathBytes];
  std::snprintf(formatted, sizeof formatted, format, base);
  std::string candidate = formatted;
  // 3. A compressed record format names the bare base.
  if (RecordEncoder) {
    sampleFlags |= kSiCompressed;
    candidate = base;
  }
  *candidateOut = candidate;
  *sampleFlagsInOut = sampleFlags;
}

}  // namespace

int MakeTakeFileName(ProjektInfo* project, char* out, int index, uint32_t sampleFlags, int stereo,
                     int mode) {
  if (!out) return 0;
  if (!project || index < 0 || index >= trackCount(project)) return 0;
  out[0] = 0;
  std::string candidate;
  recordNameCandidate(project, index, &sampleFlags, stereo, &candidate);
  const std::string folder = GetTakeRecordFolder(project);
  std::string name = withExt(candidate, sampleFlags);
  const bool compressed = (sampleFlags & kSiCompressed) != 0;
  const bool everyTake =
      (static_cast<uint32_t>(MainSettings.Flags4) & kFlags4EveryTakeNewFile) != 0;
  const bool multitrack = IsMultitrackRecordMode() != 0;
  const auto finish = [&](const std::string& chosen) {
    if (!insideFolder(chosen) || chosen.size() >= kPathBytes) {
      char line[kPathBytes + 80];
      std::snprintf(line, sizeof line, "MakeTakeFileName: refused take name %s", chosen.c_str());
      shellHook().WriteLogEntry(line, true, nullptr, nullptr);
      return 0;
    }
    std::snprintf(out, kPathBytes, "%s", chosen.c_str());
    return 1;
  };
  // 5. The plain name for display and lookup.
  if (mode == kTakeNameLookup && !compressed && !IsTakeNameInUse(name.c_str(), nullptr) &&
      !everyTake && !multitrack)
    return finish(name);
  // 6. The take number.
  int take = project->pi_TakeCounter;
  if (take == 0) {
    take = GetHighestTakeNumber(project, 1) + 1;
    project->pi_TakeCounter = take;
  }
  const auto free = [&](const std::string& n) {
    // Neither the take's file nor its project file may lie in the folder:
    // a record file that could not be opened is never written over.
    return !IsTakeNameInUse(n.c_str(), folder.c_str()) && !fileExists(diskPath(folder, n)) &&
           !fileExists(folder + n);
  };
  constexpr int kLimit = 10000;
  if (everyTake || multitrack) {
    // 7. Every take in a file of its own: the first free take number.
    for (int pass = 0; pass < kLimit; ++pass) {
      const std::string numbered = candidate + suffix("_T%03d", take);
      if (mode == kTakeNameSubTake) {
        for (int sub = 0; sub < 100; ++sub) {
          name = withExt(numbered + suffix("_%02d", sub), sampleFlags);
          if (free(name)) break;
        }
      } else {
        name = withExt(numbered, sampleFlags);
      }
      if (free(name)) {
        project->pi_TakeCounter = take;
        return finish(name);
      }
      ++take;  // with sub-takes: every sub-take of this number is used
    }
    return 0;
  }
  // 8. The plain name while it is free, then the next take numbers (or the
  // sub-takes _00, _01, ...).
  for (int pass = 0; pass < kLimit; ++pass) {
    if (free(name)) return finish(name);
    if (mode == kTakeNameSubTake) {
      if (pass >= 100) break;
      name = withExt(candidate + suffix("_%02d", pass), sampleFlags);
    } else {
      name = withExt(candidate + suffix("_T%03d", take), sampleFlags);
      project->pi_TakeCounter = take;
      ++take;
    }
  }
  return 0;
}

int MakeRecordProjectName(ProjektInfo* project, char* out, int index, uint32_t sampleFlags,
                          int stereo) {
  if (!out) return 0;
  out[0] = 0;
  if (!project || index < 0 || index >= trackCount(project)) return 0;
  std::string candidate;
  recordNameCandidate(project, index, &sampleFlags, stereo, &candidate);
  const std::string name = withExt(candidate, sampleFlags);
  if (!insideFolder(name) || name.size() >= kPathBytes) return 0;
  std::snprintf(out, kPathBytes, "%s", name.c_str());
  return 1;
}

void MakeUniqueTakeName(int force) {
  char title[kPathBytes], ext[kPathBytes];
  SplitPath(TakeFileName, nullptr, nullptr, title, ext);
  const std::string folder(TakeFileName,
                           std::strlen(TakeFileName) - std::strlen(title) - std::strlen(ext));
  const std::string plain = std::string(title) + ext;
  const char* where = folder.empty() ? nullptr : folder.c_str();
  if (!force && !RecordEncoder && !IsTakeNameInUse(plain.c_str(), where)) return;
  std::string stem = title;
  const size_t n = stem.size();
  if (n >= 2 && std::isdigit(static_cast<unsigned char>(stem[n - 1])) &&
      std::isdigit(static_cast<unsigned char>(stem[n - 2])))
    stem.resize(n - 2);
  for (int i = 0; i < 100; ++i) {
    const std::string name = stem + suffix("%02d", i) + ext;
    if (folder.size() + name.size() >= sizeof TakeFileName) return;
    if (!IsTakeNameInUse(name.c_str(), where) || i == 99) {
      std::snprintf(TakeFileName, sizeof TakeFileName, "%s%s", folder.c_str(), name.c_str());
      return;
    }
  }
}
