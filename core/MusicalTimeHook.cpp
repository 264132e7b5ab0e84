#include "core/MusicalTimeHook.h"

#include <atomic>

#include "platform/base/Log.h"

namespace {
std::atomic<MusicalTimeHook*> g_hook{nullptr};
std::atomic<bool> g_missingLogged{false};
}  // namespace

MusicalTimeHook* musicalTimeHook() { return g_hook.load(std::memory_order_acquire); }

void setMusicalTimeHook(MusicalTimeHook* hook) {
  g_hook.store(hook, std::memory_order_release);
  g_missingLogged.store(false, std::memory_order_relaxed);
}

void noteMissingMusicalTimeHook() {
  if (g_missingLogged.exchange(true, std::memory_order_relaxed)) return;
  plat::log(plat::LogLevel::Warning,
            "no tempo map installed: the bar display mode maps linearly in samples");
}
