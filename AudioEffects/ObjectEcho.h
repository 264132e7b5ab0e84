// An object's echo block: the Delay/Reverb module of one object, made on
// demand (one allocation of EchoSettings followed by its EchoState,
// ObjectEchoBlock of AudioEffects/ChannelRecords.h) and hung on the object
// (ple_Echo).
//
// Main thread. The buffers change under the echo lock (DSP/EchoSetup.h), so
// the echo processor on an audio thread never sees one being replaced.
#pragma once

struct ObjectEchoBlock;
struct PlayListEntry;
struct ProjektInfo;

constexpr unsigned kObjectEchoKeepBuffers = 0x1000;

// The object's block, or null.
ObjectEchoBlock* GetObjectEcho(const PlayListEntry* object);
// Makes the object's block when it has none: a copy of source's (buffers
// made again unless flags has 0x1000), else the defaults with the module
// switched on at full wet level; while the engine runs its buffers are made
// at once. The block, or null when memory is missing (the object keeps
// none).
ObjectEchoBlock* EnsureObjectEcho(ProjektInfo* project, PlayListEntry* object,
                                  const PlayListEntry* source, unsigned flags);
// Play start: the block's buffers freed and made again for the project's
// rate (nothing without a block).
void RestartObjectEcho(ProjektInfo* project, PlayListEntry* object);
// Frees the block with its buffers.
void FreeObjectEcho(PlayListEntry* object);
