// Sample primitives shared by the engine: peaks, the 16-bit mono fold and
// interleave.
//
// Any thread. Never block, never allocate.
#pragma once

// The largest absolute 16-bit value; -32768 counts as 32767.
int PeakAbs16(const short* buf, int count);
// The largest absolute sample value; 0 for count 0.
float PeakAbsFloat(const float* buf, int count);
// Each 16-bit stereo frame becomes (left >> 1) + (right >> 1) on both channels.
void FoldToMono16(short* buffer, int samples);
// Two 16-bit mono buffers into 16-bit stereo frames (samples per buffer).
void InterleaveMono16(const short* a, const short* b, short* dst, int samples);
