#include "online/ui/DialogPump.h"

#include "platform/ui/wnd/Dialog.h"

void PumpDialogMessages(plat::DialogBehavior* dialog) {
  (void)dialog;  // its keys reach it through the pre-translate chain
  plat::processPendingEvents();
}
