// The record buffers under contention: the low-latency driver's buffer switch
// (a JACK server with the dummy backend at 64 frames, started by the test
// under a name of its own and always stopped) records into a unit while the
// main thread adds the delivered buffers back and now and then returns all
// of them, 10,000 times. Every byte the switch fed must arrive in the take,
// through recorder buffers and overflow buffers alike. Skipped without jackd.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "core/DeferredMessages.h"
#include "core/SettingsSwitches.h"
#include "engine/ASIO/AsioBufferSwitch.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/AsioPlayback.h"
#include "engine/DeviceLayer.h"
#include "engine/PlayUnit.h"
#include "platform/audio/LowLatencyDriverList.h"
#include "record/AsioUnitTable.h"
#include "record/RecordBuffers.h"
#include "record/RecordUnit.h"
#include "tests/engine/AsioTestSupport.h"
#include "tests/kit/AudioThreadFixture.h"

namespace {

// The recorder's window: collects the MM_WIM_DATA the switch posts.
class RecorderShell : public ShellHook {
 public:
  int WriteLogEntry(std::string_view, bool, const char*, const char*) override { return 1; }
  bool PostWindowMessage(WindowHandle, uint32_t message, uintptr_t, intptr_t lParam) override {
    if (message != MM_WIM_DATA) return true;
    TESTKIT_FIXTURE_ON_AUDIO_THREAD();
    std::lock_guard lock(mutex);
    delivered.push_back(reinterpret_cast<plat::WAVEHDR*>(lParam));
    return true;
  }
  WindowHandle MainFrame() override { return this; }
  uint32_t MainThreadId() override { return 0; }
  plat::WAVEHDR* take() {
    std::lock_guard lock(mutex);
    if (delivered.empty()) return nullptr;
    plat::WAVEHDR* h = delivered.front();
    delivered.pop_front();
    return h;
  }
  std::mutex mutex;
  std::deque<plat::WAVEHDR*> delivered;
};

// The program's unit table with a count of the bytes the switch hands to
// each record unit (the feed).
class CountingTable final : public AsioUnitTable {
 public:
  class CountingRecordUnit final : public AsioRecordUnit {
   public:
    AsioRecordUnit* real = nullptr;
    std::atomic<int64_t> fed{0};
    int channels() const override { return real->channels(); }
    int bitsPerSample() const override { return real->bitsPerSample(); }
    uint8_t* getRecordFillBuffer(int32_t& freeBytes) override {
      return real->getRecordFillBuffer(freeBytes);
    }
    void returnRecordFillBuffer(int32_t bytes) override {
      fed.fetch_add(bytes, std::memory_order_relaxed);
      real->returnRecordFillBuffer(bytes);
    }
    void updateInputMeters(const uint8_t* d, int32_t b) override { real->updateInputMeters(d, b); }
    void setLostBufferCount(int32_t c) override { real->setLostBufferCount(c); }
  };

  explicit CountingTable(AsioUnitTable* real) : real_(real) {}
  AsioOutputUnit* startedOutputUnit(int pair) override { return real_->startedOutputUnit(pair); }
  AsioRecordUnit* startedRecordUnit(int pair) override {
    AsioRecordUnit* r = real_->startedRecordUnit(pair);
    if (!r) return nullptr;
    record.real = r;
    return &record;
  }
  bool playbackRunning() const override { return real_->playbackRunning(); }
  bool recordingActive() const override { return real_->recordingActive(); }
  bool recordingRuns() const override { return real_->recordingRuns(); }

  CountingRecordUnit record;

 private:
  AsioUnitTable* real_;
};

class RecordBufferStress : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string ini = (dir / "settings.ini").string();
    LoadIniSwitches(ini.c_str());
    plat::setInstalledDriversSource({});
    setShellHook(&shell);
    savedFlags4 = MainSettings.Flags4;
    InstallAsioDeviceServices();
    InstallAsioUnitTable();
  }
  void TearDown() override {
    AsioRecordingActive.store(0);
    RecordingRunning.store(0);
    CloseAsio(1);
    SetAsioUnitTable(nullptr);
    asioDeviceServices() = AsioDeviceServices{};
    RecordUnit* unit = GetRecordUnit(0);
    unit->state = 0;
    ResetRecordBuffers(unit);
    for (int i = 0; i < kMaxRecorderBuffers; ++i) {
      unit->headers[i] = nullptr;
      unit->bufferRecords[i] = nullptr;
      unit->data[i] = nullptr;
    }
    unit->bufferCount = 0;
    setShellHook(nullptr);
    MainSettings.Flags4 = savedFlags4;
    MainSettings.AsioDriverName[0] = 0;
    g_AsioFirstOpenPending = 0;
    ResetIniSwitches();
    server.reset();
  }
  testkit::TempDir dir;
  RecorderShell shell;
  int32_t savedFlags4 = 0;
  std::unique_ptr<asiotest::JackServer> server;
  // Installed as the unit table while the driver runs: it must outlive the
  // driver, which TearDown closes.
  std::unique_ptr<CountingTable> counting;
};

TEST_F(RecordBufferStress, TheTakeEqualsTheFeedWhileTheMainThreadAddsAndReturnsBuffers) {
  asiotest::startJackDriver(server, {.period = 64, .open = false});
  if (IsSkipped() || HasFatalFailure()) return;

  // A stereo 16-bit unit on the first input pair: 256 bytes a switch into
  // buffers of 80 bytes, so fills cross switch boundaries and the recorder's
  // six buffers overflow whenever the main thread falls behind.
  constexpr int kBuffers = 6, kBytes = 80;
  RecordUnit* unit = GetRecordUnit(0);
  RecordBufferRecord records[kBuffers];
  plat::WAVEHDR headers[kBuffers] = {};
  std::vector<uint8_t> memory(kBuffers * kBytes);
  InitRecordBufferState(unit);
  ResetRecordBuffers(unit);
  unit->bufferCount = kBuffers;
  unit->bufferBytes = kBytes;
  unit->channels = 2;
  unit->bitsPerSample = 16;
  unit->deviceIndex = 0;
  unit->callbackWindow = &shell;
  unit->errorCount.store(0);
  for (int i = 0; i < kBuffers; ++i) {
    headers[i].lpData = reinterpret_cast<char*>(memory.data() + i * kBytes);
    headers[i].dwBufferLength = kBytes;
    unit->bufferRecords[i] = &records[i];
    unit->headers[i] = &headers[i];
    unit->data[i] = memory.data() + i * kBytes;
    IO_AddRecordBuffer(unit, i);
  }

  ASSERT_EQ(EnsureAsioOpen(1), 1);
  ASSERT_EQ(g_AsioHost.bufferSize, 64);
  counting = std::make_unique<CountingTable>(GetAsioUnitTable());
  CountingTable& table = *counting;
  SetAsioUnitTable(&table);
  RecordingRunning.store(1);
  AsioRecordingActive.store(1);
  unit->state = kRecordUnitStarted;

  int64_t take = 0;
  int operations = 0;
  auto receive = [&](plat::WAVEHDR* h) {
    take += h->dwBytesRecorded;
    IO_AddRecordBuffer(unit, static_cast<int>(h - headers));
    ++operations;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (operations < 10000 && std::chrono::steady_clock::now() < deadline) {
    if (plat::WAVEHDR* h = shell.take()) {
      receive(h);
      // Now and then everything goes back at once, partly filled buffers too.
      if (operations % 97 == 0) {
        IO_ReturnAllRecordBuffers(unit);
        ++operations;
      }
    } else {
      std::this_thread::yield();
    }
  }
  EXPECT_GE(operations, 10000) << "the switch kept delivering";

  // The feed ends; the buffers still full in the overflow list and the ones
  // still on their way come in; what the current overflow buffer holds is
  // counted where it lies.
  AsioRecordingActive.store(0);
  const int switches = AsioSwitchCount();
  ASSERT_TRUE([&] {
    for (int i = 0; i < 5000 && AsioSwitchCount() < switches + 3; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return AsioSwitchCount() >= switches + 3;
  }());
  for (int pass = 0; pass < 1000; ++pass) {
    while (plat::WAVEHDR* h = shell.take()) receive(h);
    if (unit->overflowCount <= (unit->currentOverflow ? 1 : 0)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  IO_ReturnAllRecordBuffers(unit);
  FlushDeferredMessages(0);
  while (plat::WAVEHDR* h = shell.take()) take += h->dwBytesRecorded;
  int64_t held = 0;
  {
    std::lock_guard lock(DeviceLock());
    for (ListNode* n = ListFirst(&unit->overflowList); n; n = ListNext(n))
      held += reinterpret_cast<RecordOverflowBuffer*>(n)->used;
  }
  const int64_t fed = table.record.fed.load();
  EXPECT_GT(fed, 10000 * 48);
  EXPECT_EQ(take + held, fed);
  EXPECT_EQ(RecordAbortFlag.load(), 0);
}

}  // namespace
