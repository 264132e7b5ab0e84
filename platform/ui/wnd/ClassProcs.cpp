// The default window procedure and the class procedures of the built-in
// button, static and edit classes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/base/Log.h"
#include "platform/base/TextEncoding.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Icon.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

WindowRecord* rec(HWND hwnd) { return WindowSystem::get().peek(hwnd); }

HFONT fontOf(WindowRecord* r) { return r->font ? r->font : stockFont(StockObject::DefaultGuiFont); }

void drawFrame(WindowRecord* r) {
  HDC dc = GetWindowDC(r->handle);
  if (!dc) return;
  Rect all{0, 0, r->rect.width(), r->rect.height()};
  Region ring = Region::combine(Region::fromRect(all), Region::fromRect(r->client), RegionOp::Diff);
  auto face = Brush::solid(GetSysColor(COLOR_BTNFACE));
  dc->fillRegion(ring, face.get());
  auto dark = Brush::solid(GetSysColor(COLOR_BTNSHADOW));
  if (r->client != all) dc->frameRect(all, dark.get());
  if ((r->style & WS_CAPTION) == WS_CAPTION) {
    int frame = (r->style & WS_THICKFRAME) ? 4 : 3;
    int h = (r->exStyle & WS_EX_TOOLWINDOW) ? 15 : 19;
    Rect cap{frame, frame, all.right - frame, frame + h - 1};
    bool active = WindowSystem::get().active == r->handle;
    dc->fillSolidRect(cap, active ? RGB(10, 36, 106) : RGB(128, 128, 128));
    dc->selectFont(stockFont(StockObject::DefaultGuiFont));
    dc->setBkMode(BkMode::Transparent);
    dc->setTextColor(RGB(255, 255, 255));
    Rect t = cap;
    t.left += 4;
    if (r->style & WS_SYSMENU) {
      t.right -= h;
      Rect close{cap.right - h + 2, cap.top + 2, cap.right - 2, cap.bottom - 2};
      dc->fillSolidRect(close, GetSysColor(COLOR_BTNFACE));
      dc->setTextColor(0);
      dc->drawText("x", &close, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      dc->setTextColor(RGB(255, 255, 255));
    }
    dc->drawText(r->text, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  paintNcScrollBars(r, dc);
  if (r->exStyle & WS_EX_CLIENTEDGE) {
    Rect e = clientWithScrollBars(r);
    InflateRect(&e, 2, 2);
    auto light = Brush::solid(GetSysColor(COLOR_BTNHIGHLIGHT));
    dc->frameRect(e, dark.get());
    InflateRect(&e, -1, -1);
    auto dk = Brush::solid(GetSysColor(COLOR_3DDKSHADOW));
    dc->frameRect(e, dk.get());
  }
  ReleaseDC(r->handle, dc);
}

int hitTest(WindowRecord* r, Point screen) {
  Rect wr;
  GetWindowRect(r->handle, &wr);
  if (!PtInRect(wr, screen)) return HTNOWHERE;
  Point q{screen.x - wr.left, screen.y - wr.top};
  if (PtInRect(r->client, q)) return HTCLIENT;
  if (int bar = ncScrollHitTest(r, q)) return bar;
  int w = wr.width(), h = wr.height();
  if (r->style & WS_THICKFRAME) {
    const int f = 4, corner = 8;
    bool left = q.x < f, right = q.x >= w - f, top = q.y < f, bottom = q.y >= h - f;
    bool nearLeft = q.x < corner, nearRight = q.x >= w - corner;
    bool nearTop = q.y < corner, nearBottom = q.y >= h - corner;
    if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
    if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
    if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
    if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  if ((r->style & WS_CAPTION) == WS_CAPTION && q.y < r->client.top) {
    int capH = (r->exStyle & WS_EX_TOOLWINDOW) ? 15 : 19;
    if ((r->style & WS_SYSMENU) && q.x >= w - 3 - capH) return HTCLOSE;
    return HTCAPTION;
  }
  return HTBORDER;
}

}  // namespace

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = rec(hwnd);
  if (!r) return 0;
  if (r->ncBar >= 0 || ((r->style & (WS_HSCROLL | WS_VSCROLL)) &&
                        (msg == WM_NCLBUTTONDOWN || msg == WM_NCLBUTTONDBLCLK))) {
    LRESULT result = 0;
    if (ncScrollMessage(hwnd, msg, wParam, lParam, &result)) return result;
    if (!(r = rec(hwnd))) return 0;
  }
  switch (msg) {
    case WM_NCCREATE:
      return 1;
    case WM_NCCALCSIZE: {
      Rect* rc = reinterpret_cast<Rect*>(lParam);
      if (!rc) return 0;
      if (r->style & WS_MINIMIZE) {  // a minimised window has no client area
        rc->right = rc->left;
        rc->bottom = rc->top;
        return 0;
      }
      Rect inner = *rc;
      Rect m{0, 0, 0, 0};
      Rect probe{0, 0, 0, 0};
      AdjustWindowRectEx(&probe, r->style, false, r->exStyle);
      m = {-probe.left, -probe.top, probe.right, probe.bottom};
      inner.left += m.left;
      inner.top += m.top;
      inner.right -= m.right;
      inner.bottom -= m.bottom;
      if (inner.right < inner.left) inner.right = inner.left;
      if (inner.bottom < inner.top) inner.bottom = inner.top;
      *rc = inner;
      return 0;
    }
    case WM_NCHITTEST:
      return hitTest(r, Point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT:
      drawFrame(r);
      return 0;
    case WM_NCACTIVATE:
      r->frameInvalid = r->client != Rect{0, 0, r->rect.width(), r->rect.height()};
      wakePump();
      return 1;
    case WM_SETTEXT:
      r->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      if (!r->parent) {
        r->frameInvalid = (r->style & WS_CAPTION) == WS_CAPTION;
        syncHost(r);
      }
      return 1;
    case WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(lParam);
      if (!out || wParam == 0) return 0;
      std::size_t n = std::min<std::size_t>(wParam - 1, r->text.size());
      std::memcpy(out, r->text.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(r->text.size());
    case WM_SETFONT:
      r->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(r->font);
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      if (!dc || !r->classBackground) return 0;
      Rect box;
      dc->clipBox(&box);
      dc->fillRect(box, r->classBackground);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      const WINDOWPOS* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!wp) return 0;
      if (!(wp->flags & SWP_NOMOVE))
        SendMessage(hwnd, WM_MOVE, 0,
                    MAKELPARAM(r->rect.left + r->client.left, r->rect.top + r->client.top));
      if ((r = rec(hwnd)) && !(wp->flags & SWP_NOSIZE)) {
        WPARAM kind = (r->style & WS_MAXIMIZE)   ? SIZE_MAXIMIZED
                      : (r->style & WS_MINIMIZE) ? SIZE_MINIMIZED
                                                 : SIZE_RESTORED;
        SendMessage(hwnd, WM_SIZE, kind, MAKELPARAM(r->client.width(), r->client.height()));
      }
      return 0;
    }
    case WM_GETMINMAXINFO:
      return 0;  // the sender filled in the defaults
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessage(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
        case SC_MOVE:
        case SC_SIZE:
          startFrameDrag(hwnd, wParam, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
          break;
        default:
          break;
      }
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !(r->style & WS_MINIMIZE) &&
          !(ws.focus && IsChild(hwnd, ws.focus)))
        SetFocus(hwnd);
      return 0;
    case WM_SETCURSOR: {
      if (HWND p = r->parent; p && (r->style & WS_CHILD)) {
        if (SendMessage(p, WM_SETCURSOR, wParam, lParam)) return 1;
        if (!(r = rec(hwnd))) return 0;
      }
      int hit = static_cast<std::int16_t>(LOWORD(static_cast<WPARAM>(lParam)));
      if (hit == HTCLIENT) {
        if (r->classCursor) SetCursor(r->classCursor);
      } else if (hit == HTLEFT || hit == HTRIGHT) {
        SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
      } else if (hit == HTTOP || hit == HTBOTTOM) {
        SetCursor(LoadCursor(nullptr, IDC_SIZENS));
      } else if (hit == HTTOPLEFT || hit == HTBOTTOMRIGHT) {
        SetCursor(LoadCursor(nullptr, IDC_SIZENWSE));
      } else if (hit == HTTOPRIGHT || hit == HTBOTTOMLEFT) {
        SetCursor(LoadCursor(nullptr, IDC_SIZENESW));
      } else {
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
      }
      return 0;
    }
    case WM_MOUSEACTIVATE: {
      // The parent may answer for its child; otherwise clicks in the frame
      // and client activate, clicks nowhere do not.
      if (HWND p = r->parent; p && (r->style & WS_CHILD)) {
        if (LRESULT answer = SendMessage(p, WM_MOUSEACTIVATE, wParam, lParam)) return answer;
        if (!(r = rec(hwnd))) return MA_NOACTIVATE;
      }
      if (WindowRecord* top = rec(GetAncestorTopLevel(hwnd));
          top && (top->exStyle & WS_EX_NOACTIVATE))
        return MA_NOACTIVATE;
      int hit = static_cast<std::int16_t>(LOWORD(static_cast<WPARAM>(lParam)));
      return hit >= HTCLIENT ? MA_ACTIVATE : MA_NOACTIVATE;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      if (r->parent && (r->style & WS_CHILD)) return SendMessage(r->parent, msg, wParam, lParam);
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR: {
      if (HDC dc = reinterpret_cast<HDC>(wParam)) {
        dc->setBkColor(GetSysColor(COLOR_BTNFACE));
        dc->setTextColor(GetSysColor(COLOR_WINDOWTEXT));
      }
      static auto face = Brush::solid(GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(face.get());
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      if (HDC dc = reinterpret_cast<HDC>(wParam)) {
        dc->setBkColor(GetSysColor(COLOR_WINDOW));
        dc->setTextColor(GetSysColor(COLOR_WINDOWTEXT));
      }
      static auto window = Brush::solid(GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(window.get());
    }
    case WM_CANCELMODE:
      if (ws.capture == hwnd) ReleaseCapture();
      return 0;
    case WM_NCLBUTTONDOWN: {
      int hit = static_cast<int>(wParam);
      bool sizable = (r->style & WS_THICKFRAME) && !(r->style & (WS_MAXIMIZE | WS_MINIMIZE));
      if (hit == HTCLOSE) {
        SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      } else if (r->parent || (r->style & WS_MAXIMIZE)) {
        return 0;
      } else if (hit == HTCAPTION) {
        SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE | static_cast<WPARAM>(HTCAPTION), lParam);
      } else if (sizable && hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
        SendMessage(hwnd, WM_SYSCOMMAND, SC_SIZE | static_cast<WPARAM>(hit - HTLEFT + 1), lParam);
      }
      return 0;
    }
    case WM_NCLBUTTONDBLCLK:
      if (wParam == HTCAPTION && (r->style & WS_MAXIMIZEBOX) && !r->parent)
        ShowWindow(hwnd, (r->style & WS_MAXIMIZE) ? SW_RESTORE : SW_MAXIMIZE);
      return 0;
    default:
      return 0;
  }
}

namespace {

LRESULT ctlColor(HWND hwnd, UINT msg, HDC dc) {
  WindowRecord* r = rec(hwnd);
  if (!r || !r->parent) return 0;
  return SendMessage(r->parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd));
}

void notifyParent(HWND hwnd, unsigned code);
}  // namespace

LRESULT buttonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT staticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {
void notifyParent(HWND hwnd, unsigned code) {
  WindowRecord* r = rec(hwnd);
  if (r && r->parent)
    SendMessage(r->parent, WM_COMMAND, MAKEWPARAM(r->id, static_cast<int>(code)),
                reinterpret_cast<LPARAM>(hwnd));
}

}  // namespace

LRESULT buttonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = rec(hwnd);
  if (!r) return 0;
  DWORD type = r->style & BS_TYPEMASK;
  bool checkable = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                   type == BS_AUTORADIOBUTTON;
  switch (msg) {
    case WM_GETDLGCODE:
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    case BM_GETCHECK:
      return r->checkState & 3;
    case BM_SETCHECK:
      r->checkState = (r->checkState & ~3u) | (static_cast<unsigned>(wParam) & 3);
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    case BM_GETSTATE:
      return r->checkState;
    case BM_SETSTATE:
      r->checkState = wParam ? (r->checkState | BST_PUSHED) : (r->checkState & ~BST_PUSHED);
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    case BM_SETSTYLE:
      r->style = (r->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF);
      if (lParam) InvalidateRect(hwnd, nullptr, true);
      return 0;
    case BM_CLICK:
    case WM_LBUTTONUP:
      if (msg == WM_LBUTTONUP) {
        bool pushed = r->checkState & BST_PUSHED;
        if (WindowSystem::get().capture == hwnd) ReleaseCapture();
        if (!(r = rec(hwnd))) return 0;
        r->checkState &= ~BST_PUSHED;
        InvalidateRect(hwnd, nullptr, false);
        Rect c;
        GetClientRect(hwnd, &c);
        if (!pushed || !PtInRect(c, Point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) return 0;
      }
      if (type == BS_AUTOCHECKBOX) r->checkState ^= BST_CHECKED;
      if (type == BS_AUTORADIOBUTTON) r->checkState |= BST_CHECKED;
      notifyParent(hwnd, BN_CLICKED);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (msg == WM_LBUTTONDBLCLK && (type == BS_RADIOBUTTON || type == BS_OWNERDRAW))
        notifyParent(hwnd, BN_DOUBLECLICKED);
      SetFocus(hwnd);
      SetCapture(hwnd);
      if ((r = rec(hwnd))) r->checkState |= BST_PUSHED;
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    case WM_CAPTURECHANGED:
      r->checkState &= ~BST_PUSHED;
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    case WM_SETTEXT:
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      LRESULT res = DefWindowProc(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, true);
      return res;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (!dc) return 0;
      Rect c;
      GetClientRect(hwnd, &c);
      if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(r->id);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = ((r->checkState & BST_PUSHED) ? ODS_SELECTED : 0) |
                        ((r->style & WS_DISABLED) ? ODS_DISABLED : 0) |
                        (WindowSystem::get().focus == hwnd ? ODS_FOCUS : 0);
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = c;
        if (r->parent)
          SendMessage(r->parent, WM_DRAWITEM, static_cast<WPARAM>(r->id),
                      reinterpret_cast<LPARAM>(&dis));
      } else {
        HBRUSH brush = reinterpret_cast<HBRUSH>(ctlColor(hwnd, WM_CTLCOLORBTN, dc));
        if (!rec(hwnd)) return 0;
        dc->fillRect(c, brush ? brush : stockBrush(StockObject::LtGrayBrush));
        dc->selectFont(fontOf(r));
        dc->setBkMode(BkMode::Transparent);
        dc->setTextColor((r->style & WS_DISABLED) ? GetSysColor(COLOR_BTNSHADOW) : 0);
        Rect t = c;
        if (type == BS_GROUPBOX) {
          // A frame whose top edge runs through the caption at its top left.
          Rect m{0, 0, 0, 0};
          dc->drawText(r->text.empty() ? std::string("X") : r->text, &m,
                       DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
          Rect frame = c;
          frame.top += m.height() / 2;
          dc->frameRect(frame, stockBrush(StockObject::BlackBrush));
          if (!r->text.empty()) {
            Rect caption{c.left + 6, c.top, c.left + 10 + m.width(), c.top + m.height()};
            dc->fillRect(caption, brush ? brush : stockBrush(StockObject::LtGrayBrush));
            caption.left += 2;
            dc->drawText(r->text, &caption, DT_LEFT | DT_SINGLELINE);
          }
        } else if (checkable) {
          Rect box{c.left, c.top + (c.height() - 13) / 2, c.left + 13,
                   c.top + (c.height() + 13) / 2};
          dc->fillSolidRect(box, GetSysColor(COLOR_WINDOW));
          dc->frameRect(box, stockBrush(StockObject::BlackBrush));
          if (r->checkState & BST_CHECKED) {
            Rect mark = box;
            InflateRect(&mark, -3, -3);
            dc->fillSolidRect(mark, 0);
          }
          t.left = box.right + 4;
          dc->drawText(r->text, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        } else {
          dc->frameRect(c, stockBrush(StockObject::BlackBrush));
          if (type == BS_DEFPUSHBUTTON) {
            Rect in = c;
            InflateRect(&in, -1, -1);
            dc->frameRect(in, stockBrush(StockObject::BlackBrush));
          }
          if (r->checkState & BST_PUSHED) OffsetRect(&t, 1, 1);
          dc->drawText(r->text, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
          if (WindowSystem::get().focus == hwnd) {
            Rect f = c;
            InflateRect(&f, -3, -3);
            dc->drawFocusRect(f);
          }
        }
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

LRESULT staticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = rec(hwnd);
  if (!r) return 0;
  switch (msg) {
    case WM_NCHITTEST:
      if (!(r->style & SS_NOTIFY)) return HTTRANSPARENT;
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case STM_SETICON: {
      Icon* old = r->staticIcon;
      r->staticIcon = reinterpret_cast<Icon*>(wParam);
      InvalidateRect(hwnd, nullptr, true);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(r->staticIcon);
    case WM_SETTEXT:
    case WM_ENABLE: {
      LRESULT res = DefWindowProc(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, true);
      return res;
    }
    case WM_LBUTTONDOWN:
      if (r->style & SS_NOTIFY) notifyParent(hwnd, 0);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (!dc) return 0;
      Rect c;
      GetClientRect(hwnd, &c);
      HBRUSH brush = reinterpret_cast<HBRUSH>(ctlColor(hwnd, WM_CTLCOLORSTATIC, dc));
      if (!(r = rec(hwnd))) return 0;
      dc->fillRect(c, brush ? brush : stockBrush(StockObject::LtGrayBrush));
      dc->selectFont(fontOf(r));
      dc->setBkMode(BkMode::Transparent);
      DWORD align = r->style & 3;
      // SS_LEFTNOWORDWRAP keeps one line and clips what does not fit.
      const bool oneLine = (r->style & SS_TYPEMASK) == SS_LEFTNOWORDWRAP;
      unsigned fmt = (oneLine ? DT_SINGLELINE : DT_WORDBREAK) |
                     (!oneLine && align == SS_CENTER ? DT_CENTER : 0) |
                     (!oneLine && align == SS_RIGHT ? DT_RIGHT : 0);
      dc->drawText(r->text, &c, fmt);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

namespace {

// The edit class keeps its text with a selection [selStart, selEnd) in byte
// offsets (the caret sits at selEnd) and a horizontal scroll offset in
// pixels. It measures with its font on a window DC. A multi-line edit
// (ES_MULTILINE) breaks its text at '\n' (a '\r' before it is not drawn),
// shows the lines from its first visible line down and keeps vertical
// scroll information in lines.
constexpr int kEditMargin = 1;
constexpr DWORD kEditMultiLine = 0x4;  // ES_MULTILINE

bool editMulti(const WindowRecord* r) { return (r->style & kEditMultiLine) != 0; }

// The byte offsets at which the lines begin (one line for a single-line edit).
std::vector<int> editLineStarts(const WindowRecord* r) {
  std::vector<int> starts{0};
  if (!editMulti(r)) return starts;
  for (size_t i = 0; i < r->text.size(); ++i)
    if (r->text[i] == '\n') starts.push_back(static_cast<int>(i + 1));
  return starts;
}

// Line i's end: before its line break.
int editLineEnd(const WindowRecord* r, const std::vector<int>& starts, size_t i) {
  int end = i + 1 < starts.size() ? starts[i + 1] - 1 : static_cast<int>(r->text.size());
  if (end > starts[i] && r->text[static_cast<size_t>(end - 1)] == '\r') --end;
  return end;
}

// The line that holds byte offset n.
size_t editLineOf(const std::vector<int>& starts, int n) {
  return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), n) - starts.begin() - 1);
}

int editMeasure(WindowRecord* r, std::string_view text) {
  if (text.empty()) return 0;
  HDC dc = GetDC(r->handle);
  if (!dc) return 0;
  dc->selectFont(fontOf(r));
  const int w = dc->textExtent(text).cx;
  ReleaseDC(r->handle, dc);
  return w;
}

int editLineHeight(WindowRecord* r) {
  HDC dc = GetDC(r->handle);
  if (!dc) return 1;
  dc->selectFont(fontOf(r));
  const int h = dc->textMetrics().tmHeight;
  ReleaseDC(r->handle, dc);
  return std::max(1, h);
}

// The whole lines a multi-line edit shows.
int editVisibleLines(WindowRecord* r) {
  Rect c;
  GetClientRect(r->handle, &c);
  return std::max(1, (c.height() - 2 * kEditMargin) / editLineHeight(r));
}

int editMaxTop(WindowRecord* r) {
  const int lines = static_cast<int>(editLineStarts(r).size());
  return std::max(0, lines - editVisibleLines(r));
}

int clampIndex(const WindowRecord* r, int i) {
  return std::clamp(i, 0, static_cast<int>(r->text.size()));
}

// Text widths of the first n bytes, measured with the edit's font (in a
// multi-line edit, from the start of n's line).
int editTextWidth(WindowRecord* r, int n) {
  if (n <= 0) return 0;
  if (editMulti(r)) {
    const std::vector<int> starts = editLineStarts(r);
    const size_t line = editLineOf(starts, n);
    const int end = std::min(n, editLineEnd(r, starts, line));
    return editMeasure(r, std::string_view(r->text).substr(
                              static_cast<size_t>(starts[line]),
                              static_cast<size_t>(std::max(0, end - starts[line]))));
  }
  HDC dc = GetDC(r->handle);
  if (!dc) return 0;
  dc->selectFont(fontOf(r));
  const int w = dc->textExtent(std::string_view(r->text).substr(0, static_cast<size_t>(n))).cx;
  ReleaseDC(r->handle, dc);
  return w;
}

// The width of the widest line.
int editTextExtent(WindowRecord* r) {
  if (!editMulti(r)) return editTextWidth(r, static_cast<int>(r->text.size()));
  const std::vector<int> starts = editLineStarts(r);
  int widest = 0;
  for (size_t i = 0; i < starts.size(); ++i)
    widest = std::max(widest, editMeasure(r, std::string_view(r->text).substr(
                                                 static_cast<size_t>(starts[i]),
                                                 static_cast<size_t>(editLineEnd(r, starts, i) -
                                                                     starts[i]))));
  return widest;
}

// The byte offset nearest to client x (on the line at client y in a
// multi-line edit).
int editIndexAt(WindowRecord* r, int x, int y = 0) {
  const int target = x - kEditMargin + r->editScroll;
  int first = 0, last = static_cast<int>(r->text.size());
  if (editMulti(r)) {
    const std::vector<int> starts = editLineStarts(r);
    const int line = std::clamp(r->editTop + (y - kEditMargin) / editLineHeight(r), 0,
                                static_cast<int>(starts.size()) - 1);
    first = starts[static_cast<size_t>(line)];
    last = editLineEnd(r, starts, static_cast<size_t>(line));
  }
  int best = first, bestDistance = std::abs(target);
  for (int i = first + 1; i <= last; ++i) {
    const int d = std::abs(editTextWidth(r, i) - target);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

int editRoom(WindowRecord* r) {
  Rect c;
  GetClientRect(r->handle, &c);
  return std::max(0, c.width() - 2 * kEditMargin - 1);
}

// The edit's own horizontal scroll information follows its text: the
// range is the text width, the page the visible width, the position the
// scrolled-away pixels (read by owners that show bars of their own). A
// multi-line edit's vertical information counts lines: the range the
// lines, the page the visible lines, the position the first visible line.
void editSyncScrollInfo(WindowRecord* r) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = editTextExtent(r);
  si.nPage = static_cast<UINT>(editRoom(r) + 1);
  si.nPos = r->editScroll;
  SetScrollInfo(r->handle, SB_HORZ, &si, false);
  if (!editMulti(r)) return;
  SCROLLINFO v;
  v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  v.nMin = 0;
  v.nMax = static_cast<int>(editLineStarts(r).size()) - 1;
  v.nPage = static_cast<UINT>(editVisibleLines(r));
  v.nPos = r->editTop;
  SetScrollInfo(r->handle, SB_VERT, &v, false);
}

void editScrollToCaret(WindowRecord* r) {
  const int room = editRoom(r);
  const int caret = editTextWidth(r, r->selEnd);
  if (caret - r->editScroll > room) r->editScroll = caret - room;
  if (caret < r->editScroll) r->editScroll = caret;
  if (r->editScroll < 0) r->editScroll = 0;
  if (editMulti(r)) {
    const int line = static_cast<int>(editLineOf(editLineStarts(r), r->selEnd));
    const int visible = editVisibleLines(r);
    if (line >= r->editTop + visible) r->editTop = line - visible + 1;
    if (line < r->editTop) r->editTop = line;
  }
  editSyncScrollInfo(r);
}

// WM_HSCROLL: lines of 8 pixels, pages of the visible width, the thumb.
void editScrolled(WindowRecord* r, WPARAM wParam) {
  const int room = editRoom(r), width = editTextExtent(r);
  int x = r->editScroll;
  switch (LOWORD(wParam)) {
    case SB_LINELEFT: x -= 8; break;
    case SB_LINERIGHT: x += 8; break;
    case SB_PAGELEFT: x -= room; break;
    case SB_PAGERIGHT: x += room; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: x = static_cast<int>(HIWORD(wParam)); break;
    case SB_LEFT: x = 0; break;
    case SB_RIGHT: x = width; break;
    default: return;
  }
  r->editScroll = std::clamp(x, 0, std::max(0, width - room));
  editSyncScrollInfo(r);
  InvalidateRect(r->handle, nullptr, true);
}

// WM_VSCROLL of a multi-line edit: lines, pages of the visible lines, the
// thumb; the first line shown stays within the text.
void editScrolledVertically(WindowRecord* r, WPARAM wParam) {
  const int visible = editVisibleLines(r);
  int top = r->editTop;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= visible; break;
    case SB_PAGEDOWN: top += visible; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: top = static_cast<int>(HIWORD(wParam)); break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = editMaxTop(r); break;
    default: return;
  }
  r->editTop = std::clamp(top, 0, editMaxTop(r));
  editSyncScrollInfo(r);
  InvalidateRect(r->handle, nullptr, true);
}

void editSetSel(WindowRecord* r, int start, int end) {
  r->selStart = clampIndex(r, start);
  r->selEnd = clampIndex(r, end);
  InvalidateRect(r->handle, nullptr, false);
}

// Replaces the selection with text (a user edit): EN_UPDATE before the
// window shows it, EN_CHANGE after.
void editReplaceSelection(HWND hwnd, WindowRecord* r, const std::string& text) {
  const int a = std::min(r->selStart, r->selEnd), b = std::max(r->selStart, r->selEnd);
  r->text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), text);
  r->selStart = r->selEnd = r->selAnchor = a + static_cast<int>(text.size());
  editScrollToCaret(r);
  notifyParent(hwnd, EN_UPDATE);
  if (!(r = rec(hwnd))) return;
  InvalidateRect(hwnd, nullptr, true);
  notifyParent(hwnd, EN_CHANGE);
}

// The start of the UTF-8 character before (or the end of the one at) i.
int prevChar(const std::string& t, int i) {
  if (i <= 0) return 0;
  --i;
  while (i > 0 && (static_cast<unsigned char>(t[static_cast<size_t>(i)]) & 0xC0) == 0x80) --i;
  return i;
}
int nextChar(const std::string& t, int i) {
  const int n = static_cast<int>(t.size());
  if (i >= n) return n;
  ++i;
  while (i < n && (static_cast<unsigned char>(t[static_cast<size_t>(i)]) & 0xC0) == 0x80) ++i;
  return i;
}

}  // namespace

LRESULT editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = rec(hwnd);
  if (!r) return 0;
  const bool readOnly = (r->style & ES_READONLY) != 0;
  switch (msg) {
    case WM_HSCROLL:
      editScrolled(r, wParam);
      return 0;
    case WM_VSCROLL:
      if (!editMulti(r)) return DefWindowProc(hwnd, msg, wParam, lParam);
      editScrolledVertically(r, wParam);
      return 0;
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(editLineStarts(r).size());
    case EM_GETFIRSTVISIBLELINE:
      return editMulti(r) ? r->editTop : 0;
    case EM_LINESCROLL:
      if (!editMulti(r)) return 0;
      r->editTop = std::clamp(r->editTop + static_cast<int>(static_cast<std::int32_t>(lParam)), 0,
                              editMaxTop(r));
      editSyncScrollInfo(r);
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT: {
      // Text set by the program: the caret goes to the start and no EN_CHANGE
      // is sent (only the user's edits send it).
      LRESULT res = DefWindowProc(hwnd, msg, wParam, lParam);
      if (!(r = rec(hwnd))) return res;
      r->selStart = r->selEnd = r->selAnchor = r->editScroll = r->editTop = 0;
      editSyncScrollInfo(r);
      InvalidateRect(hwnd, nullptr, true);
      return res;
    }
    case EM_SETSEL: {
      // start -1 removes the selection; end -1 means the end of the text.
      const int n = static_cast<int>(r->text.size());
      int start = static_cast<int>(static_cast<std::int32_t>(wParam));
      int end = static_cast<int>(static_cast<std::int32_t>(lParam));
      if (start == -1) {
        editSetSel(r, r->selEnd, r->selEnd);
      } else {
        if (end < 0) end = n;
        if (start < 0) start = n;
        editSetSel(r, start, end);
      }
      r->selAnchor = r->selStart;
      return 0;
    }
    case EM_GETSEL: {
      const int a = std::min(r->selStart, r->selEnd), b = std::max(r->selStart, r->selEnd);
      if (auto* out = reinterpret_cast<DWORD*>(wParam)) *out = static_cast<DWORD>(a);
      if (auto* out = reinterpret_cast<DWORD*>(lParam)) *out = static_cast<DWORD>(b);
      return MAKELPARAM(a, b);
    }
    case EM_SCROLLCARET:
      editScrollToCaret(r);
      InvalidateRect(hwnd, nullptr, false);
      return 1;
    case EM_SETREADONLY:
      r->style = wParam ? (r->style | ES_READONLY) : (r->style & ~ES_READONLY);
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    case WM_CHAR: {
      if (readOnly) return 0;
      if (wParam == VK_BACK) {
        if (r->selStart == r->selEnd) r->selStart = prevChar(r->text, r->selEnd);
        if (r->selStart == r->selEnd) return 0;
        editReplaceSelection(hwnd, r, "");
        return 0;
      }
      if (wParam == VK_RETURN && editMulti(r)) {
        editReplaceSelection(hwnd, r, "\n");
        return 0;
      }
      if (wParam < 0x20 || wParam == 0x7F) return 0;
      std::string ch;
      plat::appendUtf8(ch, static_cast<char32_t>(static_cast<unsigned>(wParam)));
      editReplaceSelection(hwnd, r, ch);
      return 0;
    }
    case WM_KEYDOWN: {
      const bool shift = GetKeyState(VK_SHIFT) < 0;
      int caret = r->selEnd;
      switch (wParam) {
        case VK_LEFT:
          caret = (!shift && r->selStart != r->selEnd) ? std::min(r->selStart, r->selEnd)
                                                       : prevChar(r->text, caret);
          break;
        case VK_RIGHT:
          caret = (!shift && r->selStart != r->selEnd) ? std::max(r->selStart, r->selEnd)
                                                       : nextChar(r->text, caret);
          break;
        case VK_UP:
        case VK_DOWN: {
          // The nearest place on the line above or below.
          if (!editMulti(r)) return 0;
          const std::vector<int> starts = editLineStarts(r);
          const int line = static_cast<int>(editLineOf(starts, caret)) + (wParam == VK_UP ? -1 : 1);
          if (line < 0 || line >= static_cast<int>(starts.size())) return 0;
          const int x = editTextWidth(r, caret) - r->editScroll + kEditMargin;
          caret = editIndexAt(r, x, (line - r->editTop) * editLineHeight(r) + kEditMargin);
          // A line outside the view: place the caret on it directly.
          if (static_cast<int>(editLineOf(starts, caret)) != line) caret = starts[static_cast<size_t>(line)];
          break;
        }
        case VK_HOME:
          caret = 0;
          break;
        case VK_END:
          caret = static_cast<int>(r->text.size());
          break;
        case VK_DELETE:
          if (readOnly) return 0;
          if (r->selStart == r->selEnd) r->selEnd = nextChar(r->text, r->selEnd);
          if (r->selStart != r->selEnd) editReplaceSelection(hwnd, r, "");
          return 0;
        default:
          return 0;
      }
      if (shift) {
        if (r->selStart == r->selEnd) r->selAnchor = r->selStart;
        editSetSel(r, r->selAnchor, caret);
      } else {
        r->selAnchor = caret;
        editSetSel(r, caret, caret);
      }
      editScrollToCaret(r);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      if (!(r = rec(hwnd))) return 0;
      const int at = editIndexAt(r, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if ((wParam & MK_SHIFT) == 0) r->selAnchor = at;
      editSetSel(r, r->selAnchor, at);
      // A capture somebody already holds (a behaviour tracking the pointer)
      // stays theirs.
      r->editOwnCapture = GetCapture() != hwnd;
      if (r->editOwnCapture) SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if ((wParam & MK_LBUTTON) != 0 && GetCapture() == hwnd) {
        editSetSel(r, r->selAnchor, editIndexAt(r, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        editScrollToCaret(r);
      }
      return 0;
    case WM_LBUTTONUP:
      if (r->editOwnCapture) {
        r->editOwnCapture = false;
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      return 0;
    case WM_SETFOCUS:
      InvalidateRect(hwnd, nullptr, false);
      notifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, false);
      notifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (!dc) return 0;
      Rect c;
      GetClientRect(hwnd, &c);
      // The client DC starts at the client area's corner, so a pattern brush
      // with origin (0, 0) lies under the text as the brush's bitmap.
      dc->setBrushOrg({0, 0});
      dc->setBkColor(GetSysColor(COLOR_WINDOW));
      dc->setTextColor(GetSysColor(COLOR_WINDOWTEXT));
      HBRUSH brush = reinterpret_cast<HBRUSH>(ctlColor(hwnd, WM_CTLCOLOREDIT, dc));
      if (!(r = rec(hwnd))) return 0;
      dc->fillRect(c, brush ? brush : stockBrush(StockObject::WhiteBrush));
      dc->selectFont(fontOf(r));
      const TextMetrics tm = dc->textMetrics();
      const int x0 = c.left + kEditMargin - r->editScroll;
      const bool focused = WindowSystem::get().focus == hwnd;
      if (editMulti(r)) {
        // Each visible line with its part of the selection, and the caret.
        const std::vector<int> starts = editLineStarts(r);
        const int a = std::min(r->selStart, r->selEnd), b = std::max(r->selStart, r->selEnd);
        const size_t caretLine = editLineOf(starts, r->selEnd);
        for (size_t i = static_cast<size_t>(r->editTop); i < starts.size(); ++i) {
          const int y = c.top + kEditMargin + (static_cast<int>(i) - r->editTop) * tm.tmHeight;
          if (y >= c.bottom) break;
          const int ls = starts[i], le = editLineEnd(r, starts, i);
          const std::string_view text = std::string_view(r->text).substr(
              static_cast<size_t>(ls), static_cast<size_t>(le - ls));
          dc->textOut(x0, y, text);
          const int ha = std::max(a, ls), hb = std::min(b, le);
          if (focused && ha < hb) {
            const int xa = x0 + editTextWidth(r, ha), xb = x0 + editTextWidth(r, hb);
            dc->fillSolidRect({xa, y, xb, y + tm.tmHeight}, GetSysColor(COLOR_HIGHLIGHT));
            const ColorRef oldText = dc->setTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
            const BkMode oldMode = dc->setBkMode(BkMode::Transparent);
            dc->textOut(xa, y,
                        std::string_view(r->text).substr(static_cast<size_t>(ha),
                                                         static_cast<size_t>(hb - ha)));
            dc->setBkMode(oldMode);
            dc->setTextColor(oldText);
          }
          if (focused && !readOnly && a == b && i == caretLine) {
            const int xc = x0 + editTextWidth(r, r->selEnd);
            dc->fillSolidRect({xc, y, xc + 1, y + tm.tmHeight}, dc->textColor());
          }
        }
        EndPaint(hwnd, &ps);
        return 0;
      }
      const int y0 = c.top + (c.height() - tm.tmHeight) / 2;
      if (r->style & ES_PASSWORD) {
        // One '*' per character; the text itself is never drawn.
        auto masked = [&](int bytes) {
          int count = 0;
          for (int i = 0; i < bytes && i < static_cast<int>(r->text.size()); ++i)
            if ((static_cast<unsigned char>(r->text[static_cast<size_t>(i)]) & 0xC0) != 0x80)
              ++count;
          return std::string(static_cast<size_t>(count), '*');
        };
        dc->textOut(x0, y0, masked(static_cast<int>(r->text.size())));
        if (focused && !readOnly) {
          const int xc = x0 + dc->textExtent(masked(r->selEnd)).cx;
          dc->fillSolidRect({xc, y0, xc + 1, y0 + tm.tmHeight}, dc->textColor());
        }
        EndPaint(hwnd, &ps);
        return 0;
      }
      dc->textOut(x0, y0, r->text);
      const int a = std::min(r->selStart, r->selEnd), b = std::max(r->selStart, r->selEnd);
      if (focused && a != b) {
        const int xa = x0 + editTextWidth(r, a), xb = x0 + editTextWidth(r, b);
        dc->fillSolidRect({xa, y0, xb, y0 + tm.tmHeight}, GetSysColor(COLOR_HIGHLIGHT));
        const ColorRef oldText = dc->setTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        const BkMode oldMode = dc->setBkMode(BkMode::Transparent);
        dc->textOut(
            xa, y0,
            std::string_view(r->text).substr(static_cast<size_t>(a), static_cast<size_t>(b - a)));
        dc->setBkMode(oldMode);
        dc->setTextColor(oldText);
      } else if (focused && !readOnly) {
        const int xc = x0 + editTextWidth(r, r->selEnd);
        dc->fillSolidRect({xc, y0, xc + 1, y0 + tm.tmHeight}, dc->textColor());
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat
