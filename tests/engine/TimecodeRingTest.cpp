#include "engine/TimecodeRing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TimecodeEntry entry(uint32_t n) {
  TimecodeEntry e;
  e.words[0] = n;
  e.words[2] = 0x100 + n;
  e.words[7] = ~n;
  return e;
}

void collect(uint32_t code, const TimecodeEntry& e, void* user) {
  auto* seen = static_cast<std::vector<uint32_t>*>(user);
  EXPECT_EQ(code, e.words[2]);
  EXPECT_EQ(e.words[7], ~e.words[0]) << "the whole entry arrives";
  seen->push_back(e.words[0]);
}

TEST(TimecodeRing, DrainsInOrderAcrossTheWrapAndAFullRing) {
  TimecodeRing ring;
  std::vector<uint32_t> seen;
  // Move the indexes to entry 60 first.
  for (uint32_t i = 0; i < 60; ++i) ASSERT_TRUE(ring.Push(entry(i)));
  EXPECT_EQ(ring.Drain(&collect, &seen), 60);
  seen.clear();
  // 64 entries from 60 on: 60..63, then 0..59; a 65th is dropped.
  for (uint32_t i = 0; i < 64; ++i) ASSERT_TRUE(ring.Push(entry(1000 + i)));
  EXPECT_FALSE(ring.Push(entry(9999)));
  EXPECT_EQ(ring.Dropped(), 1u);
  EXPECT_EQ(ring.Drain(&collect, &seen), 64);
  ASSERT_EQ(seen.size(), 64u);
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(seen[i], 1000 + i);
  EXPECT_EQ(ring.Count(), 0);
  EXPECT_EQ(ring.Drain(&collect, &seen), 0);
}

TEST(TimecodeRing, AWriterThreadAndTheReaderLoseNothingAndKeepTheOrder) {
  TimecodeRing ring;
  constexpr uint32_t kCount = 20000;
  std::thread writer([&] {
    for (uint32_t i = 0; i < kCount;)
      if (ring.Push(entry(i))) ++i;
      else std::this_thread::yield();
  });
  std::vector<uint32_t> seen;
  while (seen.size() < kCount) {
    ring.Drain(&collect, &seen);
    std::this_thread::yield();
  }
  writer.join();
  for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(seen[i], i);
}

}  // namespace
