// The real-time time-stretch and pitch-shift engine in its least form: the
// record the tempo and pitch effects fill before every block, the run and
// stop entries, and the dialogs of the tempo and pitch effects, which the
// GUI tier installs. The least engine keeps each block's request in the
// record, reports no latency and leaves the samples as they are; the engine
// itself replaces it.
//
// Threads: RunTimeStretchEngine and StopTimeStretchEngine run on the audio
// threads (never block, never allocate); the dialog hooks on the main thread.
#pragma once

#include <cstdint>

struct ProjektInfo;

// Option bits of a request.
inline constexpr unsigned kStretchOptionAutoPatched = 1;
inline constexpr unsigned kStretchOptionFormant = 2;
inline constexpr unsigned kStretchOptionAutomation = 4;
inline constexpr unsigned kStretchOptionSliceResampling = 8;
inline constexpr unsigned kStretchOptionHqGrains = 16;
// Engine flags.
inline constexpr unsigned kStretchFlagDelivered = 1;
inline constexpr unsigned kStretchFlagReset = 4;
inline constexpr unsigned kStretchFlagOwnerSpecial = 8;

struct TimeStretchEngineRecord {
  void* buffer = nullptr;
  int32_t is16Bit = 0;
  int32_t isFloat = 0;
  int32_t length = 0;  // bytes of the block
  const void* source = nullptr;
  uint32_t mode = 0;  // engine mode bits of the algorithm
  double tempo = 1.0;
  double pitch = 0.0;  // semitones
  double formant = 0.0;
  uint32_t options = 0;
  uint32_t flags = 0;
  int32_t sampleRate = 44100;
  // Kept by the engine.
  int32_t running = 0;
  int32_t latency = 0;          // frames the engine reports for the last block
  int32_t reportedLatency = 0;  // what the least engine reports (0 unless set)
  int32_t blocksRun = 0;
  uint32_t lastRunMode = 0;  // the mode word of the last block run
};

// Runs the engine over the block the record describes. 0.
int RunTimeStretchEngine(TimeStretchEngineRecord* record);
// Stops the engine's running work when its running flag is set.
void StopTimeStretchEngine(TimeStretchEngineRecord* record);
// The latency the engine reports for a record (0 without one).
int GetTimeStretchLatency(const TimeStretchEngineRecord* record);

// The dialogs of the tempo and pitch effects (main thread). Unset, nothing
// opens and the answer is "not accepted".
struct TimeStretchDialogHooks {
  // RunTempoChangeDialog: the tempo-change dialog for a tempo and pitch
  // container with its link object; true when accepted.
  bool (*runTempoChangeDialog)(void* container, void* link) = nullptr;
  // CDSP15: the advanced pitch shifter dialog, modal, for the project; true
  // when it ended with OK.
  bool (*runAdvancedPitchShifter)(ProjektInfo* project, void* effect) = nullptr;
};
TimeStretchDialogHooks& timeStretchDialogHooks();
bool RunTempoChangeDialog(void* container, void* link);
