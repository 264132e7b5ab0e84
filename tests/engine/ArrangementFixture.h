// Shared set-up of the arrangement renderer tests: a virtual project of
// stereo tracks over RAM sources, the mixer records of its tracks, the
// device-less unit, and renders through RenderUnitBuffer.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "DSP/Dither.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "engine/BounceUnit.h"
#include "engine/EngineServices.h"
#include "engine/ObjectRender.h"
#include "engine/OutputConversion.h"
#include "engine/PlayPosition.h"
#include "engine/PlayUnit.h"
#include "engine/RenderCore.h"
#include "engine/TrackRender.h"
#include "engine/VipRender.h"
#include "tests/engine/ObjectRenderFixture.h"
#include "tests/engine/PlayUnitFixture.h"
#include "tests/kit/TestKit.h"

namespace arrtest {

class ArrangementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    MixFormat = kMixFormatFloat;
    savedStudio = MainSettings.StudioBuffer;
    savedNumber = MainSettings.BufferNumber;
    MainSettings.StudioBuffer = 256;
    MainSettings.BufferNumber = 10;
  }
  void TearDown() override {
    if (arrangement) {
      ReleaseBounceUnit(arrangement->vip);
      for (SampleInfo* t : arrangement->tracks) FreeMixerChannel(t);
      FreeMasterSection(arrangement->vip);
      arrangement.reset();
    }
    for (ProjektInfo* p : sources) DeleteProjekt(p);
    MainSettings.StudioBuffer = savedStudio;
    MainSettings.BufferNumber = savedNumber;
    MixFormat = kMixFormatFloat;
    engineServices() = EngineServices{};
    FreeSystemBase();
  }

  // A stereo RAM source whose frame i holds (a, b) x (1 + i % 97) in
  // 16-bit units.
  ProjektInfo* source(int frames, int a, int b) {
    std::vector<int16_t> v;
    for (int i = 0; i < frames; ++i) {
      v.push_back(static_cast<int16_t>(a * (1 + i % 97)));
      v.push_back(static_cast<int16_t>(b * (1 + i % 97)));
    }
    char name[32];
    std::snprintf(name, sizeof name, "src%zu.wav", sources.size());
    ProjektInfo* p = enginetest::RamWaveProject(dir.path().c_str(), name, v, 2);
    sources.push_back(p);
    return p;
  }

  objrendertest::TestArrangement& make(int tracks, int64_t length) {
    arrangement = std::make_unique<objrendertest::TestArrangement>(tracks, length);
    arrangement->vip->pi_SampleRate = 48000;
    arrangement->vip->pi_RangeInfo.ri_Left = 0;
    arrangement->vip->pi_RangeInfo.ri_Right = length;
    arrangement->vip->pi_PlayMode = kPlayReverseStops;  // play once
    int i = 0;
    for (SampleInfo* t : arrangement->tracks) t->si_TrackIndex = i++;
    return *arrangement;
  }
  MixerChannel* channel(int track) { return GetMixerChannel(arrangement->tracks.at(track), 1); }

  // Prepares the bounce unit and places it at the region start.
  PlayUnit* prepare() {
    EXPECT_EQ(PrepareBounceUnit(arrangement->vip, 0, 0), 1);
    PlayUnit* u = &PlayUnits[0];
    SyncUnitRegion(u, nullptr);
    u->readPosition = u->unitPosition = u->loopStart;
    u->countdown = 0;
    return u;
  }

  // Renders `buffers` buffers and returns their float mix joined.
  std::vector<float> render(PlayUnit* u, int buffers) {
    std::vector<float> out;
    for (int b = 0; b < buffers; ++b) {
      SyncUnitRegion(u, nullptr);
      EXPECT_EQ(RenderUnitBuffer(u, 0, -1, 0, 1), 1) << "buffer " << b;
      out.insert(out.end(), u->mixBuffer, u->mixBuffer + 2 * u->framesPerBuffer);
    }
    return out;
  }

  // One track's objects alone over [0, total), as the object renderer
  // gives them.
  std::vector<float> objectsOf(int track, int64_t total) {
    ObjectRenderContext context;
    context.project = arrangement->vip;
    std::vector<float> out(2 * total), scratch(2 * 256);
    for (int64_t at = 0; at < total; at += 256) {
      const int n = static_cast<int>(std::min<int64_t>(256, total - at));
      int filled = 0;
      EXPECT_EQ(RenderTrackObjects(nullptr, &context, arrangement->tracks[track], scratch.data(),
                                   out.data() + 2 * at, at, n, 0, 0, &filled),
                1);
      for (int f = filled; f < n; ++f) out[2 * (at + f)] = out[2 * (at + f) + 1] = 0;
    }
    return out;
  }

  std::unique_ptr<objrendertest::TestArrangement> arrangement;
  std::vector<ProjektInfo*> sources;
  testkit::TempDir dir;
  int savedStudio = 0, savedNumber = 0;
};

// The track volume of curve value v as a factor; the balance factors.
inline double VolumeFactor(int v) { return (v + 32768) * 65537.0 / 4294967296.0; }
inline double BalanceLeft(int b) { return b > 0 ? 1.0 - b / 32768.0 : 1.0; }
inline double BalanceRight(int b) { return b < 0 ? 1.0 + b / 32768.0 : 1.0; }

}  // namespace arrtest
