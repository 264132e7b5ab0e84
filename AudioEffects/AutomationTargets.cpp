#include "AudioEffects/AutomationTargets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "AudioEffects/IAudioEffect.h"
#include "core/ProjectRecords.h"
#include "core/Texts.h"

namespace {

constexpr int kOutBytes = 256;
constexpr int kEqParameters = 13;
constexpr int kMinimumSends = 4;

bool IsPluginTarget(int target) {
  return target == kAutomationTargetInstrument ||
         (target >= kAutomationTargetFirstSlot && target <= kAutomationTargetLastSlot);
}

IAudioEffect* PluginOf(ProjektInfo* project, SampleInfo* track, int target, PlayListEntry* object) {
  const AutomationTargetServices& s = automationTargetServices();
  if (!s.plugin || !IsPluginTarget(target)) return nullptr;
  // The instrument is a track's, never an object's.
  if (target == kAutomationTargetInstrument && object) return nullptr;
  return s.plugin(project, track, target, object);
}

int SendCount(SampleInfo* track) {
  const AutomationTargetServices& s = automationTargetServices();
  const int n = s.sendCount && track ? s.sendCount(track) : 0;
  return std::max(n, kMinimumSends);
}

std::string EqValueText(ProjektInfo* project, int index, int value) {
  const double c = value + 32768.0;
  char text[64];
  const int kind = index == 12 ? 0 : index % 3;  // 0 gain, 1 frequency, 2 q
  if (kind == 0) {
    std::snprintf(text, sizeof text, " %.1f dB", c * 40.0 / 65535.0 - 20.0);
  } else if (kind == 1) {
    const double rate = project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
    const double f = std::min(std::pow(48000.0, c / 65535.0), rate / 2);
    if (f >= 1000)
      std::snprintf(text, sizeof text, " %.1f kHz", f / 1000);
    else
      std::snprintf(text, sizeof text, " %.0f Hz", f);
  } else {
    std::snprintf(text, sizeof text, " %.1f", 0.1 * std::pow(100.0, c / 65535.0));
  }
  return text;
}

std::string SendValueText(int value) {
  const double db = value < -32767 ? -90.0 : 20.0 * std::log10((value + 32768.0) / 65536.0);
  char text[32];
  std::snprintf(text, sizeof text, " %.1f dB", db);
  return text;
}

std::string PercentText(int value) {
  char text[32];
  std::snprintf(text, sizeof text, " %.2f %%", (value + 32768.0) * 100.0 / 65535.0);
  return text;
}

void Put(char* out, const std::string& text) { std::snprintf(out, kOutBytes, "%s", text.c_str()); }

// The plug-in's value at `index`, normalised to its range.
bool PluginNormalised(IAudioEffect* plugin, int index, float* out) {
  float lo = 0, hi = 1, def = 0;
  if (!plugin->GetParameterRangeByIndex(index, &lo, &hi, &def, 0, 0) || hi <= lo) lo = 0, hi = 1;
  const float v = plugin->GetParameterValueByIndex(index, nullptr, 0, 0);
  *out = std::clamp((v - lo) / (hi - lo), 0.0f, 1.0f);
  return true;
}

}  // namespace

AutomationTargetServices& automationTargetServices() {
  static AutomationTargetServices services;
  return services;
}

int NormalisedToAutomationValue(float normalised) {
  const long v = std::lround(static_cast<double>(normalised) * 65536.0 - 32768.0);
  return static_cast<int>(std::clamp(v, -32768L, 32767L));
}

int GetAutomationParamCount(ProjektInfo* project, SampleInfo* track, int target,
                            PlayListEntry* object) {
  if (target == kAutomationTargetEq) return kEqParameters;
  if (target == kAutomationTargetSends) return SendCount(track);
  if (IsPluginTarget(target)) {
    IAudioEffect* plugin = PluginOf(project, track, target, object);
    return plugin ? std::max(plugin->GetParameterCount(0, 0), 0) : 0;
  }
  return 0;
}

int GetAutomationParamText(ProjektInfo* project, SampleInfo* track, int target, int index,
                           char* out, PlayListEntry* object, int value) {
  if (!out) return 0;
  const bool withValue = value >= kAutomationNoValue;
  if (target == kAutomationTargetEq) {
    if (index < 0) return Put(out, "EQ"), 1;
    if (index >= kEqParameters) return Put(out, "???"), 0;
    char name[32];
    if (index == 12) {
      std::snprintf(name, sizeof name, "EQ Gain");
    } else {
      static const char* const kKinds[] = {"dB", "f", "q"};
      std::snprintf(name, sizeof name, "Band %d %s", index / 3 + 1, kKinds[index % 3]);
    }
    Put(out, std::string(name) + (withValue ? EqValueText(project, index, value) : ""));
    return 1;
  }
  if (target == kAutomationTargetSends) {
    if (index < 0) return Put(out, "AUX Send"), 1;
    char name[kOutBytes];
    char destination[200] = "";
    const AutomationTargetServices& s = automationTargetServices();
    if (s.sendDestinationName &&
        s.sendDestinationName(project, track, index, destination, sizeof destination))
      std::snprintf(name, sizeof name, "AUX Send %d (-->%s)", index + 1, destination);
    else
      std::snprintf(name, sizeof name, "AUX Send %d", index + 1);
    Put(out, std::string(name) + (withValue ? SendValueText(value) : ""));
    return 1;
  }
  IAudioEffect* plugin = PluginOf(project, track, target, object);
  if (!plugin) return Put(out, "???"), 0;
  if (index < 0) {
    const char* name = plugin->GetName();
    return Put(out, name ? name : ""), 1;
  }
  const char* name = plugin->GetParameterNameByIndex(index, 0, 0);
  Put(out, std::string(name ? name : "") + (withValue ? PercentText(value) : ""));
  return 1;
}

int GetAutomationValue(ProjektInfo* project, SampleInfo* track, int target, int index,
                       float normalised, PlayListEntry* object) {
  if (normalised >= kAutomationNoValue) return NormalisedToAutomationValue(normalised);
  if (target == kAutomationTargetSends) {
    const AutomationTargetServices& s = automationTargetServices();
    if (s.sendLevel && track && index >= 0 && index < SendCount(track))
      return std::clamp(s.sendLevel(track, index), -32768, 32767);
    return -32768;
  }
  IAudioEffect* plugin = PluginOf(project, track, target, object);
  float v = 0;
  if (!plugin || index < 0 || index >= plugin->GetParameterCount(0, 0) ||
      !PluginNormalised(plugin, index, &v))
    return -32768;
  return NormalisedToAutomationValue(v);
}

int SetAutomationValue(ProjektInfo* project, SampleInfo* track, int target, int index,
                       float value) {
  if (!IsPluginTarget(target) || index < 0) return 0;
  IAudioEffect* plugin = PluginOf(project, track, target, nullptr);
  if (!plugin) return 0;
  float lo = 0, hi = 1, def = 0;
  if (!plugin->GetParameterRangeByIndex(index, &lo, &hi, &def, 0, 0) || hi <= lo) lo = 0, hi = 1;
  const float unit = std::clamp((value + 32768.0f) / 65535.0f, 0.0f, 1.0f);
  plugin->SetParameterValueByIndex(index, lo + unit * (hi - lo), true, true, 0, 0);
  return 1;
}

int GetCurveDisplayName(ProjektInfo* project, SampleInfo* track, PlayListEntry* object, int curveId,
                        char* out, char* out2) {
  if (!out) return 0;
  std::snprintf(out, kOutBytes, "Effect %3d", curveId);
  if (out2) std::snprintf(out2, kOutBytes, "---");
  if (curveId < 0) {
    Put(out, LoadTextById(1158, "Kein Effekt"));
    return 1;
  }
  if (curveId & 0x10000000) {
    const int target = (curveId >> 16) & 0xFF;
    const int index = curveId & 0xFFFF;
    char targetName[kOutBytes], paramName[kOutBytes];
    GetAutomationParamText(project, track, target, -1, targetName, object, kAutomationNoValue - 1);
    GetAutomationParamText(project, track, target, index, paramName, object,
                           kAutomationNoValue - 1);
    char number[16];
    std::snprintf(number, sizeof number, "%3d: ", index + 1);
    if (out2) {
      Put(out, targetName);
      Put(out2, number + std::string(paramName));
    } else {
      Put(out, std::string(targetName) + " / " + number + paramName);
    }
    return 1;
  }
  if (curveId & 0x20000000) {
    const int controller = curveId & 0x7F;
    const bool unnamed = (curveId & 0x80) != 0;
    const int channel = (curveId >> 8) & 0xFF;
    char channelText[16] = "";
    if (channel == 0)
      std::snprintf(channelText, sizeof channelText, " Ch 0");
    else if (channel > 1)
      std::snprintf(channelText, sizeof channelText, " Ch %d", channel);
    const AutomationTargetServices& s = automationTargetServices();
    const char* name = unnamed || !s.controllerName ? nullptr : s.controllerName(controller);
    const bool hasName = name && *name;
    if (out2) {
      std::snprintf(out, kOutBytes, "MIDI Ctrl%s", channelText);
      if (hasName)
        std::snprintf(out2, kOutBytes, "%3d: %.200s", controller, name);
      else
        std::snprintf(out2, kOutBytes, "%3d: ---", controller);
    } else if (hasName) {
      std::snprintf(out, kOutBytes, "MIDI Ctrl / %3d: %.200s%s", controller, name, channelText);
    } else {
      std::snprintf(out, kOutBytes, "MIDI Ctrl / %3d%s", controller, channelText);
    }
    return 1;
  }
  switch (curveId) {
    case 0:
      return Put(out, " Volume"), 1;
    case 1:
      return Put(out, " Pan"), 1;
    case 19:
      return Put(out, " Surround"), 1;
    case 4095:
      return Put(out, " Temp"), 1;
    case 2:
      return Put(out, " Fade In (Normed)"), 0;
    case 3:
      return Put(out, " Fade Out (Normed)"), 0;
    case 17:
      return Put(out, " Fade In"), 0;
    case 18:
      return Put(out, " Fade Out"), 0;
    case 4:
    case 5:
    case 14:
    case 15:
    case 16:
      return 0;
    default:
      return 1;
  }
}
