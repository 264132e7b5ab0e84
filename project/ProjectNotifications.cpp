#include "project/ProjectNotifications.h"

#include <initializer_list>

#include "arranger/model/TrackObjectCopy.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SampleStoreHooks.h"

namespace {

ProjectViewReceivers g_noViews;
ProjectViewReceivers* g_receivers = &g_noViews;

constexpr uint32_t kObjectSelected = 1;
constexpr uint32_t kTrackMidi = 8;

SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }

int low16(int hint) { return hint & 0xFFFF; }

bool selected(const PlayListEntry* o) { return o && (o->ple_Flags & kObjectSelected); }

bool isMidiObject(const PlayListEntry* o) {
  return o && o->ple_Sample && (o->ple_Sample->si_Flags & kTrackMidi);
}

// A VIP that is not in wave mode.
bool isArrangement(const ProjektInfo* p) {
  return p->pi_Kind == kProjektKindVip && !(p->pi_State & kPiStateWaveMode);
}

void markerChanged(ProjektInfo* project, MarkerListEntry* marker, int hint) {
  ProjectViewReceivers& r = projectViewReceivers();
  hint = low16(hint);
  r.ManagerMarkerChanged(project, marker, hint);
  if (hint == 32)
    r.RefreshMidiEditorForObject(project, nullptr);
  else
    r.RedrawMidiEditor();
  r.RefreshAdvPitchShifterView();
}

void objectSelected(ProjektInfo* project, PlayListEntry* object, int hint) {
  ProjectViewReceivers& r = projectViewReceivers();
  hint = low16(hint);
  auto target = [&] {
    return selected(object) ? object : FindSelectedObjectEx(project, nullptr, 0);
  };

  PlayListEntry* edited = r.GetObjectEditorObject();
  if (edited && selected(edited)) {
    if (!object || object == edited)
      r.SetObjectEditorObject(project, edited, 0);
    else
      r.UpdateObjectEditorNavigation();
  } else {
    r.SetObjectEditorObject(project, target(), 0);
  }

  if (r.MidiEditorState() && hint != 2 && r.MidiEditorEditsProject(project)) {
    if (r.MidiEditorObjectCount() > 1 && !r.MidiEditorLocked()) {
      if (hint != 21) r.RefreshMidiEditorForObject(project, nullptr);
    } else {
      PlayListEntry* current =
          FindObjectTrackAndIndex(project, r.MidiEditorFirstObjectId(), nullptr, nullptr);
      if (current && selected(current)) {
        if (!object || (object == current && hint != 21))
          r.SelectMidiEditorObject(project, current);
      } else if (hint != 21) {
        // A full reload never switches the editor to another object.
        PlayListEntry* t = target();
        if (t && isMidiObject(t)) {
          PlayListEntry* list[1] = {t};
          r.SetMidiEditorObjects(project, list, 1, t, 1);
        }
      }
    }
  }
  r.ManagerObjectSelected(project, object, hint);
}

int trackChanged(ProjektInfo* project, SampleInfo* track, int hint) {
  ProjectViewReceivers& r = projectViewReceivers();
  r.ManagerTrackChanged(project, track, hint);
  r.MidiEditorTrackChanged(project, track, hint);
  const int handled = r.RefreshTrackEffectWindows(project, track, hint);
  if (hint != 3) return handled;
  if (!track) {
    r.MixerUpdateAll(project);
    return handled;
  }
  r.MixerUpdateStrip(project, track, -1, -1);
  const bool submixTarget = r.IsSubmixTarget(track);
  const bool sendTarget = r.IsSendTarget(track);
  if (!project || (!submixTarget && !sendTarget)) return handled;
  // Every track that feeds the changed one, wherever it stands.
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) {
    SampleInfo* walked = asSample(n);
    if (walked == track) continue;
    const bool feedsSubmix =
        submixTarget && r.RoutesToSubmix(walked) && r.OutputSubmixId(walked) == track->si_TrackId;
    const bool sends = sendTarget && r.TrackSendsTo(walked, track, 0, nullptr) != 0;
    if (feedsSubmix || sends) r.MixerUpdateStrip(project, walked, -1, -1);
  }
  return handled;
}

void positionChanged(ProjektInfo* project, int64_t position, int skipCache) {
  ProjectViewReceivers& r = projectViewReceivers();
  if (!skipCache) r.SetCachePosition(project, position);
  r.MidiEditorFollowPosition(project, position, 0);
  r.PitchWindowFollowPosition(project, position, -1);
  r.ManagerHint(project, 21);
  r.SurroundPannersFollowPosition(project, position);
}

void projectChanged(ProjektInfo* project) {
  ProjectViewReceivers& r = projectViewReceivers();
  r.ManagerHint(project, 21);
  r.RefreshAdvPitchShifterView();
  r.MidiEditorProjectChanged(project);
}

void managerWindows(ProjektInfo* project, int hint) {
  projectViewReceivers().ManagerHint(project, hint);
}

void showField(ProjectViewReceivers& r, ProjektInfo* project, int field) {
  char text[256] = "";
  r.FormatTimeDisplayField(project, field, text, -1);
  r.SetTimeDisplayField(field, text);
}

void positionDisplays(ProjektInfo* project, int64_t position, int field, unsigned flags) {
  ProjectViewReceivers& r = projectViewReceivers();
  if (field == 17) {
    for (int f : {17, 22}) {
      showField(r, project, f);
      r.UpdateProjectTimeElements(project, position, f, 0x42, nullptr);
    }
    r.TransportShowPosition(project, 0, 22);
    return;
  }
  if (field == 23) {
    showField(r, project, 23);
    return;
  }
  if (flags & 2)
    r.TimeDisplayFromFlags(project, flags);
  else
    r.TimeDisplaySetPosition(project, position, field);
  if (field == 0 && r.IsExtendedTimeDisplayOpen())
    for (int f : {18, 19, 20, 21, 25}) showField(r, project, f);
  if (!(flags & 2))
    r.TransportShowPosition(project, position, field);
  else if (flags & 0x18)
    r.TransportRefreshPositions(project);
  r.UpdateProjectTimeElements(project, position, field, flags, nullptr);
}

int projectEvent(ProjektInfo* project, int event, intptr_t argument) {
  ProjectViewReceivers& r = projectViewReceivers();
  event = low16(event);
  r.ManagerProjectEvent(project, event);
  if (!project) return 0;
  if (!IsVIPProject(project) && !IsWaveProject(project)) return 0;
  switch (event) {
    case 1:
      r.ManagerSetProject(project, 1);
      break;
    case 2:
      r.CloseProjectCache(project);
      r.WaitRecordCacheIdle(project);
      r.CloseObjectEditor(project, 0);
      if (isArrangement(project)) r.CloseMidiEditorForProject(project);
      r.ForgetVideoProject(project);
      r.StopVideoPlayback(project);
      r.ManagerDetachProject(project);
      break;
    case 3:
      r.SetMixerWindowTitle(project);
      break;
    case 17:
      r.ManagerSetProject(project, 0);
      break;
    case 20:
      r.ManagerReloadPages(project);
      r.StoreObjectMusicalPositions(project, nullptr, 0, nullptr, nullptr);
      r.FollowTempoMap(project, nullptr, nullptr, 2);
      break;
    case 27:
      if (argument != 2) r.MixerStripEvent(project);
      break;
    default:
      break;
  }
  return 1;
}

void transportEvent(ProjektInfo* project, int event) {
  ProjectViewReceivers& r = projectViewReceivers();
  event = low16(event);
  if (event == 6) {
    r.TransportPlayStateChanged(1);
    r.EffectRacksPlayState(1, 0);
    r.MidiEditorTransportEvent(6);
    r.PitchWindowPlaybackStarted();
  } else if (event == 7) {
    r.TransportPlayStateChanged(0);
    r.EffectRacksPlayState(0, 0);
    r.ResetLevelMeters(project, 0, 0, 0);
    r.MidiEditorTransportEvent(7);
    r.PitchWindowPlaybackStopped();
  }
  r.ManagerTransportEvent(project, event);
}

void flushAllPages() { projectViewReceivers().FlushDiskCache(); }

void grabNoiseSample(int skip, ProjektInfo* project) {
  if (skip || !project || !isArrangement(project)) return;
  projectViewReceivers().GrabNoiseSample(project);
}

void sampleStoreEvent(ProjektInfo* project, int event) { BroadcastProjectEvent(project, event, 0); }

}  // namespace

void SetProjectViewReceivers(ProjectViewReceivers* receivers) {
  g_receivers = receivers ? receivers : &g_noViews;
}

ProjectViewReceivers& projectViewReceivers() { return *g_receivers; }

PlayListEntry* FindSelectedObjectEx(ProjektInfo* project, SampleInfo** track, int) {
  if (!project) return nullptr;
  for (ListNode* t = ListFirst(&project->pi_Samples); t; t = ListNext(t))
    for (ListNode* n = ListFirst(&asSample(t)->si_Objects); n; n = ListNext(n)) {
      PlayListEntry* o = ResolveObjectEntry(n);
      if (selected(o)) {
        if (track) *track = asSample(t);
        return o;
      }
    }
  return nullptr;
}

void InstallProjectNotifications() {
  ProjectNotificationHooks& h = projectNotificationHooks();
  h.markerChanged = markerChanged;
  h.objectSelected = objectSelected;
  h.trackChanged = trackChanged;
  h.positionChanged = positionChanged;
  h.projectChanged = projectChanged;
  h.managerWindows = managerWindows;
  h.positionDisplays = positionDisplays;
  h.projectEvent = projectEvent;
  h.transportEvent = transportEvent;
  h.flushAllPages = flushAllPages;
  h.grabNoiseSample = grabNoiseSample;
  sampleStoreHooks().broadcastProjectEvent = sampleStoreEvent;
}
