// The fan-out of the change notifications (core/ProjectNotifications.h):
// each broadcast calls, synchronously and in a fixed order, the receivers
// of the views that show that kind of data. The views install one
// ProjectViewReceivers set (the GUI at start-up, tests a recording one);
// every receiver checks by itself whether its view is open and shows the
// project. The base class answers as a program without any view: nothing
// open, nothing shown, nothing handled.
//
// InstallProjectNotifications hands the fan-out to core's hook table and
// to the sample store's project-event hook; once at start-up.
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectNotifications.h"

struct ProjektInfo;
struct SampleInfo;
struct PlayListEntry;
struct MarkerListEntry;

class ProjectViewReceivers {
 public:
  virtual ~ProjectViewReceivers() = default;

  // Manager windows.
  virtual void ManagerMarkerChanged(ProjektInfo*, MarkerListEntry*, int) {}
  virtual void ManagerObjectSelected(ProjektInfo*, PlayListEntry*, int) {}
  virtual void ManagerTrackChanged(ProjektInfo*, SampleInfo*, int) {}
  virtual void ManagerHint(ProjektInfo*, int) {}
  virtual void ManagerProjectEvent(ProjektInfo*, int) {}
  virtual void ManagerSetProject(ProjektInfo*, int) {}
  virtual void ManagerReloadPages(ProjektInfo*) {}
  virtual void ManagerTransportEvent(ProjektInfo*, int) {}
  virtual void ManagerDetachProject(ProjektInfo*) {}

  // MIDI editor. MidiEditorState: whether the editor exists; the queries
  // below are only asked while it does.
  virtual bool MidiEditorState() { return false; }
  virtual bool MidiEditorEditsProject(ProjektInfo*) { return false; }
  virtual int MidiEditorObjectCount() { return 0; }
  virtual bool MidiEditorLocked() { return false; }
  virtual int32_t MidiEditorFirstObjectId() { return 0; }
  virtual void RefreshMidiEditorForObject(ProjektInfo*, PlayListEntry*) {}
  virtual void RedrawMidiEditor() {}
  virtual void SelectMidiEditorObject(ProjektInfo*, PlayListEntry*) {}
  virtual void SetMidiEditorObjects(ProjektInfo*, PlayListEntry** /*list*/, int /*count*/,
                                    PlayListEntry*, int) {}
  virtual void MidiEditorTrackChanged(ProjektInfo*, SampleInfo*, int) {}
  virtual void MidiEditorFollowPosition(ProjektInfo*, int64_t, int) {}
  virtual void MidiEditorProjectChanged(ProjektInfo*) {}
  virtual void MidiEditorTransportEvent(int) {}
  virtual void CloseMidiEditorForProject(ProjektInfo*) {}

  // Object editor.
  virtual PlayListEntry* GetObjectEditorObject() { return nullptr; }
  virtual void SetObjectEditorObject(ProjektInfo*, PlayListEntry*, int) {}
  virtual void UpdateObjectEditorNavigation() {}
  virtual void CloseObjectEditor(ProjektInfo*, int) {}

  // Pitch-correction window.
  virtual void RefreshAdvPitchShifterView() {}
  virtual void PitchWindowFollowPosition(ProjektInfo*, int64_t, int) {}
  virtual void PitchWindowPlaybackStarted() {}
  virtual void PitchWindowPlaybackStopped() {}

  // Effect windows. RefreshTrackEffectWindows: 1 when it handled the hint.
  virtual int RefreshTrackEffectWindows(ProjektInfo*, SampleInfo*, int) { return 0; }
  virtual void EffectRacksPlayState(int, int) {}
  // The effects of a project with the noise-sample grab.
  virtual void GrabNoiseSample(ProjektInfo*) {}

  // Mixer and surround panners, with the routing a track's strip shows.
  virtual void MixerUpdateAll(ProjektInfo*) {}
  virtual void MixerUpdateStrip(ProjektInfo*, SampleInfo*, int, int) {}
  virtual void MixerStripEvent(ProjektInfo*) {}
  virtual void SetMixerWindowTitle(ProjektInfo*) {}
  virtual void SurroundPannersFollowPosition(ProjektInfo*, int64_t) {}
  virtual void ResetLevelMeters(ProjektInfo*, int, int, int) {}
  virtual bool IsSubmixTarget(SampleInfo*) { return false; }
  virtual bool IsSendTarget(SampleInfo*) { return false; }
  virtual bool RoutesToSubmix(SampleInfo*) { return false; }
  virtual int32_t OutputSubmixId(SampleInfo*) { return -1; }
  virtual int TrackSendsTo(SampleInfo*, SampleInfo*, int, void*) { return 0; }

  // Transport console and time displays.
  virtual void FormatTimeDisplayField(ProjektInfo*, int, char* text, int) { text[0] = 0; }
  virtual void SetTimeDisplayField(int, const char*) {}
  virtual void UpdateProjectTimeElements(ProjektInfo*, int64_t, int, unsigned, const char*) {}
  virtual void TransportShowPosition(ProjektInfo*, int64_t, int) {}
  virtual void TimeDisplayFromFlags(ProjektInfo*, unsigned) {}
  virtual void TimeDisplaySetPosition(ProjektInfo*, int64_t, int) {}
  virtual void TransportRefreshPositions(ProjektInfo*) {}
  virtual bool IsExtendedTimeDisplayOpen() { return false; }
  virtual void TransportPlayStateChanged(int) {}

  // Tempo map: objects back to their musical positions.
  virtual void StoreObjectMusicalPositions(ProjektInfo*, SampleInfo*, int, PlayListEntry*, void*) {}
  virtual void FollowTempoMap(ProjektInfo*, SampleInfo*, PlayListEntry*, unsigned) {}

  // Disk cache, record cache and video.
  virtual void SetCachePosition(ProjektInfo*, int64_t) {}
  virtual void FlushDiskCache() {}
  virtual void CloseProjectCache(ProjektInfo*) {}
  virtual void WaitRecordCacheIdle(ProjektInfo*) {}
  virtual void ForgetVideoProject(ProjektInfo*) {}
  virtual void StopVideoPlayback(ProjektInfo*) {}
};

// The receivers the broadcasts call (null: the base set, no views).
void SetProjectViewReceivers(ProjectViewReceivers* receivers);
ProjectViewReceivers& projectViewReceivers();

// The first selected object of the project in track order, or null.
PlayListEntry* FindSelectedObjectEx(ProjektInfo* project, SampleInfo** track, int flags);

void InstallProjectNotifications();
