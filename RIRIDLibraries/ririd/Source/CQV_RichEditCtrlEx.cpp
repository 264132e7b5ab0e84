// The rich edit control with skinned scroll bars: library loading, set-up,
// the bars over the non-client strips, the clipped window region, the
// non-client calculation and the bars fed from EN_UPDATE.
#include "RIRIDLibraries/ririd/Source/CQV_RichEditCtrlEx.h"

#include "platform/ui/wnd/RichEdit.h"

using namespace plat;

namespace {

// What the loaded library's handle points to: the built-in library.
const char kBuiltInRichEdit20[] = "RICHED20.DLL";

CQV_AFX_RICHEDITEX_STATE g_richEditState;

}  // namespace

CQV_AFX_RICHEDITEX_STATE::~CQV_AFX_RICHEDITEX_STATE() {
  // Freeing the built-in library is forgetting its handle.
  m_hInstRichEdit20 = nullptr;
}

CQV_AFX_RICHEDITEX_STATE& AfxGetRichEditStateEx() { return g_richEditState; }

bool AfxInitRichEditEx() {
  // The framework's own set-up ("RICHED32.DLL") is the layer's class.
  if (!isRichEditLibraryAvailable()) return false;
  CQV_AFX_RICHEDITEX_STATE& state = AfxGetRichEditStateEx();
  if (!state.m_hInstRichEdit20) state.m_hInstRichEdit20 = kBuiltInRichEdit20;
  return state.m_hInstRichEdit20 != nullptr;
}

CQV_RichEditCtrlEx::CQV_RichEditCtrlEx() = default;

CQV_RichEditCtrlEx::~CQV_RichEditCtrlEx() { DestroyScrollBars(3); }

LRESULT CQV_RichEditCtrlEx::SetAutoURLDetect(bool on) {
  if (!hwnd()) return 0;
  return SendMessage(hwnd(), EM_AUTOURLDETECT, on ? 1 : 0, 0);
}

bool CQV_RichEditCtrlEx::Create(DWORD style, const plat::Rect& rect, HWND parent, UINT id) {
  if (!AfxInitRichEditEx()) return false;
  return createWindowWith(this, 0, "RichEdit20A", "", style, rect, parent, static_cast<int>(id)) !=
         nullptr;
}

void CQV_RichEditCtrlEx::measure(plat::Rect* window, plat::Size* client) const {
  plat::Rect w;
  GetWindowRect(hwnd(), &w);
  if (HWND parent = GetParent(hwnd())) {
    Point a{w.left, w.top};
    ScreenToClient(parent, &a);
    w = {a.x, a.y, a.x + w.width(), a.y + w.height()};
  }
  plat::Rect c;
  GetClientRect(hwnd(), &c);
  *window = w;
  *client = {c.width(), c.height()};
}

bool CQV_RichEditCtrlEx::Setup(HWND parent, UINT id, const tagSQVCFGRichEdit* record) {
  if (!parent || !record) return false;
  const uint32_t o = record->options;
  if (o & QVRE_OPT_SUBCLASS) {
    HWND item = GetDlgItem(parent, static_cast<int>(id));
    if (!item || !attachBehavior(item, this)) return false;
    PreSubclassWindow();
  }
  if ((o & QVRE_OPT_CREATE) && !Create(record->style, record->position, parent, id)) return false;
  if (!hwnd()) return true;
  if (o & QVRE_OPT_MOVEWINDOW)
    SetWindowPos(hwnd(), nullptr, record->position.left, record->position.top,
                 record->position.width(), record->position.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  if (o & QVRE_OPT_BACKGROUNDCOLOR)
    SendMessage(hwnd(), EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(record->colorBackground));
  if (o & QVRE_OPT_INIT) SetFlags(record->flags, &record->scrollBarSize);
  if (!(o & (QVRE_OPT_QVSCROLLBARH | QVRE_OPT_QVSCROLLBARV))) return true;

  plat::Rect W;
  plat::Size C;
  measure(&W, &C);
  auto make = [&](int which, const tagsQVRichEditScrollBar& block) {
    tagSQVCFGScrollBar copy;
    if (block.record) copy = *block.record;
    UINT barId = block.id;
    if (o & QVRE_OPT_CREATEQVSCROLLBARS) {
      copy.options |= QVSB_OPT_CREATE;
      copy.position = which == 0 ? plat::Rect{W.left, W.top + C.cy, W.left + C.cx, W.bottom}
                                 : plat::Rect{W.left + C.cx, W.top, W.right, W.top + C.cy};
      copy.style = block.style;
      copy.flags |= QVSB_FLAG_NOINTERNALUPDATE;
      barId = static_cast<UINT>(findFreeDlgCtrlId(parent));
    }
    CreateScrollBar(which, barId, 0, 0, &copy);
  };
  if (o & QVRE_OPT_QVSCROLLBARH) make(0, record->scrollBarH);
  if (o & QVRE_OPT_QVSCROLLBARV) make(1, record->scrollBarV);
  return true;
}

void CQV_RichEditCtrlEx::SetFlags(uint32_t flags, const void*) {
  flags_ = flags;
  if (!useBars() || !hwnd()) return;
  SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  SetScrollBarClipRegion(hwnd(), 3, &margins_);
  DestroyScrollBars(3);
  const LRESULT mask = SendMessage(hwnd(), EM_GETEVENTMASK, 0, 0);
  SendMessage(hwnd(), EM_SETEVENTMASK, 0, mask | ENM_UPDATE | ENM_REQUESTRESIZE);
}

void CQV_RichEditCtrlEx::CreateScrollBar(int which, UINT id, DWORD style, uint32_t barFlags,
                                         const tagSQVCFGScrollBar* record) {
  if (which != 0 && which != 1) return;
  HWND parent = hwnd() ? GetParent(hwnd()) : nullptr;
  if (!useBars() || !parent) return;
  std::unique_ptr<CQV_ScrollBar>& b = bar(which);
  if (!b) b = std::make_unique<CQV_ScrollBar>();
  if (record) {
    b->Setup(parent, id, record);
  } else if (!b->hwnd()) {
    plat::Rect W;
    plat::Size C;
    measure(&W, &C);
    const plat::Rect strip = which == 1 ? plat::Rect{W.left + C.cx, W.top, W.right, W.top + C.cy}
                                        : plat::Rect{W.left, W.top + C.cy, W.left + C.cx, W.bottom};
    if (createWindowWith(b.get(), 0, "ScrollBar", "",
                         style | WS_CHILD | WS_VISIBLE | (which == 1 ? SBS_VERT : 0), strip, parent,
                         static_cast<int>(id))) {
      b->SetFlags(barFlags | QVSB_FLAG_NOINTERNALUPDATE);
      relays_[which] = std::make_unique<OwnerRelay>(hwnd());
      if (!attachBehavior(b->hwnd(), relays_[which].get())) relays_[which].reset();
    }
  }
  b->SetOwner(hwnd());
}

CQV_ScrollBar* CQV_RichEditCtrlEx::GetScrollBar(int which, bool create) {
  if (which != 0 && which != 1) return nullptr;
  std::unique_ptr<CQV_ScrollBar>& b = bar(which);
  if (!b && create) b = std::make_unique<CQV_ScrollBar>();
  return b.get();
}

void CQV_RichEditCtrlEx::DestroyScrollBars(int which) {
  auto destroy = [](std::unique_ptr<CQV_ScrollBar>& b, std::unique_ptr<OwnerRelay>& relay) {
    if (!b) return;
    if (IsWindow(b->hwnd())) DestroyWindow(b->hwnd());
    relay.reset();
    b.reset();
  };
  if (which == 0 || which == 3) destroy(horizontal_, relays_[0]);
  if (which == 1 || which == 3) destroy(vertical_, relays_[1]);
}

void CQV_RichEditCtrlEx::SetScrollBarClipRegion(HWND window, int which, const plat::Rect* margins) {
  if (!IsWindow(window) || !margins) return;
  plat::Rect c;
  GetClientRect(window, &c);
  plat::Rect r{c.left - margins->left, c.top - margins->top, c.right + margins->right,
               c.bottom + margins->bottom};
  if (which == 0 || which == 3) r.bottom -= margins->bottom;
  if (which == 1 || which == 3) r.right -= margins->right;
  OffsetRect(&r, margins->left, margins->top);
  const Region region = Region::fromRect(r);
  SetWindowRgn(window, &region, true);
}

LRESULT CQV_RichEditCtrlEx::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCALCSIZE && lParam) {
    auto* rc = reinterpret_cast<plat::Rect*>(lParam);
    const plat::Rect proposed = *rc;
    const LRESULT result = defaultProc(msg, wParam, lParam);
    CQV_ScrollBar::AdjustClientForScrollBars(horizontal_.get(), vertical_.get(), rc);
    margins_ = {rc->left - proposed.left, rc->top - proposed.top, proposed.right - rc->right,
                proposed.bottom - rc->bottom};
    return result;
  }
  return defaultProc(msg, wParam, lParam);
}

bool CQV_RichEditCtrlEx::OwnerRelay::onChildNotify(UINT msg, WPARAM wParam, LPARAM lParam,
                                                   LRESULT* result) {
  // The message to the owner comes back here as the bar's notification
  // once more; that one goes through to the owner.
  if ((msg == WM_VSCROLL || msg == WM_HSCROLL) && reinterpret_cast<HWND>(lParam) == hwnd() &&
      IsWindow(owner_) && !relaying_) {
    relaying_ = true;
    *result = SendMessage(owner_, msg, wParam, lParam);
    relaying_ = false;
    return true;
  }
  return WindowBehavior::onChildNotify(msg, wParam, lParam, result);
}

bool CQV_RichEditCtrlEx::onChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND && HIWORD(wParam) == EN_UPDATE && useBars() && hwnd()) {
    const int kinds[2] = {SB_HORZ, SB_VERT};
    for (int which = 0; which < 2; ++which) {
      CQV_ScrollBar* b = bar(which).get();
      if (!b || !b->hwnd()) continue;
      SCROLLINFO si;
      si.fMask = SIF_ALL;
      if (plat::GetScrollInfo(hwnd(), kinds[which], &si)) {
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        b->SetScrollInfo(&si, true);
      }
    }
  }
  // The parent gets it too.
  return WindowBehavior::onChildNotify(msg, wParam, lParam, result);
}
