// The master effect chain in playback: the arrangement's mix is pulled
// through the project's master chain, so that the master section's modules
// (the wrapper effects) act on what the unit plays, and the master's mono
// switch folds the master unit's mix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/ChannelStrip.h"
#include "AudioEffects/EffectChainSetup.h"
#include "tests/engine/AllocationCount.h"
#include "tests/engine/ArrangementFixture.h"

using namespace arrtest;

namespace {

class MasterChainRender : public ArrangementTest {
 protected:
  // The float mix of `buffers` buffers.
  std::vector<float> renderArrangement(bool chain, void (*setUp)(MasterSection*), int buffers = 6) {
    return render(prepareArrangement(chain, setUp), buffers);
  }
  // The same in the 16-bit engine: the device buffers the unit played.
  std::vector<int16_t> render16(bool chain, void (*setUp)(MasterSection*), int buffers = 6) {
    MixFormat = kMixFormat16;
    std::vector<int16_t> out;
    PlayUnit* u = prepareArrangement(chain, setUp);
    for (int b = 0; b < buffers; ++b) {
      SyncUnitRegion(u, nullptr);
      EXPECT_EQ(RenderUnitBuffer(u, 0, -1, 0, 0), 1) << "buffer " << b;
      const auto* ring = reinterpret_cast<const int16_t*>(u->ringBuffers[u->ringIndex]);
      out.insert(out.end(), ring, ring + 2 * u->framesPerBuffer);
    }
    MixFormat = kMixFormatFloat;
    return out;
  }
  // Two tracks over different sources, the unit prepared at the start; with
  // `chain` the project gets the master chain a new project has.
  PlayUnit* prepareArrangement(bool chain, void (*setUp)(MasterSection*)) {
    if (arrangement) {
      ReleaseBounceUnit(arrangement->vip);
      for (SampleInfo* t : arrangement->tracks) FreeMixerChannel(t);
      FreeMasterSection(arrangement->vip);
      arrangement.reset();
    }
    auto& a = make(2, 1600);
    ProjektInfo* s0 = source(1600, 120, -70);
    ProjektInfo* s1 = source(1600, -33, 91);
    a.add(0, 0, 1500, s0, enginetest::Channel(s0, 0));
    a.add(1, 100, 1600, s1, enginetest::Channel(s1, 0), 40);
    MasterSection* m = GetMasterSection(a.vip, 0, 0);
    EXPECT_NE(m, nullptr);
    // A new project's master settings, still playing through this unit.
    const int32_t output = m->output;
    ResetProjectMixer(a.vip, 0);
    m->output = output;
    if (chain) {
      InitMasterAudioFX(a.vip);
      EXPECT_NE(FirstMasterChain(a.vip), nullptr);
    }
    if (setUp) setUp(m);
    PlayUnit* u = prepare();
    if (chain) {
      const unsigned flags = FirstMasterChain(a.vip)->GetStateFlags();
      EXPECT_TRUE(flags & EFFECT_LOCAL_PLAYING);
      EXPECT_TRUE(flags & EFFECT_HAS_ASYNCH_FILL_FUNC);
    }
    return u;
  }
};

TEST_F(MasterChainRender, ANewProjectsMasterChainLeavesTheMixBitForBit) {
  const std::vector<float> direct = renderArrangement(false, nullptr);
  const std::vector<float> pulled = renderArrangement(true, nullptr);
  ASSERT_EQ(direct.size(), pulled.size());
  int sounding = 0;
  for (size_t i = 0; i < direct.size(); ++i) {
    uint32_t a, b;
    std::memcpy(&a, &direct[i], 4);
    std::memcpy(&b, &pulled[i], 4);
    ASSERT_EQ(a, b) << "value " << i;
    sounding += a != 0;
  }
  EXPECT_GT(sounding, static_cast<int>(direct.size()) / 2);
}

// The rendering thread asks the bound chain for blocks only: nothing is
// allocated from the first buffer on (the fill function and the local
// start were made at the play start).
TEST_F(MasterChainRender, PullingThroughTheChainAllocatesNothing) {
  PlayUnit* u = prepareArrangement(true, [](MasterSection* m) { m->rightVolume = 0; });
  TakeCountedAllocations();
  CountAllocations(true);
  for (int b = 0; b < 12; ++b) {
    SyncUnitRegion(u, nullptr);
    ASSERT_EQ(RenderUnitBuffer(u, 0, -1, 0, 1), 1) << "buffer " << b;
  }
  CountAllocations(false);
  EXPECT_EQ(TakeCountedAllocations(), 0);
}

// The master's settings through the chain's wrappers and the mono switch:
// each row gives the expected left and right of a frame from the plain
// render's (l, r).
TEST_F(MasterChainRender, MasterSettingsActOnThePlayedMix) {
  const std::vector<float> plain = renderArrangement(false, nullptr);
  struct Case {
    const char* name;
    bool chain;
    void (*setUp)(MasterSection*);
    float (*left)(float l, float r);
    float (*right)(float l, float r);
  } cases[] = {
      {"right volume 0 halves the right channel", true,
       [](MasterSection* m) { m->rightVolume = 0; },  //
       [](float l, float) { return l; },
       [](float, float r) { return r * float(32768.0 / 65535.0); }},
      {"volume 0 with the right following halves both", true,
       [](MasterSection* m) {
         m->volume = 0;
         m->rightVolume = kNoChannelValue;
       },
       [](float l, float) { return l * float(32768.0 / 65535.0); },
       [](float, float r) { return r * float(32768.0 / 65535.0); }},
      {"without a master chain the volume does not act", false,
       [](MasterSection* m) { m->volume = 0; },  //
       [](float l, float) { return l; }, [](float, float r) { return r; }},
      {"the mono switch folds the master unit's mix", false,
       [](MasterSection* m) { m->flags |= kStripSumToMono; },
       [](float l, float r) { return (l + r) * 0.5f; },
       [](float l, float r) { return (l + r) * 0.5f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> out = renderArrangement(c.chain, c.setUp);
    ASSERT_EQ(out.size(), plain.size());
    for (size_t f = 0; f < out.size() / 2; ++f) {
      const float l = plain[2 * f], r = plain[2 * f + 1];
      ASSERT_NEAR(out[2 * f], c.left(l, r), 1e-6f * (1.0f + std::fabs(l))) << "frame " << f;
      ASSERT_NEAR(out[2 * f + 1], c.right(l, r), 1e-6f * (1.0f + std::fabs(r))) << "frame " << f;
    }
  }
}

// The 16-bit engine pulls its mix through the chain too: a new project's
// chain leaves it as it is, and the master's right volume 0 halves the
// right channel in 16.16 fixed point.
TEST_F(MasterChainRender, TheSixteenBitMixGoesThroughTheChain) {
  const std::vector<int16_t> direct = render16(false, nullptr);
  const std::vector<int16_t> pulled = render16(true, nullptr);
  EXPECT_EQ(direct, pulled);
  const std::vector<int16_t> halved =
      render16(true, [](MasterSection* m) { m->rightVolume = 0; });
  ASSERT_EQ(halved.size(), direct.size());
  int sounding = 0;
  for (size_t f = 0; f < direct.size() / 2; ++f) {
    ASSERT_EQ(halved[2 * f], direct[2 * f]) << "frame " << f;
    ASSERT_NEAR(halved[2 * f + 1], direct[2 * f + 1] * 32768.0 / 65536.0, 1.0) << "frame " << f;
    sounding += direct[2 * f + 1] != 0;
  }
  EXPECT_GT(sounding, static_cast<int>(direct.size()) / 4);
}

// A track bounce holds the master's mono switch off (unless the project
// asks for it).
TEST_F(MasterChainRender, ATrackBounceKeepsTheMixStereo) {
  const std::vector<float> plain = renderArrangement(false, nullptr);
  TrackBounceRunning() = true;
  const std::vector<float> out =
      renderArrangement(false, [](MasterSection* m) { m->flags |= kStripSumToMono; });
  TrackBounceRunning() = false;
  EXPECT_EQ(out, plain);
}

}  // namespace
