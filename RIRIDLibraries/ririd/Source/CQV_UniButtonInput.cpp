// The universal button's input: mouse cores, hover, auto-repeat, keys,
// focus, check messages, the drop messages, routing through a parent's
// drawing manager, and the listener accumulator.
#include <algorithm>

#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"

// --- listener accumulator ----------------------------------------------------

template <class F>
void CQV_UniButtonListenerAccu::each(uint32_t bit, F&& f) {
  if (guard_ || IsEmpty()) return;
  guard_ = true;
  NotifyAll<CQV_UniButtonListener>(bit, f);
  guard_ = false;
}

bool CQV_UniButtonListenerAccu::OnButtonKey(CQV_Sender* s, const plat::MSG* m) {
  bool eaten = false;
  each(kBitKey, [&](CQV_UniButtonListener* l) { eaten = l->OnButtonKey(s, m) || eaten; });
  return eaten;
}
void CQV_UniButtonListenerAccu::OnButtonPressed(CQV_Sender* s, unsigned k, const plat::Point* p) {
  each(kBitPressed, [&](CQV_UniButtonListener* l) { l->OnButtonPressed(s, k, p); });
}
void CQV_UniButtonListenerAccu::OnButtonReleased(CQV_Sender* s, unsigned k, const plat::Point* p) {
  each(kBitReleased, [&](CQV_UniButtonListener* l) { l->OnButtonReleased(s, k, p); });
}
void CQV_UniButtonListenerAccu::OnButtonDoubleClick(CQV_Sender* s, unsigned k,
                                                    const plat::Point* p) {
  each(kBitDoubleClick, [&](CQV_UniButtonListener* l) { l->OnButtonDoubleClick(s, k, p); });
}
bool CQV_UniButtonListenerAccu::OnButtonMove(CQV_Sender* s, int x, int y) {
  bool handled = false;
  each(kBitMove, [&](CQV_UniButtonListener* l) { handled = l->OnButtonMove(s, x, y) || handled; });
  return handled;
}
void CQV_UniButtonListenerAccu::OnButtonRightDown(CQV_Sender* s, unsigned k, const plat::Point* p) {
  each(kBitRightDown, [&](CQV_UniButtonListener* l) { l->OnButtonRightDown(s, k, p); });
}
void CQV_UniButtonListenerAccu::OnButtonRightUp(CQV_Sender* s, unsigned k, const plat::Point* p) {
  each(kBitRightUp, [&](CQV_UniButtonListener* l) { l->OnButtonRightUp(s, k, p); });
}
void CQV_UniButtonListenerAccu::OnButtonClicked(CQV_Sender* s, unsigned k, const plat::Point* p) {
  each(kBitClicked, [&](CQV_UniButtonListener* l) { l->OnButtonClicked(s, k, p); });
}
void CQV_UniButtonListenerAccu::OnButtonDraw(CQV_Sender* s, plat::HDC dc, const plat::Rect* r) {
  each(kBitDraw, [&](CQV_UniButtonListener* l) { l->OnButtonDraw(s, dc, r); });
}
void CQV_UniButtonListenerAccu::OnButtonMouseMove(CQV_Sender* s, const plat::Point* p) {
  each(kBitMouseMove, [&](CQV_UniButtonListener* l) { l->OnButtonMouseMove(s, p); });
}
void CQV_UniButtonListenerAccu::OnButtonHoverStart(CQV_Sender* s, const plat::Point* p,
                                                   unsigned k) {
  each(kBitHoverStart, [&](CQV_UniButtonListener* l) { l->OnButtonHoverStart(s, p, k); });
}
void CQV_UniButtonListenerAccu::OnButtonHoverEnd(CQV_Sender* s) {
  each(kBitHoverEnd, [&](CQV_UniButtonListener* l) { l->OnButtonHoverEnd(s); });
}
bool CQV_UniButtonListenerAccu::OnButtonPressQuery(CQV_Sender* s, unsigned k,
                                                   const plat::Point* p) {
  if (guard_ || IsEmpty()) return true;
  guard_ = true;
  const bool allow = NotifyAnd<CQV_UniButtonListener>(
      kBitPressQuery, [&](CQV_UniButtonListener* l) { return l->OnButtonPressQuery(s, k, p); });
  guard_ = false;
  return allow;
}
void CQV_UniButtonListenerAccu::OnButtonSetFocus(CQV_Sender* s, plat::HWND w) {
  each(kBitSetFocus, [&](CQV_UniButtonListener* l) { l->OnButtonSetFocus(s, w); });
}
void CQV_UniButtonListenerAccu::OnButtonKillFocus(CQV_Sender* s, plat::HWND w) {
  each(kBitKillFocus, [&](CQV_UniButtonListener* l) { l->OnButtonKillFocus(s, w); });
}

// --- parent messages ---------------------------------------------------------

void CQV_UniButton::sendOrPost(plat::UINT msg, plat::WPARAM w, plat::LPARAM l) {
  plat::HWND p = parent();
  if (p == nullptr) return;
  if ((GetValueA() & QVB_POSTMESSAGE_CTRL) != 0)
    plat::PostMessage(p, msg, w, l);
  else
    plat::SendMessage(p, msg, w, l);
}

void CQV_UniButton::command(unsigned code, bool post) {
  const plat::WPARAM w = plat::MAKEWPARAM(commandId_, code);
  const plat::LPARAM l = reinterpret_cast<plat::LPARAM>(hwnd());
  if (post) {
    if (plat::HWND p = parent()) plat::PostMessage(p, plat::WM_COMMAND, w, l);
  } else {
    sendOrPost(plat::WM_COMMAND, w, l);
  }
}

// --- mouse cores -------------------------------------------------------------

void CQV_UniButton::DoLButtonDown(unsigned keys, int x, int y) {
  CQV_Sender s = sender();
  const plat::Point pt{x, y};
  if (!CQV_UniButtonListenerAccu::OnButtonPressQuery(&s, keys, &pt)) return;
  StopRunningAnimation();
  if (inside(x, y) && (GetState() & QVB_STATE_INPUTOFF) == 0) {
    if ((GetValueA() & QVB_NO_LBUTTONDOWN) != 0) {
      plat::HWND p = parent();
      if (p == nullptr) return;
      plat::Point q = pt;
      plat::ClientToScreen(hwnd(), &q);
      plat::ScreenToClient(p, &q);
      plat::SendMessage(p, plat::WM_LBUTTONDOWN, keys, plat::MAKELPARAM(q.x, q.y));
      return;
    }
    plat::SetCapture(hwnd());
    setStateBits(QVB_STATE_LCAPTURE, 0);
    if ((GetValueA() & QVB_FOCUSONLBUTTON) != 0) plat::SetFocus(hwnd());
    setStateBits(QVB_STATE_PRESSED, QVB_STATE_HOVER);
    const plat::Rect c = client();
    RedrawRect(&c, false);
    CQV_UniButtonListenerAccu::OnButtonPressed(&s, keys, &pt);
    if (parent() != nullptr) {
      sendOrPost(WM_QVBUTTON_PREPRESS, 0, 0);
      command(QVB_CMD_PRESSED, false);
    }
  }
  SetRepeatTimer(160);
}

void CQV_UniButton::DoLButtonUp(unsigned keys, int x, int y) {
  if ((GetState() & QVB_STATE_LCAPTURE) == 0) return;
  StopRepeat();
  StopRunningAnimation();
  plat::ReleaseCapture();
  setStateBits(0, QVB_STATE_PRESSED);
  const bool in = inside(x, y);
  const uint32_t flags = GetValueA();
  if ((flags & QVB_STATUS) != 0 && in && ((flags & QVB_RADIO) == 0 || GetCheck() == 0)) {
    setStateBits(GetCheck() != 0 ? 0 : QVB_STATE_CHECKED, GetCheck() != 0 ? QVB_STATE_CHECKED : 0);
    UpdateRadioGroup();
  }
  const plat::Rect c = client();
  RedrawRect(&c, false);
  if ((flags & QVB_COLORBUTTON) != 0) PickColor();
  CQV_Sender s = sender();
  const plat::Point pt{x, y};
  CQV_UniButtonListenerAccu::OnButtonReleased(&s, keys, &pt);
  if (in && parent() != nullptr) {
    CQV_UniButtonListenerAccu::OnButtonClicked(&s, keys, &pt);
    command(QVB_CMD_CLICKED, true);
    command(plat::BN_CLICKED, true);
  }
}

void CQV_UniButton::DoLButtonDblClk(unsigned keys, int x, int y) {
  if (!inside(x, y) || (GetValueA() & QVB_NO_LBUTTONDOWN) != 0 ||
      (GetState() & QVB_STATE_INPUTOFF) != 0)
    return;
  plat::SetCapture(hwnd());
  setStateBits(QVB_STATE_LCAPTURE | QVB_STATE_PRESSED, 0);
  const plat::Rect c = client();
  RedrawRect(&c, false);
  CQV_Sender s = sender();
  const plat::Point pt{x, y};
  CQV_UniButtonListenerAccu::OnButtonDoubleClick(&s, keys, &pt);
  if (parent() != nullptr) command(plat::BN_DOUBLECLICKED, false);
}

void CQV_UniButton::DoRButtonDown(unsigned keys, int x, int y) {
  if (!inside(x, y)) return;
  plat::SetCapture(hwnd());
  setStateBits(QVB_STATE_RCAPTURE, 0);
  CQV_Sender s = sender();
  const plat::Point pt{x, y};
  CQV_UniButtonListenerAccu::OnButtonRightDown(&s, keys, &pt);
}

void CQV_UniButton::DoRButtonUp(unsigned keys, int x, int y) {
  if ((GetState() & QVB_STATE_RCAPTURE) == 0) return;
  plat::ReleaseCapture();
  if (!inside(x, y)) return;
  CQV_Sender s = sender();
  const plat::Point pt{x, y};
  CQV_UniButtonListenerAccu::OnButtonRightUp(&s, keys, &pt);
  if (parent() != nullptr) command(QVB_CMD_RIGHTCLICK, false);
}

void CQV_UniButton::OnCaptureLost() {
  StopRepeat();
  setStateBits(0, QVB_STATE_LCAPTURE);
  setStateBits(0, QVB_STATE_RCAPTURE);
  setStateBits(0, QVB_STATE_PRESSED);
  StopRunningAnimation();
  const plat::Rect c = client();
  RedrawRect(&c, false);
}

void CQV_UniButton::DoMouseMove(unsigned keys, int x, int y) {
  const plat::Point pt{x, y};
  const plat::Rect c = client();
  if ((GetState() & QVB_STATE_LCAPTURE) != 0) {
    const bool in = inside(x, y);
    const uint32_t st = GetState();
    if (in && (st & QVB_STATE_PRESSED) == 0) {
      setStateBits(QVB_STATE_PRESSED, 0);
      RedrawRect(&c, false);
    } else if (!in && (st & QVB_STATE_PRESSED) != 0 && GetCheck() == 0) {
      setStateBits(0, QVB_STATE_PRESSED);
      RedrawRect(&c, false);
    }
  } else {
    if ((GetValueB() & QVB_XFLG_MOUSEOVERFOCUS) != 0) {
      plat::HWND focus = plat::GetFocus();
      plat::HWND active = plat::GetActiveWindow();
      if (focus != hwnd() && (focus == nullptr || plat::className(focus) != "Edit") &&
          active != nullptr && plat::IsChild(active, hwnd()) &&
          (pt.x != lastMouse_.x || pt.y != lastMouse_.y))
        plat::SetFocus(hwnd());
    }
    if (look_ != nullptr && look_->GetStateDIB(QVB_DIB_MOUSEOVER) != nullptr &&
        (GetState() & QVB_STATE_HOVER) == 0) {
      setStateBits(QVB_STATE_HOVER, 0);
      CQV_Sender s = sender();
      CQV_UniButtonListenerAccu::OnButtonHoverStart(&s, &pt, keys);
      hoverTimer_ = static_cast<unsigned>(plat::SetTimer(hwnd(), QVB_TIMER_HOVER, 40));
      Redraw(false);
      AnimationOnHoverStart();
    }
    AnimationOnMouseMove();
    if (GetControlHoverNotify() && (GetState() & QVB_STATE_INPUTOFF) == 0 && parent() != nullptr)
      plat::PostMessage(parent(), WM_QVCONTROL_HOVER, hoverMessageId_,
                        (static_cast<plat::LPARAM>(x) << 16) | (y & 0xFFFF));
  }
  lastMouse_ = pt;
  CQV_Sender s = sender();
  CQV_UniButtonListenerAccu::OnButtonMouseMove(&s, &pt);
}

void CQV_UniButton::EndHover() {
  plat::KillTimer(hwnd(), QVB_TIMER_HOVER);
  hoverTimer_ = 0;
  setStateBits(0, QVB_STATE_HOVER);
  Redraw(false);
  CQV_Sender s(this, static_cast<int32_t>(commandId_));
  CQV_UniButtonListenerAccu::OnButtonHoverEnd(&s);
  AnimationOnHoverEnd();
}

bool CQV_UniButton::IsCursorInside() {
  plat::Point p;
  if (!plat::GetCursorPos(&p) || !plat::ScreenToClient(hwnd(), &p)) return false;
  if (!plat::PtInRect(client(), p)) return false;
  if (drawerManagedByParent()) {
    const CQVPoint at = GetPosition();
    const plat::Point q{p.x + at.x, p.y + at.y};
    return HitTest(&q);
  }
  return true;
}

// --- radio group, keys, repeat -------------------------------------------------

void CQV_UniButton::UpdateRadioGroup() {
  if ((GetValueA() & QVB_RADIO) == 0 || GetCheck() == 0 || !plat::IsWindow(hwnd())) return;
  plat::HWND start = hwnd();
  while (start != nullptr && (plat::windowStyle(start) & plat::WS_GROUP) == 0)
    start = plat::GetWindow(start, plat::GW_HWNDPREV);
  if (start == nullptr) return;
  for (plat::HWND w = start; w != nullptr; w = plat::GetWindow(w, plat::GW_HWNDNEXT)) {
    if (w != start && (plat::windowStyle(w) & plat::WS_GROUP) != 0) break;
    if (w == hwnd()) continue;
    if ((plat::SendMessage(w, plat::WM_GETDLGCODE, 0, 0) & plat::DLGC_RADIOBUTTON) != 0)
      plat::SendMessage(w, plat::BM_SETCHECK, plat::BST_UNCHECKED, 0);
  }
}

bool CQV_UniButton::HandleKey(unsigned vk) {
  uint32_t needed = 0;
  switch (vk) {
    case plat::VK_RETURN:
      needed = QVB_HANDLE_RETURN;
      break;
    case plat::VK_PRIOR:
      needed = QVB_HANDLE_PRIOR;
      break;
    case plat::VK_NEXT:
      needed = QVB_HANDLE_NEXT;
      break;
    case plat::VK_SPACE:
      needed = QVB_HANDLE_SPACE;
      break;
    default:
      return false;
  }
  if ((keyMask_ & needed) == 0) return false;
  Click();
  return true;
}

void CQV_UniButton::SetRepeatTimer(int interval) {
  if ((GetValueA() & QVB_PRESS_BUTTON) == 0) return;
  plat::KillTimer(hwnd(), QVB_TIMER_REPEAT);
  if (interval != -1) {
    repeatInterval_ = interval;
  } else {
    int next = repeatInterval_ - 1;
    if (next == 150)
      next = 110;
    else if (next == 100)
      next = 70;
    else if (next == 65)
      next = 45;
    else if (next == 25)
      next = 20;
    else if (next <= 0)
      next = 0;
    repeatInterval_ = next;
  }
  // The layer raises a 0 interval to its minimum, as the platform does.
  repeatTimer_ = static_cast<unsigned>(
      plat::SetTimer(hwnd(), QVB_TIMER_REPEAT, static_cast<plat::UINT>(repeatInterval_)));
}

void CQV_UniButton::StopRepeat() {
  if ((GetValueA() & QVB_PRESS_BUTTON) == 0) return;
  plat::KillTimer(hwnd(), QVB_TIMER_REPEAT);
  repeatTimer_ = 0;
  repeatInterval_ = 160;
}

// --- routing -------------------------------------------------------------------

bool CQV_UniButton::routeMouse(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (CQVMemoryRCDrawerListenerAccu::IsEmpty()) return false;
  if (msg == plat::WM_MOUSEMOVE && (GetState() & QVB_STATE_LCAPTURE) != 0) return false;
  if (!IsManaged()) return false;
  QVRCMouseEvent e;
  if (!MakeRCMouseEvent(msg, wParam, lParam, &e)) return false;
  ForwardMouseEvent(&e);
  return true;
}

void CQV_UniButton::OnMouseEvent(QVRCMouseEvent* e, bool) {
  if (e == nullptr) return;
  const CQVPoint at = GetPosition();
  const int x = e->parentX - at.x, y = e->parentY - at.y;
  switch (e->kind) {
    case QVRCMouseEvent::kMove:
      DoMouseMove(e->keyFlags, x, y);
      break;
    case QVRCMouseEvent::kLeave:
      EndHover();
      break;
    case QVRCMouseEvent::kButtonDown:
      if (e->button == 2)
        DoRButtonDown(e->keyFlags, x, y);
      else
        DoLButtonDown(e->keyFlags, x, y);
      break;
    case QVRCMouseEvent::kButtonUp:
      if (e->button == 2)
        DoRButtonUp(e->keyFlags, x, y);
      else
        DoLButtonUp(e->keyFlags, x, y);
      break;
    case QVRCMouseEvent::kDoubleClick:
      if (e->button != 2) DoLButtonDblClk(e->keyFlags, x, y);
      break;
    default:
      break;
  }
}

// --- window --------------------------------------------------------------------

bool CQV_UniButton::preTranslateMessage(plat::MSG* msg) {
  if (msg != nullptr && (msg->message == plat::WM_KEYDOWN || msg->message == plat::WM_SYSKEYDOWN)) {
    CQV_Sender s = sender();
    if (CQV_UniButtonListenerAccu::OnButtonKey(&s, msg)) return true;
  }
  return plat::WindowBehavior::preTranslateMessage(msg);
}

plat::LRESULT CQV_UniButton::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  const int x = plat::GET_X_LPARAM(lParam), y = plat::GET_Y_LPARAM(lParam);
  const unsigned keys = static_cast<unsigned>(wParam & 0xFFFF);
  if (queryDropMessage_ != 0 && msg == queryDropMessage_) {
    plat::HWND p = parent();
    return p == nullptr ? 0 : plat::SendMessage(p, WM_QVBUTTON_QUERYDROP, commandId_, lParam);
  }
  if (doDropMessage_ != 0 && msg == doDropMessage_) {
    if (plat::HWND p = parent()) plat::SendMessage(p, WM_QVBUTTON_DODROP, commandId_, lParam);
    return 1;
  }
  switch (msg) {
    case plat::WM_MOUSEMOVE:
    case plat::WM_LBUTTONDOWN:
    case plat::WM_LBUTTONUP:
    case plat::WM_LBUTTONDBLCLK:
    case plat::WM_RBUTTONDOWN:
    case plat::WM_RBUTTONUP:
      if (routeMouse(msg, wParam, lParam)) return 0;
      switch (msg) {
        case plat::WM_MOUSEMOVE:
          DoMouseMove(keys, x, y);
          break;
        case plat::WM_LBUTTONDOWN:
          DoLButtonDown(keys, x, y);
          break;
        case plat::WM_LBUTTONUP:
          DoLButtonUp(keys, x, y);
          break;
        case plat::WM_LBUTTONDBLCLK:
          DoLButtonDblClk(keys, x, y);
          break;
        case plat::WM_RBUTTONDOWN:
          DoRButtonDown(keys, x, y);
          break;
        default:
          DoRButtonUp(keys, x, y);
          break;
      }
      return 0;
    case plat::WM_RBUTTONDBLCLK:
      return 0;
    case plat::WM_TIMER: {
      const unsigned id = static_cast<unsigned>(wParam);
      if (id == QVB_TIMER_REPEAT) {
        if ((GetValueA() & QVB_PRESS_BUTTON) != 0 && parent() != nullptr) {
          const plat::Rect c = client();
          const plat::Point centre{(c.left + c.right) / 2, (c.top + c.bottom) / 2};
          CQV_Sender s = sender();
          CQV_UniButtonListenerAccu::OnButtonPressed(&s, 0, &centre);
          command(plat::BN_CLICKED, true);
          SetRepeatTimer(-1);
        }
      } else if (id == QVB_TIMER_HOVER) {
        if (!IsCursorInside()) EndHover();
      }
      OnAnimationTimer(id);
      OnIconTimer(id);
      return 0;
    }
    case plat::WM_SETFOCUS: {
      const plat::LRESULT r = defaultProc(msg, wParam, lParam);
      setStateBits(QVB_STATE_FOCUS, 0);
      Redraw(false);
      CQV_Sender s = sender();
      CQV_UniButtonListenerAccu::OnButtonSetFocus(&s, reinterpret_cast<plat::HWND>(wParam));
      return r;
    }
    case plat::WM_KILLFOCUS: {
      const plat::LRESULT r = defaultProc(msg, wParam, lParam);
      setStateBits(0, QVB_STATE_FOCUS);
      Redraw(false);
      StopRepeat();
      CQV_Sender s = sender();
      CQV_UniButtonListenerAccu::OnButtonKillFocus(&s, reinterpret_cast<plat::HWND>(wParam));
      return r;
    }
    case plat::WM_KEYDOWN: {
      const plat::LRESULT r = CQV_SimpleControl::windowProc(msg, wParam, lParam);
      HandleKey(static_cast<unsigned>(wParam));
      return r;
    }
    case plat::WM_GETDLGCODE: {
      plat::LRESULT code = 0;
      const uint32_t flags = GetValueA();
      if ((flags & QVB_RADIO) != 0) code |= plat::DLGC_RADIOBUTTON;
      if ((flags & QVB_HANDLE_SHORTCUTS) != 0)
        code |= plat::GetFocus() == hwnd() ? (plat::DLGC_BUTTON | plat::DLGC_DEFPUSHBUTTON)
                                           : (plat::DLGC_BUTTON | plat::DLGC_UNDEFPUSHBUTTON);
      return code != 0 ? code : CQV_SimpleControl::windowProc(msg, wParam, lParam);
    }
    case plat::WM_CAPTURECHANGED: {
      const plat::LRESULT r = defaultProc(msg, wParam, lParam);
      OnCaptureLost();
      return r;
    }
    case plat::WM_MOVE: {
      CQV_Sender s = sender();
      if (CQV_UniButtonListenerAccu::OnButtonMove(&s, x, y)) return 0;
      if ((drawerEventGuard_ & 2) == 0 && drawerManagedByParent()) {
        drawerEventGuard_ |= 2;
        const plat::Rect r = rectInParent();
        NotifyDrawerRectChanging(this, &r);
        drawerEventGuard_ &= ~2u;
      }
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    }
    case plat::WM_WINDOWPOSCHANGING: {
      const plat::LRESULT r = defaultProc(msg, wParam, lParam);
      const auto* pos = reinterpret_cast<const plat::WINDOWPOS*>(lParam);
      if (pos != nullptr && (pos->flags & (plat::SWP_NOSIZE | plat::SWP_NOMOVE)) != 0 &&
          (drawerEventGuard_ & 1) == 0) {
        drawerEventGuard_ |= 1;
        const plat::Rect rect = rectInParent();
        NotifyDrawerRectChanging(this, &rect);
        drawerEventGuard_ &= ~1u;
      }
      return r;
    }
    case plat::WM_SHOWWINDOW: {
      if ((drawerEventGuard_ & 4) == 0 && drawerManagedByParent()) {
        drawerEventGuard_ |= 4;
        NotifyDrawerShow(this, wParam == 1);
        drawerEventGuard_ &= ~4u;
      }
      return defaultProc(msg, wParam, lParam);
    }
    case plat::BM_SETCHECK: {
      if (wParam == 0) SetCheck(false, true);
      if (wParam == 1) SetCheck(true, true);
      if ((GetValueB() & QVB_XFLG_NOTABSTOPREMOVE) == 0)
        plat::ModifyStyle(hwnd(), plat::WS_TABSTOP, 0);
      return 1;
    }
    case plat::BM_GETCHECK:
      return GetCheck();
    case plat::BM_SETSTATE:
      return 1;
    case plat::WM_PAINT:
      paint();
      return 0;
    case plat::WM_SIZE: {
      const plat::LRESULT r = CQV_SimpleControl::windowProc(msg, wParam, lParam);
      if (look_ != nullptr) {
        ControlRC().SetSize(GetSize());
        look_->Invalidate(this);
      }
      Redraw(true);
      return r;
    }
    case plat::WM_SETTEXT:
    case plat::WM_ENABLE: {
      const plat::LRESULT r = CQV_SimpleControl::windowProc(msg, wParam, lParam);
      Redraw(false);
      return r;
    }
    case plat::WM_GETFONT: {
      if (look_ != nullptr) {
        QVFontPtr f = look_->GetFont();
        if (f && f->handle != nullptr) return reinterpret_cast<plat::LRESULT>(f->handle);
      }
      return defaultProc(msg, wParam, lParam);
    }
    case plat::WM_STYLECHANGING: {
      auto* ss = reinterpret_cast<plat::STYLESTRUCT*>(lParam);
      if (static_cast<int>(wParam) == plat::GWL_STYLE && ss != nullptr &&
          (GetValueB() & QVB_XFLG_NOTABSTOP) != 0)
        ss->styleNew &= ~plat::WS_TABSTOP;
      return defaultProc(msg, wParam, lParam);
    }
    case plat::WM_DESTROY: {
      SetCheck(false, true);
      StopRepeat();
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    }
    default:
      if (msg >= 0x9011 && msg <= 0x9017) return 0;  // masked hit testing is off
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
  }
}
