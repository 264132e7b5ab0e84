// The program's progress window on the window layer: a modeless dialog with
// a text, a bar drawn with the gdi layer and, when the work can be
// cancelled, a Cancel button. QtUiHook drives it.
//
// Main thread only, except cancelled().
#pragma once

#include <atomic>
#include <string>

#include "platform/ui/wnd/Window.h"

class ProgressWindow : public plat::WindowBehavior {
 public:
  static constexpr int kTextId = 100, kBarId = 101;

  ~ProgressWindow() override;
  // Creates and shows the window; false when it cannot be made.
  bool open(plat::HWND owner, const std::string& title, const std::string& text, bool cancellable);
  // fraction is clamped to 0..1; an empty text keeps the current one.
  void update(double fraction, const std::string& text);
  void close();
  // Any thread.
  bool cancelled() const { return cancelled_; }
  void resetCancelled() { cancelled_ = false; }
  // The bar's position in thousandths.
  static int barPosition(plat::HWND bar);

 protected:
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 private:
  std::atomic<bool> cancelled_{false};
};
