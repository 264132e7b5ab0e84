// Test doubles for the core tests: a shell hook whose "main thread" is the
// thread that builds it, and a scripted user-interface hook that also
// scripts the requesters' check box and notes the program state word at
// each request. Both install themselves for their lifetime and leave the
// global state (keys, state word, queued requests) clean behind them.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/KeyState.h"
#include "core/MainThread.h"
#include "core/ProgramState.h"
#include "core/ShellHooks.h"
#include "platform/base/Thread.h"
#include "tests/kit/ScriptedUiHook.h"

namespace coretest {

constexpr uint32_t kAllStateBits =
    kStateBoxShowing | kStateRequesterShowing | kStateRequesterConstructing | kStateQuiet;

class TestShellHook : public ShellHook {
 public:
  TestShellHook() : mainThread_(plat::currentThreadId()) {
    reset();
    setShellHook(this);
  }
  ~TestShellHook() override {
    while (DrainMainThreadRequests() > 0) {
    }
    setShellHook(nullptr);
    reset();
  }

  int WriteLogEntry(std::string_view, bool, const char*, const char*) override { return 1; }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return true; }
  WindowHandle MainFrame() override { return hasMainFrame ? this : nullptr; }
  uint32_t MainThreadId() override { return mainThread_; }

  void DispatchQueuedCommandsExceptCancel() override { ++commandDispatches; }
  bool ShowStatusText(std::string_view text) override {
    std::lock_guard lock(mutex_);
    statusTexts.emplace_back(text);
    return true;
  }
  bool AbortWindowOpen() override { return abortWindow; }
  void PumpWaitMessages(unsigned kinds) override { pumps.push_back(kinds); }
  void ProcessInputEvents() override {
    ++inputPumps;
    if (onInputEvents) onInputEvents();
  }

  std::vector<std::string> status() {
    std::lock_guard lock(mutex_);
    return statusTexts;
  }

  std::atomic<bool> hasMainFrame{true};
  std::atomic<int> commandDispatches{0};
  std::atomic<int> inputPumps{0};
  bool abortWindow = false;
  std::vector<unsigned> pumps;
  std::function<void()> onInputEvents;  // e.g. deliver a key-up

 private:
  static void reset() {
    KeyStateReset();
    SetAppForegroundFlag(false);
    ClearProgramStateBits(kAllStateBits);
  }

  uint32_t mainThread_;
  std::mutex mutex_;
  std::vector<std::string> statusTexts;
};

// Adds to the scripted hook: the check box is ticked as queued, and each
// request notes its flags and the state word as it was during the request.
class CheckingUiHook : public testkit::ScriptedUiHook {
 public:
  struct Seen {
    unsigned flags = 0;
    uint32_t stateWord = 0;
  };

  void queueTick(bool ticked) {
    std::lock_guard lock(mutex_);
    ticks_.push_back(ticked);
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  int messageBox(const MessageBoxRequest& request) override {
    note(0);
    return ScriptedUiHook::messageBox(request);
  }
  int requester(const RequesterRequest& request) override {
    note(request.flags);
    return ScriptedUiHook::requester(request);
  }
  int requesterWithCheckBox(const RequesterRequest& request, bool& ticked) override {
    {
      std::lock_guard lock(mutex_);
      ticked = false;
      if (!ticks_.empty()) {
        ticked = ticks_.front();
        ticks_.pop_front();
      }
    }
    return requester(request);
  }

 private:
  void note(unsigned flags) {
    std::lock_guard lock(mutex_);
    seen_.push_back({flags, GetProgramStateWord()});
  }

  std::mutex mutex_;
  std::deque<bool> ticks_;
  std::vector<Seen> seen_;
};

}  // namespace coretest
