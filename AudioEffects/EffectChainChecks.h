// Small checks that keep the effect chains of objects, tracks and the
// master in the shape the rest of the system expects: the companion that
// follows an object's tempo/pitch container, the order of an object chain's
// effect types, the empty entries of chain arrays (counted by the project
// checks when projects are loaded and saved) and the effect types each
// owner kind may hold.
//
// Main thread: the checks take the chains' member locks themselves.
#pragma once

class IAudioEffect;
struct ProjektInfo;
struct SampleInfo;
struct PlayListEntry;

constexpr int kOwnerKindObject = 0;
constexpr int kOwnerKindTrack = 3;
constexpr int kOwnerKindMaster = 6;

// Restoration types count as their compound: 200-202 as 203, 350-352 as
// 353, 360-362 as 363.
int EffectCompoundType(int type);

bool EnsureStretchCompanion(IAudioEffect* chain);
bool ChainFollowsOrder(IAudioEffect* chain, const int* types, int count);

IAudioEffect** GetMasterChainArray(ProjektInfo* project, int* count);
IAudioEffect** GetTrackChainArray(SampleInfo* track, int* count);
IAudioEffect** GetObjectChainArray(PlayListEntry* object, int* count);
// Shared effect instances by key are not kept in this build: no array.
IAudioEffect** GetSharedChainArray(int key, int* count);

int CountEmptyMasterSlots(ProjektInfo* project);
int CountEmptyTrackSlots(SampleInfo* track);
int CountEmptySharedSlots(int key);
int CountUnorderedObjectChains(PlayListEntry* object, bool reorder);
int CountChainProblems(ProjektInfo* project, SampleInfo* track, PlayListEntry* object, int key,
                       bool reorder, int unused);
bool IsTypeAllowedForOwner(int type, int ownerKind);
