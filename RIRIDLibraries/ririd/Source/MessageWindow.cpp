#include "RIRIDLibraries/ririd/Source/MessageWindow.h"

#include "platform/base/Log.h"

namespace qvlibs {

MessageWindow::MessageWindow() {
  if (plat::createWindowWith(this, 0, "Static", "CQV_MessageWindow", 0, {0, 0, 0, 0},
                             plat::HWND_MESSAGE, 0) == nullptr)
    plat::log(plat::LogLevel::Warning, "message window not created");
}

MessageWindow::~MessageWindow() {
  if (plat::IsWindow(hwnd())) plat::DestroyWindow(hwnd());
}

namespace timing {

WindowsTimer::~WindowsTimer() {
  Stop();
  RemoveAll();
}

void WindowsTimer::Start() {
  if (timerId_ != 0) Stop();
  lastTick_ = plat::GetTickCount();
  if (plat::IsWindow(hwnd())) timerId_ = plat::SetTimer(hwnd(), 1, interval_);
}

void WindowsTimer::Stop() {
  if (timerId_ != 0 && plat::IsWindow(hwnd())) plat::KillTimer(hwnd(), timerId_);
  timerId_ = 0;
}

void WindowsTimer::OnTimer(plat::UINT) {
  const uint32_t now = plat::GetTickCount();
  // Unsigned arithmetic keeps the difference right across the clock's wrap.
  const QVTimerTick tick{now - lastTick_, lastTick_, interval_};
  {
    WalkScope scope(*this);
    for (size_t i = 0; i < scope.size(); ++i)
      if (ITimerListener* l = WalkAt(i)) l->OnTimer(&tick);
  }
  lastTick_ = now;
}

plat::LRESULT WindowsTimer::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (msg == plat::WM_TIMER) {
    OnTimer(static_cast<plat::UINT>(wParam));
    return defaultProc(msg, wParam, lParam);
  }
  return MessageWindow::windowProc(msg, wParam, lParam);
}

}  // namespace timing
}  // namespace qvlibs
