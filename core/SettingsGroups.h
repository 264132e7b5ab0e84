// Groups of the main settings file that other files share and that have
// load and save functions of their own: analyzer windows, colours and the
// time display rows, crossfade presets. An empty file means the main
// settings file. Main thread only.
#pragma once

#include "SettingsRecords.h"

// The analyzer records of the two visualisation engines (ten and five).
struct AnalyzerEngineTables {
  AnalyzerSettings P[10];
  AnalyzerSettings R[5];
};
extern AnalyzerEngineTables AnalyzerTables;
// The preset name of a meter type ("Osci" ... "Tuner"), null for none.
const char* GetAnalyzerPresetName(int meterType);
// Resets both tables to their slot defaults (work area right edge w,
// full-screen client height h).
void ResetAnalyzerTables(int w, int h);

bool LoadAnalyzerSettings(AnalyzerSettings* record, const char* file, int presetIndex,
                          unsigned flags);
void SaveAnalyzerSettings(const AnalyzerSettings* record, const AnalyzerSettings* compare,
                          const char* file, char presetKind, int plain);

void LoadColorSettings(ProgramSettings* settings, const char* file);
void SaveColorSettings(const ProgramSettings* settings, const ProgramSettings* compare,
                       const char* file);
void LoadTimeDisplayLayout(const char* file);
void SaveTimeDisplayLayout(const ProgramSettings* compare, const char* file);

void LoadCrossFadeSettings(CrossFadeSettings* record, const char* file,
                           const ProgramSettings* flagsSource, int presetNumber);
void SaveCrossFadeSettings(const CrossFadeSettings* record, const char* file,
                           const CrossFadeSettings* compare, int presetNumber);
void InitCrossFadePresets(ProgramSettings* settings);
