#include "controls/BeautyDialog.h"

#include <cstring>
#include <string>

#include "NewStyleMixer/model/SkinFolder.h"
#include "platform/base/Paths.h"

using namespace plat;

CBeautyDialog::CBeautyDialog(unsigned templateId, HWND parent, uint32_t styleFlags)
    : CQV_BeautyDialog(templateId, parent, (styleFlags >> 16) & 1), styleFlags_(styleFlags) {}

bool CBeautyDialog::onInitDialog() { return CQV_BeautyDialog::onInitDialog() ? 1 : 0; }

bool CBeautyDialog::LoadDesignFile(const char* descriptionFile, bool closeOnError,
                                   const char* subfolder) {
  char folder[260] = {};
  GetBitmapsFolder(folder);
  if (subfolder) std::strncat(folder, subfolder, sizeof folder - std::strlen(folder) - 1);
  // The designer reads with '/' and resolves case-insensitively.
  const std::string path = fromWindowsPath(folder);
  const bool loaded =
      descriptionFile && LoadDialogDescription(path.c_str(), descriptionFile, hwnd());
  return CheckInitResult(loaded, closeOnError ? 2 : 0, "", "");
}

LRESULT CBeautyDialog::OnCtlColor(UINT msg, WPARAM wParam, LPARAM lParam) {
  return DialogBehavior::windowProc(msg, wParam, lParam);
}

LRESULT CBeautyDialog::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      return DefWindowProc(hwnd(), msg, wParam, lParam) == -1 ? -1 : 0;
    case WM_NCLBUTTONDOWN:
    case WM_MOUSEMOVE:
      return DefWindowProc(hwnd(), msg, wParam, lParam);
    case WM_LBUTTONUP: {
      const LRESULT r = DefWindowProc(hwnd(), msg, wParam, lParam);
      if (styleFlags_ & BDS_FOCUSONCLICK) SetFocus(hwnd());
      return r;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return OnCtlColor(msg, wParam, lParam);
    case WM_MOUSEWHEEL:
      if (styleFlags_ & BDS_FORWARDWHEEL) {
        // The message's own point is not used: the wheel goes to whatever
        // window the cursor is over now, in this dialog or not.
        Point cursor;
        GetCursorPos(&cursor);
        if (HWND under = WindowFromPoint(cursor)) {
          const auto delta = static_cast<int16_t>(HIWORD(wParam));
          SendMessage(under, WM_WHEEL_FORWARD,
                      static_cast<WPARAM>(static_cast<LPARAM>(static_cast<int32_t>(delta))), 0);
        }
        return 1;
      }
      break;
    case WM_USER + 113:
      return 0;
    default:
      break;
  }
  return CQV_BeautyDialog::windowProc(msg, wParam, lParam);
}
