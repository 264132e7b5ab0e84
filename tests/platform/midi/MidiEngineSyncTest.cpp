// The engine's SysEx jobs, its audio sync, the deactivated engine and the
// count of program instances.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/midi/MidiEngine.h"
#include "platform/midi/MidiIn.h"

namespace plat {
namespace {

std::atomic<uint32_t> gNow{0};
uint32_t fakeClock() { return gNow.load(); }

struct Capture {
  std::mutex mutex;
  std::vector<std::pair<uint32_t, uint32_t>> shortMessages;  // message, time stamp
  std::vector<uint8_t> sysEx;
  std::vector<uint32_t> sysExTimes;  // the time stamp of each block
};

void captureCallback(HMIDIIN handle, uint32_t message, uintptr_t instance, uintptr_t param1,
                     uintptr_t param2) {
  auto* capture = reinterpret_cast<Capture*>(instance);
  std::lock_guard lock(capture->mutex);
  if (message == MIM_DATA) {
    capture->shortMessages.emplace_back(static_cast<uint32_t>(param1),
                                        static_cast<uint32_t>(param2));
  } else if (message == MIM_LONGDATA) {
    auto* header = reinterpret_cast<MidiHeader*>(param1);
    if (header->bytesRecorded == 0) return;
    capture->sysEx.insert(capture->sysEx.end(), header->data, header->data + header->bytesRecorded);
    capture->sysExTimes.push_back(static_cast<uint32_t>(param2));
    midiInAddBuffer(handle, header, sizeof(MidiHeader));
  }
}

class EngineSyncOverLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    midiDevices().scan(static_cast<uint32_t>(MidiBackend::Loopback));
    setMidiClock(&fakeClock);
    gNow = 1000;
    outId = findMidiOutDevice(kLoopbackOutName);
    ASSERT_EQ(
        midiInOpen(&in, static_cast<uint32_t>(findMidiInDevice(kLoopbackInName)), &captureCallback,
                   reinterpret_cast<uintptr_t>(&capture), CALLBACK_FUNCTION),
        MMSYSERR_NOERROR);
    for (size_t i = 0; i < headers.size(); ++i) {
      headers[i].data = buffers[i].data();
      headers[i].bufferLength = kMidiSysExBlockSize;
      ASSERT_EQ(midiInPrepareHeader(in, &headers[i], sizeof(MidiHeader)), MMSYSERR_NOERROR);
      ASSERT_EQ(midiInAddBuffer(in, &headers[i], sizeof(MidiHeader)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  }
  void TearDown() override {
    midiInReset(in);
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    setMidiClock(nullptr);
  }
  void runTo(MidiEngine& engine, uint32_t ms) {
    while (gNow < 1000 + ms) {
      gNow = gNow + 1;
      engine.pump();
    }
  }

  int outId = -1;
  HMIDIIN in = nullptr;
  Capture capture;
  std::array<MidiHeader, 4> headers;
  std::array<std::array<char, kMidiSysExBlockSize>, 4> buffers;
};

TEST_F(EngineSyncOverLoopback, SysExJobPlaysItsBodyAtTheEventTime) {
  MidiEngine engine(&fakeClock, false);
  ASSERT_EQ(engine.initDevice(outId, 0), 0);
  engine.resetSynch();
  const MidiTimerParam param;
  ASSERT_EQ(engine.startTimer(&param), 0);
  std::vector<uint8_t> body(3000);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 7 % 128);
  body.front() = 0xF0;
  body.back() = 0xF7;
  std::vector<uint8_t> other = {0xF0, 0x7E, 0x01, 0xF7};
  {
    // The caller's list is gone before the job plays.
    std::vector<uint8_t> copy = body;
    const MidiSysExBody bodies[] = {{9, other.data(), 4}, {4, copy.data(), 3000}};
    const MidiEngineEvent job[] = {makeMidiEngineEvent(20, 0x403C90),
                                   makeMidiEngineEvent(50, 0xF0 | 4 << 8),
                                   makeMidiEngineEvent(60, 0xF0 | 77 << 8),  // no such body
                                   makeMidiEngineEvent(70, 0x003C80)};
    ASSERT_EQ(engine.startJobEx(4, 0, job, outId, bodies, 2), 0);
    std::fill(copy.begin(), copy.end(), 0);
  }
  runTo(engine, 49);
  EXPECT_TRUE(capture.sysEx.empty());
  runTo(engine, 100);
  EXPECT_EQ(capture.sysEx, body);
  ASSERT_FALSE(capture.sysExTimes.empty());
  EXPECT_EQ(capture.sysExTimes.front(), 50u);
  const std::vector<std::pair<uint32_t, uint32_t>> notes = {{0x403C90, 20}, {0x003C80, 70}};
  EXPECT_EQ(capture.shortMessages, notes);
  EXPECT_EQ(engine.droppedEvents(), 1u);  // the SysEx event without a body

  const MidiEngineEvent event = makeMidiEngineEvent(0, 0xF0 | 1 << 8);
  EXPECT_EQ(engine.startJobEx(1, 0, &event, outId, nullptr, 3), MMSYSERR_INVALPARAM);
  EXPECT_EQ(engine.startJobEx(1, 0, &event, outId + 1, nullptr, 0), MMSYSERR_INVALHANDLE);
}

TEST_F(EngineSyncOverLoopback, SyncPullsAFastClockBackByTheStrength) {
  MidiEngine engine(&fakeClock, false);
  engine.resetSynch();
  int correction = 123;
  EXPECT_EQ(engine.synch(0, 50, &correction), -1) << "no sync while the timer is stopped";
  EXPECT_EQ(correction, 0);
  const MidiTimerParam param;
  ASSERT_EQ(engine.startTimer(&param), 0);
  // The engine's clock runs 1 % fast against the audio clock.
  struct Row {
    int strength;
    uint32_t audioMs;
  };
  const Row rows[] = {{50, 1000}, {50, 2000}, {100, 3000}, {25, 4000}, {0, 5000}};
  int64_t lagUs = 0;  // how far the engine was pulled back so far
  uint32_t previousAudio = 0;
  for (const Row& row : rows) {
    gNow = 1000 + row.audioMs + row.audioMs / 100;
    const int64_t aheadUs = int64_t{row.audioMs / 100} * 1000 + lagUs;
    const int percent = engine.synch(row.audioMs, row.strength, &correction);
    EXPECT_EQ(correction, -aheadUs * row.strength / 100) << row.audioMs;
    EXPECT_EQ(percent, aheadUs * 100 / ((row.audioMs - previousAudio) * 1000)) << row.audioMs;
    lagUs += correction;
    previousAudio = row.audioMs;
    EXPECT_EQ(engine.positionMs(), (int64_t{row.audioMs} * 1000 + aheadUs + correction) / 1000)
        << row.audioMs;
  }
  // Far beyond the limit sync is lost and the clock stays where it was.
  const uint32_t before = engine.positionMs();
  EXPECT_EQ(engine.synch(before - kMidiSyncLimitMs - 10, 50, &correction), -1);
  EXPECT_EQ(correction, 0);
  EXPECT_EQ(engine.positionMs(), before);
  engine.resetSynch();
  EXPECT_EQ(engine.positionMs(), 0u);
}

TEST_F(EngineSyncOverLoopback, DeactivatedEngineOpensNothingUntilInitialised) {
  MidiEngine engine(&fakeClock, false);
  ASSERT_EQ(engine.initDevice(outId, 2), 0);
  const uint8_t click[] = {1, 2, 3, 4};
  engine.setMetronomParam(click, sizeof click);
  EXPECT_TRUE(engine.metronomRunning());
  EXPECT_EQ(engine.metronomParam(), std::vector<uint8_t>(click, click + 4));
  engine.deactivate();
  EXPECT_FALSE(engine.metronomRunning());
  const MidiEngineEvent note = makeMidiEngineEvent(0, 0x403C90);
  EXPECT_EQ(engine.playEvent(&note, outId), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(engine.initDevice(outId, 0), MMSYSERR_NOTENABLED);
  engine.activate(true);
  EXPECT_TRUE(engine.shared());
  ASSERT_EQ(engine.initDevice(outId, 0), 0);
  EXPECT_EQ(engine.playEvent(&note, outId), 0);
  ASSERT_EQ(capture.shortMessages.size(), 1u);
}

// Other instances are counted by the locks they hold, and a lock file left
// by an instance that ended is not counted (and is removed).
TEST(ProgramInstances, CountsLiveLocksOnly) {
  const std::filesystem::path runtime =
      std::filesystem::temp_directory_path() / ("corvadyne-inst-" + std::to_string(getpid()));
  std::filesystem::remove_all(runtime);
  std::filesystem::create_directories(runtime);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::filesystem::path folder = programInstanceFolder();
  EXPECT_EQ(folder, runtime / "corvadyne");
  std::filesystem::create_directories(folder);
  // A stale file: nobody holds its lock.
  {
    std::FILE* f = std::fopen((folder / "instance-99999999.lock").c_str(), "w");
    std::fclose(f);
  }
  // A live instance: a child process holding its lock until told to end.
  int ready[2], finish[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(finish), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open((folder / "instance-1.lock").c_str(), O_RDWR | O_CREAT, 0600);
    flock(fd, LOCK_EX);
    char c = 1;
    if (write(ready[1], &c, 1) != 1) _exit(1);
    if (read(finish[0], &c, 1) < 0) _exit(1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(countProgramInstances(), 2);
  EXPECT_FALSE(std::filesystem::exists(folder / "instance-99999999.lock"));
  EXPECT_TRUE(std::filesystem::exists(folder / ("instance-" + std::to_string(getpid()) + ".lock")));
  ASSERT_EQ(write(finish[1], &c, 1), 1);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(countProgramInstances(), 1);
  unsetenv("XDG_RUNTIME_DIR");
  std::filesystem::remove_all(runtime);
}

}  // namespace
}  // namespace plat
