#include "platform/ui/frame/StatusBar.h"

#include <algorithm>

#include "platform/ui/frame/FrameLog.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/GdiObjects.h"

namespace plat {

bool StatusBar::create(FrameWindow* frame, DWORD barStyle, UINT id) {
  // The frame's layout places the bar: the class must not place itself.
  return createBar(frame, id, barStyle, WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NOPARENTALIGN,
                   "msctls_statusbar32");
}

int StatusBar::textWidth(const std::string& text) const {
  HDC dc = GetDC(hwnd());
  if (!dc) return 0;
  HFONT font = reinterpret_cast<HFONT>(SendMessage(hwnd(), WM_GETFONT, 0, 0));
  dc->selectFont(font ? font : stockFont(StockObject::DefaultGuiFont));
  Size s{0, 0};
  GetTextExtentPoint32(dc, text, &s);
  ReleaseDC(hwnd(), dc);
  return s.cx;
}

bool StatusBar::setIndicators(const std::vector<UINT>& ids) {
  if (ids.empty() || static_cast<int>(ids.size()) > kStatusBarMaxParts) {
    frameLog(LogLevel::Warning, "a status bar needs 1 to 256 panes");
    return false;
  }
  panes_.clear();
  for (UINT id : ids) {
    Pane p;
    p.id = id;
    if (id != ID_SEPARATOR) {
      std::string t = resourceTitle(id);
      p.width = textWidth(t) + kStatusPaneMargin;
      p.text = t;
    } else {
      p.width = 100;
    }
    panes_.push_back(p);
  }
  applyParts();
  for (int i = 0; i < paneCount(); ++i) setPaneText(i, panes_[static_cast<std::size_t>(i)].text);
  return true;
}

void StatusBar::setPaneInfo(int index, UINT id, UINT style, int width) {
  if (index < 0 || index >= paneCount()) return;
  Pane& p = panes_[static_cast<std::size_t>(index)];
  p.id = id;
  p.style = style;
  p.width = std::max(0, width);
  applyParts();
  setPaneText(index, p.text);
}

void StatusBar::getPaneInfo(int index, UINT* id, UINT* style, int* width) const {
  if (index < 0 || index >= paneCount()) return;
  const Pane& p = panes_[static_cast<std::size_t>(index)];
  if (id) *id = p.id;
  if (style) *style = p.style;
  if (width) *width = p.width;
}

UINT StatusBar::paneStyle(int index) const {
  return index >= 0 && index < paneCount() ? panes_[static_cast<std::size_t>(index)].style : 0;
}

void StatusBar::setPaneStyle(int index, UINT style) {
  if (index < 0 || index >= paneCount()) return;
  panes_[static_cast<std::size_t>(index)].style = style;
  applyParts();
  setPaneText(index, panes_[static_cast<std::size_t>(index)].text);
}

bool StatusBar::setPaneText(int index, const std::string& text, bool update) {
  if (index < 0 || index >= paneCount()) return false;
  Pane& p = panes_[static_cast<std::size_t>(index)];
  p.text = text;
  UINT kind = p.style & (SBT_POPOUT | SBT_NOBORDERS);
  std::string shown = (p.style & SBPS_DISABLED) ? std::string() : text;
  LRESULT ok = SendMessage(hwnd(), SB_SETTEXT, static_cast<WPARAM>(index) | kind,
                           reinterpret_cast<LPARAM>(shown.c_str()));
  if (update) UpdateWindow(hwnd());
  return ok != 0;
}

std::string StatusBar::paneText(int index) const {
  return index >= 0 && index < paneCount() ? panes_[static_cast<std::size_t>(index)].text : "";
}

bool StatusBar::getItemRect(int index, Rect* r) const {
  if (index < 0 || index >= paneCount() || !r) return false;
  return SendMessage(hwnd(), SB_GETRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(r)) !=
         0;
}

void StatusBar::applyParts() {
  if (!hwnd() || panes_.empty()) return;
  Rect c;
  GetClientRect(hwnd(), &c);
  int fixed = 0, stretch = -1;
  for (int i = 0; i < paneCount(); ++i) {
    const Pane& p = panes_[static_cast<std::size_t>(i)];
    if ((p.style & SBPS_STRETCH) && stretch < 0)
      stretch = i;
    else
      fixed += p.width + kStatusBarGap;
  }
  int stretchWidth = std::max(0, c.width() - fixed - kStatusBarGap);
  std::vector<int> edges;
  int x = 0;
  for (int i = 0; i < paneCount(); ++i) {
    const Pane& p = panes_[static_cast<std::size_t>(i)];
    x += (i == stretch ? stretchWidth : p.width) + kStatusBarGap;
    edges.push_back(i == paneCount() - 1 && stretch < 0 ? x : x);
  }
  SendMessage(hwnd(), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

Size StatusBar::calcFixedLayout(bool, bool) { return {32767, kStatusBarHeight}; }

LRESULT StatusBar::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
    case WM_ERASEBKGND:
      // The class draws the panes.
      return CommandWindow::windowProc(msg, wParam, lParam);
    case WM_SIZE: {
      LRESULT res = ControlBar::windowProc(msg, wParam, lParam);
      applyParts();
      return res;
    }
    case WM_SETTEXT:
      if (!panes_.empty())
        panes_.front().text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      break;
    default:
      break;
  }
  return ControlBar::windowProc(msg, wParam, lParam);
}

}  // namespace plat
