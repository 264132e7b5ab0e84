// The spectral side of the noise-reduction compound in its least form: the
// compound DSP adapter NoiseCompoundDsp with its legacy spectral engine
// DspObject, the denoiser dialog object CDSP1 with its noise-print list,
// the spectral-restoration dialog CDSP9, the noise-print wizard, and the
// preset files of the denoiser (".nrd") and the FFT filter (".frf").
//
// The least forms keep what the effects read and write (the adapter's FFT
// size and mode, the engine's record values, flags and curves, the print
// list, latency 0 through GetSpectralLatency) and pass the audio unchanged;
// the spectral engine replaces them.
//
// Threads: NoiseCompoundDsp::Process runs on the audio threads (never
// allocates, never blocks); everything else on the main thread.
#pragma once

#include <string>
#include <vector>

#include "DSP/ComboBoxList.h"

class CAudioEffect;
class IAudioEffect;
struct AudioChannelBuffers;

// The 15 built-in noise prints, by index.
inline constexpr int kBuiltinNoisePrintCount = 15;
extern const char* const kBuiltinNoisePrints[kBuiltinNoisePrintCount];
// The folder of the noise prints: the effect preset folder's
// "NoisePrintSamples/" (with a trailing '/').
std::string NoisePrintFolder();

// The legacy spectral engine.
class DspObject {
 public:
  int fftSize = 2048;
  bool mono = false;
  int analysisResets = 0;
  int displayRefreshes = 0;
  int displayResets = 0;
  int qualityMode = -1;  // the last quality the engine was configured with
  int reconfigurations = 0;
  int settingsTaken = 0;
  int playbackReloads = 0;
  int recordValues[2] = {0, 0};
  bool displayHold[2] = {false, false};
  bool soundClone = false;
  float specsimflag = 0.0f, vol2old = 0.0f, mixold = 20.0f, levelFigure = 0.0f;
  int modeWord = 0;
  bool filterLoaded = true;  // the FFT filter part exists
  bool refusesEffects = false;
  void* owner = nullptr;
  std::vector<float> analysisSpectrum;  // fftSize points once sized
  std::vector<float> filterCurve;       // the curve of the last FFT-filter preset
  int curveBuilds = 0;

  void ResetAnalysis(int) { ++analysisResets; }
  void Reconfigure(int quality) {
    qualityMode = quality;
    ++reconfigurations;
  }
  void RefreshDisplay() { ++displayRefreshes; }
  void ResetDisplay() { ++displayResets; }
  bool AcceptsEffect(IAudioEffect*) const { return !refusesEffects; }
  void* ParameterAccess() { return this; }
};

// The denoiser dialog object the adapter keeps: the noise-print list and
// the print that is loaded.
class CDSP1 {
 public:
  CComboBoxList printList;
  int bypflag = 0;
  int removedNoise = 0;
  int engineStateInits = 0;
  int printSelects = 0;
  int printReloads = 0;
  std::string loadedPrint;
  bool sampleProjectOpen = false;

  // Builds the list: the built-in prints, then the user prints ("_User" in
  // the name) found in the noise-print folder.
  void InitEngineState();
  // Selects the print of that name in the list (none: the selection stays).
  void SelectCurrentPrint(const char* name, int flags);
  void ReloadPrint(const char* name) {
    loadedPrint = name ? name : "";
    ++printReloads;
  }
};

// The spectral-restoration dialog while it is open.
class CDSP9 {
 public:
  static CDSP9* Open();  // null when not open
  static void SetOpen(CDSP9* dialog);
  int storedValues[2] = {0, 0};
  int lfeSwitch = -1;
  void SetSurroundMasterLfe(int value, int a, int b, IAudioEffect*) {
    lfeSwitch = value;
    storedValues[0] = a;
    storedValues[1] = b;
  }
};

// The noise-print wizard: opened modeless by the denoiser module.
class CDlgNoisePrintWizard {
 public:
  void Show(void*) { open = true; }
  void Refresh() {
    if (open) ++refreshes;
  }
  bool open = false;
  int refreshes = 0;
};

enum class NoiseEditor { Denoiser = 0, Dehisser = 1, FftFilter = 2 };

class NoiseCompoundDsp {
 public:
  static constexpr int kCompoundMode = 1;
  explicit NoiseCompoundDsp(int mode) : mode_(mode) {}

  void RestartEngines() { ++restarts; }
  int GetFftSize() const { return engine_.fftSize; }
  // mode: 1 for 4096 points, else 2048 (-1: not yet set).
  void SetFftSize(int size, int mode) {
    engine_.fftSize = size;
    fftMode = mode;
  }
  void Stop(bool) {
    running = false;
    ++stops;
  }
  void Start() {
    running = true;
    ++starts;
  }
  // Audio threads. 1 with the block unchanged; 0 without a buffer.
  int Process(void* buffer, unsigned bytes, CAudioEffect* effect, int formatBits, bool mono,
              int startPosition, AudioChannelBuffers* channels);
  // "Compound", "Dehisser", "Denoiser", "FFTFilter", "ACCESS".
  bool Register(const char* name, IAudioEffect* effect);
  IAudioEffect* Registered(const char* name) const;
  void BeginEditing(NoiseEditor which) { ++editing[static_cast<int>(which)]; }
  void EndEditing(NoiseEditor which) { --editing[static_cast<int>(which)]; }
  // The rack-module request: nothing opens; 1 (accepted).
  int ShowEditor(NoiseEditor, void*) { return 1; }

  DspObject* GetEngine() { return &engine_; }
  CDSP1* GetDenoiserDialog() { return &dialog_; }
  int Mode() const { return mode_; }

  int fftMode = -1;
  bool running = false;
  int restarts = 0, stops = 0, starts = 0;
  int processed = 0;
  int lastFormatBits = 0;
  bool lastMono = false;
  int lastStart = 0;
  int editing[3] = {0, 0, 0};

 private:
  int mode_;
  DspObject engine_;
  CDSP1 dialog_;
  struct Name {
    const char* name;
    IAudioEffect* effect;
  };
  Name names_[5] = {{"Compound", nullptr},
                    {"Dehisser", nullptr},
                    {"Denoiser", nullptr},
                    {"FFTFilter", nullptr},
                    {"ACCESS", nullptr}};
};

// ---- Preset files ----

// Whether path names a file of that extension (".nrd", ".frf") inside the
// effect preset folder (after resolving "." and ".." parts and links).
bool IsPresetFileInPresetFolder(const std::string& path, const char* extension);

// How a preset operation ended.
enum class PresetResult { Done, Cancelled, Failed };

// Reads a denoiser preset into the effect: an empty or missing path lets
// the user choose one (the choice is written back into path, 260 bytes).
// kind 0 ".nrd" (with its noise print), 1 ".nrp". Failed when the named
// print is neither beside the preset (path + "w") nor in the noise-print
// folder.
PresetResult LoadDenoiserPreset(IAudioEffect* denoiser, char* path, int* version, int kind);
// Writes the effect's settings and the print name after the user chose
// the file (proposed: the name part of path); the final path goes back into
// path and into the effect's "PresetName" and "LastPresetNameTemp".
PresetResult SaveDenoiserPreset(IAudioEffect* denoiser, char* path, const char* printName,
                                int kind);
// Removes the preset after the user confirms, with path + "w" and path + "x"
// unless keepCompanions.
bool DeletePresetFile(const char* path, bool keepCompanions);
// Whether the preset holds exactly the effect's settings (and, with flag 0,
// its noise print).
bool PresetMatchesSettings(IAudioEffect* denoiser, const char* path, int flag);

bool LoadFftFilterPreset(DspObject* engine, const char* path, int sampleRate);
// An empty path lets the user choose (written back, 260 bytes). false when
// cancelled or on failure.
bool SaveFftFilterPreset(DspObject* engine, char* path, int sampleRate, bool soundClone);
// Refuses (with the check) a preset whose "UserSaved" is not set; after the
// user confirms removes the file and path + "x".
bool DeleteFftFilterPreset(const char* path, bool check);
