#include <gtest/gtest.h>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/base/Log.h"
#include "platform/base/Thread.h"

namespace {

struct LogCapture {
  std::mutex mutex;
  std::vector<std::pair<plat::LogLevel, std::string>> lines;
  LogCapture() {
    plat::setLogSink([this](plat::LogLevel level, std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(level, line);
    });
  }
  ~LogCapture() { plat::setLogSink({}); }
};

// Capabilities belong to a thread: this makes a root test run meet the
// refusals an unprivileged user gets.
void dropSysNiceForThisThread() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return;
  data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
  syscall(SYS_capset, &header, data);
}

}  // namespace

TEST(Thread, StartsWithNameAndIdAndJoinsOnDestruction) {
  std::atomic<uint32_t> seenId{0};
  std::atomic<bool> finished{false};
  std::string seenName;
  uint32_t id = 0;
  {
    plat::Thread thread(
        "worker-with-a-long-name",
        [&] {
          seenId = plat::currentThreadId();
          char name[16] = {};
          pthread_getname_np(pthread_self(), name, sizeof name);
          seenName = name;
          plat::sleepMs(5);
          finished = true;
        },
        plat::ThreadPriority::BelowNormal);
    id = thread.id();
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, plat::currentThreadId());
    EXPECT_TRUE(thread.joinable());

    plat::Thread moved = std::move(thread);
    EXPECT_FALSE(thread.joinable());
    EXPECT_EQ(moved.id(), id);
  }  // `moved` joins here
  EXPECT_TRUE(finished);
  EXPECT_EQ(seenId, id);
  EXPECT_EQ(seenName, "worker-with-a-l");

  plat::Thread empty;
  EXPECT_FALSE(empty.joinable());
  empty.join();
}

TEST(Thread, ExceptionInTheBodyIsLoggedNotFatal) {
  LogCapture capture;
  plat::Thread("thrower", [] { throw std::runtime_error("boom"); }).join();
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_NE(capture.lines[0].second.find("boom"), std::string::npos);
}

TEST(Thread, IdsAreNonZeroAndDistinctPerThread) {
  uint32_t mine = plat::currentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(plat::currentThreadId(), mine);
  EXPECT_EQ(mine, static_cast<uint32_t>(::gettid()));
  std::atomic<uint32_t> other{0}, otherKernel{0};
  plat::Thread("other", [&] {
    other = plat::currentThreadId();
    otherKernel = static_cast<uint32_t>(::gettid());
  }).join();
  EXPECT_EQ(other, otherKernel);
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
  plat::sleepMs(0);
}

// Without real-time rights (as in most containers) some of these are
// refused: the calls answer false and explain each kind of refusal once.
TEST(ThreadPriority, RefusalsAreLoggedOncePerKindAndNeverFatal) {
  LogCapture capture;
  const plat::ThreadPriority all[] = {
      plat::ThreadPriority::TimeCritical, plat::ThreadPriority::Highest,
      plat::ThreadPriority::AboveNormal,  plat::ThreadPriority::Normal,
      plat::ThreadPriority::BelowNormal,  plat::ThreadPriority::Lowest,
      plat::ThreadPriority::Idle,         plat::ThreadPriority::Normal,
  };
  plat::Thread("priorities", [&] {
    dropSysNiceForThisThread();
    rlimit realTime{};
    getrlimit(RLIMIT_RTPRIO, &realTime);
    if (realTime.rlim_cur == 0) {
      EXPECT_FALSE(plat::setCurrentThreadPriority(plat::ThreadPriority::TimeCritical));
    }
    for (int round = 0; round < 2; ++round) {
      for (plat::ThreadPriority p : all) plat::setCurrentThreadPriority(p);
      plat::setProcessHighPriority();
    }
    // Lowering always works.
    EXPECT_TRUE(plat::setCurrentThreadPriority(plat::ThreadPriority::Idle));
    int policy = 0;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    EXPECT_EQ(policy, SCHED_IDLE);
  }).join();

  std::set<std::string> distinct;
  for (auto& [level, line] : capture.lines) {
    EXPECT_EQ(level, plat::LogLevel::Info) << line;
    EXPECT_TRUE(distinct.insert(line).second) << "logged twice: " << line;
  }
}

TEST(ThreadAffinity, MasksAreClippedToTheMachineAndEmptyOnesRefused) {
  LogCapture capture;
  plat::Thread("affinity", [&] {
    EXPECT_FALSE(plat::setCurrentThreadAffinity(0));
    EXPECT_TRUE(plat::setCurrentThreadAffinity(~uint64_t{0}));
    if (CPU_SETSIZE >= 64 && sysconf(_SC_NPROCESSORS_CONF) < 64) {
      EXPECT_FALSE(plat::setCurrentThreadAffinity(uint64_t{1} << 63));
    }
    // CPU 0 may lie outside this process's cpuset; then it is refused.
    if (plat::setCurrentThreadAffinity(1)) {
      EXPECT_EQ(sched_getcpu(), 0);
    }
  }).join();
  ASSERT_FALSE(capture.lines.empty());
  EXPECT_EQ(capture.lines[0].first, plat::LogLevel::Warning);
}
