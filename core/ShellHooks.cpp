#include "core/ShellHooks.h"

#include <atomic>

#include "platform/base/Log.h"

namespace {

// No shell: log entries go to the platform log only, so they are not
// counted as written to the program's log file.
class DefaultShellHook : public ShellHook {
 public:
  int WriteLogEntry(std::string_view text, bool, const char*, const char*) override {
    plat::log(plat::LogLevel::Warning, "%.*s", static_cast<int>(text.size()), text.data());
    return 0;
  }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return false; }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return 0; }
};

std::atomic<ShellHook*> g_hook{nullptr};

}  // namespace

ShellHook& shellHook() {
  static DefaultShellHook defaults;
  ShellHook* hook = g_hook.load(std::memory_order_acquire);
  return hook ? *hook : defaults;
}

void setShellHook(ShellHook* hook) { g_hook.store(hook, std::memory_order_release); }
