#include "engine/MasterRecordingQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>
#include <vector>

#include "core/NewProjectRequest.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SystemBase.h"

namespace {

struct Written {
  ProjektInfo* project;
  int frames;
  int64_t position;
  std::vector<float> data;
};
std::vector<Written>& written() {
  static std::vector<Written> w;
  return w;
}
int g_reentered = -1;

int capture(ProjektInfo* p, SampleInfo*, const float* data, int frames, int64_t position) {
  written().push_back({p, frames, position, std::vector<float>(data, data + 2 * frames)});
  return 1;
}

class MasterRecordingQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    written().clear();
    masterRecordingServices().writeTrackFrames = &capture;
    while (MasterRecordingBlock* b = MainMasterRecordingQueue().Pop())
      MainMasterRecordingQueue().Release(b);
    DrainMasterRecording(0);
    written().clear();
  }
  void TearDown() override {
    masterRecordingServices() = MasterRecordingServices{};
    for (ProjektInfo* p : projects)
      if (IsVIPProject(p)) DeleteProjekt(p);
    FreeSystemBase();
  }
  ProjektInfo* vip(const char* name) {
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 1;
    r.np_Name = name;
    ProjektInfo* p = GlobalNewProjekt(&r);
    if (p) projects.push_back(p);
    return p;
  }
  std::vector<ProjektInfo*> projects;
};

// Frames whose left value names the producer and the right its running
// frame number.
std::vector<float> frames(int producer, int first, int count) {
  std::vector<float> f;
  for (int i = 0; i < count; ++i) {
    f.push_back(static_cast<float>(producer));
    f.push_back(static_cast<float>(first + i));
  }
  return f;
}

TEST_F(MasterRecordingQueueTest, FourProducersReachTheFirstTrackOnceInOrderInBatches) {
  ProjektInfo* p = vip("Master.VIP");
  ASSERT_NE(p, nullptr);
  p->pi_Length = 0;
  constexpr int kProducers = 4, kBlocks = 200, kFrames = 300;
  std::vector<std::thread> producers;
  std::atomic<int> done{0};
  for (int t = 0; t < kProducers; ++t)
    producers.emplace_back([&, t] {
      for (int b = 0; b < kBlocks; ++b) {
        const std::vector<float> f = frames(t, b * kFrames, kFrames);
        while (!MainMasterRecordingQueue().Push(p, f.data(), kFrames)) std::this_thread::yield();
      }
      ++done;
    });
  while (done.load() < kProducers) DrainMasterRecording(1);
  for (std::thread& t : producers) t.join();
  EXPECT_EQ(DrainMasterRecording(0), 1);

  std::map<int, int> next;  // each producer's next frame number
  ASSERT_FALSE(written().empty());
  int64_t position = written()[0].position;  // the track's end when the drain began
  for (const Written& w : written()) {
    EXPECT_EQ(w.project, p);
    EXPECT_LE(w.frames, kMasterStagingFrames);
    EXPECT_EQ(w.position, position) << "batches follow each other on the track";
    position += w.frames;
    for (int i = 0; i < w.frames; ++i) {
      const int producer = static_cast<int>(w.data[2 * i]);
      ASSERT_EQ(static_cast<int>(w.data[2 * i + 1]), next[producer]) << "producer " << producer;
      ++next[producer];
    }
  }
  for (int t = 0; t < kProducers; ++t) EXPECT_EQ(next[t], kBlocks * kFrames) << t;
  EXPECT_EQ(p->pi_Length, int64_t{kProducers} * kBlocks * kFrames);
}

TEST_F(MasterRecordingQueueTest, AClosedProjectsBlocksAreDroppedAndABusyDrainWaits) {
  ProjektInfo* kept = vip("Kept.VIP");
  ProjektInfo* gone = vip("Gone.VIP");
  ASSERT_TRUE(kept && gone);
  const std::vector<float> f = frames(0, 0, 100);
  ASSERT_TRUE(MainMasterRecordingQueue().Push(gone, f.data(), 100));
  DeleteProjekt(gone);
  ASSERT_TRUE(MainMasterRecordingQueue().Push(kept, f.data(), 100));
  EXPECT_EQ(DrainMasterRecording(0), 1);
  ASSERT_EQ(written().size(), 1u);
  EXPECT_EQ(written()[0].project, kept);

  // A drain that finds another one running leaves the queue as it is.
  written().clear();
  masterRecordingServices().writeTrackFrames = [](ProjektInfo* p, SampleInfo* t, const float* d,
                                                  int n, int64_t pos) {
    if (g_reentered < 0) {
      const std::vector<float> more = frames(1, 0, 10);
      MainMasterRecordingQueue().Push(p, more.data(), 10);
      g_reentered = DrainMasterRecording(0);
    }
    return capture(p, t, d, n, pos);
  };
  ASSERT_TRUE(MainMasterRecordingQueue().Push(kept, f.data(), 100));
  EXPECT_EQ(DrainMasterRecording(0), 1);
  EXPECT_EQ(g_reentered, 0);
  ASSERT_EQ(written().size(), 1u) << "the block queued meanwhile waits for the next drain";
  EXPECT_EQ(DrainMasterRecording(0), 1);
  ASSERT_EQ(written().size(), 2u);
  EXPECT_EQ(written()[1].frames, 10);
  g_reentered = -1;
}

}  // namespace
