// Counts the allocations of threads that ask for it: every plain and array
// operator new of the executable goes through here (the aligned forms stay
// the library's, with their own deletes). Include it in exactly one source
// file of a test executable; a thread sets t_countAllocations while the code
// under test runs and reads g_countedAllocations afterwards.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

// ThreadSanitizer brings operator new and delete of its own, which cannot be
// replaced beside it: there the counter stays at 0 and the tests that read
// it leave the count out (kAllocationsCounted).
#if defined(__SANITIZE_THREAD__)
#define CORVADYNE_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVADYNE_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef CORVADYNE_COUNTS_ALLOCATIONS
#define CORVADYNE_COUNTS_ALLOCATIONS 1
#endif

namespace {
// Allocations made by threads that asked to be counted.
thread_local bool t_countAllocations = false;
std::atomic<long> g_countedAllocations{0};
constexpr bool kAllocationsCounted = CORVADYNE_COUNTS_ALLOCATIONS != 0;
}  // namespace

#if CORVADYNE_COUNTS_ALLOCATIONS

// Every plain and array operator new of this executable goes through here
// (the aligned forms stay the library's, with their own deletes); malloc
// pairs with free, as the replaced deletes below do.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-declarations"
namespace {
void* countedAllocation(size_t size) noexcept {
  if (t_countAllocations) g_countedAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
}  // namespace
void* operator new(size_t size) {
  if (void* p = countedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = countedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return countedAllocation(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return countedAllocation(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif  // CORVADYNE_COUNTS_ALLOCATIONS
