#include "core/MainThread.h"

#include <deque>
#include <exception>
#include <mutex>
#include <string>

#include "core/ShellHooks.h"
#include "platform/base/Log.h"
#include "platform/base/Thread.h"

namespace {

std::mutex g_mutex;
std::deque<MainThreadRequest> g_requests;

}  // namespace

bool IsMainThread() {
  uint32_t main = shellHook().MainThreadId();
  return main != 0 && main == plat::currentThreadId();
}

bool PostToMainThread(MainThreadRequest request) {
  if (!request || !shellHook().MainFrame()) return false;
  {
    std::lock_guard lock(g_mutex);
    g_requests.push_back(std::move(request));
  }
  shellHook().MainThreadRequestsPosted();
  return true;
}

size_t DrainMainThreadRequests() {
  if (!IsMainThread()) {
    plat::log(plat::LogLevel::Warning, "DrainMainThreadRequests called off the main thread");
    return 0;
  }
  size_t count;
  {
    std::lock_guard lock(g_mutex);
    count = g_requests.size();
  }
  size_t ran = 0;
  for (; ran < count; ++ran) {
    MainThreadRequest request;
    {
      std::lock_guard lock(g_mutex);
      // A request run below may have drained the queue itself (a modal loop).
      if (g_requests.empty()) break;
      request = std::move(g_requests.front());
      g_requests.pop_front();
    }
    try {
      request();
    } catch (const std::exception& e) {
      plat::log(plat::LogLevel::Error, "main-thread request failed: %s", e.what());
    } catch (...) {
      plat::log(plat::LogLevel::Error, "main-thread request failed");
    }
  }
  return ran;
}

size_t PendingMainThreadRequests() {
  std::lock_guard lock(g_mutex);
  return g_requests.size();
}

bool PostStatusText(std::string_view text) {
  return PostToMainThread([text = std::string(text)] { shellHook().ShowStatusText(text); });
}
