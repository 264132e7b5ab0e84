// The spin button: set-up, flags with growth and buddy clipping, the six
// pictures, and the owner drawing with press and hover tracking on top of
// the up-down's own counting.
#include "RIRIDLibraries/ririd/Source/CQV_SpinButtonCtrl.h"

#include <algorithm>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/UpDown.h"

using namespace plat;

namespace {

Point pointOf(LPARAM l) { return {GET_X_LPARAM(l), GET_Y_LPARAM(l)}; }

bool empty(const plat::Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

CQV_SpinButtonCtrl::CQV_SpinButtonCtrl() = default;

CQV_SpinButtonCtrl::~CQV_SpinButtonCtrl() {
  if (hoverTimer_ && IsWindow(hwnd())) KillTimer(hwnd(), hoverTimer_);
}

bool CQV_SpinButtonCtrl::Setup(HWND parent, UINT id, const tagSQVCFGSpinButton* record) {
  if (!parent || !record) return false;
  const uint32_t o = record->options;
  if (o & QVSP_OPT_SUBCLASS) {
    HWND item = GetDlgItem(parent, static_cast<int>(id));
    if (!item || !attachBehavior(item, this)) return false;
  }
  if (o & QVSP_OPT_CREATE) {
    if (!createWindowWith(this, 0, "msctls_updown32", "", record->style, record->position, parent,
                          static_cast<int>(id)))
      return false;
  }
  if ((o & QVSP_OPT_MOVEWINDOW) && hwnd())
    SetWindowPos(hwnd(), nullptr, record->position.left, record->position.top,
                 record->position.width(), record->position.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  if (o & QVSP_OPT_INIT) SetFlags(record->flags, &record->correction);
  if (o & QVSP_OPT_SETDIBS)
    for (int i = 0; i < 6; ++i)
      SetPicture(i, record->dibs[i], &record->placements[i], &record->borders[i]);
  return true;
}

void CQV_SpinButtonCtrl::SetFlags(uint32_t flags, const plat::Rect* growth) {
  flags_ = flags;
  if (!hwnd()) return;
  // Growth is a set of amounts, not a rectangle: any amount counts.
  if (growth && (growth->left || growth->top || growth->right || growth->bottom)) {
    WINDOWPLACEMENT wp;
    if (GetWindowPlacement(hwnd(), &wp)) {
      plat::Rect r = wp.rcNormalPosition;
      r.left -= growth->left;
      r.top -= growth->top;
      r.right += growth->right;
      r.bottom += growth->bottom;
      SetWindowPos(hwnd(), nullptr, r.left, r.top, std::max(0, r.width()), std::max(0, r.height()),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  HWND buddy = reinterpret_cast<HWND>(SendMessage(hwnd(), UDM_GETBUDDY, 0, 0));
  if ((flags & QVSP_FLAG_NOOVERLAP) && IsWindow(buddy)) {
    plat::Rect s, b;
    GetWindowRect(hwnd(), &s);
    GetWindowRect(buddy, &b);
    const DWORD style = windowStyle(hwnd());
    // The buddy keeps what lies beside the spin: up to its left edge with
    // UDS_ALIGNRIGHT, from its right edge on with UDS_ALIGNLEFT (there the
    // visible part starts at that edge rather than at the buddy's origin,
    // or the clip would hide the wrong side).
    if (style & UDS_ALIGNRIGHT) {
      const int width = std::clamp(s.left - b.left, 0, b.width());
      const Region region = Region::fromRect({0, 0, width, b.height()});
      SetWindowRgn(buddy, &region, true);
    } else if (style & UDS_ALIGNLEFT) {
      const int start = std::clamp(s.right - b.left, 0, b.width());
      const Region region = Region::fromRect({start, 0, b.width(), b.height()});
      SetWindowRgn(buddy, &region, true);
    }
  }
  measure();
}

void CQV_SpinButtonCtrl::measure() {
  GetClientRect(hwnd(), &client_);
  up_ = upDownFirstHalf(client_, false);
  down_ = upDownSecondHalf(client_, false);
}

bool CQV_SpinButtonCtrl::SetPicture(int index, const CQV_DIB* source, const plat::Rect* sourceRect,
                                    const plat::Rect* margins) {
  if (index < 0 || index > 5) return false;
  if (sourceRect) {
    const plat::Rect& r = *sourceRect;
    const bool inside =
        !source || (r.left >= 0 && r.top >= 0 && r.right >= r.left && r.bottom >= r.top &&
                    r.right <= source->GetWidth() && r.bottom <= source->GetAbsHeight());
    if (!inside) return false;  // the stored rectangle stays
    sources_[index] = r;
  }
  const plat::Rect& target = index % 2 == 0 ? up_ : down_;
  if (!source || empty(target)) return true;
  if (source->GetWidth() <= 0 || source->GetAbsHeight() <= 0) return false;
  plat::Rect part = sources_[index];
  if (empty(part)) part = {0, 0, source->GetWidth(), source->GetAbsHeight()};
  const int borders[4] = {margins ? margins->left : 0, margins ? margins->top : 0,
                          margins ? margins->right : 0, margins ? margins->bottom : 0};
  auto picture = std::make_unique<CQV_DIB>();
  if (!picture->LoadFromDIBNineSlice(source, &part, borders, target.width(), target.height(),
                                     QVDIB_IMG_STRETCH, nullptr, 0))
    return false;
  pictures_[index] = std::move(picture);
  return true;
}

const CQV_DIB* CQV_SpinButtonCtrl::GetPicture(int index) const {
  return index >= 0 && index < 6 ? pictures_[index].get() : nullptr;
}

plat::Rect CQV_SpinButtonCtrl::GetSourceRect(int index) const {
  return index >= 0 && index < 6 ? sources_[index] : plat::Rect{};
}

int CQV_SpinButtonCtrl::HitTest(const Point* clientPoint) const {
  Point p;
  if (clientPoint) {
    p = *clientPoint;
  } else {
    if (!hwnd() || !GetCursorPos(&p)) return 0;
    ScreenToClient(hwnd(), &p);
  }
  if (PtInRect(up_, p)) return 1;
  if (PtInRect(down_, p)) return 2;
  return 0;
}

void CQV_SpinButtonCtrl::redraw() {
  if (hwnd()) RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

bool CQV_SpinButtonCtrl::hover(int half) {
  const uint32_t want = half == 1 ? QVSP_STATE_UPHOVER : half == 2 ? QVSP_STATE_DOWNHOVER : 0;
  const uint32_t now = spinState_ & (QVSP_STATE_UPHOVER | QVSP_STATE_DOWNHOVER);
  if (want == now || (half != 0 && (spinState_ & want))) return false;
  spinState_ = (spinState_ & ~(QVSP_STATE_UPHOVER | QVSP_STATE_DOWNHOVER)) | want;
  redraw();
  return true;
}

void CQV_SpinButtonCtrl::paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd(), &ps);
  plat::Rect c;
  GetClientRect(hwnd(), &c);
  if (dc && c.width() > 0 && c.height() > 0) {
    auto bitmap = Bitmap::createCompatible(c.width(), c.height());
    DeviceContext memory;
    if (bitmap) {
      memory.selectBitmap(bitmap.get());
      memory.fillSolidRect(c, GetSysColor(COLOR_BTNFACE));
      const int upIndex = (spinState_ & QVSP_STATE_UPPRESSED) ? 2
                          : (spinState_ & QVSP_STATE_UPHOVER) ? 4
                                                              : 0;
      const int downIndex = (spinState_ & QVSP_STATE_DOWNPRESSED) ? 3
                            : (spinState_ & QVSP_STATE_DOWNHOVER) ? 5
                                                                  : 1;
      if (const CQV_DIB* p = pictures_[upIndex].get()) p->Draw(&memory, up_.left, up_.top, SRCCOPY);
      if (const CQV_DIB* p = pictures_[downIndex].get())
        p->Draw(&memory, down_.left, down_.top, SRCCOPY);
      dc->bitBlt(0, 0, c.width(), c.height(), &memory, 0, 0, SRCCOPY);
      memory.selectBitmap(nullptr);
    }
  }
  EndPaint(hwnd(), &ps);
}

LRESULT CQV_SpinButtonCtrl::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      if (!ownerDrawn()) break;
      paint();
      return 0;
    case WM_LBUTTONDOWN:
      if (ownerDrawn()) {
        const Point p = pointOf(lParam);
        const int half = HitTest(&p);
        if (half == 1) spinState_ |= QVSP_STATE_UPPRESSED;
        if (half == 2) spinState_ |= QVSP_STATE_DOWNPRESSED;
        SetCapture(hwnd());
        redraw();
      }
      break;
    case WM_LBUTTONUP:
      if (ownerDrawn()) {
        spinState_ &= ~(QVSP_STATE_UPPRESSED | QVSP_STATE_DOWNPRESSED);
        if (GetCapture() == hwnd()) ReleaseCapture();
        redraw();
      }
      break;
    case WM_MOUSEMOVE:
      if (ownerDrawn() && hoverTimer_ == 0) {
        const Point p = pointOf(lParam);
        const int half = HitTest(&p);
        if (half != 0) {
          if (hover(half)) hoverTimer_ = SetTimer(hwnd(), QVSP_HOVER_TIMER, QVSP_HOVER_MS);
        } else {
          hover(0);
        }
      }
      break;
    case WM_TIMER:
      if (hoverTimer_ == 0 || wParam != hoverTimer_) break;
      if (const int half = HitTest(nullptr)) {
        hover(half);
      } else {
        KillTimer(hwnd(), hoverTimer_);
        hoverTimer_ = 0;
        hover(0);
      }
      return 0;
    case WM_NCDESTROY:
      hoverTimer_ = 0;
      break;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}
