// The typed memory allocator and the common pools.
//
// Every long-lived engine record is allocated by MyGlobalAllocMemPtr with a
// memory type (0..54), and each type keeps a running 64-bit byte count of the
// sizes the callers state (statistics for the out-of-memory report, not
// ownership). When the heap refuses memory the allocator writes the whole
// per-type table and a description of the system into the log and asks the
// user, once per failed request, to check the virtual-memory settings.
// MyMalloc/MyFree are the untyped counting pair of utility code. The common
// pools hand out fixed-size elements of a type from chunks of 50, guarded by
// list lock 0.
//
// Callable from any thread. The allocator takes no lock (the counters change
// atomically); the pools take list lock 0. None of it is for the audio
// threads (the heap may block). Reports go through ReportInternalFailure
// (core/FailureReport.h) with source "PRIM"; nothing stops the program.
#pragma once

#include <cstddef>
#include <cstdint>

// A memory type number, 0 to 54.
using MemType = int;
constexpr int kMemTypeCount = 55;
constexpr int kCommonPoolChunkElements = 50;

// The memory or null (size 0, a size of 2^31 or more, or no memory). A type
// outside 0..54 reports "Bad MemType" and is neither counted nor cleared.
// The zero-fill types (IsZeroFillMemType) come back cleared. The third
// argument is not used.
void* MyGlobalAllocMemPtr(unsigned size, MemType memType, void* unused = nullptr);

// Frees and lowers the type's counter by `size` (the stated size, not the
// block's). Null does nothing; a size of 2^31 or more reports
// "Negative memory free!" and frees nothing.
void MyGlobalFreeMemPtr(void* memory, unsigned size, MemType memType);

// The heap block's usable size; 0 for null (reported).
size_t MyGetMemSize(const void* memory);

// Plain heap allocation; with memory type -1 the block's size is added to
// the untyped counter. File and line are not used.
void* MyMalloc(size_t size, const char* file, int line, MemType memType = -1);
// Subtracts the block's size from the untyped counter and frees; null does
// nothing.
void MyFree(void* memory);

// True when one chunk of 50 elements was added to the type's pool. False for
// a type outside 0..54, an element size of 0, a size larger than the pool's
// elements (the first chunk fixes them), or when memory is missing.
bool CreateCommonPool(MemType memType, unsigned elementSize);

// A zeroed element of the type's pool (the pool grows by a chunk when it has
// no free element), or null, with "Error in CreateCommonPool" naming the
// caller's file and line, when the pool cannot give one of that size (a bad
// type, size 0, larger than the pool's elements, or no memory).
void* AllocElement(MemType memType, unsigned elementSize, const char* file, int line);

// Puts an element back at the front of its type's free list (so it is the
// next one handed out). Null or a type outside 0..54 does nothing.
void FreeElement(MemType memType, void* element);

// Statistics.
int64_t MemTypeBytes(MemType memType);  // 0 for a type outside 0..54
int64_t UntypedMemBytes();
bool IsZeroFillMemType(MemType memType);
// Elements and chunks of a type's pool (0 for a type outside 0..54).
int32_t CommonPoolFreeElements(MemType memType);
int32_t CommonPoolChunks(MemType memType);

// For tests only: the heap beneath the allocator. The function returns
// memory from malloc (it is released with free) or null; null restores
// malloc.
using HeapAllocFunction = void* (*)(size_t bytes);
void SetHeapAllocForTesting(HeapAllocFunction function);
