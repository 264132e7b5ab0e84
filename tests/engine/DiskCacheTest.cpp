#include "engine/DiskCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "DSP/Dither.h"
#include "core/SampleStoreHooks.h"
#include "core/SystemBase.h"
#include "engine/ObjectRender.h"
#include "engine/ObjectSource.h"
#include "engine/TrackAudibility.h"
#include "tests/engine/ObjectRenderFixture.h"
#include "tests/engine/PlayUnitFixture.h"
#include "tests/kit/TestKit.h"

using namespace enginetest;
using objrendertest::TestArrangement;

namespace {

constexpr int kTracks = 6;
constexpr int64_t kFrames = 44100;

std::vector<std::string> gStatus;
std::vector<std::string> gProgress;
std::atomic<bool> gPlaying{false};

int16_t valueOf(int track, int64_t index) {
  return static_cast<int16_t>(track == 2 ? 16384 : (index * 7 + track * 1000) % 30000 - 15000);
}

class DiskCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    MixFormat = kMixFormatFloat;
    gStatus.clear();
    gProgress.clear();
    gPlaying = false;
    diskCacheSettings() = DiskCacheSettings{};
    diskCacheSettings().cachingTime = 2;
    diskCacheSettings().preloadingTime = 100;
    diskCacheHooks() = DiskCacheHooks{};
    diskCacheHooks().statusText = [](const char* t) { gStatus.emplace_back(t); };
    diskCacheHooks().progressStart = [](const char* t, int) { gProgress.emplace_back(t); };
    // The thread stays idle; the tests run its rounds themselves.
    diskCacheHooks().playbackRunning = [] { return gPlaying ? 1 : 0; };
    arrangement = std::make_unique<TestArrangement>(kTracks, kFrames);
    for (int t = 0; t < kTracks; ++t) {
      std::vector<int16_t> values(kFrames * 2);
      for (size_t i = 0; i < values.size(); ++i) values[i] = valueOf(t, static_cast<int64_t>(i));
      const std::string name = "t" + std::to_string(t) + ".wav";
      testkit::writeWav16(dir / name, values);
      ProjektInfo* p = FileWaveProject(dir.path().c_str(), name.c_str(), kFrames, 2, 16);
      ASSERT_NE(p, nullptr);
      sources.push_back(Channel(p, 0));
      objects.push_back(arrangement->add(t, 0, kFrames, p, sources.back()));
    }
  }
  void TearDown() override {
    EndDiskCachePlay(arrangement->vip, 1);
    FreeCacheMemory();
    StopDiskCacheThread();
    arrangement.reset();
    diskCacheHooks() = DiskCacheHooks{};
    FreeSystemBase();
  }
  int read(int track, int64_t frame, std::vector<float>& out) {
    return ReadFromDiskCache(arrangement->vip, arrangement->tracks[track], sources[track],
                             objects[track], frame, static_cast<int>(out.size()), out.data(), 0);
  }
  testkit::TempDir dir;
  std::unique_ptr<TestArrangement> arrangement;
  std::vector<SampleInfo*> sources;
  std::vector<PlayListEntry*> objects;
};

TEST_F(DiskCacheTest, PrefillShowsItsTextAndServesTheFilesData) {
  ASSERT_EQ(PrefillDiskCache(arrangement->vip, 0, 0, 0), 1);
  ASSERT_EQ(gProgress.size(), 1u);
  EXPECT_EQ(gProgress[0], "Datei-Cache vorladen...");
  const DiskCacheCounters c = GetDiskCacheCounters();
  EXPECT_TRUE(c.active);
  EXPECT_EQ(c.trackCount, kTracks);
  EXPECT_EQ(c.maxFrameBytes, 4);
  EXPECT_EQ(c.pageCount, 44100 * 2 * kTracks * 8 / kCachePageBytes);
  EXPECT_GT(c.prefillLimit, 0);
  for (int t = 0; t < kTracks; ++t) {
    EXPECT_EQ(GetTrackCachedUntil(arrangement->tracks[t]), kFrames) << t;  // all of it
    std::vector<float> out(2 * 1000, 9.0f);
    ASSERT_EQ(read(t, 300, out), 1) << t;
    for (int i = 0; i < 2000; ++i)
      ASSERT_FLOAT_EQ(out[i], valueOf(t, 600 + i) / 32768.0f) << t << " " << i;
  }
  EXPECT_EQ(GetDiskCacheCounters().misses, 0);
  char text[64] = "";
  GetDiskLoadText(text);
  EXPECT_STREQ(text, "   Disk: 0 %");
}

// A miss with more than four tracks plays silence, shows the overload, and
// the track fades back in over a sixteenth of a second once data is there.
TEST_F(DiskCacheTest, ForcedMissGivesSilenceThenAFadeIn) {
  ASSERT_EQ(PrefillDiskCache(arrangement->vip, 0, 0, 0), 1);
  char text[64] = "";
  GetDiskLoadText(text);  // the first display
  FlushSampleCache(sources[2]);
  std::vector<float> out(2 * 2000, 9.0f);
  ASSERT_EQ(read(2, 0, out), 1);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(GetDiskCacheCounters().misses, 1);
  text[0] = 0;
  GetDiskLoadText(text);
  EXPECT_STREQ(text, "   Disk: >100 %");

  // The cache thread's rounds: the flushed track is the one that runs dry first.
  for (int i = 0; i < 10; ++i) RunDiskCacheRound(arrangement->vip, 0);
  ASSERT_GE(GetTrackCachedUntil(arrangement->tracks[2]), 4000);
  ASSERT_EQ(read(2, 0, out), 1);
  EXPECT_EQ(GetDiskCacheCounters().misses, 1);
  const int fade = 44100 / 16;  // values
  const float full = 16384 / 32768.0f;
  EXPECT_LT(out[0], 0.01f);
  EXPECT_NEAR(out[fade / 2], full / 2, 0.02f);
  for (int i = 2; i < fade; ++i) ASSERT_GE(out[i] + 1e-6f, out[i - 2]) << i;
  for (int i = fade; i < static_cast<int>(out.size()); ++i) ASSERT_FLOAT_EQ(out[i], full) << i;
  // The mark is gone: the next run is not faded.
  ASSERT_EQ(read(2, 0, out), 1);
  EXPECT_FLOAT_EQ(out[0], full);
}

// Once installed, the render core's object reading goes through the cache:
// a flushed track reads as the cache's silence, not as the file's values.
TEST_F(DiskCacheTest, ObjectSourceReadingGoesThroughTheCache) {
  ASSERT_EQ(PrefillDiskCache(arrangement->vip, 0, 0, 0), 1);
  ObjectRenderContext context;
  context.project = arrangement->vip;
  std::vector<float> direct(2 * 500, 9.0f), cached(2 * 500, 9.0f);
  ASSERT_EQ(ReadObjectSource(nullptr, &context, objects[2], arrangement->tracks[2], 1000,
                             sources[2], direct.data(), 0, 0, 0),
            1);
  for (float v : direct) ASSERT_FLOAT_EQ(v, 16384 / 32768.0f);
  InstallDiskCacheReader();
  FlushSampleCache(sources[2]);
  const int misses = GetDiskCacheCounters().misses;
  ASSERT_EQ(ReadObjectSource(nullptr, &context, objects[2], arrangement->tracks[2], 1000,
                             sources[2], cached.data(), 0, 0, 0),
            1);
  SetObjectSourceServices(nullptr);
  EXPECT_EQ(GetDiskCacheCounters().misses, misses + 1);
  for (float v : cached) ASSERT_EQ(v, 0.0f);
}

// The sample store's deletions reach the cache through the hooks the
// reader's installation sets: a freed source gives its pages back and its
// cache stops serving it; a deleted project leaves no tables behind.
TEST_F(DiskCacheTest, DeletedSamplesAndProjectsLeaveTheCache) {
  ASSERT_EQ(PrefillDiskCache(arrangement->vip, 0, 0, 0), 1);
  InstallDiskCacheReader();
  SetObjectSourceServices(nullptr);
  SampleStoreHooks& store = sampleStoreHooks();
  ASSERT_NE(store.releaseSampleFromDiskCache, nullptr);
  ASSERT_NE(store.clearPlayProject, nullptr);
  const DiskCacheCounters before = GetDiskCacheCounters();
  ASSERT_GT(before.usedCount, 0);
  ASSERT_EQ(GetTrackCachedUntil(arrangement->tracks[0]), kFrames);
  store.releaseSampleFromDiskCache(sources[2]);
  const DiskCacheCounters after = GetDiskCacheCounters();
  EXPECT_GT(after.freeCount, before.freeCount);
  EXPECT_EQ(after.freeCount - before.freeCount, before.usedCount - after.usedCount);
  EXPECT_TRUE(after.active);
  // The cache no longer knows the source: its caller reads the file.
  std::vector<float> out(2 * 100, 9.0f);
  EXPECT_EQ(read(2, 0, out), 0);
  ASSERT_EQ(read(3, 0, out), 1);  // the other sources keep their pages
  EXPECT_FLOAT_EQ(out[10], valueOf(3, 10) / 32768.0f);
  EXPECT_EQ(GetDiskCacheCounters().misses, before.misses);
  store.clearPlayProject(arrangement->vip);
  EXPECT_FALSE(GetDiskCacheCounters().active);
  EXPECT_EQ(GetTrackCachedUntil(arrangement->tracks[0]), -1);
  EXPECT_EQ(read(3, 0, out), 0);
  store.releaseSampleFromDiskCache = nullptr;
  store.clearPlayProject = nullptr;
}

// While playback runs the thread reads on from the prefilled part.
TEST_F(DiskCacheTest, CacheThreadReadsAheadOfThePlayPosition) {
  diskCacheSettings().preloadingTime = 0;
  ASSERT_EQ(PrefillDiskCache(arrangement->vip, 0, 0, 0), 1);
  const int64_t prefilled = GetDiskCacheCounters().prefillLimit;
  ASSERT_LT(prefilled, kFrames);
  EXPECT_LE(GetTrackCachedUntil(arrangement->tracks[0]), prefilled);
  gPlaying = true;
  ServeDiskCache(arrangement->vip, 1000);
  bool all = false;
  for (int i = 0; i < 5000 && !all; ++i) {
    all = true;
    for (int t = 0; t < kTracks; ++t) all &= GetTrackCachedUntil(arrangement->tracks[t]) >= kFrames;
    if (!all) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(all);
  std::vector<float> out(2 * 1000);
  for (int t = 0; t < kTracks; ++t) {
    ASSERT_EQ(read(t, 42000, out), 1);
    EXPECT_FLOAT_EQ(out[10], valueOf(t, 84010) / 32768.0f) << t;
  }
  EXPECT_EQ(GetDiskCacheCounters().misses, 0);
  gPlaying = false;
  EndDiskCachePlay(arrangement->vip, 1);
  EXPECT_TRUE(WaitDiskCacheIdle(2000));
}

// Outside the range-play modes the cache reads up to the range end and then
// from the range start, and a play position past the end folds back.
TEST_F(DiskCacheTest, BeyondTheRangeEndTheCacheWrapsToTheRangeStart) {
  arrangement->vip->pi_RangeInfo.ri_Left = 1000;
  arrangement->vip->pi_RangeInfo.ri_Right = 20000;
  diskCacheSettings().preloadingTime = 0;
  ASSERT_EQ(PrefillDiskCache(arrangement->vip, 15000, 0, 0), 1);
  for (int i = 0; i < 20; ++i) RunDiskCacheRound(arrangement->vip, 15000);
  std::vector<float> out(2 * 500);
  for (int t = 0; t < kTracks; ++t) {
    ASSERT_EQ(read(t, 19000, out), 1);
    ASSERT_EQ(read(t, 1000, out), 1);
    EXPECT_FLOAT_EQ(out[0], valueOf(t, 2000) / 32768.0f);
  }
  EXPECT_EQ(GetDiskCacheCounters().misses, 0);
  ASSERT_EQ(read(0, 500, out), 1);  // before the range start: a miss, played as silence
  EXPECT_EQ(GetDiskCacheCounters().misses, 1);
  EXPECT_EQ(out[0], 0.0f);
  ServeDiskCache(arrangement->vip, 25000);
  EXPECT_EQ(GetDiskCacheCounters().playPosition, 6000);
}

// Muted tracks come last: of two tracks with nothing cached, the unmuted
// one is read first, and the muted one is still read afterwards.
TEST_F(DiskCacheTest, MutedTracksAreReadAfterTheOthers) {
  ASSERT_EQ(PrefillDiskCache(arrangement->vip, 0, 0, 0), 1);
  arrangement->tracks[0]->si_TrackFlags |= kTrackMute;
  FlushSampleCache(sources[0]);
  FlushSampleCache(sources[1]);
  RunDiskCacheRound(arrangement->vip, 0);  // plans and reads one track
  RunDiskCacheRound(arrangement->vip, 0);  // commits it, reads the next
  std::vector<float> out(2 * 100);
  EXPECT_EQ(read(1, 0, out), 1);
  EXPECT_EQ(GetDiskCacheCounters().misses, 0);
  for (int i = 0; i < 4; ++i) RunDiskCacheRound(arrangement->vip, 0);
  EXPECT_EQ(read(0, 0, out), 1);
  EXPECT_EQ(GetDiskCacheCounters().misses, 0);
  EXPECT_FLOAT_EQ(out[0], valueOf(0, 0) / 32768.0f);
  arrangement->tracks[0]->si_TrackFlags &= ~kTrackMute;
}

TEST_F(DiskCacheTest, StretchedAndReversedObjectsAreReadFromDisk) {
  ASSERT_EQ(PrefillDiskCache(arrangement->vip, 0, 0, 0), 1);
  std::vector<float> out(200);
  objects[1]->ple_RateFactor = 1.5f;
  EXPECT_EQ(read(1, 0, out), 0);
  objects[1]->ple_RateFactor = 1.0f;
  objects[1]->ple_Options |= 0x40000;
  EXPECT_EQ(read(1, 0, out), 0);
  objects[1]->ple_Options &= ~0x40000u;
  EXPECT_EQ(read(1, 0, out), 1);
}

TEST_F(DiskCacheTest, RepeatedReadsOfTheSameFramesShareTheirPages) {
  ASSERT_EQ(PrefillDiskCache(arrangement->vip, 0, 0, 0), 1);
  const int free = GetDiskCacheCounters().freeCount;
  EndDiskCachePlay(arrangement->vip, 1);
  // A new prefill from the same position finds every page in place.
  ASSERT_EQ(PrefillDiskCache(arrangement->vip, 0, 0, 0), 1);
  EXPECT_EQ(GetDiskCacheCounters().freeCount, free);
}

TEST_F(DiskCacheTest, ProjectWithoutObjectsUsesTheDefaultShare) {
  ASSERT_EQ(PrefillDiskCache(arrangement->vip, 0, 0, 0), 1);
  EndDiskCachePlay(arrangement->vip, 1);
  TestArrangement empty(2, kFrames);
  ASSERT_EQ(PrefillDiskCache(empty.vip, 0, 0, 0), 1);
  const DiskCacheCounters c = GetDiskCacheCounters();
  EXPECT_EQ(c.trackCount, 0);
  EXPECT_EQ(c.framesPerTrack, 22050);
  EXPECT_EQ(c.maxFrameBytes, 4);
  EndDiskCachePlay(empty.vip, 1);
  SetCacheProject(nullptr);
}

}  // namespace
