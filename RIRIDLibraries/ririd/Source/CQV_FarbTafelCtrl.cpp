#include "RIRIDLibraries/ririd/Source/CQV_FarbTafelCtrl.h"

#include <algorithm>
#include <cmath>

CQV_FarbTafelCtrl::CQV_FarbTafelCtrl() { createPen(); }

CQV_FarbTafelCtrl::~CQV_FarbTafelCtrl() {
  picture_.Free();
  deletePen();
}

void CQV_FarbTafelCtrl::createPen() {
  deletePen();
  pen_ = plat::CreatePen(plat::PS_SOLID, 1, 0x000000);
}

void CQV_FarbTafelCtrl::deletePen() {
  if (pen_ != nullptr) plat::DeleteObject(pen_);
  pen_ = nullptr;
}

bool CQV_FarbTafelCtrl::Setup(const tagSQVCFGFarbTafel* r) {
  if (r == nullptr) return false;
  if (!plat::IsWindow(hwnd())) {
    if (r->options & QVFTC_OPTION_CREATE) {
      if (plat::createWindowWith(this, r->styleEx, "Static", "", r->style, r->position, r->parent,
                                 r->id) == nullptr)
        return false;
    }
    if (r->options & QVFTC_OPTION_SUBCLASS) {
      if (!SubclassDlgItem(r->id, r->parent)) return false;
    }
  }
  if (r->options & QVFTC_OPTION_MOVEWINDOW)
    plat::SetWindowPos(hwnd(), nullptr, r->position.left, r->position.top, r->position.width(),
                       r->position.height(), plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
  if (r->options & QVFTC_OPTION_INIT) Init(r->backgroundDib, &r->placement, r->flags);
  // An adopted dialog item gets no WM_SIZE: its bounds are taken here.
  if (plat::IsWindow(hwnd())) plat::GetClientRect(hwnd(), &bounds_);
  return true;
}

void CQV_FarbTafelCtrl::Init(CQV_DIBBase* source, const plat::Rect* sourceRect, uint32_t flags) {
  flags_ = flags;
  createPen();
  LoadPicture(source, sourceRect);
  SizeToPicture();
  if (plat::IsWindow(hwnd())) plat::GetClientRect(hwnd(), &bounds_);
}

bool CQV_FarbTafelCtrl::LoadPicture(CQV_DIBBase* source, const plat::Rect* r) {
  if (r == nullptr || source == nullptr) return false;
  if (r->right <= r->left || r->bottom <= r->top) return false;
  if (r->left < 0 || r->top < 0 || r->right > source->GetWidth() ||
      r->bottom > source->GetAbsHeight())
    return false;
  // A trial copy first, so that a failing copy leaves the current picture.
  CQV_DIB trial;
  if (!trial.LoadFromDIB(source, r)) return false;
  picture_.Free();
  return picture_.LoadFromDIB(source, r);
}

void CQV_FarbTafelCtrl::SizeToPicture() {
  if (!(flags_ & QVFTC_FLAG_BITMAPSIZE)) return;
  if (picture_.GetHeader() == nullptr || picture_.GetBits() == nullptr) return;
  plat::SetWindowPos(hwnd(), nullptr, 0, 0, picture_.GetWidth(), picture_.GetAbsHeight(),
                     plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

void CQV_FarbTafelCtrl::invalidate() {
  if (plat::IsWindow(hwnd())) plat::InvalidateRect(hwnd(), nullptr, true);
}

void CQV_FarbTafelCtrl::postValue() {
  plat::HWND parent = plat::GetParent(hwnd());
  if (parent != nullptr)
    plat::PostMessage(parent, WM_QVFARBTAFEL_VALUE, reinterpret_cast<plat::WPARAM>(this), 0);
}

void CQV_FarbTafelCtrl::ValueFromCursor() {
  const plat::Rect& b = bounds_;
  // Signed 32-bit arithmetic, the division after the multiplication; an
  // empty width or height gives the minimum.
  const int64_t w = static_cast<int64_t>(b.right) - b.left,
                h = static_cast<int64_t>(b.bottom) - b.top;
  const int64_t xs = static_cast<int64_t>(m_nXMax) - m_nXMin,
                ys = static_cast<int64_t>(m_nYMax) - m_nYMin;
  const int x = w != 0 ? static_cast<int>(m_nXMin + (xs * (cursorX_ - b.left)) / w) : m_nXMin;
  const int y =
      h != 0 ? static_cast<int>(m_nYMin + ((b.bottom - static_cast<int64_t>(cursorY_)) * ys) / h)
             : m_nYMin;
  invalidate();
  if (x != m_nXValue || y != m_nYValue) postValue();
  m_nXValue = x;
  m_nYValue = y;
}

void CQV_FarbTafelCtrl::CursorFromValue() {
  const plat::Rect& b = bounds_;
  const int xs = m_nXMax - m_nXMin, ys = m_nYMax - m_nYMin;
  // An empty range puts the cross at the minimum's place.
  cursorX_ = b.left;
  if (xs != 0)
    cursorX_ += static_cast<int>(
        std::trunc(static_cast<double>(m_nXValue - m_nXMin) / xs * (b.right - b.left)));
  cursorY_ = b.bottom;
  if (ys != 0)
    cursorY_ -= static_cast<int>(
        std::trunc(static_cast<double>(m_nYValue - m_nYMin) / ys * (b.bottom - b.top)));
  invalidate();
}

void CQV_FarbTafelCtrl::paint() {
  plat::PAINTSTRUCT ps;
  plat::HDC dc = plat::BeginPaint(hwnd(), &ps);
  if (dc == nullptr) return;
  if (picture_.GetBits() != nullptr) picture_.Draw(dc, 0, 0, plat::SRCCOPY);
  const plat::Rect& b = bounds_;
  if (b.right > b.left && b.bottom > b.top) {
    const int X = std::min(std::max(cursorX_, b.left), b.right - 1);
    const int Y = std::min(std::max(cursorY_, b.top), b.bottom - 1);
    plat::HGDIOBJ old = pen_ != nullptr ? plat::SelectObject(dc, pen_) : nullptr;
    plat::MoveToEx(dc, std::max(X - 2, b.left), Y, nullptr);
    plat::LineTo(dc, std::min(X + 2, b.right - 1), Y);
    plat::MoveToEx(dc, X, std::max(Y - 2, b.top), nullptr);
    plat::LineTo(dc, X, std::min(Y + 2, b.bottom - 1));
    if (old != nullptr) plat::SelectObject(dc, old);
  }
  plat::EndPaint(hwnd(), &ps);
}

plat::LRESULT CQV_FarbTafelCtrl::windowProc(plat::UINT msg, plat::WPARAM wParam,
                                            plat::LPARAM lParam) {
  const int x = plat::GET_X_LPARAM(lParam), y = plat::GET_Y_LPARAM(lParam);
  switch (msg) {
    case plat::WM_LBUTTONDOWN:
      plat::SetCapture(hwnd());
      cursorX_ = x;
      cursorY_ = y;
      tracking_ = true;
      ValueFromCursor();
      invalidate();
      return 0;
    case plat::WM_LBUTTONUP:
      tracking_ = false;
      plat::ReleaseCapture();
      return 0;
    case plat::WM_PAINT:
      paint();
      return 0;
    case plat::WM_LBUTTONDBLCLK:
      m_nXValue = m_nXDefault;
      m_nYValue = m_nYDefault;
      CursorFromValue();
      postValue();
      return 0;
    case plat::WM_MOUSEMOVE: {
      if (!tracking_) return 0;
      const plat::Rect& b = bounds_;
      const int lx = b.right > b.left ? std::clamp(x, b.left, b.right - 1) : b.left;
      const int ly = b.bottom > b.top ? std::clamp(y, b.top, b.bottom - 1) : b.top;
      if (lx == cursorX_ && ly == cursorY_) return 0;
      cursorX_ = lx;
      cursorY_ = ly;
      ValueFromCursor();
      invalidate();
      return 0;
    }
    case plat::WM_SIZE: {
      const plat::LRESULT r = defaultProc(msg, wParam, lParam);
      plat::GetClientRect(hwnd(), &bounds_);
      return r;
    }
    case plat::WM_DESTROY: {
      const plat::LRESULT r = defaultProc(msg, wParam, lParam);
      deletePen();
      return r;
    }
    default:
      break;
  }
  return CQV_SimpleControl::windowProc(msg, wParam, lParam);
}
