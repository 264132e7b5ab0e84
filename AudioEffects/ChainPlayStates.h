// The play states of a project's effect chains around scrubbing and the end
// of playback: all chains are switched off while scrubbing runs and get
// their own switches back afterwards; chains that play locally are stopped
// when playback ends. Also the copy of an object's chain array.
//
// Main thread; the object walks hold the list lock, the copy the play lock.
#pragma once

class IAudioEffect;
struct PlayListEntry;
struct ProjektInfo;

// Every master chain, every track chain except those of master tracks and
// every chain of objects whose source sample has the flag 1 or 2 are
// switched off, each remembering its on state (the effect's temporary
// power switch); RestoreAllChainSwitches gives the remembered states back.
void SwitchAllChainsOff(ProjektInfo* project);
void RestoreAllChainSwitches(ProjektInfo* project);
// Resets an effect and switches it off.
void SwitchEffectOff(IAudioEffect* effect);

// Unless engine monitoring is in use, every master chain that plays
// locally is stopped locally; then the objects' chains.
void StopLocalChains(ProjektInfo* project);
// The locally playing chains of every object whose source sample has the
// flag 1 or 2, under the list lock.
void StopObjectsLocalChains(ProjektInfo* project);
void StopObjectLocalChains(PlayListEntry* object);

// A new array (calloc'd, as the object's chain arrays are) holding the
// Duplicate of every chain with the flags, made under the play lock; null
// when one copy fails (nothing is left behind) or for no chains. Empty
// slots stay empty.
IAudioEffect** CloneEffectChains(IAudioEffect** chains, int count, unsigned flags);
