#include "core/EngineHooks.h"

#include <atomic>

namespace {

std::atomic<AudioThreadKindFunction> g_threadKind{nullptr};
std::atomic<DeviceSectionSpinFunction> g_deviceSpin{nullptr};

}  // namespace

void SetAudioThreadKindHook(AudioThreadKindFunction function) { g_threadKind.store(function); }

void SetDeviceSectionSpinHook(DeviceSectionSpinFunction function) { g_deviceSpin.store(function); }

int AudioThreadKindOfCaller() {
  AudioThreadKindFunction function = g_threadKind.load(std::memory_order_acquire);
  return function ? function() : 0;
}

bool ApplyDeviceSectionSpinCount(uint32_t spinCount) {
  DeviceSectionSpinFunction function = g_deviceSpin.load(std::memory_order_acquire);
  if (!function) return false;
  function(spinCount);
  return true;
}

bool AudioThreadKindHookInstalled() { return g_threadKind.load() != nullptr; }
bool DeviceSectionSpinHookInstalled() { return g_deviceSpin.load() != nullptr; }
