// The metronome's click loader: the program's click files as stereo
// floats (mono on both sides), a stereo float file as it is, and what
// cannot be read refused without touching the file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/Memory.h"
#include "formats/ClickWaveLoader.h"
#include "platform/base/Paths.h"
#include "tests/kit/TestKit.h"

namespace {
void freeClick(float* p, int frames) {
  if (p) MyGlobalFreeMemPtr(p, static_cast<unsigned>(frames) * 8u, 13);
}
}  // namespace

TEST(ClickWaveLoader, TheMadeClickFilesLoadAsStereoFrames) {
  for (const char* name : {"fx-preset/Metronom1.wav", "fx-preset/Metronom2.wav"}) {
    const auto path = plat::resourcePath(name);
    ASSERT_TRUE(path) << name;
    int frames = 0;
    float* click = LoadClickWaveFile(path->c_str(), &frames);
    ASSERT_NE(click, nullptr) << name;
    EXPECT_EQ(frames, 2646) << name;  // 60 ms at 44.1 kHz
    float peak = 0;
    for (int i = 0; i < frames; ++i) {
      ASSERT_EQ(click[2 * i], click[2 * i + 1]) << name << " frame " << i;
      peak = std::max(peak, std::fabs(click[2 * i]));
    }
    EXPECT_GT(peak, 0.3f) << name;
    // Decaying: the last millisecond is far below the peak.
    for (int i = frames - 44; i < frames; ++i) EXPECT_LT(std::fabs(click[2 * i]), 0.1f * peak);
    freeClick(click, frames);
  }
}

TEST(ClickWaveLoader, AStereoFloatFileKeepsItsChannels) {
  testkit::TempDir dir;
  testkit::WavSpec spec;
  spec.bits = 32;
  spec.isFloat = true;
  spec.frames = 3000;
  const auto path = dir / "stereo.wav";
  testkit::writeWav(path, spec);
  const std::vector<double> expected = testkit::generateSamples(spec);
  int frames = 0;
  float* click = LoadClickWaveFile(path.c_str(), &frames);
  ASSERT_NE(click, nullptr);
  ASSERT_EQ(frames, 3000);
  for (int i = 0; i < 2 * frames; ++i)
    ASSERT_NEAR(click[i], expected[size_t(i)], 1e-6) << "sample " << i;
  freeClick(click, frames);
}

TEST(ClickWaveLoader, UnreadableFilesAreRefusedAndLeftAsTheyWere) {
  testkit::TempDir dir;
  const auto broken = dir / "broken.wav";
  testkit::writeFile(broken, "RIFF\x04\0\0\0WAVE");
  const std::string before = testkit::readFile(broken);
  int frames = 7;
  EXPECT_EQ(LoadClickWaveFile(broken.c_str(), &frames), nullptr);
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(testkit::readFile(broken), before);
  EXPECT_EQ(LoadClickWaveFile((dir / "missing.wav").c_str(), &frames), nullptr);
  EXPECT_EQ(LoadClickWaveFile("", &frames), nullptr);
}
