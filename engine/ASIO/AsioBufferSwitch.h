// The buffer switch: the real-time side of the driver mode. Once per buffer
// on the driver thread it keeps time (sample position, switch time, load),
// hands the input buffers to the record units, feeds every enabled output
// pair from its output unit and/or the monitoring mix, renders monitored
// tracks live, counts lost buffers and carries out the stop fade.
//
// Driver thread only (and the silent pre-run on the main thread at open).
// Never allocates in the steady state: every buffer is sized before the
// driver starts and grows only when a size grows. Messages go through the
// deferred ring.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ASIO/AsioTypes.h"

struct ProjektInfo;

constexpr int32_t kAsioPreRun = 0x1010;
constexpr int32_t kSpeedStop = -65536;
constexpr uint32_t kMsgLostBuffer = 0x478;
constexpr uintptr_t kLostBufferWParam = 0x90002;
constexpr uint32_t kMsgRecordMarker = 0x479;

struct AsioSwitchTiming {
  int64_t previousCounter;  // 0 = none
  int32_t history[8];
  int32_t historyCount;
  int32_t lostBuffers;
  int32_t processingTotalUs;
  float peakLoad;
};
extern AsioSwitchTiming g_AsioTiming;

// Live-path state shared with the wave layer, the scrubbing engine and the
// play cursor (plain words).
extern std::atomic<int32_t> g_AsioStopCountdown;       // set by the wave layer
extern std::atomic<int32_t> g_AsioStopEventSignaled;   // the stop event
extern std::atomic<int32_t> g_AsioMonitoringMute;      // countdown in switches
extern std::atomic<int64_t> g_AsioScrubPosition;       // -1 unset
extern std::atomic<int64_t> g_AsioScrubTarget;         // -1 unset
extern std::atomic<int64_t> g_AsioPluginSongPosition;  // -1 unset
extern std::atomic<int32_t> g_AsioSpeedExponent;
// The main unit's playing ring buffer and the offset inside it (live input).
extern int32_t g_AsioPlayingBuffer;
extern int32_t g_AsioPlayingOffset;
// Instruments rendered in the current switch.
extern int32_t g_AsioInstrumentCounter;
extern int32_t g_AsioSyncPlayStart;  // not used by the switch yet
extern double g_AsioSyncPlayStartSample;
extern double g_AsioSyncRecordStartSample;

// The external-sync start (run-time sync flags of the MTC engine): the
// chase starts are due when the switch reaches the scheduled sample. Unset
// entries: no external sync. Called on the driver thread; never block.
struct AsioSyncHooks {
  uint32_t (*runtimeSyncFlags)() = nullptr;    // 0x80000 chase record, 0x100000 chase play
  int64_t (*timeCodeStartSample)() = nullptr;  // 0: none stored
  void (*chaseStartRecording)() = nullptr;
  void (*chaseStartPlayback)() = nullptr;
};
AsioSyncHooks& asioSyncHooks();

// The render jump history: ten pairs of (previous end, new start); -1 empty.
struct AsioJumpHistory {
  int64_t entries[10][2];
  int32_t readIndex, writeIndex;
  bool frozen;
};
extern AsioJumpHistory g_AsioJumps;
void ResetAsioJumpHistory();

int32_t AsioBufferSwitch(int32_t index, ASIOBool directProcess);
ASIOTime* AsioBufferSwitchTimeInfo(ASIOTime* time, int32_t index, ASIOBool directProcess);
// (lo -2, hi -1): makes the relative counter valid and zero.
constexpr int64_t kAsioCounterReset = -2;
void SetAsioPositionCounter(int64_t position);
// The relative counter: samples since its reset, and whether it is valid.
int32_t GetAsioRelativeCounter(bool* valid);

// Resets the software dropped-buffer detector (at each start).
void ResetAsioDropDetector();
// The detector on one switch: interval test against the buffer time. True
// when a buffer was lost; the history and previous counter move on.
bool AsioIntervalLost(int64_t counterAtExit, int64_t frequency, int32_t bufferTimeUs);

// The speed exponent for a quantised play speed s: 1 double, 0 normal, -1
// to -5 half to 1/32, kSpeedStop below. m receives the speed factor.
int32_t AsioSpeedExponent(double speed, double* factor);
// Samples rendered in one switch at exponent n.
int32_t AsioTargetSamples(int32_t bufferSize, int32_t exponent);

// The stop fade: values affected of `values` at `rate` (6 ms), and the ramp.
int32_t AsioStopFadeValues(int32_t rate, int32_t bufferSize, int32_t channels);
void ApplyAsioStopFade(float* values, int32_t count, int32_t fadeValues);

// The input stage: one record unit from an input pair's buffers.
class AsioRecordUnit;
void CaptureAsioInput(AsioRecordUnit* unit, int32_t samples, ASIOSampleType leftType,
                      const void* leftBuffer, ASIOSampleType rightType, const void* rightBuffer,
                      void* scratch);

// Switch statistics for tests and the display.
int32_t AsioSwitchCount();
// Lost-buffer markers skipped because the device section was taken.
int32_t AsioSkippedLostMarkers();
