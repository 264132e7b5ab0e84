#include "project/MarkerManager.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "arranger/model/MarkerCdMarks.h"
#include "arranger/model/MarkerEntries.h"
#include "core/FileNames.h"
#include "core/Lists.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/ShellHooks.h"
#include "core/Texts.h"
#include "core/UndoCopies.h"
#include "core/WaveMetadata.h"
#include "platform/base/Log.h"
#include "platform/base/TextEncoding.h"

namespace {

constexpr uint32_t kTextIllegalIsrc = 402;
constexpr uint32_t kTextDeleteAllQuestion = 1052;
constexpr uint32_t kTextDeleteButton = 501;
constexpr uint32_t kTextCancelButton = 21368;
constexpr int kTextDeleteMarkers = 573;
constexpr int kTextCreateMarker = 574;
constexpr uint32_t kTextAudioMarkerManager = 636;
constexpr uint32_t kTextNoActiveProject = 21236;

constexpr uint32_t kFlags3DontAskDeleteAll = 0x40;
constexpr uint32_t kFlags4LargeLayout = 0x20000000;
constexpr uint32_t kOptionsIgnoreTempoMarkers = 1;
constexpr uint32_t kOptionsHideTempoMarkers = 2;
constexpr unsigned kMusicalPositionsUnfollowed = 0x10000;
constexpr size_t kNameChars = 126;

bool g_open = false;

// Commands that need a project say so when there is none.
bool needProject(ProjektInfo* project) {
  if (!project) MessageBoxId(kTextNoActiveProject, kMbOk);
  return project != nullptr;
}

struct BoxBit {
  int control;
  int32_t ProgramSettings::*word;  // null: the filter word; pi_Options for 3906/3907
  uint32_t bit;
  bool setWhenChecked;
};

// The filter boxes: checked shows the class (clears its bit).
constexpr BoxBit kFilterBoxes[] = {
    {3986, nullptr, 0x400000, false},  {3991, nullptr, 0x800000, false},
    {3987, nullptr, 0x1000000, false}, {3988, nullptr, 0x2000000, false},
    {3989, nullptr, 0x4000000, false}, {3990, nullptr, 0x8000000, false},
};
// The tempo-following options of "Flags6".
constexpr BoxBit kFollowBoxes[] = {
    {4248, &ProgramSettings::Flags6, 0x80000, false},
    {4249, &ProgramSettings::Flags6, 0x100000, true},
    {4250, &ProgramSettings::Flags6, 0x400000, true},
    {4251, &ProgramSettings::Flags6, 0x800000, false},
    {4252, &ProgramSettings::Flags6, 0x1000000, false},
};

void setBit(int32_t& word, uint32_t bit, bool on) {
  word = static_cast<int32_t>(on ? (static_cast<uint32_t>(word) | bit)
                                 : (static_cast<uint32_t>(word) & ~bit));
}

// The samples of `bars` bars at bpm and rate.
double barsToSamples(double bars, double bpm, int rate, int beatsPerBar, int beatUnit) {
  const double barsPerSecond = bpm / (beatsPerBar * 60.0) * beatUnit / 4.0;
  return barsPerSecond > 0 ? rate / barsPerSecond * bars : 0;
}

int64_t msToSamples(ProjektInfo* project, int ms) {
  return static_cast<int64_t>(ms) * CdRate(project) / 1000;
}

const char* nameOf(const MarkerListEntry* m) { return m->mle_Name ? m->mle_Name : ""; }

// The least form of the tempo map's marker set-up when none is installed.
void setTempoMarkerFields(ProjektInfo* project, MarkerListEntry* marker, unsigned flags) {
  if (auto f = markerServiceHooks().setTempoMarkerFields) return f(project, marker, flags);
  marker->mle_KindFlags |= kMarkerTempo;
  marker->mle_TempoFlags = (marker->mle_TempoFlags & ~(kTempoMusical | kTempoSignature)) |
                           (flags & (kTempoMusical | kTempoSignature));
  if (marker->mle_Tempo < 1) marker->mle_Tempo = project->pi_Tempo >= 1 ? project->pi_Tempo : 120.0;
  if (marker->mle_CueId <= 0)
    marker->mle_CueId = project->pi_BeatsPerBar > 0 ? project->pi_BeatsPerBar : 4;
  if (marker->mle_Number2 <= 0)
    marker->mle_Number2 = project->pi_BeatUnit > 0 ? project->pi_BeatUnit : 4;
}

MarkerListEntry* insertTempoMarker(ProjektInfo* project, unsigned flags) {
  if (auto f = markerServiceHooks().insertTempoMarker) return f(project, -2, flags, -1.0);
  const int64_t at = project->pi_RangeInfo.ri_Left > 0 ? project->pi_RangeInfo.ri_Left : 0;
  MarkerListEntry* m = NewCursorEntry(project, {.position = at, .name = "", .mode = 1}, 0);
  if (m) setTempoMarkerFields(project, m, flags);
  return m;
}

// The pair of the tempo marker in effect before `marker`.
void pairBefore(ProjektInfo* project, MarkerListEntry* marker, int32_t& beatsPerBar,
                int32_t& beatUnit) {
  MarkerListEntry* before = FindTempoMarkerAt(project, marker->mle_Start);
  if (before == marker)
    before = marker->mle_Start > 0 ? FindTempoMarkerAt(project, marker->mle_Start - 1) : nullptr;
  if (before == marker) before = nullptr;
  beatsPerBar = before ? before->mle_CueId : project->pi_BeatsPerBar;
  beatUnit = before ? before->mle_Number2 : project->pi_BeatUnit;
}

std::string localShortDate() {
  if (auto f = markerManagerHooks().shortDate) return f();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y", &local);
  return text;
}

// A beats field: 4 when unreadable, else kept to the field's range.
int parseBeats(const char* text) {
  char* end = nullptr;
  const long value = text ? std::strtol(text, &end, 10) : 0;
  if (!text || end == text) return 4;
  return static_cast<int>(value < 1 ? 1 : value > 100000 ? 100000 : value);
}

}  // namespace

MarkerManagerHooks& markerManagerHooks() {
  static MarkerManagerHooks hooks;
  return hooks;
}

unsigned CursorManApplyMask(int command) {
  switch (command) {
    case 39768:
      return kApplyPreemphasis;
    case 39769:
      return kApplyCopyProtection;
    case 39770:
      return kApplySerialCopy;
    case 5:
      return kApplyPreemphasis | kApplyCopyProtection | kApplySerialCopy;
    case 39766:
      return kApplyIsrcBy1;
    case 39773:
      return kApplyIsrcBy10;
    case 39774:
      return kApplyIsrcBy100;
    case 39775:
      return kApplyIsrcBy1000;
    case 39767:
      return kApplyIsrcCopy;
    default:
      return 0;
  }
}

void ShowMarkerManager(ProjektInfo* project, ProjektInfo* repaintProject, PlayListEntry* object,
                       unsigned mode) {
  if (!project) return;
  StoreObjectMusicalPositions(project, 0);
  if (g_open) return;
  auto run = markerManagerHooks().runDialog;
  if (!run || !shellHook().MainFrame()) return;
  const bool tempo = (mode & 0xFFFF) == 32;
  int32_t* filter = (mode & 1) ? &MainSettings.CDMarkerManager_FilterFlags : &MainSettings.Flags4;
  MarkerManager manager(project, repaintProject, object, tempo ? mode : 0, filter);
  g_open = true;
  run(manager, tempo ? kCursorManTempoTemplate : kCursorManTemplate);
  g_open = false;
  CreateUndoProjekt(project, 0, 0, 0, nullptr);
  NotifyMarkerChanged(project, nullptr, tempo ? 32 : 15);
}

MarkerManager::MarkerManager(ProjektInfo* project, ProjektInfo* repaintProject,
                             PlayListEntry* object, unsigned mode, int32_t* filterWord)
    : project_(project),
      repaint_(repaintProject),
      object_(object),
      mode_(mode),
      filter_(filterWord) {
  if (project_ && object_ && project_->pi_Kind == kProjektKindWave) {
    if (auto map = markerManagerHooks().mapPosByTimeStampRange) {
      const int64_t at = map(project_, object_->ple_Project, object_->ple_StartZeit);
      if (at >= 0) offset_ = at;
    }
  }
  if (project_) playPosition_ = project_->pi_RangeInfo.ri_Left;
}

std::string MarkerManager::caption() const {
  if (!object_) return {};
  char file[kPathBytes] = {};
  if (SampleInfo* sample = object_->ple_Sample) {
    const char* path = sample->si_Extension && sample->si_Extension->se_Path[0]
                           ? sample->si_Extension->se_Path
                           : sample->si_Name;
    const char* slash = std::strrchr(path, '/');
    std::snprintf(file, sizeof file, "%s", slash ? slash + 1 : path);
    SetFileExtension(file, ".wav", 1);
  }
  return std::string(LoadTextById(kTextAudioMarkerManager)) + " \"" + file + "\"";
}

bool MarkerManager::boxChecked(int control) const {
  for (const BoxBit& b : kFilterBoxes) {
    if (b.control == control) return !(static_cast<uint32_t>(filterWord()) & b.bit);
  }
  for (const BoxBit& b : kFollowBoxes) {
    if (b.control == control)
      return ((static_cast<uint32_t>(MainSettings.*b.word) & b.bit) != 0) == b.setWhenChecked;
  }
  if (control == kCmIgnoreTempoMarkers && project_)
    return project_->pi_Options & kOptionsIgnoreTempoMarkers;
  if (control == kCmHideTempoMarkers && project_)
    return project_->pi_Options & kOptionsHideTempoMarkers;
  if (control == kCmLargeLayout)
    return static_cast<uint32_t>(MainSettings.Flags4) & kFlags4LargeLayout;
  return false;
}

void MarkerManager::Open() { Rebuild(nullptr); }

bool MarkerManager::Shows(const MarkerListEntry* marker) const {
  if (object_) return true;
  const bool tempo = (marker->mle_KindFlags & kMarkerTempo) != 0;
  if (tempoMode()) return tempo;
  if (tempo) return false;
  return !(static_cast<uint32_t>(filterWord()) & MarkerFilterClass(marker));
}

void MarkerManager::lineText(const MarkerListEntry* marker, std::string& out) const {
  char type[kMarkerTypeTextBytes];
  char position[kMarkerTypeTextBytes];
  MarkerTypeText(marker, type);
  FormatSmpteProject(project_, marker->mle_Start + offset_, position);
  out = std::string(type) + "\t" + position + "\t" + nameOf(marker);
}

void MarkerManager::Rebuild(MarkerListEntry* select) {
  lines_.clear();
  selected_ = -1;
  if (!project_) return RefreshProperties();
  if (!select) select = static_cast<MarkerListEntry*>(project_->pi_CurrentEntry);
  for (ListNode* n = ListFirst(&project_->pi_Markers[0]); n; n = ListNext(n)) {
    MarkerListEntry* m = MarkerFromNode(n);
    if (!Shows(m)) continue;
    if (m == select) selected_ = static_cast<int>(lines_.size());
    lines_.push_back({{}, m});
    lineText(m, lines_.back().text);
  }
  RefreshProperties();
}

MarkerListEntry* MarkerManager::lineMarker(int index) const {
  if (index < 0 || index >= static_cast<int>(lines_.size())) return nullptr;
  MarkerListEntry* m = lines_[index].marker;
  return IsMarkerInList(project_, m, 0) ? m : nullptr;
}

MarkerListEntry* MarkerManager::selectedMarker() const { return lineMarker(selected_); }

void MarkerManager::RefreshProperties() {
  properties_ = {};
  MarkerListEntry* m = selectedMarker();
  if (!m) return;
  MarkerProperties& p = properties_;
  p.selected = true;
  p.name = nameOf(m);
  p.position = m->mle_Start + offset_;
  p.preemphasis = m->mle_KindFlags & kMarkerPreemphasis;
  p.copyProtection = m->mle_KindFlags & kMarkerCopyProtection;
  p.serialCopy = m->mle_KindFlags & kMarkerSerialCopy;
  if (m->mle_KindFlags & kMarkerCdTrack) {
    p.isrc.assign(m->mle_Isrc, strnlen(m->mle_Isrc, sizeof m->mle_Isrc));
    p.isrcEnabled = true;
  }
  if (!(m->mle_KindFlags & kMarkerTempo)) return;
  const uint32_t tempo = m->mle_TempoFlags;
  p.tempoKind = (tempo & kTempoMusical)     ? kCmBarMarker
                : (tempo & kTempoSignature) ? kCmSignatureMarker
                                            : kCmTempoMarker;
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", m->mle_Tempo);
  p.tempo = text;
  p.tempoWritable = p.tempoKind == kCmTempoMarker;
  p.beatsPerBar = std::to_string(m->mle_CueId);
  p.beatUnit = std::to_string(m->mle_Number2);
  p.beatsWritable = true;
  p.barPosition = static_cast<int64_t>(std::floor(
      barsToSamples(m->mle_BarPosition, 120, 44100, m->mle_CueId, m->mle_Number2) + 0.5));
  p.barPositionWritable = p.tempoKind == kCmBarMarker;
  p.interpolate = tempo & kTempoInterpolate;
  p.bypass = tempo & kTempoBypassed;
}

void MarkerManager::repaint() { RedrawProject(repaint_ ? repaint_ : project_, 1, 1); }

void MarkerManager::SelectLine(int index) {
  selected_ = index >= 0 && index < static_cast<int>(lines_.size()) ? index : -1;
  RefreshProperties();
}

void MarkerManager::ActivateLine(int index) {
  SelectLine(index);
  MarkerListEntry* m = selectedMarker();
  if (!m) return;
  SelectMarkerEntry(project_, m);
  playPosition_ = m->mle_Start;
  CenterDisplayOnPosition(project_, project_->pi_CurrentDisplay, m->mle_Start, 1, 1);
}

void MarkerManager::SetName(const char* text) {
  MarkerListEntry* m = selectedMarker();
  if (!m || !text) return;
  char name[kNameChars + 1];
  CopyTextCut(name, sizeof name, text);
  SetMarkerName(m, name);
  ApplyMarkerNameKind(m);
  MarkMarkersModified(project_);
  lineText(m, lines_[selected_].text);
  nameChanged_ = true;
  RefreshProperties();
}

void MarkerManager::NameFieldLeft() {
  if (!nameChanged_) return;
  nameChanged_ = false;
  repaint();
  NotifyMarkerChanged(project_, selectedMarker(), 3);
}

MarkerMove MarkerManager::MoveSelected(int64_t shownPosition) {
  MarkerListEntry* m = selectedMarker();
  if (!m) return MarkerMove::Invalid;
  int64_t pos = shownPosition - offset_;
  if (pos < 0) pos = 0;
  int64_t at = pos;
  const MarkerMove result = MoveMarkerChecked(project_, m, pos, 1, &at);
  if (result == MarkerMove::Moved) {
    repaint();
    playPosition_ = at;
    CenterDisplayOnPosition(project_, project_->pi_CurrentDisplay, at, 1, 1);
    Rebuild(m);
  } else {
    RefreshProperties();
  }
  return result;
}

void MarkerManager::DeleteSelected() {
  MarkerListEntry* m = selectedMarker();
  if (!m) return;
  const bool tempo = m->mle_KindFlags & kMarkerTempo;
  MarkerListEntry* inEffect = tempo ? FindTempoMarkerAt(project_, m->mle_Start) : nullptr;
  if (inEffect == m) inEffect = nullptr;
  MarkerListEntry* next = nullptr;
  for (int i = selected_ + 1; i < static_cast<int>(lines_.size()) && !next; ++i)
    next = lineMarker(i);
  DeleteMarker(project_, m, 0);
  project_->pi_CurrentEntry = nullptr;
  MarkMarkersModified(project_);
  SortMarkersAndNumberCDTracks(project_);
  if (tempo) {
    RecalcTempoMap(project_, 3, inEffect);
    FollowTempoMap(project_);
  }
  project_->pi_CurrentEntry = next;
  Rebuild(next);
  repaint();
}

void MarkerManager::DeleteAll() {
  if (!needProject(project_)) return;
  if (!(static_cast<uint32_t>(MainSettings.Flags3) & kFlags3DontAskDeleteAll)) {
    int askAgain = 1;
    const int answer =
        TwoReqId(kTextDeleteAllQuestion, kTextDeleteButton, kTextCancelButton, &askAgain, 0);
    if (!askAgain) setBit(MainSettings.Flags3, kFlags3DontAskDeleteAll, true);
    if (!answer) return;
  }
  if (project_->pi_MarkerCount[0] + project_->pi_MarkerCount[1] > 0) {
    MarkMarkersModified(project_);
    const bool tempo = tempoMode();
    DeleteMarkersInRange(project_, 0, project_->pi_Length, nullptr, tempo ? kMarkerTempo : ~0u, 1,
                         0, tempo ? 0 : kMarkerTempo, 0, static_cast<uint32_t>(filterWord()));
    CreateUndoProjekt(project_, kTextDeleteMarkers, 0, 0, nullptr);
  }
  Rebuild(nullptr);
}

MarkerListEntry* MarkerManager::NewMarker(int tempoKind) {
  if (!needProject(project_)) return nullptr;
  MarkerListEntry* m = nullptr;
  if (tempoMode()) {
    const unsigned flags = tempoKind == kCmBarMarker         ? 0x210
                           : tempoKind == kCmSignatureMarker ? 0x240
                                                             : 0x200;
    m = insertTempoMarker(project_, flags);
  } else {
    m = SetMarkerAtPosition(project_, -1, 0, 0, -1, nullptr);
  }
  if (!m) return nullptr;
  MarkMarkersModified(project_);
  repaint();
  Rebuild(m);
  NotifyMarkerChanged(project_, m, 1);
  return m;
}

MarkerListEntry* MarkerManager::NewCdMark(unsigned kind) {
  if (!needProject(project_) || kind > 2) return nullptr;
  const int64_t rate = CdRate(project_);
  int64_t pos = project_->pi_RangeInfo.ri_Left;
  if (kind == 0) {
    pos = SnapToCDFrame(project_, pos, 0);
    for (int step = 0; step < 19 && !CheckCdTrackSpacing(project_, nullptr, pos, 0); ++step) {
      pos += 4 * rate;
      if (pos >= project_->pi_Length) pos = 0;
    }
  } else {
    pos = SnapToCDFrame(project_, pos + rate / 25, kind == 2);
  }
  MarkerListEntry* m = nullptr;
  if (!InsertCDMarker(project_, kind, "", pos, &m)) return nullptr;
  CreateUndoProjekt(project_, kTextCreateMarker, 0, 0, nullptr);
  MarkMarkersModified(project_);
  Rebuild(m);
  return m;
}

void MarkerManager::PlayMarker() {
  const MarkerManagerHooks& h = markerManagerHooks();
  if (!needProject(project_)) return;
  if (h.setPlayCursor) h.setPlayCursor(project_, playPosition_, 3, -1);
  if (h.isPlaying && h.isPlaying()) {
    if (h.stopPlayback) h.stopPlayback(17);
  } else if (h.startPlayback) {
    h.startPlayback(project_);
  }
}

void MarkerManager::PlayLoop() {
  if (!needProject(project_)) return;
  RangeInfo& range = project_->pi_RangeInfo;
  int64_t left = range.ri_Left - msToSamples(project_, MainSettings.PreRollMillis);
  int64_t right = range.ri_Right + msToSamples(project_, MainSettings.PostRollMillis);
  const RangeInfo before = range;
  range.ri_Left = left < 0 ? 0 : left;
  range.ri_Right = right > project_->pi_Length ? project_->pi_Length : right;
  MarkWaveRangeChanged(project_, before);
  UpdatePositionDisplays(project_, range.ri_Left, 0, 0);
  repaint();
  PlayMarker();
}

void MarkerManager::SetCdFlag(int control, bool checked) {
  MarkerListEntry* m = selectedMarker();
  if (!m) return;
  const uint32_t bit = control == kCmPreemphasis      ? kMarkerPreemphasis
                       : control == kCmCopyProtection ? kMarkerCopyProtection
                       : control == kCmSerialCopy     ? kMarkerSerialCopy
                                                      : 0;
  if (!bit) return;
  m->mle_KindFlags = checked ? m->mle_KindFlags | bit : m->mle_KindFlags & ~bit;
  MarkMarkersModified(project_);
  RefreshProperties();
}

namespace {

// The field's text checked as an ISRC into code (13 bytes); false after
// text 402.
bool checkIsrcField(const char* text, char* code) {
  const size_t length = text ? std::strlen(text) : 0;
  bool valid = length <= 12;
  if (valid) {
    std::memcpy(code, text ? text : "", length + 1);
    valid = CheckIsrc(code) != 0;
  }
  if (!valid) {
    MessageBoxText(FormatTextArgs(LoadTextById(kTextIllegalIsrc), {""}).c_str(),
                   kMbOk | kMbIconWarning);
  }
  return valid;
}

}  // namespace

bool MarkerManager::StoreIsrc(const char* text) {
  MarkerListEntry* m = selectedMarker();
  if (!m || !(m->mle_KindFlags & kMarkerCdTrack)) return true;
  char code[13];
  if (!checkIsrcField(text, code)) {
    RefreshProperties();
    return false;
  }
  if (std::strcmp(code, m->mle_Isrc) != 0) {
    std::memcpy(m->mle_Isrc, code, sizeof code);
    MarkMarkersModified(project_);
  }
  RefreshProperties();
  return true;
}

bool MarkerManager::CanClose(const char* isrcField) {
  MarkerListEntry* m = selectedMarker();
  if (!m || !(m->mle_KindFlags & kMarkerCdTrack)) return true;
  return StoreIsrc(isrcField);
}

bool MarkerManager::SelectNeighbourTrack(bool next, const char* isrcField) {
  if (!CanClose(isrcField)) return false;
  const int count = static_cast<int>(lines_.size());
  for (int i = selected_ + (next ? 1 : -1); i >= 0 && i < count; i += next ? 1 : -1) {
    MarkerListEntry* m = lineMarker(i);
    if (m && (m->mle_KindFlags & kMarkerCdTrack)) {
      SelectLine(i);
      break;
    }
  }
  return true;
}

bool MarkerManager::MoveCdTrack(bool later) {
  if (!project_ || project_->pi_Kind != kProjektKindVip || busy_) return false;
  MarkerListEntry* track = nullptr;
  for (int i = selected_; i >= 0 && !track; --i) {
    MarkerListEntry* m = lineMarker(i);
    if (m && (m->mle_KindFlags & kMarkerCdTrack)) track = m;
  }
  if (!track) return false;
  auto neighbour = [&](bool after) -> MarkerListEntry* {
    for (ListNode* n = after ? ListNext(&track->mle_Node) : ListPrev(&track->mle_Node); n;
         n = after ? ListNext(n) : ListPrev(n)) {
      if (MarkerFromNode(n)->mle_KindFlags & kMarkerCdTrack) return MarkerFromNode(n);
    }
    return nullptr;
  };
  MarkerListEntry* other = neighbour(later);
  auto move = markerServiceHooks().moveCDTrackRange;
  if (!other || !move) return false;
  const int64_t start = track->mle_Start;
  const int64_t otherPosition = other->mle_Start;
  int64_t end, destination;
  if (later) {
    end = GetNextCDTrackStart(project_, start, nullptr, 1);
    destination = GetNextCDTrackStart(project_, otherPosition, nullptr, 3);
  } else {
    end = GetNextCDTrackStart(project_, start, nullptr, 3);
    destination = otherPosition;
  }
  busy_ = true;
  const int moved = move(project_, start, end, destination);
  busy_ = false;
  if (!moved) return false;
  if (auto f = markerManagerHooks().setPlayCursor) f(project_, otherPosition, 3, -1);
  CenterDisplayOnPosition(project_, -1, otherPosition, 0, 0);
  RedrawProject(project_, 1, 1);
  Rebuild(IsMarkerInList(project_, other, 0) ? other : nullptr);
  return true;
}

void MarkerManager::ShowToc() {
  if (!needProject(project_)) return;
  if (auto f = markerServiceHooks().showTocText) f(project_);
}

std::string MarkerManager::MarkerListText(const std::string& date) const {
  std::string out;
  char path[kPathBytes] = {};
  if (project_) GetProjectFilePathBuf(project_, path, sizeof path, 0);
  out += std::string(GetProductTitleText()) + " - Marker List   \t\t\t" + date + "\r\n";
  out += std::string("Project: \"") + path + "\"\r\n\r\n";
  const std::string stars(57, '*');
  out += stars + "\r\nType\tStart Time\tName\r\n" + stars + "\r\n\r\n";
  if (!project_) return out;
  for (ListNode* n = ListFirst(&project_->pi_Markers[0]); n; n = ListNext(n)) {
    MarkerListEntry* m = MarkerFromNode(n);
    if (!Shows(m)) continue;
    char type[kMarkerTypeTextBytes];
    char position[kMarkerTypeTextBytes];
    MarkerTypeText(m, type);
    FormatSmpteProject(project_, m->mle_Start + offset_, position);
    out += std::string(type) + " \t" + position + " \t" + nameOf(m) + "\r\n";
  }
  return out;
}

int MarkerManager::ExportMarkerList() {
  auto open = markerManagerHooks().openExportTextFile;
  std::string path;
  if (!needProject(project_) || !open || !open(project_, path)) return 0;
  const std::string text = plat::utf8ToCp1252(MarkerListText(localShortDate()));
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.close();
  if (!file) {
    plat::log(plat::LogLevel::Error, "Marker list export: cannot write %s", path.c_str());
    return 0;
  }
  if (auto shell = markerManagerHooks().openWithShell) shell(path);
  return 1;
}

void MarkerManager::SetBox(int control, bool checked) {
  for (const BoxBit& b : kFilterBoxes) {
    if (b.control == control && filter_) {
      setBit(*filter_, b.bit, !checked);
      return Rebuild(selectedMarker());
    }
  }
  for (const BoxBit& b : kFollowBoxes) {
    if (b.control == control) {
      setBit(MainSettings.*b.word, b.bit, checked == b.setWhenChecked);
      if (control == 4248 && !checked)
        StoreObjectMusicalPositions(project_, kMusicalPositionsUnfollowed);
      return;
    }
  }
  if (!project_) return;
  if (control == kCmIgnoreTempoMarkers || control == kCmHideTempoMarkers) {
    const uint32_t bit =
        control == kCmIgnoreTempoMarkers ? kOptionsIgnoreTempoMarkers : kOptionsHideTempoMarkers;
    project_->pi_Options = checked ? project_->pi_Options | bit : project_->pi_Options & ~bit;
    if (control == kCmIgnoreTempoMarkers) {
      RecalcTempoMap(project_, 0, nullptr);
      FollowTempoMap(project_);
    }
    RedrawProject(project_, 1, 1);
    if (control == kCmIgnoreTempoMarkers) Rebuild(selectedMarker());
  } else if (control == kCmLargeLayout) {
    setBit(MainSettings.Flags4, kFlags4LargeLayout, checked);
  } else if (control == kCmInterpolate || control == kCmBypass) {
    MarkerListEntry* m = selectedMarker();
    if (!m || !(m->mle_KindFlags & kMarkerTempo)) return;
    const uint32_t bit = control == kCmInterpolate ? kTempoInterpolate : kTempoBypassed;
    m->mle_TempoFlags = checked ? m->mle_TempoFlags | bit : m->mle_TempoFlags & ~bit;
    tempoChanged(m, 15);
  }
}

void MarkerManager::ApplyToAllTracks(unsigned mask, bool preemphasis, bool copyProtection,
                                     bool serialCopy, const char* isrcField) {
  if (!project_) return;
  char base[13] = {};
  bool isrcUsable = false;
  if (mask & 0x1F) isrcUsable = checkIsrcField(isrcField, base);
  const int step = (mask & kApplyIsrcBy1000)  ? 1000
                   : (mask & kApplyIsrcBy100) ? 100
                   : (mask & kApplyIsrcBy10)  ? 10
                                              : 1;
  auto put = [](MarkerListEntry* m, uint32_t bit, bool on) {
    m->mle_KindFlags = on ? m->mle_KindFlags | bit : m->mle_KindFlags & ~bit;
  };
  bool trackTouched = false;
  int64_t tracksBefore = 0;
  for (ListNode* n = ListFirst(&project_->pi_Markers[0]); n; n = ListNext(n)) {
    MarkerListEntry* m = MarkerFromNode(n);
    if (mask & kApplyCopyProtection) put(m, kMarkerCopyProtection, copyProtection);
    if (mask & kApplySerialCopy) put(m, kMarkerSerialCopy, serialCopy);
    if (mask & kApplyPreemphasis) put(m, kMarkerPreemphasis, preemphasis);
    if ((m->mle_KindFlags & kMarkerCdTrack) && (mask & 0x1F) && isrcUsable) {
      std::memcpy(m->mle_Isrc, base, sizeof base);
      if ((mask & 0xF) && base[0]) {
        int64_t number = std::strtoll(base + 5, nullptr, 10) + tracksBefore * step;
        number %= 10000000;
        char digits[24];
        std::snprintf(digits, sizeof digits, "%07" PRId64, number);
        std::memcpy(m->mle_Isrc + 5, digits, 8);
      }
      trackTouched = true;
    }
    if (m->mle_KindFlags & kMarkerCdTrack) ++tracksBefore;
    MarkMarkersModified(project_);
  }
  if (trackTouched) NotifyMarkerChanged(project_, nullptr, 15);
  RefreshProperties();
}

void MarkerManager::tempoChanged(MarkerListEntry* marker, int hint) {
  MarkMarkersModified(project_);
  RecalcTempoMap(project_, 1, marker);
  FollowTempoMap(project_);
  RedrawProject(project_, 1, 1);
  NotifyMarkerChanged(project_, marker, hint);
  Rebuild(marker);
}

void MarkerManager::SetTempoKind(int control, bool checked) {
  MarkerListEntry* m = selectedMarker();
  if (!m) return;
  const bool tempo = m->mle_KindFlags & kMarkerTempo;
  if (control == kCmTempoMarker) {
    if (!checked) {
      m->mle_KindFlags &= ~kMarkerTempo;
    } else if (!tempo) {
      setTempoMarkerFields(project_, m, 0);
    } else {
      m->mle_TempoFlags &= ~(kTempoMusical | kTempoSignature);
    }
  } else if (control == kCmSignatureMarker) {
    if (!checked) {
      m->mle_TempoFlags &= ~kTempoSignature;
    } else if (!tempo || !(m->mle_TempoFlags & kTempoSignature)) {
      setTempoMarkerFields(project_, m, kTempoSignature);
    }
  } else if (control == kCmBarMarker) {
    if (checked) {
      setTempoMarkerFields(project_, m, kTempoMusical);
    } else {
      m->mle_TempoFlags &= ~kTempoMusical;
    }
  } else {
    return;
  }
  tempoChanged(m, control == kCmBarMarker ? 4 : 15);
}

void MarkerManager::StoreTempo(const char* text) {
  MarkerListEntry* m = selectedMarker();
  if (!m || !(m->mle_KindFlags & kMarkerTempo) || !properties_.tempoWritable) return;
  double tempo = text ? std::strtod(text, nullptr) : 0;
  if (!(tempo >= 1) || !std::isfinite(tempo)) tempo = 120.0;
  m->mle_Tempo = tempo;
  tempoChanged(m, 15);
}

void MarkerManager::StoreBeats(const char* beatsPerBar, const char* beatUnit) {
  MarkerListEntry* m = selectedMarker();
  if (!m || !(m->mle_KindFlags & kMarkerTempo)) return;
  m->mle_CueId = parseBeats(beatsPerBar);
  m->mle_Number2 = parseBeats(beatUnit);
  int32_t perBar = 0;
  int32_t unit = 0;
  pairBefore(project_, m, perBar, unit);
  const bool differs =
      !(m->mle_TempoFlags & kTempoSignature) && (perBar != m->mle_CueId || unit != m->mle_Number2);
  m->mle_TempoFlags = differs ? m->mle_TempoFlags | kTempoSignatureDiffers
                              : m->mle_TempoFlags & ~kTempoSignatureDiffers;
  tempoChanged(m, 15);
}

void MarkerManager::StoreBarPosition(int64_t samples) {
  MarkerListEntry* m = selectedMarker();
  if (!m || !(m->mle_KindFlags & kMarkerTempo) || !(m->mle_TempoFlags & kTempoMusical)) return;
  const double bar = barsToSamples(1, 120, 44100, m->mle_CueId, m->mle_Number2);
  if (bar <= 0) return;
  m->mle_BarPosition = static_cast<double>(samples) / bar;
  tempoChanged(m, 15);
}
