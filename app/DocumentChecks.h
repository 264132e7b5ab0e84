// The checks, predicates and patterns that the project document's command
// and update handlers share: whether an edit may touch a project's audio
// destructively, whether a project is write-protected, how many objects are
// selected (with a short-lived cache for the update handlers, which ask the
// same question for every menu item), and the brackets a long operation
// runs in (processing flags, the input-monitoring pause, the undo group).
//
// Every function takes the document's project, which may be null (nothing
// to do) unless a comment says otherwise. Messages are the program's text
// ids, shown as plain warning boxes.
//
// Main thread only.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/DocumentServices.h"
#include "platform/ui/frame/CommandTarget.h"

struct ProjektInfo;

// pi_State: write protection (0x10 protects an HD wave project's files)
// and the override that lets a protected project's sample files be
// reopened for writing.
constexpr uint32_t kPiStateWriteProtected = 0x30, kPiStateFilesProtected = 0x10,
                   kPiStateProtectionOverride = 0x8000000;
// pi_Flags: a MIDI project, a MIDI-derived one (the extended test uses both).
constexpr uint32_t kPiFlagMidi = 0x8, kPiFlagMidiAny = 0x8008;

// Texts.
constexpr uint32_t kTextNotInMidiProjects = 19143, kTextReadOnlyProjectInfo = 21369,
                   kTextDestructiveWaveOnly = 21254, kTextVipSourcesProtected = 605;

// CountSelectedObjects flags: only objects with a source, leave out MIDI
// sources, and the cached question (256, 264 and 280 have a slot each).
constexpr unsigned kCountWithSource = 0x10, kCountNoMidi = 0x8, kCountCached = 0x100;
constexpr uint32_t kSelectionCacheMs = 500;

// "Flags" bit 0x80 of the main settings: update handlers act only while it
// is set (the settings load always sets it).
bool DocumentUpdatesEnabled();
// Multitrack recording runs: the commands marked "not while recording"
// are disabled.
bool RecordingRuns();

// The project kinds the checks tell apart.
bool IsWaveProject(const ProjektInfo* p);
bool IsVip(const ProjektInfo* p);
bool IsWaveModeVip(const ProjektInfo* p);
bool IsHdWaveProject(const ProjektInfo* p);
bool HasContent(const ProjektInfo* p);
bool RangeEmpty(const ProjektInfo* p);
// An HD wave project whose files are protected (bit 0x10) without the
// override.
bool FilesProtected(const ProjektInfo* p);

int IsMidiProject(ProjektInfo* project, int vipGivesFalse, int extended);
int CheckDestructiveEdit(ProjektInfo* project, int allowWaveVip);
void EnableForWaveEdit(ProjektInfo* project, plat::CommandUi* ui, int allowWaveVip);
void EnableUnlessWriteProtected(ProjektInfo* project, plat::CommandUi* ui);
void EnableForWaveProject(ProjektInfo* project, plat::CommandUi* ui, int allowWaveVip);
int CheckProjectWritable(ProjektInfo* project, int showMessage, int skipObjectCheck);
int CheckVipSourcesWritable(ProjektInfo* project);
int CountSelectedObjects(ProjektInfo* project, unsigned flags);
// Clears the selection-count cache and the document's second 500 ms cache
// (idle processing calls it on every key and mouse button).
void InvalidateSelectionCountCache();
// The reset flag of the document's second two-slot cache; its owner clears
// it once it has recomputed.
std::atomic<int>& SecondDocumentCacheReset();
int CountMidiObjects(ProjektInfo* project);
void EnableForObjectProcessing(ProjektInfo* project, plat::CommandUi* ui);
int CountStereoObjects(ProjektInfo* project);
void EnableForStereoProcessing(ProjektInfo* project, plat::CommandUi* ui);
void EnableIfObjectsSelected(ProjektInfo* project, plat::CommandUi* ui, int refreshLast);
void EnableForVip(ProjektInfo* project, plat::CommandUi* ui, int excludeWaveVip);
void EnableForTrackRange(ProjektInfo* project, plat::CommandUi* ui, int orCurrentTrack);
void EnableForClipPaste(ProjektInfo* project, plat::CommandUi* ui);
int AnyProjectHasMidi();
int HasRangeNoMidi(ProjektInfo* project);
int HasEditableRange(ProjektInfo* project);
int HasWritableRange(ProjektInfo* project);
int CopyWaveRangeToClip(ProjektInfo* project);
int CanSplitStereo(ProjektInfo* project);

// What the checks need of parts that come later (the wave clipboard copy of
// the edit operations) stands in app/DocumentServices.h.

// The VIP's current track when it is one of its tracks, else 0.
int GetCurrentTrackIndex(ProjektInfo* project);

// The remembered last selected object of EnableIfObjectsSelected.
struct PlayListEntry;
extern PlayListEntry* LastSelectedObject;

// The global processing flags: running, the processing-continues flag
// (processingCancelState().goOn, which the abort window clears) and the
// silent flag.
extern std::atomic<int> ProcessingRuns;
extern std::atomic<int> ProcessingSilent;

// The processing bracket: both flags 1 (and silent when asked) for the
// lifetime; afterwards the continues flag is 1 again and the others are
// clear. result() reads the continues flag as the operation left it.
class ProcessingBracket {
 public:
  explicit ProcessingBracket(bool silent = false);
  ~ProcessingBracket();
  ProcessingBracket(const ProcessingBracket&) = delete;
  ProcessingBracket& operator=(const ProcessingBracket&) = delete;
  int result() const;
};

// The input-monitoring pause: a VIP with input monitoring on has its
// monitoring devices closed for the lifetime; they reopen (at the
// project's rate) when the project is still a listed VIP, also when the
// operation leaves by an exception.
class InputMonitoringPause {
 public:
  explicit InputMonitoringPause(ProjektInfo* project);
  ~InputMonitoringPause();
  InputMonitoringPause(const InputMonitoringPause&) = delete;
  InputMonitoringPause& operator=(const InputMonitoringPause&) = delete;
  bool paused() const { return project_ != nullptr; }

 private:
  ProjektInfo* project_ = nullptr;
};
// The guard's action: reopens input monitoring of *holder when it is
// still a listed VIP and monitoring is on.
void ReopenInputMonitoring(ProjektInfo** holder);
// "Input monitoring on" of the record set-up.
bool InputMonitoringOn();

// Undo codes of document commands: 0x100000 plus the command id (the
// command's own text names the step).
constexpr int UndoCodeForCommand(int command) { return 0x100000 + command; }

// The undo group: the outermost bracket on a project writes one undo step
// (CreateUndoProjekt with its code, flags 0 and its merge key) when it
// closes; nested brackets on the same project only count.
class UndoBracket {
 public:
  UndoBracket(ProjektInfo* project, int undoCode, int mergeKey = 0);
  ~UndoBracket();
  UndoBracket(const UndoBracket&) = delete;
  UndoBracket& operator=(const UndoBracket&) = delete;
  bool outermost() const { return outermost_; }

 private:
  ProjektInfo* project_;
  int code_, mergeKey_;
  bool outermost_ = false;
};
// The open undo groups of a project (0 when none).
int UndoBracketDepth(const ProjektInfo* project);
