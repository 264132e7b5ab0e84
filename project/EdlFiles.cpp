#include "project/EdlFiles.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "arranger/model/CurvePoints.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/ObjectPositions.h"
#include "core/FileNames.h"
#include "platform/base/Paths.h"
#include "core/FileRequester.h"
#include "core/ProgramState.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SettingsSwitches.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/TrackCurves.h"
#include "project/ObjectSources.h"
#include "project/ProjectFileReader.h"
#include "project/ProjectOpenSave.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSwitchEdlSaveVersion = 123;
constexpr const char* kCrLf = "\r\n";
constexpr uint32_t kMasterTrack = 0x10000;
constexpr float kUnityVolume = 32767.0f;

ProjektInfo* asProject(ListNode* n) { return reinterpret_cast<ProjektInfo*>(n); }
SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
PlayListEntry* asObject(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

bool isListedTrack(const SampleInfo* t) {
  return !(t->si_TrackKind & kMasterTrack) && std::strcmp(t->si_Label, "SurMaster") != 0;
}

double volumeDb(float v) {
  if (std::fabs(v) < 0.000001f) return 0.0;
  if (v > -32768.0f) return -20.0 * std::log10(65536.0 / (static_cast<double>(v) + 32768.0));
  return -90.0;
}

double panValue(float t) {
  if (t > 0) return std::min(2.0, (t + 32768.0) / 32767.0);
  return std::max(0.0, (t + 32768.0) / 32768.0);
}

std::string curveType(const PlayListEntry* e, bool in) {
  const bool second = e->ple_Flags & (in ? 0x2000000u : 0x4000000u);
  return second ? "\"*default2\"" : "\"*default\"";
}

std::string objectName(const PlayListEntry* e) {
  return e->ple_Name ? e->ple_Name : e->ple_ShortName;
}

void curveLines(std::string& out, SampleInfo* t, int id, float fixed, int64_t end, bool pan) {
  RubberCurve* c = GetTrackRubberCurve(t, id, 0);
  const bool points = c && (c->rc_Flags & 2) && c->rc_PointCount > 0;
  auto line = [&](int64_t pos, float v) {
    // Whole 64-bit positions in both columns.
    out += pan ? fmt("%12lld %9.5f%s", static_cast<long long>(pos), panValue(v), kCrLf)
               : fmt("%12lld %9.3f%s", static_cast<long long>(pos), volumeDb(v), kCrLf);
  };
  const RubberListEntry* first =
      points ? reinterpret_cast<RubberListEntry*>(ListFirst(&c->rc_Points)) : nullptr;
  if (!first || first->rle_Position != 0) line(0, fixed);
  if (!points) return;
  for (ListNode* n = ListFirst(&c->rc_Points); n; n = ListNext(n)) {
    auto* p = reinterpret_cast<RubberListEntry*>(n);
    line(p->rle_Position, p->rle_Value);
  }
  line(end, fixed);
}

// A tokenizer over one line: numbers and words split at blanks, quoted
// texts as one token (cut at `limit` characters).
std::vector<std::string> tokens(const std::string& line, size_t limit = 260) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string t;
    if (line[i] == '"') {
      size_t j = line.find('"', i + 1);
      if (j == std::string::npos) j = line.size();
      t = line.substr(i + 1, std::min(j - i - 1, limit));
      t.insert(t.begin(), '"');
      i = j + 1;
    } else {
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
      t = line.substr(i, std::min(j - i, limit));
      i = j;
    }
    out.push_back(t);
  }
  return out;
}

bool parseLong(const std::string& s, long long* v) {
  if (s.empty() || s[0] == '"') return false;
  char* end = nullptr;
  *v = std::strtoll(s.c_str(), &end, 10);
  return end && *end == 0;
}
bool parseDouble(const std::string& s, double* v) {
  if (s.empty() || s[0] == '"') return false;
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return end && *end == 0 && std::isfinite(*v);
}

std::string quoted(const std::string& line) {
  const size_t a = line.find('"');
  if (a == std::string::npos) return {};
  const size_t b = line.find('"', a + 1);
  return line.substr(a + 1, (b == std::string::npos ? line.size() : b) - a - 1);
}

SampleInfo* trackAt(ProjektInfo* p, int index) {
  int i = 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n), ++i)
    if (i == index) return asSample(n);
  return nullptr;
}

ProjektInfo* sourceByNumber(long long n) {
  if (!SysBase) return nullptr;
  for (ListNode* w = ListFirst(&SysBase->sb_Projekts); w; w = ListNext(w))
    if (asProject(w)->pi_SourceNumber == n) return asProject(w);
  return nullptr;
}

std::vector<std::string> readLines(const char* path, bool* tooLong) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  *tooLong = false;
  while (std::getline(in, line)) {
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    if (line.size() > kEdlMaxLine) {
      *tooLong = true;
      break;
    }
    lines.push_back(line);
  }
  return lines;
}

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

std::string g_lastFoundFolder;

// A source of an EDL: the stored path, else the same name beside the EDL,
// else in the folder where the last one was found, else asked for.
ProjektInfo* openEdlSource(const std::string& stored, const char* edlPath, bool ask) {
  std::error_code ec;
  const std::string file = fs::path(plat::fromWindowsPath(stored)).filename().string();
  std::vector<std::string> places = {plat::fromWindowsPath(stored),
                                     (fs::path(edlPath).parent_path() / file).string()};
  if (!g_lastFoundFolder.empty()) places.push_back((fs::path(g_lastFoundFolder) / file).string());
  for (const std::string& p : places)
    if (!file.empty() && fs::is_regular_file(p, ec)) {
      g_lastFoundFolder = fs::path(p).parent_path().string();
      return OpenProjectSource(p.c_str(), 5, nullptr, nullptr);
    }
  // Without anyone to answer (quiet mode, where every question answers yes
  // and the file requester gives nothing) the source is not asked for.
  while (ask && !IsQuietMode()) {
    const std::string q = FormatTextArgs(LoadTextById(21365, "%s"), {stored});
    if (!TwoReq(q.c_str(), 301, 21368, nullptr, 0)) return nullptr;
    char folder[kPathBytes] = "", name[kPathBytes] = "";
    std::snprintf(name, sizeof name, "%s", file.c_str());
    if (!FileRequester(38, folder, name, 1061, 0, nullptr, nullptr)) continue;
    g_lastFoundFolder = folder;
    if (ProjektInfo* w = OpenProjectSource(LastFileBuffer(), 5, nullptr, nullptr)) return w;
  }
  return nullptr;
}

bool isSourceLine(const std::string& l) {
  size_t i = 0;
  while (i < l.size() && (l[i] == ' ' || l[i] == '\t')) ++i;
  return i < l.size() && std::isdigit(static_cast<unsigned char>(l[i])) &&
         l.find('"') != std::string::npos;
}

PlayListEntry* addObject(SampleInfo* track, ProjektInfo* source, int64_t playIn, int64_t recIn,
                         int64_t recOut) {
  SampleInfo* channel = nullptr;
  for (ListNode* s = ListFirst(&source->pi_Samples); s && !channel; s = ListNext(s))
    if (asSample(s)->si_OverviewLevel == 0) channel = asSample(s);
  if (!channel) return nullptr;
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0));
  if (!e) return nullptr;
  e->ple_Project = source;
  e->ple_Sample = channel;
  e->ple_SourceStart = recIn;
  e->ple_SourceEnd = recOut;
  e->ple_StartZeit = playIn;
  e->ple_EndZeit = playIn + (recOut - recIn);
  LockSample(channel);
  InsertObjectSorted(track, e);
  return e;
}

}  // namespace

std::string FormatRightAligned(int64_t value, int width) {
  char b[32];
  std::snprintf(b, sizeof b, "%*lld", width, static_cast<long long>(value));
  return b;
}

long ParseLeadingNumber(const char* line) {
  if (!line) return -1;
  const char* q = std::strchr(line, '"');
  std::string head(line, q ? static_cast<size_t>(q - line) : std::strlen(line));
  long v = -1;
  if (std::sscanf(head.c_str(), "%ld", &v) != 1) return -1;
  return v;
}

int IsEdlFileName(const char* name) {
  const size_t n = name ? std::strlen(name) : 0;
  return n >= 4 && strcasecmp(name + n - 4, ".EDL") == 0;
}

EdlTestHooks& edlTestHooks() {
  static EdlTestHooks hooks;
  return hooks;
}

std::string FormatEdl(ProjektInfo* vip, int tracksOnly, int rangeOnly) {
  std::string out;
  const int setting = GetIniValue(kSwitchEdlSaveVersion);
  const int version = setting == 150 || setting == 160 ? setting : 170;
  out += fmt("%s %.1f %s", kEdlHeader, version / 100.0, kCrLf);
  if (version >= 160) {
    out += fmt("%s %s", "Software Tonehall", kCrLf);
    out += fmt("Softversion %5d  %s", 10017, kCrLf);
  }
  out += fmt("Title: \"%s\" %s", vip->pi_Name, kCrLf);
  out += fmt("Sample Rate: %ld %s", static_cast<long>(vip->pi_SampleRate), kCrLf);
  out += fmt("%s %s", "Output Channels: 2", kCrLf);
  // Sources: the used wave projects in list order, then the missing ones.
  std::vector<ProjektInfo*> waves;
  if (SysBase)
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
      asProject(n)->pi_SourceNumber = -1;
      if (!tracksOnly && ProjectUsesSample(vip, asProject(n))) waves.push_back(asProject(n));
    }
  auto& missing = MissingSourceList();
  std::vector<size_t> usedMissing;
  for (size_t i = 0; i < missing.size(); ++i) {
    missing[i].number = -1;
    if (MissingFileInUse(vip, static_cast<int>(i))) usedMissing.push_back(i);
  }
  out += kCrLf;
  out += fmt("Source Table Entries: %ld %s", static_cast<long>(waves.size() + usedMissing.size()),
             kCrLf);
  long number = 0;
  for (ProjektInfo* w : waves) {
    w->pi_SourceNumber = static_cast<int32_t>(++number);
    std::string path = ProjectAudioFilePath(w);
    if (path.empty()) {
      char project[kPathBytes];
      JoinPath(w->pi_Path, w->pi_Name, project);
      path = project;
    }
    const bool audio = version >= 160 && (w->pi_Flags & 0x20000023);
    out += fmt("   %ld \"%s\" %s%s", number, path.c_str(), audio ? "AUDIO" : "", kCrLf);
  }
  for (size_t i : usedMissing) {
    missing[i].number = static_cast<int32_t>(++number);
    out += fmt("   %ld \"%s\" %s", number, missing[i].path.c_str(), kCrLf);
  }
  const int64_t rangeStart = vip->pi_RangeInfo.ri_Left, rangeEnd = vip->pi_RangeInfo.ri_Right;
  long trackNo = 0;
  for (ListNode* tn = ListFirst(&vip->pi_Samples); tn; tn = ListNext(tn)) {
    SampleInfo* t = asSample(tn);
    if (!isListedTrack(t)) continue;
    ++trackNo;
    if (tracksOnly && !(t->si_Flags2 & 0x400)) continue;
    out += kCrLf;
    out += fmt("Track %ld: \"%s\" Solo: %1d Mute: %1d %s", trackNo, t->si_Label,
               (t->si_Flags2 & 4) ? 1 : 0, (t->si_Flags2 & 1) ? 1 : 0, kCrLf);
    out +=
        "#Source Track Play-In     Play-Out    Record-In   Record-Out  Vol(dB)  MT LK FadeIn       "
        "%     CurveType                          FadeOut      %     CurveType                     "
        "     Name";
    out += kCrLf;
    out +=
        "#------ ----- ----------- ----------- ----------- ----------- -------- -- -- ------------ "
        "----- ---------------------------------- ------------ ----- "
        "---------------------------------- -----";
    out += kCrLf;
    if (tracksOnly) continue;
    for (ListNode* on = ListFirst(&t->si_Objects); on; on = ListNext(on)) {
      PlayListEntry* e = asObject(on);
      if (e->ple_Kind != kEntryObject) continue;
      int64_t playIn = e->ple_StartZeit, playOut = e->ple_EndZeit;
      int64_t recIn = e->ple_SourceStart, recOut = e->ple_SourceEnd;
      if (rangeOnly) {
        if (playOut <= rangeStart || playIn >= rangeEnd) continue;
        if (playIn < rangeStart) recIn += rangeStart - playIn, playIn = rangeStart;
        if (playOut > rangeEnd) recOut -= playOut - rangeEnd, playOut = rangeEnd;
        playIn -= rangeStart;
        playOut -= rangeStart;
      }
      long long source = -1;
      if (e->ple_Project)
        source = e->ple_Project->pi_SourceNumber;
      else if (e->ple_SourceIndex > 0 && static_cast<size_t>(e->ple_SourceIndex) <= missing.size())
        source = missing[static_cast<size_t>(e->ple_SourceIndex - 1)].number;
      double db = -100.0;
      if (e->ple_Volume > 0) db = std::max(-90.0, 20.0 * std::log10(e->ple_Volume / 65535.0));
      const int mt = (e->ple_Flags & 0x80) && (e->ple_Flags & 0x200000) ? 1 : 0;
      const int lk = (e->ple_Flags & 4) ? 1 : 0;
      out += FormatRightAligned(source, 7) + FormatRightAligned(trackNo, 6) +
             FormatRightAligned(playIn, 12) + FormatRightAligned(playOut, 12) +
             FormatRightAligned(recIn, 12) + FormatRightAligned(recOut, 12);
      out += fmt(" %8.2lf %2d %2d %12d %5d %-34s %12d %5d %-34s \"%s\"%s", db, mt, lk,
                 e->ple_FadeIn, e->ple_FadeInCurve, curveType(e, true).c_str(), e->ple_FadeOut,
                 e->ple_FadeOutCurve, curveType(e, false).c_str(), objectName(e).c_str(), kCrLf);
    }
  }
  out += kCrLf;
  out += kCrLf;
  out += fmt("#Volume/Pan curves%s", kCrLf);
  out += kCrLf;
  int position = 0;
  for (ListNode* tn = ListFirst(&vip->pi_Samples); tn; tn = ListNext(tn)) {
    SampleInfo* t = asSample(tn);
    if (t->si_TrackKind & kMasterTrack) continue;
    ++position;
    out += kCrLf;
    out += fmt("Volume for Track %d:%s", position, kCrLf);
    out += fmt("#Play-In       Vol(dB)%s", kCrLf);
    out += fmt("#----------- ---------%s", kCrLf);
    curveLines(out, t, 0, kUnityVolume, vip->pi_Length, false);
    out += kCrLf;
    out += fmt("Pan for Track %d:%s", position, kCrLf);
    out += fmt("#Play-In      Pan(0...2)%s", kCrLf);
    out += fmt("#----------- ---------%s", kCrLf);
    curveLines(out, t, 1, 0.0f, vip->pi_Length, true);
  }
  if (ListFirst(&vip->pi_Markers[0])) {
    out += kCrLf;
    out += kCrLf;
    out += fmt("Markerlist:%s", kCrLf);
    out += fmt("#Play-In     Type-ID CP EM ISRC           Name%s", kCrLf);
    out += fmt("#----------- ------- -- -- -------------- ----%s", kCrLf);
    for (ListNode* n = ListFirst(&vip->pi_Markers[0]); n; n = ListNext(n)) {
      MarkerListEntry* m = MarkerFromNode(n);
      const char* name = m->mle_Name ? m->mle_Name : m->mle_ShortName;
      if (m->mle_Flags & 0x200) {
        out += fmt("%12lld %7d %2d %2d \"%12s\" \"%s\"%s", static_cast<long long>(m->mle_Start), 1,
                   (m->mle_Flags >> 23) & 1, (m->mle_Flags >> 24) & 1, m->mle_Isrc, name, kCrLf);
      } else {
        const int type = (m->mle_Flags & 0x400)    ? 2
                         : (m->mle_Flags & 0x800)  ? 3
                         : (m->mle_Flags & 0x1000) ? 4
                                                   : 0;
        out += fmt("%12lld %7d                      \"%s\"%s", static_cast<long long>(m->mle_Start),
                   type, name, kCrLf);
      }
    }
  }
  return out;
}

int WriteEdlFile(ProjektInfo* vip, const char* path, int tracksOnly, int rangeOnly, int) {
  if (!vip || !path) return 0;
  const std::string text = FormatEdl(vip, tracksOnly, rangeOnly);
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return 0;
  size_t limit = text.size();
  if (edlTestHooks().failAfterBytes >= 0)
    limit = std::min(limit, static_cast<size_t>(edlTestHooks().failAfterBytes));
  bool ok = std::fwrite(text.data(), 1, limit, f) == limit && limit == text.size();
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    // No partial file is left for an importer to read.
    ::unlink(path);
    return 0;
  }
  return 1;
}

int ExportEdl(ProjektInfo* vip) {
  if (!vip || vip->pi_Kind != kProjektKindVip) return 0;
  for (ListNode* tn = ListFirst(&vip->pi_Samples); tn; tn = ListNext(tn))
    for (ListNode* on = ListFirst(&asSample(tn)->si_Objects); on; on = ListNext(on)) {
      ProjektInfo* w = asObject(on)->ple_Project;
      if (!w) continue;
      int channels = 0;
      for (ListNode* s = ListFirst(&w->pi_Samples); s; s = ListNext(s))
        channels +=
            asSample(s)->si_OverviewLevel == 0 && !(asSample(s)->si_Flags & kSiStereo) ? 1 : 2;
      if ((w->pi_Flags & (1 | 8)) || channels > 1) {
        MessageBoxText(LoadTextById(665,
                                    "MIDI, RAM-Wave-Projekte und L&R-Wave-Projekte können nicht in "
                                    "ein EDL-Projekt konvertiert werden!"),
                       0);
        return 0;
      }
    }
  char folder[kPathBytes], name[kPathBytes];
  std::snprintf(folder, sizeof folder, "%s", vip->pi_Path);
  std::snprintf(name, sizeof name, "%s", vip->pi_Name);
  SetExtEDL(name, 1);
  for (;;) {
    if (!FileRequester(
            21293, folder, name,
            FilterText(LoadTextById(351, "EDL-Dateien  (*.edl)|*.edl|All Files (*.*)|*.*||")),
            kFileReqSave, nullptr, nullptr))
      return 0;
    char path[kPathBytes];
    JoinPath(folder, name, path);
    SetExtEDL(path, 1);
    std::error_code ec;
    if (fs::exists(path, ec)) {
      const std::string q = FormatTextArgs(
          LoadTextById(607, "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?"),
          {path});
      if (!TwoReq(q.c_str(), 333, 21368, nullptr, 0)) continue;
    }
    return WriteEdlFile(vip, path, 0, 0, 0);
  }
}

ProjektInfo* ImportEdl(const char* path) {
  std::string chosen = path ? path : "";
  if (chosen.empty()) {
    static char folder[kPathBytes] = "";
    char name[kPathBytes] = "";
    if (!FileRequester(
            21272, folder, name,
            FilterText(LoadTextById(351, "EDL-Dateien  (*.edl)|*.edl|All Files (*.*)|*.*||")), 0,
            nullptr, nullptr))
      return nullptr;
    chosen = LastFileBuffer();
  }
  return ReadEdlFile(chosen.c_str());
}

ProjektInfo* ReadEdlFile(const char* path) {
  if (!path) return nullptr;
  bool tooLong = false;
  const std::vector<std::string> lines = readLines(path, &tooLong);
  if (SysBase)
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
      asProject(n)->pi_SourceNumber = -1;
  for (MissingSource& m : MissingSourceList()) m.number = -1;
  // First pass: header, rate, track count, sources.
  int version = 0;
  long rate = 0;
  long highestTrack = 0;
  bool inSources = false;
  int nextNumber = 0;
  std::vector<std::pair<long, std::string>> sources;
  for (const std::string& l : lines) {
    if (l.empty()) {
      inSources = false;
      continue;
    }
    if (l[0] == '#') continue;
    const char* header = nullptr;
    for (const char* h : {kEdlHeader, kEdlHeaderOld, kEdlHeaderForeign})
      if (startsWith(l, h)) header = h;
    if (header) {
      const double v = std::atof(l.c_str() + std::strlen(header));
      version = static_cast<int>(std::lround(v * 100.0));
      if (version < 100) {
        MessageBoxText("Unknown EDL-Version", 0);
        return nullptr;
      }
      continue;
    }
    if (!version) {
      MessageBoxText("Unknown EDL-Format", 0);
      return nullptr;
    }
    if (startsWith(l, "Sample Rate:")) {
      rate = std::atol(l.c_str() + 12);
    } else if (startsWith(l, "Track")) {
      long n = 0;
      if (std::sscanf(l.c_str(), "Track %ld", &n) == 1) highestTrack = std::max(highestTrack, n);
    } else if (startsWith(l, "Source Table Entries:")) {
      inSources = true;
    } else if (inSources && isSourceLine(l)) {
      const std::string rest = l.substr(l.find('"'));
      const size_t close = rest.find('"', 1);
      if (close != std::string::npos && rest.find("VIDEO", close) != std::string::npos) continue;
      const long number = version < 160 ? ++nextNumber : ParseLeadingNumber(l.c_str());
      sources.emplace_back(number, quoted(l));
    }
  }
  for (const auto& [number, stored] : sources) {
    ProjektInfo* w = openEdlSource(stored, path, version >= 160);
    if (w) w->pi_SourceNumber = static_cast<int32_t>(number);
  }
  if (rate <= 0 || highestTrack <= 0 || highestTrack > kMaxProjectTracks) return nullptr;
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = static_cast<int32_t>(highestTrack);
  r.np_Length = 10000;
  r.np_Bits = 16;
  r.np_SampleRate = static_cast<int32_t>(rate);
  r.np_Template = 9;
  const std::string folder = fs::path(path).parent_path().string();
  std::string name = fs::path(path).stem().string() + ".VIP";
  r.np_Folder = folder.c_str();
  r.np_Name = name.c_str();
  ProjektInfo* vip = GlobalNewProjekt(&r);
  if (!vip) return nullptr;
  vip->pi_Displays = 1;
  vip->pi_CurrentDisplay = 0;
  // Second pass, by sections.
  enum class Section { None, Track, Volume, Pan, Gain, Markers } section = Section::None;
  SampleInfo* track = nullptr;
  long trackNumber = 0;
  RubberCurve* curve = nullptr;
  int64_t end = 10000;
  for (const std::string& l : lines) {
    if (l.empty() || l[0] == '#') continue;
    long n = 0;
    if (startsWith(l, "Track") && std::sscanf(l.c_str(), "Track %ld", &n) == 1) {
      section = Section::Track;
      trackNumber = n;
      track = n >= 1 ? trackAt(vip, static_cast<int>(n - 1)) : nullptr;
      if (track) {
        const std::string label = quoted(l);
        std::snprintf(track->si_Label, sizeof track->si_Label, "%s", label.c_str());
        if (version >= 130) {
          const size_t after = l.find('"', l.find('"') + 1);
          int solo = 0, mute = 0;
          if (after != std::string::npos &&
              std::sscanf(l.c_str() + after + 1, " Solo: %d Mute: %d", &solo, &mute) == 2) {
            if (solo) track->si_Flags2 |= 4;
            if (mute) track->si_Flags2 |= 1;
          }
        }
      }
      continue;
    }
    if (startsWith(l, "Volume for Track") || startsWith(l, "Pan for Track")) {
      const bool pan = startsWith(l, "Pan");
      section = pan ? Section::Pan : Section::Volume;
      curve = nullptr;
      if (std::sscanf(l.c_str() + (pan ? 13 : 16), "%ld", &n) == 1 && n >= 1)
        if (SampleInfo* t = trackAt(vip, static_cast<int>(n - 1)))
          curve = GetTrackRubberCurve(t, pan ? 1 : 0, 1);
      continue;
    }
    if (startsWith(l, "Gain")) {
      section = Section::Gain;
      continue;
    }
    if (startsWith(l, "Markerlist")) {
      section = Section::Markers;
      continue;
    }
    const std::vector<std::string> t = tokens(l);
    if (section == Section::Track && track) {
      long long f[6];
      if (t.size() < 6) continue;
      bool ok = true;
      for (int i = 0; i < 6 && ok; ++i) ok = parseLong(t[static_cast<size_t>(i)], &f[i]);
      if (!ok || f[1] != trackNumber || f[1] > highestTrack || f[5] < f[4] || f[2] < 0) continue;
      ProjektInfo* w = sourceByNumber(f[0]);
      if (!w || w->pi_Kind != kProjektKindWave) continue;
      PlayListEntry* e = addObject(track, w, f[2], f[4], f[5]);
      if (!e) continue;
      double db = 0;
      if (t.size() > 6 && parseDouble(t[6], &db)) {
        const double g =
            db < -95.0 ? 0.0 : std::clamp(std::pow(10.0, db / 20.0) * 65535.0, 1.0, 2147418112.0);
        e->ple_Volume = static_cast<int32_t>(std::lround(g));
      }
      long long v = 0;
      if (t.size() > 7 && parseLong(t[7], &v) && v) e->ple_Flags |= 0x200080;
      if (t.size() > 8 && parseLong(t[8], &v) && v) e->ple_Flags |= 4;
      if (t.size() >= 15) {
        long long fin = 0, fout = 0, pin = 0, pout = 0;
        parseLong(t[9], &fin);
        parseLong(t[10], &pin);
        parseLong(t[12], &fout);
        parseLong(t[13], &pout);
        const int64_t length = e->ple_EndZeit - e->ple_StartZeit;
        fin = std::max(0LL, fin);
        fout = std::max(0LL, fout);
        if (fin + fout > length) fin = fout = length / 2;
        e->ple_FadeIn = static_cast<int32_t>(fin);
        e->ple_FadeOut = static_cast<int32_t>(fout);
        e->ple_FadeInCurve = static_cast<int16_t>(std::clamp(pin, -200LL, 200LL));
        e->ple_FadeOutCurve = static_cast<int16_t>(std::clamp(pout, -200LL, 200LL));
        if (version >= 130) {
          if (t[11] == "\"*default2") e->ple_Flags |= 0x2000000;
          if (t[14] == "\"*default2") e->ple_Flags |= 0x4000000;
        }
      }
      if (t.back()[0] == '"' && t.size() > 6) SetPlayListEntryName(e, t.back().c_str() + 1);
      end = std::max(end, e->ple_EndZeit);
    } else if ((section == Section::Volume || section == Section::Pan) && curve) {
      long long pos = 0;
      double value = 0;
      if (t.size() < 2 || !parseLong(t[0], &pos) || !parseDouble(t[1], &value) || pos < 0) continue;
      const double c = section == Section::Volume ? 65535.0 * std::pow(10.0, value / 20.0) - 32768.0
                                                  : (value - 1.0) * 32768.0;
      InsertRubberPointSorted(curve, pos, static_cast<float>(c), 0, 0.0);
      curve->rc_Flags |= 2;
    } else if (section == Section::Markers) {
      long long pos = 0, type = 0;
      if (t.size() < 2 || !parseLong(t[0], &pos) || !parseLong(t[1], &type)) continue;
      if (type >= 100 && type != 106) continue;
      std::string name;
      std::string isrc;
      uint32_t flags = 0;
      if (type == 1) {
        long long cp = 0, em = 0;
        if (t.size() < 6 || !parseLong(t[2], &cp) || !parseLong(t[3], &em)) continue;
        isrc = t[4].substr(1, 20);
        name = t[5].substr(1);
        flags = 0x200 | (cp ? 1u << 23 : 0) | (em ? 1u << 24 : 0);
      } else {
        if (t.size() >= 3 && t.back()[0] == '"') name = t.back().substr(1);
        flags = type == 2 ? 0x400 : type == 3 ? 0x800 : type == 4 ? 0x1000 : 0;
      }
      CursorEntryRequest req;
      req.position = pos;
      req.name = name.c_str();
      req.mode = 1;
      if (MarkerListEntry* m = NewCursorEntry(vip, req, 0)) {
        m->mle_Flags |= flags;
        std::snprintf(m->mle_Isrc, sizeof m->mle_Isrc, "%.12s", isrc.c_str());
      }
    }
  }
  // A curve of a single point is only the track's fixed value.
  for (ListNode* tn = ListFirst(&vip->pi_Samples); tn; tn = ListNext(tn))
    for (int id : {0, 1})
      if (RubberCurve* c = GetTrackRubberCurve(asSample(tn), id, 0); c && c->rc_PointCount == 1) {
        ReleaseRubberList(c);
        c->rc_Flags &= ~2u;
      }
  vip->pi_Length = std::max<int64_t>(end, 10000);
  return vip;
}
