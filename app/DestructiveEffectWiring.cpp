#include "app/DestructiveEffectWiring.h"

#include "DSP/DestructiveEffect.h"
#include "DSP/RangeCommandFrame.h"
#include "formats/AudioInterfaces.h"
#include "project/ObjectNudge.h"
#include "record/InputMonitoring.h"

void InstallDestructiveEffectHooks() {
  DestructiveEffectHooks& h = destructiveEffectHooks();
  h.monitoringActive = &AreMonitoringDevicesOpen;
  h.closeMonitoring = [](ProjektInfo* vip) { CloseInputMonitoringDevices(vip, 0); };
  h.openMonitoring = [](ProjektInfo* vip, int rate) { OpenInputMonitoringDevices(vip, rate, 0); };
  // ObjectsMayShift: this build has no shift mode of its own yet, so the
  // objects behind move in object mode only.
  h.objectsMayShift = [](ProjektInfo* vip) { return IsObjectWaveEditVip(vip) ? 1 : 0; };
  h.readerNotWritable = &ProjectReaderFlag8Clear;
  h.shiftObjectsAfter = [](ProjektInfo* vip, SampleInfo* track, int64_t position, int64_t delta) {
    ShiftObjectsAfter(vip, track, delta, position, false);
  };
}
