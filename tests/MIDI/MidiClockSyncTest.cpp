// The render clock pulls the MIDI engine toward the audio time every 16000
// samples while the engine's timer runs, as "WaveMidiSynchOn" says.
#include <gtest/gtest.h>

#include "MIDI/MidiClock.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "platform/midi/MidiEngine.h"

namespace {

TEST(MidiClockSync, EngineIsPulledTowardTheRenderedTimeOnlyWhenSwitchedOn) {
  ProjektInfo* p = AllocProjektRecord();
  p->pi_SampleRate = 44100;
  const plat::MidiTimerParam param;
  struct Row {
    int on;
    bool timer;
    bool pulled;
  };
  const Row rows[] = {{1, true, true}, {0, true, false}, {1, false, false}};
  for (const Row& row : rows) {
    MainSettings.WaveMidiSynchOn = row.on;
    MainSettings.WaveMidiSynchVelocity = 50;
    ResetMidiClock();
    plat::resetMidiSynch();
    if (row.timer) {
      ASSERT_EQ(plat::startMidiTimer(&param), 0);
    }
    AdvanceMidiClock(p, 8000);  // not yet 16000 samples
    EXPECT_EQ(midiEngineClock().syncCorrectionUs.load(), 0);
    // 16000 samples (363 ms) rendered in no time: the engine is that far
    // behind and is moved half way.
    AdvanceMidiClock(p, 8000);
    const int correction = midiEngineClock().syncCorrectionUs.load();
    const int percent = midiEngineClock().syncPercent.load();
    plat::stopMidi();
    if (row.pulled) {
      EXPECT_NEAR(correction, 181400, 6000) << row.on;
      EXPECT_NEAR(percent, -100, 3);
    } else {
      EXPECT_EQ(correction, 0) << row.on << row.timer;
      EXPECT_EQ(percent, 0);
    }
  }
  MainSettings.WaveMidiSynchOn = 1;
  FreeProjektRecord(p);
}

}  // namespace
