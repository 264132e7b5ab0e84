// CIconStatic: a static control of a dialog that paints one icon of the
// program's resources at its top left, at the icon's own size. User-interface
// thread only.
#pragma once

#include "platform/ui/gdi/Icon.h"
#include "platform/ui/wnd/Window.h"

class CIconStatic : public plat::WindowBehavior {
 public:
  CIconStatic() = default;
  ~CIconStatic() override;

  // Takes over the dialog's control `id` and loads icon `iconId` (shared).
  // False when the control does not exist or is taken; a missing icon
  // leaves the control painting nothing.
  bool Setup(plat::HWND dialog, unsigned id, unsigned iconId);
  plat::HICON GetIcon() const { return m_hIcon; }

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 private:
  plat::HICON m_hIcon = nullptr;
};
