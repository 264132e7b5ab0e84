// The process-wide pool of float work buffers of the audio threads.
//
// Numbered buffers are borrowed per block instead of allocated; the pool
// keeps every buffer it handed out and grows one only when a longer one is
// asked for (memory type 51). It is partitioned by thread set, so that the
// playback thread (set 0) and the ASIO thread (set 1) never share a buffer,
// and by group (0 ... 3), so that nested users on one thread use different
// buffers. Threads that are neither audio thread and ask without a thread
// set get buffers of their own, kept per thread until it ends.
//
// No lock: callers on different audio threads use different sets. The same
// slot asked for twice on one thread is the same memory, so a caller keeps
// the borrowed buffers of one group to itself until it is done. After the
// first blocks nothing is allocated on the audio threads.
#pragma once

constexpr int kScratchMemType = 51;
constexpr int kScratchSlots = 4096;
constexpr int kScratchBuffersPerGroup = 256;

// Fills out[0 ... count - 1] with buffers of at least length floats (the
// first length floats zeroed when clear is set). threadSet below 0 takes the
// caller's audio thread (1 on the ASIO thread, 0 on the playback thread, a
// pool of its own elsewhere); above 3 becomes 0. 1 on success; 0 for a count
// outside 1 ... 255, a group outside 0 ... 3, a length below 1 or beyond
// 2^29 floats, a null out, or no memory (slots filled so far stay filled).
int GetScratchBuffers(float** out, int length, int clear, int group, int count, int threadSet);

// For tests and benchmarks: the length of a slot of the shared pool.
int ScratchSlotLength(int group, int threadSet, int index);
