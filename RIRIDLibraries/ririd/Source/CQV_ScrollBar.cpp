// The skinned scroll bar: set-up, the part controls and their layout, the
// mirrored scroll information and the translation of arrows, thumb and page
// clicks into scroll messages.
#include "RIRIDLibraries/ririd/Source/CQV_ScrollBar.h"

#include <algorithm>

using namespace plat;

namespace {

// Options every part gains when the bar creates its parts itself: create
// and place the window.
constexpr uint32_t kPartCreateOptions = 0x6;
// The fader part: no default value on a double click, range 0..100 at 50.
constexpr uint32_t kFaderPartFlags = 0x800000;

plat::Rect windowRectOf(HWND w) {
  plat::Rect r;
  GetWindowRect(w, &r);
  return r;
}

bool hasWindow(const CQV_SimpleControl* c) { return c && IsWindow(c->hwnd()); }

}  // namespace

CQV_ScrollBar::CQV_ScrollBar() = default;

CQV_ScrollBar::~CQV_ScrollBar() {
  DestroyControls(QVSB_CONTROL_ALL);
  if (hwnd()) detachBehavior(hwnd(), this);
}

bool CQV_ScrollBar::vertical() const {
  return hwnd() && (GetWindowLong(hwnd(), GWL_STYLE) & SBS_VERT) != 0;
}

HWND CQV_ScrollBar::parentWindow() const { return hwnd() ? GetParent(hwnd()) : nullptr; }

plat::Rect CQV_ScrollBar::rectInParent(HWND w) const {
  plat::Rect r = windowRectOf(w);
  HWND p = parentWindow();
  if (!p) return r;
  Point a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(p, &a);
  ScreenToClient(p, &b);
  return {a.x, a.y, b.x, b.y};
}

void CQV_ScrollBar::send(unsigned code, int pos) {
  if ((flags_ & QVSB_FLAG_NO_MESSAGES) || !hwnd()) return;
  HWND to = owner_ ? owner_ : parentWindow();
  if (!to) return;
  SendMessage(to, vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<int>(code), pos),
              reinterpret_cast<LPARAM>(hwnd()));
}

SCROLLINFO CQV_ScrollBar::info() {
  SCROLLINFO si;
  GetScrollInfo(&si, SIF_ALL);
  return si;
}

bool CQV_ScrollBar::Setup(HWND parent, UINT id, const tagSQVCFGScrollBar* record) {
  if (!parent || !record) return false;
  const uint32_t o = record->options;
  if (o & QVSB_OPT_SUBCLASS) {
    HWND item = GetDlgItem(parent, static_cast<int>(id));
    if (!item || !attachBehavior(item, this)) return false;
  }
  if (o & QVSB_OPT_CREATE) {
    if (!createWindowWith(this, 0, "ScrollBar", "", record->style, record->position, parent,
                          static_cast<int>(id)))
      return false;
  }
  if ((o & QVSB_OPT_MOVEWINDOW) && hwnd())
    SetWindowPos(hwnd(), nullptr, record->position.left, record->position.top,
                 record->position.width(), record->position.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  if (o & QVSB_OPT_INIT) SetFlags(record->flags);

  const bool own = (o & QVSB_OPT_CREATEQVCONTROLS) != 0;
  auto partId = [&](const tagsQVScrollBarPart& part) {
    return own ? static_cast<UINT>(findFreeDlgCtrlId(parent)) : static_cast<UINT>(part.id);
  };
  // Every part record begins with options, style, rectangle and the second
  // style word; the block supplies them when the bar creates its parts.
  auto own_ = [&](auto& r, const tagsQVScrollBarPart& part) {
    if (!own) return;
    r.options |= kPartCreateOptions;
    r.style = part.style;
    r.styleEx = part.styleEx;
    r.position = part.rect;
  };
  auto button = [&](int type, const tagsQVScrollBarPart& part) {
    tagSQVCFGUniButton r;
    InitButtonTemplateRecord(&r);
    if (part.record) r = *static_cast<const tagSQVCFGUniButton*>(part.record);
    own_(r, part);
    CreateControl(type, partId(part), &r, &part.offset);
  };
  if (o & QVSB_OPT_BUTTONLESS) button(QVSB_CONTROL_BUTTONLESS, record->buttonLess);
  if (o & QVSB_OPT_BUTTONMORE) button(QVSB_CONTROL_BUTTONMORE, record->buttonMore);
  if (o & QVSB_OPT_FADERSCROLL) {
    const tagsQVScrollBarPart& part = record->faderScroll;
    tagSQVCFGFader r;
    if (part.record) r = *static_cast<const tagSQVCFGFader*>(part.record);
    own_(r, part);
    if (own) {
      r.flags |= kFaderPartFlags;
      r.maximum = 100;
      r.defaultValue = 50;
      r.faderPosition = 50;
    }
    CreateControl(QVSB_CONTROL_FADER, partId(part), &r, &part.offset);
  }
  // One option bit makes both statics.
  if (o & QVSB_OPT_STATICLESS) {
    for (int type : {QVSB_CONTROL_STATICLESS, QVSB_CONTROL_STATICMORE}) {
      const tagsQVScrollBarPart& part =
          type == QVSB_CONTROL_STATICLESS ? record->staticLess : record->staticMore;
      tagSQVCFGStatic r;
      if (part.record) r = *static_cast<const tagSQVCFGStatic*>(part.record);
      own_(r, part);
      CreateControl(type, partId(part), &r, &part.offset);
    }
  }
  return true;
}

void CQV_ScrollBar::SetFlags(uint32_t flags) {
  flags_ = flags;
  if (!hwnd()) return;
  LRESULT style = GetWindowLong(hwnd(), GWL_STYLE);
  if (flags & QVSB_FLAG_HORIZONTAL) style &= ~static_cast<LRESULT>(SBS_VERT);
  if (flags & QVSB_FLAG_VERTICAL) style |= SBS_VERT;
  SetWindowLong(hwnd(), GWL_STYLE, style);
  if (flags & QVSB_FLAG_USEQVCONTROLS) {
    const int keep = showState_;
    ShowControls(SW_HIDE);
    showState_ = keep;
    DestroyControls(QVSB_CONTROL_ALL);
    plat::Rect r = rectInParent(hwnd());
    x_ = r.left;
    y_ = r.top;
  }
}

CQV_SimpleControl* CQV_ScrollBar::control(int type) const {
  switch (type) {
    case QVSB_CONTROL_BUTTONLESS:
      return less_.get();
    case QVSB_CONTROL_BUTTONMORE:
      return more_.get();
    case QVSB_CONTROL_FADER:
      return fader_.get();
    case QVSB_CONTROL_STATICLESS:
      return lessStatic_.get();
    case QVSB_CONTROL_STATICMORE:
      return moreStatic_.get();
    default:
      return nullptr;
  }
}

CQV_SimpleControl* CQV_ScrollBar::GetControl(int type, bool create) {
  if (!create || control(type)) return control(type);
  switch (type) {
    case QVSB_CONTROL_BUTTONLESS:
    case QVSB_CONTROL_BUTTONMORE: {
      auto& b = type == QVSB_CONTROL_BUTTONLESS ? less_ : more_;
      b = std::make_unique<CQV_UniButton>();
      b->CQV_UniButtonListenerAccu::AddListener(static_cast<CQV_UniButtonListener*>(this), 0);
      return b.get();
    }
    case QVSB_CONTROL_FADER:
      fader_ = std::make_unique<CQV_Fader>();
      fader_->AddFaderListener(this, 0);
      return fader_.get();
    case QVSB_CONTROL_STATICLESS:
      lessStatic_ = std::make_unique<CQV_Static>();
      return lessStatic_.get();
    case QVSB_CONTROL_STATICMORE:
      moreStatic_ = std::make_unique<CQV_Static>();
      return moreStatic_.get();
    default:
      return nullptr;
  }
}

void CQV_ScrollBar::DestroyControls(int type) {
  auto destroy = [](auto& c) {
    if (!c) return;
    HWND w = c->hwnd();
    if (IsWindow(w)) DestroyWindow(w);
    c.reset();
  };
  if (type == QVSB_CONTROL_ALL || type == QVSB_CONTROL_BUTTONLESS) destroy(less_);
  if (type == QVSB_CONTROL_ALL || type == QVSB_CONTROL_BUTTONMORE) destroy(more_);
  if (type == QVSB_CONTROL_ALL || type == QVSB_CONTROL_FADER) destroy(fader_);
  if (type == QVSB_CONTROL_ALL || type == QVSB_CONTROL_STATICLESS) destroy(lessStatic_);
  if (type == QVSB_CONTROL_ALL || type == QVSB_CONTROL_STATICMORE) destroy(moreStatic_);
}

bool CQV_ScrollBar::CreateControl(int type, UINT id, const void* record, const plat::Rect* offset) {
  HWND parent = parentWindow();
  if (!skinned() || !parent || !record || type < 1 || type > 5) return false;
  const plat::Rect R = rectInParent(hwnd());
  const plat::Rect off = offset ? *offset : plat::Rect{};
  const bool v = vertical();
  const UINT move = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  // A part made again replaces the old one.
  DestroyControls(type);
  switch (type) {
    case QVSB_CONTROL_BUTTONLESS:
    case QVSB_CONTROL_BUTTONMORE: {
      auto* b = static_cast<CQV_UniButton*>(GetControl(type, true));
      if (!b->Setup(parent, id, static_cast<const tagSQVCFGUniButton*>(record)) || !hasWindow(b))
        return false;
      plat::Rect br = rectInParent(b->hwnd());
      Point at{R.left, R.top};
      if (type == QVSB_CONTROL_BUTTONMORE)
        at = v ? Point{R.left, R.bottom - br.height()} : Point{R.right - br.width(), R.top};
      SetWindowPos(b->hwnd(), nullptr, at.x + off.left, at.y + off.top, 0, 0, move);
      return true;
    }
    case QVSB_CONTROL_FADER: {
      plat::Rect fr = R;
      if (hasWindow(less_.get())) {
        plat::Rect lr = rectInParent(less_->hwnd());
        fr.left = v ? lr.left : lr.right;
        fr.top = v ? lr.bottom : lr.top;
      }
      if (hasWindow(more_.get())) {
        plat::Rect mr = rectInParent(more_->hwnd());
        if (v) {
          fr.right = mr.right;
          fr.bottom = mr.top;
        } else {
          fr.right = mr.left;
          fr.top = mr.top;
        }
      }
      // No room between the buttons: no fader.
      if ((v ? fr.bottom - fr.top : fr.right - fr.left) <= 0) return false;
      tagSQVCFGFader f = *static_cast<const tagSQVCFGFader*>(record);
      f.position = {fr.left + off.left, fr.top + off.top, fr.right + off.right,
                    fr.bottom + off.bottom};
      if (flags_ & QVSB_FLAG_NO_QVCONTROL_MESSAGES) f.flags |= QVF_DISABLE_MESSAGES;
      auto* fader = static_cast<CQV_Fader*>(GetControl(type, true));
      return fader->Setup(parent, id, &f);
    }
    default: {
      const bool less = type == QVSB_CONTROL_STATICLESS;
      auto* s = static_cast<CQV_Static*>(GetControl(type, true));
      if (!s->Setup(id, parent, static_cast<const tagSQVCFGStatic*>(record)) || !hasWindow(s))
        return false;
      CQV_UniButton* b = less ? less_.get() : more_.get();
      if (!hasWindow(b)) return true;
      plat::Rect br = rectInParent(b->hwnd()), sr = rectInParent(s->hwnd());
      Point at;
      if (less)
        at = v ? Point{br.left, br.top - sr.height()} : Point{br.left - sr.width(), br.top};
      else
        at = v ? Point{br.left, br.bottom} : Point{br.right, br.top};
      SetWindowPos(s->hwnd(), nullptr, at.x + off.left, at.y + off.top, 0, 0, move);
      return true;
    }
  }
}

Point CQV_ScrollBar::SetLineSteps(Point steps) {
  Point old{stepH_, stepV_};
  stepH_ = steps.x;
  stepV_ = steps.y;
  return old;
}

int CQV_ScrollBar::SetScrollInfo(const SCROLLINFO* si, bool redraw) {
  if (!hwnd()) return 0;
  const int result = plat::SetScrollInfo(hwnd(), SB_CTL, si, redraw);
  if (!skinned() || !fader_ || !si) return result;
  SCROLLINFO all;
  all.fMask = SIF_ALL;
  plat::GetScrollInfo(hwnd(), SB_CTL, &all);
  const int lo = all.nMin;
  const int hi = std::max(all.nMin, all.nMax - static_cast<int>(all.nPage) + 1);
  fader_->SetRange(lo, hi, (lo + hi) / 2);
  fader_->SetPosEx(vertical() ? fader_->GetMax() - all.nPos : all.nPos, false, false);
  if (all.nPage != 0 && all.nMax - all.nMin != -1) {
    UpdateThumb(static_cast<float>(all.nPage) * 100.0f /
                static_cast<float>(all.nMax - all.nMin + 1));
    fader_->SetPageSize(static_cast<int>(all.nPage));
  }
  return result;
}

bool CQV_ScrollBar::GetScrollInfo(SCROLLINFO* si, UINT mask) {
  if (!si || !hwnd()) return false;
  si->fMask = mask;
  if (!plat::GetScrollInfo(hwnd(), SB_CTL, si)) return false;
  if (skinned() && fader_)
    si->nPos = vertical() ? fader_->GetMax() - fader_->GetPos() : fader_->GetPos();
  return true;
}

int CQV_ScrollBar::SetScrollPos(int pos, bool redraw) {
  if (!hwnd()) return 0;
  if (!skinned() || !fader_) return plat::SetScrollPos(hwnd(), SB_CTL, pos, true);
  (void)redraw;
  const int old = plat::GetScrollPos(hwnd(), SB_CTL);
  // The fader's notification brings the real bar along.
  fader_->SetPosEx(vertical() ? fader_->GetMax() - pos : pos, false, true);
  return old;
}

void CQV_ScrollBar::UpdateThumb(float percent) {
  if (!fader_) return;
  fader_->SetThumbProportion(percent);
  if (flags_ & QVSB_FLAG_DYNAMICHIDE) {
    const bool shown = IsWindowVisible(fader_->hwnd());
    const int cmd =
        percent >= 100.0f && shown ? SW_HIDE : (percent < 100.0f && !shown ? SW_SHOW : -1);
    if (cmd >= 0)
      for (CQV_SimpleControl* c : {static_cast<CQV_SimpleControl*>(less_.get()),
                                   static_cast<CQV_SimpleControl*>(more_.get()),
                                   static_cast<CQV_SimpleControl*>(fader_.get())})
        if (hasWindow(c)) ShowWindow(c->hwnd(), cmd);
  }
  fader_->Refresh(true);
}

void CQV_ScrollBar::OnButtonPressed(CQV_Sender* s, unsigned, const Point*) {
  if (!s || !hwnd()) return;
  const bool less = s->m_pSource == static_cast<void*>(less_.get());
  if (!less && s->m_pSource != static_cast<void*>(more_.get())) return;
  const bool v = vertical();
  CQV_Fader* f = fader_.get();
  if (flags_ & QVSB_FLAG_NOINTERNALUPDATE) {
    if (!(flags_ & QVSB_FLAG_NO_MESSAGES)) {
      // A vertical fader runs upwards: its maximum is the bar's top.
      if (v && less && (!f || f->GetPos() < f->GetMax())) send(SB_LINEUP, 0);
      if (v && !less && (!f || f->GetPos() > f->GetMin())) send(SB_LINEDOWN, 0);
      if (!v && less) send(SB_LINELEFT, 0);
      if (!v && !less && (!f || f->GetPos() < f->GetMax())) send(SB_LINERIGHT, 0);
    }
  } else if (f) {
    const int step = v ? (less ? stepV_ : -stepV_) : (less ? -stepH_ : stepH_);
    f->SetPosEx(f->GetPos() + step, false, true);
  }
  SCROLLINFO si = info();
  CQV_Sender sender(this, s->m_nDetail);
  NotifyLineScroll(&sender, &si, less);
}

void CQV_ScrollBar::OnFaderPosition(CQV_Sender* s, int position, bool) {
  if (!s || !fader_ || s->m_pSource != static_cast<void*>(fader_.get()) || !hwnd()) return;
  const int pos = vertical() ? fader_->GetMax() - position : position;
  send(SB_THUMBPOSITION, pos);
  plat::SetScrollPos(hwnd(), SB_CTL, pos, false);
  SCROLLINFO si = info();
  CQV_Sender sender(this, s->m_nDetail);
  NotifyScrollPos(&sender, &si);
}

bool CQV_ScrollBar::OnFaderPageStepQuery(CQV_Sender* s, int step) {
  if (!s || !fader_ || s->m_pSource != static_cast<void*>(fader_.get())) return true;
  if (!(flags_ & QVSB_FLAG_NOINTERNALUPDATE) || (flags_ & QVSB_FLAG_NO_MESSAGES)) return true;
  const int p = fader_->GetPos();
  bool sent = false;
  auto go = [&](unsigned code) {
    send(code, 0);
    sent = true;
  };
  if (vertical()) {
    if (step > 0 && p < fader_->GetMax()) go(SB_PAGEUP);
    if (step <= 0 && p > fader_->GetMin()) go(SB_PAGEDOWN);
  } else {
    if (step < 0) go(SB_PAGELEFT);
    if (step >= 0 && p < fader_->GetMax()) go(SB_PAGERIGHT);
  }
  return !sent;
}

int CQV_ScrollBar::ShowControls(int showCommand) {
  if (!skinned()) {
    if (hwnd()) ShowWindow(hwnd(), showCommand);
    return showState_;
  }
  if (hwnd()) ShowWindow(hwnd(), SW_HIDE);
  const int old = showState_;
  showState_ = showCommand;
  visible_ = false;
  for (int t = 1; t <= 5; ++t) {
    CQV_SimpleControl* c = control(t);
    if (!hasWindow(c)) continue;
    ShowWindow(c->hwnd(), showCommand);
    if (IsWindowVisible(c->hwnd())) visible_ = true;
  }
  return old;
}

bool CQV_ScrollBar::IsVisible() const {
  if (skinned()) return visible_;
  return hwnd() && IsWindowVisible(hwnd());
}

void CQV_ScrollBar::GetExtentRect(plat::Rect* out) const {
  if (!out || !hwnd()) return;
  *out = windowRectOf(hwnd());
  if (!skinned()) return;
  const bool v = vertical();
  if (v)
    out->right = out->left;
  else
    out->bottom = out->top;
  for (int t = 1; t <= 5; ++t) {
    CQV_SimpleControl* c = control(t);
    if (!hasWindow(c)) continue;
    plat::Rect cr = windowRectOf(c->hwnd());
    if (v)
      out->right = std::max(out->right, out->left + cr.width());
    else
      out->bottom = std::max(out->bottom, out->top + cr.height());
  }
}

bool CQV_ScrollBar::AdjustClientForScrollBars(CQV_ScrollBar* h, CQV_ScrollBar* v, plat::Rect* rc) {
  if (!rc || (!h && !v)) return false;
  plat::Rect he, ve;
  if (h) h->GetExtentRect(&he);
  if (v) v->GetExtentRect(&ve);
  if (v) rc->right -= ve.width();
  if (h) rc->bottom -= he.height();
  if (h && h->hwnd())
    MoveWindow(h->hwnd(), rc->left, rc->bottom, rc->right - rc->left, he.height(), true);
  if (v && v->hwnd())
    MoveWindow(v->hwnd(), rc->right, rc->top, ve.width(), rc->bottom - rc->top, true);
  return true;
}

LRESULT CQV_ScrollBar::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MOVE) {
    LRESULT res = defaultProc(msg, wParam, lParam);
    if (skinned() && hwnd()) {
      plat::Rect r = rectInParent(hwnd());
      const int dx = r.left - x_, dy = r.top - y_;
      for (int t = 1; t <= 5; ++t) {
        CQV_SimpleControl* c = control(t);
        if (!hasWindow(c)) continue;
        plat::Rect cr = rectInParent(c->hwnd());
        SetWindowPos(c->hwnd(), nullptr, cr.left + dx, cr.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      x_ = r.left;
      y_ = r.top;
    }
    return res;
  }
  if (msg == WM_SIZE && skinned() && hasWindow(less_.get()) && hasWindow(more_.get()) &&
      hasWindow(fader_.get())) {
    const plat::Rect R = rectInParent(hwnd());
    const int cw = LOWORD(lParam), ch = HIWORD(lParam);
    const plat::Rect lr = rectInParent(less_->hwnd()), mr = rectInParent(more_->hwnd());
    const plat::Rect fr = rectInParent(fader_->hwnd());
    if (flags_ & QVSB_FLAG_HORIZONTAL) {
      SetWindowPos(fader_->hwnd(), nullptr, fr.left, fr.top,
                   std::max(0, cw - lr.width() - mr.width()), fr.height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowPos(more_->hwnd(), nullptr, R.left + cw - mr.width(), mr.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (flags_ & QVSB_FLAG_VERTICAL) {
      SetWindowPos(fader_->hwnd(), nullptr, fr.left, fr.top, fr.width(),
                   std::max(0, ch - lr.height() - mr.height()), SWP_NOZORDER | SWP_NOACTIVATE);
      SetWindowPos(more_->hwnd(), nullptr, mr.left, R.top + ch - mr.height(), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (fader_->GetThumbProportion() >= 0) fader_->SetThumbProportion(fader_->GetThumbProportion());
  }
  return defaultProc(msg, wParam, lParam);
}
