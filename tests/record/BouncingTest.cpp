#include "record/Bouncing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/TrackAudibility.h"
#include "tests/engine/ArrangementFixture.h"

using namespace arrtest;

namespace {

// A 32-bit float WAV file (format 3, with the extension size and the
// "fact" chunk that non-PCM formats carry) of interleaved stereo frames.
std::string FloatWav(const std::vector<float>& frames, int rate) {
  auto u32 = [](std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t data = static_cast<uint32_t>(frames.size() * 4);
  std::string s = "RIFF";
  u32(s, 50 + data);
  s += "WAVEfmt ";
  u32(s, 18);
  u16(s, 3);
  u16(s, 2);
  u32(s, static_cast<uint32_t>(rate));
  u32(s, static_cast<uint32_t>(rate) * 8);
  u16(s, 8);
  u16(s, 32);
  u16(s, 0);
  s += "fact";
  u32(s, 4);
  u32(s, static_cast<uint32_t>(frames.size() / 2));
  s += "data";
  u32(s, data);
  s.append(reinterpret_cast<const char*>(frames.data()), data);
  return s;
}

int Collect(void* user, const float* frames, int count) {
  auto* out = static_cast<std::vector<float>*>(user);
  out->insert(out->end(), frames, frames + 2 * count);
  return 1;
}

class Bouncing : public ArrangementTest {};

TEST_F(Bouncing, AMultiTrackArrangementBouncesToTheSumOfItsParts) {
  const int64_t total = 9000;
  auto& a = make(5, 12000);
  ProjektInfo* s0 = source(12000, 200, 150);
  ProjektInfo* s1 = source(12000, -90, 60);
  ProjektInfo* s2 = source(12000, 40, -110);
  // Track 0: object gain and fades, track volume and pan.
  PlayListEntry* o0 = a.add(0, 500, 7000, s0, enginetest::Channel(s0, 0), 100);
  o0->ple_Volume = 40000;
  o0->ple_FadeIn = 300;
  o0->ple_FadeOut = 400;
  o0->ple_Flags |= kPleFlagCosineFadeOut;
  channel(0)->volume = 20000;
  channel(0)->pan = -5000;
  // Track 1: an object pan, a 128-frame plug-in, a post-fader send.
  PlayListEntry* o1 = a.add(1, 0, 8000, s1, enginetest::Channel(s1, 0));
  o1->ple_Pan = 6000;
  channel(1)->flags |= kStripPluginsOn;
  AddVstPlugin(&channel(1)->prePlugins, 128, kVstPluginOn);
  channel(1)->volume = 25000;
  SetAuxSend(channel(1), 0, AuxSend{4, 0, 0.3f});
  // Track 2: two objects, a pre-fader send.
  a.add(2, 1000, 3000, s2, enginetest::Channel(s2, 0));
  PlayListEntry* o2 = a.add(2, 4000, 8800, s2, enginetest::Channel(s2, 0), 50);
  o2->ple_FadeIn = 1000;
  channel(2)->volume = 0;
  SetAuxSend(channel(2), 0, AuxSend{4, kSendPreFader, 0.7f});
  // Track 3 is muted; track 4 is the aux bus.
  a.add(3, 0, 9000, s0, enginetest::Channel(s0, 0));
  a.tracks[3]->si_TrackFlags |= kTrackMute;
  channel(4)->typeWord = kChannelAuxBus;
  channel(4)->volume = 30000;
  channel(4)->pan = 2000;

  std::vector<std::vector<float>> r;
  for (int t = 0; t < 3; ++t) r.push_back(objectsOf(t, total));
  ASSERT_NE(r[0][2 * 3000], 0.0f);
  ASSERT_NE(r[1][2 * 3000], 0.0f);
  ASSERT_NE(r[2][2 * 5000], 0.0f);

  std::vector<float> out;
  ASSERT_EQ(BouncingIntern(a.vip, 0, total, &Collect, &out), 1);
  ASSERT_EQ(out.size(), static_cast<size_t>(2 * total));
  EXPECT_EQ(BounceRenderFlags, 0);
  EXPECT_EQ(PlayUnits[0].state, 0);

  const int vol[3] = {20000, 25000, 0}, pan[3] = {-5000, 0, 0};
  for (int64_t f = 0; f < total; ++f) {
    for (int c = 0; c < 2; ++c) {
      double post[3];
      for (int t = 0; t < 3; ++t)
        post[t] = r[t][2 * f + c] * VolumeFactor(vol[t]) *
                  (c == 0 ? BalanceLeft(pan[t]) : BalanceRight(pan[t]));
      const double bus = (0.3 * post[1] + 0.7 * r[2][2 * f + c]) * VolumeFactor(30000) *
                         (c == 0 ? BalanceLeft(2000) : BalanceRight(2000));
      ASSERT_NEAR(out[2 * f + c], post[0] + post[1] + post[2] + bus, 2e-6)
          << "frame " << f << " channel " << c;
    }
  }

  TESTKIT_REQUIRE_TOOL("soxi");
  const auto path = dir / "mix.wav";
  testkit::writeFile(path, FloatWav(out, 48000));
  EXPECT_EQ(testkit::expectTool({"soxi", "-c", path.string()}), "2\n");
  EXPECT_EQ(testkit::expectTool({"soxi", "-r", path.string()}), "48000\n");
  EXPECT_EQ(testkit::expectTool({"soxi", "-s", path.string()}), std::to_string(total) + "\n");
  EXPECT_EQ(testkit::expectTool({"soxi", "-e", path.string()}), "Floating Point PCM\n");
}

TEST_F(Bouncing, EqualizerOutputGainShowsInTheBouncedFile) {
  const int64_t total = 4000;
  double peaks[2] = {};
  for (int withEq = 0; withEq < 2; ++withEq) {
    auto& a = make(1, 6000);
    ProjektInfo* s0 = source(6000, 120, -90);
    a.add(0, 0, 5000, s0, enginetest::Channel(s0, 0));
    if (withEq) {
      channel(0)->flags &= ~kStripEqOff;
      channel(0)->eq.outputGainDb = 6.0f;
    }
    std::vector<float> out;
    ASSERT_EQ(BouncingIntern(a.vip, 0, total, &Collect, &out), 1);
    TESTKIT_REQUIRE_TOOL("sox");
    const auto path = dir / (withEq ? "eq.wav" : "dry.wav");
    testkit::writeFile(path, FloatWav(out, 48000));
    const testkit::ToolResult stat = testkit::runTool({"sox", path.string(), "-n", "stat"});
    ASSERT_EQ(stat.exitCode, 0) << stat.output;
    const size_t at = stat.output.find("Maximum amplitude:");
    ASSERT_NE(at, std::string::npos) << stat.output;
    peaks[withEq] = std::stod(stat.output.substr(at + 18));
    ReleaseBounceUnit(a.vip);
    for (SampleInfo* t : a.tracks) FreeMixerChannel(t);
    FreeMasterSection(a.vip);
    arrangement.reset();
  }
  ASSERT_GT(peaks[0], 0.001);
  EXPECT_NEAR(peaks[1] / peaks[0], 1.9952, 0.0005);
}

TEST_F(Bouncing, AProjectWithoutTracksOrLengthIsRefused) {
  auto& a = make(1, 1000);
  std::vector<float> out;
  EXPECT_EQ(BouncingIntern(a.vip, 500, 500, &Collect, &out), 0);
  EXPECT_EQ(BouncingIntern(nullptr, 0, 100, &Collect, &out), 0);
  a.vip->pi_Length = 0;
  EXPECT_EQ(BouncingIntern(a.vip, 0, 100, &Collect, &out), 0);
  EXPECT_EQ(BounceRenderFlags, 0);
  EXPECT_TRUE(out.empty());
}

}  // namespace
