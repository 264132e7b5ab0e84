#include "core/ProjectNotifications.h"

ProjectNotificationHooks& projectNotificationHooks() {
  static ProjectNotificationHooks hooks;
  return hooks;
}

namespace {
int low16(int hint) { return hint & 0xFFFF; }
}  // namespace

void NotifyMarkerChanged(ProjektInfo* project, MarkerListEntry* marker, int hint) {
  if (auto f = projectNotificationHooks().markerChanged) f(project, marker, low16(hint));
}

void NotifyObjectSelected(ProjektInfo* project, PlayListEntry* object, int hint) {
  if (auto f = projectNotificationHooks().objectSelected) f(project, object, low16(hint));
}

int NotifyTrackChanged(ProjektInfo* project, SampleInfo* track, int hint) {
  if (auto f = projectNotificationHooks().trackChanged) return f(project, track, hint);
  return 0;
}

void NotifyPositionChanged(ProjektInfo* project, int64_t position, int skipCache) {
  if (auto f = projectNotificationHooks().positionChanged) f(project, position, skipCache);
}

void NotifyProjectChanged(ProjektInfo* project) {
  if (auto f = projectNotificationHooks().projectChanged) f(project);
}

void NotifyManagerWindows(ProjektInfo* project, int hint) {
  if (auto f = projectNotificationHooks().managerWindows) f(project, hint);
}

void UpdatePositionDisplays(ProjektInfo* project, int64_t position, int field, unsigned flags) {
  if (auto f = projectNotificationHooks().positionDisplays) f(project, position, field, flags);
}

int BroadcastProjectEvent(ProjektInfo* project, int event, intptr_t argument) {
  if (auto f = projectNotificationHooks().projectEvent) return f(project, low16(event), argument);
  return 0;
}

void BroadcastTransportEvent(ProjektInfo* project, int event) {
  if (auto f = projectNotificationHooks().transportEvent) f(project, low16(event));
}

void FlushAllProjectPages() {
  if (auto f = projectNotificationHooks().flushAllPages) f();
}

int NotifyObjectParamChanged(int changed, PlayListEntry*, int) { return changed & 0xFF; }

void GrabNoiseSampleForProject(int skip, ProjektInfo* project) {
  if (auto f = projectNotificationHooks().grabNoiseSample) f(skip, project);
}
