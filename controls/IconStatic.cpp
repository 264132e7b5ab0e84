#include "controls/IconStatic.h"

#include "controls/ProgramResources.h"

CIconStatic::~CIconStatic() {
  if (hwnd() && plat::IsWindow(hwnd())) plat::detachBehavior(hwnd(), this);
}

bool CIconStatic::Setup(plat::HWND dialog, unsigned id, unsigned iconId) {
  plat::HWND item = plat::GetDlgItem(dialog, static_cast<int>(id));
  if (!item || !plat::attachBehavior(item, this)) return false;
  m_hIcon = LoadSharedIconResource(iconId);
  plat::InvalidateRect(item, nullptr, true);
  return true;
}

plat::LRESULT CIconStatic::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (msg != plat::WM_PAINT) return defaultProc(msg, wParam, lParam);
  plat::PAINTSTRUCT ps;
  plat::HDC dc = plat::BeginPaint(hwnd(), &ps);
  if (dc && m_hIcon) plat::DrawIconEx(dc, 0, 0, m_hIcon, 0, 0, 0, nullptr, plat::DI_NORMAL);
  plat::EndPaint(hwnd(), &ps);
  return 0;
}
