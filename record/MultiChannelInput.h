// The input side of multichannel wave devices: a device with 4, 6 or 8
// input channels is opened once; its buffers are split to the units of the
// group's stereo pairs (the physical device's own pair, channels 1+2, and
// the virtual pair devices numbered after the physical ones).
//
// ChooseInputGroupMasters runs on the main thread; SplitMultiChannelInput
// on the record thread under the device lock. Neither allocates (fill
// buffers past the recorder's are the record buffers' overflow path).
#pragma once

#include <cstdint>

#include "platform/audio/WaveApi.h"

struct InputDeviceEntry;
using RecordUnit = InputDeviceEntry;

// Group fields of one wave-in device (flags as kGroupLeader,
// kGroupVirtualPair and kGroupOpenThroughGroup of engine/OutputDevices.h).
struct InputGroupEntry {
  int32_t groupFlags;
  int32_t pairCount;
  int32_t pairsOpened;
  int32_t partnerIndex;
};

// The entry of a wave-in device number, null out of range.
InputGroupEntry* GetWaveInGroupEntry(int device);
void ClearWaveInGroupEntries();
// The input unit opened on a device, null when none.
RecordUnit* GetRecordUnitOfDevice(int device);

// Detects the input groups as the outputs' (engine/MultiChannelDevices.h):
// writes the group fields of the wave-in entries and the virtual input count.
void InitMultiChannelInputs();
int GetVirtualWaveInCount();
// A virtual pair device's leader and pair number (1..3); 0 for other devices.
int LookUpVirtualInputPair(int device, int* leader, int* pair);

// Marks one unit per input group as group master (kRuGroupMaster).
void ChooseInputGroupMasters();
// Distributes one device buffer of the unit's group to the member units in
// use; nothing when a member unit is missing or no member in use is master.
void SplitMultiChannelInput(RecordUnit* unit, plat::WAVEHDR* header);
