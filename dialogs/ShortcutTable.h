// The keyboard shortcut lookup: the command bound to a key with the current
// Shift, Ctrl and Alt state. Until the shortcut editor's own tables load,
// the built-in table below answers (the program's default bindings).
//
// Main thread only.
#pragma once

#include <cstdint>

constexpr unsigned kShortcutShift = 1, kShortcutCtrl = 2, kShortcutAlt = 4;

struct ShortcutBinding {
  unsigned key;        // virtual-key code
  unsigned modifiers;  // kShortcut... bits
  int command;
};

// The command bound to key with exactly the given modifiers; 0 when none.
int FindShortcutCommand(unsigned key, unsigned modifiers);
// The same with the modifiers held now; 0 when none.
int LookupShortcutCommand(int key);
