#include "app/SystemColors.h"

#include <cstdio>

#include "core/SettingsIni.h"
#include "platform/ui/gdi/GdiObjects.h"

ShellColors ShellColorTable;

const int kSystemColorElements[9] = {
    plat::COLOR_WINDOW,       plat::COLOR_MENU,         plat::COLOR_BTNFACE,
    plat::COLOR_BTNHIGHLIGHT, plat::COLOR_BTNSHADOW,    plat::COLOR_3DDKSHADOW,
    plat::COLOR_3DLIGHT,      plat::COLOR_ACTIVEBORDER, plat::COLOR_INACTIVEBORDER};
const plat::ColorRef kOwnSystemColors[9] = {0xE7D7C6, 0xBFAF9E, 0xBFAF9E, 0xE7D7C6, 0xAB9B8A,
                                            0x8D7D6C, 0xD3C3B2, 0xAB9B8A, 0xAB9B8A};

namespace {

plat::ColorRef stored[10] = {};

void replaceBrush(plat::HBRUSH* brush, plat::ColorRef color) {
  if (*brush) plat::DeleteObject(*brush);
  *brush = plat::CreateSolidBrush(color);
}

}  // namespace

plat::ColorRef StoredSystemColor(int i) { return i >= 0 && i < 10 ? stored[i] : 0; }

void ResetSystemColors() {
  for (plat::ColorRef& c : stored) c = 0;
  for (plat::HBRUSH* b :
       {&ShellColorTable.faceBrush, &ShellColorTable.secondBrush, &ShellColorTable.windowBrush}) {
    if (*b) plat::DeleteObject(*b);
    *b = nullptr;
  }
  ShellColorTable = ShellColors{};
  plat::ResetSysColors();
}

void CopyMenuColorToSystemColors() { stored[9] = plat::GetSysColor(plat::COLOR_MENU); }

void ApplySystemColors(int useOwn) {
  const int changed = GetIniInt("Colors", "SysClrChanged", 0);
  if (useOwn) {
    for (int i = 0; i < 9; ++i) {
      if (stored[i] != 0) continue;
      char key[24];
      std::snprintf(key, sizeof key, "SysClr%d", i);
      if (changed) {
        // The user's colours saved at an earlier run.
        stored[i] = GetIniColor("Colors", key, 0);
      } else {
        stored[i] = plat::GetSysColor(kSystemColorElements[i]);
        WriteIniInt("Colors", key, static_cast<int>(stored[i]));
      }
    }
  }
  const plat::ColorRef* colors = useOwn ? kOwnSystemColors : stored;
  if (colors[0] != 0) {
    plat::SetSysColors(9, kSystemColorElements, colors);
    WriteIniInt("Colors", "SysClrChanged", useOwn);
  }
  ShellColors& t = ShellColorTable;
  t.window = plat::GetSysColor(plat::COLOR_WINDOW);
  if (t.baseFace == 0) t.baseFace = plat::GetSysColor(plat::COLOR_BTNFACE);
  const plat::ColorRef menu = plat::GetSysColor(plat::COLOR_MENU);
  if (menu != 0xC0C0C0) t.baseFace = menu;
  if (useOwn) {
    t.menu = t.face1 = t.face2 = t.baseFace;
  } else {
    t.menu = 0xA59C95;
    t.face1 = t.face2 = 0xC0C0C0;
  }
  replaceBrush(&t.faceBrush, t.face1);
  replaceBrush(&t.secondBrush, t.face2);
  replaceBrush(&t.windowBrush, t.window);
}
