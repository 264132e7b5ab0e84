// Releasing the effect chains of the master, tracks and objects, and the
// format kinds and the tempo/pitch algorithm choice that the play start
// uses.
//
// Chain arrays are allocated with calloc (one IAudioEffect* per slot) and
// freed with free. Main thread. A chain that leaves its slot while the
// engine renders is retired (AudioEffects/EffectPlayStart.h) under the play
// lock and released once the engine is idle, never while an audio thread
// may still run it.
#pragma once

#include <cstdint>

class IAudioEffect;
struct ProjektInfo;
struct SampleInfo;
struct PlayListEntry;

// Whether the engine renders now; installed by the engine
// (InstallChannelStripStages). Unset, the engine counts as idle.
void SetEffectEngineBusyProbe(bool (*probe)());
bool EffectEngineBusy();

// A chain already out of its slot: released now when the engine is idle or
// another reference still holds it (only that reference goes), else
// retired until the engine is idle.
void DropEffectChain(IAudioEffect* chain);

void ReleaseEffectChains(IAudioEffect*** chains, int32_t* count);
void ReleaseMasterAudioFX(ProjektInfo* project);
void ReleaseTrackAudioFX(SampleInfo* track);
// type 0: every chain goes; else the members of that type leave each chain
// and a chain stays while it still holds a member.
void RemoveTrackEffectType(SampleInfo* track, int type);
void ReleaseObjectAudioFX(PlayListEntry* object);

// 6 stereo 16-bit, 7 stereo floating point.
int GetEngineFormatKind();
int GetObjectFormatKinds(PlayListEntry* object, int* in, int* out);
int GetObjectInputFormatKind(PlayListEntry* object);

// Sets the tempo/pitch effect's algorithm (parameter 3) and parameter 6 of
// an object's chain while its parameter 3 is still 0. False otherwise, and
// without the effect (type 150).
bool ChooseTempoPitchAlgorithm(IAudioEffect** chain, PlayListEntry* object, IAudioEffect* unused);
