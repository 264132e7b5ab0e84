// Who owns an effect: the object or the track of a virtual project whose
// chains hold it, and the small object-chain helpers the tempo and pitch
// access and the playback code share (whether an object's source can carry
// effects, its n-th chain, the deferred restart of its first chain).
//
// Main thread only, except TakeObjectChainRestart, which the playback code
// calls between blocks on the playback thread (it only stops a chain's
// local playing, which the effect base allows there).
#pragma once

class IAudioEffect;
struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

// The restart mark of an object's first chain.
inline constexpr unsigned kChainRestartMark = 0x10000;
// The source-sample flags that let an object carry effects.
inline constexpr unsigned kEffectSourceFlags = 0x8003;

// True when the chain is the effect, or the effect itself is found among
// the chain's instances of its type (search flags as the chain takes them,
// plus 0x100 for a chain that hides members, option 0x20000, when the
// effect is not a kind-4 effect).
bool ChainContainsEffect(IAudioEffect* chain, IAudioEffect* effect, unsigned searchFlags);

// The object of the project (the mixer's project when null) whose chains
// hold the effect; its name in double quotes into nameOut (when given,
// size bytes). Null when none.
PlayListEntry* FindObjectOfEffect(IAudioEffect* effect, ProjektInfo* project, unsigned searchFlags,
                                  char* nameOut, int size);
// The track of the project (the mixer's project when null) whose chains hold
// the effect (search flags 8). Null when none.
SampleInfo* FindTrackOfEffect(IAudioEffect* effect, ProjektInfo* project);

// The object's source sample has one of the flags 0x8003.
bool ObjectHasEffectSource(const PlayListEntry* object);
// The chain at that index (negative counts as 0) of an object with an
// effect source; else null.
IAudioEffect* GetObjectChain(PlayListEntry* object, int index);

// Marks the object's first chain for restart when it plays locally.
void RequestObjectChainRestart(PlayListEntry* object);
// For a chain with the mark: clears it and, when the chain plays both
// globally and locally, stops its local playing; true when the stop
// reported success.
bool TakeObjectChainRestart(PlayListEntry* object);
