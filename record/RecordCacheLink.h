// The record cache's link to the disk-cache thread that runs its writer:
// waking the thread, waiting until it is idle, and its part of the cache dump.
// Installed at start-up (InstallRecordCacheOnDiskCache); unset entries do
// nothing, so the writer also works driven by hand (tests, the flush).
#pragma once

#include <cstdint>
#include <cstdio>

struct RecordCacheThreadLink {
  void (*wake)() = nullptr;
  bool (*waitIdle)(uint32_t ms) = nullptr;
  void (*dumpDiskCache)(FILE* file) = nullptr;
};

void SetRecordCacheThreadLink(const RecordCacheThreadLink& link);
const RecordCacheThreadLink& GetRecordCacheThreadLink();

// Wires the record cache writer to the disk-cache thread (both ways): the
// thread runs WriteFullestRecordCache while a recording runs, the cache
// wakes the thread when blocks arrive and waits for it at the flush.
void InstallRecordCacheOnDiskCache();
