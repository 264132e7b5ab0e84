#include "record/RecordFlags.h"

#include "core/Settings.h"
#include "engine/DeviceLayer.h"
#include "engine/EngineStartup.h"
#include "engine/MultiChannelDevices.h"
#include "record/MultiChannelInput.h"

uint32_t RecordFlagsWord = 0;
uint32_t RecordOptionFlags = 0;
uint32_t RecordOptionsWord = 0;
int32_t RecordFormatType = 0;

namespace {

void recordFlagsLoaded(bool bit2, bool bit4) {
  RecordFlagsWord = (RecordFlagsWord & ~0x6u) | (bit2 ? 0x2u : 0u) | (bit4 ? 0x4u : 0u);
  RefreshRecordOptionFlags();
}

void recordFormatTypeLoaded(int type) { RecordFormatType = type; }
int recordFormatTypeForSave(int) { return RecordFormatType; }

}  // namespace

void RefreshRecordOptionFlags() {
  RecordOptionFlags &= ~0x204u;
  if (!(RecordOptionsWord & 0x20u)) RecordOptionFlags |= 0x4u;
}

void InstallRecordHooks() {
  SettingsHooks& h = settingsHooks();
  h.recordFlagsLoaded = &recordFlagsLoaded;
  h.recordFormatTypeLoaded = &recordFormatTypeLoaded;
  h.recordFormatTypeForSave = &recordFormatTypeForSave;
  SetMultiChannelInputHook(&InitMultiChannelInputs);
  SetVirtualInputPairLookup(&LookUpVirtualInputPair);
  SetVirtualWaveInCountSource(&GetVirtualWaveInCount);
}
