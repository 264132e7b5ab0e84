#include "DSP/ScratchBuffers.h"

#include <cstring>

#include "core/EngineHooks.h"
#include "core/Memory.h"

namespace {

struct Slot {
  float* buffer = nullptr;
  int length = 0;  // floats
};

constexpr int kGroups = 4;
constexpr int kMaxLength = 1 << 29;

// The shared pool: (group + 4 x threadSet) x 256 + index.
Slot g_slots[kScratchSlots];

// The pool of a thread that is neither audio thread, freed when it ends.
struct ThreadPool {
  Slot slots[kGroups * kScratchBuffersPerGroup];
  ~ThreadPool() {
    for (Slot& s : slots)
      if (s.buffer)
        MyGlobalFreeMemPtr(s.buffer, static_cast<unsigned>(s.length) * sizeof(float),
                           kScratchMemType);
  }
};

ThreadPool& threadPool() {
  thread_local ThreadPool pool;
  return pool;
}

bool ensure(Slot& slot, int length) {
  if (slot.buffer && slot.length >= length) return true;
  if (slot.buffer) {
    MyGlobalFreeMemPtr(slot.buffer, static_cast<unsigned>(slot.length) * sizeof(float),
                       kScratchMemType);
    slot.buffer = nullptr;
    slot.length = 0;
  }
  auto* buffer = static_cast<float*>(
      MyGlobalAllocMemPtr(static_cast<unsigned>(length) * sizeof(float), kScratchMemType));
  if (!buffer) return false;
  slot.buffer = buffer;
  slot.length = length;
  return true;
}

}  // namespace

int GetScratchBuffers(float** out, int length, int clear, int group, int count, int threadSet) {
  if (!out || count < 1 || count >= kScratchBuffersPerGroup) return 0;
  if (group < 0 || group >= kGroups || length < 1 || length > kMaxLength) return 0;
  Slot* base;
  if (threadSet < 0) {
    const int kind = AudioThreadKindOfCaller();
    // Other threads would share the playback thread's set: give them their own.
    base = kind == 0 ? threadPool().slots + group * kScratchBuffersPerGroup
                     : g_slots + (group + kGroups * (kind - 1)) * kScratchBuffersPerGroup;
  } else {
    if (threadSet > 3) threadSet = 0;
    base = g_slots + (group + kGroups * threadSet) * kScratchBuffersPerGroup;
  }
  for (int i = 0; i < count; ++i) {
    Slot& slot = base[i];
    if (!ensure(slot, length)) return 0;
    out[i] = slot.buffer;
    if (clear) std::memset(slot.buffer, 0, static_cast<size_t>(length) * sizeof(float));
  }
  return 1;
}

int ScratchSlotLength(int group, int threadSet, int index) {
  if (group < 0 || group >= kGroups || threadSet < 0 || threadSet > 3 || index < 0 ||
      index >= kScratchBuffersPerGroup)
    return 0;
  return g_slots[(group + kGroups * threadSet) * kScratchBuffersPerGroup + index].length;
}
