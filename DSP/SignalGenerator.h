// The signal generator: a new wave project filled with a test signal
// (square, triangle, sine, rising and falling sawtooth, white, pink and
// brown noise) at a frequency, level, length, rate, channel count and kind
// (document command 33279). Started from a virtual project, the generated
// project is placed into it as an object. The settings are process-wide and
// live until the program ends (they are not saved). Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

struct NewProjektParams;

constexpr int kCmdSignalGenerator = 33279;
constexpr uint32_t kTextGeneratorInsert = 542;
constexpr uint32_t kTextGenerating = 17;

enum GeneratorWaveform {
  kWaveSquare = 0,
  kWaveTriangle = 1,
  kWaveSine = 2,
  kWaveSawUp = 3,
  kWaveSawDown = 4,
  kWaveWhiteNoise = 5,
  kWavePinkNoise = 6,
  kWaveBrownNoise = 7,
};

struct GeneratorSettings {
  bool initialised = false;  // set by the first opening of the dialog
  float frequency = 1000.0f;
  float length = 441000.0f;  // samples (whole numbers)
  int channels = 2;
  int kind = 2;    // 1 RAM, 2 hard disk
  int bits = 16;   // 16, or 24 for float (32 in the project)
  int level = -6;  // dB, at most 0
  int sampleRate = 44100;
  int waveform = kWaveSine;
  bool adopt = false;
  int lastGenerated = -1;
};
GeneratorSettings& generatorSettings();

// The dialog's first-open defaults; later openings keep what is there.
void InitGeneratorSettings(GeneratorSettings* settings);
// The rate change of the dialog: the length keeps its duration.
void SetGeneratorRate(GeneratorSettings* settings, int rate);
// The length typed into a field, limited to 2^30 samples.
void SetGeneratorLength(GeneratorSettings* settings, int64_t samples);
// The level field: values above 0 become 0.
void SetGeneratorLevel(GeneratorSettings* settings, int dB);

// The 32-bit noise source: x' = x * 196314165 + 907633515, mapped to a
// uniform value in [-1, 1).
struct NoiseSource {
  uint32_t state = 0;
  float next();
};

// Fills every track of the project with the waveform at the level of the
// settings. False when the user aborted.
bool GenerateSignal(ProjektInfo* project, int waveform, float frequency);

// Command 33279 for the document's project (may be null). Returns the
// generated wave project, null when nothing was made.
ProjektInfo* RunSignalGenerator(ProjektInfo* documentProject);

// The shared project flow of the generators: the file name (asked or
// adopted), the request and the creation. properties: the wave project the
// new one takes its format from (adopt box), else null. Null when the user
// cancelled or creation failed (message 21240).
ProjektInfo* CreateGeneratorProject(const char* proposedName, int kind, int channels, int bits,
                                    int sampleRate, int64_t length, ProjektInfo* properties);
// Steps after the generation: abort clean-up, or the refresh of the new
// project and its insertion into the VIP (undo text 542). The project, null
// when it was closed.
ProjektInfo* FinishGeneratorProject(ProjektInfo* project, ProjektInfo* vip, bool aborted);
// The document's VIP the generators insert into, or null.
ProjektInfo* GeneratorTargetVip(ProjektInfo* documentProject);
