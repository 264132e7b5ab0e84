#include "app/CoreWindowHooks.h"

#include <algorithm>
#include <string>

#include "core/FolderHelpers.h"
#include "core/ProjectFileNames.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/wnd/Window.h"

namespace {

plat::HWND asWindow(FileNameWindow w) { return static_cast<plat::HWND>(w); }

int clientWidth(FileNameWindow window) {
  plat::Rect r;
  return plat::GetClientRect(asWindow(window), &r) ? r.width() : 0;
}

// In the variable-width stock font of the window's device context.
int textWidth(FileNameWindow window, const char* text) {
  plat::HDC dc = plat::GetDC(asWindow(window));
  if (!dc) return 0;
  dc->selectFont(plat::stockFont(plat::StockObject::DefaultGuiFont));
  plat::Size s{0, 0};
  plat::GetTextExtentPoint32(dc, text ? text : "", &s);
  plat::ReleaseDC(asWindow(window), dc);
  return s.cx;
}

int comboItemCount(FileNameWindow box) {
  return static_cast<int>(plat::SendMessage(asWindow(box), plat::CB_GETCOUNT, 0, 0));
}

int comboItemText(FileNameWindow box, int index, char* out, int size) {
  if (!out || size <= 0) return 0;
  const auto length =
      plat::SendMessage(asWindow(box), plat::CB_GETLBTEXTLEN, static_cast<plat::WPARAM>(index), 0);
  if (length < 0) {
    out[0] = 0;
    return 0;
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  plat::SendMessage(asWindow(box), plat::CB_GETLBTEXT, static_cast<plat::WPARAM>(index),
                    reinterpret_cast<plat::LPARAM>(text.data()));
  const int n = std::min(static_cast<int>(length), size - 1);
  std::copy_n(text.data(), n, out);
  out[n] = 0;
  return n;
}

int scrollBarAndEdges() {
  return plat::GetSystemMetrics(plat::SM_CXVSCROLL) + 2 * plat::GetSystemMetrics(plat::SM_CXEDGE);
}

int fillSolid(void* context, const FillRectangle& rect, uint32_t colour) {
  auto* dc = static_cast<plat::HDC>(context);
  if (!dc) return 0;
  const plat::ColorRef old = dc->bkColor();
  dc->fillSolidRect({rect.left, rect.top, rect.right, rect.bottom}, colour);
  plat::SetBkColor(dc, old);
  return 1;
}

}  // namespace

void InstallCoreWindowHooks() {
  FileNameWindowHooks& h = fileNameWindowHooks();
  h.clientWidth = &clientWidth;
  h.textWidth = &textWidth;
  h.comboItemCount = &comboItemCount;
  h.comboItemText = &comboItemText;
  h.scrollBarAndEdges = &scrollBarAndEdges;
  // The layer's combo box has no separate drop-down width yet.
  fillRectHooks().fillSolid = &fillSolid;
}

bool CoreWindowHooksInstalled() {
  return fileNameWindowHooks().clientWidth && fileNameWindowHooks().textWidth &&
         fillRectHooks().fillSolid;
}
