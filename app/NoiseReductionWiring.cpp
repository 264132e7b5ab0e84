#include "app/NoiseReductionWiring.h"

#include "DSP/ComboBoxList.h"
#include "platform/ui/wnd/Window.h"

namespace {

// SendDlgItemMessage: the message goes to the dialog's control of that id;
// CB_ERR when the dialog has no such control.
intptr_t SendToDialogItem(void* dialog, int id, unsigned message, uintptr_t wParam,
                          intptr_t lParam) {
  plat::HWND item = plat::GetDlgItem(static_cast<plat::HWND>(dialog), id);
  if (item == nullptr) return -1;
  return static_cast<intptr_t>(
      plat::SendMessage(item, message, static_cast<plat::WPARAM>(wParam), lParam));
}

}  // namespace

void InstallNoiseReductionHooks() { SetComboBoxDialogSend(&SendToDialogItem); }

bool NoiseReductionHooksInstalled() { return GetComboBoxDialogSend() == &SendToDialogItem; }
