#include "formats/ExportCueSheet.h"

#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/Lists.h"
#include "core/Texts.h"
#include "formats/CdMarkerQueries.h"

namespace {

// CD-TEXT fields of the disc and track records.
constexpr int kCdTextTitle = 4;
constexpr int kCdTextPerformer = 132;
constexpr int kCdTextSongwriter = 260;
constexpr int kCdTextUpc = 1220;

std::string field(const void* record, int at, int size) {
  if (!record) return {};
  const char* p = static_cast<const char*>(record) + at;
  return std::string(p, strnlen(p, static_cast<size_t>(size)));
}

}  // namespace

const char* CueFileType(int kind) {
  switch (kind) {
    case 0:
      return "WAVE";
    case 1:
    case 9:
      return "MP3";
    case 2:
      return "MPEG";
    case 3:
      return "WMA";
    case 4:
      return "RA";
    case 5:
      return "AIFF";
    case 7:
      return "OGG";
    case 10:
      return "AAC";
    case 12:
      return "FLAC";
    default:
      return "";
  }
}

int WriteExportCueSheet(ProjektInfo* project, int kind, const char* exportedFile, int rangeOnly,
                        int fromFirstTrack) {
  if (!project || !exportedFile || !*exportedFile) return 0;
  std::filesystem::path sheet(exportedFile);
  sheet.replace_extension(".cue");
  std::FILE* f = std::fopen(sheet.c_str(), "wb");
  if (!f) return 0;
  std::string out;
  char date[64] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%x", &local);
  out += std::string("REM ******* software: ") + LoadTextById(179, "corvadyne") + "  -  " + date +
         " *******\r\n";
  const void* disc = project->pi_CdData;
  if (const std::string s = field(disc, kCdTextPerformer, 128); !s.empty())
    out += "PERFORMER \"" + s + "\"\r\n";
  if (const std::string s = field(disc, kCdTextSongwriter, 128); !s.empty())
    out += "SONGWRITER \"" + s + "\"\r\n";
  if (const std::string s = field(disc, kCdTextTitle, 128); !s.empty())
    out += "TITLE \"" + s + "\"\r\n";
  if (const std::string s = field(disc, kCdTextUpc, 64); !s.empty()) out += "CATALOG " + s + "\r\n";
  out += "FILE \"" + std::filesystem::path(exportedFile).filename().string() + "\" " +
         CueFileType(kind) + "\r\n";

  const int64_t left = project->pi_RangeInfo.ri_Left, right = project->pi_RangeInfo.ri_Right;
  bool first = true;
  int64_t base = 0;
  int64_t pause = -1;
  int subIndex = 2;
  int track = 0;
  char time[16];
  for (ListNode* n = ListFirst(&project->pi_Markers[0]); n; n = ListNext(n)) {
    auto* m = reinterpret_cast<MarkerListEntry*>(n);
    const int64_t pos = m->mle_Start;
    if (IsCDTrackMarker(m)) {
      if (rangeOnly && (pos < left || pos >= right)) continue;
      if (first) base = rangeOnly ? left : fromFirstTrack ? pos : 0;
      char line[64];
      std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\r\n", ++track);
      out += line;
      if (const char* name = MarkerNameText(m); *name)
        out += std::string("    TITLE \"") + name + "\"\r\n";
      if (m->mle_CdText) {
        if (const std::string s = field(m->mle_CdText, kCdTextPerformer, 128); !s.empty())
          out += "    PERFORMER \"" + s + "\"\r\n";
        if (const std::string s = field(m->mle_CdText, kCdTextSongwriter, 128); !s.empty())
          out += "    SONGWRITER \"" + s + "\"\r\n";
      }
      if (m->mle_Isrc[0])
        out += "    ISRC " + std::string(m->mle_Isrc, strnlen(m->mle_Isrc, 12)) + "\r\n";
      std::string flags;
      if (!(m->mle_KindFlags & kCdNoDigitalCopyBit)) flags += " DCP";
      if (m->mle_KindFlags & kCdPreemphasisBit) flags += " PRE";
      if (!flags.empty()) out += "    FLAGS" + flags + "\r\n";
      if (pause >= 0 && !first) {
        FormatCdMsfProject(project, pause - base, time);
        out += std::string("    INDEX 00 ") + time + "\r\n";
      }
      FormatCdMsfProject(project, pos - base, time);
      out += std::string("    INDEX 01 ") + time + "\r\n";
      first = false;
      subIndex = 2;
      pause = -1;
    } else if (IsCDPauseMarker(m)) {
      pause = pos;
    } else if (IsCDSubIndexMarker(m) && !first) {
      FormatCdMsfProject(project, pos - base, time);
      char line[64];
      std::snprintf(line, sizeof line, "    INDEX %02d %s\r\n", subIndex++, time);
      out += line;
    }
  }
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  const bool closed = std::fclose(f) == 0;
  return ok && closed ? 1 : 0;
}

bool ExportPlayList::Create(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (file_) path_ = path;
  return file_ != nullptr;
}

bool ExportPlayList::AddLine(const std::string& name) {
  if (!file_) return false;
  const std::string line = name + "\r\n";
  return std::fwrite(line.data(), 1, line.size(), file_) == line.size();
}

void ExportPlayList::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}
