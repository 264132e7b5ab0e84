// The linear crossfade into a sample: over `count` values the destination's
// own values fade out while the source's (read from its start) fade in,
// through sample cursors in the source's width. The edit operations and the
// time-stretch engine call it; the kernels run on cursors the caller made.
// Main thread or the worker that owns both samples.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

struct VPointer;

void CrossfadeIntoSample(SampleInfo* src, SampleInfo* dst, int64_t pos, int count);
void CrossfadeBytes(VPointer* oldValues, VPointer* newValues, VPointer* out, int count);
void CrossfadeShorts(VPointer* oldValues, VPointer* newValues, VPointer* out, int count);
void CrossfadeFloats(VPointer* oldValues, VPointer* newValues, VPointer* out, int count);
