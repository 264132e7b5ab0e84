// The window tests' message recorder and fixture: a behaviour that logs
// every message a window sees by name, and a fixture on a manual clock that
// clears the window system after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/wnd/Dialog.h"
#include "platform/ui/wnd/Window.h"

namespace plat {

inline std::string hex(UINT v) {
  char b[16];
  std::snprintf(b, sizeof b, "%04X", v);
  return b;
}

// Records every message a window sees, by name where the test cares.
class Recorder : public WindowBehavior {
 public:
  Recorder(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    std::string entry = name_ + " " + label(msg);
    if (msg == WM_TIMER) entry += " " + std::to_string(wParam);
    if (msg == WM_SIZE)
      entry += " " + std::to_string(LOWORD(lParam)) + "x" + std::to_string(HIWORD(lParam));
    if (msg == WM_ENABLE || msg == WM_SHOWWINDOW || msg == WM_ACTIVATE)
      entry += " " + std::to_string(wParam);
    if (msg == WM_CAPTURECHANGED || msg == WM_SETFOCUS || msg == WM_KILLFOCUS) {
      HWND other = msg == WM_CAPTURECHANGED ? reinterpret_cast<HWND>(lParam)
                                            : reinterpret_cast<HWND>(wParam);
      entry += " " + (other ? names_[other] : std::string("0"));
    }
    if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR)
      entry += " " + hex(static_cast<UINT>(wParam)) + " " +
               hex(static_cast<UINT>(static_cast<std::uint64_t>(lParam) >> 16));
    if (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL)
      entry += " " + hex(static_cast<UINT>(wParam)) + " " + std::to_string(GET_X_LPARAM(lParam)) +
               "," + std::to_string(GET_Y_LPARAM(lParam));
    if (msg == WM_PARENTNOTIFY) {
      UINT event = LOWORD(wParam);
      entry += " " + label(event) + " ";
      if (event == WM_CREATE || event == WM_DESTROY)
        entry += std::to_string(HIWORD(wParam));  // the child's id
      else
        entry += std::to_string(GET_X_LPARAM(lParam)) + "," + std::to_string(GET_Y_LPARAM(lParam));
    }
    if (msg == WM_MOUSEACTIVATE)
      entry += " " + std::to_string(static_cast<std::int16_t>(LOWORD(lParam))) + " " +
               label(HIWORD(lParam));
    if (!filter_ || filter_(msg)) log_->push_back(entry);
    if (msg == WM_MOUSEACTIVATE && mouseActivateAnswer_) return mouseActivateAnswer_;
    if (msg == user_) return 42;
    return defaultProc(msg, wParam, lParam);
  }
  static std::string label(UINT msg) {
    static const std::pair<UINT, const char*> names[] = {{WM_CREATE, "CREATE"},
                                                         {WM_DESTROY, "DESTROY"},
                                                         {WM_MOVE, "MOVE"},
                                                         {WM_SIZE, "SIZE"},
                                                         {WM_ACTIVATE, "ACTIVATE"},
                                                         {WM_SETFOCUS, "SETFOCUS"},
                                                         {WM_KILLFOCUS, "KILLFOCUS"},
                                                         {WM_ENABLE, "ENABLE"},
                                                         {WM_PAINT, "PAINT"},
                                                         {WM_ERASEBKGND, "ERASEBKGND"},
                                                         {WM_SHOWWINDOW, "SHOWWINDOW"},
                                                         {WM_GETMINMAXINFO, "GETMINMAXINFO"},
                                                         {WM_WINDOWPOSCHANGING, "POSCHANGING"},
                                                         {WM_WINDOWPOSCHANGED, "POSCHANGED"},
                                                         {WM_NCCREATE, "NCCREATE"},
                                                         {WM_NCDESTROY, "NCDESTROY"},
                                                         {WM_NCCALCSIZE, "NCCALCSIZE"},
                                                         {WM_NCPAINT, "NCPAINT"},
                                                         {WM_NCACTIVATE, "NCACTIVATE"},
                                                         {WM_TIMER, "TIMER"},
                                                         {WM_CAPTURECHANGED, "CAPTURECHANGED"},
                                                         {WM_KEYDOWN, "KEYDOWN"},
                                                         {WM_KEYUP, "KEYUP"},
                                                         {WM_CHAR, "CHAR"},
                                                         {WM_MOUSEMOVE, "MOUSEMOVE"},
                                                         {WM_LBUTTONDOWN, "LBUTTONDOWN"},
                                                         {WM_LBUTTONUP, "LBUTTONUP"},
                                                         {WM_LBUTTONDBLCLK, "LBUTTONDBLCLK"},
                                                         {WM_RBUTTONDOWN, "RBUTTONDOWN"},
                                                         {WM_NCLBUTTONDOWN, "NCLBUTTONDOWN"},
                                                         {WM_MOUSEACTIVATE, "MOUSEACTIVATE"},
                                                         {WM_PARENTNOTIFY, "PARENTNOTIFY"},
                                                         {WM_MOUSEWHEEL, "MOUSEWHEEL"},
                                                         {WM_COMMAND, "COMMAND"},
                                                         {WM_SETCURSOR, "SETCURSOR"},
                                                         {WM_NCHITTEST, "NCHITTEST"},
                                                         {WM_GETDLGCODE, "GETDLGCODE"},
                                                         {WM_SETTEXT, "SETTEXT"},
                                                         {WM_STYLECHANGING, "STYLECHANGING"},
                                                         {WM_STYLECHANGED, "STYLECHANGED"},
                                                         {WM_CTLCOLORSTATIC, "CTLCOLORSTATIC"}};
    for (auto& [m, n] : names)
      if (m == msg) return n;
    return "0x" + hex(msg);
  }
  std::function<bool(UINT)> filter_;
  LRESULT mouseActivateAnswer_ = 0;  // non-zero: answered instead of the default
  UINT user_ = WM_USER + 7;
  static inline std::map<HWND, std::string> names_;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class WndMessage : public ::testing::Test {
 protected:
  void SetUp() override { setMessageClock(&clock_); }
  void TearDown() override {
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
    setModalTestHook(nullptr);
    Recorder::names_.clear();
  }
  HWND make(Recorder* b, const std::string& name, DWORD style, Rect r, HWND parent = nullptr,
            int id = 0, const char* cls = "Static", DWORD ex = 0) {
    HWND h = createWindowWith(b, ex, cls, name, style, r, parent, id);
    Recorder::names_[h] = name;
    return h;
  }
  ManualClock clock_;
  std::vector<std::string> log_;
};

}  // namespace plat
