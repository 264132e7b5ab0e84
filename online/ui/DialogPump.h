// Draining a dialog's pending messages while its owner works on the main
// thread (the progress dialogs of long operations).
//
// Main thread only.
#pragma once

namespace plat {
class DialogBehavior;
}

// Dispatches every pending message (live input included); the dialog's keys
// go through its dialog navigation first. A null dialog drains all the same.
void PumpDialogMessages(plat::DialogBehavior* dialog);
