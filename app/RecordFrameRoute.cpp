#include "app/RecordFrameRoute.h"

#include "platform/audio/WaveApi.h"
#include "record/RecordBuffers.h"
#include "record/WaveInData.h"

plat::LRESULT RecordFrameRoute::windowProc(plat::UINT msg, plat::WPARAM wParam,
                                           plat::LPARAM lParam) {
  if (msg == MM_WIM_DATA)
    return OnWaveInData(reinterpret_cast<plat::HWAVEIN>(wParam),
                        reinterpret_cast<plat::WAVEHDR*>(lParam));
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
