// The display settings of a docked visualisation window as the docking
// layout stores them: every field of the window's settings record under
// keys "<prefix>_<group>_<key>" of one section (the layout section of the
// tool-bar settings file), groups "Factors", "Colors", "Ranges" and
// "FftStuff". Integers and colours are written as decimal integers, floats
// as "%f" text in the C locale (whatever locale the program runs in), the
// palette as text. Reading applies the defaults and limits of each key.
//
// Main thread only (the docking layout's load and save).
#pragma once

#include "core/SettingsRecords.h"

// The record is the visualisation's own settings record; the main settings
// file keeps the same record under its own key scheme (AnalyzerSettings).
using VisuWindowSettings = AnalyzerSettings;

// The record a docking entry starts with: type -1, flags 0, FFT size 2048,
// overlap 0, smoothing id -1, no palette, both ranges 0.0 to 1.0, reference
// peak 0.0, everything else 0.
VisuWindowSettings DefaultDockedVisuSettings();

// A null record writes nothing. file null or empty: the main settings file.
void WriteVisuWindowSettings(const VisuWindowSettings* settings, const char* file,
                             const char* section, const char* prefix);
// Reads every key (missing keys take their defaults, floats are clamped to
// their limits, a text that is not a number takes the lower limit) and sets
// the window rectangle to (0, 0, 100, 100). True when wantedType is -1 or
// equals the type read; false for a null record.
bool ReadVisuWindowSettings(VisuWindowSettings* settings, const char* file, int wantedType,
                            const char* section, const char* prefix);
