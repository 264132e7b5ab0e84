// A bounded single-producer single-consumer ring of pointers. push() and
// pop() never block, lock or allocate, so either side may be a real-time
// callback. Each side must be one thread at a time.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace plat {

template <typename T, size_t Capacity>
class SpscRing {
  static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

 public:
  // Producer side. False when full.
  bool push(T* item) {
    const size_t w = write_.load(std::memory_order_relaxed);
    if (w - read_.load(std::memory_order_acquire) == Capacity) return false;
    slots_[w & (Capacity - 1)] = item;
    write_.store(w + 1, std::memory_order_release);
    return true;
  }
  // Consumer side. Null when empty.
  T* pop() {
    const size_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return nullptr;
    T* item = slots_[r & (Capacity - 1)];
    read_.store(r + 1, std::memory_order_release);
    return item;
  }
  bool empty() const {
    return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
  }

 private:
  std::array<T*, Capacity> slots_{};
  alignas(64) std::atomic<size_t> write_{0};
  alignas(64) std::atomic<size_t> read_{0};
};

}  // namespace plat
