#include "transport/ColoredFrame.h"

#include <array>

#include "controls/BeautyDialog.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"

using namespace plat;

namespace {

// Grey, the transport's blue, green, amber, the steel blue of the dialogs,
// red, violet, dark grey.
constexpr std::array<ColorRef, 8> kFrameColors = {
    RGB(128, 128, 128), RGB(38, 92, 160), RGB(52, 140, 84),  RGB(200, 140, 30),
    RGB(70, 110, 150),  RGB(176, 48, 48), RGB(120, 72, 160), RGB(72, 72, 76)};

}  // namespace

CColoredFrame::~CColoredFrame() {
  if (IsWindow(hwnd())) detachBehavior(hwnd(), this);
}

ColorRef CColoredFrame::FrameColor(int index) {
  if (index < 0 || index >= static_cast<int>(kFrameColors.size())) index = 0;
  return kFrameColors[static_cast<size_t>(index)];
}

bool CColoredFrame::SubclassItem(UINT id, CBeautyDialog* parent, int colorIndex) {
  if (!parent || !IsWindow(parent->hwnd())) return false;
  HWND item = GetDlgItem(parent->hwnd(), static_cast<int>(id));
  if (!item || !attachBehavior(item, this)) return false;
  colorIndex_ = colorIndex;
  InvalidateRect(item, nullptr, true);
  return true;
}

LRESULT CColoredFrame::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ERASEBKGND) return 1;
  if (msg != WM_PAINT) return defaultProc(msg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd(), &ps);
  if (!dc) return 0;
  Rect c;
  GetClientRect(hwnd(), &c);
  // The dialog's own background under the frame.
  HWND parent = GetParent(hwnd());
  auto brush = reinterpret_cast<HBRUSH>(parent ? SendMessage(parent, WM_CTLCOLORSTATIC,
                                                             reinterpret_cast<WPARAM>(dc),
                                                             reinterpret_cast<LPARAM>(hwnd()))
                                               : 0);
  auto fillBack = [&](const Rect& r) {
    if (brush)
      dc->fillRect(r, brush);
    else
      dc->fillSolidRect(r, GetSysColor(COLOR_BTNFACE));
  };
  fillBack(c);
  const std::string title = windowText(hwnd());
  dc->selectFont(reinterpret_cast<Font*>(SendMessage(hwnd(), WM_GETFONT, 0, 0)));
  const int textHeight = dc->textMetrics().tmHeight;
  const int top = title.empty() ? c.top : c.top + textHeight / 2;
  auto line = Brush::solid(FrameColor(colorIndex_));
  dc->frameRect({c.left, top, c.right, c.bottom}, line.get());
  if (!title.empty()) {
    const Size extent = dc->textExtent(title);
    fillBack({c.left + 6, c.top, c.left + 10 + extent.cx, c.top + textHeight});
    dc->setBkMode(BkMode::Transparent);
    dc->setTextColor(FrameColor(colorIndex_));
    dc->textOut(c.left + 8, c.top, title);
  }
  EndPaint(hwnd(), &ps);
  return 0;
}
