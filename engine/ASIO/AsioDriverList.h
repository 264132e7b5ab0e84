// The list of installed low-latency drivers and the one loaded for the host.
//
// The catalogue is built once, on first use, from the platform's installed
// drivers (plat::installedDrivers), in their order; entries keep their
// names cut to 127 characters and are offered cut to 64 (60 + "...").
// Loading a driver by name opens its entry and makes it the driver of the
// interface calls (AsioDriverApi.h); when that fails the previously loaded
// driver is loaded again. The catalogue is freed with the host's memory
// (CloseAsio with release) and built anew on the next use.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/audio/LowLatencyDriverList.h"

struct AsioDriverEntry {
  int32_t driverId;
  char path[512];
  char name[128];
  std::unique_ptr<plat::AudioDriver> driver;  // null while not opened
  std::function<std::unique_ptr<plat::AudioDriver>()> create;
  AsioDriverEntry* next;
};

struct AsioDriverCatalog {
  AsioDriverEntry* first = nullptr;
  int32_t count = 0;
  int32_t current = -1;
};

constexpr int32_t kAsioDrvInvalidArgument = -5001;
constexpr int32_t kAsioDrvAlreadyOpen = -5002;
constexpr int32_t kAsioDrvNoEntry = -5003;
constexpr int32_t kAsioDrvCreateFailed = static_cast<int32_t>(0x80004005u);

bool LoadAsioDriver(const char* name);
int32_t GetAsioDriverCount();
void GetAsioDriverName(int32_t index, char* text, int32_t size);

void CreateAsioDriverCatalog();
void DestroyAsioDriverCatalog();
bool SelectAsioDriver(const char* name);
bool GetCurrentAsioDriverName(char* text64);
void RemoveCurrentAsioDriver();
int32_t OpenDriverEntry(int32_t driverId, plat::AudioDriver** object);
int32_t CloseDriverEntry(int32_t driverId);
int32_t GetDriverEntryName(int32_t driverId, char* text, int32_t size);
AsioDriverEntry* FindDriverEntry(int32_t driverId);
// The catalogue, null before the first use and after DestroyAsioDriverCatalog.
AsioDriverCatalog* GetAsioDriverCatalog();
