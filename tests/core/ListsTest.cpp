#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/ListIndex.h"
#include "core/AccessLocks.h"
#include "core/Lists.h"

namespace {

struct Item {
  ListNode node;
  char name;
};

// The names from first to last, walked forwards; the backward walk must
// give the same order reversed.
std::string names(ListHead* list) {
  std::string forwards, backwards;
  for (ListNode* n = ListFirst(list); n; n = ListNext(n)) {
    forwards += reinterpret_cast<Item*>(n)->name;
  }
  for (ListNode* n = ListLast(list); n; n = ListPrev(n)) {
    backwards.insert(backwards.begin(), reinterpret_cast<Item*>(n)->name);
  }
  EXPECT_EQ(forwards, backwards);
  return forwards;
}

class Lists : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ListInit(&list_, &count_, lock());
    for (char c : std::string("ABCDE")) items_.push_back({{nullptr, nullptr}, c});
  }
  int lock() const { return GetParam(); }
  ListNode* node(char c) { return &items_[c - 'A'].node; }

  ListHead list_;
  int32_t count_ = -7;
  std::vector<Item> items_;
};

// Each lock mode: a list lock, unlocked with interlocked counting, unlocked
// with plain counting.
INSTANTIATE_TEST_SUITE_P(LockModes, Lists, ::testing::Values(0, 4, -1, -2));

TEST_P(Lists, AnEmptyListGivesNothingAndKeepsItsCounter) {
  EXPECT_EQ(count_, 0);
  EXPECT_EQ(list_.tail, nullptr);
  EXPECT_EQ(ListRemHead(&list_, &count_, lock()), nullptr);
  EXPECT_EQ(ListRemTail(&list_, &count_, lock()), nullptr);
  EXPECT_EQ(ListRemHeadRaw(&list_, &count_, lock()), nullptr);
  EXPECT_EQ(count_, 0);
  EXPECT_EQ(ListFirst(&list_), nullptr);
  EXPECT_EQ(ListLast(&list_), nullptr);
}

TEST_P(Lists, NodesAddedAtTheTailAreWalkedInOrder) {
  for (char c : std::string("ABC")) ASSERT_TRUE(ListAddTail(&list_, node(c), &count_, lock()));
  EXPECT_EQ(count_, 3);
  EXPECT_EQ(ListFirst(&list_), node('A'));
  EXPECT_EQ(ListNext(node('A')), node('B'));
  EXPECT_EQ(ListLast(&list_), node('C'));
  EXPECT_EQ(ListNext(node('C')), nullptr);
  EXPECT_EQ(ListPrev(node('A')), nullptr);
  EXPECT_EQ(names(&list_), "ABC");
  // By index: the last one, then nothing past the end or before the front.
  EXPECT_EQ(ListNodeAt(&list_, 2), node('C'));
  EXPECT_EQ(ListNodeAt(&list_, 3), nullptr);
  EXPECT_EQ(ListNodeAt(&list_, -1), nullptr);
  EXPECT_EQ(ListNodeCount(&list_), 3);
}

TEST_P(Lists, AddRemoveAndInsertKeepBothDirectionsConsistent) {
  ListAddHead(&list_, node('B'), &count_, lock());
  ListAddHead(&list_, node('A'), &count_, lock());
  ListAddTail(&list_, node('D'), &count_, lock());
  ListInsert(&list_, node('C'), node('B'), &count_, lock());
  ListInsert(&list_, node('E'), node('D'), &count_, lock());  // behind the last node
  EXPECT_EQ(names(&list_), "ABCDE");
  EXPECT_EQ(count_, 5);

  EXPECT_TRUE(ListRemove(node('C'), &count_, lock()));
  EXPECT_EQ(names(&list_), "ABDE");
  EXPECT_EQ(ListRemHead(&list_, &count_, lock()), node('A'));
  EXPECT_EQ(ListRemTail(&list_, &count_, lock()), node('E'));
  EXPECT_EQ(names(&list_), "BD");
  EXPECT_EQ(count_, 2);

  ListInsert(&list_, node('A'), nullptr, &count_, lock());  // null: at the front
  EXPECT_EQ(names(&list_), "ABD");
  EXPECT_TRUE(ListRemoveRaw(node('B'), &count_, -2));
  EXPECT_TRUE(ListRemoveRaw(node('A'), &count_, -2));
  EXPECT_TRUE(ListRemoveRaw(node('D'), &count_, -2));
  EXPECT_EQ(count_, 0);
  EXPECT_EQ(ListFirst(&list_), nullptr);
  // The emptied list works again.
  ListAddTail(&list_, node('E'), &count_, lock());
  EXPECT_EQ(names(&list_), "E");
}

TEST(ListsAppend, TheSourceGoesInFrontOfTheDestinationAndIsLeftEmpty) {
  struct Case {
    const char* source;
    const char* destination;
    const char* result;
  };
  const Case cases[] = {{"AB", "C", "ABC"}, {"AB", "", "AB"}, {"", "C", "C"}, {"", "", ""}};
  for (const Case& c : cases) {
    std::vector<Item> items;
    for (char n : std::string("ABC")) items.push_back({{nullptr, nullptr}, n});
    ListHead source, destination;
    int32_t sourceCount = 0, destinationCount = 0;
    ListInitRaw(&source, &sourceCount);
    ListInitRaw(&destination, &destinationCount);
    for (const char* n = c.source; *n; ++n)
      ListAddTail(&source, &items[*n - 'A'].node, &sourceCount, -1);
    for (const char* n = c.destination; *n; ++n) {
      ListAddTail(&destination, &items[*n - 'A'].node, &destinationCount, -1);
    }
    ListAppendList(&destination, &destinationCount, &source, &sourceCount);
    EXPECT_EQ(names(&destination), c.result) << c.source << " onto " << c.destination;
    EXPECT_EQ(destinationCount, static_cast<int32_t>(std::string(c.result).size()));
    EXPECT_EQ(sourceCount, 0);
    EXPECT_EQ(ListFirst(&source), nullptr);
    // The destination's ends are sound: add at both of them.
    Item front{{nullptr, nullptr}, 'x'}, back{{nullptr, nullptr}, 'y'};
    ListAddHead(&destination, &front.node, nullptr, -1);
    ListAddTail(&destination, &back.node, nullptr, -1);
    EXPECT_EQ(names(&destination), std::string("x") + c.result + "y");
  }
}

TEST(ListsBadInput, NullListsAndUnlinkedNodesAreRefused) {
  EXPECT_EQ(ListFirst(nullptr), nullptr);
  EXPECT_EQ(ListLast(nullptr), nullptr);
  EXPECT_EQ(ListNext(nullptr), nullptr);
  EXPECT_EQ(ListPrev(nullptr), nullptr);
  EXPECT_EQ(ListRemHead(nullptr, nullptr, -1), nullptr);
  EXPECT_EQ(ListRemTail(nullptr, nullptr, -1), nullptr);
  Item loose{{nullptr, nullptr}, 'A'};
  int32_t count = 1;
  EXPECT_FALSE(ListAddTail(nullptr, &loose.node, &count, -1));
  EXPECT_FALSE(ListAddHead(nullptr, &loose.node, &count, -1));
  EXPECT_FALSE(ListRemove(&loose.node, &count, -1));
  EXPECT_FALSE(ListRemove(nullptr, &count, -1));
  EXPECT_EQ(count, 1);

  // The header's own sentinels are not nodes to remove.
  ListHead list;
  ListInitRaw(&list, &count);
  EXPECT_FALSE(ListRemoveRaw(reinterpret_cast<ListNode*>(&list.head), &count, -2));
  EXPECT_EQ(ListFirst(&list), nullptr);
}

TEST(ListsConcurrency, LockedOperationsFromManyThreadsLoseNoNode) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  ListHead list;
  int32_t count = 0;
  ListInit(&list, &count, 6);
  std::vector<Item> items(kThreads * kPerThread);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        Item* item = &items[t * kPerThread + i];
        ListAddTail(&list, &item->node, &count, 6);
        if (i % 2) ListRemove(&item->node, &count, 6);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  int walked = 0;
  for (ListNode* n = ListFirst(&list); n; n = ListNext(n)) ++walked;
  EXPECT_EQ(count, kThreads * kPerThread / 2);
  EXPECT_EQ(walked, count);
}

}  // namespace
