// A ShellHook for core tests that records log entries and posted messages.
// Installs itself for its lifetime.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/ShellHooks.h"
#include "platform/base/Thread.h"
#include "tests/kit/AudioThreadFixture.h"

namespace coretest {

class LogRecorder : public ShellHook {
 public:
  struct Entry {
    std::string text;
    bool withHeader;
  };
  struct Posted {
    WindowHandle window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t thread;  // plat::currentThreadId of the poster
  };

  LogRecorder() { setShellHook(this); }
  ~LogRecorder() override { setShellHook(nullptr); }

  int WriteLogEntry(std::string_view text, bool withHeader, const char*, const char*) override {
    TESTKIT_FIXTURE_ON_AUDIO_THREAD();
    std::lock_guard lock(mutex_);
    entries_.push_back({std::string(text), withHeader});
    return 1;
  }
  bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override {
    TESTKIT_FIXTURE_ON_AUDIO_THREAD();
    std::lock_guard lock(mutex_);
    posted_.push_back({window, message, wParam, lParam, plat::currentThreadId()});
    return true;
  }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return 0; }

  std::vector<Entry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::vector<Posted> posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    posted_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::vector<Posted> posted_;
};

}  // namespace coretest
