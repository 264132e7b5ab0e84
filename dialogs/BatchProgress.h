// The batch processing's progress dialog as the rest of the program sees
// it: while a batch runs, its progress dialog is registered here, and the
// main frame's progress display then keeps the normal cursor (the batch
// shows its own progress).
//
// The dialog and the batch run come with the batch processing; until then
// nothing registers, so no batch progress is ever open.
//
// Main thread only.
#pragma once

class CBatchProgress;

// The progress dialog of the running batch, or null.
extern CBatchProgress* CurrentBatchProgressDialog;

// Whether a batch progress dialog is open.
bool BatchProgressOpen();
