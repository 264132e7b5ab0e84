// The skinned date-time control: set-up, the drop button and the adopted
// spin, font, skin picture, non-client margins and the skin painting.
#include "RIRIDLibraries/ririd/Source/CQV_DateTimeCtrl.h"

#include <algorithm>

#include "platform/ui/gdi/DeviceContext.h"

using namespace plat;

CQV_DateTimeCtrl::CQV_DateTimeCtrl() {
  dropButton_.CQV_UniButtonListenerAccu::AddListener(static_cast<CQV_UniButtonListener*>(this), 0);
}

CQV_DateTimeCtrl::~CQV_DateTimeCtrl() {
  if (IsWindow(dropButton_.hwnd())) DestroyWindow(dropButton_.hwnd());
  if (font_) DeleteObject(font_);
}

bool CQV_DateTimeCtrl::Setup(const tagSQVCFGDateTime* record) {
  if (!record) return false;
  const uint32_t o = record->options;
  if (!hwnd()) {
    // A created control is a real date-time picker.
    if (o & QVDTC_OPTION_CREATE) {
      if (!createWindowWith(this, record->styleEx, "SysDateTimePick32", "", record->style,
                            record->position, record->parent, record->id))
        return false;
    } else if (o & QVDTC_OPTION_SUBCLASS) {
      HWND item = record->parent ? GetDlgItem(record->parent, record->id) : nullptr;
      if (!item || !attachBehavior(item, this)) return false;
    }
  }
  if (!hwnd()) return true;
  if (o & QVDTC_OPTION_MOVEWINDOW)
    SetWindowPos(hwnd(), nullptr, record->position.left, record->position.top,
                 record->position.width(), record->position.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  if (o & QVDTC_OPTION_NONCLIENTEDGE) SetNonClientMargins(record->nonClientEdge);
  if (o & QVDTC_OPTION_INIT) Init(record->flags, record->dropdown, record->spin);
  if (o & QVDTC_OPTION_SETFONT) SetFont(&record->font, false);
  if (o & QVDTC_OPTION_BACKGROUND) SetBackground(record->backgroundDib, &record->background);
  return true;
}

bool CQV_DateTimeCtrl::Init(uint32_t flags, const tagSQVCFGUniButton* dropRecord,
                            const tagSQVCFGSpinButton* spinRecord) {
  flags_ = flags;
  if (!hwnd()) return true;
  CQV_Sender sender(this, GetDlgCtrlID(hwnd()));
  if ((flags & QVDTC_FLAG_CUSTOMDROPDOWN) && !dropButton_.hwnd()) {
    plat::Rect c;
    GetClientRect(hwnd(), &c);
    const plat::Rect arrow{c.right - GetSystemMetrics(SM_CXVSCROLL), c.top, c.right, c.bottom};
    const DWORD style =
        WS_CHILD | WS_VISIBLE | SS_NOTIFY | (IsWindowEnabled(hwnd()) ? 0 : WS_DISABLED);
    if (dropButton_.Create(style, arrow, hwnd(), QVDTC_DROPBUTTON_ID) &&
        !NotifyCreateDropButton(&sender, &dropButton_, dropRecord) && dropRecord) {
      // The button has its window already: the record only dresses it.
      tagSQVCFGUniButton dress = *dropRecord;
      dress.options &= ~(QVB_OPT_CREATE | QVB_OPT_SUBCLASS);
      dropButton_.Setup(hwnd(), QVDTC_DROPBUTTON_ID, &dress);
    }
    ModifyStyle(hwnd(), 0, WS_CLIPCHILDREN);
  }
  if ((flags & QVDTC_FLAG_CUSTOMSPIN) && !spin_.hwnd()) {
    HWND child = GetWindow(hwnd(), GW_CHILD);
    if (child && className(child) == "msctls_updown32" && attachBehavior(child, &spin_) &&
        !NotifySetupSpin(&sender, &spin_, spinRecord) && spinRecord) {
      tagSQVCFGSpinButton adopt = *spinRecord;
      adopt.options &= ~(QVSP_OPT_CREATE | QVSP_OPT_SUBCLASS);
      spin_.Setup(hwnd(), static_cast<UINT>(GetDlgCtrlID(child)), &adopt);
    }
  }
  return true;
}

void CQV_DateTimeCtrl::SetFont(const LogFont* lf, bool redraw) {
  if (!lf) return;
  if (font_) DeleteObject(font_);
  font_ = CreateFontIndirect(lf);
  if (hwnd()) SendMessage(hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_), redraw ? 1 : 0);
}

bool CQV_DateTimeCtrl::SetBackground(const CQV_DIB* picture,
                                     const tagsRIRIDGenericOptions* options) {
  if (!picture || picture->GetWidth() <= 0) return false;
  if (options) options_ = *options;
  plat::Rect part = options_.source;
  if (part.right <= part.left || part.bottom <= part.top)
    part = {0, 0, picture->GetWidth(), picture->GetAbsHeight()};
  // The drawing options now work on the copied part as a whole.
  options_.source = {};
  const bool loaded = background_.LoadFromDIB(picture, &part);
  if (hwnd()) RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
  return loaded;
}

plat::Rect CQV_DateTimeCtrl::SetNonClientMargins(const plat::Rect& margins) {
  const plat::Rect old = margins_;
  margins_ = margins;
  if (!hwnd()) return old;
  const UINT frame = SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  if (windowExStyle(hwnd()) & WS_EX_CLIENTEDGE)
    ModifyStyleEx(hwnd(), WS_EX_CLIENTEDGE, 0, frame);
  else if (!(old == margins))
    SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0, frame);
  return old;
}

void CQV_DateTimeCtrl::DrawBackground(HDC dc, const plat::Rect& rect,
                                      const plat::Rect& margins) const {
  if (!dc || !hasPicture()) return;
  const plat::Rect source{margins.left, margins.top, background_.GetWidth() - margins.right,
                          background_.GetAbsHeight() - margins.bottom};
  // Margins as wide as the picture leave a source of no or negative size:
  // nothing to draw.
  if (source.right <= source.left || source.bottom <= source.top) return;
  tagsRIRIDGenericOptions params = options_;
  params.source = source;
  background_.DrawWithParams(dc, &rect, params);
}

void CQV_DateTimeCtrl::forward(UINT msg, unsigned keys, const Point* p) {
  if (!hwnd() || !dropButton_.hwnd()) return;
  Point q = p ? *p : Point{0, 0};
  ClientToScreen(dropButton_.hwnd(), &q);
  ScreenToClient(hwnd(), &q);
  SendMessage(hwnd(), msg, keys, MAKELPARAM(q.x, q.y));
}

void CQV_DateTimeCtrl::OnButtonPressed(CQV_Sender* s, unsigned keys, const Point* p) {
  if (s && s->m_pSource == static_cast<void*>(&dropButton_)) forward(WM_LBUTTONDOWN, keys, p);
}

void CQV_DateTimeCtrl::OnButtonReleased(CQV_Sender* s, unsigned keys, const Point* p) {
  if (s && s->m_pSource == static_cast<void*>(&dropButton_)) forward(WM_LBUTTONUP, keys, p);
}

LRESULT CQV_DateTimeCtrl::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ENABLE: {
      const LRESULT result = defaultProc(msg, wParam, lParam);
      if ((flags_ & QVDTC_FLAG_CUSTOMDROPDOWN) && IsWindow(dropButton_.hwnd()))
        EnableWindow(dropButton_.hwnd(), wParam != 0);
      return result;
    }
    case WM_ERASEBKGND: {
      if (!hasPicture() || !wParam) break;
      plat::Rect c;
      GetClientRect(hwnd(), &c);
      DrawBackground(reinterpret_cast<HDC>(wParam), c, margins_);
      return 1;
    }
    case WM_NCPAINT: {
      // The layer's own frame paints the ring first; the skin goes over it.
      const LRESULT result = defaultProc(msg, wParam, lParam);
      if (hasMargins() && hasPicture()) {
        plat::Rect w;
        GetWindowRect(hwnd(), &w);
        const plat::Rect all{0, 0, w.width(), w.height()};
        if (HDC dc = GetWindowDC(hwnd())) {
          dc->excludeClipRect({margins_.left, margins_.top, all.right - margins_.right,
                               all.bottom - margins_.bottom});
          DrawBackground(dc, all, plat::Rect{});
          ReleaseDC(hwnd(), dc);
        }
      }
      return result;
    }
    case WM_NCCALCSIZE:
      if (hasMargins() && lParam) {
        auto* rc = reinterpret_cast<plat::Rect*>(lParam);
        rc->left += margins_.left;
        rc->top += margins_.top;
        rc->right = std::max(rc->left, rc->right - margins_.right);
        rc->bottom = std::max(rc->top, rc->bottom - margins_.bottom);
      }
      break;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

bool CQV_DateTimeCtrl::onChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The picker's own WM_CTLCOLOR: no brush of ours, so the parent's colours
  // apply.
  if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC &&
      reinterpret_cast<HWND>(lParam) == hwnd())
    return false;
  return WindowBehavior::onChildNotify(msg, wParam, lParam, result);
}
