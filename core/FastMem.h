// Large-block memory copy and zero fill.
//
// Used by the allocator, the page cache and nearly all sample code. Every
// size goes through the C library's copy and fill: measured each in its own
// loop, warm and cold, from 256 KiB to 64 MiB (bench/core/FastMemBench.cpp),
// they beat a hand-written non-temporal SSE kernel at every size, and for
// blocks larger than its cache threshold the library itself streams past the
// caches, so moving sample pages still leaves the audio engine's working set
// in place.
//
// Callable from any thread, the playback thread included: no locks, no
// allocation.
#pragma once

#include <cstddef>

class CpuFeatures;

// The size from which a block counts as large (256 KiB); the tests walk
// the sizes around it.
constexpr size_t kFastMemNonTemporalSize = 0x40000;

// Copies len bytes from src to dst. The result equals a copy through a
// temporary buffer, also when the ranges overlap in either direction. A null
// dst or src does nothing.
void FastMemMove(void* dst, const void* src, size_t len);

// Sets len bytes to zero. A null buf does nothing.
void FastMemZero(void* buf, size_t len);

// The same with the given feature object instead of the global one (tests
// use it to run every path; the features must not claim more than the
// processor has).
void FastMemMove(const CpuFeatures& features, void* dst, const void* src, size_t len);
void FastMemZero(const CpuFeatures& features, void* buf, size_t len);
