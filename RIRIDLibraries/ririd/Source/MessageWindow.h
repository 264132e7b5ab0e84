// qvlibs::MessageWindow: a hidden message-only window ("CQV_MessageWindow")
// made at construction, for objects that only need timers and messages.
// qvlibs::timing::WindowsTimer: a window timer on such a window that tells
// its listeners, on every tick, the time since the previous tick (or since
// Start for the first one), timed by the window layer's message clock.
//
// User-interface thread: ticks arrive on the thread that made the window.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/QVListener.h"
#include "platform/ui/wnd/Window.h"

struct QVTimerTick {
  uint32_t elapsed = 0;
  uint32_t previous = 0;
  uint32_t interval = 0;
};

namespace qvlibs {

class MessageWindow : public plat::WindowBehavior {
 public:
  MessageWindow();
  ~MessageWindow() override;
  plat::HWND GetSafeHwnd() const { return hwnd(); }
};

namespace timing {

class ITimerListener {
 public:
  virtual ~ITimerListener() = default;
  virtual void OnTimer(const QVTimerTick* tick) = 0;
};

class TimerListenerAccu : public CListenerAccu<ITimerListener> {};

class WindowsTimer : public MessageWindow, public TimerListenerAccu {
 public:
  WindowsTimer() = default;
  ~WindowsTimer() override;

  void SetInterval(uint32_t ms) { interval_ = ms; }
  uint32_t GetInterval() const { return interval_; }
  void Start();
  void Stop();
  bool IsRunning() const { return timerId_ != 0; }

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 private:
  void OnTimer(plat::UINT id);

  uint32_t interval_ = 40;
  plat::UINT_PTR timerId_ = 0;
  uint32_t lastTick_ = 0;
};

}  // namespace timing
}  // namespace qvlibs
