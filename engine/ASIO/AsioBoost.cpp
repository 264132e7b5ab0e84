#include "engine/ASIO/AsioBoost.h"

#include <atomic>

#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "platform/base/Thread.h"

namespace {

std::atomic<bool> g_logPending{false};
std::atomic<int32_t> g_requests{0};
std::atomic<int32_t> g_granted{0};

}  // namespace

void StartAsioBoostDriver(char command, int32_t mode) {
  if (GetIniValue(94) != 0) return;
  if (command != 'b' && command != 'w' && command != 'd') return;
  if (mode == kAsioBoostInstallOnly) return;
  if (mode != 0) return;
  g_requests.fetch_add(1, std::memory_order_relaxed);
  if (plat::setCurrentThreadPriority(plat::ThreadPriority::TimeCritical))
    g_granted.fetch_add(1, std::memory_order_relaxed);
  else
    g_logPending.store(true, std::memory_order_release);
}

void FlushAsioBoostLog() {
  if (g_logPending.exchange(false, std::memory_order_acq_rel))
    shellHook().WriteLogEntry("ASIO Boost Driver not started", true, nullptr, nullptr);
}

int32_t AsioBoostRequests() { return g_requests.load(std::memory_order_relaxed); }
int32_t AsioBoostGranted() { return g_granted.load(std::memory_order_relaxed); }
