// The automation menu on the screen: the menu model of
// AudioEffects/AutomationMenu.h becomes popup menus of the window layer
// (items, checks, separators, column breaks and cascades) and is tracked
// until a command is chosen.
//
// Main thread.
#pragma once

#include "AudioEffects/AutomationMenu.h"
#include "platform/ui/wnd/Menu.h"

// A popup menu holding the model's items (the caller destroys it).
plat::HMENU CreateAutomationPopupMenu(const AutomationMenuItem& menu);
// Tracks the model at (x, y) for the owner; the chosen command or 0.
int TrackAutomationMenu(plat::HWND owner, const AutomationMenuItem& menu, int x, int y);
// Installs TrackAutomationMenu as the automation menu's presenter.
void InstallAutomationMenuWindow();
