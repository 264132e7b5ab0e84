// The echo delays' ring buffer and the effect heap below it.
#include "AudioEffects/RingBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "AudioEffects/EffectMemory.h"
#include "core/Memory.h"

namespace {

TEST(RingBuffer, AllocateClearsEveryByteAndRewinds) {
  const int64_t before = MemTypeBytes(kEffectMemType);
  CRingBuffer ring;
  EXPECT_EQ(ring.GetSize(), 0u);
  EXPECT_EQ(ring.GetData(), nullptr);
  for (uint32_t size : {1u, 7u, 13u, 4096u, 4099u}) {
    ASSERT_EQ(ring.Allocate(size), 1) << size;
    EXPECT_EQ(ring.GetSize(), size);
    EXPECT_EQ(ring.GetEnd(), ring.GetData() + size);
    EXPECT_EQ(ring.GetPosition(), ring.GetData());
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(ring.GetData()[i], 0) << size << " byte " << i;
    EXPECT_EQ(MemTypeBytes(kEffectMemType), before + size);
    std::memset(ring.GetData(), 0xAB, size);  // dirty it for the next round
  }
  ring.Free();
  EXPECT_EQ(ring.GetSize(), 0u);
  EXPECT_EQ(ring.GetData(), nullptr);
  EXPECT_EQ(ring.GetEnd(), nullptr);
  EXPECT_EQ(ring.GetPosition(), nullptr);
  EXPECT_EQ(MemTypeBytes(kEffectMemType), before);
}

TEST(RingBuffer, AllocateZeroKeepsTheOldBuffer) {
  CRingBuffer ring;
  EXPECT_EQ(ring.Allocate(0), 0);
  EXPECT_EQ(ring.GetData(), nullptr);
  ASSERT_EQ(ring.Allocate(64), 1);
  uint8_t* data = ring.GetData();
  data[10] = 5;
  ring.SetPosition(data + 20);
  EXPECT_EQ(ring.Allocate(0), 0);
  EXPECT_EQ(ring.GetData(), data);
  EXPECT_EQ(ring.GetSize(), 64u);
  EXPECT_EQ(data[10], 5);
  EXPECT_EQ(ring.GetPosition(), data + 20);
}

TEST(RingBuffer, RewindWithAndWithoutClearing) {
  CRingBuffer ring;
  ASSERT_EQ(ring.Allocate(10), 1);
  std::memset(ring.GetData(), 3, 10);
  ring.SetPosition(ring.GetData() + 7);
  ring.Rewind(false);
  EXPECT_EQ(ring.GetPosition(), ring.GetData());
  EXPECT_EQ(ring.GetData()[9], 3);
  ring.Rewind(true);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ring.GetData()[i], 0) << i;
  CRingBuffer empty;
  empty.Rewind(true);  // no buffer: nothing to clear
  EXPECT_EQ(empty.GetPosition(), nullptr);
}

TEST(RingBuffer, FailedAllocationLeavesItEmpty) {
  CRingBuffer ring;
  ASSERT_EQ(ring.Allocate(32), 1);
  SetHeapAllocForTesting([](size_t) -> void* { return nullptr; });
  EXPECT_EQ(ring.Allocate(64), 0);
  SetHeapAllocForTesting(nullptr);
  EXPECT_EQ(ring.GetSize(), 0u);
  EXPECT_EQ(ring.GetData(), nullptr);
  EXPECT_EQ(ring.GetPosition(), nullptr);
  EXPECT_EQ(ring.Allocate(0x80000000u), 0) << "beyond what the effect heap counts";
  EXPECT_EQ(ring.GetData(), nullptr);
}

TEST(EffectMemory, RefusesEmptyRequests) {
  EXPECT_EQ(AllocEffectMemory(0), nullptr);
  EXPECT_EQ(AllocEffectMemory(-5), nullptr);
  FreeEffectMemory(nullptr, 10);  // nothing happens
  const int64_t before = MemTypeBytes(kEffectMemType);
  void* p = AllocEffectMemory(100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MemTypeBytes(kEffectMemType), before + 100);
  FreeEffectMemory(p, 100);
  EXPECT_EQ(MemTypeBytes(kEffectMemType), before);
}

}  // namespace
