#include "formats/FileListImport.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "AudioEffects/ObjectTracks.h"
#include "arranger/model/MarkerCdMarks.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/VipTracks.h"
#include "core/FileRequester.h"
#include "core/KeyState.h"
#include "core/Lists.h"
#include "core/Memory.h"
#include "core/Progress.h"
#include "core/Settings.h"
#include "formats/CdMarkerQueries.h"

namespace {

constexpr unsigned kCdDataBytes = 1800;
constexpr unsigned kCdTextBytes = 1544;
constexpr int kCdTextPerformer = 132;
constexpr int kCdTextSongwriter = 260;
constexpr int kCdTextField = 128;

constexpr unsigned kFlags5SortNames = 0x08;
constexpr unsigned kFlags5TrackPerFile = 0x10;
constexpr unsigned kFlags6IntoOwnProjects = 0x8000000;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Copies a text into a fixed field, cut to the field's size less its zero.
void putField(uint8_t* record, int at, int size, const char* text) {
  if (!record) return;
  char* field = reinterpret_cast<char*>(record) + at;
  std::memset(field, 0, static_cast<size_t>(size));
  std::strncpy(field, text, static_cast<size_t>(size - 1));
}

std::string extensionOf(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool cancelRequested() { return IsKeyDown(kVkEscape) || processingCancelState().goOn.load() == 0; }

// A name of a sheet or a list: without a folder it lies in `folder`.
std::string besideFile(const std::filesystem::path& folder, const std::string& name) {
  std::string n = name;
  std::replace(n.begin(), n.end(), '\\', '/');
  std::filesystem::path p(n);
  if (!p.has_parent_path() && !p.is_absolute()) p = folder / p;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(p, ec);
  return (ec ? p : full).lexically_normal().string();
}

bool isIndexNumber(const char* word, int number) {
  if (!*word || std::strlen(word) > 3) return false;
  for (const char* p = word; *p; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  return std::atoi(word) == number;
}

}  // namespace

FileImportHooks& fileImportHooks() {
  static FileImportHooks hooks;
  return hooks;
}

// --- Text helpers ----------------------------------------------------------------

int ReadCueWord(const char*& cursor, char* out, const char* end, int max, int stopAtBlank) {
  if (max > 0) out[0] = 0;
  while (cursor < end && isBlank(*cursor)) ++cursor;
  int n = 0;
  while (cursor < end && !isLineEnd(*cursor) && !(stopAtBlank && isBlank(*cursor))) {
    if (n < max - 1) out[n++] = *cursor;
    ++cursor;
  }
  if (max > 0) out[n] = 0;
  return n;
}

int ReadCueQuoted(const char*& cursor, char* out, const char* end, int max) {
  if (max > 0) out[0] = 0;
  const char* p = cursor;
  while (p < end && !isLineEnd(*p) && *p != '"') ++p;
  if (p >= end || *p != '"') {
    cursor = p;
    return -1;
  }
  ++p;
  int n = 0;
  while (p < end && !isLineEnd(*p) && *p != '"') {
    if (n < max - 1) out[n++] = *p;
    ++p;
  }
  if (p < end && *p == '"') ++p;
  if (max > 0) out[n] = 0;
  cursor = p;
  return n;
}

void SkipCueLine(const char*& cursor, const char* end) {
  while (cursor < end && *cursor != '\n') ++cursor;
  if (cursor < end) ++cursor;
}

int64_t ParseCdMsf(ProjektInfo* project, const char* text) {
  int m = 0, s = 0, f = 0;
  char tail = 0;
  if (!text || std::sscanf(text, "%d:%d:%d%c", &m, &s, &f, &tail) != 3) return -1;
  if (m < 0 || s < 0 || s > 59 || f < 0 || f > 74) return -1;
  const int64_t rate = CdRate(project);
  return (static_cast<int64_t>(m) * 60 + s) * rate + static_cast<int64_t>(f) * rate / 75;
}

uint8_t* ProjectCdData(ProjektInfo* project) {
  if (!project) return nullptr;
  if (!project->pi_CdData) {
    project->pi_CdData = MyGlobalAllocMemPtr(kCdDataBytes, static_cast<MemType>(7));
    if (project->pi_CdData) std::memset(project->pi_CdData, 0, kCdDataBytes);
  }
  return static_cast<uint8_t*>(project->pi_CdData);
}

uint8_t* MarkerCdText(MarkerListEntry* marker) {
  if (!marker) return nullptr;
  if (!marker->mle_CdText) {
    marker->mle_CdText =
        static_cast<uint8_t*>(MyGlobalAllocMemPtr(kCdTextBytes, static_cast<MemType>(1)));
    if (marker->mle_CdText) std::memset(marker->mle_CdText, 0, kCdTextBytes);
  }
  return marker->mle_CdText;
}

// --- Cue sheets -----------------------------------------------------------------------

namespace {

struct CueTrack {
  bool open = false;     // an AUDIO track
  bool skipped = false;  // a track of another type: its lines are passed over
  char title[1025] = "";
  char performer[1025] = "";
  char songwriter[1025] = "";
  char isrc[65] = "";
  char flags[1025] = "";
  bool flagsGiven = false;
  int64_t pause = -1;
};

bool containsNoCase(const char* text, const char* word) {
  const size_t n = std::strlen(word);
  for (const char* p = text; *p; ++p)
    if (strncasecmp(p, word, n) == 0) return true;
  return false;
}

void insertTrackMark(ProjektInfo* vip, const CueTrack& t, int64_t pos) {
  MarkerListEntry* mark = nullptr;
  if (!InsertCDMarker(vip, 0, t.title, pos, &mark) || !mark) return;
  if (uint8_t* text = MarkerCdText(mark)) {
    std::memset(text, 0, kCdTextBytes);
    uint32_t number = static_cast<uint32_t>(mark->mle_CueId);
    std::memcpy(text, &number, 4);
    putField(text, kCdTextPerformer, kCdTextField, t.performer);
    putField(text, kCdTextSongwriter, kCdTextField, t.songwriter);
  }
  char isrc[65];
  std::snprintf(isrc, sizeof isrc, "%s", t.isrc);
  if (std::strlen(isrc) <= 12 && CheckIsrc(isrc)) {
    std::memset(mark->mle_Isrc, 0, sizeof mark->mle_Isrc);
    std::memcpy(mark->mle_Isrc, isrc, std::strlen(isrc));
  }
  if (t.flagsGiven) {
    if (!containsNoCase(t.flags, "DCP"))
      mark->mle_KindFlags |= kCdNoDigitalCopyBit;
    else
      mark->mle_KindFlags &= ~kCdNoDigitalCopyBit;
    if (containsNoCase(t.flags, "PRE")) mark->mle_KindFlags |= kCdPreemphasisBit;
  }
}

}  // namespace

ProjektInfo* ImportCueSheet(ProjektInfo* vip, const char* cueFile, int intoProject) {
  if (!vip || !cueFile) return nullptr;
  std::error_code ec;
  const auto size = std::filesystem::file_size(cueFile, ec);
  if (ec || size == 0 || size > static_cast<uintmax_t>(kMaxCueSheetBytes)) return nullptr;
  std::string text;
  {
    std::ifstream in(cueFile, std::ios::binary);
    if (!in) return nullptr;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (fileImportHooks().stopPlayback) fileImportHooks().stopPlayback();
  const std::filesystem::path folder = std::filesystem::path(cueFile).parent_path();

  int64_t base = GetVipContentEnd(vip, 0x20);
  if (IsVipInCDMode(vip) && base > 0) base += MainSettings.CDPauseInSamples;
  if (base < 0) base = 0;

  ProjektInfo* result = nullptr;
  CueTrack track;
  const char* cur = text.data();
  const char* end = cur + text.size();
  char word[64];
  char value[1025];
  while (cur < end) {
    ReadCueWord(cur, word, end, sizeof word, 1);
    if (!strcasecmp(word, "TITLE") || !strcasecmp(word, "PERFORMER") ||
        !strcasecmp(word, "SONGWRITER")) {
      if (ReadCueQuoted(cur, value, end, sizeof value) < 0)
        ReadCueWord(cur, value, end, sizeof value, 0);
      if (track.skipped) {
      } else if (track.open) {
        char* into = !strcasecmp(word, "TITLE")       ? track.title
                     : !strcasecmp(word, "PERFORMER") ? track.performer
                                                      : track.songwriter;
        std::snprintf(into, sizeof track.title, "%s", value);
      } else if (uint8_t* disc = ProjectCdData(vip)) {
        const int at = !strcasecmp(word, "TITLE")       ? kCdDataTitle
                       : !strcasecmp(word, "PERFORMER") ? kCdDataPerformer
                                                        : kCdDataSongwriter;
        putField(disc, at, kCdTextField, value);
      }
    } else if (!strcasecmp(word, "CATALOG")) {
      ReadCueWord(cur, value, end, sizeof value, 1);
      const size_t n = std::strlen(value);
      const bool digits = std::all_of(
          value, value + n, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
      if ((n == 13 && digits) || n == 0)
        if (uint8_t* disc = ProjectCdData(vip)) putField(disc, kCdDataCatalog, 16, value);
    } else if (!strcasecmp(word, "FILE")) {
      if (ReadCueQuoted(cur, value, end, sizeof value) < 0)
        ReadCueWord(cur, value, end, sizeof value, 1);
      if (*value) {
        if (fileImportHooks().setPlayCursor) fileImportHooks().setPlayCursor(vip, base);
        const std::string path = besideFile(folder, value);
        if (fileImportHooks().loadAudioFile)
          result = fileImportHooks().loadAudioFile(vip, 0, path.c_str(), intoProject, 0x4000000, 0);
      }
    } else if (!strcasecmp(word, "TRACK")) {
      char number[16], type[32];
      ReadCueWord(cur, number, end, sizeof number, 1);
      ReadCueWord(cur, type, end, sizeof type, 1);
      track = CueTrack{};
      track.open = !strcasecmp(type, "AUDIO");
      track.skipped = !track.open;
    } else if (!strcasecmp(word, "ISRC") && track.open) {
      ReadCueWord(cur, track.isrc, end, sizeof track.isrc, 1);
    } else if (!strcasecmp(word, "FLAGS") && track.open) {
      ReadCueWord(cur, track.flags, end, sizeof track.flags, 0);
      track.flagsGiven = true;
    } else if (!strcasecmp(word, "INDEX") && track.open) {
      char number[16], time[32];
      ReadCueWord(cur, number, end, sizeof number, 1);
      ReadCueWord(cur, time, end, sizeof time, 1);
      const int64_t offset = ParseCdMsf(vip, time);
      if (offset >= 0) {
        const int64_t pos = base + offset;
        if (isIndexNumber(number, 0)) {
          track.pause = pos;
        } else if (isIndexNumber(number, 1)) {
          if (track.pause > 0 && pos - track.pause >= 1176)
            InsertCDMarker(vip, 2, "", track.pause, nullptr);
          track.pause = -1;
          insertTrackMark(vip, track, pos);
        } else if (*number) {
          InsertCDMarker(vip, 1, "", pos, nullptr);
        }
      }
    }
    SkipCueLine(cur, end);
  }
  if (fileImportHooks().redrawProject) fileImportHooks().redrawProject(vip);
  return result;
}

// --- Play lists and file lists -----------------------------------------------------------

bool ReadPlayList(const char* listFile, std::vector<std::string>* names) {
  if (!listFile || !names) return false;
  std::ifstream in(listFile, std::ios::binary);
  if (!in) return false;
  const std::filesystem::path folder = std::filesystem::path(listFile).parent_path();
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF &&
        static_cast<unsigned char>(line[1]) == 0xBB && static_cast<unsigned char>(line[2]) == 0xBF)
      line.erase(0, 3);
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    line.erase(0, first);
    if (line.compare(0, 4, "#EXT") == 0) continue;
    names->push_back(besideFile(folder, line));
  }
  return true;
}

namespace {

// With one track per file: the track after the current one becomes current,
// inserted when missing.
void nextTrack(ProjektInfo* vip) {
  if (!vip) return;
  const int next = vip->pi_CurrentTrack + 1;
  if (next >= CountObjectTracks(vip)) InsertVipTracksAt(vip, next, 1);
  if (next < CountObjectTracks(vip)) vip->pi_CurrentTrack = next;
}

// 1 when loaded.
int importOne(ProjektInfo* vip, const std::string& name, int intoProject, unsigned flags,
              unsigned importFlags) {
  ProjektInfo* loaded = nullptr;
  if (vip && intoProject) {
    if (fileImportHooks().loadAudioFile)
      loaded =
          fileImportHooks().loadAudioFile(vip, 1, name.c_str(), 1, flags | 0x2400000, importFlags);
  } else if (fileImportHooks().openFileByType) {
    loaded = fileImportHooks().openFileByType(name.c_str(), (flags & ~0x2000000u) | 0x440000);
  }
  return loaded ? 1 : 0;
}

}  // namespace

int ImportFileList(ProjektInfo* vip, const std::vector<std::string>& files, int intoProject,
                   int64_t position, unsigned flags) {
  flags &= ~0x100u;
  // Not aborted: a Cancel from here on stops the list.
  processingCancelState().goOn = 1;
  unsigned importFlags = 0;
  if (position >= 0 && intoProject) importFlags |= 0x20;
  const bool into = vip && intoProject;
  const bool perTrack = into && (MainSettings.Flags5 & kFlags5TrackPerFile);
  const int firstTrack = vip ? vip->pi_CurrentTrack : 0;
  RangeInfo saved{};
  if (vip) saved = vip->pi_RangeInfo;
  if (perTrack) {
    // Each file onto its own track from the current one: the tracks that
    // are missing for the list are inserted first.
    const int missing = static_cast<int>(files.size()) - (CountObjectTracks(vip) - firstTrack);
    if (missing > 0) InsertVipTracksAt(vip, CountObjectTracks(vip), missing);
  }
  int loadedAny = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& name = files[i];
    const std::string ext = extensionOf(name);
    if (ext == ".m3u") {
      std::vector<std::string> entries;
      if (!ReadPlayList(name.c_str(), &entries)) continue;
      bool stop = false;
      for (size_t e = 0; e < entries.size() && !stop; ++e) {
        if (!importOne(vip, entries[e], intoProject, (vip ? 0x2040000u : 0x40000u), importFlags))
          stop = true;
        if (perTrack) nextTrack(vip);
        loadedAny = loadedAny || !stop;
        if (cancelRequested()) stop = true;
      }
      if (stop) break;
      continue;
    }
    if (ext == ".cue") {
      if (vip && ImportCueSheet(vip, name.c_str(), intoProject)) loadedAny = 1;
      continue;
    }
    if (ext == ".vip") {
      if (fileImportHooks().openProjectFile && fileImportHooks().openProjectFile(name.c_str(), 512))
        loadedAny = 1;
      continue;
    }
    const unsigned more = (into && i + 1 < files.size()) ? 0x110u : 0u;
    if (vip && more) vip->pi_Flags3 |= 0x110;
    if (vip && !more) vip->pi_Flags3 &= ~0x10u;
    const int ok = importOne(vip, name, intoProject, flags, importFlags);
    if (perTrack) nextTrack(vip);
    loadedAny = loadedAny || ok;
    if (!ok || cancelRequested()) break;
  }
  if (vip) {
    vip->pi_Flags3 &= ~0x110u;
    vip->pi_RangeInfo = saved;
    if (perTrack) vip->pi_CurrentTrack = firstTrack;
    if (fileImportHooks().redrawProject) fileImportHooks().redrawProject(vip);
  }
  return loadedAny;
}

int ImportFilesWithDialog(ProjektInfo* project, int type) {
  // A wave project, or a VIP in wave mode, takes no files: they open as
  // projects of their own.
  ProjektInfo* target = project;
  if (target && (target->pi_Kind != 2 || (target->pi_State & 0x4000000))) target = nullptr;
  std::vector<std::filesystem::path> chosen;
  const uint32_t title = type == 9 ? 21291 : 38;
  const uintptr_t filter = type == 9 ? 19411 : 1061;
  if (!FileRequesterMultiple(title, nullptr, filter, nullptr, &chosen) || chosen.empty()) return 0;
  std::vector<std::string> names;
  for (const auto& p : chosen) names.push_back(p.string());
  AddRecentFolder(names.front().c_str());
  if (MainSettings.Flags5 & kFlags5SortNames)
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
  const int intoProject = (MainSettings.Flags6 & kFlags6IntoOwnProjects) ? 0 : 1;
  ImportFileList(target, names, intoProject, -1, 0x108);
  return 1;
}
