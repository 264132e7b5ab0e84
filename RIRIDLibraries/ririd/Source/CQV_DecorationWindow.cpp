#include "RIRIDLibraries/ririd/Source/CQV_DecorationWindow.h"

#include "platform/ui/gdi/DeviceContext.h"

CQV_DecorationWindow::CQV_DecorationWindow(plat::HWND insertAfter)
    : CQV_ConstantAlphaWindow(insertAfter),
      Color(&owner_, &CQV_DecorationWindow::GetColor, &CQV_DecorationWindow::SetColor) {
  owner_ = this;
  if (IsLayeringSupported()) plat::ModifyStyleEx(hwnd(), 0, plat::WS_EX_TRANSPARENT);
  // Shown over a dialog, the veil never takes the activation from it.
  plat::ModifyStyleEx(hwnd(), 0, plat::WS_EX_NOACTIVATE);
}

void CQV_DecorationWindow::SetColor(RGBAColor<short> color) {
  color_ = color;
  plat::InvalidateRect(hwnd(), nullptr, true);
}

plat::LRESULT CQV_DecorationWindow::windowProc(plat::UINT msg, plat::WPARAM wParam,
                                               plat::LPARAM lParam) {
  if (msg == plat::WM_ERASEBKGND) {
    if (auto* dc = reinterpret_cast<plat::HDC>(wParam)) {
      plat::Rect client;
      plat::GetClientRect(hwnd(), &client);
      dc->fillSolidRect(client,
                        plat::RGB(color_.red & 0xFF, color_.green & 0xFF, color_.blue & 0xFF));
    }
    return 1;
  }
  return CQV_ConstantAlphaWindow::windowProc(msg, wParam, lParam);
}
