// An object's echo block: the Delay/Reverb module of one object, made on
// demand (one allocation of EchoSettings followed by its EchoState,
// ObjectEchoBlock of AudioEffects/ChannelRecords.h) and hung on the object
// (ple_Echo).
//
// Main thread. The buffers change under the echo lock (DSP/EchoSetup.h), so
// the echo processor on an audio thread never sees one being replaced.
#pragma once

struct EchoSettings;
struct EchoState;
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
// Play start: the block's echo set up silent for the project's rate, its
// buffers kept when big enough (nothing without a block).
void RestartObjectEcho(ProjektInfo* project, PlayListEntry* object);
// Play start of an echo (channel or object): SetupEcho; when its buffers
// cannot be made they are freed (the echo stays silent for this run, its
// settings untouched), the failure is logged and false comes back.
bool StartEchoOrSwitchOff(ProjektInfo* project, EchoSettings* echo, EchoState* state,
                          float level);
// Frees the block with its buffers.
void FreeObjectEcho(PlayListEntry* object);
