// The choice of sample-rate conversion quality that the export option
// dialogs offer behind their quality button (CSamplerateQuality): four
// choices 0 to 3, kept in bits 0x7000 of the setting word "Flags6" of
// section "Factors" and handed to the mixdown as the quality flags 0x10000,
// 0x20000, 0x40000 or 0x80000.
//
// Main thread.
#pragma once

#include <cstdint>

// The choice the stored bits preset: 0x1000 -> 0, 0x2000 -> 2, 0x4000 -> 3,
// none -> 1 (the highest set bit wins).
int QualityChoiceFromFlags6(int32_t flags6);
// Flags6 with the choice stored (choice 1 sets none of the bits).
int32_t Flags6WithQualityChoice(int32_t flags6, int choice);
// The quality flags of a choice (0 for one outside 0..3).
uint32_t QualityFlagsOfChoice(int choice);

// Runs CSamplerateQuality through the user-interface hook's requester (four
// buttons, the preset choice the default): 1 with *choice set on a pick, 0
// when it was closed without one.
int RunSamplerateQuality(int* choice);

// The quality button of the export dialogs: runs the choice preset from
// MainSettings.Flags6, stores it there on a pick and gives its quality
// flags in *qualityFlags. 1 on a pick, 0 after Cancel (nothing changes).
int RunQualityButton(uint32_t* qualityFlags);
