#include "platform/ui/frame/ToolBar.h"

#include <algorithm>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/GdiObjects.h"

namespace plat {

namespace {

// A tool bar button's form of the update: enable and check its state.
class ToolCommandUi : public CommandUi {
 public:
  ToolCommandUi(UINT id, UINT* style) : CommandUi(id), style_(style) {}
  void enable(bool on) override {
    CommandUi::enable(on);
    *style_ = on ? (*style_ & ~TBBS_DISABLED) : (*style_ | TBBS_DISABLED);
    if (!on) *style_ &= ~TBBS_PRESSED;
  }
  void setCheck(int check) override {
    CommandUi::setCheck(check);
    *style_ &= ~(TBBS_CHECKED | TBBS_INDETERMINATE);
    if (check == 1) *style_ |= TBBS_CHECKED;
    if (check == 2) *style_ |= TBBS_INDETERMINATE;
  }
  void setRadio(bool on) override { setCheck(on ? 1 : 0); }
  void setText(const std::string&) override {}  // buttons have no text

 private:
  UINT* style_;
};

}  // namespace

bool ToolBar::create(FrameWindow* frame, DWORD barStyle, UINT id) {
  return createBar(frame, id, barStyle);
}

void ToolBar::setButtons(const std::vector<UINT>& ids) {
  buttons_.clear();
  int image = 0;
  for (UINT id : ids) {
    Button b;
    b.id = id;
    b.style = id == ID_SEPARATOR ? TBBS_SEPARATOR : TBBS_BUTTON;
    b.image = id == ID_SEPARATOR ? -1 : image++;
    buttons_.push_back(b);
  }
  if (dockSite()) dockSite()->recalcLayout();
}

void ToolBar::setSizes(Size button, Size image) {
  button_ = button;
  image_ = image;
  if (dockSite()) dockSite()->recalcLayout();
}

UINT ToolBar::buttonId(int index) const {
  return index >= 0 && index < buttonCount() ? buttons_[static_cast<std::size_t>(index)].id : 0;
}
UINT ToolBar::buttonStyle(int index) const {
  return index >= 0 && index < buttonCount() ? buttons_[static_cast<std::size_t>(index)].style : 0;
}
void ToolBar::setButtonStyle(int index, UINT style) {
  if (index < 0 || index >= buttonCount()) return;
  buttons_[static_cast<std::size_t>(index)].style = style;
  if (hwnd()) InvalidateRect(hwnd(), nullptr, true);
}
int ToolBar::commandToIndex(UINT id) const {
  for (int i = 0; i < buttonCount(); ++i)
    if (buttons_[static_cast<std::size_t>(i)].id == id && id != ID_SEPARATOR) return i;
  return -1;
}
bool ToolBar::itemRect(int index, Rect* r) const {
  if (index < 0 || index >= buttonCount() || !r) return false;
  *r = buttons_[static_cast<std::size_t>(index)].rect;
  return true;
}

Size ToolBar::layout(bool horz, int wrapWidth, bool keep) {
  int grip = (barStyle() & CBRS_GRIPPER) && !isFloating() ? kGripperWidth : 0;
  int x0 = kToolBorder + (horz ? grip : 0), y0 = kToolBorder + (horz ? 0 : grip);
  int x = x0, y = y0, right = x0, bottom = y0 + (horz ? button_.cy : 0);
  std::vector<Rect> rects(buttons_.size());
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    bool sep = buttons_[i].style & TBBS_SEPARATOR;
    if (horz) {
      int w = sep ? kToolSeparator : button_.cx;
      if (wrapWidth > 0 && x > x0 && x + w > wrapWidth - kToolBorder) {
        // A new row; a separator at the break takes no room.
        x = x0;
        y += button_.cy;
        if (sep) {
          rects[i] = {};
          continue;
        }
      }
      rects[i] = {x, y, x + w, y + button_.cy};
      x += w;
      right = std::max(right, x);
      bottom = std::max(bottom, y + button_.cy);
    } else {
      int h = sep ? kToolSeparator : button_.cy;
      rects[i] = {x0, y, x0 + button_.cx, y + h};
      y += h;
      right = std::max(right, x0 + button_.cx);
      bottom = std::max(bottom, y);
    }
  }
  if (keep)
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i].rect = rects[i];
  return {right + kToolBorder, bottom + kToolBorder};
}

Size ToolBar::calcFixedLayout(bool, bool horz) { return layout(horz, 0, true); }

Size ToolBar::calcDynamicLayout(int length, DWORD mode) {
  if (mode & LM_HORZDOCK) return layout(true, 0, true);
  if (mode & LM_VERTDOCK) return layout(false, 0, true);
  Size s;
  if (mode & LM_MRUWIDTH) {
    s = layout(true, mruWidth >= 32767 ? 0 : mruWidth, true);
  } else if (mode & LM_LENGTHY) {
    // The narrowest wrap whose height fits the length.
    Size full = layout(true, 0, false);
    s = full;
    for (int w = button_.cx + 2 * kToolBorder; w <= full.cx; w += button_.cx) {
      Size t = layout(true, w, false);
      if (t.cy <= length) {
        s = t;
        break;
      }
    }
    s = layout(true, s.cx, true);
  } else {
    s = layout(true, std::max(length, button_.cx + 2 * kToolBorder), true);
  }
  if (mode & LM_COMMIT) mruWidth = s.cx;
  return s;
}

void ToolBar::onUpdateCmdUi(FrameWindow* target, bool disableIfNoHandler) {
  bool changed = false;
  for (Button& b : buttons_) {
    if (b.style & TBBS_SEPARATOR) continue;
    UINT before = b.style;
    ToolCommandUi ui(b.id, &b.style);
    ui.doUpdate(target, disableIfNoHandler);
    changed |= before != b.style;
  }
  if (changed && hwnd()) InvalidateRect(hwnd(), nullptr, true);
}

int ToolBar::hitButton(Point p) const {
  for (int i = 0; i < buttonCount(); ++i) {
    const Button& b = buttons_[static_cast<std::size_t>(i)];
    if (!(b.style & TBBS_SEPARATOR) && PtInRect(b.rect, p)) return i;
  }
  return -1;
}

bool ToolBar::hitTestFree(Point client) const { return hitButton(client) < 0; }

LRESULT ToolBar::customDraw(DWORD stage, HDC dc, const Rect& rc, UINT_PTR item, UINT state) {
  if (!dockSite()) return CDRF_DODEFAULT;
  NMCUSTOMDRAW nm;
  nm.hdr.hwndFrom = hwnd();
  nm.hdr.idFrom = barId();
  nm.hdr.code = NM_CUSTOMDRAW;
  nm.dwDrawStage = stage;
  nm.hdc = dc;
  nm.rc = rc;
  nm.dwItemSpec = item;
  nm.uItemState = state;
  return SendMessage(dockSite()->hwnd(), WM_NOTIFY, barId(), reinterpret_cast<LPARAM>(&nm));
}

void ToolBar::drawButton(HDC dc, const Button& b) {
  Rect r = b.rect;
  ColorRef light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
  if (b.style & TBBS_SEPARATOR) {
    if (r.height() > r.width()) {
      int x = (r.left + r.right) / 2;
      dc->fillSolidRect({x - 1, r.top + 2, x, r.bottom - 2}, dark);
      dc->fillSolidRect({x, r.top + 2, x + 1, r.bottom - 2}, light);
    } else {
      int y = (r.top + r.bottom) / 2;
      dc->fillSolidRect({r.left + 2, y - 1, r.right - 2, y}, dark);
      dc->fillSolidRect({r.left + 2, y, r.right - 2, y + 1}, light);
    }
    return;
  }
  bool down = b.style & (TBBS_PRESSED | TBBS_CHECKED);
  bool hot = &b - buttons_.data() == hover_ && !(b.style & TBBS_DISABLED);
  if (b.style & TBBS_CHECKED)
    dc->fillSolidRect({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, 0x00F4F0EC);
  if (down || hot) {
    ColorRef tl = down ? dark : light, br = down ? light : dark;
    dc->fillSolidRect({r.left, r.top, r.right, r.top + 1}, tl);
    dc->fillSolidRect({r.left, r.top, r.left + 1, r.bottom}, tl);
    dc->fillSolidRect({r.left, r.bottom - 1, r.right, r.bottom}, br);
    dc->fillSolidRect({r.right - 1, r.top, r.right, r.bottom}, br);
  }
  if (!strip_ || b.image < 0) return;
  int ix = r.left + (r.width() - image_.cx) / 2 + (down ? 1 : 0);
  int iy = r.top + (r.height() - image_.cy) / 2 + (down ? 1 : 0);
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, strip_);
  BitBlt(dc, ix, iy, image_.cx, image_.cy, mem, b.image * image_.cx, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  if (b.style & TBBS_DISABLED) {
    // Greyed: the picture washed towards the face colour.
    ColorRef face = GetSysColor(COLOR_BTNFACE);
    for (int y = iy; y < iy + image_.cy; ++y)
      for (int x = ix; x < ix + image_.cx; ++x) {
        ColorRef c = dc->getPixel(x, y);
        auto mix = [](unsigned a, unsigned f) { return (a + 3 * f) / 4; };
        ColorRef m = mix(c & 0xFF, face & 0xFF) | (mix((c >> 8) & 0xFF, (face >> 8) & 0xFF) << 8) |
                     (mix((c >> 16) & 0xFF, (face >> 16) & 0xFF) << 16);
        dc->setPixelV(x, y, m);
      }
  }
}

void ToolBar::drawBar(HDC dc, const Rect& client) {
  LRESULT pre = customDraw(CDDS_PREPAINT, dc, client, 0, 0);
  if (pre & CDRF_SKIPDEFAULT) return;
  for (const Button& b : buttons_) {
    if (IsRectEmpty(b.rect)) continue;
    if ((pre & CDRF_NOTIFYITEMDRAW) && !(b.style & TBBS_SEPARATOR)) {
      UINT state = ((b.style & TBBS_PRESSED) ? CDIS_SELECTED : 0) |
                   ((b.style & TBBS_DISABLED) ? CDIS_DISABLED : 0) |
                   ((b.style & TBBS_CHECKED) ? CDIS_CHECKED : 0);
      if (customDraw(CDDS_ITEMPREPAINT, dc, b.rect, b.id, state) & CDRF_SKIPDEFAULT) continue;
    }
    drawButton(dc, b);
  }
  if (pre & CDRF_NOTIFYPOSTPAINT) customDraw(CDDS_POSTPAINT, dc, client, 0, 0);
}

LRESULT ToolBar::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  Point p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  bool dragging = dockContext() && dockContext()->tracking();
  switch (msg) {
    case WM_LBUTTONDOWN: {
      if (dragging) break;
      int i = hitButton(p);
      if (i < 0) break;  // the free area: the bar's drag
      Button& b = buttons_[static_cast<std::size_t>(i)];
      if (b.style & TBBS_DISABLED) return 0;
      pressed_ = i;
      b.style |= TBBS_PRESSED;
      SetCapture(hwnd());
      InvalidateRect(hwnd(), &b.rect, true);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (dragging || pressed_ < 0) break;
      int i = pressed_;
      pressed_ = -1;
      if (GetCapture() == hwnd()) ReleaseCapture();
      Button& b = buttons_[static_cast<std::size_t>(i)];
      b.style &= ~TBBS_PRESSED;
      InvalidateRect(hwnd(), nullptr, true);
      if (hitButton(p) == i && !(b.style & TBBS_DISABLED)) {
        if (b.style & TBBS_CHECKBOX) b.style ^= TBBS_CHECKED;
        UINT id = b.id;
        if (dockSite())
          SendMessage(dockSite()->hwnd(), WM_COMMAND, MAKEWPARAM(static_cast<int>(id), BN_CLICKED),
                      reinterpret_cast<LPARAM>(hwnd()));
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (dragging) break;
      int i = hitButton(p);
      if (pressed_ >= 0) {
        Button& b = buttons_[static_cast<std::size_t>(pressed_)];
        UINT was = b.style;
        if (i == pressed_)
          b.style |= TBBS_PRESSED;
        else
          b.style &= ~TBBS_PRESSED;
        if (was != b.style) InvalidateRect(hwnd(), nullptr, true);
      }
      if (i != hover_) {
        hover_ = i;
        tip_.clear();
        InvalidateRect(hwnd(), nullptr, true);
        if (barStyle() & CBRS_TOOLTIPS) {
          if (i >= 0)
            SetTimer(hwnd(), kToolTipTimer, kToolTipDelayMs);
          else
            KillTimer(hwnd(), kToolTipTimer);
        }
        if ((barStyle() & CBRS_FLYBY) && dockSite()) {
          if (i >= 0)
            dockSite()->setMessageText(buttons_[static_cast<std::size_t>(i)].id);
          else
            dockSite()->setMessageText(AFX_IDS_IDLEMESSAGE);
        }
      }
      break;
    }
    case WM_TIMER:
      if (wParam == kToolTipTimer) {
        KillTimer(hwnd(), kToolTipTimer);
        if (hover_ >= 0 && dockSite()) {
          NMTTDISPINFO info;
          info.hdr.hwndFrom = hwnd();
          info.hdr.idFrom = buttons_[static_cast<std::size_t>(hover_)].id;
          info.hdr.code = TTN_NEEDTEXT;
          SendMessage(dockSite()->hwnd(), WM_NOTIFY, info.hdr.idFrom,
                      reinterpret_cast<LPARAM>(&info));
          tip_ = info.text;
        }
        return 0;
      }
      break;
    case WM_CAPTURECHANGED:
      if (pressed_ >= 0 && reinterpret_cast<HWND>(lParam) != hwnd()) {
        buttons_[static_cast<std::size_t>(pressed_)].style &= ~TBBS_PRESSED;
        pressed_ = -1;
        InvalidateRect(hwnd(), nullptr, true);
      }
      break;
    default:
      break;
  }
  return ControlBar::windowProc(msg, wParam, lParam);
}

}  // namespace plat
