// What the offline range commands need of the tiers above them: their
// settings dialogs, the views they refresh, the overview builders and the
// header writer of the file layers, and the disk checks of the project
// files.
//
// The dialogs install the dialog entries; the program's start-up installs
// the others (app/RangeCommandWiring.cpp). An unset dialog answers Cancel,
// so the command ends without change; an unset view or file entry does
// nothing (no view to repaint, no header file to write); an unset free-space
// query reports the space as unknown. Main thread.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct DcMeasurement;

// The values the fade dialog edits: percents 0..200, characteristic
// -100..100.
struct FadeDialogValues {
  int startPercent = 100;
  int endPercent = 100;
  int characteristic = 0;
};

// The values the filter dialog edits (the "Factors" settings).
struct FilterSettings {
  int lowPassCenter = 4000;
  int bandPassCenter = 2000;
  int bandPassWidth = 1000;
  int highPassCenter = 1000;
  int passSelect = 0;  // bit 0 low-pass, bit 1 band-pass, bit 2 high-pass
};

struct GeneratorSettings;
struct TimeCodeSettings;

struct RangeCommandHooks {
  // Dialogs: 1 for OK (values written back), else 0.
  int (*fadeDialog)(FadeDialogValues* values) = nullptr;
  int (*filterDialog)(FilterSettings* values) = nullptr;
  // The two scroll bar values come back on OK and are not used.
  int (*removeSilenceDialog)(ProjektInfo* project, int* first, int* second) = nullptr;
  // The DC dialog: polls the measurement while it is open (null when it
  // only edits the settings); on OK writes the threshold and choice.
  int (*removeDcDialog)(const DcMeasurement* measurement, float* thresholdDb,
                        int* separateChannels) = nullptr;

  // The signal and time-code generator dialogs (CGenerator,
  // CGeneratorSMPTE). adoptFrom: the wave project whose properties the adopt
  // box takes, null when the box is disabled.
  int (*generatorDialog)(GeneratorSettings* settings, ProjektInfo* adoptFrom) = nullptr;
  int (*timeCodeDialog)(TimeCodeSettings* settings) = nullptr;

  // Views.
  void (*paintProjectTracks)(ProjektInfo* project) = nullptr;
  void (*redrawProjectDisplays)(ProjektInfo* project) = nullptr;
  void (*redrawProjectsUsingSample)(ProjektInfo* wave) = nullptr;
  void (*centerDisplayOnPosition)(ProjektInfo* project, int64_t position) = nullptr;

  // Files and overviews (a channel's own overview goes through
  // sampleStoreHooks().buildSubSubSample).
  void (*buildProjectSubSamples)(ProjektInfo* project, int64_t start, int64_t count) = nullptr;
  int (*flushWaveProjectHeader)(ProjektInfo* project) = nullptr;
  // Free bytes of the path's drive, negative when unknown.
  int64_t (*freeDiskSpace)(const char* path) = nullptr;
  // Saves the project under another name (file dialog); 1 when saved.
  int (*saveProjectAs)(ProjektInfo* project) = nullptr;
  // Reopens the disk files of every channel for writing; 1 when done.
  int (*reopenSampleFiles)(ProjektInfo* project, int writeMode) = nullptr;
};

RangeCommandHooks& rangeCommandHooks();
