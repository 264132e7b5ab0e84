// The output device list: the user's order of the wave-out outputs
// (physical devices, then the virtual stereo pairs of multichannel devices)
// and of the low-latency driver's output pairs, with a hidden flag, a list
// position and an alias per device, and the per-device settings of all six
// device kinds in the main settings file.
//
// The engine addresses outputs by position in this list; unit i of the
// output unit table plays the device at position i. The getters build the
// default order on first use.
//
// Main thread, except the getters (GetOutputDeviceCount, MapOutputDevice,
// GetOutputDeviceName, GetOutputDeviceEntry), which the playback thread may
// call while the main thread does not edit the list.
#pragma once

#include <cstdint>

struct PlayUnit;

constexpr int kMaxOutputDevices = 128;

// Group flags of an entry (written by the device layer and the multichannel
// detection).
constexpr int32_t kGroupLeader = 0x1;
constexpr int32_t kGroupVirtualPair = 0x2;
constexpr int32_t kGroupOpenThroughGroup = 0x4;

struct OutputDeviceEntry {
  uint32_t flags;    // bit 0: hidden from the output list
  int32_t position;  // 1 = first; < 1 or > count counts as the count
  char alias[128];   // empty: the generated name
  int32_t groupFlags;
  int32_t pairCount;
  int32_t pairsOpened;
  int32_t partnerIndex;
};

struct OutputDeviceTables {
  int32_t waveOutCount;
  OutputDeviceEntry waveOut[kMaxOutputDevices];
  int32_t waveOutOrder[kMaxOutputDevices];
  int32_t asioPairCount;
  int32_t asioVisibleCount;
  OutputDeviceEntry asio[kMaxOutputDevices];
  int32_t asioOrder[kMaxOutputDevices];
};

extern OutputDeviceTables OutputDevices;

// Virtual output pair devices (set by InitMultiChannelMME). Any thread.
int GetVirtualWaveOutCount();
void SetVirtualWaveOutCount(int count);
// Platform wave-out devices (at most 128) plus the virtual pairs.
int GetWaveOutDeviceTotal();

// Empties both halves (counts 0, entries zeroed, orders -1).
void ClearOutputDeviceTables();
void ResetOutputDeviceOrder();
int GetOutputDeviceCount();
int GetOutputUnitCount();
int MapOutputDevice(int position);
OutputDeviceEntry* GetOutputDeviceEntry(int device);
// The wave-out entry of a device number, null out of range.
OutputDeviceEntry* GetWaveOutEntry(int device);
PlayUnit* GetUnitOfDevice(int device);
const char* GetOutputDeviceName(int position, char* out, int size, unsigned flags);
void DeriveChannelDeviceName(char* name, int size, unsigned flags);
int BuildDeviceOrder(int* order, OutputDeviceEntry* entries, int count, int includeHidden);
int CopyOutputDeviceList(OutputDeviceEntry* entries, int* order, int count, int asio);
void ApplyOutputDeviceList(OutputDeviceEntry* entries, int* order, int count, int asio);

// Device kinds: 0 wave out, 1 wave in, 2 ASIO out, 3 ASIO in, 4 MIDI out,
// 5 MIDI in. A null file is the main settings file.
void SaveDeviceSettings(unsigned kind, OutputDeviceEntry* entries, int count, const char* file);
int LoadDeviceSettings(unsigned kind, OutputDeviceEntry* entries, const char* file);
void ApplyDeviceSetting(unsigned kind, OutputDeviceEntry* entries, const char* name, int flags,
                        int position, const char* alias);
void SaveOutputDeviceSettings(int asioOnly);
int LoadOutputDeviceSettings(int asioOnly);

int IsValueInList(int value, const int* list, int count);
int FindValueIndex(int value, const int* list, int count);

// What the device settings need of the input, MIDI and low-latency sides
// (their own subsystems install them). Unset: no such devices, no driver.
struct DeviceSettingsServices {
  int (*waveInCount)() = nullptr;  // physical + virtual input pairs
  int (*waveInName)(int device, char* out, int size) = nullptr;
  int (*midiOutCount)() = nullptr;
  int (*midiOutName)(int device, char* out, int size) = nullptr;
  int (*midiInCount)() = nullptr;
  int (*midiInName)(int device, char* out, int size) = nullptr;
  const char* (*asioDriverName)() = nullptr;  // empty or null: none named
  int (*asioDriverRunning)() = nullptr;
  int (*asioOutputPairs)() = nullptr;
  int (*asioInputPairs)() = nullptr;
};
DeviceSettingsServices& deviceSettingsServices();

// ASIO mode: "Flags4" bit 0x20000.
bool IsAsioMode();
