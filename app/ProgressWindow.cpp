#include "app/ProgressWindow.h"

#include <algorithm>

#include "platform/base/Log.h"
#include "platform/ui/wnd/Dialog.h"

namespace {

constexpr char kBarClass[] = "CorvadyneProgressBar";

// The bar keeps its position (thousandths) in its user data and paints a
// sunken frame with the done part in the highlight colour.
plat::LRESULT barProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (msg != plat::WM_PAINT) return plat::DefWindowProc(hwnd, msg, wParam, lParam);
  plat::PAINTSTRUCT ps;
  plat::HDC dc = plat::BeginPaint(hwnd, &ps);
  if (!dc) return 0;
  plat::Rect all;
  plat::GetClientRect(hwnd, &all);
  dc->fillSolidRect(all, plat::GetSysColor(plat::COLOR_WINDOW));
  auto shadow = plat::Brush::solid(plat::GetSysColor(plat::COLOR_BTNSHADOW));
  dc->frameRect(all, shadow.get());
  plat::Rect done = all;
  plat::InflateRect(&done, -2, -2);
  int position = ProgressWindow::barPosition(hwnd);
  done.right = done.left + done.width() * position / 1000;
  if (done.right > done.left) dc->fillSolidRect(done, plat::GetSysColor(plat::COLOR_HIGHLIGHT));
  plat::EndPaint(hwnd, &ps);
  return 0;
}

bool registerBar() {
  static const bool registered = [] {
    plat::WNDCLASS wc;
    wc.lpszClassName = kBarClass;
    wc.lpfnWndProc = barProc;
    return plat::RegisterClass(wc) || plat::GetClassInfo(kBarClass, nullptr);
  }();
  return registered;
}

}  // namespace

ProgressWindow::~ProgressWindow() { close(); }

int ProgressWindow::barPosition(plat::HWND bar) {
  return static_cast<int>(plat::GetWindowLong(bar, plat::GWLP_USERDATA));
}

bool ProgressWindow::open(plat::HWND owner, const std::string& title, const std::string& text,
                          bool cancellable) {
  close();
  cancelled_ = false;
  if (!registerBar()) return false;
  using plat::Rect;
  plat::DialogTemplate t;
  t.caption = title;
  t.style = plat::WS_POPUP | plat::WS_CAPTION | plat::DS_MODALFRAME | plat::DS_CENTER;
  t.rect = {0, 0, 220, cancellable ? 70 : 50};
  t.fontPoints = 8;
  t.fontFace = "Tahoma";
  t.items.push_back(
      {"Static", kTextId, text, plat::WS_VISIBLE | plat::SS_LEFT, 0, Rect{8, 8, 212, 20}});
  t.items.push_back({kBarClass, kBarId, "", plat::WS_VISIBLE, 0, Rect{8, 24, 212, 36}});
  if (cancellable)
    t.items.push_back({"Button", plat::IDCANCEL, "Cancel",
                       plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_PUSHBUTTON, 0,
                       Rect{86, 46, 136, 60}});
  plat::HWND dlg = plat::CreateDialogIndirect(t, plat::IsWindow(owner) ? owner : nullptr, this);
  if (!dlg) {
    plat::log(plat::LogLevel::Warning, "progress window not created");
    return false;
  }
  plat::ShowWindow(dlg, plat::SW_SHOWNOACTIVATE);
  return true;
}

void ProgressWindow::update(double fraction, const std::string& text) {
  plat::HWND dlg = hwnd();
  if (!dlg) return;
  if (!text.empty()) plat::SetDlgItemText(dlg, kTextId, text);
  int position = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000 + 0.5);
  plat::HWND bar = plat::GetDlgItem(dlg, kBarId);
  if (bar && barPosition(bar) != position) {
    plat::SetWindowLong(bar, plat::GWLP_USERDATA, position);
    plat::InvalidateRect(bar, nullptr, false);
  }
}

void ProgressWindow::close() {
  if (plat::HWND dlg = hwnd()) plat::DestroyWindow(dlg);
}

plat::LRESULT ProgressWindow::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  // Cancel (the button, Escape or the close box) only asks the work to stop;
  // the window stays until the work ends it.
  if (msg == plat::WM_COMMAND && plat::LOWORD(wParam) == plat::IDCANCEL) {
    if (plat::GetDlgItem(hwnd(), plat::IDCANCEL)) {
      cancelled_ = true;
      plat::EnableWindow(plat::GetDlgItem(hwnd(), plat::IDCANCEL), false);
    }
    return 0;
  }
  if (msg == plat::WM_CLOSE) return 0;
  return defaultProc(msg, wParam, lParam);
}
