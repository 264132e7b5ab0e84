// Popup menus: our own menu records and popup windows (see Menu.h).
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

LRESULT menuClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

void destroyAllMenus() {}

}  // namespace plat
