// Playing sample files on the main unit: the rate snap, the second request
// that only stops, files that cannot be opened or played, and 32-bit float
// files converted to 16 bits.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/PlaybackFixture.h"

using namespace enginetest;

namespace {

int UnitState() { return std::atomic_ref<int32_t>(PlayUnits[0].state).load(); }

class SampleFilePlayback : public PlaybackTest {};

}  // namespace

TEST_F(SampleFilePlayback, A44095HzFilePlaysAt44100AndASecondRequestOnlyStopsIt) {
  const auto path = dir / "odd.wav";
  testkit::WavSpec spec;
  spec.sampleRate = 44095;
  spec.frames = 44095;
  testkit::writeWav(path, spec);
  EXPECT_EQ(SnapSampleFileRate(44095), 44100);
  EXPECT_EQ(SnapSampleFileRate(47991), 48000);
  EXPECT_EQ(SnapSampleFileRate(22061), 22061);

  ASSERT_EQ(PlaySampleFile(path.c_str()), 1);
  EXPECT_EQ(PlayUnits[0].sampleRate, 44100);
  EXPECT_EQ(PlayUnits[0].playMode, 100);
  EXPECT_EQ(UnitState(), kUnitStarted);
  EXPECT_EQ(PlaybackRunning.load(), 1);
  const auto texts = StatusTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Playing file: " + path.string()), texts.end());

  EXPECT_EQ(PlaySampleFile(path.c_str()), 1);
  EXPECT_EQ(PlaybackRunning.load(), 0);
  EXPECT_EQ(UnitState(), kUnitClosed);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SampleFilePlayback, FilesThatCannotBeOpenedOrPlayedAreReportedAndNothingPlays) {
  const auto wide = dir / "wide.wav";
  testkit::WavSpec spec;
  spec.bits = 24;
  spec.frames = 1000;
  testkit::writeWav(wide, spec);
  const auto junk = dir / "junk.wav";
  testkit::writeFile(junk, std::string("RIFF\x10\0\0\0WAVEdata", 16));
  struct Case {
    std::filesystem::path path;
    const char* message;
  };
  const Case cases[] = {{dir / "missing.wav", "cannot be opened"},
                        {wide, "not a plain PCM wave file"},
                        {junk, "not a plain PCM wave file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const size_t before = Boxes().size();
    EXPECT_EQ(PlaySampleFile(c.path.c_str()), 1);
    EXPECT_EQ(PlaybackRunning.load(), 0);
    EXPECT_FALSE(AnyOutUnitOpen());
    ASSERT_EQ(Boxes().size(), before + 1);
    EXPECT_NE(Boxes().back().find(c.message), std::string::npos);
    EXPECT_NE(Boxes().back().find(c.path.string()), std::string::npos);
  }
}

TEST_F(SampleFilePlayback, AShortFloatFilePlaysOnceAs16BitsAndEnds) {
  const auto path = dir / "float.wav";
  testkit::WavSpec spec;
  spec.bits = 32;
  spec.isFloat = true;
  spec.frames = 2000;  // shorter than one 8192-frame buffer
  spec.amplitude = 0.5;
  testkit::writeWav(path, spec);
  const std::vector<double> ref = testkit::generateSamples(spec);
  ASSERT_EQ(PlaySampleFile(path.c_str()), 1);
  EXPECT_EQ(PlayUnits[0].bitsPerSample, 16);
  EXPECT_EQ(PlayUnits[0].sourceBytesPerSample, 4);
  // The main frame's heartbeat ends the run once everything was heard.
  for (int i = 0; i < 400 && PlaybackRunning.load(); ++i) {
    plat::NullDeviceClock::step(4);
    RunMainUntil([] { return false; }, 5, true);
  }
  EXPECT_EQ(PlaybackRunning.load(), 0);
  EXPECT_EQ(PlaybackAbort.load(), 1);
  const std::vector<int16_t> out = capture.snapshot();
  ASSERT_GE(out.size(), ref.size());
  // After the 3 ms start fade the dithered samples lie within two steps.
  double worst = 0;
  for (size_t i = 2 * 200; i < ref.size(); ++i)
    worst = std::max(worst, std::fabs(out[i] - ref[i] * 32767.0));
  EXPECT_LE(worst, 2.5);
  EXPECT_EQ(out[ref.size() + 100], 0);
}
