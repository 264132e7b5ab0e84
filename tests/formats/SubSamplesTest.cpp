// The overview builders: pairs and peaks layouts, block rules, ranges.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "core/KeyState.h"
#include "core/Overview.h"
#include "core/PageCache.h"
#include "core/FileRequester.h"
#include "core/SampleStore.h"
#include "core/SampleStoreHooks.h"
#include "core/ProgramState.h"
#include "engine/OverviewWorker.h"
#include "engine/PlayUnit.h"
#include "formats/FormatsHooks.h"
#include "formats/SubSamples.h"
#include "project/ProjectOpenSave.h"
#include "tests/formats/FormatsFixture.h"

using namespace formatstest;

namespace {

template <typename T>
std::string bytesOf(const std::vector<T>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}
template <typename T>
std::vector<T> valuesOf(const std::string& s) {
  std::vector<T> v(s.size() / sizeof(T));
  std::memcpy(v.data(), s.data(), v.size() * sizeof(T));
  return v;
}

class SubSamples : public FormatsTest {
 protected:
  // A one-track project whose overviews use the given layout.
  ProjektInfo* project(int bits, int64_t frames, bool stereo, bool pairs) {
    ProjektInfo* p = make("ov", 1, bits, frames, stereo, false);
    if (!p) return nullptr;
    for (SampleInfo* s = Track(p, 0); s; s = s->si_Overview) {
      if (pairs)
        s->si_State |= kSiStateMinMaxOverview;
      else
        s->si_State &= ~kSiStateMinMaxOverview;
    }
    return p;
  }
};

TEST_F(SubSamples, SixteenBitBlocksInBothLayouts) {
  for (bool pairs : {true, false}) {
    SCOPED_TRACE(pairs ? "pairs" : "peaks");
    ProjektInfo* p = project(16, 384, false, pairs);
    ASSERT_NE(p, nullptr);
    SampleInfo* s = Track(p, 0);
    ASSERT_NE(s->si_Overview, nullptr);
    std::vector<int16_t> v(384);
    for (int i = 0; i < 128; ++i) v[i] = -32768;         // block 0: all most negative
    for (int i = 128; i < 256; ++i) v[i] = int16_t(i);   // block 1: positive only
    for (int i = 256; i < 384; ++i) v[i] = int16_t(-i);  // block 2: negative only
    StoreBytes(s, bytesOf(v));
    SetOverviewContinueFlag(1);
    BuildSubSample(s, 0, -1, 0, nullptr, 0);
    const auto ov = valuesOf<int16_t>(StoredBytes(s->si_Overview));
    if (pairs) {
      ASSERT_GE(ov.size(), 6u);
      EXPECT_EQ(std::vector<int16_t>(ov.begin(), ov.begin() + 6),
                (std::vector<int16_t>{0, -32768, 255, 0, 0, -383}));
    } else {
      ASSERT_GE(ov.size(), 3u);
      EXPECT_EQ(std::vector<int16_t>(ov.begin(), ov.begin() + 3),
                (std::vector<int16_t>{32767, 255, 383}));
    }
  }
}

TEST_F(SubSamples, StereoFloatAndTinyValues) {
  ProjektInfo* p = project(32, 256, false, true);
  SampleInfo* s = Track(p, 0);
  std::vector<float> v(256, 1e-10f);
  v[200] = 0.5f;
  StoreBytes(s, bytesOf(v));
  BuildSubSample(s, 0, -1, 0, nullptr, 0);
  const auto ov = valuesOf<float>(StoredBytes(s->si_Overview));
  ASSERT_GE(ov.size(), 4u);
  EXPECT_EQ(ov[0], 0.0f);  // 1e-10 counts as 0
  EXPECT_EQ(ov[1], 0.0f);
  EXPECT_EQ(ov[2], 0.5f);
  EXPECT_EQ(ov[3], 0.0f);

  ProjektInfo* st = project(16, 128, true, true);
  SampleInfo* t = Track(st, 0);
  std::vector<int16_t> lr(256);
  for (int i = 0; i < 128; ++i) {
    lr[2 * i] = int16_t(i);
    lr[2 * i + 1] = int16_t(-2 * i);
  }
  StoreBytes(t, bytesOf(lr));
  BuildSubSample(t, 1, 256, 0, nullptr, 0);  // an odd start begins at the element before
  const auto ovs = valuesOf<int16_t>(StoredBytes(t->si_Overview));
  ASSERT_GE(ovs.size(), 4u);
  EXPECT_EQ(std::vector<int16_t>(ovs.begin(), ovs.begin() + 4),
            (std::vector<int16_t>{127, 0, 0, -254}));
}

// The block rules applied value by value: what every entry must hold.
template <typename T>
std::vector<T> plainEntries(const std::vector<T>& v, int ch, bool pairs, bool zeroTiny) {
  std::vector<T> out;
  const size_t frames = v.size() / ch;
  for (size_t f0 = 0; f0 < frames; f0 += 128)
    for (int c = 0; c < ch; ++c) {
      T mx = 0, mn = 0;
      for (size_t f = f0; f < std::min(frames, f0 + 128); ++f) {
        T x = v[f * ch + c];
        if (zeroTiny && std::fabs(double(x)) < 1.0 / 2147483648.0) x = 0;
        if (x > mx) mx = x;
        if (x < mn) mn = x;
      }
      if (pairs) {
        out.push_back(mx);
        out.push_back(mn);
      } else {
        double neg = -double(mn);
        if (sizeof(T) == 2 && neg > 32767) neg = 32767;
        out.push_back(static_cast<T>(std::max(double(mx), neg)));
      }
    }
  return out;
}

TEST_F(SubSamples, LongSamplesAcrossPagesKeepTheBlockRules) {
  uint32_t seed = 99;
  auto rnd = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (bool pairs : {true, false})
    for (int ch : {1, 2}) {
      SCOPED_TRACE(testing::Message() << (pairs ? "pairs" : "peaks") << ", channels " << ch);
      {
        // Three pages and a part block of 16-bit values, some at -32768.
        const int64_t frames = 3 * kPageSize / 2 / ch + 77;
        ProjektInfo* p = project(16, frames, ch == 2, pairs);
        ASSERT_NE(p, nullptr);
        std::vector<int16_t> v(static_cast<size_t>(frames * ch));
        for (auto& x : v) x = (rnd() & 0xFFF) == 0 ? -32768 : int16_t(rnd() >> 16);
        StoreBytes(Track(p, 0), bytesOf(v));
        BuildSubSample(Track(p, 0), 0, -1, 0, nullptr, 0);
        const auto ov = valuesOf<int16_t>(StoredBytes(Track(p, 0)->si_Overview));
        const auto want = plainEntries(v, ch, pairs, false);
        ASSERT_GE(ov.size() + (pairs ? 2 : 1) * ch, want.size());
        const size_t n = std::min(ov.size(), want.size());
        EXPECT_TRUE(std::equal(ov.begin(), ov.begin() + n, want.begin()));
      }
      {
        // Floats with tiny values, negative zeros and NaNs (which count for
        // nothing).
        const int64_t frames = 3 * kPageSize / 4 / ch + 77;
        ProjektInfo* p = project(32, frames, ch == 2, pairs);
        ASSERT_NE(p, nullptr);
        std::vector<float> v(static_cast<size_t>(frames * ch));
        for (auto& x : v) {
          const uint32_t r = rnd();
          x = (r & 0x3F) == 0   ? 1e-10f * ((r & 0x40) ? 1 : -1)
              : (r & 0x3F) == 1 ? -0.0f
              : (r & 0x3F) == 2 ? std::nanf("")
                                : float(int32_t(rnd())) / 2147483648.0f * ((r >> 8 & 7) + 1);
        }
        StoreBytes(Track(p, 0), bytesOf(v));
        BuildSubSample(Track(p, 0), 0, -1, 0, nullptr, 0);
        const auto ov = valuesOf<float>(StoredBytes(Track(p, 0)->si_Overview));
        const auto want = plainEntries(v, ch, pairs, ch == 1);
        ASSERT_GE(ov.size() + (pairs ? 2 : 1) * ch, want.size());
        const size_t n = std::min(ov.size(), want.size());
        EXPECT_TRUE(std::equal(ov.begin(), ov.begin() + n, want.begin()));
      }
    }
}

TEST_F(SubSamples, ShortSamplesGetNoEntriesAndLevelTwoTakesExtremes) {
  ProjektInfo* p = project(16, 100, false, true);
  SampleInfo* s = Track(p, 0);
  StoreBytes(s, bytesOf(std::vector<int16_t>(100, 1000)));
  const std::string before = StoredBytes(s->si_Overview);
  BuildSubSample(s, 0, -1, 0, nullptr, 0);
  EXPECT_TRUE(StoredBytes(s->si_Overview) == before);

  // Level 2 from a level 1 of pairs: 128 pairs give one pair of extremes.
  ProjektInfo* big = project(16, 128 * 128, false, true);
  SampleInfo* b = Track(big, 0);
  std::vector<int16_t> v(128 * 128, 0);
  v[5000] = 1234;
  v[9000] = -4321;
  StoreBytes(b, bytesOf(v));
  BuildProjectSubSamples(big, 0, -1);
  ASSERT_NE(b->si_Overview->si_Overview, nullptr);
  const auto l2 = valuesOf<int16_t>(StoredBytes(b->si_Overview->si_Overview));
  ASSERT_GE(l2.size(), 2u);
  EXPECT_EQ(l2[0], 1234);
  EXPECT_EQ(l2[1], -4321);
  EXPECT_EQ(big->pi_State & kPiStateOverviewPending, 0u);
}

TEST_F(SubSamples, EscapeWithAbortStopsTheProjectBuild) {
  ProjektInfo* p = project(16, 128 * 8, false, true);
  p->pi_State |= kPiStateOverviewPending;
  StoreBytes(Track(p, 0), bytesOf(std::vector<int16_t>(128 * 8, 500)));
  const std::string before = StoredBytes(Track(p, 0)->si_Overview);
  SetAppForegroundFlag(true);
  KeyStateKeyDown(kVkEscape);  // held, let go a moment later
  std::thread release([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    KeyStateKeyUp(kVkEscape);
  });
  ui.queueRequesterAnswer(1);  // "&Abbruch"
  BuildProjectSubSamples(p, 0, -1);
  release.join();
  KeyStateReset();
  EXPECT_EQ(OverviewContinueFlag(), 0);
  EXPECT_EQ(p->pi_State & kPiStateOverviewPending, kPiStateOverviewPending);
  EXPECT_TRUE(StoredBytes(Track(p, 0)->si_Overview) == before);
  SetOverviewContinueFlag(1);
  // A stop request ends a build between blocks too.
  RequestOverviewStop(true);
  BuildSubSample(Track(p, 0), 0, -1, 0, nullptr, 0);
  RequestOverviewStop(false);
  EXPECT_TRUE(StoredBytes(Track(p, 0)->si_Overview) == before);
}

// The worker's float build waits while the audio output runs or a batch
// import holds the disk, and goes on once both have ended; the same build on
// the main thread does not wait.
TEST_F(SubSamples, TheWorkersFloatBuildWaitsForTheAudioOutput) {
  struct Cleanup {
    ~Cleanup() {
      RequestOverviewStop(true);  // frees a worker still waiting
      StopOverviewWorker();
      RequestOverviewStop(false);
      PlaybackRunning = 0;
      ClearProgramStateBits(0x8000);
      overviewWorkerHooks() = OverviewWorkerHooks{};
      sampleStoreHooks().buildSubSample = nullptr;
      sampleStoreHooks().buildSubSubSample = nullptr;
    }
  } cleanup;
  InstallSubSampleHooks();
  const auto built = [](SampleInfo* s) {
    const auto ov = valuesOf<float>(StoredBytes(s->si_Overview));
    return ov.size() >= 2 && ov[0] == 0.5f;
  };
  struct Case {
    const char* name;
    void (*hold)();
    void (*release)();
  };
  const Case cases[] = {
      {"audio output", [] { PlaybackRunning = 1; }, [] { PlaybackRunning = 0; }},
      {"batch import", [] { SetProgramStateBits(0x8000); }, [] { ClearProgramStateBits(0x8000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjektInfo* p = project(32, 256, false, true);
    ASSERT_NE(p, nullptr);
    SampleInfo* s = Track(p, 0);
    StoreBytes(s, bytesOf(std::vector<float>(256, 0.5f)));
    c.hold();
    ASSERT_EQ(QueuePeakComputation(p, s), 1);
    // Long enough for an unhindered build to have ended many times over.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_FALSE(built(s));
    c.release();
    for (int i = 0; i < 200 && !built(s); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(built(s));
    StopOverviewWorker();
  }
  // The main thread builds at once.
  ProjektInfo* p = project(32, 256, false, true);
  SampleInfo* s = Track(p, 0);
  StoreBytes(s, bytesOf(std::vector<float>(256, 0.5f)));
  PlaybackRunning = 1;
  SetOverviewContinueFlag(1);
  BuildSubSample(s, 0, -1, 0, nullptr, 0);
  PlaybackRunning = 0;
  EXPECT_TRUE(built(s));
}

// A project deleted while the worker builds one of its overviews waits for
// the build: its samples are never freed under the worker.
TEST_F(SubSamples, DeletingAProjectWaitsForTheWorkersBuildOfItsOverview) {
  struct Cleanup {
    ~Cleanup() {
      RequestOverviewStop(true);
      StopOverviewWorker();
      RequestOverviewStop(false);
      PlaybackRunning = 0;
      overviewWorkerHooks() = OverviewWorkerHooks{};
      sampleStoreHooks().buildSubSample = nullptr;
      sampleStoreHooks().buildSubSubSample = nullptr;
      sampleStoreHooks().releaseFromOverviewWorker = nullptr;
    }
  } cleanup;
  InstallSubSampleHooks();
  ProjektInfo* p = project(32, 1 << 16, false, true);
  ASSERT_NE(p, nullptr);
  SampleInfo* s = Track(p, 0);
  StoreBytes(s, bytesOf(std::vector<float>(1 << 16, 0.5f)));
  // The audio output holds the worker inside the build.
  PlaybackRunning = 1;
  ASSERT_EQ(QueuePeakComputation(p, s), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::thread release([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PlaybackRunning = 0;
  });
  projects_.erase(std::remove(projects_.begin(), projects_.end(), p), projects_.end());
  DeleteProjekt(p);
  EXPECT_EQ(PlaybackRunning.load(), 0) << "the deletion did not wait for the build";
  release.join();
}

}  // namespace

// The start-up wiring installs every hook this folder answers for.

TEST(FormatsHooks, StartUpInstallsEveryHook) {
  InstallFormatsHooks();
  EXPECT_NE(projectOpenSaveHooks().checkFile, nullptr);
  EXPECT_NE(projectOpenSaveHooks().saveSoundFileProject, nullptr);
  EXPECT_NE(projectOpenSaveHooks().saveWaveProjectHeader, nullptr);
  EXPECT_NE(sampleStoreHooks().buildSubSample, nullptr);
  EXPECT_NE(sampleStoreHooks().buildSubSubSample, nullptr);
  EXPECT_NE(overviewWorkerHooks().buildOverview, nullptr);
  projectOpenSaveHooks() = ProjectOpenSaveHooks{};
  sampleStoreHooks().buildSubSample = nullptr;
  sampleStoreHooks().buildSubSubSample = nullptr;
  overviewWorkerHooks().buildOverview = nullptr;
  SetSoundFileDeletion(nullptr);
}
