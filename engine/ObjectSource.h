// Reading one contiguous piece of an object's source in the mix format:
// disk samples through the sample file reader, RAM samples from their
// blocks, nested arrangements by rendering their tracks, backwards for
// reversed objects. Positions and counts are values (frames x the source's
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
struct SampleInfo;

// 1 on success, 0 on failure (no context project, a failed file read, a
// missing memory block, a nested arrangement in the 16-bit mix), leaving
// the destination outside the piece untouched. samples <= 0 returns 1.
// A synth source (no instrument in this build) reads as silence and is
// counted in ObjectRenderStatus.
int ReadObjectSource(PlayUnit* unit, ObjectRenderContext* context, PlayListEntry* object,
                     SampleInfo* track, int samples, SampleInfo* source, void* dst,
                     int64_t position, int dstIndex, int force16);
