// The metronome in the arrangement renderer: the clock-master unit's
// output gets the clicks at the beats of its play position, a bounce gets
// none, and the MIDI clock goes out only with both clock-out sync flags.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MIDI/Metronome.h"
#include "MIDI/MidiEvents.h"
#include "core/Memory.h"
#include "engine/MidiPlaybackLink.h"
#include "tests/engine/ArrangementFixture.h"

namespace {

constexpr int kClickFrames = 600;
int g_ticks = 0;
int countTicks(int count, int, const plat::MidiEngineEvent* events, int) {
  for (int i = 0; i < count; ++i)
    if ((events[i].message & 0xFF) == 0xF8) ++g_ticks;
  return 0;
}

float* click(float value) {
  auto* p = static_cast<float*>(MyGlobalAllocMemPtr(kClickFrames * 8u, 13));
  for (int i = 0; i < 2 * kClickFrames; ++i) p[i] = value;
  return p;
}

class MetronomeRender : public arrtest::ArrangementTest {
 protected:
  ProgramSettings saved;
  void SetUp() override {
    ArrangementTest::SetUp();
    saved = MainSettings;
    MainSettings.Flags2 |= static_cast<int32_t>(kFlags2ClickPlaying);
    MainSettings.Flags6 &= ~static_cast<int32_t>(kFlags6MidiMetronome);
    MainSettings.MetronomVolume = 1.0f;
    FreeClickWaves();
    MetronomeState& m = metronomeState();
    m = MetronomeState{};
    m.sounds[0] = click(0.5f);
    m.sounds[1] = click(0.25f);
    m.soundFrames[0] = m.soundFrames[1] = kClickFrames;
  }
  void TearDown() override {
    SetMidiJobStarterForTesting(nullptr);
    FreeClickWaves();
    metronomeState() = MetronomeState{};
    MainSettings = saved;
    ArrangementTest::TearDown();
  }
};

}  // namespace

TEST_F(MetronomeRender, TheClockMasterUnitClicksOnTheBeatsAndABounceDoesNot) {
  auto& a = make(1, 200000);
  a.vip->pi_Tempo = 120.0;  // 24000 frames a beat at 48 kHz
  PlayUnit* u = prepare();
  // A bounce: no clicks.
  std::vector<float> bounced = render(u, 100);
  for (float v : bounced) ASSERT_EQ(v, 0.0f);
  // The same unit as the playing clock master.
  u->readPosition = u->unitPosition = u->loopStart;
  ResetClickState();
  const int savedFlags = BounceRenderFlags;
  BounceRenderFlags = 0;
  u->flags &= ~kUnitBounce;
  u->clockMaster = 1;
  const std::vector<float> out = render(u, 200);  // 51200 frames: beats at 0, 24000, 48000
  u->flags |= kUnitBounce;
  BounceRenderFlags = savedFlags;
  for (int beat = 0; beat < 3; ++beat) {
    const int at = beat * 24000;
    const float level = beat == 0 ? 0.5f : 0.25f;  // the bar's first is the accent
    EXPECT_FLOAT_EQ(out[2 * at], level) << beat;
    EXPECT_FLOAT_EQ(out[2 * (at + kClickFrames - 1) + 1], level) << beat;  // across blocks
    EXPECT_EQ(out[2 * (at + kClickFrames)], 0.0f) << beat;
    if (at > 0) {
      EXPECT_EQ(out[2 * (at - 1)], 0.0f) << beat;
    }
  }
}

TEST_F(MetronomeRender, MidiClockGoesOutOnlyWithBothClockOutFlags) {
  auto& a = make(1, 100000);
  a.vip->pi_Tempo = 120.0;
  SetMidiJobStarterForTesting(countTicks);
  std::vector<float> mix(2 * 480);
  struct Case {
    int32_t syncFlags;
    int ticks;
  } cases[] = {{0, 0}, {0x100, 0}, {0x2000000, 0}, {0x2000100, 48}};
  for (const Case& c : cases) {
    MainSettings.SyncFlags = c.syncFlags;
    g_ticks = 0;
    metronomeState().lastClock = -1;
    for (int64_t at = 0; at < 48000; at += 480)
      PlayMetronomeBlock(a.vip, nullptr, mix.data(), 480, at, false);
    EXPECT_EQ(g_ticks, c.ticks) << std::hex << c.syncFlags;
  }
}
