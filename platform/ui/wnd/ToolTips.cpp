#include "platform/ui/wnd/ToolTips.h"

#include <unordered_set>

namespace plat {

namespace {

constexpr UINT_PTR kRestTimer = 0x7EA1;  // on the child under the pointer

std::unordered_set<HWND>& enabledWindows() {
  static std::unordered_set<HWND> windows;
  return windows;
}

HWND gRestingOn = nullptr;

void CALLBACK_rest(HWND child, UINT, UINT_PTR, DWORD) {
  KillTimer(child, kRestTimer);
  if (child != gRestingOn || !IsWindow(child)) return;
  HWND parent = GetParent(child);
  if (!IsWindow(parent) || !toolTipsEnabled(parent)) return;
  NMTTDISPINFO info;
  info.hdr.hwndFrom = nullptr;
  info.hdr.idFrom = reinterpret_cast<UINT_PTR>(child);
  info.hdr.code = TTN_NEEDTEXT;
  info.uFlags = TTF_IDISHWND;
  SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(child)),
              reinterpret_cast<LPARAM>(&info));
}

}  // namespace

bool EnableToolTips(HWND window, bool enable) {
  if (!IsWindow(window)) return false;
  if (enable)
    enabledWindows().insert(window);
  else
    enabledWindows().erase(window);
  return true;
}

bool toolTipsEnabled(HWND window) {
  if (!IsWindow(window)) {
    enabledWindows().erase(window);  // a handle is never reused
    return false;
  }
  return enabledWindows().count(window) != 0;
}

void noteMouseMoveForToolTips(const MSG& msg) {
  if (msg.message != WM_MOUSEMOVE || enabledWindows().empty()) return;
  HWND child = msg.hwnd;
  if (gRestingOn != nullptr && gRestingOn != child && IsWindow(gRestingOn))
    KillTimer(gRestingOn, kRestTimer);
  gRestingOn = nullptr;
  if (!IsWindow(child) || !toolTipsEnabled(GetParent(child))) return;
  gRestingOn = child;
  SetTimer(child, kRestTimer, kToolTipDelayMs, &CALLBACK_rest);  // restarted by every move
}

}  // namespace plat
