// Offline rendering of one object through the effect chain of its effect
// slot into a wave project: the destructive effect range processor renders
// a framework effect this way. The object's source range is read from its
// wave project block by block in the source's own sample width (16-bit
// blocks for 8- and 16-bit sources, float blocks for float sources), run
// through the effect in place and written into the destination's channels
// from the destination position.
//
// This is the object renderer's offline form for a length factor of 1.0;
// a time-stretching factor needs the stretch engines, which this build has
// not (the object is then rendered at its own length).
//
// Main thread; polls the keep-going flag between blocks and pumps the
// progress box's messages, so a cancel there ends the render early.
#pragma once

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;

constexpr int kObjectEffectRenderFrames = 4096;

// 1 when the render ran (also after a cancel, with what was written kept),
// 0 for a missing destination, object, source or effect.
int RenderObjectWithEffects(ProjektInfo* destination, PlayListEntry* object, int unused,
                            int64_t destinationPosition, double lengthFactor);
