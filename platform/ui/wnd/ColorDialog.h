// The colour dialog: Qt's colour dialog, run modally over the owner's
// top-level window. CC_FULLOPEN shows the custom-colour part at once and
// CC_ANYCOLOR allows every colour (both are what Qt's dialog always does);
// CC_RGBINIT starts from rgbResult, otherwise the dialog starts at black.
//
// Tests install a hook that is called with the configured dialog instead of
// showing it; the hook picks a colour (setCurrentColor) and accepts or
// rejects. A dialog the hook leaves open counts as cancelled.
//
// Main thread only.
#pragma once

#include <functional>

#include "platform/ui/wnd/Window.h"

class QColorDialog;

namespace plat {

constexpr DWORD CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2, CC_PREVENTFULLOPEN = 0x4, CC_ANYCOLOR = 0x100;

struct CHOOSECOLOR {
  HWND hwndOwner = nullptr;
  ColorRef rgbResult = 0;
  ColorRef* lpCustColors = nullptr;  // 16 entries, or null
  DWORD Flags = 0;
};

// True when a colour was chosen (rgbResult holds it); false when cancelled
// or when no application runs (with a log line).
bool ChooseColor(CHOOSECOLOR* choose);

void setColorDialogTestHook(std::function<void(QColorDialog&)> hook);

}  // namespace plat
