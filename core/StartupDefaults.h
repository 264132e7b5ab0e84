// Start values that StartupDefaults (core/SystemBase.h) gives the neighbours'
// settings before the main settings file is read: the presets of the CD
// track-division wizard and the controller-curve dialog's default.
//
// Main thread only.
#pragma once

#include <cstdint>

// The controller-curve dialog's default value.
extern int32_t ControllerCurveDefault;
void InitControllerCurveDefaults();

// Puts the marker-on-silence presets of the CD track-division wizard (pause
// length, minimum track and side length, threshold factor, level thresholds
// and side-change detection) back to their start values: preset 0 to 3, or
// every preset for -1. Other numbers change nothing.
void InitTrackDivisionPresets(int preset);
