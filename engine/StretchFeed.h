// Feeding objects that play through a time stretch. No stretch engine is
// part of this build: an object that needs one renders silence, counted in
// ObjectRenderStatus (engine/ObjectRender.h), and is never read at the
// wrong speed.
//
// Called on the playback, ASIO and bounce threads (the queries on any
// thread). Never blocks, never allocates.
#pragma once

struct PlayListEntry;

// The object's stretch ratio: ple_RateFactor (the stretch factor) when
// ple_State has 0x8000000, else the tempo factor of its tempo effect, 1.0
// without one; *pitch (may be null) gets 1.0. 1.0 for no object.
float GetObjectStretchRatio(const PlayListEntry* object, float* pitch);

// 1 when the object cannot be read sample for sample: it is stretched
// (IsObjectStretched), has a time-stretch effect, or its stretch factor is
// not 1.
int ObjectNeedsStretch(const PlayListEntry* object);

// The stand-in for the stretch engine's output: frames stereo frames of
// silence in the mix format at frame dstFrame of buffer, counted as
// stretchSilenced. Returns 1 (the block is rendered, silent).
int RenderStretchedObject(PlayListEntry* object, float* buffer, int frames, int dstFrame);
