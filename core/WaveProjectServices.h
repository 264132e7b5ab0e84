// What the wave project operations of core (inserting, renaming, splitting,
// joining, wave mode) need of the object and range editing code: splitting
// and removing objects, the free object group id, the free-track test, the
// detaching of a wave project from the objects that play it, and the render
// of a track's objects into a sample (the bounce that wave mode writes back
// with).
//
// The arranger model installs these at start-up (InstallWaveProjectServices,
// arranger/model/ObjectSplit.h); tests install their own. An unset function
// does nothing and answers as a program without object editing would: no
// split, nothing removed, no group, no free track, a render that fails, and nothing saved.
// Main thread.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;
struct PlayListEntry;

struct WaveProjectServices {
  // The new right part, or null (nothing changed).
  PlayListEntry* (*splitPlayListEntry)(ProjektInfo* vip, SampleInfo* track, PlayListEntry* object,
                                       int64_t position, int fade, unsigned flags) = nullptr;
  // Unlinks the object from the track and releases it; 1 when removed.
  int (*removePlayListEntry)(ProjektInfo* vip, SampleInfo* track, PlayListEntry* object) = nullptr;
  int (*getFreeObjectGroupId)() = nullptr;
  // 1 when no object of the track overlaps [position, position + length).
  int (*isTrackFreeInRange)(ProjektInfo* vip, int track, int64_t position,
                            int64_t length) = nullptr;
  void (*detachProjectFromObjects)(ProjektInfo* wave) = nullptr;
  // Inserts count tracks (flags 0 after the range's track, 2 at the end, 4
  // at the top); 1 when they were made.
  int (*insertVipTracks)(ProjektInfo* vip, unsigned flags, int count) = nullptr;
  // Renders the objects of track `track` over [start, end) of the VIP into
  // `target` from its position 0 (the target has end - start values). 1 when
  // every value was written.
  int (*renderTrack)(ProjektInfo* vip, int track, int64_t start, int64_t end,
                     SampleInfo* target) = nullptr;
  // The project file code: a VIP written to a path, and the save-as
  // dialog of a project. 1 when saved.
  int (*saveVipProject)(ProjektInfo* vip, const char* path) = nullptr;
  int (*saveProjectAs)(ProjektInfo* project) = nullptr;
};

WaveProjectServices& waveProjectServices();
