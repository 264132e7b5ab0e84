// The test side of a recording: a shell hook that takes the wave-in data
// posts as the main frame would and hands them to OnWaveInData, a unit set
// up through the input units, and helpers around sox.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ShellHooks.h"
#include "platform/audio/WaveApi.h"
#include "platform/audio/AudioBackend.h"
#include "record/InputUnits.h"
#include "record/RecordBuffers.h"
#include "record/RecordCacheWriter.h"
#include "record/RecordState.h"
#include "record/RecordThread.h"
#include "record/TakeFile.h"
#include "record/WaveInData.h"
#include "tests/kit/AudioThreadFixture.h"

namespace takes {

namespace fs = std::filesystem;

class FrameWindow : public ShellHook {
 public:
  int WriteLogEntry(std::string_view text, bool, const char*, const char*) override {
    TESTKIT_FIXTURE_ON_AUDIO_THREAD();
    std::lock_guard lock(mutex);
    log.emplace_back(text);
    return 1;
  }
  bool PostWindowMessage(WindowHandle, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override {
    TESTKIT_FIXTURE_ON_AUDIO_THREAD();
    std::lock_guard lock(mutex);
    if (message == MM_WIM_DATA) posts.push_back({wParam, lParam});
    return true;
  }
  WindowHandle MainFrame() override { return this; }
  uint32_t MainThreadId() override { return mainThread; }
  void PumpWaitMessages(unsigned kinds) override {
    if (kinds & kPumpWaveInput) deliver();
  }
  bool ShowStatusText(std::string_view text) override {
    std::lock_guard lock(mutex);
    status.emplace_back(text);
    return true;
  }
  // The main frame's MM_WIM_DATA route: every post so far; the count.
  int deliver() {
    int n = 0;
    for (;;) {
      std::pair<uintptr_t, intptr_t> p;
      {
        std::lock_guard lock(mutex);
        if (posts.empty()) return n;
        p = posts.front();
        posts.pop_front();
      }
      OnWaveInData(reinterpret_cast<plat::HWAVEIN>(p.first),
                   reinterpret_cast<plat::WAVEHDR*>(p.second));
      ++n;
    }
  }
  bool logged(const std::string& text) {
    std::lock_guard lock(mutex);
    for (const auto& l : log)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  uint32_t mainThread = 0;
  std::mutex mutex;
  std::deque<std::pair<uintptr_t, intptr_t>> posts;
  std::vector<std::string> log, status;
};

inline std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline std::vector<uint8_t> readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline bool haveSox() { return run("command -v sox >/dev/null && echo yes") == "yes"; }

template <typename Pred>
bool waitFor(Pred pred, int ms = 5000) {
  for (int i = 0; i < ms; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

// Runs the null clock (manual mode) period by period; whenever a period
// fills a device header, waits until the record thread gave it back (so the
// device never runs out of headers), and processes the posts as the main
// frame does; the record cache is written as its thread would. Until the
// feed's `frames` are in and `bytes` reached target 0.
inline void runFeed(FrameWindow& window, InputDeviceEntry* unit, int64_t givenBack, uint64_t frames,
                    int64_t bytes, void (*afterBuffer)() = nullptr) {
  constexpr uint64_t kPeriod = 512, kHeader = 4096;
  uint64_t stepped = 0;
  while (plat::NullDeviceClock::inputFramesFed() < frames) {
    plat::NullDeviceClock::step(1);
    stepped += kPeriod;
    const int64_t headers = static_cast<int64_t>(stepped / kHeader);
    waitFor([&] { return recordThreadStats().headersGivenBack.load() - givenBack >= headers; },
            2000);
    if (window.deliver() > 0) {
      WriteFullestRecordCache(0);
      if (afterBuffer) afterBuffer();
    }
  }
  WaitRecordThreadIdle(2000);
  waitFor(
      [&] {
        window.deliver();
        return unit->ru_FilePos[0] >= bytes;
      },
      5000);
}

}  // namespace takes
