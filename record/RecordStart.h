// The record start and stop of a recording into an arrangement (VIP): the
// record run-time state, the track and unit helpers the start, the stop and
// the record dialog share, StartRecording and StopRecording with the keep
// or discard of the takes, and the record pause.
//
// Every record-armed audio track of the VIP records on its input (mono
// tracks on the left or right channel, stereo tracks on both). A track
// whose record project (record/RecordProjects.h) is open or lies in the
// record folder, with the recording's mode, rate, width and folder,
// records on behind that project's wave file; otherwise the take goes into
// a new file named by MakeTakeFileName in the record folder. A track set to
// record into RAM gets a RAM wave project (".rap") instead of a file.
//
// The stop asks whether the takes are kept (a hook; unset: kept). Kept: a
// record project recorded into grows, a new take file becomes an HD wave
// project with its ".HDP" record project file, and the object of each take
// (over the frames this recording added) is placed on its track at the
// common start of all units, replacing what lay under it; each take gets a
// "Take" range with the next take number in its record project, and the
// kept takes are one undo step "Aufnahme". Discarded: a record project's
// file gets its earlier data and header back byte for byte, new take files
// are deleted.
//
// In VIP record mode the punch decision of record/PunchRecording.h keeps
// only the punched parts of each take (one per pass of a loop recording,
// each at its punch-in). Playback along with the recording is started and
// stopped through the hooks below. A compressed record format
// (record/RecordFormat.h) records each take as a wave file that a kept take
// is encoded from. MIDI takes and the record display are not part of it
// yet.
//
// Main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

struct ProjektInfo;
struct SampleInfo;
struct InputDeviceEntry;
struct PlayListEntry;

// StartRecording's flags.
constexpr int kStartNoRecordDisplay = 0x200;
constexpr int kStartFromRecordDialog = 0x400;
constexpr int kStartKeepSyncOffset = 0x800;
constexpr int kStartNeverPlayInstead = 0x1000;
constexpr int kStartReportInputErrors = 0x80;

// The audio record channels a recording may use (a stereo track counts two).
constexpr int kMaxRecordChannels = 16;

// The record run-time state beside that of record/RecordState.h.
extern int RecordDialogOpen;
extern int KeepTakeQueryOpen;
// timeGetTime ticks of the pause toggles: even positions on, odd off.
extern std::vector<uint32_t> RecordPauseTimes;
// The global punch range of this start (punch-out -1: none); read by the
// engine's punch range on any thread.
extern std::atomic<int64_t> RecordPunchIn;
extern std::atomic<int64_t> RecordPunchOut;
extern int RecordTrackCount;
extern int RecordStartCount;
extern uint32_t RecordStartTick;
// The common start the stop places the objects at (-1: none; a unit
// updated by itself uses its own start).
extern int64_t RecordCommonStart;
// The rate the low-latency driver really runs a recording at (0: none yet).
extern int32_t AsioRecordRate;

// What the record start and stop need of the record dialogs and of the
// transport. Unset: the keep-take question keeps the takes (headless), no
// no-record-track question is asked (Weiter), playback calls do nothing.
struct RecordStartHooks {
  // The keep-take question of a stop; bit 0x1 keep.
  int (*keepTakeQuery)(ProjektInfo* project, int queryMidi) = nullptr;
  // Query 324 (no record track armed): 1 go on (Weiter), 0 cancel; *showAgain
  // is cleared when the user unticked the show-again box.
  int (*noRecordTrackQuery)(int* showAgain) = nullptr;
  // Playback of the project, and StopPlayback with the engine's flags.
  int (*startPlayback)(ProjektInfo* project, int flags) = nullptr;
  void (*stopPlayback)(ProjektInfo* project, int flags) = nullptr;
  int (*playbackRunning)() = nullptr;
  // The play position of the project (unset: its range's left edge).
  int64_t (*playPosition)(ProjektInfo* project) = nullptr;
  // The MIDI inputs of the project's MIDI record tracks, mode 16 (18 with
  // playback): -1 an input cannot be opened, 1 opened, 0 none (unset: 0,
  // no MIDI takes are recorded).
  int (*openMidiRecordInputs)(ProjektInfo* project, int mode) = nullptr;
  // The MIDI recording on the opened inputs: started (mode 16, 18 with
  // playback; 24 prepares for the sync start), stopped (drain 0 keeps the
  // last input for the finish), finished with the keep result, the inputs
  // closed; the record timer's step (code 0, 40 at the range end, 96 at a
  // punch-out); whether the MIDI recording reached its punch-in (it then
  // counts as a take for the keep question). Unset: no MIDI recording.
  int (*beginMidiRecording)(ProjektInfo* project, int mode) = nullptr;
  int (*endMidiRecording)(ProjektInfo* project, int drain) = nullptr;
  int (*finishMidiRecording)(ProjektInfo* project, int keep) = nullptr;
  int (*closeMidiRecordInputs)(ProjektInfo* project) = nullptr;
  void (*refreshMidiRecordTimer)(ProjektInfo* project, int code) = nullptr;
  int (*midiRecordingReached)() = nullptr;
  // Brings up the window of a project (made when it has none; a minimized
  // one is restored). Unset: no window is shown.
  void (*showProjectWindow)(ProjektInfo* project) = nullptr;
};
RecordStartHooks& recordStartHooks();
// The MIDI record inputs through recordStartHooks().openMidiRecordInputs;
// 0 (no MIDI inputs, no MIDI takes) while MIDI recording is not installed.
int OpenMidiRecordInputs(ProjektInfo* project, int mode);
// The other MIDI record seams (recordStartHooks()); 0 and nothing done
// while MIDI recording is not installed. (The finish is the MIDI
// recorder's FinishMidiRecording itself, reached through the hook.)
int BeginMidiRecording(ProjektInfo* project, int mode);
int EndMidiRecording(ProjektInfo* project, int drain);
int CloseMidiRecordInputs(ProjektInfo* project);
void RefreshMidiRecordTimer(ProjektInfo* project, int code);

// Installs the record stop as recordEngineHooks().stopRecording, the
// global punch range as engineServices().punchRange, the punch decision and
// the live take objects' hooks (start-up).
void InstallRecordStartHooks();

// --- Track and unit helpers (track order) -------------------------------------

// 0 nothing records, 2 only MIDI tracks, else 1.
int CountRecordTracks(ProjektInfo* project, int flags, int* audio, int* midi);
int GetTrackInputIndex(const SampleInfo* track);
InputDeviceEntry* GetTrackInputEntry(const SampleInfo* track);
// 1 left, 2 right, 4 stereo, 8 mono mix (0 reads as 4).
int GetTrackChannelMode(const SampleInfo* track);
int IsFirstTrackOnInput(ProjektInfo* project, const SampleInfo* track);
int IsInputOwner(ProjektInfo* project, const SampleInfo* track);
int IsLastTrackOnInput(ProjektInfo* project, const SampleInfo* track);
// Disarms a track whose input channel another armed track uses already; 1
// when at least one input is used.
int ResolveInputConflicts(ProjektInfo* project);
// Disarms the armed tracks beyond 16 record channels (message 1155 with 16
// and 8); the channels left.
int LimitRecordChannels(ProjektInfo* project);
int IsRecordWithPlayback();
int GetRecordBufferSize(ProjektInfo* project);
int GetRecordBufferCount();
int OpenRecordInputs(ProjektInfo* project, void* mainWindow, int rate, int bufferFrames,
                     int bufferCount, int flags);
int PrepareTakeFiles(ProjektInfo* project);
// The takes of one unit (called by PrepareTakeFiles for the last armed
// track on each input, whose targets' ru_TargetTrack and ru_TakePath are
// set): a RAM take, the record project recorded into again, or a new take
// file with its wave project, for every target in use; the record folder is
// created (a CD-ROM folder is refused with text 1025). A negative track
// selector makes the project's first armed track target 0 of a unit
// without targets. 1 when every target is ready (the unit is marked
// prepared).
int PrepareRecordTargets(InputDeviceEntry* unit, int, ProjektInfo* project, int trackSelector);
// withPunch: each unit gets the edit range as its punch range.
int ArmInputUnits(ProjektInfo* project, int mode, int withPunch);
// Live input passes stereo pairs: 1 when every audio record-armed track is
// stereo (channel mode 4), else message 33399 and 0.
int CheckLiveInputStereo(ProjektInfo* project);
// Forgets in every unit the project words (its project and its targets'
// projects) that no longer name an open project.
void ValidateInputUnitProjects();
// No open wave project is a record target of this start any more.
void ClearRecordTargetMarks();
// Every unit but `keep`: the sides without a take are no longer in use and
// their punch words lose bit 0x4.
void ResetInputUnitTakes(InputDeviceEntry* keep, ProjektInfo* project);
// For the record start: 1 when the record state word is set without bit
// 0x1, a punch-in is set (RecordPunchIn above 0), the position lies at or
// behind it and the punch-out more than 1024 samples after the position.
// With loop and the switch "LoopRangeMode" a position behind the edit
// range is first brought into it.
int IsInsidePunchWindow(ProjektInfo* project, int64_t position, int loop);
int StartInputUnits(ProjektInfo* project, int startMode, int flags);
void StopInputUnits(ProjektInfo* project);
void CloseInputUnits();
// Frees the take files a failed start left on the units and deletes the
// new, empty ones.
void DropPreparedTakes();

// After a recording without an arrangement: a wave project edited in wave
// mode (no wave-edit workspace) is shown in a new arrangement holding it
// (one it had before goes); otherwise the project itself is shown
// (recordStartHooks().showProjectWindow). The project shown.
ProjektInfo* ShowRecordProject(ProjektInfo* project);

// The wave project target k of a unit records into during this recording
// (a record project recorded into again, or the new take file's project);
// null when none.
ProjektInfo* GetRecordTargetProject(const InputDeviceEntry* unit, int k);

// The global punch range for a record-armed track of the recording project;
// 1 when there is one. Any thread.
int GetTrackPunchRange(ProjektInfo* project, SampleInfo* track, int64_t* punchIn,
                       int64_t* punchOut);

// --- Start, stop, pause -------------------------------------------------------

// 0 refused or failed (no unit open, no take file left), -1 without a main
// window, else non-zero.
int StartRecording(ProjektInfo* project, int rate, int flags);
// When the project is slaved to external sync (MTC or MIDI clock in, and
// synchronisation not suspended) StartRecording only prepares: it shows
// "Waiting for Sync...", sets WaitingForSync and opens nothing. The
// time-code chase then calls StartRecordingOnSync, which opens the units,
// prepares the take files and arms the units at the start position for the
// chase to start them; the arrangement plays along when recording with
// playback. 1 when the units are armed; 0 (nothing open, no take file, the
// waiting ended) otherwise.
int StartRecordingOnSync();
// 1 when the recording of project ended here.
int StopRecording(ProjektInfo* project, int reopenMonitoring);
// The common start of the takes: the first start, replaced by a later one
// that is not above it and less than one second (rate) below it.
int64_t CommonRecordStart(const int64_t* starts, int count, int rate);
// The keep result (bit 0x1) and in *count the takes that hold material.
int FinishRecordedTakes(ProjektInfo* project, int mode, int* count);
// Ends the takes of one prepared unit (once: the unit's prepared mark
// goes), placed at RecordCommonStart: kept, the record project grows or
// the take file becomes a wave project with its project file, and each
// take becomes an object of the arrangement (into *object0 and *object1);
// discarded, only what this recording made goes. A take without punches
// is at most endLimit frames long (-1: no limit). undo records the kept
// takes as the undo step "Aufnahme" (the record stop makes one step for
// all units instead). The take numbers follow the projects' takes and the
// grouping is the caller's: newTake and noGroup change nothing here. The
// last take object, or null.
PlayListEntry* UpdateAfterRecording(InputDeviceEntry* unit, int keep, int undo, int newTake,
                                    PlayListEntry** object0, PlayListEntry** object1,
                                    int64_t endLimit, int noGroup);
void SetRecordPause(int on);
// The stop of a recording with input monitoring on: the inputs stay with
// the project as monitoring units (MonitoringOpen, MonitoringUnitsHeld),
// nothing records (RecordRunning 0), the level meters start again.
void KeepUnitsForMonitoring(ProjektInfo* project);
// The end of external sync: a recording that waits for the sync stops
// waiting, and one that runs is stopped as the record display's OK does.
void EndRecordDisplay();
// Clears object flag 0x20 on every object of the project.
void ClearObjectFlag20(ProjektInfo* project);
// In every open project: the record markers (mle_Flags 0x10000) that start
// at or behind the project's end, or end a quarter second or more behind
// it, are removed.
void RemoveStaleRecordMarkers(ProjektInfo* project);
// The MIDI recording's refresh of the live take objects: no MIDI takes are
// recorded yet, so only the audio ones are brought up to date.
void MarkMidiTakeObjectsAndUpdate(ProjektInfo* project);
// The undo bookkeeping of punch recordings. The first punch-in of a
// recording makes an undo step "Aufnahme" and marks it (RecordSampleFormat
// gets kRecordUndoMarked, so later punch-ins of the recording make none);
// the punch-outs' steps follow it. Discarded takes drop every step made
// after the mark; kept takes clear the marks.
constexpr uint32_t kUndoCopyMarked = 0x8;     // pi_Flags2 of an undo copy
constexpr uint32_t kRecordUndoMarked = 0x1;  // RecordSampleFormat
// Clears the mark of every undo copy of the project.
void ClearUndoMarks(ProjektInfo* project);
// With undo copies present: the copy at the current undo position is the
// only marked one; RecordSampleFormat gets kRecordUndoMarked.
void MarkUndoPosition(ProjektInfo* project);
// The first marked copy loses its mark and every copy made after it goes;
// the undo position is the marked copy again. 1 when a mark was found.
int DiscardUndoAfterMark(ProjektInfo* project);

// After a recording on the low-latency driver: more than 5 lost buffers
// show message 1220 once per run of the program; 1 when shown now.
int WarnLostAsioBuffers(int lost);
// For tests: the run's warning as not shown yet.
void ResetLostBufferWarningForTesting();
