// Multichannel wave devices as stereo units: a device with 4, 6 or 8
// output channels is listed as its own device (channels 1+2) plus one
// virtual pair device per further pair, numbered after the physical
// devices. At run time the physical device is opened once with a
// multichannel format (engine/DeviceLayer.h) and the units of the group's
// pairs are merged into its buffers here.
//
// InitMultiChannelMME and ChooseOutputGroupMasters run on the main thread;
// SendMultiChannelBuffer and MergeOutputPairs on the playback thread (and
// on the main thread while preloading). They never allocate.
#pragma once

#include "platform/audio/WaveApi.h"

struct PlayUnit;

// Detects the output groups and, through the input hook the record side
// installs, the input groups.
void InitMultiChannelMME(int inputs, int outputs);
// The input detection run; null until the record side installs it.
void SetMultiChannelInputHook(void (*detectInputs)());
bool MultiChannelInputHookInstalled();
void ChooseOutputGroupMasters();
// Renders buffer `header` of every member of the unit's group and merges
// them; 1 when all succeeded.
int SendMultiChannelBuffer(PlayUnit* unit, plat::WAVEHDR* header, int arg);
// Merges every buffer of every output group master once (after preloading).
void SendAllMultiChannelBuffers();
// Builds and writes multichannel buffer `index` of the unit's group:
// 1 written (or nothing to write), 0 a member unit is missing or the write failed.
int MergeOutputPairs(PlayUnit* unit, int index);
