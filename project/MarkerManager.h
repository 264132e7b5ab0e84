// The marker manager: the list of a project's markers with their
// properties, CD index settings, tempo marker settings and the marker list
// export, as the marker manager dialog `CCursorMan` shows and edits them.
//
// MarkerManager holds the dialog's state (the lines it lists, the
// selection, the mode and filter word) and runs the operations of its
// controls; the window (project/ui, installed through MarkerManagerHooks)
// shows the lines and fields, routes keys and clicks to these calls and
// rebuilds its view from lines() and properties() after each. Without an
// installed window, ShowMarkerManager does nothing.
//
// Main thread only; at most one manager is open at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ProjectRecords.h"
#include "project/MarkerLists.h"

// Dialog templates and the messages the window answers.
constexpr int kCursorManTemplate = 131;
constexpr int kCursorManTempoTemplate = 2181;
constexpr uint32_t kCursorManRebuildMessage = 1139;
constexpr uint32_t kCursorManRefreshMessage = 1168;  // unless a refresh is suppressed

// Mode word bits.
constexpr unsigned kCursorManTempoModeBits = 0x20 | 0x4;
constexpr unsigned kCursorManFocusOnShow = 0x10000;

// Control ids with a state the model answers for.
enum CursorManControl : int {
  kCmName = 101,
  kCmPosition = 102,
  kCmIsrc = 104,
  kCmList = 112,
  kCmCopyProtection = 484,
  kCmPreemphasis = 485,
  kCmSerialCopy = 486,
  kCmTempo = 201,
  kCmBeatsPerBar = 179,
  kCmBeatUnit = 106,
  kCmBarPosition = 140,
  kCmBarMarker = 3901,
  kCmTempoMarker = 3902,
  kCmSignatureMarker = 3903,
  kCmInterpolate = 3904,
  kCmBypass = 3905,
  kCmIgnoreTempoMarkers = 3906,
  kCmHideTempoMarkers = 3907,
  kCmLargeLayout = 3993,
};

// Mode masks of ApplyToAllTracks (popup "POPUP_CURSORMAN_APPLY" and the
// ISRC numbering commands).
constexpr unsigned kApplyIsrcBy1 = 1;
constexpr unsigned kApplyIsrcBy10 = 2;
constexpr unsigned kApplyIsrcBy100 = 4;
constexpr unsigned kApplyIsrcBy1000 = 8;
constexpr unsigned kApplyIsrcCopy = 16;
constexpr unsigned kApplyPreemphasis = 32;
constexpr unsigned kApplyCopyProtection = 64;
constexpr unsigned kApplySerialCopy = 128;
// The mask of a popup or numbering command id; 0 for other ids.
unsigned CursorManApplyMask(int command);

class MarkerManager;

// What the engine tier needs of the window, the transport and the shell.
struct MarkerManagerHooks {
  // Runs the dialog modally over `manager` with the template; the window
  // calls Open() when it is shown.
  void (*runDialog)(MarkerManager& manager, int templateId) = nullptr;
  // Transport.
  bool (*isPlaying)() = nullptr;
  void (*setPlayCursor)(ProjektInfo*, int64_t pos, unsigned flags, int track) = nullptr;
  void (*stopPlayback)(unsigned flags) = nullptr;
  // Prepares and starts playback of the project with its play-mode bit
  // 0x400000 cleared.
  void (*startPlayback)(ProjektInfo*) = nullptr;
  // The export file: true with its path when it was made for writing.
  bool (*openExportTextFile)(ProjektInfo*, std::string& path) = nullptr;
  void (*openWithShell)(const std::string& path) = nullptr;
  // The local date in the short date format.
  std::string (*shortDate)() = nullptr;
  // The position in `other` that a wave project's time stamp maps to; -1
  // outside.
  int64_t (*mapPosByTimeStampRange)(ProjektInfo* wave, ProjektInfo* other, int64_t pos) = nullptr;
};
MarkerManagerHooks& markerManagerHooks();

// Opens the marker manager (see the class) over the project's markers, or
// over the markers of an object's source audio; mode low word 32 opens the
// tempo marker manager, mode bit 1 uses the CD mode's filter word. Records
// an undo step and tells the marker views afterwards. Nothing happens while
// a manager is open, without a project or without a main window.
void ShowMarkerManager(ProjektInfo* project, ProjektInfo* repaintProject, PlayListEntry* object,
                       unsigned mode);

// The state shown in the property controls for the selected marker.
struct MarkerProperties {
  bool selected = false;
  std::string name;
  int64_t position = 0;  // shown position
  bool preemphasis = false, copyProtection = false, serialCopy = false;
  std::string isrc;
  bool isrcEnabled = false;
  int tempoKind = kCmTempoMarker;  // kCmTempoMarker, kCmSignatureMarker or kCmBarMarker
  std::string tempo, beatsPerBar, beatUnit;
  bool tempoWritable = false, beatsWritable = false, barPositionWritable = false;
  int64_t barPosition = 0;  // samples at 120 bpm, 44100 Hz
  bool interpolate = false, bypass = false;
};

struct MarkerManagerLine {
  std::string text;  // "%s\t%s\t%s": type, position, name
  MarkerListEntry* marker;
};

class MarkerManager {
 public:
  MarkerManager(ProjektInfo* project, ProjektInfo* repaintProject, PlayListEntry* object,
                unsigned mode, int32_t* filterWord);

  ProjektInfo* project() const { return project_; }
  bool tempoMode() const { return (mode_ & kCursorManTempoModeBits) != 0; }
  bool audioManager() const { return object_ != nullptr; }
  unsigned mode() const { return mode_; }
  int32_t filterWord() const { return filter_ ? *filter_ : 0; }
  int64_t displayOffset() const { return offset_; }
  int64_t playPosition() const { return playPosition_; }
  bool busy() const { return busy_; }

  const std::vector<MarkerManagerLine>& lines() const { return lines_; }
  int selection() const { return selected_; }
  MarkerListEntry* selectedMarker() const;  // null unless still in list 0
  const MarkerProperties& properties() const { return properties_; }

  // Caption of an audio marker manager ("" otherwise).
  std::string caption() const;
  // Check state of a filter box (3986, 3991, 3987-3990), a tempo option
  // (3906, 3907, 4248-4252) or the large-layout box 3993.
  bool boxChecked(int control) const;

  // Opening, and messages 1139 and 1168: rebuilds the list, selecting
  // `select` (null: the project's current entry), and refreshes.
  void Open();
  void Rebuild(MarkerListEntry* select = nullptr);
  void RefreshProperties();
  bool Shows(const MarkerListEntry* marker) const;

  // List 112: a new selection; a double click also selects the marker in
  // the project and scrolls the display to it.
  void SelectLine(int index);
  void ActivateLine(int index);

  // Name 101: every change; leaving it.
  void SetName(const char* text);
  void NameFieldLeft();
  // Position 102 left with a shown position.
  MarkerMove MoveSelected(int64_t shownPosition);

  void DeleteSelected();  // 166 and the Delete key
  void DeleteAll();       // 167
  // 168; tempoKind is the checked one of 3901, 3902, 3903.
  MarkerListEntry* NewMarker(int tempoKind);
  // 170, 171, 172: kind 0 track, 1 sub index, 2 pause.
  MarkerListEntry* NewCdMark(unsigned kind);
  void PlayMarker();  // 173
  void PlayLoop();    // 174
  // 485, 484, 486.
  void SetCdFlag(int control, bool checked);
  // ISRC 104 left: true when valid (stored); false after text 402, the
  // field then shows the old code (properties().isrc).
  bool StoreIsrc(const char* text);
  // OK, Cancel and close: false (after text 402) when the selected track's
  // ISRC field is invalid, so the manager stays open.
  bool CanClose(const char* isrcField);
  // Up and Down in the name and ISRC fields: stores the ISRC field, then
  // selects the previous or next CD track mark's line. False when the ISRC
  // was refused.
  bool SelectNeighbourTrack(bool next, const char* isrcField);
  // 688 (earlier) and 114 (later), virtual projects only.
  bool MoveCdTrack(bool later);
  // 3: the project's CD table of contents.
  void ShowToc();
  // 685: 1 when the list was written.
  int ExportMarkerList();
  std::string MarkerListText(const std::string& date) const;
  // Filter boxes, tempo options, large layout: a box was clicked.
  void SetBox(int control, bool checked);
  // Popup and numbering commands; the check states of 485, 484, 486 and the
  // ISRC field's text.
  void ApplyToAllTracks(unsigned mask, bool preemphasis, bool copyProtection, bool serialCopy,
                        const char* isrcField);
  // Tempo settings: 3901-3903 radio clicks, fields 201, 179 and 106, 140.
  void SetTempoKind(int control, bool checked);
  void StoreTempo(const char* text);
  void StoreBeats(const char* beatsPerBar, const char* beatUnit);
  void StoreBarPosition(int64_t samples);

 private:
  MarkerListEntry* lineMarker(int index) const;
  void repaint();
  void tempoChanged(MarkerListEntry* marker, int hint);
  void lineText(const MarkerListEntry* marker, std::string& out) const;

  ProjektInfo* project_;
  ProjektInfo* repaint_;
  PlayListEntry* object_;
  unsigned mode_;
  int32_t* filter_;
  int64_t offset_ = 0;
  std::vector<MarkerManagerLine> lines_;
  int selected_ = -1;
  int64_t playPosition_ = 0;
  bool busy_ = false;
  bool nameChanged_ = false;
  MarkerProperties properties_;
};
