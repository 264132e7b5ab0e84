#include "core/KeyState.h"

#include <array>
#include <atomic>

#include "core/MainThread.h"
#include "core/ShellHooks.h"
#include "platform/base/Log.h"
#include "platform/base/Thread.h"

namespace {

constexpr uint8_t kDown = 1;
constexpr uint8_t kPressed = 2;  // pressed since the last AsyncKeyState

std::array<std::atomic<uint8_t>, 256> g_keys{};
std::atomic<bool> g_foreground{false};

bool validKey(int vk) { return vk > 0 && vk < 256; }

}  // namespace

void KeyStateKeyDown(int vk) {
  if (validKey(vk)) g_keys[static_cast<size_t>(vk)].fetch_or(kDown | kPressed);
}

void KeyStateKeyUp(int vk) {
  if (validKey(vk)) g_keys[static_cast<size_t>(vk)].fetch_and(static_cast<uint8_t>(~kDown));
}

void KeyStateReset() {
  for (auto& key : g_keys) key.store(0);
}

bool IsKeyDown(int vk) {
  return validKey(vk) && (g_keys[static_cast<size_t>(vk)].load() & kDown) != 0;
}

int16_t AsyncKeyState(int vk) {
  if (!validKey(vk)) return 0;
  uint8_t state = g_keys[static_cast<size_t>(vk)].fetch_and(static_cast<uint8_t>(~kPressed));
  return static_cast<int16_t>(((state & kDown) ? 0x8000 : 0) | ((state & kPressed) ? 1 : 0));
}

void SetAppForegroundFlag(bool inForeground) {
  g_foreground.store(inForeground);
  if (!inForeground) {
    for (auto& key : g_keys) key.fetch_and(static_cast<uint8_t>(~kDown));
  }
}

bool AppForegroundFlag() { return g_foreground.load(); }

bool WaitForKeyRelease(int vk, uint32_t maxMs) {
  constexpr uint32_t kStepMs = 10;
  for (uint32_t waited = 0; IsKeyDown(vk); waited += kStepMs) {
    if (IsMainThread()) shellHook().ProcessInputEvents();
    if (!IsKeyDown(vk)) break;
    if (waited >= maxMs) {
      plat::log(plat::LogLevel::Warning, "key 0x%02X still down after %u ms; not waiting longer",
                vk, maxMs);
      return false;
    }
    plat::sleepMs(kStepMs);
  }
  return true;
}
