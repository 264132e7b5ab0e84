#include "engine/AudioThreadKind.h"

#include <atomic>

#include "core/EngineHooks.h"
#include "platform/base/Log.h"
#include "platform/base/Thread.h"

plat::CriticalSection AudioDeviceSection;

namespace {

// Thread ids by kind; 0 is no thread (thread ids are never 0).
std::atomic<uint32_t> g_playbackThread{0};
std::atomic<uint32_t> g_asioThread{0};

std::atomic<uint32_t>* slotOf(int kind) {
  switch (kind) {
    case kAudioThreadPlayback:
      return &g_playbackThread;
    case kAudioThreadAsio:
      return &g_asioThread;
    default:
      return nullptr;
  }
}

void applyDeviceSpinCount(uint32_t spinCount) { AudioDeviceSection.setSpinCount(spinCount); }

}  // namespace

bool RegisterAudioThreadKind(int kind) {
  std::atomic<uint32_t>* slot = slotOf(kind);
  if (!slot) {
    plat::log(plat::LogLevel::Warning, "RegisterAudioThreadKind: unknown thread kind %d", kind);
    return false;
  }
  slot->store(plat::currentThreadId(), std::memory_order_release);
  return true;
}

void UnregisterAudioThreadKind(int kind) {
  if (std::atomic<uint32_t>* slot = slotOf(kind)) slot->store(0, std::memory_order_release);
}

int GetAudioThreadKind() {
  const uint32_t self = plat::currentThreadId();
  if (g_asioThread.load(std::memory_order_acquire) == self) return kAudioThreadAsio;
  if (g_playbackThread.load(std::memory_order_acquire) == self) return kAudioThreadPlayback;
  return kAudioThreadOther;
}

void InstallEngineHooks() {
  SetAudioThreadKindHook(&GetAudioThreadKind);
  SetDeviceSectionSpinHook(&applyDeviceSpinCount);
}
