// The equalizer editor's meters: the strip measures the record's input and
// output blocks into the editor's slots while its metering is switched on.
#include "AudioEffects/StripMeters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/StripDsp.h"
#include "DSP/EqSectionDesign.h"

namespace {

struct MeterSwitchGuard {
  ~MeterSwitchGuard() { EqMeterSwitch() = false; }
};

TEST(StripMetersTest, TheEqualizerMetersItsInputAndOutputWhileSwitchedOn) {
  MeterSwitchGuard guard;
  const uint32_t in = AcquireStripMeter(), out = AcquireStripMeter();
  ASSERT_NE(in, 0u);
  ASSERT_NE(out, 0u);
  ASSERT_NE(in, out);
  ObjectFxState fx;
  InitObjectFxState(&fx);
  DesignEqSections(fx.bands, fx.sections, kEqBands, 44100, nullptr, 0);
  fx.outputGainDb = 6.0f;
  fx.meterHandles[0] = in;
  fx.meterHandles[1] = out;
  std::vector<float> block(256, 0.25f);
  block[10] = -0.5f;

  struct Case {
    bool switchOn;
    bool recordOn;
    bool measured;
  } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.switchOn << c.recordOn);
    EqMeterSwitch() = c.switchOn;
    SectionFlags(fx.sections[0]) = c.recordOn ? kSectionMetering : 0;
    std::vector<float> b = block;
    RunObjectEqualizerFloat(&fx, b.data(), 128, 2, 2);
    if (!c.measured) {
      EXPECT_EQ(StripMeterLevel(in), -100.0f);
      EXPECT_EQ(StripMeterLevel(out), -100.0f);
      continue;
    }
    EXPECT_NEAR(StripMeterLevel(in), 20 * std::log10(0.5), 1e-3);
    EXPECT_NEAR(StripMeterLevel(out), 20 * std::log10(0.5 * 1.9952623), 1e-3);
  }

  // The 16-bit member measures on the 16-bit scale.
  std::vector<int16_t> b16(256, 8192);
  RunObjectEqualizerInt16(&fx, b16.data(), 128, 2, 2);
  EXPECT_NEAR(StripMeterLevel(in), 20 * std::log10(8192 / 32767.0), 1e-2);

  // The track equalizer meters as well.
  ObjectFxState snapshot;
  InitObjectFxState(&snapshot);
  snapshot.outputGainDb = kNoSnapshotGain;
  std::vector<float> t = block;
  t[20] = 0.75f;
  RunTrackEqualizerWithSnapshot(&fx, &snapshot, 44100, t.data(), 128, 2);
  EXPECT_NEAR(StripMeterLevel(in), 20 * std::log10(0.75), 1e-3);
  EXPECT_NEAR(StripMeterLevel(out), 20 * std::log10(std::min(0.75 * 1.9952623, 1.2589)), 1e-2);

  // A released slot measures nothing and is handed out again, reset.
  ReleaseStripMeter(in);
  EXPECT_EQ(StripMeterRecord(in), nullptr);
  std::vector<float> b = block;
  RunObjectEqualizerFloat(&fx, b.data(), 128, 2, 2);
  EXPECT_EQ(StripMeterLevel(in), -100.0f);
  EXPECT_EQ(AcquireStripMeter(), in);
  EXPECT_EQ(StripMeterLevel(in), -100.0f);
  ReleaseStripMeter(in);
  ReleaseStripMeter(out);
}

TEST(StripMetersTest, HandlesOutsideTheTakenSlotsAreRefused) {
  std::vector<uint32_t> taken;
  for (uint32_t h = AcquireStripMeter(); h; h = AcquireStripMeter()) taken.push_back(h);
  EXPECT_EQ(taken.size(), size_t(kStripMeterSlots));
  for (uint32_t h : {0u, uint32_t(kStripMeterSlots + 1), 0xFFFFFFFFu}) {
    EXPECT_EQ(StripMeterRecord(h), nullptr);
    MeterStripBlockFloat(h, nullptr, 0);  // nothing to do, no crash
    ReleaseStripMeter(h);
  }
  for (uint32_t h : taken) ReleaseStripMeter(h);
  const uint32_t again = AcquireStripMeter();
  EXPECT_NE(again, 0u);
  ReleaseStripMeter(again);
}

}  // namespace
