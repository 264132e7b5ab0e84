#include "SettingsSwitches.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "SettingsIni.h"

float RemoveDCThreshold = -90.0f;
bool RemoveDCStereoSeparate = true;
int32_t AutomationFlags = 0;
float RmsNormalizeTargetValue = -15.0f;
float RmsNormalizeVelocity = 75.0f;
float VolumeAutomationZoom = 0.5f;
bool MBAdvDynNewStyle = false;
float PlaySpeed[4] = {0.25f, 0.5f, 1.0f, 2.0f};

namespace {

// Id 70 and id 163 have no entry.
constexpr IniValueEntry builtInSwitches[] = {
#include "SettingsSwitches.inc"
};

IniValueEntry switches[std::size(builtInSwitches)];
IniValueEntry* byId[IniValueIdCount];
bool loaded = false;

IniTypedEntry typed[] = {
    {"Effects", "RemoveDCThreshold", &RemoveDCThreshold, 0, -90.0, IniTypedFloat, 0},
    {"Effects", "RemoveDCStereoSeparate", &RemoveDCStereoSeparate, 0, 1.0, IniTypedBool, 0},
    {"Factors", "AutomationFlags", &AutomationFlags, 0, 0.0, 0, 0},
    {"Effects", "RmsNormalizeTargetValue", &RmsNormalizeTargetValue, 0, -15.0, IniTypedFloat, 0},
    {"Effects", "RmsNormalizeVelocity", &RmsNormalizeVelocity, 0, 75.0, IniTypedFloat, 0},
    {"Factors", "VolumeAutomationZoom", &VolumeAutomationZoom, 0, 0.5, IniTypedFloat, 0},
    {"Effects", "MBAdvDynNewStyle", &MBAdvDynNewStyle, 0, 0.0, IniTypedBool, 0},
    {"Factors", "PlaySpeed", PlaySpeed, 0, 0.0,
     IniTypedFloat | IniTypedCurrentIsDefault | IniTypedWhenChanged, 4},
};
float loadedPlaySpeed[4] = {0.25f, 0.5f, 1.0f, 2.0f};

struct Reset {
  Reset() { ResetIniSwitches(); }
} resetAtStart;

double currentValue(const IniTypedEntry& e, int i) {
  if (e.flags & IniTypedFloat) return static_cast<float*>(e.variable)[i];
  if (e.flags & IniTypedDouble) return static_cast<double*>(e.variable)[i];
  if (e.flags & IniTypedBool) return static_cast<bool*>(e.variable)[i] ? 1.0 : 0.0;
  return static_cast<int32_t*>(e.variable)[i];
}

void elementKey(const IniTypedEntry& e, int i, char* out, size_t size) {
  if (e.count > 0)
    std::snprintf(out, size, "%s%02d", e.key, i);
  else
    std::snprintf(out, size, "%s", e.key);
}

}  // namespace

void ResetIniSwitches() {
  std::memcpy(static_cast<void*>(switches), builtInSwitches, sizeof switches);
  for (auto& p : byId) p = nullptr;
  loaded = false;
  RemoveDCThreshold = -90.0f;
  RemoveDCStereoSeparate = true;
  AutomationFlags = 0;
  RmsNormalizeTargetValue = -15.0f;
  RmsNormalizeVelocity = 75.0f;
  VolumeAutomationZoom = 0.5f;
  MBAdvDynNewStyle = false;
  const float speeds[4] = {0.25f, 0.5f, 1.0f, 2.0f};
  std::memcpy(PlaySpeed, speeds, sizeof speeds);
  std::memcpy(loadedPlaySpeed, speeds, sizeof speeds);
}

int GetIniValue(int id) {
  if (!loaded) return id == 119 ? 4000 : 0;
  if (id < 0 || id >= IniValueIdCount || byId[id] == nullptr) return 0;
  return byId[id]->value;
}

int SetIniValue(int id, int value) {
  if (id < 0 || id >= IniValueIdCount) return 0;
  IniValueEntry* e = byId[id];
  if (e == nullptr) {
    // Before loading the id array is empty; the table itself still answers.
    for (auto& s : switches)
      if (s.id == id) e = &s;
    if (e == nullptr) return 0;
  }
  e->value = value;
  if (e->flags & IniValueWrittenBack) e->flags |= IniValueChanged;
  return value;
}

uint32_t GetBuiltInFlagsDefault(int index) { return index == 5 ? 0x568000u : 0u; }

void LoadIniSwitches(const char* file) {
  for (auto& p : byId) p = nullptr;
  for (auto& e : switches) {
    e.value = GetIniLong(e.section, e.key, e.value, file);
    byId[e.id] = &e;
  }
}

void SaveIniSwitches(const char* file) {
  for (const auto& e : switches)
    if ((e.flags & (IniValueWrittenBack | IniValueChanged)) ==
        (IniValueWrittenBack | IniValueChanged))
      WriteIniIntToFile(e.section, e.key, e.value, file);
}

void LoadIniTypedSettings(const char* file) {
  for (auto& e : typed) {
    const int n = e.count > 0 ? e.count : 1;
    for (int i = 0; i < n; ++i) {
      char key[96];
      elementKey(e, i, key, sizeof key);
      const double def = (e.flags & IniTypedCurrentIsDefault) ? currentValue(e, i) : e.defaultValue;
      if (e.flags & IniTypedFloat) {
        static_cast<float*>(e.variable)[i] =
            static_cast<float>(GetIniDouble(e.section, key, def, file));
      } else if (e.flags & IniTypedDouble) {
        static_cast<double*>(e.variable)[i] = GetIniDouble(e.section, key, def, file);
      } else if (e.flags & IniTypedBool) {
        static_cast<bool*>(e.variable)[i] =
            GetIniInt(e.section, key, std::fabs(def) >= 0.5 ? 1 : 0, file) != 0;
      } else {
        static_cast<int32_t*>(e.variable)[i] =
            GetIniLong(e.section, key, static_cast<int32_t>(std::lround(def)), file);
      }
    }
  }
  if (VolumeAutomationZoom < 0.0001f) VolumeAutomationZoom = 1.0f;
  if (std::fabs(RmsNormalizeTargetValue) < 0.000001f) RmsNormalizeTargetValue = -15.0f;
  if (std::fabs(RmsNormalizeVelocity) < 0.000001f) RmsNormalizeVelocity = 75.0f;
  std::memcpy(loadedPlaySpeed, PlaySpeed, sizeof PlaySpeed);
  loaded = true;
}

void SaveIniTypedSettings(const char* file) {
  for (const auto& e : typed) {
    const int n = e.count > 0 ? e.count : 1;
    for (int i = 0; i < n; ++i) {
      char key[96];
      elementKey(e, i, key, sizeof key);
      const double value = currentValue(e, i);
      if ((e.flags & IniTypedWhenChanged) && e.variable == PlaySpeed &&
          std::fabs(value - loadedPlaySpeed[i]) < 0.000001)
        continue;
      if (e.flags & (IniTypedFloat | IniTypedDouble))
        WriteIniDouble(e.section, key, value, file);
      else if (e.flags & IniTypedBool)
        WriteIniIntToFile(e.section, key, value != 0.0 ? 1 : 0, file);
      else
        WriteIniIntToFile(e.section, key, static_cast<int>(value), file);
    }
  }
}

IniValueEntry* IniValueTable(int* count) {
  if (count) *count = static_cast<int>(std::size(switches));
  return switches;
}

IniTypedEntry* IniTypedTable(int* count) {
  if (count) *count = static_cast<int>(std::size(typed));
  return typed;
}
