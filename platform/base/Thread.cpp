#include "platform/base/Thread.h"

#include "platform/base/FaultGuard.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <future>

#include "platform/base/Log.h"

namespace plat {
namespace {

// Kinds of refusal, each logged once per process so that a container without
// real-time rights gets one explanation instead of a line per thread.
enum class Refusal : uint32_t { RealTime, RaiseNice, Idle, Affinity, ProcessPriority };

std::atomic<uint32_t> loggedRefusals{0};

void logRefusalOnce(Refusal kind, const char* what, int error) {
  uint32_t bit = 1u << static_cast<uint32_t>(kind);
  if (loggedRefusals.fetch_or(bit) & bit) return;
  log(LogLevel::Info, "%s refused by the system (%s); continuing without it", what,
      std::strerror(error));
}

// The nice value that "normal" stands for; lowered by setProcessHighPriority().
std::atomic<int> baseNice{0};
constexpr int kHighClassNice = -10;

// Fixed SCHED_FIFO levels below those of the sound server threads.
constexpr int kHighestRealTime = 60;
constexpr int kTimeCriticalRealTime = 80;

int niceOffset(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::Lowest:
      return 10;
    case ThreadPriority::BelowNormal:
      return 5;
    case ThreadPriority::AboveNormal:
      return -5;
    case ThreadPriority::Highest:
      return -10;
    case ThreadPriority::TimeCritical:
      return -15;
    case ThreadPriority::Idle:
    case ThreadPriority::Normal:
      break;
  }
  return 0;
}

bool setRealTime(int wanted) {
  sched_param param{};
  param.sched_priority = std::min(wanted, sched_get_priority_max(SCHED_FIFO));
  int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  if (error == EPERM) {
    // Without CAP_SYS_NICE the soft RLIMIT_RTPRIO caps the level.
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0 &&
        limit.rlim_cur < static_cast<rlim_t>(param.sched_priority)) {
      param.sched_priority = static_cast<int>(limit.rlim_cur);
      error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
  }
  if (error != 0) logRefusalOnce(Refusal::RealTime, "Real-time scheduling", error);
  return error == 0;
}

// Moves the calling thread to SCHED_OTHER with the given nice value.
bool setNice(int nice) {
  nice = std::clamp(nice, -20, 19);
  int policy = 0;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &policy, &param);
  if (policy != SCHED_OTHER) {
    param.sched_priority = 0;
    int error = pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
    if (error != 0) {
      logRefusalOnce(Refusal::RaiseNice, "Leaving idle scheduling", error);
      return false;
    }
  }
  id_t tid = static_cast<id_t>(currentThreadId());
  errno = 0;
  int current = getpriority(PRIO_PROCESS, tid);
  if (errno == 0 && current == nice) return true;
  if (setpriority(PRIO_PROCESS, tid, nice) != 0) {
    logRefusalOnce(Refusal::RaiseNice, "A higher thread priority (lower nice value)", errno);
    return false;
  }
  return true;
}

}  // namespace

bool setCurrentThreadPriority(ThreadPriority priority) {
  switch (priority) {
    case ThreadPriority::Idle: {
      sched_param param{};
      int error = pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
      if (error != 0) logRefusalOnce(Refusal::Idle, "Idle scheduling", error);
      return error == 0;
    }
    case ThreadPriority::Highest:
    case ThreadPriority::TimeCritical: {
      int level = priority == ThreadPriority::Highest ? kHighestRealTime : kTimeCriticalRealTime;
      if (setRealTime(level)) return true;
      setNice(baseNice.load() + niceOffset(priority));
      return false;
    }
    default:
      return setNice(baseNice.load() + niceOffset(priority));
  }
}

bool setCurrentThreadAffinity(uint64_t cpuMask) {
  long cpus = sysconf(_SC_NPROCESSORS_CONF);
  if (cpus > 0 && cpus < 64) cpuMask &= (uint64_t{1} << cpus) - 1;
  if (cpuMask == 0) {
    log(LogLevel::Warning, "setCurrentThreadAffinity: no CPU of this machine in the mask");
    return false;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0; cpu < 64; ++cpu) {
    if (cpuMask & (uint64_t{1} << cpu)) CPU_SET(cpu, &set);
  }
  int error = pthread_setaffinity_np(pthread_self(), sizeof set, &set);
  if (error != 0) logRefusalOnce(Refusal::Affinity, "Thread affinity", error);
  return error == 0;
}

bool setProcessHighPriority() {
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(currentThreadId()), kHighClassNice) != 0) {
    logRefusalOnce(Refusal::ProcessPriority, "High process priority", errno);
    return false;
  }
  baseNice.store(kHighClassNice);
  return true;
}

uint32_t thread_detail::fetchThreadId() {
  t_threadId = static_cast<uint32_t>(::gettid());
  return t_threadId;
}

void sleepMs(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

void setCurrentThreadName(std::string_view name) {
  std::string shortName(name.substr(0, 15));
  pthread_setname_np(pthread_self(), shortName.c_str());
}

Thread::Thread(std::string name, std::function<void()> body, ThreadPriority priority,
               uint64_t cpuMask) {
  std::promise<uint32_t> started;
  std::future<uint32_t> startedId = started.get_future();
  try {
    // The thread owns the promise, so its shared state outlives set_value().
    thread_ = std::thread(
        [started = std::move(started), name, body = std::move(body), priority, cpuMask]() mutable {
          setCurrentThreadName(name);
          installFaultStack();  // a fault here can still be reported
          setCurrentThreadPriority(priority);
          if (cpuMask != 0) setCurrentThreadAffinity(cpuMask);
          started.set_value(currentThreadId());
          try {
            body();
          } catch (const std::exception& e) {
            log(LogLevel::Error, "Thread '%s' ended by an exception: %s", name.c_str(), e.what());
          } catch (...) {
            log(LogLevel::Error, "Thread '%s' ended by an exception", name.c_str());
          }
        });
  } catch (const std::system_error& e) {
    log(LogLevel::Error, "Cannot start thread '%s': %s", name.c_str(), e.what());
    return;
  }
  id_ = startedId.get();
}

Thread::~Thread() {
  join();
  if (thread_.joinable()) thread_.detach();  // destroyed by its own thread
}

Thread::Thread(Thread&& other) noexcept : thread_(std::move(other.thread_)), id_(other.id_) {
  other.id_ = 0;
}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    join();
    if (thread_.joinable()) thread_.detach();
    thread_ = std::move(other.thread_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

void Thread::join() {
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    log(LogLevel::Warning, "Thread %u cannot join itself", id_);
    return;
  }
  thread_.join();
}

}  // namespace plat
