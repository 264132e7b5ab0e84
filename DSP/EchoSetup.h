// The echo set-up of the Delay/Reverb module: the delay buffer and the 16
// reverb lines of a record pair (AudioEffects/ChannelRecords.h), the
// rate-dependent words, and the process-wide echo lock.
//
// Main thread. Buffers are made and freed under the echo lock and, for the
// delay buffer, while holding the record's spin lock word, so the echo and
// reverb processors on an audio thread (which only try both once) never
// see a buffer that is being replaced.
#pragma once

struct EchoSettings;
struct EchoState;
struct ProjektInfo;

// The lock itself. The reverb only tries it (EchoLockTry); the main thread
// takes it (EchoLockEnter) around buffer changes.
bool EchoLockTry();
void EchoLockEnter();
void EchoLockLeave();

// The delay length in values (stereo, interleaved, even) for the record's
// delay time at rate (a rate below 1 counts as 44100), clamped to 10 s.
void SetupEchoRate(EchoSettings* echo, int rate);

// For the project's rate: the delay buffer (zeroed; room for floats or
// 16-bit values), the reverb lines with their lengths, the comb gains from
// level (0..1: feedback / 32767) and the all-pass gain and spread. 1, or 0
// when memory is missing (the record is left without buffers, so the
// processors pass the block).
int SetupEcho(ProjektInfo* project, EchoSettings* echo, EchoState* state, float level, int unused);

// Frees both buffers (under the echo lock) and clears their words.
void FreeEchoBuffers(EchoSettings* echo, EchoState* state);

// Copies a block's parameters over another's (the destination keeps its own
// buffers, remade for the source's length when reinit is set).
void CopyEchoBlock(ProjektInfo* project, EchoSettings* dst, EchoState* dstState,
                   const EchoSettings* src, const EchoState* srcState, int reinit);
