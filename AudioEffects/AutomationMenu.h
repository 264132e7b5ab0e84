// The model of the automation menu: the curve items sorted by target (the
// instrument after every plug-in, the EQ right after the sends) and the
// popups of a target's parameters, at most 1800, in columns of what fits
// on the screen, every further 250 in a sub-popup titled "251 - 500" and so
// on. The window layer shows the model with its popup menus.
//
// Main thread.
#pragma once

#include <string>
#include <vector>

struct ProjektInfo;
struct SampleInfo;
struct PlayListEntry;

struct AutomationMenuItem {
  int command = 0;  // 0 for a popup or a separator
  std::string text;
  bool checked = false;
  bool columnBreak = false;  // starts a new column
  bool separator = false;
  std::vector<AutomationMenuItem> popup;  // a popup's items
};

inline constexpr int kAutomationMenuMaxParameters = 1800;
inline constexpr int kAutomationMenuPopupItems = 250;
inline constexpr int kAutomationParameterCommand = 34600;

// The sort key of a curve: its id, but parameters of target 1 sort as
// target 160 and of target 2 as target 74.
int AutomationCurveSortKey(int curveId);
// Inserts an item with its key: at the end unless its key is below the
// largest key so far, then before the first item with a larger key. `keys`
// runs parallel to `items`.
void InsertSortedCurveItem(std::vector<AutomationMenuItem>* items, std::vector<int>* keys,
                           AutomationMenuItem item, int key);

// The popup of one target (position 1 sends, 3..28 plug-in slots, 29 the
// instrument): titled with the target's name, "%3d: %s" per parameter with
// command 34600 + n; empty (no items) when the target has no parameters.
// `perColumn` is the number of items that fit on the screen (0: no breaks).
AutomationMenuItem BuildTargetPopup(ProjektInfo* project, SampleInfo* track, int target,
                                    PlayListEntry* object, int perColumn);
// Lays out parameter texts as above (the general part of BuildTargetPopup).
AutomationMenuItem LayoutParameterPopup(const std::string& title,
                                        const std::vector<std::string>& texts, int perColumn);

// Shows a menu model at (x, y) on the screen for the owner window and
// answers the chosen command (0 when cancelled or nothing can show it). The
// window layer installs the presenter (AudioEffects/ui/AutomationMenuWindow.h).
using AutomationMenuPresenter = int (*)(void* owner, const AutomationMenuItem& menu, int x, int y);
void SetAutomationMenuPresenter(AutomationMenuPresenter presenter);
AutomationMenuPresenter GetAutomationMenuPresenter();
int ShowAutomationMenu(void* owner, const AutomationMenuItem& menu, int x, int y);
