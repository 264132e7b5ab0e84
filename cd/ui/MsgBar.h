// The CD writing kit's message bar: a strip at the foot of a dialog that
// shows a progress bar or a message line, with a first text (control 3718)
// and a second text (control 3719). Texts formatted from a text id and
// arguments are cut at 63 characters, as the kit's formatter does.
//
// Main thread only.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/ui/wnd/Window.h"

constexpr int kMsgBarWindow = 3717, kMsgBarFirstText = 3718, kMsgBarSecondText = 3719,
              kMsgBarProgress = 3720;
constexpr size_t kMsgBarTextLength = 63;

class MsgBar {
 public:
  enum Kind { kProgressBar = 0, kMessageLine = 1 };

  // Makes the bar in the dialog; null when the dialog is not a window.
  static MsgBar* Create(plat::HWND dialog, Kind kind);
  // Destroys the bar and frees the handle; the kit's result (0 done).
  static int Destroy(MsgBar* bar);

  plat::HWND Window() const { return window_; }
  Kind kind() const { return kind_; }
  void SetText(const std::string& text);
  void SetSecondText(const std::string& text);
  // The progress bar's position in 0..100 (the message line has none).
  void SetPos(int percent);

  // A text id's text formatted with the arguments, at most 63 characters.
  static std::string Format(int textId, va_list args);

 private:
  MsgBar() = default;
  plat::HWND window_ = nullptr;
  Kind kind_ = kMessageLine;
};
