// Large-block memory copy and zero fill.
//
// Used by the allocator, the page cache and nearly all sample code. Blocks of
// kFastMemNonTemporalSize bytes and more are moved with non-temporal stores
// (and prefetch), bypassing the caches, when SSE is allowed, so that moving
// sample pages does not evict the audio engine's working set; smaller blocks
// go through the C library's copy and fill.
//
// Callable from any thread, the playback thread included: no locks, no
// allocation.
#pragma once

#include <cstddef>

class CpuFeatures;

// From this size on (256 KiB) the SSE path bypasses the caches.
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
