// Object operations on the tracks of virtual projects that hold no window:
// splitting an object at an arrangement position, removing one, the free
// object group id, the free-track test, and detaching a wave project from
// every object that plays it.
//
// InstallWaveProjectServices hands these and the track render
// (arranger/model/WaveFileCopy.h) to the wave project operations of core
// (core/WaveProjectServices.h); the program calls it once at start-up.
//
// Main thread. The objects of a track stay ordered by their start.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// Splits the object at `position` (strictly inside it). The left part keeps
// the record and ends at the position; the new right part plays the rest of
// the source from the matching source position and follows the object in
// the track. With fade > 0 both parts get that fade at the cut. The right
// part, or null when the position is not inside the object or no object
// record is left.
PlayListEntry* SplitPlayListEntry(ProjektInfo* project, SampleInfo* track, PlayListEntry* object,
                                  int64_t position, int fade, unsigned flags);
// The recording's live take objects, installed by the recorder: a split
// tells it the right part (which carries a live take on), a removal the
// object that goes. Unset: nothing is told.
struct LiveTakeObjectHooks {
  void (*replaceLiveTakeObjectId)(ProjektInfo* project, PlayListEntry* newObject,
                                  PlayListEntry* oldObject) = nullptr;
  void (*forgetLiveTakeObject)(ProjektInfo* project, PlayListEntry* object) = nullptr;
};
LiveTakeObjectHooks& liveTakeObjectHooks();

// Unlinks the object from the track, lets go of its source sample and
// releases the track's reference. 1 when it was on the track.
int RemovePlayListEntry(ProjektInfo* project, SampleInfo* track, PlayListEntry* object);
// The first group id from 1 that no object of an open VIP uses; 0 when all
// up to 59999 are taken.
int GetFreeObjectGroupId();
// 1 when no object of track index `track` overlaps [position, position + length).
int IsTrackFreeInRange(ProjektInfo* vip, int track, int64_t position, int64_t length);
// Every object of every open VIP that plays the wave project loses its
// source sample and project.
void DetachProjectFromObjects(ProjektInfo* wave);

void InstallWaveProjectServices();
