#include "platform/base/PeriodicTimer.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/Log.h"
#include "platform/base/Thread.h"

namespace plat {
namespace {

constexpr int64_t kNsPerMs = 1'000'000;
// The timer thread looks for new events at least this often.
constexpr int64_t kResolutionNs = kNsPerMs;

int64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void sleepUntil(int64_t deadlineNs) {
  timespec deadline{};
  deadline.tv_sec = static_cast<time_t>(deadlineNs / 1'000'000'000);
  deadline.tv_nsec = static_cast<long>(deadlineNs % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

struct TimerEvent {
  int64_t periodNs = 0;
  int64_t dueNs = 0;  // guarded by the service mutex
  bool periodic = true;
  std::function<void()> callback;
};

class TimerService {
 public:
  TimerService() {
    // Makes the log outlive this service at program end.
    log(LogLevel::Debug, "Periodic timer service ready");
  }

  ~TimerService() {
    {
      std::lock_guard lock(mutex_);
      shuttingDown_ = true;
    }
    thread_.join();
  }

  uint32_t start(uint32_t periodMs, std::function<void()> callback, bool periodic) {
    if (periodMs == 0 || periodMs > kMaxTimerPeriodMs || !callback) {
      log(LogLevel::Warning, "startTimerEvent: refused period %u ms%s", periodMs,
          callback ? "" : " without a callback");
      return 0;
    }
    auto event = std::make_shared<TimerEvent>();
    event->periodNs = int64_t{periodMs} * kNsPerMs;
    event->dueNs = monotonicNs() + event->periodNs;
    event->periodic = periodic;
    event->callback = std::move(callback);

    std::lock_guard lock(mutex_);
    if (shuttingDown_) return 0;
    uint32_t id = nextId_;
    while (id == 0 || events_.count(id)) ++id;
    nextId_ = id + 1;
    events_.emplace(id, std::move(event));
    if (!threadActive_) {
      // A previous timer thread has left its loop and needs no lock to end.
      thread_.join();
      threadActive_ = true;
      thread_ = Thread(
          "PeriodicTimer", [this] { run(); }, ThreadPriority::TimeCritical);
      if (thread_.id() == 0) {
        threadActive_ = false;
        events_.erase(id);
        return 0;
      }
      timerThreadId_ = thread_.id();
    }
    return id;
  }

  bool kill(uint32_t id) {
    std::shared_ptr<TimerEvent> event;  // released outside the lock
    std::unique_lock lock(mutex_);
    auto it = events_.find(id);
    if (it == events_.end()) {
      lock.unlock();
      log(LogLevel::Warning, "killTimerEvent: no timer event %u", id);
      return false;
    }
    event = std::move(it->second);
    events_.erase(it);
    if (runningId_ == id && currentThreadId() != timerThreadId_) {
      callbackDone_.wait(lock, [&] { return runningId_ != id; });
    }
    return true;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (!shuttingDown_ && !events_.empty()) {
      auto next = std::min_element(events_.begin(), events_.end(), [](auto& a, auto& b) {
        return a.second->dueNs < b.second->dueNs;
      });
      int64_t now = monotonicNs();
      if (next->second->dueNs > now) {
        int64_t wake = std::min(next->second->dueNs, now + kResolutionNs);
        lock.unlock();
        sleepUntil(wake);
        lock.lock();
        continue;
      }
      runEvent(lock, next->first, next->second);
    }
    threadActive_ = false;
  }

  // Called with the lock held; releases it while the callback runs.
  void runEvent(std::unique_lock<std::mutex>& lock, uint32_t id,
                std::shared_ptr<TimerEvent> event) {
    runningId_ = id;
    lock.unlock();
    try {
      event->callback();
    } catch (const std::exception& e) {
      log(LogLevel::Error, "Timer event %u callback threw: %s", id, e.what());
    } catch (...) {
      log(LogLevel::Error, "Timer event %u callback threw", id);
    }
    lock.lock();

    std::shared_ptr<TimerEvent> finished;
    auto it = events_.find(id);
    if (it != events_.end() && it->second == event) {
      if (!event->periodic) {
        finished = std::move(it->second);
        events_.erase(it);
      } else {
        int64_t after = monotonicNs();
        event->dueNs += event->periodNs;
        if (event->dueNs <= after) {
          event->dueNs += ((after - event->dueNs) / event->periodNs + 1) * event->periodNs;
        }
      }
    }
    // A killed event's callback is destroyed before its killer returns, and
    // outside the lock, so that whatever it owns may use the timer.
    lock.unlock();
    event.reset();
    finished.reset();
    lock.lock();
    runningId_ = 0;
    callbackDone_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable callbackDone_;
  std::map<uint32_t, std::shared_ptr<TimerEvent>> events_;
  uint32_t nextId_ = 1;
  uint32_t runningId_ = 0;
  uint32_t timerThreadId_ = 0;
  bool threadActive_ = false;
  bool shuttingDown_ = false;
  Thread thread_;
};

TimerService& service() {
  static TimerService s;
  return s;
}

}  // namespace

uint32_t startTimerEvent(uint32_t periodMs, std::function<void()> callback, bool periodic) {
  return service().start(periodMs, std::move(callback), periodic);
}

bool killTimerEvent(uint32_t id) { return service().kill(id); }

}  // namespace plat
