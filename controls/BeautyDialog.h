// CBeautyDialog: the base of the program's own dialogs (option pages, effect
// dialogs, requesters, wizards, manager pages, progress boxes), on the GUI
// library's skinned dialog. It adds a style-flags word fixed at
// construction, the forwarding of the mouse wheel to whatever window lies
// under the cursor, the focus on a button release, and the loading of a
// designer-made description from the skin folder's "ririd.4.0" subfolder.
// Everything else (skinned background, frame, designer) is the base's.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"

constexpr uint32_t BDS_FORWARDWHEEL = 0x4000;  // wheel to the window under the cursor
constexpr uint32_t BDS_FOCUSONCLICK = 0x8000;  // left button up focuses the dialog
constexpr uint32_t BDS_DIALOGFONT = 0x10000;   // the library's dialog font (font flag bit 0)
constexpr uint32_t BDS_DEFAULT = 0x1C000;      // every dialog of the program
// The forwarded wheel: wParam the signed delta sign-extended, lParam 0.
constexpr plat::UINT WM_WHEEL_FORWARD = 0x04E0;
// The subfolder of the skin folder that holds the dialog descriptions.
constexpr const char* kDesignSubfolder = "ririd.4.0\\";

class CBeautyDialog : public CQV_BeautyDialog {
 public:
  CBeautyDialog(unsigned templateId, plat::HWND parent, uint32_t styleFlags);
  ~CBeautyDialog() override = default;

  uint32_t GetStyleFlags() const { return styleFlags_; }

  // The base's result as 0 or 1; derived dialogs call it first.
  bool onInitDialog() override;
  // Lays the dialog out from a description file in the skin folder's
  // subfolder; a failure ends the dialog with IDCANCEL when closeOnError is
  // set (no message box) and is silent otherwise. Returns the load result.
  bool LoadDesignFile(const char* descriptionFile, bool closeOnError, const char* subfolder);
  // Plain dialog colour handling (not the skinned base's).
  virtual plat::LRESULT OnCtlColor(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 private:
  const uint32_t styleFlags_;
};
