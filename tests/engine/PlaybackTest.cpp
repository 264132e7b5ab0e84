// Output units, playback control and the playback thread on the null
// devices with the manual clock: states, refills through the device queue,
// the end of a play-once run, the Space toggle, a starved device and the
// failures of missing, refusing and vanishing devices.
#include <gtest/gtest.h>

#include "core/AccessLocks.h"
#include "core/KeyState.h"
#include "platform/base/Time.h"
#include "engine/PlayPositionFollow.h"
#include "tests/engine/PlaybackFixture.h"

using namespace enginetest;

namespace {

constexpr int kFrames = 4096;         // "RamBuffer"
constexpr int kPeriodsPerBuffer = 8;  // the null stream's 512-frame periods

int UnitState() { return std::atomic_ref<int32_t>(PlayUnits[0].state).load(); }
int Queued() { return std::atomic_ref<int32_t>(PlayUnits[0].queuedBuffers).load(); }

// Plays one buffer's worth of periods and waits until the thread refilled.
void PlayOneBuffer() {
  const int64_t before = std::atomic_ref<int64_t>(PlayUnits[0].outputCounter).load();
  plat::NullDeviceClock::step(kPeriodsPerBuffer);
  RunMainUntil(
      [&] {
        return std::atomic_ref<int64_t>(PlayUnits[0].outputCounter).load() > before ||
               !PlaybackRunning.load() || PlaybackAbort.load();
      },
      3000);
}

}  // namespace

TEST_F(PlaybackTest, UnitsGoThroughTheirStatesRefillThroughTheQueueAndAPlayOnceRunEnds) {
  ProjektInfo* p = StereoProject(3 * kFrames);
  ASSERT_TRUE(p);
  ASSERT_EQ(PreLoadPlay(p, 1.0, 1), 1);
  EXPECT_EQ(UnitState(), kUnitPreloaded);
  EXPECT_EQ(Queued(), 4);
  EXPECT_EQ(PlayToggleState.load(), 1);
  EXPECT_EQ(PlayUnits[0].framesPerBuffer, kFrames);
  EXPECT_EQ(PlayUnits[0].sampleRate, 44100);

  // Paused after the preload: the device plays silence and returns nothing.
  plat::NullDeviceClock::step(kPeriodsPerBuffer);
  EXPECT_EQ(Queued(), 4);
  capture.samples.clear();

  StartPlayback(p, 0);
  EXPECT_EQ(UnitState(), kUnitStarted);
  EXPECT_EQ(PlaybackRunning.load(), 1);
  for (int b = 0; b < 6 && PlaybackRunning.load(); ++b) PlayOneBuffer();
  // Three buffers of the project, then the silence of the end; the last
  // buffer's return ends the run through the stop command.
  ASSERT_TRUE(RunMainUntil([] { return UnitState() == kUnitStopped; }));
  EXPECT_EQ(PlaybackRunning.load(), 0);
  EXPECT_EQ(PlayToggleState.load(), 0);

  const std::vector<int16_t> out = capture.snapshot();
  ASSERT_GE(out.size(), size_t{2} * 3 * kFrames);
  // The first 3 ms fade in from silence; then the project as it is.
  const int fade = 44100 * 3 / 1000;
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2 * (fade / 2)], static_cast<int16_t>((1000 + fade / 2) * 0.5));
  for (int i = fade; i < 3 * kFrames; i += 7) {
    ASSERT_EQ(out[2 * i], static_cast<int16_t>(1000 + i)) << "frame " << i;
    ASSERT_EQ(out[2 * i + 1], static_cast<int16_t>(-2000 - 3 * i)) << "frame " << i;
  }
  EXPECT_EQ(out[2 * 3 * kFrames], 0);

  EXPECT_EQ(CloseAllAudioOutUnits(), 1);
  EXPECT_EQ(UnitState(), kUnitClosed);
  EXPECT_FALSE(AnyOutUnitOpen());
}

TEST_F(PlaybackTest, SpaceStartsAndStopsAndAToggleStateOfTwoOnlyClears) {
  ProjektInfo* p = StereoProject(20 * kFrames, 44100, false);
  ASSERT_TRUE(p);
  PlayToggleState.store(2);
  EXPECT_EQ(MySpace(p, 0), 2);
  EXPECT_EQ(PlayToggleState.load(), 0);
  EXPECT_EQ(PlaybackRunning.load(), 0);

  EXPECT_EQ(MySpace(p, 0), 1);
  EXPECT_EQ(PlaybackRunning.load(), 1);
  EXPECT_EQ(PlayToggleState.load(), 1);
  PlayOneBuffer();
  EXPECT_EQ(UnitState(), kUnitStarted);

  MySpace(p, 0);
  EXPECT_EQ(PlaybackRunning.load(), 0);
  EXPECT_EQ(PlayToggleState.load(), 0);
  EXPECT_EQ(UnitState(), kUnitStopped);
  // Stopped units take no refills; their buffers came back with the reset.
  plat::NullDeviceClock::step(2 * kPeriodsPerBuffer);
  EXPECT_TRUE(RunMainUntil([] { return Queued() <= 0; }, 1000));

  // StartAOU on a unit that is not preloaded changes nothing.
  EXPECT_EQ(StartAOU(&PlayUnits[0]), 1);
  EXPECT_EQ(UnitState(), kUnitStopped);
  EXPECT_STREQ(LastEngineStatusText(1), "StartAOU: Unit is not PreLoaded");
}

TEST_F(PlaybackTest, AStarvedDeviceShowsTheBufferStatusWithAnErrorCount) {
  ProjektInfo* p = StereoProject(40 * kFrames, 44100, false);
  ASSERT_EQ(PreLoadPlay(p, 1.0, 1), 1);
  StartPlayback(p, 0);
  {
    // The playback thread waits on the play-buffer lock while the device
    // plays every queued buffer.
    CPlayBufferLock hold;
    plat::NullDeviceClock::step(4 * kPeriodsPerBuffer);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(RunMainUntil([] { return Queued() == 4; }));
  ASSERT_TRUE(RunMainUntil([&] { return StatusTexts().size() >= 4; }, 2000));
  const auto texts = StatusTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "PlayBuf 4/4  Max 4  Err 1"), texts.end());
  EXPECT_EQ(PlayUnits[0].underrunCount, 1);
}

TEST_F(PlaybackTest, MissingAndRefusingDevicesGiveTheOpenMessagesAndLeaveNothingOpen) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int rate;
    const char* reason;
  };
  const Case cases[] = {
      {"rate the device does not offer", [] {}, 22050, "does not support this wave format"},
      {"device gone from the list",
       [] {
         GetOutputDeviceCount();  // the order still lists two devices
         plat::AudioDeviceDesc only = plat::nullDevices().front();
         plat::setNullDevices({only});
         plat::AudioDeviceList::refresh();
       },
       44100, "does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    ProjektInfo* p = StereoProject(2 * kFrames, c.rate);
    const size_t before = Boxes().size();
    EXPECT_EQ(StartProjectPlayback(p, 0), 0);
    EXPECT_EQ(PlaybackStartPending.load(), 0);
    EXPECT_EQ(PlaybackRunning.load(), 0);
    EXPECT_EQ(UnitState(), kUnitClosed);
    EXPECT_FALSE(AnyOutUnitOpen());
    const auto records = Boxes();
    ASSERT_EQ(records.size(), before + 1);
    EXPECT_NE(records.back().find("Das Waveform-Device"), std::string::npos);
    EXPECT_NE(records.back().find("kann dieses Format nicht wiedergeben"), std::string::npos);
    EXPECT_NE(records.back().find(c.reason), std::string::npos) << records.back();
  }
}

TEST_F(PlaybackTest, ADeviceThatVanishesWhilePlayingReportsOnTheMainThreadAndStops) {
  ProjektInfo* p = StereoProject(40 * kFrames, 44100, false);
  ASSERT_EQ(PreLoadPlay(p, 1.0, 1), 1);
  StartPlayback(p, 0);
  PlayOneBuffer();
  plat::NullDeviceClock::setPresent(kStereo, false);
  // The device's queued headers come back; the refill cannot be written and
  // the message goes to the main thread, not a box on the playback thread.
  ASSERT_TRUE(RunMainUntil([] { return Queued() == 0; }, 5000));
  ASSERT_TRUE(RunMainUntil([&] { return !Boxes().empty(); }, 2000));
  EXPECT_NE(Boxes().back().find("Cannot waveOutWrite() Error #: 6"), std::string::npos);
  // The heartbeat notices that everything rendered was heard and stops.
  ASSERT_TRUE(RunMainUntil([] { return !PlaybackRunning.load(); }, 5000, true));
  EXPECT_EQ(UnitState(), kUnitStopped);
  EXPECT_EQ(CloseAllAudioOutUnits(), 1);
  EXPECT_FALSE(AnyOutUnitOpen());
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(PlaybackTest, StoppingAtTheCurrentPositionMovesACursorButNotASelection) {
  MainSettings.Flags5 |= 0x1;  // "Stopp an aktueller Position"
  struct Case {
    int64_t left, right;
    unsigned stopFlags;
    bool moves;
  };
  const Case cases[] = {{0, 0, 0x10, true},
                        {1000, 30000, 0x10, false},
                        {1000, 30000, 0x90, true},
                        {0, 0, 0x30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopFlags);
    ProjektInfo* p = StereoProject(40 * kFrames, 44100, false);
    p->pi_RangeInfo.ri_Left = c.left;
    p->pi_RangeInfo.ri_Right = c.right;
    ASSERT_EQ(PreLoadPlay(p, 1.0, 1), 1);
    StartPlayback(p, 0);
    PlayOneBuffer();
    PlayOneBuffer();
    const int64_t heard = std::atomic_ref<int64_t>(PlayUnits[0].heardPosition).load();
    ASSERT_GT(heard, c.left);
    StopPlayback(c.stopFlags);
    EXPECT_EQ(PlaybackRunning.load(), 0);
    if (c.moves) {
      EXPECT_EQ(p->pi_RangeInfo.ri_Left, heard);
      EXPECT_EQ(p->pi_RangeInfo.ri_Right, heard);
    } else {
      EXPECT_EQ(p->pi_RangeInfo.ri_Left, c.left);
      EXPECT_EQ(p->pi_RangeInfo.ri_Right, c.right);
    }
    CloseAllAudioOutUnits();
  }
}

TEST_F(PlaybackTest, EscapeStopsPlaybackOnlyWhileTheProgramIsInFront) {
  ProjektInfo* p = StereoProject(40 * kFrames, 44100, false);
  ASSERT_EQ(PreLoadPlay(p, 1.0, 1), 1);
  StartPlayback(p, 0);
  SetAppForegroundFlag(false);
  KeyStateKeyDown(kVkEscape);
  PlayOneBuffer();
  PlayOneBuffer();
  EXPECT_EQ(PlaybackRunning.load(), 1);
  SetAppForegroundFlag(true);
  PlayOneBuffer();
  ASSERT_TRUE(RunMainUntil([] { return !PlaybackRunning.load(); }, 3000));
  EXPECT_EQ(PlayToggleState.load(), 0);
  EXPECT_EQ(UnitState(), kUnitStopped);
  bool logged = false;
  for (const auto& e : log.entries())
    logged |= e.text == "WomDoneKernel force Playback Stop for Escape";
  EXPECT_TRUE(logged);
  KeyStateReset();
  SetAppForegroundFlag(false);
}

TEST_F(PlaybackTest, APlayRequestRightAfterIncomingTimeCodeOnlyClearsTheChase) {
  ProjektInfo* p = StereoProject(20 * kFrames, 44100, false);
  TimecodeChaseState.store(5);
  LastTimecodeInTime.store(plat::tickCountMs() - 150);
  EXPECT_EQ(StartProjectPlayback(p, 0), 0);
  EXPECT_EQ(TimecodeChaseState.load(), 0);
  EXPECT_EQ(PlaybackRunning.load(), 0);
  LastTimecodeInTime.store(plat::tickCountMs() - 250);
  EXPECT_EQ(StartProjectPlayback(p, 0), 1);
  EXPECT_EQ(PlaybackRunning.load(), 1);
  LastTimecodeInTime.store(0);
}

TEST(LoopRequest, LoopBitsFollowTheStoredAndTheCurrentRange) {
  struct Case {
    int64_t left, right, storedLeft, storedRight;
    unsigned mode, result;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0x40},               // no stored loop, a cursor
      {10, 20, 0, 0, 0, 0},                // no stored loop, a range
      {100, 200, 100, 500, 0, 0},          // same start as the stored loop
      {600, 700, 100, 500, 0, 0x4000000},  // after the stored loop
      {50, 70, 100, 500, 0, 0x40},         // before it
      {0, 0, 0, 0, 0x8, 0x8},              // other bits: untouched
  };
  for (const Case& c : cases) {
    ProjektInfo p{};
    p.pi_RangeInfo.ri_Left = c.left;
    p.pi_RangeInfo.ri_Right = c.right;
    p.pi_SecondRange[0] = c.storedLeft;
    p.pi_SecondRange[1] = c.storedRight;
    unsigned mode = c.mode;
    UpdateLoopRequest(&p, &mode);
    EXPECT_EQ(mode, c.result) << c.left << ".." << c.right;
  }
}
