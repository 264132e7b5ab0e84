// The play factor of an arrangement object: the object plays its source
// `factor` times as fast, so it lasts source length / factor on the
// timeline.
//
// Main thread.
#pragma once

#include "core/ProjectRecords.h"

// ple_State: the object is stretched by its own factor (ple_RateFactor).
constexpr uint32_t kObjectStretchByFactor = 0x8000000;

// Gives the object the play factor (above 0) and the length that follows
// from it; the VIP grows when the object ends behind it. 1 when set.
int SetObjectStretchFactor(ProjektInfo* vip, PlayListEntry* object, float factor, unsigned flags);
