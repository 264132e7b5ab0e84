// What the project document's command handlers take from parts that come
// later: one entry per callee, named in its comment with the part that will
// fill it. A handler calls its entry when it is set and does nothing when
// it is not; the command's update handler disables the command while the
// entry is unset, so a greyed item stands for work that is not built yet.
// Callees that exist are called directly by the handlers
// (app/DocViewCommands.cpp and its siblings), not through this record.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

struct ProjektInfo;
struct RangeInfo;
struct PlayListEntry;

// A project's snap grid as the arranger keeps it: flags bit 0x1 grid on;
// type 1 object, 2 range, 3 bar, 4 beat, 8 frame grid (frameKind: the
// frame grid's sub-type); spacing in samples; offset in samples.
struct ProjectGrid {
  uint32_t flags = 0;
  int32_t type = 0;
  int32_t frameKind = 0;
  double spacing = 0.0;
  int64_t offset = 0;
};

struct DocumentServices {
  template <typename F>
  using Fn = std::function<F>;

  // Edit operations: the wave clipboard copy of the checks
  // (CopyWaveRangeToClip; null: nothing is copied).
  int (*copyRangeToWaveClip)(ProjektInfo* project) = nullptr;

  // --- Arranger display movers (arranger views) ----------------------------
  // ZoomDisplayToProject (project, use content, redraw).
  Fn<void(ProjektInfo*, int, int)> zoomDisplayToProject;
  // ScrollDisplayPageLeft / ScrollDisplayToStart / ScrollDisplayHalfLeft.
  Fn<void(ProjektInfo*)> scrollDisplayPageLeft, scrollDisplayToStart, scrollDisplayHalfLeft;
  // ZoomDisplayToRange (project, 1).
  Fn<void(ProjektInfo*, int)> zoomDisplayToRange;
  // ScrollDisplayPageRight / ScrollDisplayToEnd / ScrollDisplayHalfRight /
  // ZoomDisplayOneToOne.
  Fn<void(ProjektInfo*)> scrollDisplayPageRight, scrollDisplayToEnd, scrollDisplayHalfRight,
      zoomDisplayOneToOne;
  // ZoomDisplayIn / ZoomDisplayOut (project, 0).
  Fn<void(ProjektInfo*, int)> zoomDisplayIn, zoomDisplayOut;
  // The vertical movers: ZoomDisplayVerticalAll, ScrollDisplayHalfDown,
  // ZoomDisplayVerticalToRange, ZoomDisplayVerticalOneToOne,
  // ScrollDisplayToTop, ScrollDisplayHalfUp, ZoomDisplayVerticalIn,
  // ZoomDisplayVerticalOut, ScrollDisplayToBottom.
  Fn<void(ProjektInfo*)> zoomDisplayVerticalAll, scrollDisplayHalfDown,
      zoomDisplayVerticalToRange, zoomDisplayVerticalOneToOne, scrollDisplayToTop,
      scrollDisplayHalfUp, zoomDisplayVerticalIn, zoomDisplayVerticalOut, scrollDisplayToBottom;
  // ZoomDisplayVerticalDefault (project, redraw); ScrollDisplayUp and
  // ScrollDisplayDown (project, 0).
  Fn<void(ProjektInfo*, int)> zoomDisplayVerticalDefault, scrollDisplayUp, scrollDisplayDown;

  // The project's grid record (arranger grid; null: none).
  Fn<ProjectGrid*(ProjektInfo*)> projectGrid;
  // GetGridPosition (project, position, -1 previous / 1 next) (arranger
  // grid).
  Fn<int64_t(ProjektInfo*, int64_t, int)> getGridPosition;
  // PaintProjectTracks (project, redraw) (arranger views).
  Fn<void(ProjektInfo*, int)> paintProjectTracks;
  // The display flag word of the project (0x80 marks the overview mode)
  // and CopyDisplayView (project, from, to) over every track (arranger
  // views).
  Fn<uint32_t*(ProjektInfo*)> displayFlags;
  Fn<void(ProjektInfo*, int, int)> copyDisplayView;

  // --- Arranger range and cursor movers (arranger range editing) -----------
  // MoveRangeByType / MoveRangeByTypeAlt (project, type, delta, flags).
  Fn<void(ProjektInfo*, int, int64_t, int)> moveRangeByType, moveRangeByTypeAlt;
  // SetRangeTrackSpan (project, -1 steps on, 0 none, 1 current track, 2 all).
  Fn<void(ProjektInfo*, int)> setRangeTrackSpan;
  // MoveCursorScrollLeft / MoveCursorScrollRight (project, 1, key held).
  Fn<void(ProjektInfo*, int, int)> moveCursorScrollLeft, moveCursorScrollRight;
  // MoveToMarkerLeft / MoveToMarkerRight / MoveToObjectEdgeLeft /
  // MoveToObjectEdgeRight (project, Shift held or 1, 0 or track).
  Fn<void(ProjektInfo*, int, int)> moveToMarkerLeft, moveToMarkerRight, moveToObjectEdgeLeft,
      moveToObjectEdgeRight;
  // GetPlayPosOrRangeLeft (project, 0): the play position while the
  // project plays, else the range start (transport).
  Fn<int64_t(ProjektInfo*, int)> getPlayPosOrRangeLeft;
  // The project's stored stop position, negative for none (transport).
  Fn<int64_t(ProjektInfo*)> stopPosition;
  // GetEditRangeAlt (project, -2): the edit range or null (arranger).
  Fn<RangeInfo*(ProjektInfo*, int)> getEditRangeAlt;

  // --- Edit operations (arranger and wave edits) ---------------------------
  // CopyObjectsToClip (project, flags, null) / CutObjectsToClip.
  Fn<int(ProjektInfo*, unsigned)> copyObjectsToClip, cutObjectsToClip;
  // CutVipRange (project, 0, 18).
  Fn<int(ProjektInfo*, int, unsigned)> cutVipRange;
  // CutWaveRange (project, 15).
  Fn<int(ProjektInfo*, unsigned)> cutWaveRange;
  // ExtractRange (project).
  Fn<int(ProjektInfo*)> extractRange;
  // InsertSilence (project, -1, -1, -1, -1).
  Fn<int(ProjektInfo*, int64_t, int64_t, int, int)> insertSilence;
  // PasteClipToVip (project, 0, mode).
  Fn<int(ProjektInfo*, int, unsigned)> pasteClipToVip;
  // InsertClipIntoWave (project, 1, 5).
  Fn<int(ProjektInfo*, int, unsigned)> insertClipIntoWave;
  // DeleteWaveRange (project, 21378, 19).
  Fn<int(ProjektInfo*, uint32_t, unsigned)> deleteWaveRange;
  // DeleteSelectedAutomationPoints (project, curve or -1): non-zero when
  // points were deleted (arranger curve editing).
  Fn<int(ProjektInfo*, int)> deleteSelectedAutomationPoints;
  // CheckCdMarkersBeforeDelete (project): 0 allows the delete (CD markers).
  Fn<int(ProjektInfo*)> checkCdMarkersBeforeDelete;
  // DeleteObjects (project, mode).
  Fn<int(ProjektInfo*, int)> deleteObjects;
  // DeleteVipTracks (project, 0, mode, 0).
  Fn<int(ProjektInfo*, int, unsigned, int)> deleteVipTracks;
  // The arranger's tick-time stamps of the last range change and the last
  // object selection (arranger selection).
  Fn<uint32_t(ProjektInfo*)> lastRangeChangeTick, lastObjectSelectionTick;
  // StripSilenceFromObjects (project): the strip-silence dialog for the
  // selected objects (object dialogs).
  Fn<int(ProjektInfo*)> stripSilenceFromObjects;
  // OpenCrossfadeEditor (project) (crossfade editor).
  Fn<int(ProjektInfo*)> openCrossfadeEditor;
  // CrossfadeWithClip (project, start, end) / MixWithClip /
  // OverwriteWithClip (project) (wave clipboard edits).
  Fn<int(ProjektInfo*, int64_t, int64_t)> crossfadeWithClip;
  Fn<int(ProjektInfo*)> mixWithClip, overwriteWithClip;
  // GetProjectMixerWindow (project): the project's mixer window, null
  // without one; MixerDeleteCommand (project, 32804); HasCopiedTrackSettings
  // (mixer window).
  Fn<void*(ProjektInfo*)> getProjectMixerWindow;
  Fn<void(ProjektInfo*, int)> mixerDeleteCommand;
  Fn<int()> hasCopiedTrackSettings;
  // ShowUndoHistory (project) (undo history window).
  Fn<void(ProjektInfo*)> showUndoHistory;

  // --- Object operations (arranger object editing) -------------------------
  // GroupSelectedObjects, LockObjects, UnlockObjects, InvertObjectSelection,
  // SetObjectBackgroundColor, SetObjectForegroundColor, EditObjectName.
  Fn<int(ProjektInfo*)> groupSelectedObjects, lockObjects, unlockObjects, invertObjectSelection,
      setObjectBackgroundColor, setObjectForegroundColor, editObjectName;
  // UngroupSelected (project, 0 or 1); SetObjectHotspot (project, 0 set,
  // 1 clear); DeleteObjects is above.
  Fn<int(ProjektInfo*, int)> ungroupSelected, setObjectHotspot;
  // SelectObjectsByRange (project, all, keep).
  Fn<int(ProjektInfo*, int, int)> selectObjectsByRange;
  // UngroupObject (project, object, restore, flags) (object groups).
  Fn<int(ProjektInfo*, PlayListEntry*, int, int)> ungroupObject;
  // DeselectObjectsInRange (project, 0, 0, whole length, 1) (selection).
  Fn<int(ProjektInfo*, int64_t, int64_t, int64_t, int)> deselectObjectsInRange;
  // SetToolbarToggle (command, 17 latch, 16 release, -2 ask) (main toolbar).
  Fn<int(int, int)> setToolbarToggle;
  // ObjectMuteState (project, 0 unmute, 1 mute, 2 ask) (object muting).
  Fn<int(ProjektInfo*, int)> objectMuteState;
  // OpenBeatwright (source, project, 0, 0) (the beat slicing window).
  Fn<int(ProjektInfo*, ProjektInfo*, int, int)> openBeatwright;
  // PasteObjects (project, null, -1, -1, 0, 0x22) (object clipboard).
  Fn<int(ProjektInfo*, unsigned)> pasteObjects;
  // ShowManagerPage (1: the object page) (manager window).
  Fn<void(int)> showManagerPage;
  // RefreshObjectSelectionMarks (project) (arranger views).
  Fn<void(ProjektInfo*)> refreshObjectSelectionMarks;
  // ApplyObjectGroupOp (project, object, 13: select the group) (object
  // groups).
  Fn<void(ProjektInfo*, PlayListEntry*, int)> applyObjectGroupOp;
  // SplitObjects (project, start, end, 1, mode) (object splitting).
  Fn<int(ProjektInfo*, int64_t, int64_t, int, int)> splitObjects;
  // RejoinObjects (project, 1 only asks) (object splitting).
  Fn<int(ProjektInfo*, int)> rejoinObjects;
  // The object editor: IsObjectEditorOpen, CloseObjectEditor, and
  // OpenObjectEditor (project, track) (object editor).
  Fn<int()> isObjectEditorOpen;
  Fn<void()> closeObjectEditor;
  Fn<int(ProjektInfo*, int)> openObjectEditor;
  // DuplicateObjects (project, 1, 1): the copies moved behind the
  // originals (object edits; the plain copy is built).
  Fn<int(ProjektInfo*)> duplicateAndMoveObjects;
  // BounceMidiSelection (project, 1, 1): the selected MIDI objects in the
  // range (MIDI; BounceMidi is with the exports).
  Fn<ProjektInfo*(ProjektInfo*, int, int)> bounceMidiSelection;
  // ShowObjectCurveEffects (object) (object curve effects).
  Fn<void(PlayListEntry*)> showObjectCurveEffects;
  // IsSingleCardMode (project) and SetMultiCardPlayback (project, on)
  // (mixer output routing).
  Fn<int(ProjektInfo*)> isSingleCardMode;
  Fn<void(ProjektInfo*, int)> setMultiCardPlayback;
  // MakeLoopedObject (project, null).
  Fn<int(ProjektInfo*)> makeLoopedObject;

  // --- Offline processing (processing service) -----------------------------
  // RunOfflineProcess (project, code, 0, parameter, 0, null).
  Fn<int(ProjektInfo*, int, int, int)> runOfflineProcess;
  // InvertPhase (project, channels 1, 2 or 3).
  Fn<int(ProjektInfo*, int)> invertPhase;
  // ScaleRangeAmplitude (project, 1 doubles, -1 halves).
  Fn<int(ProjektInfo*, int)> scaleRangeAmplitude;
  // SilenceRange (project, channel choice).
  Fn<int(ProjektInfo*, int)> silenceRange;
  // HalveSampleCountInObjects (project) (object edits).
  Fn<int(ProjektInfo*)> halveSampleCountInObjects;
  // StoreRangeWithName / SelectNamedRange (project, name, 1) (stored
  // ranges of the arranger).
  Fn<int(ProjektInfo*, const char*, int)> storeRangeWithName, selectNamedRange;
  // SplitStereoToMono (wave project, start, end, 0, 0, RAM flag) (channel
  // split).
  Fn<int(ProjektInfo*, int64_t, int64_t, int)> splitStereoToMono;
  // AskDeleteUnusedSamples (project): 1 when the user confirms (project
  // dialogs); DeleteUnusedWaveSamples / DeleteUnusedVipSamples (project)
  // (edit operations).
  Fn<int(ProjektInfo*)> askDeleteUnusedSamples, deleteUnusedWaveSamples, deleteUnusedVipSamples;
  // DeleteFreezeFiles (project, 1 only counts): the freeze files removed or
  // found (track freezing).
  Fn<int(ProjektInfo*, int)> deleteFreezeFiles;
  // ConvertBitDepth (project) (processing service).
  Fn<int(ProjektInfo*)> convertBitDepth;
  // ShowFadeDialog / ShowFilterDialog (project) (processing dialogs).
  Fn<int(ProjektInfo*)> showFadeDialog, showFilterDialog;

  // --- Export and tools (export dialogs, MIDI, transport) ------------------
  // ExportProject (project, format kind): the export dialog of that format.
  Fn<int(ProjektInfo*, int)> exportProject;
  // CheckProjectStateForSave (project) (project saving).
  Fn<int(ProjektInfo*)> checkProjectStateForSave;
  // ExportObjectList / ExportTrackList (project) (list exports).
  Fn<int(ProjektInfo*)> exportObjectList, exportTrackList;
  // IsMetronomeOn (project) and SetMetronome (project, on) (metronome).
  Fn<int(ProjektInfo*)> isMetronomeOn;
  Fn<void(ProjektInfo*, int)> setMetronome;
  // BounceMidi (project, 0): the VIP's MIDI objects in a new MIDI project,
  // and ExportBouncedMidi (new project, VIP) which writes its file (MIDI).
  Fn<ProjektInfo*(ProjektInfo*, int)> bounceMidi;
  Fn<int(ProjektInfo*, ProjektInfo*)> exportBouncedMidi;
  // SaveWaveProjectAsWav (project, 0, file, null) (wave export).
  Fn<int(ProjektInfo*, int, const char*)> saveWaveProjectAsWav;
  // IsSyncAvailable (project) and UpdateTransportSync (project)
  // (synchronisation).
  Fn<int(ProjektInfo*)> isSyncAvailable;
  Fn<void(ProjektInfo*)> updateTransportSync;
  // OpenAutoRiffmoot (project) (recording options) and ShowSyncSettings
  // (project) (synchronisation settings).
  Fn<void(ProjektInfo*)> openAutoRiffmoot, showSyncSettings;
  // PrepareVipForExport (VIP, 0): a temporary wave project of the mix, and
  // ReleaseVipExport (it), which closes it and deletes its file (bouncing).
  Fn<ProjektInfo*(ProjektInfo*, int)> prepareVipForExport;
  Fn<void(ProjektInfo*)> releaseVipExport;
  // ExportAcmWave (wave project, name) / ExportAiffQuickTime (wave project,
  // 0, name) and IsQuickTimeAvailable (0) (wave exports).
  Fn<int(ProjektInfo*, const char*)> exportAcmWave;
  Fn<int(ProjektInfo*, int, const char*)> exportAiffQuickTime;
  Fn<int(int)> isQuickTimeAvailable;
  // ExportMp3External (project, name) / ExportRawDump (project, null)
  // (external encoder, raw export).
  Fn<int(ProjektInfo*, const char*)> exportMp3External;
  Fn<int(ProjektInfo*)> exportRawDump;
  // ExportMixFile, ExportPodcast, ExportMarkerList (project, null)
  // (mix file, podcast, marker manager).
  Fn<int(ProjektInfo*)> exportMixFile, exportPodcast, exportMarkerList;
  // BounceProject (project, mode) (bouncing).
  Fn<int(ProjektInfo*, int)> bounceProject;
  // IsInternetConnected, HasDialUpConnection, HangUpInternet, DialInternet
  // (online services).
  Fn<int()> isInternetConnected, hasDialUpConnection, hangUpInternet, dialInternet;
  // The modal CDeleteProjectDialog for the project (project dialogs).
  Fn<int(ProjektInfo*)> showDeleteProjectDialog;
  // BurnProjectBackup (project or null, null, 0, null) (disc backup).
  Fn<int(ProjektInfo*)> burnProjectBackup;
  // ShowCopyOutsideWaves (project) (project dialogs).
  Fn<int(ProjektInfo*)> showCopyOutsideWaves;
  // ShowWebPublishing (project, description of 256 characters): 1 when
  // confirmed; IsCdRomPath (folder); PublishProject (project, 2, null,
  // description, folder) (online publishing).
  Fn<int(ProjektInfo*, char*, int)> showWebPublishing;
  Fn<int(const char*)> isCdRomPath;
  Fn<int(ProjektInfo*, int, const char*, const char*)> publishProject;
  // UpdateTransportTempoDisplay (-1, -1, redraw) (transport console).
  Fn<void(int, int, int)> updateTransportTempoDisplay;
};

DocumentServices& documentServices();
