#include "engine/OverviewWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "core/SampleFileIO.h"
#include "core/SystemBase.h"
#include "tests/engine/PlayUnitFixture.h"
#include "tests/kit/TestKit.h"

using namespace enginetest;

namespace {

std::atomic<int> gBuilds{0};
std::atomic<bool> gRelease{true};
std::atomic<bool> gInside{false};

int blockingBuild(ProjektInfo*, SampleInfo*) {
  gInside = true;
  while (!gRelease.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ++gBuilds;
  gInside = false;
  return 1;
}

template <typename Pred>
bool waitFor(Pred pred, int ms = 5000) {
  for (int i = 0; i < ms; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class OverviewWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gBuilds = 0;
    gRelease = false;
    gInside = false;
    overviewWorkerHooks() = OverviewWorkerHooks{};
    overviewWorkerHooks().buildOverview = blockingBuild;
    project = AllocProjektRecord();
    a = AllocSampleRecord();
    b = AllocSampleRecord();
    a->si_Size = b->si_Size = 1000;
  }
  void TearDown() override {
    gRelease = true;
    StopOverviewWorker();
    overviewWorkerHooks() = OverviewWorkerHooks{};
    FreeSampleRecord(a);
    FreeSampleRecord(b);
    FreeProjektRecord(project);
  }
  ProjektInfo* project = nullptr;
  SampleInfo* a = nullptr;
  SampleInfo* b = nullptr;
};

TEST_F(OverviewWorkerTest, SampleQueuedTwiceIsBuiltOnce) {
  ASSERT_EQ(QueuePeakComputation(project, a), 1);
  ASSERT_TRUE(waitFor([] { return gInside.load(); }));
  ASSERT_EQ(QueuePeakComputation(project, a), 1);
  EXPECT_EQ(PendingOverviewSamples(), 1000);
  gRelease = true;
  ASSERT_TRUE(waitFor([&] { return !IsOverviewPending(a); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(gBuilds.load(), 1);
}

// The close waits until the worker has left the project, however long the
// build takes, and the project's other samples are not started.
TEST_F(OverviewWorkerTest, CloseWaitsUntilTheWorkerLeavesTheProject) {
  ASSERT_EQ(QueuePeakComputation(project, a), 1);
  ASSERT_EQ(QueuePeakComputation(project, b), 1);
  ASSERT_TRUE(waitFor([] { return gInside.load(); }));
  auto waited = std::async(std::launch::async, [&] { return WaitWhileOverviewBusy(project); });
  EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  gRelease = true;
  ASSERT_EQ(waited.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(waited.get(), 1);
  EXPECT_EQ(gBuilds.load(), 1);
  EXPECT_FALSE(IsOverviewPending(b));
  EXPECT_EQ(WaitWhileOverviewBusy(project), 0);  // not visited now: no wait
}

TEST_F(OverviewWorkerTest, NothingIsQueuedWithoutABuilderOrForAClosingProject) {
  overviewWorkerHooks().buildOverview = nullptr;
  EXPECT_EQ(QueuePeakComputation(project, a), 0);
  overviewWorkerHooks().buildOverview = blockingBuild;
  project->pi_Flags2 |= kPiFlags2BeingDeleted;
  EXPECT_EQ(QueuePeakComputation(project, a), 0);
  EXPECT_EQ(QueuePeakComputation(nullptr, a), 0);  // a sample of no project
}

class SampleBlockCopyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartupDefaults()); }
  void TearDown() override { FreeSystemBase(); }
  testkit::TempDir dir;
};

// Moving a range 1 MB further inside the same file (backwards, so the
// overlap is read before it is overwritten) equals a copy through a
// separate buffer.
TEST_F(SampleBlockCopyTest, BackwardCopyOntoAnOverlappingRange) {
  constexpr int64_t kFrames = 2'500'000;  // 10 MB of 16-bit stereo
  std::vector<int16_t> values(kFrames * 2);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int16_t>(i * 31 + 7);
  testkit::writeWav16(dir / "move.wav", values);
  ProjektInfo* p = FileWaveProject(dir.path().c_str(), "move.wav", kFrames, 2, 16);
  ASSERT_NE(p, nullptr);
  SampleInfo* s = Channel(p, 0);
  const int64_t shift = 1024 * 1024 / 4;  // 1 MB in frames
  const int64_t frames = 1'500'000;       // 6 MB: more than one 4 MB step
  ASSERT_EQ(CopySampleBlockBackward(s, s, 0, shift, frames, 0, 0), 1);
  std::vector<int16_t> expected = values;
  std::memcpy(expected.data() + shift * 2, values.data(), static_cast<size_t>(frames) * 4);
  std::vector<int16_t> got(values.size());
  ASSERT_EQ(ReadSampleFile(s, got.data(), 0, static_cast<int>(got.size() * 2)),
            static_cast<int>(got.size() * 2));
  EXPECT_TRUE(got == expected);
  // A forward copy to a lower position is the mirror case.
  ASSERT_EQ(CopySampleBlock(s, s, shift, 0, frames, 0, 0), 1);
  std::memmove(expected.data(), expected.data() + shift * 2, static_cast<size_t>(frames) * 4);
  ASSERT_EQ(ReadSampleFile(s, got.data(), 0, static_cast<int>(got.size() * 2)),
            static_cast<int>(got.size() * 2));
  EXPECT_TRUE(got == expected);
}

}  // namespace
