// The record inputs the user sees: with the wave devices the wave-in
// devices (and the extra pairs of multichannel devices), with the
// low-latency driver its input channel pairs. Each entry can get a user
// name, be hidden and be reordered; the tables (kinds 1 and 3 of the device
// settings) are loaded and saved with the main settings. Also the small
// record-state queries the rest of the program asks.
//
// Main thread, except the queries installed as engine services (any thread;
// they read words).
#pragma once

#include <cstdint>

struct ProjektInfo;
struct InputDeviceEntry;
struct SampleInfo;

constexpr int kInputTableEntries = 128;
constexpr uint32_t kInputHidden = 0x1;
constexpr uint32_t kInputGroupMember = 0x2;

struct InputDeviceRecord {
  uint32_t flags = 0;
  int32_t position = 0;  // 1-based; 0 or less: at the end
  char name[129] = {};
  int32_t memberCount = 0;
  int32_t firstMember = 0;
  int32_t physicalDevice = -1;  // MME: the device a split pair belongs to
};

int GetInputDeviceCount();
int MapInputDeviceIndex(int position);
InputDeviceRecord* GetInputDeviceInfo(int device);
InputDeviceRecord* GetInputDeviceRecord(int position);
InputDeviceEntry* FindInputEntryByDevice(int device);
// Flags: 1 the driver's channel names, 8 ignore user names.
InputDeviceRecord* GetInputDeviceName(int position, char* out, int size, unsigned flags);
void BuildInputDeviceMap();
int GetInputDeviceTable(InputDeviceRecord* records, int* order, int count, int asio);
void StoreInputDeviceTable(const InputDeviceRecord* records, const int* order, int count, int asio);
void SaveInputDeviceTables(int asioOnly);
void LoadInputDeviceTables(int keepMarks, int asioOnly);
void AssignInputDeviceNumbers();
void ClearInputDeviceMarks();
// Drops the lists (a driver change, tests); the next use builds them anew.
void ResetInputDeviceTables();

// Record-state queries. IsVipRecording is the engine's entry
// (engine/EngineServices.h), answered by VipRecordingState once
// InstallRecordingEngineServices ran.
int VipRecordingState(ProjektInfo* project);
ProjektInfo* GetRecordingProject();
ProjektInfo* GetInputUnitProject(InputDeviceEntry* unit);
InputDeviceEntry* GetRecordInputDevice(ProjektInfo* project);
int GetRecordInputDeviceIndex(ProjektInfo* project);  // -1 none
int ClearPunchPending();
int IsPunchPending();
// b bytes per value (2, 3 for 24-bit, 4 for 32-bit); the armed tracks of a
// VIP cost 2b (stereo) or b each, on the hard disk or in memory.
void GetRecordBytesPerSample(ProjektInfo* project, int* hd, int* ram, int* perTrack);
int64_t GetFreeRecordSamples(ProjektInfo* project);
// The record folder's free bytes (statvfs; -1 without a folder).
int64_t GetRecordFolderFreeBytes();
// For tests: the free-space answer (null: the folder's).
void SetFreeSpaceQueryForTesting(int64_t (*query)());

// The recording entries of engine/EngineServices.h.
void InstallRecordingEngineServices();
