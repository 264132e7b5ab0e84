// The engine unit that bouncing renders through: unit 0 opened for a
// virtual project without a device. Its buffers exist for the renderers
// only; it queues nothing to a device and is not in the play-context
// table. PrepareBounceUnit also makes the project's render set and
// computes the plug-in latency; ReleaseBounceUnit undoes everything.
//
// Main thread (the bounce set-up), while nothing plays.
#pragma once

#include <cstdint>

struct PlayUnit;
struct ProjektInfo;

// The flag of a track bounce's engine flag word that keeps the track
// effects ("skip track effects" off).
constexpr unsigned kBounceKeepTrackEffects = 0x1000;

// bounceFlags 0x100000 adds 0x40 to BounceRenderFlags, 0x80000 adds 2.
// While a track bounce runs (TrackBounceRunning, AudioEffects/ChannelStrip.h)
// flags without kBounceKeepTrackEffects render the tracks with their
// effects bypassed (pan, volume, gain and sends still act).
// 1 on success, 0 (BounceRenderFlags back to 0) on failure.
int PrepareBounceUnit(ProjektInfo* project, unsigned bounceFlags, int value);
void ReleaseBounceUnit(ProjektInfo* project);
// 1 while the prepared bounce renders without the track effects. Read by
// the track renderer on the bounce thread.
int BounceSkipsTrackEffects();

// The value the bounce set-up stored.
int GetBounceValue();

// Opens unit for the project without a device (device -1): the fields of
// a project open, the ring, staging, mix and render buffers, the block ring
// when the project has a plug-in latency. 1 opened (state 256), 0 failed
// (nothing left allocated).
int OpenDevicelessUnit(PlayUnit* unit, ProjektInfo* project, unsigned requestFlags);
// The arrangement renderer's buffers of any unit of a virtual project
// (after its staging buffers and frame count are set and the project's
// render set is prepared): the mix and track render buffers of
// channelBufferBytes[0] bytes, the look-ahead buffer of one buffer, and the block ring when the
// project has a plug-in latency or several outputs. 0 when memory is missing (nothing left
// allocated).
int AllocVipUnitBuffers(PlayUnit* unit);
void FreeVipUnitBuffers(PlayUnit* unit);

// Frees what OpenDevicelessUnit allocated; state 0.
void CloseDevicelessUnit(PlayUnit* unit);
