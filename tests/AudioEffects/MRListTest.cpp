#include "AudioEffects/MRList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/EngineHooks.h"

namespace {

thread_local int tThreadKind = 0;
int TestThreadKind() { return tThreadKind; }

class MRListTest : public ::testing::Test {
 protected:
  void SetUp() override { SetAudioThreadKindHook(&TestThreadKind); }
  void TearDown() override {
    SetAudioThreadKindHook(nullptr);
    tThreadKind = 0;
  }
  int values[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
};

std::vector<int> Walk(CMRList<int>& list, int reader = -1) {
  std::vector<int> seen;
  for (int* v = list.GetFirst(reader); v; v = list.GetNext(reader)) seen.push_back(*v);
  return seen;
}

TEST_F(MRListTest, EmptyListAnswersNothing) {
  CMRList<int> list(kChainMemberListSwitches);
  EXPECT_EQ(list.GetFirst(), nullptr);
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.RemoveCurrent(true), nullptr);
}

TEST_F(MRListTest, NextAtEndKeepsCursorSoInsertAppends) {
  CMRList<int> list(kPresetListSwitches);
  list.AddTail(&values[1]);
  list.AddTail(&values[2]);
  list.AddHead(&values[0]);
  EXPECT_EQ(Walk(list), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(list.GetNext(), nullptr);
  EXPECT_EQ(*list.GetCurrent(), 2);
  list.InsertAfterCurrent(&values[3]);
  EXPECT_EQ(Walk(list), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(*list.GetLast(), 3);
  EXPECT_EQ(*list.GetPrev(), 2);
  while (list.GetFirst()) list.RemoveCurrent(true);
}

TEST_F(MRListTest, RemovalMovesCursorAsDocumented) {
  for (const CMRListSwitches& switches : {kChainMemberListSwitches, kPresetListSwitches}) {
    CMRList<int> list(switches);
    for (int i = 0; i < 4; ++i) list.AddTail(&values[i]);
    list.GetFirst();
    EXPECT_EQ(*list.RemoveCurrent(true), 0);
    EXPECT_EQ(*list.GetCurrent(), 1);  // the new first element
    list.GetNext();
    EXPECT_EQ(*list.RemoveCurrent(true), 2);
    EXPECT_EQ(*list.GetCurrent(), 1);  // the element before
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 3}));
    while (list.GetFirst()) list.RemoveCurrent(true);
    list.PurgeDeferred(true);
  }
}

TEST_F(MRListTest, MultiReaderRemovalDetachesAndFreesOnlyInPurge) {
  CMRList<int> list(kChainMemberListSwitches);
  for (int i = 0; i < 3; ++i) list.AddTail(&values[i]);
  // The playback reader stands on element 1 while the owner removes it.
  list.GetFirst(1);
  list.GetNext(1);
  list.GetFirst(0);
  list.GetNext(0);
  EXPECT_EQ(*list.RemoveCurrent(false), 1);
  EXPECT_EQ(list.GetDeferredCount(), 1);
  EXPECT_EQ(*list.GetCurrent(1), 0);  // moved off the removed element
  EXPECT_EQ(*list.GetNext(1), 2);
  std::vector<int> released;
  EXPECT_EQ(list.PurgeDeferred([&](int* v) { released.push_back(*v); }), 1);
  EXPECT_EQ(released, std::vector<int>{1});
  EXPECT_EQ(list.GetDeferredCount(), 0);
  while (list.GetFirst()) list.RemoveCurrent(true);
  list.PurgeDeferred(true);
}

TEST_F(MRListTest, RemovalAndPurgeAreRefusedOffTheOwnerThread) {
  CMRList<int> list(kChainMemberListSwitches);
  list.AddTail(&values[0]);
  std::thread([&] {
    tThreadKind = 1;
    EXPECT_EQ(*list.GetFirst(), 0);
    EXPECT_EQ(list.RemoveCurrent(true), nullptr);
    EXPECT_EQ(list.PurgeDeferred(true), -1);
  }).join();
  EXPECT_EQ(list.GetCount(), 1u);
  list.GetFirst();
  list.RemoveCurrent(true);
  EXPECT_EQ(list.PurgeDeferred(), 1);
}

TEST_F(MRListTest, PurgeWaitsForReaderLevelsUnlessForced) {
  CMRList<int> list(kInterfaceBufferListSwitches);
  list.AddTail(&values[0]);
  list.GetFirst();
  list.RemoveCurrent(true);
  list.LockReader();
  EXPECT_EQ(list.PurgeDeferred(), -1);
  list.UnlockReader();
  EXPECT_EQ(list.PurgeDeferred(), 1);
}

TEST_F(MRListTest, NestedReaderLocksSaveEightCursors) {
  CMRList<int> list(kChainMemberListSwitches);
  for (int i = 0; i < 10; ++i) list.AddTail(&values[i]);
  list.GetFirst();
  for (int level = 0; level < 9; ++level) {
    EXPECT_EQ(list.LockReader(), level + 1);
    list.GetNext();  // cursor on element level + 1
  }
  EXPECT_EQ(list.GetStackDepth(0), 9);
  list.UnlockReader();  // depth 9: restores nothing
  EXPECT_EQ(*list.GetCurrent(), 9);
  list.UnlockReader();  // restores the cursor saved at level 8
  EXPECT_EQ(*list.GetCurrent(), 7);
  for (int level = 0; level < 7; ++level) list.UnlockReader();
  EXPECT_EQ(*list.GetCurrent(), 0);
  EXPECT_EQ(list.GetNestingCount(), 0);
  while (list.GetFirst()) list.RemoveCurrent(true);
  list.PurgeDeferred();
}

TEST_F(MRListTest, SavedCursorOfRemovedElementIsNotRestored) {
  for (const CMRListSwitches& switches : {kChainMemberListSwitches, kPresetListSwitches}) {
    CMRList<int> list(switches);
    for (int i = 0; i < 3; ++i) list.AddTail(&values[i]);
    list.GetFirst();
    list.GetNext();  // on 1
    list.LockReader();
    list.RemoveCurrent(true);  // 1 goes, cursor on 0
    list.GetNext();            // on 2
    list.UnlockReader();
    EXPECT_EQ(*list.GetCurrent(), 2);
    while (list.GetFirst()) list.RemoveCurrent(true);
    list.PurgeDeferred();
  }
}

// Two audio readers walk while the main thread changes the list; run this
// binary under ThreadSanitizer to check the locking rule.
TEST_F(MRListTest, TwoReadersAndTheOwnerRunTogether) {
  CMRList<int> list(kChainMemberListSwitches);
  static int pool[64];
  for (int i = 0; i < 64; ++i) {
    pool[i] = i;
    list.AddTail(&pool[i]);
  }
  std::atomic<bool> stop{false};
  std::atomic<int> walks{0};
  auto reader = [&](int kind) {
    tThreadKind = kind;
    while (!stop.load()) {
      // A removal moves this reader back to the element before, so a walk
      // may see an element twice, but only ever live members.
      for (int* v = list.GetFirst(); v; v = list.GetNext()) {
        ASSERT_TRUE(v >= pool && v < pool + 64);
      }
      walks.fetch_add(1);
    }
  };
  std::thread playback(reader, 1);
  std::thread driver(reader, 2);
  for (int round = 0; round < 300 || walks.load() < 20; ++round) {
    list.GetFirst();
    for (int step = round % 7; step > 0; --step) list.GetNext();
    int* removed = list.RemoveCurrent(true);
    if (removed) {
      // Re-insert in order: find the element before it.
      int* v = list.GetFirst();
      if (v && *v > *removed) {
        list.AddHead(removed);
      } else {
        while (v) {
          int* next = list.GetNext();
          if (!next || *next > *removed) {
            if (next) list.GetPrev();
            list.InsertAfterCurrent(removed);
            break;
          }
          v = next;
        }
      }
    }
    if (round % 16 == 0) list.PurgeDeferred();
    if (round > 100000) break;
  }
  stop.store(true);
  playback.join();
  driver.join();
  EXPECT_EQ(list.GetCount(), 64u);
  while (list.GetFirst()) list.RemoveCurrent(true);
  list.PurgeDeferred(true);
}

}  // namespace

// The list element on its own: the ring through a head, and unlinking.
TEST(MRListElemTest, RingThroughTheHeadAndUnlinking) {
  int a = 1, b = 2;
  CMRListElem<int> head;
  EXPECT_EQ(head.GetNext(), nullptr) << "a head alone";
  EXPECT_EQ(head.GetPrev(), nullptr);
  {
    CMRListElem<int> only(&head, &a);
    EXPECT_EQ(head.GetNext(), &only);
    EXPECT_EQ(only.GetNext(), &head) << "the ring closes at the head";
    EXPECT_EQ(only.GetPrev(), &head);
    CMRListElem<int>* second = new CMRListElem<int>(&only, &b);
    EXPECT_EQ(only.GetNext(), second);
    EXPECT_EQ(head.GetPrev(), second);
    EXPECT_EQ(second->SetData(&a), &b);
    delete second;
    EXPECT_EQ(only.GetNext(), &head);
    EXPECT_EQ(head.GetPrev(), &only);
  }
  // Destroying the only element restores the head.
  EXPECT_EQ(head.GetNext(), nullptr);
  EXPECT_EQ(head.GetPrev(), nullptr);
  // An element linked after nothing belongs to no list and unlinks safely.
  auto* loose = new CMRListElem<int>(nullptr, &a);
  EXPECT_EQ(loose->GetNext(), nullptr);
  EXPECT_EQ(loose->GetPrev(), nullptr);
  EXPECT_EQ(loose->GetData(), &a);
  delete loose;
}
