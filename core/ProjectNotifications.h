// The change notifications that tell the open views of changes to projects,
// tracks, objects and markers. Callers in every folder call these functions;
// the fan-out to the views is installed by the project model at start-up
// (project/ProjectNotifications.h). Without an installed fan-out no view
// exists, so every broadcast does nothing and answers 0.
//
// Hints and events are small integers: only their low 16 bits count.
// Main thread.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;
struct PlayListEntry;
struct MarkerListEntry;

struct ProjectNotificationHooks {
  void (*markerChanged)(ProjektInfo*, MarkerListEntry*, int hint) = nullptr;
  void (*objectSelected)(ProjektInfo*, PlayListEntry*, int hint) = nullptr;
  int (*trackChanged)(ProjektInfo*, SampleInfo*, int hint) = nullptr;
  void (*positionChanged)(ProjektInfo*, int64_t position, int skipCache) = nullptr;
  void (*projectChanged)(ProjektInfo*) = nullptr;
  void (*managerWindows)(ProjektInfo*, int hint) = nullptr;
  void (*positionDisplays)(ProjektInfo*, int64_t position, int field, unsigned flags) = nullptr;
  int (*projectEvent)(ProjektInfo*, int event, intptr_t argument) = nullptr;
  void (*transportEvent)(ProjektInfo*, int event) = nullptr;
  void (*flushAllPages)() = nullptr;
  void (*grabNoiseSample)(int skip, ProjektInfo*) = nullptr;
};

ProjectNotificationHooks& projectNotificationHooks();

void NotifyMarkerChanged(ProjektInfo* project, MarkerListEntry* marker, int hint);
void NotifyObjectSelected(ProjektInfo* project, PlayListEntry* object, int hint);
// 1 when the track's effect windows handled the hint.
int NotifyTrackChanged(ProjektInfo* project, SampleInfo* track, int hint);
// The track hint that refreshes the track's mixer strip (and the strips
// feeding it); with a null track the whole mixer.
constexpr int kHintMixerStrip = 3;
void NotifyPositionChanged(ProjektInfo* project, int64_t position, int skipCache);
void NotifyProjectChanged(ProjektInfo* project);
void NotifyManagerWindows(ProjektInfo* project, int hint);
void UpdatePositionDisplays(ProjektInfo* project, int64_t position, int field, unsigned flags);
int BroadcastProjectEvent(ProjektInfo* project, int event, intptr_t argument);
void BroadcastTransportEvent(ProjektInfo* project, int event);
void FlushAllProjectPages();
// No receiver: answers the changed flag's low byte.
int NotifyObjectParamChanged(int changed, PlayListEntry* object, int kind);
void GrabNoiseSampleForProject(int skip, ProjektInfo* project);
