// Automation targets: the parameters that a curve with a target id drives
// (the AUX sends, the track EQ, a plug-in slot or the track's software
// instrument), with their names, value texts and values, and the display
// name of a curve. Automation values are integers from -32768 to 32767; a
// normalised value v (0..1) maps to v x 65536 - 32768, kept inside that
// range (v = 1 gives 32767).
//
// The sends and plug-ins belong to the mixer and the plug-in hosts, which
// lie above this library: they are reached through AutomationTargetServices,
// installed by the program; without them those targets have no parameters.
//
// Main thread (names and values are read for menus and the track header).
#pragma once

#include <cstdint>

class IAudioEffect;
struct ProjektInfo;
struct SampleInfo;
struct PlayListEntry;

inline constexpr int kAutomationTargetInstrument = 1;
inline constexpr int kAutomationTargetEq = 2;
inline constexpr int kAutomationTargetSends = 73;
inline constexpr int kAutomationTargetFirstSlot = 128;
inline constexpr int kAutomationTargetLastSlot = 159;
// Below this an automation value carries no value (the name stands alone).
inline constexpr int kAutomationNoValue = -0x1FFFF;

struct AutomationTargetServices {
  // The number of sends of the track.
  int (*sendCount)(SampleInfo* track) = nullptr;
  // The name of the send's destination track; false when it has none.
  bool (*sendDestinationName)(ProjektInfo* project, SampleInfo* track, int send, char* out,
                              int size) = nullptr;
  // The send's level as an automation value.
  int (*sendLevel)(SampleInfo* track, int send) = nullptr;
  // The plug-in of a slot code (128..159, of the object's slot list when an
  // object is given) or the track's instrument (code 1); null when none.
  IAudioEffect* (*plugin)(ProjektInfo* project, SampleInfo* track, int code,
                          PlayListEntry* object) = nullptr;
  // The MIDI controller names (128 entries); null or empty: no name.
  const char* (*controllerName)(int controller) = nullptr;
};

AutomationTargetServices& automationTargetServices();

// v x 65536 - 32768, clamped to -32768..32767.
int NormalisedToAutomationValue(float normalised);

int GetAutomationParamCount(ProjektInfo* project, SampleInfo* track, int target,
                            PlayListEntry* object);
// The parameter's name with its value text (none for kAutomationNoValue);
// index -1: the target's name. 1, or 0 with "???" for a target outside the
// table or a missing plug-in. `out` holds at least 256 bytes.
int GetAutomationParamText(ProjektInfo* project, SampleInfo* track, int target, int index,
                           char* out, PlayListEntry* object, int value);
// The normalised value converted, or with kAutomationNoValue the current
// value (the send's level, the plug-in's parameter); -32768 when nothing can
// be read.
int GetAutomationValue(ProjektInfo* project, SampleInfo* track, int target, int index,
                       float normalised, PlayListEntry* object);
// Targets 1 and 128..159 only: the plug-in parameter becomes
// (value + 32768) / 65535 of its range. 0 without plug-in or for a negative
// index.
int SetAutomationValue(ProjektInfo* project, SampleInfo* track, int target, int index, float value);
// The curve's name for lists; 1 when the curve is to be listed. With out2
// the name is split into the group (out) and the entry (out2). `out` and
// `out2` hold at least 256 bytes.
int GetCurveDisplayName(ProjektInfo* project, SampleInfo* track, PlayListEntry* object, int curveId,
                        char* out, char* out2);
