#include "cd/ui/MsgBar.h"

#include <cstdio>

#include "core/Texts.h"
#include "platform/ui/wnd/ProgressControl.h"

using namespace plat;

MsgBar* MsgBar::Create(HWND dialog, Kind kind) {
  if (!IsWindow(dialog)) return nullptr;
  Rect c;
  GetClientRect(dialog, &c);
  const int lineHeight = 16;
  const int height = (kind == kProgressBar ? 3 : 2) * lineHeight + 8;
  HWND strip = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 4, c.bottom - height - 4,
                              c.width() - 8, height, dialog, kMsgBarWindow);
  if (!strip) return nullptr;
  int y = 4;
  if (kind == kProgressBar) {
    CreateWindowEx(0, "msctls_progress32", "", WS_CHILD | WS_VISIBLE, 0, y, c.width() - 8,
                   lineHeight - 2, strip, kMsgBarProgress);
    y += lineHeight;
  }
  CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, y, c.width() - 8,
                 lineHeight, strip, kMsgBarFirstText);
  CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, y + lineHeight,
                 c.width() - 8, lineHeight, strip, kMsgBarSecondText);
  auto* bar = new MsgBar;
  bar->window_ = strip;
  bar->kind_ = kind;
  return bar;
}

int MsgBar::Destroy(MsgBar* bar) {
  if (!bar) return 0;
  if (IsWindow(bar->window_)) DestroyWindow(bar->window_);
  delete bar;
  return 0;
}

void MsgBar::SetText(const std::string& text) {
  SetDlgItemText(window_, kMsgBarFirstText, text.substr(0, kMsgBarTextLength));
}

void MsgBar::SetSecondText(const std::string& text) {
  SetDlgItemText(window_, kMsgBarSecondText, text.substr(0, kMsgBarTextLength));
}

void MsgBar::SetPos(int percent) {
  if (HWND bar = GetDlgItem(window_, kMsgBarProgress))
    SendMessage(bar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

std::string MsgBar::Format(int textId, va_list args) {
  const std::string format = LoadTextById(static_cast<uint32_t>(textId), "");
  char out[kMsgBarTextLength + 1];
  std::vsnprintf(out, sizeof out, format.c_str(), args);
  return out;
}
