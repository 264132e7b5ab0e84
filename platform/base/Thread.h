// Threads: priorities, affinity, ids, names and sleeping, plus a small
// owning thread class that starts a function with a name and a priority.
//
// Everything here is best effort in the way the engine needs it: a priority
// or affinity the system refuses (no real-time rights in a container is
// normal) is logged once per kind of refusal at Info level and answered with
// false, never with a failure of the caller. All functions may be called from
// any thread; the set* functions act on the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace plat {

enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

// Highest and TimeCritical ask for SCHED_FIFO (within RLIMIT_RTPRIO unless the
// process has CAP_SYS_NICE); when that is refused a lower nice value is tried
// instead. Idle is SCHED_IDLE; the others are nice values relative to the
// process base set by setProcessHighPriority(). True only when the requested
// kind of scheduling was obtained (a fallback answers false).
bool setCurrentThreadPriority(ThreadPriority priority);

// Bit n stands for CPU n. Bits beyond the machine's CPUs are dropped; a mask
// that is empty after that is refused with a warning.
bool setCurrentThreadAffinity(uint64_t cpuMask);

// The process priority class "high": lowers the process base nice value and
// applies it to the calling thread. Linux keeps nice values per thread, so
// call it early from the main thread: threads started afterwards inherit it,
// and setCurrentThreadPriority() counts from it.
bool setProcessHighPriority();

// The kernel thread id, 32 bits wide and never 0. Inline: every lock asks
// for it, and after the thread's first call it is one thread-local read.
namespace thread_detail {
// Constant-initialised, so reading it needs no guard of a dynamic
// initialisation; set on the thread's first call.
inline constinit thread_local uint32_t t_threadId = 0;
uint32_t fetchThreadId();  // asks the kernel and keeps the answer
}  // namespace thread_detail
inline uint32_t currentThreadId() {
  const uint32_t id = thread_detail::t_threadId;
  if (id != 0) [[likely]]
    return id;
  return thread_detail::fetchThreadId();
}

// Sleeps the calling thread; 0 yields the rest of its time slice.
void sleepMs(uint32_t ms);

// Shown by debuggers and top; the system keeps only the first 15 bytes.
void setCurrentThreadName(std::string_view name);

// A started thread that owns its function. Move-only. The destructor joins,
// so a Thread going out of scope waits for its function to return: tell it
// to stop first.
class Thread {
 public:
  Thread() = default;
  // Returns once the thread runs, with its name, priority and (when the mask
  // is not 0) affinity applied, so id() is valid at once.
  Thread(std::string name, std::function<void()> body,
         ThreadPriority priority = ThreadPriority::Normal, uint64_t cpuMask = 0);
  ~Thread();
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  uint32_t id() const { return id_; }  // 0 when no thread was started
  bool joinable() const { return thread_.joinable(); }
  // Waits for the function to return. Joining from the thread itself is
  // refused with a warning (it would deadlock).
  void join();

 private:
  std::thread thread_;
  uint32_t id_ = 0;
};

}  // namespace plat
