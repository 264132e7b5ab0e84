// Large-block memory copy and zero fill.
//
// Used by the allocator, the page cache and nearly all sample code. Every
// size goes through the C library's copy and fill: measured each in its own
// loop, warm and cold, from 256 KiB to 64 MiB (bench/core/FastMemBench.cpp),
// they beat a hand-written non-temporal SSE kernel at every size.
//
// Callable from any thread, the playback thread included: no locks, no
// allocation.
#pragma once

#include <cstddef>

// Copies len bytes from src to dst. The result equals a copy through a
// temporary buffer, also when the ranges overlap in either direction. A null
// dst or src does nothing.
void FastMemMove(void* dst, const void* src, size_t len);

// Sets len bytes to zero. A null buf does nothing.
void FastMemZero(void* buf, size_t len);
