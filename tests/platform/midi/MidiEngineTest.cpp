#include "platform/midi/MidiEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/midi/MidiIn.h"
#include "platform/midi/MidiJobScheduler.h"

namespace plat {
namespace {

std::atomic<uint32_t> gNow{0};
uint32_t fakeClock() { return gNow.load(); }

struct Played {
  uint8_t port;
  uint32_t message;
  bool operator==(const Played&) const = default;
};

struct RecordingSink : MidiEventSink {
  std::vector<Played> played;
  void playScheduled(uint8_t port, const MidiEngineEvent& event) override {
    played.push_back({port, event.message});
  }
};

TEST(MidiJobSchedulerTest, PlaysJobsInTimeOrderWhenDue) {
  RecordingSink sink;
  MidiJobScheduler scheduler(sink);
  const MidiEngineEvent first[] = {makeMidiEngineEvent(30, 0x3), makeMidiEngineEvent(10, 0x1),
                                   makeMidiEngineEvent(1010, 0x5)};
  const MidiEngineEvent second[] = {makeMidiEngineEvent(0, 0x2), makeMidiEngineEvent(20, 0x4)};
  ASSERT_TRUE(scheduler.addJob(0, first, 3, 1));
  ASSERT_TRUE(scheduler.addJob(10, second, 2, 2));  // its 0 is 10, its 20 is 30

  EXPECT_EQ(scheduler.playDue(9), 0u);
  EXPECT_EQ(scheduler.playDue(10), 2u);  // equal times leave in the order they came
  EXPECT_EQ(scheduler.playDue(30), 2u);
  EXPECT_EQ(scheduler.playDue(1009), 0u);
  EXPECT_EQ(scheduler.playDue(5000), 1u);
  const std::vector<Played> expected = {{1, 0x1}, {2, 0x2}, {1, 0x3}, {2, 0x4}, {1, 0x5}};
  EXPECT_EQ(sink.played, expected);
  EXPECT_EQ(scheduler.pending(), 0u);
}

TEST(MidiJobSchedulerTest, FlushDropsWhatIsPendingAndLateEventsPlayAtOnce) {
  RecordingSink sink;
  MidiJobScheduler scheduler(sink);
  std::vector<MidiEngineEvent> many;
  for (uint32_t i = 0; i < 1000; ++i) many.push_back(makeMidiEngineEvent(i % 7, i));
  ASSERT_TRUE(scheduler.addJob(100, many.data(), many.size(), 0));
  EXPECT_EQ(scheduler.playDue(10'000), 1000u);  // more than one batch at once
  for (size_t i = 1; i < sink.played.size(); ++i) {
    const uint32_t a = sink.played[i - 1].message, b = sink.played[i].message;
    ASSERT_TRUE(a % 7 < b % 7 || (a % 7 == b % 7 && a < b)) << i;
  }
  ASSERT_TRUE(scheduler.addJob(0, many.data(), many.size(), 0));
  scheduler.flush();
  EXPECT_EQ(scheduler.playDue(10'000), 0u);
  EXPECT_FALSE(scheduler.addJob(0, nullptr, 3, 0));
}

TEST(MidiJobSchedulerTest, FullQueueDropsAndCountsInsteadOfGrowing) {
  RecordingSink sink;
  MidiJobScheduler scheduler(sink, 8);
  std::vector<MidiEngineEvent> job;
  for (uint32_t i = 0; i < 5; ++i) job.push_back(makeMidiEngineEvent(i, i));
  ASSERT_TRUE(scheduler.addJob(0, job.data(), job.size(), 0));
  EXPECT_FALSE(scheduler.addJob(100, job.data(), job.size(), 0));  // 3 of 5 fit
  EXPECT_EQ(scheduler.pending(), 8u);
  EXPECT_EQ(scheduler.dropped(), 2u);
  EXPECT_EQ(scheduler.playDue(10'000), 8u);
  ASSERT_EQ(sink.played.size(), 8u);
  EXPECT_EQ(sink.played.back().message, 2u);  // the first events of the job are kept
  ASSERT_TRUE(scheduler.addJob(0, job.data(), job.size(), 0));  // room again
}

// Counts per port, so that two producers' events can be told apart.
struct CountingSink : MidiEventSink {
  std::atomic<uint64_t> played[2] = {};
  uint32_t last[2] = {};
  std::atomic<bool> outOfOrder{false};
  void playScheduled(uint8_t port, const MidiEngineEvent& event) override {
    // Every event is due at once, so each producer's events leave in the
    // order it added them.
    if (event.message < last[port]) outOfOrder = true;
    last[port] = event.message;
    played[port].fetch_add(1);
  }
};

// Two producers add while the timer side plays: with room for everything,
// every event of each producer leaves once and in its producer's order,
// however the three threads interleave. (What a full queue drops is the
// single-threaded test's above: which producer meets the full queue first
// depends on scheduling.)
TEST(MidiJobSchedulerTest, ProducersOnTwoThreadsLoseNothingThatFits) {
  CountingSink sink;
  constexpr uint32_t kJobs = 2000, kPerJob = 4;
  MidiJobScheduler scheduler(sink, 2 * kJobs * kPerJob);
  std::atomic<bool> done[2] = {};
  std::atomic<uint64_t> refused[2] = {};
  auto produce = [&](uint8_t port) {
    uint32_t message = 1;
    for (uint32_t j = 0; j < kJobs; ++j) {
      MidiEngineEvent job[kPerJob];
      for (auto& e : job) e = makeMidiEngineEvent(0, message++);
      if (!scheduler.addJob(0, job, kPerJob, port)) refused[port].fetch_add(1);
    }
    done[port] = true;
  };
  std::thread a(produce, 0), b(produce, 1);
  while (!done[0] || !done[1]) scheduler.playDue(1);
  a.join();
  b.join();
  scheduler.playDue(1);
  EXPECT_FALSE(sink.outOfOrder);
  EXPECT_EQ(scheduler.pending(), 0u);
  EXPECT_EQ(scheduler.dropped(), 0u);
  EXPECT_EQ(refused[0] + refused[1], 0u);
  EXPECT_EQ(sink.played[0], uint64_t{kJobs} * kPerJob);
  EXPECT_EQ(sink.played[1], uint64_t{kJobs} * kPerJob);
}

// Records what arrives at the loopback input.
struct LoopbackCapture {
  std::mutex mutex;
  std::vector<std::pair<uint32_t, uint32_t>> shortMessages;  // message, time stamp
  std::vector<std::vector<uint8_t>> blocks;
};

void captureCallback(HMIDIIN handle, uint32_t message, uintptr_t instance, uintptr_t param1,
                     uintptr_t param2) {
  auto* capture = reinterpret_cast<LoopbackCapture*>(instance);
  std::lock_guard lock(capture->mutex);
  if (message == MIM_DATA) {
    capture->shortMessages.emplace_back(static_cast<uint32_t>(param1),
                                        static_cast<uint32_t>(param2));
  } else if (message == MIM_LONGDATA) {
    auto* header = reinterpret_cast<MidiHeader*>(param1);
    if (header->bytesRecorded == 0) return;
    capture->blocks.emplace_back(header->data, header->data + header->bytesRecorded);
    midiInAddBuffer(handle, header, sizeof(MidiHeader));
  }
}

class EngineOverLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    midiDevices().scan(static_cast<uint32_t>(MidiBackend::Loopback));
    setMidiClock(&fakeClock);
    gNow = 5000;
    outId = findMidiOutDevice(kLoopbackOutName);
    const int inId = findMidiInDevice(kLoopbackInName);
    ASSERT_EQ(midiInOpen(&in, static_cast<uint32_t>(inId), &captureCallback,
                         reinterpret_cast<uintptr_t>(&capture), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    for (auto& header : headers) {
      header.data = buffers[&header - headers].data();
      header.bufferLength = kMidiSysExBlockSize;
      ASSERT_EQ(midiInPrepareHeader(in, &header, sizeof header), MMSYSERR_NOERROR);
      ASSERT_EQ(midiInAddBuffer(in, &header, sizeof header), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  }
  void TearDown() override {
    midiInReset(in);
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    setMidiClock(nullptr);
  }

  int outId = -1;
  HMIDIIN in = nullptr;
  LoopbackCapture capture;
  MidiHeader headers[2];
  std::array<char, kMidiSysExBlockSize> buffers[2];
};

TEST_F(EngineOverLoopback, TimedJobArrivesInOrderAtItsTimes) {
  MidiEngine engine(&fakeClock, false);
  ASSERT_EQ(engine.initDevice(outId, 0), 0);
  engine.resetSynch();
  const MidiTimerParam param;
  ASSERT_EQ(engine.startTimer(&param), 0);
  const MidiEngineEvent job[] = {makeMidiEngineEvent(2, 0x403C90), makeMidiEngineEvent(0, 0x00C5),
                                 makeMidiEngineEvent(2, 0x003C80), makeMidiEngineEvent(1500, 0xFC)};
  ASSERT_EQ(engine.startJob(4, 0, job, outId), 0);
  // Fast-forward the clock one ms at a time, as the timer thread would.
  for (int ms = 0; ms <= 1600; ++ms) {
    gNow = 5000 + static_cast<uint32_t>(ms);
    engine.pump();
  }
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0x00C5, 0}, {0x403C90, 2}, {0x003C80, 2}, {0xFC, 1500}};
  EXPECT_EQ(capture.shortMessages, expected);
  EXPECT_EQ(engine.positionMs(), 1600u);

  ASSERT_EQ(engine.startJob(1, 0, job, outId), 0);
  engine.stop();  // flushes
  gNow = gNow + 100;
  EXPECT_EQ(engine.pump(), 0u);
  EXPECT_EQ(capture.shortMessages.size(), expected.size());
}

TEST_F(EngineOverLoopback, LockedControllersAreHeldBackFromJobsUntilTheTimeout) {
  MidiEngine engine(&fakeClock, false);
  ASSERT_EQ(engine.initDevice(outId, 2), 0);
  engine.setControllerTimeout(200);
  const MidiTimerParam param;
  ASSERT_EQ(engine.startTimer(&param), 0);
  ASSERT_EQ(engine.lockController(outId, 1, 7), 0);  // volume on channel 2
  const MidiEngineEvent job[] = {
      makeMidiEngineEvent(0, 0x4007B1),    // locked
      makeMidiEngineEvent(0, 0x400AB1),    // other controller
      makeMidiEngineEvent(0, 0x4007B2),    // other channel
      makeMidiEngineEvent(0, 0x403C91),    // not a controller
      makeMidiEngineEvent(250, 0x4107B1),  // after the timeout
  };
  ASSERT_EQ(engine.startJob(5, 0, job, outId), 0);
  engine.pump();
  // The hand's own moves go out at once even while locked.
  const MidiEngineEvent now = makeMidiEngineEvent(0, 0x5007B1);
  ASSERT_EQ(engine.playEvent(&now, outId), 0);
  gNow = gNow + 250;
  engine.pump();
  std::vector<uint32_t> messages;
  for (const auto& [message, time] : capture.shortMessages) messages.push_back(message);
  EXPECT_EQ(messages, (std::vector<uint32_t>{0x400AB1, 0x4007B2, 0x403C91, 0x5007B1, 0x4107B1}));
  EXPECT_EQ(engine.droppedEvents(), 1u);
}

TEST_F(EngineOverLoopback, SysExBlocksGoThroughUnchanged) {
  MidiEngine engine(&fakeClock, false);
  ASSERT_EQ(engine.initDevice(outId, 2), 0);
  std::vector<uint8_t> dump(2500, 0x11);
  dump.front() = 0xF0;
  dump.back() = 0xF7;
  for (size_t offset = 0; offset < dump.size(); offset += kMidiSysExBlockSize) {
    MidiHeader block;
    block.data = reinterpret_cast<char*>(dump.data() + offset);
    block.bytesRecorded =
        static_cast<uint32_t>(std::min<size_t>(kMidiSysExBlockSize, dump.size() - offset));
    ASSERT_EQ(engine.thruSysExBlock(&block, outId, kMidiSysExThruFlagsA), 0);
  }
  ASSERT_EQ(capture.blocks.size(), 3u);
  std::vector<uint8_t> joined;
  for (const auto& block : capture.blocks) joined.insert(joined.end(), block.begin(), block.end());
  EXPECT_EQ(joined, dump);
  EXPECT_EQ(capture.blocks[2].size(), 2500u - 2 * kMidiSysExBlockSize);
}

TEST_F(EngineOverLoopback, BadDevicesAndArgumentsGiveTheirCodes) {
  MidiEngine engine(&fakeClock, false);
  const int missing = static_cast<int>(midiOutGetNumDevs());
  const MidiEngineEvent event = makeMidiEngineEvent(0, 0x403C90);
  MidiEngineEvent nowSysEx = makeMidiEngineEvent(0, 0xF0 | 77 << 8);
  nowSysEx.milliseconds = kMidiEventNowMs;
  MidiHeader block;
  const MidiTimerParam zeroPeriod{1000, 1000, 0};
  struct Row {
    const char* name;
    int result;
    int expected;
  };
  const Row rows[] = {
      {"init: bad id", engine.initDevice(missing, 0), MMSYSERR_BADDEVICEID},
      {"init: negative id", engine.initDevice(-1, 2), MMSYSERR_BADDEVICEID},
      {"init: bad mode", engine.initDevice(outId, 5), MMSYSERR_INVALPARAM},
      {"play: not open", engine.playEvent(&event, outId), MMSYSERR_INVALHANDLE},
      {"close: not open", engine.closeDevice(outId, 2), MMSYSERR_INVALHANDLE},
      {"job: not open", engine.startJob(1, 0, &event, outId), MMSYSERR_INVALHANDLE},
      {"lock: not open", engine.lockController(outId, 0, 7), MMSYSERR_INVALHANDLE},
      {"sysex: not open", engine.thruSysExBlock(&block, outId, 0x1000), MMSYSERR_INVALHANDLE},
      {"init", engine.initDevice(outId, 2), MMSYSERR_NOERROR},
      {"play: no event", engine.playEvent(nullptr, outId), MMSYSERR_INVALPARAM},
      {"play: id beyond the engine", engine.playEvent(&event, 300), MMSYSERR_BADDEVICEID},
      {"job: too many", engine.startJob(1025, 0, &event, outId), MMSYSERR_INVALPARAM},
      {"job: no events", engine.startJob(2, 0, nullptr, outId), MMSYSERR_INVALPARAM},
      {"job: a SysEx event now without its body",
       engine.startJobEx(1, 0, &nowSysEx, outId, nullptr, 0), MMSYSERR_ERROR},
      {"lock: channel 16", engine.lockController(outId, 16, 7), MMSYSERR_INVALPARAM},
      {"lock: controller 128", engine.lockController(outId, 0, 128), MMSYSERR_INVALPARAM},
      {"sysex: no block", engine.thruSysExBlock(nullptr, outId, 0x1000), MMSYSERR_INVALPARAM},
      {"sysex: bad flags", engine.thruSysExBlock(&block, outId, 0x4000), MMSYSERR_INVALFLAG},
      {"timer: no param", engine.startTimer(nullptr), MMSYSERR_INVALPARAM},
      {"timer: period 0", engine.startTimer(&zeroPeriod), MMSYSERR_INVALPARAM},
      {"close", engine.closeDevice(outId, 2), MMSYSERR_NOERROR},
      {"close again", engine.closeDevice(outId, 2), MMSYSERR_INVALHANDLE},
  };
  for (const Row& row : rows) EXPECT_EQ(row.result, row.expected) << row.name;
  EXPECT_TRUE(capture.shortMessages.empty());
}

// The process-wide engine on its real timer thread: only the order is
// checked, and the wait is long enough for any loaded machine.
TEST(MidiEngineTimerThread, PlaysAJobOnTheTimerThread) {
  midiDevices().scan(static_cast<uint32_t>(MidiBackend::Loopback));
  const int outId = findMidiOutDevice(kLoopbackOutName);
  LoopbackCapture capture;
  HMIDIIN in = nullptr;
  ASSERT_EQ(midiInOpen(&in, static_cast<uint32_t>(findMidiInDevice(kLoopbackInName)),
                       &captureCallback, reinterpret_cast<uintptr_t>(&capture), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  ASSERT_EQ(initMidiDevice(outId, 0), 0);
  resetMidiSynch();
  const MidiTimerParam param;
  ASSERT_EQ(startMidiTimer(&param), 0);
  std::vector<MidiEngineEvent> job;
  for (uint32_t i = 0; i < 20; ++i) job.push_back(makeMidiEngineEvent(i / 2, 0x400090 | i << 8));
  ASSERT_EQ(startMidiJob(static_cast<int>(job.size()), 0, job.data(), outId), 0);
  for (int i = 0; i < 1000; ++i) {
    {
      std::lock_guard lock(capture.mutex);
      if (capture.shortMessages.size() == job.size()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stopMidi();
  EXPECT_EQ(closeMidiDevice(outId, 0), 0);
  EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
  ASSERT_EQ(capture.shortMessages.size(), job.size());
  for (size_t i = 0; i < job.size(); ++i) EXPECT_EQ(capture.shortMessages[i].first, job[i].message);
}

}  // namespace
}  // namespace plat
