// What the undo copies of virtual projects (core/UndoCopies.h) need of other
// subsystems: the arrangement model (object, track, marker, range and curve
// copies; arranger/model installs these with InstallArrangerModelServices),
// the wave undo history, the menus, the mixer, the plug-in host, the tempo
// map, the MIDI and object editors, CD track numbering and input monitoring.
//
// Each owner installs its functions at start-up; tests install their own.
// An unset function does nothing and answers as a program without that
// subsystem would: no objects copied (the copy function answers 0), no
// track found, no menu text, no mixer, no editor open, no CD track marker.
// The clock is the multimedia tick count unless a test installs its own.
// User thread.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;
struct PlayListEntry;
struct VSTPlugin;

// CopyTrackObjects modes of the undo copies.
constexpr int kCopyObjectsForUndo = 0x1228;
constexpr int kCopyObjectsForRestore = 0x202400;

struct UndoServices {
  // The arrangement model.
  // Copies the objects of `from` that meet [start, end) into `to`: 1 when
  // done, 0 when an object could not be copied. `compare` is the newest undo
  // copy before this one (null: none), whose unchanged objects are shared.
  int (*copyTrackObjects)(ProjektInfo* dst, ProjektInfo* src, SampleInfo* to, SampleInfo* from,
                          int64_t start, int64_t end, int mode, ProjektInfo* compare) = nullptr;
  SampleInfo* (*newTrackLike)(ProjektInfo*, SampleInfo* like, int index, int flags) = nullptr;
  PlayListEntry* (*findObjectTrackAndIndex)(ProjektInfo*, int32_t objectId, SampleInfo** track,
                                            int* index) = nullptr;
  // 1 when every entry in the range was copied, 0 when one failed.
  int (*copyRangeEntriesInRange)(ProjektInfo* src, ProjektInfo* dst, int64_t start,
                                 int64_t end) = nullptr;
  int (*copyCursorEntriesInRange)(ProjektInfo* src, ProjektInfo* dst, int64_t start, int64_t end,
                                  int64_t offset, unsigned flags, float factor) = nullptr;
  int (*copyRubberBandsInRange)(ProjektInfo* dst, ProjektInfo* src, int64_t start,
                                int64_t end) = nullptr;
  // Releases a track's objects (with what the model attaches to them).
  void (*releaseTrackObjects)(SampleInfo* track) = nullptr;
  void (*clampRangesToProjectEnd)(ProjektInfo*) = nullptr;

  // Wave undo history and menus.
  void (*waveUndo)(ProjektInfo*) = nullptr;
  // Drops every wave undo copy a project holds; called when it is deleted.
  void (*discardWaveUndo)(ProjektInfo*) = nullptr;
  void (*waveRedo)(ProjektInfo*) = nullptr;
  // The menu path of a command into out; false when it has none.
  bool (*menuPathForCommand)(int command, char* out, int size) = nullptr;
  // The main window's command handling.
  void (*mainWindowCommand)(int command) = nullptr;
  // Ages the project's owned temporary projects.
  void (*ageOwnedProjects)(ProjektInfo*) = nullptr;

  // The mixer, surround panner and side-chain registry.
  void (*copyTrackMixer)(SampleInfo* to, SampleInfo* from) = nullptr;
  void (*releaseTrackMixer)(SampleInfo* track) = nullptr;
  void (*mixerDetachTracks)(ProjektInfo*) = nullptr;
  void (*mixerRebuildStrips)(ProjektInfo*) = nullptr;
  void (*mixerRefreshStrips)(ProjektInfo*) = nullptr;
  void (*selectMasterSection)(ProjektInfo*) = nullptr;
  void (*surroundFollowAutomation)(int64_t position, ProjektInfo*) = nullptr;
  void (*cloneSideChains)(ProjektInfo* to, ProjektInfo* from) = nullptr;
  void (*freeSideChains)(ProjektInfo*) = nullptr;
  void (*clearDisplayZoomMemory)(ProjektInfo*, int display) = nullptr;

  // Editors, tempo map, CD tracks, monitoring, recording, plug-ins.
  PlayListEntry* (*objectEditorObject)() = nullptr;
  void (*setObjectEditorObject)(ProjektInfo*, PlayListEntry*, int discard) = nullptr;
  void (*refreshMidiEditor)(ProjektInfo*) = nullptr;
  void (*recalcTempoMap)(ProjektInfo*) = nullptr;
  int (*countCdTrackMarkers)(ProjektInfo*) = nullptr;
  void (*sortMarkersAndNumberCdTracks)(ProjektInfo*) = nullptr;
  void (*updateMonitoring)(ProjektInfo*, int restartInput) = nullptr;
  void (*recordingTakeTracks)(ProjektInfo*) = nullptr;
  void (*resetPlugin)(VSTPlugin*) = nullptr;

  // Milliseconds; wraps at 32 bits. Unset: plat::tickCountMs.
  uint32_t (*tickCountMs)() = nullptr;
};

UndoServices& undoServices();
