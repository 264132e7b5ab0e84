#include "RIRIDLibraries/ririd/Source/CQV_SimpleControl.h"

#include <algorithm>
#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"

CQV_SimpleControl::CQV_SimpleControl()
    : TextProperty(&owner_, &CQV_SimpleControl::GetControlText,
                   &CQV_SimpleControl::SetControlText) {
  owner_ = this;
}

CQV_SimpleControl::~CQV_SimpleControl() {
  owner_ = nullptr;
  if (plat::IsWindow(hwnd())) plat::detachBehavior(hwnd(), this);
}

bool CQV_SimpleControl::Create(plat::DWORD style, const plat::Rect& rect, plat::HWND parent,
                               int id) {
  return plat::createWindowWith(this, 0, "Static", "", style, rect, parent, id) != nullptr;
}

bool CQV_SimpleControl::SubclassDlgItem(int id, plat::HWND parent) {
  plat::HWND item = plat::GetDlgItem(parent, id);
  if (item == nullptr || !plat::attachBehavior(item, this)) return false;
  ReadWindowState();  // the item's text, position and size
  return true;
}

void CQV_SimpleControl::readRect() {
  plat::Rect r;
  plat::GetWindowRect(hwnd(), &r);
  ScreenToParentClient(hwnd(), &r);
  position_ = {r.left, r.top};
  client_ = {0, 0, r.width(), r.height()};
}

void CQV_SimpleControl::ReadWindowState() {
  parent_ = plat::GetParent(hwnd());
  // The record's own text, from below this behaviour (which answers the
  // text messages from its copy).
  const plat::LRESULT n = defaultProc(plat::WM_GETTEXTLENGTH, 0, 0);
  std::string text(static_cast<size_t>(std::max<plat::LRESULT>(n, 0)) + 1, '\0');
  const plat::LRESULT got = defaultProc(plat::WM_GETTEXT, text.size(),
                                        reinterpret_cast<plat::LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::clamp<plat::LRESULT>(got, 0, n)));
  text_ = std::move(text);
  readRect();
}

bool CQV_SimpleControl::ShowControl(int showCommand) {
  if (!plat::IsWindow(hwnd())) return false;
  return plat::ShowWindow(hwnd(), showCommand);
}

void CQV_SimpleControl::SetControlText(std::string text) {
  text_ = std::move(text);
  CQV_Sender sender(this, plat::GetDlgCtrlID(hwnd()));
  NotifyPropertyChanged(&sender, QVPROP_TEXT);
}

void CQV_SimpleControl::SetPosition(CQVPoint p) {
  plat::SetWindowPos(hwnd(), nullptr, p.x, p.y, 0, 0,
                     plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOREDRAW |
                         plat::SWP_NOACTIVATE | plat::SWP_NOCOPYBITS);
}

void CQV_SimpleControl::SetSize(CQVSize<int> s) {
  plat::SetWindowPos(hwnd(), nullptr, 0, 0, s.cx, s.cy,
                     plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOREDRAW |
                         plat::SWP_NOACTIVATE | plat::SWP_NOCOPYBITS);
}

EVisibility CQV_SimpleControl::GetVisibility() const {
  return plat::IsWindowVisible(hwnd()) ? kVisibilityVisible : kVisibilityHidden;
}

void CQV_SimpleControl::SetVisibility(EVisibility v) {
  ShowControl(v == kVisibilityVisible ? plat::SW_SHOWNORMAL : plat::SW_HIDE);
}

void CQV_SimpleControl::SetText(std::string text) {
  if (plat::IsWindow(hwnd())) plat::SetWindowText(hwnd(), text);
}

plat::LRESULT CQV_SimpleControl::windowProc(plat::UINT msg, plat::WPARAM wParam,
                                            plat::LPARAM lParam) {
  switch (msg) {
    case plat::WM_CREATE: {
      const plat::LRESULT r = defaultProc(msg, wParam, lParam);
      ReadWindowState();  // the window name, position and size
      return r;
    }
    case plat::WM_SIZE: {
      const plat::LRESULT r = defaultProc(msg, wParam, lParam);
      readRect();
      CQV_Sender sender(this, 0);
      NotifyPropertyChanged(&sender, QVPROP_SIZE);
      return r;
    }
    case plat::WM_MOVE: {
      const plat::LRESULT r = defaultProc(msg, wParam, lParam);
      readRect();
      CQV_Sender sender(this, 0);
      NotifyPropertyChanged(&sender, QVPROP_POSITION);
      return r;
    }
    case plat::WM_ENABLE: {
      const uint32_t state = State.Get();
      State.Set(wParam != 0 ? (state | 1u) : (state & ~1u));
      return 0;
    }
    case plat::WM_ERASEBKGND:
      return 1;
    case plat::WM_GETTEXTLENGTH:
      return static_cast<plat::LRESULT>(text_.size());
    case plat::WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lParam);
      if (wParam == 0 || buffer == nullptr) return 0;
      const size_t n = std::min(text_.size(), static_cast<size_t>(wParam - 1));
      std::memcpy(buffer, text_.data(), n);
      buffer[n] = 0;
      return static_cast<plat::LRESULT>(n);
    }
    case plat::WM_SETTEXT: {
      if (lParam != 0) TextProperty.Set(reinterpret_cast<const char*>(lParam));
      if (GetModified() != 0)
        plat::RedrawWindow(hwnd(), nullptr, nullptr,
                           plat::RDW_INVALIDATE | plat::RDW_ERASE | plat::RDW_UPDATENOW);
      return 1;
    }
    case plat::WM_KEYDOWN:
    case plat::WM_KEYUP:
    case plat::WM_SYSKEYDOWN:
    case plat::WM_SYSKEYUP: {
      if (plat::IsWindow(parent_)) {
        const plat::LPARAM keyFlags = (lParam >> 16) & 0xFFFF, repeat = lParam & 0xFFFF;
        plat::SendMessage(parent_, msg, wParam & 0xFFFF, (keyFlags << 16) | repeat);
      }
      return defaultProc(msg, wParam, lParam);
    }
    case plat::WM_GETDLGCODE:
      return 4;
    case plat::WM_UPDATEUISTATE:
      return 1;
    default:
      return defaultProc(msg, wParam, lParam);
  }
}

bool AlignWindowEdges(plat::HWND window, plat::HWND reference, uint32_t referenceEdges,
                      uint32_t ownEdges, bool resize, const plat::Point* offset) {
  return AlignToWindow(window, reference, referenceEdges, ownEdges, resize, offset, 0);
}
