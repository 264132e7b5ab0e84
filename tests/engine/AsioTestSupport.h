// Shared set-up of the driver host tests: a scripted driver whose switches
// the test runs itself, a shell that records log lines and posted messages,
// a table of test output and record units, a hand-driven clock, and a JACK
// server with the dummy backend under a name of its own.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "engine/ASIO/AsioBoost.h"
#include "engine/ASIO/AsioBufferSwitch.h"
#include "engine/ASIO/AsioDriverApi.h"
#include "engine/ASIO/AsioDriverList.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/ASIO/AsioInstruments.h"
#include "engine/ASIO/AsioLiveTracks.h"
#include "engine/ASIO/AsioMonitoring.h"
#include "engine/ASIO/AsioUnits.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/LowLatencyDriverList.h"
#include "platform/base/Thread.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"
#include "tests/platform/audio/JackTestServer.h"
#include "tests/kit/AudioThreadFixture.h"

namespace asiotest {

// What a scripted driver reports and how it fails.
struct FakeConfig {
  int32_t inputs = 2, outputs = 2;
  int32_t preferred = 256;
  double rate = 44100;
  double rateAfterSet = 44100;  // what a set-rate makes the driver report
  plat::DriverSampleType type = plat::DriverSampleType::Float32LSB;
  bool initFails = false;
  bool latenciesFail = false;
  int channelThrows = 0;  // getChannels throws this many times
  bool startThrowsBadAlloc = false;
  bool reportsIndex = false;
  int32_t lateIndex = -1;  // currentBufferIndex answers this when >= 0
  int created = 0;
  int started = 0;
};

class FakeDriver : public plat::AudioDriver {
 public:
  explicit FakeDriver(FakeConfig& c) : c_(c) { ++c_.created; }
  bool init() override { return !c_.initFails; }
  void exit() override { disposeBuffers(); }
  const char* errorMessage() const override { return "fake init failure"; }
  plat::DriverResult start() override {
    if (c_.startThrowsBadAlloc) throw std::bad_alloc();
    ++c_.started;
    running_ = true;
    return plat::DriverResult::Ok;
  }
  plat::DriverResult stop() override {
    running_ = false;
    return plat::DriverResult::Ok;
  }
  plat::DriverResult getChannels(int32_t& in, int32_t& out) const override {
    if (c_.channelThrows > 0) {
      --c_.channelThrows;
      throw std::runtime_error("driver fault");
    }
    in = c_.inputs;
    out = c_.outputs;
    return plat::DriverResult::Ok;
  }
  plat::DriverResult getLatencies(int32_t& in, int32_t& out) const override {
    if (c_.latenciesFail) return plat::DriverResult::HwMalfunction;
    in = 10;
    out = 20;
    return plat::DriverResult::Ok;
  }
  plat::DriverResult getBufferSize(int32_t& a, int32_t& b, int32_t& p, int32_t& g) const override {
    a = b = p = c_.preferred;
    g = 0;
    return plat::DriverResult::Ok;
  }
  plat::DriverResult canSampleRate(double) const override { return plat::DriverResult::Ok; }
  plat::DriverResult getSampleRate(double& r) const override {
    r = c_.rate;
    return plat::DriverResult::Ok;
  }
  plat::DriverResult setSampleRate(double r) override {
    c_.rate = r == 44100.0 ? c_.rateAfterSet : r;
    return plat::DriverResult::Ok;
  }
  plat::DriverResult getChannelInfo(plat::DriverChannelInfo& info) const override {
    info.isActive = true;
    info.type = c_.type;
    std::snprintf(info.name, sizeof info.name, "ch %d", info.channel);
    return plat::DriverResult::Ok;
  }
  plat::DriverResult createBuffers(plat::DriverBufferInfo* infos, int32_t count, int32_t size,
                                   const plat::DriverCallbacks& cb) override {
    const size_t bytes = static_cast<size_t>(size) * 4;
    memory_.assign(static_cast<size_t>(count) * 2 * bytes, 0);
    for (int32_t i = 0; i < count; ++i) {
      infos[i].buffers[0] = memory_.data() + 2 * bytes * i;
      infos[i].buffers[1] = memory_.data() + 2 * bytes * i + bytes;
    }
    infos_.assign(infos, infos + count);
    callbacks_ = cb;
    size_ = size;
    return plat::DriverResult::Ok;
  }
  plat::DriverResult disposeBuffers() override {
    memory_.clear();
    infos_.clear();
    return plat::DriverResult::Ok;
  }
  plat::DriverResult getSamplePosition(int64_t& pos, int64_t& ns) const override {
    pos = position_;
    ns = 1;
    return plat::DriverResult::Ok;
  }
  plat::DriverResult currentBufferIndex(int32_t& index) const override {
    if (!c_.reportsIndex) return plat::DriverResult::NotPresent;
    index = c_.lateIndex >= 0 ? c_.lateIndex : index_;
    return plat::DriverResult::Ok;
  }
  // Runs one buffer switch on the calling thread.
  void runSwitch() {
    plat::DriverTimeInfo t;
    t.sampleRate = c_.rate;
    t.samplePosition = position_;
    callbacks_.bufferSwitchTimeInfo(t, index_, true, callbacks_.user);
    position_ += size_;
    index_ ^= 1;
  }
  const std::vector<plat::DriverBufferInfo>& infos() const { return infos_; }
  int32_t index() const { return index_; }

 private:
  FakeConfig& c_;
  bool running_ = false;
  std::vector<uint8_t> memory_;
  std::vector<plat::DriverBufferInfo> infos_;
  plat::DriverCallbacks callbacks_;
  int32_t size_ = 0;
  int32_t index_ = 0;
  int64_t position_ = 0;
};

class RecordingShell : public ShellHook {
 public:
  struct Post {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
  };
  int WriteLogEntry(std::string_view text, bool, const char*, const char*) override {
    TESTKIT_FIXTURE_ON_AUDIO_THREAD();
    std::lock_guard<std::mutex> l(mutex);
    logs.emplace_back(text);
    return 1;
  }
  bool PostWindowMessage(WindowHandle, uint32_t message, uintptr_t w, intptr_t l) override {
    TESTKIT_FIXTURE_ON_AUDIO_THREAD();
    std::lock_guard<std::mutex> lock(mutex);
    posts.push_back({message, w, l});
    if (message == kMsgLostBuffer) lostTexts.emplace_back(reinterpret_cast<const char*>(l));
    return true;
  }
  WindowHandle MainFrame() override { return this; }
  uint32_t MainThreadId() override { return mainThread; }
  uint32_t mainThread = plat::currentThreadId();
  std::mutex mutex;
  std::vector<std::string> logs;
  std::vector<Post> posts;
  std::vector<std::string> lostTexts;
};

// An output unit whose ring is one vector of device bytes.
class TestOutputUnit : public AsioOutputUnit {
 public:
  TestOutputUnit(int channels, int kind) : channels_(channels), kind_(kind) {}
  int channels() const override { return channels_; }
  int sampleKind() const override { return kind_; }
  bool isClockMaster() const override { return true; }
  const uint8_t* getPlayFillBuffer(int32_t& bytes) override {
    bytes = static_cast<int32_t>(data.size() - read);
    return bytes > 0 ? data.data() + read : nullptr;
  }
  bool returnPlayFillBuffer(int32_t bytes) override {
    read += static_cast<size_t>(bytes);
    return read == data.size();
  }
  void countLostBuffer() override {
    ++lost;
    if (onLost) onLost();
  }
  std::function<void()> onLost;  // run on the driver thread after the count
  template <class T>
  void fill(const std::vector<T>& values) {
    data.resize(values.size() * sizeof(T));
    std::memcpy(data.data(), values.data(), data.size());
    read = 0;
  }
  std::vector<uint8_t> data;
  std::atomic<size_t> read{0};
  int lost = 0;

 private:
  int channels_, kind_;
};

class TestRecordUnit : public AsioRecordUnit {
 public:
  TestRecordUnit(int channels, int bits, size_t bytes) : channels_(channels), bits_(bits) {
    data.resize(bytes);
  }
  int channels() const override { return channels_; }
  int bitsPerSample() const override { return bits_; }
  uint8_t* getRecordFillBuffer(int32_t& freeBytes) override {
    freeBytes = static_cast<int32_t>(data.size() - written);
    return freeBytes > 0 ? data.data() + written : nullptr;
  }
  void returnRecordFillBuffer(int32_t bytes) override { written += static_cast<size_t>(bytes); }
  std::vector<uint8_t> data;
  std::atomic<size_t> written{0};

 private:
  int channels_, bits_;
};

class TestUnitTable : public AsioUnitTable {
 public:
  AsioOutputUnit* startedOutputUnit(int pair) override { return pair == 0 ? output : nullptr; }
  AsioRecordUnit* startedRecordUnit(int pair) override { return pair == 0 ? record : nullptr; }
  bool playbackRunning() const override { return playing; }
  bool recordingActive() const override { return recording; }
  void wakePlayback() override { ++wakes; }
  void markLostBufferInRecording() override { ++markers; }
  AsioOutputUnit* output = nullptr;
  AsioRecordUnit* record = nullptr;
  bool playing = true;
  bool recording = false;
  std::atomic<int> wakes{0};
  int markers = 0;
};

// A clock the test moves: ms for timeGetTime, µs for the counter.
struct TestClock {
  static inline uint32_t ms = 1000;
  static inline int64_t us = 1;
  static uint32_t nowMs() { return ms; }
  static int64_t counter() { return us; }
  static int64_t frequency() { return 1000000; }
};

inline FakeConfig& fakeConfig() {
  static FakeConfig c;
  return c;
}
inline FakeDriver*& lastFake() {
  static FakeDriver* d = nullptr;
  return d;
}

// Drivers "Fake Driver" (scripted) and, behind it, "Other Driver".
class AsioHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The switches with their built-in defaults, as after loading.
    const std::string ini = (settingsDir / "settings.ini").string();
    LoadIniSwitches(ini.c_str());
    LoadIniTypedSettings(ini.c_str());
    fakeConfig() = FakeConfig{};
    plat::setInstalledDriversSource([] {
      std::vector<plat::InstalledDriver> list;
      list.push_back({"Fake Driver", [] {
                        auto d = std::make_unique<FakeDriver>(fakeConfig());
                        lastFake() = d.get();
                        return std::unique_ptr<plat::AudioDriver>(std::move(d));
                      }});
      list.push_back({"Other Driver", [] {
                        auto d = std::make_unique<FakeDriver>(fakeConfig());
                        lastFake() = d.get();
                        return std::unique_ptr<plat::AudioDriver>(std::move(d));
                      }});
      return list;
    });
    setShellHook(&shell);
    std::snprintf(MainSettings.AsioDriverName, sizeof MainSettings.AsioDriverName, "Fake Driver");
    savedFlags4 = MainSettings.Flags4;
    MainSettings.Flags4 = static_cast<int32_t>(kFlags4AsioMode);
    asioHostHooks() = AsioHostHooks{};
    asioHostHooks().nowMs = &TestClock::nowMs;
    asioHostHooks().counter = &TestClock::counter;
    asioHostHooks().frequency = &TestClock::frequency;
    TestClock::ms = 1000;
    TestClock::us = 1;
    g_EngineRun = 0;
    g_EngineState = 0;
    g_AsioStopCountdown = 0;
    g_AsioMonitoringMute = 0;
    SetAsioUnitTable(&units);
  }
  void TearDown() override {
    CloseAsio(1);
    SetAsioUnitTable(nullptr);
    SetMonitorProjectSource(nullptr);
    FreeMonitoringMatrix();
    asioHostHooks() = AsioHostHooks{};
    plat::setInstalledDriversSource({});
    setShellHook(nullptr);
    MainSettings.Flags4 = savedFlags4;
    MainSettings.AsioDriverName[0] = 0;
    lastFake() = nullptr;
    g_AsioFirstOpenPending = 0;
    ResetIniSwitches();
  }
  // One switch with the clock moved on by `us` first.
  void switchAfter(int64_t us) {
    TestClock::us += us;
    TestClock::ms += static_cast<uint32_t>(us / 1000);
    lastFake()->runSwitch();
  }
  const ASIOBufferInfo& output(int channel) {
    return g_AsioHost.bufferInfos[g_AsioOutputMap[channel]];
  }
  template <class T>
  const T* outputHalf(int channel, int half) {
    return static_cast<const T*>(output(channel).buffers[half]);
  }

  testkit::TempDir settingsDir;
  RecordingShell shell;
  testkit::ScriptedUiHook ui;
  TestUnitTable units;
  int32_t savedFlags4 = 0;
};

// A JACK server with the dummy backend for the driver-mode tests.
class JackServer : public testkit::JackTestServer {
 public:
  explicit JackServer(int period, int channels = 2)
      : testkit::JackTestServer("asio", period, channels) {}
};

// How a test runs the driver mode on a dummy JACK server.
struct JackDriverSetUp {
  int period = 256;
  int channels = 2;
  bool needsJackd = false;  // skip first unless jackd is installed
  bool needsSox = false;    // and unless sox is
  bool open = true;         // open the driver at the end
};

// Starts a JACK server into `server`, picks its driver ("JACK: ...") as the
// driver of the driver mode and, with `how.open`, opens it. Skips the test
// when a needed tool is missing or the server does not come up; fails it
// when the driver is not listed or does not open. The caller returns when
// IsSkipped() or HasFatalFailure() holds afterwards.
inline void startJackDriver(std::unique_ptr<JackServer>& server, const JackDriverSetUp& how) {
  if (how.needsJackd && !testkit::toolAvailable("jackd")) GTEST_SKIP() << "jackd is not installed";
  if (how.needsSox && !testkit::toolAvailable("sox")) GTEST_SKIP() << "sox not installed";
  server = std::make_unique<JackServer>(how.period, how.channels);
  if (!server->waitUntilUp()) GTEST_SKIP() << "no JACK server could be started";
  std::string name;
  for (auto& d : plat::installedDrivers())
    if (d.name.rfind("JACK: ", 0) == 0) {
      name = d.name;
      break;
    }
  ASSERT_FALSE(name.empty());
  std::snprintf(MainSettings.AsioDriverName, sizeof MainSettings.AsioDriverName, "%s",
                name.c_str());
  MainSettings.Flags4 = static_cast<int32_t>(kFlags4AsioMode);
  if (how.open) {
    ASSERT_EQ(EnsureAsioOpen(1), 1);
  }
}

}  // namespace asiotest
