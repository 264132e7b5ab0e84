// The fault guard's helpers that work without a fault: memory reads that
// survive unmapped addresses, thread roles, and the registers of another
// thread read through its dump signal. Faults themselves are tested in
// child programs (tests/app/CrashGuardTest.cpp).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/base/FaultGuard.h"

namespace {

plat::FaultAction passEverything(const plat::FaultEvent&) { return plat::FaultAction::Pass; }

__attribute__((noinline)) size_t walkFromHere(uintptr_t* frames, size_t max) {
  const size_t n = plat::faultStackWalk(nullptr, frames, max);
  asm volatile("" ::: "memory");  // no tail call
  return n;
}

}  // namespace

TEST(FaultGuard, ReadsMemoryByteForByteAndMarksWhatIsUnmapped) {
  const long page = ::sysconf(_SC_PAGESIZE);
  // Two pages, the second taken away: a read across the edge.
  auto* base =
      static_cast<uint8_t*>(::mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(base, MAP_FAILED);
  ASSERT_EQ(::munmap(base + page, static_cast<size_t>(page)), 0);
  for (int i = 0; i < 4; ++i) base[page - 4 + i] = static_cast<uint8_t>(0xA0 + i);
  uint8_t out[8];
  bool readable[8];
  EXPECT_EQ(plat::readProcessBytes(reinterpret_cast<uintptr_t>(base + page - 4), out, readable, 8),
            4u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(readable[i], i < 4) << i;
    if (i < 4) {
      EXPECT_EQ(out[i], 0xA0 + i);
    }
  }
  EXPECT_EQ(plat::readProcessBytes(0, out, readable, 8), 0u);
  ::munmap(base, static_cast<size_t>(page));
}

TEST(FaultGuard, AnotherThreadAnswersWithItsRegisters) {
  ASSERT_TRUE(plat::installFaultGuard(&passEverything));
  EXPECT_EQ(plat::faultThreadRole(plat::faultCurrentThreadId()), plat::FaultThreadRole::Main);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> id{0};
  std::thread cache([&] {
    plat::registerFaultThread(plat::FaultThreadRole::Cache);
    id = plat::faultCurrentThreadId();
    while (!stop.load()) std::this_thread::yield();
  });
  while (!id.load()) std::this_thread::yield();
  EXPECT_EQ(plat::faultThreadId(plat::FaultThreadRole::Cache), id.load());
  EXPECT_STREQ(plat::faultThreadRoleName(plat::faultThreadRole(id.load())), "Cache");
  plat::FaultRegisters r;
  ASSERT_TRUE(plat::captureThreadRegisters(plat::FaultThreadRole::Cache, &r, 2000));
  // Its stack pointer lies in its own stack, not in ours.
  int here = 0;
  const uint64_t ours = reinterpret_cast<uintptr_t>(&here);
  EXPECT_NE(r.rsp, 0u);
  EXPECT_NE(r.rip, 0u);
  EXPECT_GT(r.rsp > ours ? r.rsp - ours : ours - r.rsp, 4096u);
  // The calling thread and a role nobody holds give no answer.
  EXPECT_FALSE(plat::captureThreadRegisters(plat::FaultThreadRole::Main, &r, 50));
  EXPECT_FALSE(plat::captureThreadRegisters(plat::FaultThreadRole::Playback, &r, 50));
  stop = true;
  cache.join();
  plat::uninstallFaultGuard();
  EXPECT_FALSE(plat::faultGuardInstalled());
}

TEST(FaultGuard, WalksTheCallersStack) {
  uintptr_t frames[16];
  const size_t n = walkFromHere(frames, 16);
  ASSERT_GE(n, 3u);
  // One of the first frames returns into walkFromHere, one into this test.
  const auto at = reinterpret_cast<uintptr_t>(&walkFromHere);
  bool found = false;
  for (size_t i = 0; i < 3; ++i) found = found || (frames[i] > at && frames[i] < at + 512);
  EXPECT_TRUE(found);
}
