// The effect framework's table of default effect types: five groups of
// five type numbers, which new effect chains are set up from.
//
// Main thread only: filled when the framework starts, changed once after
// the main settings file is loaded (DisableAmpSimDefaults).
#pragma once

#include <cstdint>

constexpr int DefaultEffectTypeGroups = 5;
constexpr int DefaultEffectTypesPerGroup = 5;
// Effect type numbers; 0 is an empty place.
extern int32_t DefaultEffectTypes[DefaultEffectTypeGroups][DefaultEffectTypesPerGroup];

constexpr int32_t EffectTypeAmpSim = 241;
constexpr int32_t EffectTypeAmpSimReplacement = 235;

// Replaces every amplifier simulation (type 241) in the table by type 235
// (the "NoAmpSim" switch).
void DisableAmpSimDefaults();
