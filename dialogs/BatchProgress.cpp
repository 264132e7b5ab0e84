#include "dialogs/BatchProgress.h"

CBatchProgress* CurrentBatchProgressDialog = nullptr;

bool BatchProgressOpen() { return CurrentBatchProgressDialog != nullptr; }
