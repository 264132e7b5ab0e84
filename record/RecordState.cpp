#include "record/RecordState.h"

#include "engine/PlayUnit.h"
#include "record/InputUnits.h"
#include "record/RecordUnit.h"

std::atomic<int>& RecordRunning = RecordingRunning;
std::atomic<int> RecordPaused{0};
std::atomic<int> StopRequested{0};
std::atomic<int> OverloadStop{0};
std::atomic<int> DiskFullStop{0};
int WaitingForSync = 0;
int MidiOnlyRecording = 0;
int MonitoringOpen = 0;
int MonitoringUnitsHeld = 0;
ProjektInfo* RecordingProject = nullptr;
std::atomic<uint32_t> RunFlags{0};
std::atomic<uint32_t> sb_RecordState{0};
uint32_t RecordSampleFormat = 0;
VideoExport2* RecordEncoder = nullptr;
int RecordDialogRam = 0;
int RecordDialogChannelMode = 4;
double RecordRateRatio = 1.0;
double RecordSpeedFactor = 1.0;
double RecordRateFactor = 1.0;
int32_t RecordCpuTime = 0;
int32_t RecordCpuLoad = 0;
int32_t WaveInHandlerTime = 0;

namespace {
RecordEngineHooks g_hooks;
}

RecordEngineHooks& recordEngineHooks() { return g_hooks; }

void StopInputUnitsOfProject(ProjektInfo* project) {
  for (int i = 0; i < GetInputUnitLimit(); ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    if (u->project == project && u->state == kRecordUnitStarted) StopAIU(u);
  }
  RecordRunning.store(0);
}
