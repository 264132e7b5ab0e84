#include "dialogs/ShortcutTable.h"

#include <iterator>

#include "platform/ui/wnd/Window.h"

namespace {

// The default bindings: play and stop on the space bar, and the standard
// file and edit commands.
constexpr ShortcutBinding kDefaultBindings[] = {
    {0x20, 0, 33924},                // Space: play / stop
    {'N', kShortcutCtrl, 57600},     // new
    {'O', kShortcutCtrl, 57601},     // open
    {'S', kShortcutCtrl, 57603},     // save
    {'Z', kShortcutCtrl, 57643},     // undo
    {'X', kShortcutCtrl, 57635},     // cut
    {'C', kShortcutCtrl, 57634},     // copy
    {'V', kShortcutCtrl, 57637},     // paste
};

}  // namespace

int FindShortcutCommand(unsigned key, unsigned modifiers) {
  for (const ShortcutBinding& b : kDefaultBindings)
    if (b.key == key && b.modifiers == modifiers) return b.command;
  return 0;
}

int LookupShortcutCommand(int key) {
  unsigned modifiers = 0;
  if (plat::GetKeyState(static_cast<int>(plat::VK_SHIFT)) < 0) modifiers |= kShortcutShift;
  if (plat::GetKeyState(static_cast<int>(plat::VK_CONTROL)) < 0) modifiers |= kShortcutCtrl;
  if (plat::GetKeyState(static_cast<int>(plat::VK_MENU)) < 0) modifiers |= kShortcutAlt;
  return FindShortcutCommand(static_cast<unsigned>(key), modifiers);
}
