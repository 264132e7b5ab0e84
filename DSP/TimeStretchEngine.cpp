#include "DSP/TimeStretchEngine.h"

int RunTimeStretchEngine(TimeStretchEngineRecord* record) {
  if (record == nullptr) return -2;
  record->running = 1;
  ++record->blocksRun;
  record->lastRunMode = record->mode;
  record->latency = record->reportedLatency;
  return 0;
}

void StopTimeStretchEngine(TimeStretchEngineRecord* record) {
  if (record && record->running) record->running = 0;
}

int GetTimeStretchLatency(const TimeStretchEngineRecord* record) {
  return record ? record->latency : 0;
}

TimeStretchDialogHooks& timeStretchDialogHooks() {
  static TimeStretchDialogHooks hooks;
  return hooks;
}

bool RunTempoChangeDialog(void* container, void* link) {
  auto run = timeStretchDialogHooks().runTempoChangeDialog;
  return run && run(container, link);
}
