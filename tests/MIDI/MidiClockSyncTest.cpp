// The render clock pulls the MIDI engine toward the audio time every 16000
// samples while the engine's timer runs, as "WaveMidiSynchOn" says.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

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
    const auto started = std::chrono::steady_clock::now();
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
    // The engine's clock ran meanwhile: on a loaded machine it is behind
    // by less than the whole 362.8 ms.
    const double ranUs = std::chrono::duration<double, std::micro>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    const double behindUs = std::max(0.0, 362800.0 - ranUs);
    plat::stopMidi();
    if (row.pulled) {
      EXPECT_GE(correction, behindUs / 2 - 6000) << row.on;
      EXPECT_LE(correction, 181400 + 6000) << row.on;
      EXPECT_GE(percent, -100 - 3);
      EXPECT_LE(percent, -100.0 * behindUs / 362800.0 + 3);
    } else {
      EXPECT_EQ(correction, 0) << row.on << row.timer;
      EXPECT_EQ(percent, 0);
    }
  }
  MainSettings.WaveMidiSynchOn = 1;
  FreeProjektRecord(p);
}

}  // namespace
