// Markers the record paths set while they run (overrun and lost-buffer
// markers "E<n>"), handed from the wave-in callback, the record thread and
// the low-latency driver's thread to the main thread, which owns the marker
// lists. Queueing copies the marker into a preallocated slot: it never
// allocates, locks or waits, so any of those threads may call it. A full
// queue drops the marker and counts it.
#pragma once

#include <cstdint>

struct ProjektInfo;

constexpr int kRecordMarkerQueueSlots = 64;
constexpr int kRecordMarkerNameLength = 24;

struct QueuedRecordMarker {
  ProjektInfo* project;
  int64_t position;
  char name[kRecordMarkerNameLength];
};

// Any thread. False when the queue was full (the marker is dropped).
bool QueueRecordMarker(ProjektInfo* project, const char* name, int64_t position);

// Main thread: hands each queued marker to `add`, oldest first, and answers
// how many it handed.
int TakeQueuedRecordMarkers(void (*add)(const QueuedRecordMarker& marker, void* user), void* user);

// Markers dropped because the queue was full.
int64_t DroppedRecordMarkers();
