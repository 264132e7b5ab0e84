// A track bounce without the track effects: while a track bounce runs and
// its flag word lacks the keep-track-effects bit, the bounce renders the
// tracks with their effects bypassed, keeping their volume. Any other
// bounce keeps the effects whatever its flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AudioEffects/ChannelStrip.h"
#include "tests/engine/ArrangementFixture.h"

using namespace arrtest;

namespace {

class BounceTrackEffects : public ArrangementTest {
 protected:
  // The peak of the bounced mix of one track with +6 dB of equalizer output
  // gain and a volume of word `volume`.
  float bouncedPeak(bool trackBounce, unsigned flags, bool equalizer, int volume) {
    if (arrangement) {
      ReleaseBounceUnit(arrangement->vip);
      for (SampleInfo* t : arrangement->tracks) FreeMixerChannel(t);
      FreeMasterSection(arrangement->vip);
      arrangement.reset();
    }
    auto& a = make(1, 3000);
    ProjektInfo* s0 = source(3000, 100, -80);
    a.add(0, 0, 3000, s0, enginetest::Channel(s0, 0));
    if (equalizer) {
      channel(0)->flags &= ~kStripEqOff;
      channel(0)->eq.outputGainDb = 6.0f;
    }
    channel(0)->volume = volume;
    TrackBounceRunning() = trackBounce;
    EXPECT_EQ(PrepareBounceUnit(a.vip, flags, 0), 1);
    TrackBounceRunning() = false;
    PlayUnit* u = &PlayUnits[0];
    SyncUnitRegion(u, nullptr);
    u->readPosition = u->unitPosition = u->loopStart;
    u->countdown = 0;
    float peak = 0.0f;
    for (float v : render(u, 8)) peak = std::max(peak, std::fabs(v));
    return peak;
  }
};

TEST_F(BounceTrackEffects, ATrackBounceWithoutTrackEffectsBypassesThemAndKeepsTheVolume) {
  const float dry = bouncedPeak(false, 0, false, 32767);
  ASSERT_GT(dry, 0.001f);
  struct Case {
    const char* name;
    bool trackBounce;
    unsigned flags;
    int volume;
    float ratio;  // of the dry peak
  } cases[] = {
      {"another bounce keeps the effects", false, 0, 32767, 1.9952f},
      {"a track bounce that keeps them", true, kBounceKeepTrackEffects, 32767, 1.9952f},
      {"a track bounce without them", true, 0, 32767, 1.0f},
      {"the volume still acts without them", true, 0, 0, float(32768.0 / 65535.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(bouncedPeak(c.trackBounce, c.flags, true, c.volume) / dry, c.ratio, 0.0005f);
  }
  // Released, the next bounce has its effects again.
  ReleaseBounceUnit(arrangement->vip);
  EXPECT_EQ(BounceSkipsTrackEffects(), 0);
}

}  // namespace
