#include "AudioEffects/AFXInterface.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "AudioEffects/AudioEffect.h"

namespace {

static_assert(std::is_base_of_v<CAFXGraphicContextInterface, CAudioEffect>);

TEST(AFXInterface, RegisteringTakesTheHighestServedBit) {
  struct Case {
    int mask;
    uint32_t word;
  };
  const Case cases[] = {{6, 4u}, {1, 1u}, {3, 2u}, {8, 0xFFFFFFFFu}, {0, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    CAFXInterface iface;
    const int before = RegisteredInterfaceCount();
    EXPECT_EQ(RegisterInterface(&iface, c.mask), -2);
    EXPECT_EQ(iface.servedMaskWord, c.word) << c.mask;
    EXPECT_EQ(iface.HasUsers(), 1);
    EXPECT_TRUE(iface.hasUsers);
    RegisterInterface(&iface, c.mask);  // listed once, counted twice
    EXPECT_EQ(RegisteredInterfaceCount(), before + 1);
    EXPECT_EQ(iface.userCount, 2);
  }
}

TEST(AFXInterface, DoneNeedsAServedBitOfTheMaskWord) {
  CAFXInterface plain;  // serves mask 0: nothing can be done
  RegisterInterface(&plain, 4);
  ASSERT_EQ(plain.AddQueueEntry(16, 0), 0);
  EXPECT_EQ(plain.MarkEntryDone(0), -2);
  EXPECT_FALSE(plain.IsEntryDone(0));
  CAFXGraphicContextInterface graphic;  // serves 4
  RegisterInterface(&graphic, 4);
  graphic.AddQueueEntry(16, 0);
  EXPECT_EQ(graphic.MarkEntryDone(0), 0);
  EXPECT_TRUE(graphic.IsEntryDone(0));
  EXPECT_EQ(graphic.MarkEntryPending(0), 0);
  EXPECT_FALSE(graphic.IsEntryDone(0));
  EXPECT_EQ(graphic.MarkEntryPending(3), -2);
  EXPECT_EQ(graphic.RemoveQueueEntryAt(1), -2);
}

TEST(AFXInterface, PostingAKeyTwiceKeepsOneRecordAndEntry) {
  CAFXGraphicContextInterface g;
  RegisterInterface(&g, 4);
  EXPECT_EQ(g.PostContext(11, 3, 32), 0);
  EXPECT_EQ(g.PostContext(22, 1, 8), 0);
  EXPECT_EQ(g.PostContext(11, 1, 64), 0);
  EXPECT_EQ(g.ContextCount(), 2);
  EXPECT_EQ(g.QueueCount(), 2);
  int size = 0;
  void* data = g.GetContextEntry(11, 5, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 64);
  EXPECT_EQ(g.GetContextEntry(22, 0, &size), g.GetContextEntry(22, 0, &size));  // made once
  EXPECT_EQ(g.MarkAllDone(), 0);
  EXPECT_TRUE(g.IsContextDone(11));
  EXPECT_TRUE(g.IsContextDone(22));
  EXPECT_EQ(g.RemoveContext(22), 0);
  EXPECT_EQ(g.RemoveContext(22), -2);
  EXPECT_FALSE(g.IsContextDone(22));
  EXPECT_EQ(g.GetContextEntry(99, 0, &size), nullptr);
  EXPECT_EQ(g.QueueCount(), 1);
  EXPECT_EQ(g.QueryContext(1, 1), -1);
  EXPECT_EQ(g.QueryContext(1, 0), -3);
}

TEST(AFXInterface, EntriesOfSizeZeroHaveNoData) {
  CAFXInterface iface;
  iface.AddQueueEntry(0, 0);
  int size = -1;
  EXPECT_EQ(iface.GetEntry(0, 0, &size), nullptr);
  EXPECT_EQ(size, -1);
  EXPECT_EQ(iface.GetEntry(5, 0, &size), nullptr);
}

}  // namespace
