// The effect heap: storage that effects allocate for their DSP state (delay
// lines, ring buffers, parameter buffers), counted under memory type 27 of
// the typed allocator (core/Memory.h). Any thread that may allocate; not the
// audio threads.
#pragma once

constexpr int kEffectMemType = 27;

// bytes of memory type 27; null for 0 or fewer bytes or when memory runs out.
void* AllocEffectMemory(int bytes);
// Returns such a block; nothing for a null pointer or 0 bytes.
void FreeEffectMemory(void* p, int bytes);
