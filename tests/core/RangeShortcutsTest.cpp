// Stored ranges "F1" to "F10" as length presets of the selection.
#include <gtest/gtest.h>

#include <strings.h>

#include "core/ProjectNotifications.h"
#include "core/RangeShortcuts.h"

namespace {

// The arranger model's lookup stands in: the first range with the name.
MarkerListEntry* findByName(ProjektInfo* p, const char* name) {
  for (ListNode* n = ListFirst(&p->pi_Ranges); n; n = ListNext(n)) {
    auto* e = reinterpret_cast<MarkerListEntry*>(n);
    if (strcasecmp(e->mle_Name, name) == 0) return e;
  }
  return nullptr;
}

int g_changed = 0;
int g_relocated = 0;
unsigned g_rangeFlags = 0;

class RangeShortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    g_changed = g_relocated = 0;
    g_rangeFlags = 0;
    rangeShortcutHooks() = RangeShortcutHooks{};
    rangeShortcutHooks().findRangeByName = findByName;
    rangeShortcutHooks().relocatePlayback = [](ProjektInfo*, int) { ++g_relocated; };
    projectNotificationHooks().projectChanged = [](ProjektInfo*) { ++g_changed; };
    p_ = AllocProjektRecord();
    p_->pi_Length = 20000;
    p_->pi_RangeInfo = RangeInfo{1000, 1500, 10, 20, 0, 1};
    track_ = AllocSampleRecord();
    track_->si_MinValue = -32768;
    track_->si_MaxValue = 32767;
    ListAddTail(&p_->pi_Samples, &track_->si_Node, nullptr, -2);
  }
  void TearDown() override {
    while (ListNode* n = ListRemHeadRaw(&p_->pi_Ranges, &p_->pi_RangeCount, -2))
      FreeMarkerListEntry(reinterpret_cast<MarkerListEntry*>(n));
    ListRemove(&track_->si_Node, nullptr, -2);
    FreeSampleRecord(track_);
    FreeProjektRecord(p_);
    rangeShortcutHooks() = RangeShortcutHooks{};
    projectNotificationHooks().projectChanged = nullptr;
  }
  MarkerListEntry* addRange(const char* name, int64_t start, int64_t end, uint32_t flags,
                            int32_t top, int32_t bottom) {
    MarkerListEntry* e = CreateMarkerListEntry(__FILE__, __LINE__);
    SetMarkerName(e, name);
    e->mle_Start = start;
    e->mle_End = end;
    e->mle_Flags = flags;
    e->mle_CueId = top;
    e->mle_Number2 = bottom;
    ListAddTail(&p_->pi_Ranges, &e->mle_Node, &p_->pi_RangeCount, -2);
    return e;
  }
  ProjektInfo* p_ = nullptr;
  SampleInfo* track_ = nullptr;
};

TEST_F(RangeShortcuts, ARangeGivesItsLengthFromTheSelectionStartWithinTheProject) {
  addRange("F3", 50000, 50000 + 44100, 0, 3, 4);
  p_->pi_CurrentEntry = p_;
  ApplyRangeShortcut(p_, 3);
  EXPECT_EQ(p_->pi_RangeInfo.ri_Left, 1000);
  EXPECT_EQ(p_->pi_RangeInfo.ri_Right, 20000);
  EXPECT_EQ(p_->pi_RangeInfo.ri_Top, 3);
  EXPECT_EQ(p_->pi_RangeInfo.ri_Bottom, 4);
  EXPECT_EQ(p_->pi_RangeInfo.ri_StartChannel, 0);
  EXPECT_EQ(p_->pi_RangeInfo.ri_EndChannel, 1);
  EXPECT_EQ(p_->pi_CurrentEntry, nullptr);
  EXPECT_EQ(g_changed, 1);
  EXPECT_EQ(g_relocated, 1);
}

TEST_F(RangeShortcuts, APointMarkerOnlyChangesTheVerticalExtent) {
  addRange("F2", 7000, 9000, kRangePointMarker, -100, 100);
  ApplyRangeShortcut(p_, 2);
  EXPECT_EQ(p_->pi_RangeInfo.ri_Left, 1000);
  EXPECT_EQ(p_->pi_RangeInfo.ri_Right, 1500);
  EXPECT_EQ(p_->pi_RangeInfo.ri_Top, -100);
  EXPECT_EQ(p_->pi_RangeInfo.ri_Bottom, 100);
}

TEST_F(RangeShortcuts, TheVerticalLockTakesTheFirstTracksValueRange) {
  addRange("F1", 0, 300, 0, -100, 100);
  p_->pi_VerticalLock = 1;
  static RangeInfo seen;
  rangeShortcutHooks().setProjectRange = [](ProjektInfo* p, RangeInfo* current,
                                            const RangeInfo* next, unsigned flags) {
    EXPECT_EQ(current, &p->pi_RangeInfo);
    g_rangeFlags = flags;
    seen = *next;
    *current = *next;
  };
  ApplyRangeShortcut(p_, 1);
  EXPECT_EQ(g_rangeFlags, 4u);
  EXPECT_EQ(seen.ri_Right, 1300);
  EXPECT_EQ(p_->pi_RangeInfo.ri_Top, -32768);
  EXPECT_EQ(p_->pi_RangeInfo.ri_Bottom, 32767);
}

TEST_F(RangeShortcuts, WithoutTheStoredRangeNothingHappens) {
  addRange("F4", 0, 300, 0, 0, 0);
  const RangeInfo before = p_->pi_RangeInfo;
  ApplyRangeShortcut(p_, 5);
  ApplyRangeShortcut(nullptr, 4);
  rangeShortcutHooks().findRangeByName = nullptr;  // no arranger model
  ApplyRangeShortcut(p_, 4);
  EXPECT_EQ(p_->pi_RangeInfo.ri_Right, before.ri_Right);
  EXPECT_EQ(p_->pi_RangeInfo.ri_Top, before.ri_Top);
  EXPECT_EQ(g_changed, 0);
  EXPECT_EQ(g_relocated, 0);
}

}  // namespace
