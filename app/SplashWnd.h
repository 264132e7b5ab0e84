// The splash window: a borderless popup showing "SplashScreen.bmp" of the
// skin folder while the program starts. It closes once both the main frame
// (bit 2) and the start-up (bit 1) have reported ready; its one-second timer
// (1001) reports bit 4, which alone never closes it.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/wnd/Window.h"

class CDIB;

class CSplashWnd : public plat::WindowBehavior {
 public:
  static constexpr int kStartupReady = 1, kFrameReady = 2, kTimerTick = 4;
  static constexpr plat::UINT_PTR kTimerId = 1001;
  static constexpr plat::UINT kTimerMs = 1000;
  static constexpr const char* kClassName = "CorSplashWnd";

  ~CSplashWnd() override;

  // Nothing when splash display is off or a splash window exists; no window
  // when the picture does not load.
  static void ShowSplashScreen(plat::HWND parent);
  // bit 0 closes at once; otherwise the bit is added and the window closes
  // when bits 1 and 2 are both set.
  static void Hide(int bit);
  // The one splash window, or null.
  static CSplashWnd* Current();
  int readyBits() const { return ready_; }

 protected:
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  void onDetached() override;

 private:
  std::unique_ptr<CDIB> picture_;
  int ready_ = 0;
};

// Switches splash display on (non-zero) or off; on by default.
void EnableSplash(int on);
bool SplashEnabled();
