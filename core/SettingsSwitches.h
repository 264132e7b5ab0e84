// Numbered switches and typed settings of the main settings file: two static
// tables that are loaded and saved generically by LoadMainSettings and
// SaveMainSettings (Settings.h).
//
// The switches are 32-bit integers addressed by id through GetIniValue and
// SetIniValue; the typed settings are eight variables of mixed types that
// one loop reads and writes. Loading and saving run on the main thread;
// other threads only read values.
#pragma once

#include <cstdint>

struct IniValueEntry {
  const char* section;
  const char* key;
  int id;
  int value;  // built-in default until loaded, the loaded value afterwards
  int flags;  // IniValueWrittenBack, IniValueChanged
};
constexpr int IniValueWrittenBack = 1;
constexpr int IniValueChanged = 2;
constexpr int IniValueIdCount = 170;

// Flags of IniTypedEntry.
constexpr int IniTypedFloat = 2;
constexpr int IniTypedDouble = 4;
constexpr int IniTypedBool = 8;
constexpr int IniTypedCurrentIsDefault = 0x10;
constexpr int IniTypedWhenChanged = 0x20;

struct IniTypedEntry {
  const char* section;
  const char* key;
  void* variable;
  int reserved;
  double defaultValue;
  int flags;
  int count;  // > 0: an array; keys get "%02d" element numbers
};

// The current value of switch id; before loading 0 (4000 for id 119,
// "CriticalSectionSpinCount"); 0 for an id outside 0 to 169 or without entry.
int GetIniValue(int id);
// Stores value and returns it; marks written-back entries changed. An unknown
// id returns 0 and changes nothing.
int SetIniValue(int id, int value);
// The built-in default of flags word index (0x568000 for "Flags5").
uint32_t GetBuiltInFlagsDefault(int index);

// The typed variables.
extern float RemoveDCThreshold;
extern bool RemoveDCStereoSeparate;
extern int32_t AutomationFlags;
extern float RmsNormalizeTargetValue;
extern float RmsNormalizeVelocity;
extern float VolumeAutomationZoom;
extern bool MBAdvDynNewStyle;
extern float PlaySpeed[4];

// Used by LoadMainSettings and SaveMainSettings.
void LoadIniSwitches(const char* file);
void SaveIniSwitches(const char* file);
// Reads the typed settings with their corrections (a value of "PlaySpeed"
// is compared against its copy from loading when saving).
void LoadIniTypedSettings(const char* file);
void SaveIniTypedSettings(const char* file);
// Restores the built-in state of both tables (start of a run, tests).
void ResetIniSwitches();

// The tables, for the table-walking tests.
IniValueEntry* IniValueTable(int* count);
IniTypedEntry* IniTypedTable(int* count);
