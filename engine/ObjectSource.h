// Reading one contiguous piece of an object's source in the mix format:
// disk samples from the hard-disk cache when it serves them, else through
// the sample file reader, RAM samples from their blocks, synth samples from
// their instrument, nested arrangements by rendering their tracks,
// backwards for reversed objects. Positions and counts are values (frames x the source's
// channels); values outside the source read as silence.
//
// Called by the object renderer and the stretch feeder on the playback,
// ASIO and bounce threads. Never allocates: file data goes through a chunk
// buffer on the stack, nested renders use per-thread scratch buffers.
#pragma once

#include <cstdint>

struct ObjectRenderContext;
struct PlayListEntry;
struct PlayUnit;
struct ProjektInfo;
struct SampleInfo;

// The disk cache and the software instruments, installed by their
// subsystems. Unset, disk samples are read from their files and synth
// samples read as silence (counted in ObjectRenderStatus).
struct ObjectSourceServices {
  // Render thread. ReadFromDiskCache of the disk cache: serves `samples`
  // values of the disk sample from source frame `frame` into dst (16-bit
  // values with force16, else floats) while the cache is active, prefilling
  // or synchronous for the rendered virtual project; keeps the cache's read
  // statistics and display position. 1 when it served the piece (possibly
  // with silence), 0 when the caller must read the file.
  int (*readFromDiskCache)(ProjektInfo* project, SampleInfo* track, SampleInfo* sample,
                           PlayListEntry* object, int64_t frame, int samples, void* dst,
                           int force16) = nullptr;
  // Render thread. The instrument of a synth object renders `samples`
  // values from source frame `frame` into dst; 1 when its output is float,
  // 0 for 16-bit values, negative on failure.
  int (*renderSynthBlock)(ProjektInfo* project, SampleInfo* source, PlayListEntry* object,
                          void* dst, int samples, int64_t frame, int rate, double tempo) = nullptr;
};
void SetObjectSourceServices(const ObjectSourceServices* services);  // null: none
const ObjectSourceServices* GetObjectSourceServices();

// 1 on success, 0 on failure (no context project, a failed file read, a
// missing memory block, a nested arrangement in the 16-bit mix), leaving
// the destination outside the piece untouched. samples <= 0 returns 1.
// A synth source without an installed instrument reads as silence and is
// counted in ObjectRenderStatus.
int ReadObjectSource(PlayUnit* unit, ObjectRenderContext* context, PlayListEntry* object,
                     SampleInfo* track, int samples, SampleInfo* source, void* dst,
                     int64_t position, int dstIndex, int force16);
