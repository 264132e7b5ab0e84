// What the DSP code needs of the tiers above it: the project that plays or
// has the focus, the play command, the open project of a sound file, and the
// drawing of the effect dialogs' level meters.
//
// The engine installs the project and playback entries, the file-format
// layer the sound-file lookup (at start-up); the meters' drawing is
// installed by the dialogs that show them. An unset entry answers as a
// program without that part: no project, nothing plays, no file found,
// meters measured and stored but not drawn. Set the entries before audio
// runs; the meter entries are called on the thread that measures.
#pragma once

#include "core/ShellHooks.h"

struct ProjektInfo;
struct LevelMeterRecord;

struct DspServices {
  // Any thread. The project played while output runs, else the active one.
  ProjektInfo* (*getPlayOrActiveProject)() = nullptr;
  // Main thread. The play command: stops when playing, else starts.
  void (*togglePlayback)(ProjektInfo* project, int a, int b) = nullptr;
  // Main thread. The open project whose sound file matches the name (and
  // folder when given); search flag 1 searches the open wave projects.
  ProjektInfo* (*findSampleInfoByFile)(const char* name, int searchFlags, unsigned options,
                                       const char* path) = nullptr;
  // The vertical meter at the record's place in the window: level and the
  // record's peak hold in dB, clip threshold 0.01 dB for clipMode 1, else 0.
  void (*drawLevelMeter)(WindowHandle window, const LevelMeterRecord* record, float dB,
                         unsigned flags, int clipMode) = nullptr;
  // The centre meter with the value to draw.
  void (*drawCentreMeter)(WindowHandle window, const LevelMeterRecord* record, float value,
                          unsigned flags) = nullptr;
};

DspServices& dspServices();
