#include "AudioEffects/ui/AutomationMenuWindow.h"

namespace {

void AppendItems(plat::HMENU into, const std::vector<AutomationMenuItem>& items) {
  for (const AutomationMenuItem& item : items) {
    plat::UINT flags = item.columnBreak ? plat::MF_MENUBREAK : 0;
    if (item.separator) {
      plat::AppendMenu(into, flags | plat::MF_SEPARATOR, 0, "");
    } else if (!item.popup.empty()) {
      plat::HMENU sub = CreateAutomationPopupMenu(item);
      plat::AppendMenu(into, flags | plat::MF_POPUP, reinterpret_cast<plat::UINT_PTR>(sub),
                       item.text);
    } else {
      if (item.checked) flags |= plat::MF_CHECKED;
      plat::AppendMenu(into, flags | plat::MF_STRING, static_cast<plat::UINT_PTR>(item.command),
                       item.text);
    }
  }
}

int Present(void* owner, const AutomationMenuItem& menu, int x, int y) {
  return TrackAutomationMenu(static_cast<plat::HWND>(owner), menu, x, y);
}

}  // namespace

plat::HMENU CreateAutomationPopupMenu(const AutomationMenuItem& menu) {
  plat::HMENU popup = plat::CreatePopupMenu();
  if (popup) AppendItems(popup, menu.popup);
  return popup;
}

int TrackAutomationMenu(plat::HWND owner, const AutomationMenuItem& menu, int x, int y) {
  if (menu.popup.empty()) return 0;
  plat::HMENU popup = CreateAutomationPopupMenu(menu);
  if (!popup) return 0;
  const int chosen = plat::TrackPopupMenu(popup, plat::TPM_RETURNCMD | plat::TPM_LEFTALIGN, x, y,
                                          0, owner);
  plat::DestroyMenu(popup);
  return chosen;
}

void InstallAutomationMenuWindow() { SetAutomationMenuPresenter(&Present); }
