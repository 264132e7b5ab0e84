#include "app/RecordFrameRoute.h"

#include "platform/audio/WaveApi.h"
#include "record/InputDeviceTables.h"
#include "record/RecordBuffers.h"
#include "record/WaveInData.h"

plat::LRESULT RecordFrameRoute::windowProc(plat::UINT msg, plat::WPARAM wParam,
                                           plat::LPARAM lParam) {
  if (msg == MM_WIM_DATA)
    return OnWaveInData(reinterpret_cast<plat::HWAVEIN>(wParam),
                        reinterpret_cast<plat::WAVEHDR*>(lParam));
  // The record errors of the recording's unit into the record windows'
  // captions; the message goes on to whatever else the frame does with it.
  if (msg == kRecordStatusMessage && lParam == 1)
    ShowRecordErrors(GetRecordInputDevice(GetRecordingProject()));
  if (msg == plat::WM_TIMER && wParam == kHeldLevelsTimerId) {
    TakeHeldLevels();
    return 0;
  }
  return defaultProc(msg, wParam, lParam);
}

bool InstallRecordFrameRoute(plat::HWND frame, RecordFrameRoute* route) {
  if (!frame || !route || !plat::attachBehavior(frame, route)) return false;
  plat::SetTimer(frame, kHeldLevelsTimerId, kHeldLevelsIntervalMs);
  return true;
}

void RemoveRecordFrameRoute(plat::HWND frame, RecordFrameRoute* route) {
  if (!frame || !route) return;
  plat::KillTimer(frame, kHeldLevelsTimerId);
  plat::detachBehavior(frame, route);
}
