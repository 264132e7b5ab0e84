// Menu, accelerator and title resources, read from the program's own text
// format (resources/menus/*.menu):
//
//   # a comment
//   menu 179 MainFrame          a menu with an id and, optionally, a name
//     popup &File               a cascade, closed by "end"
//       item 57600 &New\tCtrl+N  a command item: id, then the text; "\t"
//       item 57601 grayed &Open  separates the shortcut part; the flags
//       separator                grayed, checked, break, barbreak may stand
//     end                        between id and text
//   end
//   accelerators 179             key combinations for commands
//     57600 Ctrl+N               modifiers Ctrl, Shift, Alt; keys: a letter,
//     57665 Alt+F4               a digit, F1..F12, Del, Ins, Home, End,
//   end                          PgUp, PgDn, Left, Right, Up, Down, Tab,
//   title 179 corvadyne          Return, Esc, Space, Back, Plus, Minus
//   (a title may hold "\n": a command's status prompt, then its tip)
//
// Loading keeps the parsed records; each load of a menu builds a new menu
// (the caller owns it). A missing resource gives a log line and an empty
// menu or no table; a bad line gives a log line with file and line and is
// skipped.
//
// Main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/wnd/Menu.h"

namespace plat {

// Reads every "*.menu" file of the folder (case-insensitive extension);
// the records add to those read before. Answers the number of resources
// read.
int loadMenuResources(const std::filesystem::path& folder);
// Reads one text (for tests and for files outside the folder).
int loadMenuResourceText(const std::string& text, const std::string& sourceName);
void clearMenuResources();

// A new menu bar (CreateMenu) built from the resource; an empty one, with a
// log line, when there is none.
HMENU loadMenuResource(UINT id);
HMENU loadMenuResource(const std::string& name);
bool hasMenuResource(UINT id);
// The title text of a resource id; empty when none.
std::string resourceTitle(UINT id);

// Accelerators.
constexpr unsigned char FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
struct Accelerator {
  unsigned char fVirt = FVIRTKEY;
  unsigned key = 0;  // virtual-key code
  UINT cmd = 0;
};
struct AcceleratorTable {
  std::vector<Accelerator> entries;
};
using HACCEL = const AcceleratorTable*;
// Null (with a log line) when the resource has no table.
HACCEL loadAccelerators(UINT id);
bool hasAcceleratorResource(UINT id);
// A key down (WM_KEYDOWN / WM_SYSKEYDOWN) that matches an entry with the
// current modifier state sends WM_COMMAND (id, 1) to hwnd; true then.
bool TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg);
// Parses "Ctrl+Shift+N"; nullopt for an unknown key.
std::optional<Accelerator> parseAccelerator(const std::string& keys);

}  // namespace plat
