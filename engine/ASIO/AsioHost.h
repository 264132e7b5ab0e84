// The driver host: opens the driver that "AsioDriverName" names, creates
// buffers for the enabled channel pairs, starts it, keeps the host state the
// engine reads (buffer size, rate, latencies, the last switch's position and
// time), restarts the driver on a reset request, a stall or a format change,
// closes it, and sets the engine's thread priorities while it runs.
//
// Open, close, restart and the watchdog run on the main thread. The buffer
// switch (AsioBufferSwitch.h) runs on the driver thread and writes the time
// fields; readers accept values one switch old.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ASIO/AsioTypes.h"
#include "platform/base/Thread.h"

struct ProjektInfo;

constexpr int kAsioMaxChannels = 256;

struct AsioHostState {
  ASIODriverInfo driverInfo;
  int32_t inputChannels;
  int32_t outputChannels;
  int32_t minSize, maxSize, preferredSize, granularity;
  int32_t bufferSize;
  double sampleRate;
  bool outputReadySupported;
  int32_t inputLatency, outputLatency;
  int32_t inputBuffers, outputBuffers;
  ASIOBufferInfo bufferInfos[2 * kAsioMaxChannels];
  ASIOChannelInfo channelInfos[2 * kAsioMaxChannels];
  double switchTimeNs;
  double samplePosition;
  double timeCodeSamples;
  ASIOTime lastTime;
  uint32_t lastSwitchMs;  // 0 before the first switch of a run
};

extern AsioHostState g_AsioHost;
extern std::atomic<int32_t> g_AsioRunning;
extern std::atomic<int32_t> g_AsioOpening;
extern std::atomic<bool> g_AsioInSwitch;
extern std::atomic<bool> g_AsioBoostPending;
extern std::atomic<uint32_t> g_AsioThreadId;
extern std::atomic<int32_t> g_AsioLostBuffers;
// The last switch's sample position (lastTime's), for the other threads.
extern std::atomic<int64_t> g_AsioLastSamplePosition;
extern int32_t g_AsioFirstOpenPending;
// ASIO input and output channel to buffer index; -1 not created.
extern int32_t g_AsioInputMap[kAsioMaxChannels];
extern int32_t g_AsioOutputMap[kAsioMaxChannels];
// Engine state word: 0x1 rate change pending, 0x20 the driver reports its
// buffer index. Engine run word: 0x10000000 engine input monitoring.
extern std::atomic<uint32_t> g_EngineState;
extern std::atomic<uint32_t> g_EngineRun;
constexpr uint32_t kEngineStateRateChangePending = 0x1;
constexpr uint32_t kEngineStateDriverIndex = 0x20;
constexpr uint32_t kEngineRunMonitoring = 0x10000000;

// Flags4 bits read by the host.
constexpr uint32_t kFlags4AsioMode = 0x20000;
constexpr uint32_t kFlags4EngineMonitoring = 0x40000;
constexpr uint32_t kFlags4AsioPriority = 0x80000;
constexpr uint32_t kFlags4PrepareBusDelays = 0x100000;
constexpr uint32_t kFlags4PresizeMonitoring = 0x80000000u;

// Main-frame commands and messages.
constexpr uint32_t kWmCommand = 0x111;
constexpr uintptr_t kCmdRestartAsio = 33961;
constexpr uint32_t kMsgOptionsDriverPage = 2194;

// The engine's threads whose priorities follow the driver.
enum class EngineThread { Main, Playback, DiskCache, VideoDecoder, VideoWindow, OverviewWorker };

// What the host needs of other subsystems. Unset entries answer as a
// program without them: every channel pair enabled, no options dialog, no
// projects, no threads to adjust.
struct AsioHostHooks {
  bool (*isInputPairEnabled)(int pair) = nullptr;
  bool (*isOutputPairEnabled)(int pair) = nullptr;
  // Clamps the device assignments of the open virtual projects.
  void (*clampDeviceAssignments)(int inputPairs, int outputPairs) = nullptr;
  bool (*systemOptionsDialogOpen)() = nullptr;
  void* (*systemOptionsDialog)() = nullptr;  // its window, null when none
  ProjektInfo* (*mixerProject)() = nullptr;
  bool (*isVirtualProject)(ProjektInfo* project) = nullptr;
  bool (*playbackRunningOrPending)() = nullptr;
  // Applies a priority to an engine thread (false: the thread does not exist).
  bool (*setThreadPriority)(EngineThread thread, plat::ThreadPriority priority) = nullptr;
  void (*setProcessClassHigh)(bool high) = nullptr;
  void (*stopRecordBufferThread)() = nullptr;
  // Time sources: timeGetTime in ms, the performance counter and frequency.
  uint32_t (*nowMs)() = nullptr;
  int64_t (*counter)() = nullptr;
  int64_t (*frequency)() = nullptr;
};
AsioHostHooks& asioHostHooks();

uint32_t AsioNowMs();
int64_t AsioCounter();
int64_t AsioCounterFrequency();

int32_t OpenAsioDriver(int controlPanelOnly, int reportFailure, int alreadyLoaded);
int32_t EnsureAsioOpen(int fallBack);
void RestoreWaveBufferSizes();
int32_t CloseAsio(int releaseAll);
void RestartAsio();
int32_t RestartAsioIfStalled();
int32_t CreateAsioBuffersAndStart();
int32_t QueryAsioDriverCaps();
ASIOError create_asio_buffers();
int32_t AsioMessageCallback(int32_t selector, int32_t value, void* message, double* opt);
void EmptyProcedure(double rate);
void SetEnginePriorities(int asioRunning);
// The priority table: the priority `thread` gets (Normal when unset).
plat::ThreadPriority EnginePriorityFor(EngineThread thread, bool optionSet, bool asioRunning,
                                       int highTrackspeedPriority);
void WaitForBufferSwitchEnd();
int32_t UseLowPlaybackThreadPriority();
ProjektInfo* GetMonitoredProject();
// Asks the driver for a new rate (the set-rate path of the wave layer).
ASIOError SetAsioDriverSampleRate(double rate);

int32_t GetAsioSampleRate();
void SetAsioSampleRateValue(int32_t rate);
int32_t GetAsioDriverSampleRate();
uint32_t GetLastBufferSwitchTime();
int32_t GetAsioInputBits();
int32_t GetAsioOutputBits();
ASIOSamples GetAsioSamplePosition();
int64_t GetAsioSamplePosition64();
ASIOSamples GetAsioSamplePositionPlusBuffer();
ASIOSamples GetAsioSamplePositionMinusBuffer();
int32_t GetAsioLatency(int kind);
void MuteMonitoringBriefly();
int64_t ScheduleAsioSyncStart(ProjektInfo* project, int64_t timeMs, int64_t offsetMs,
                              int64_t& adjustMs, int playFlag, int recordFlag, int64_t* position64);

// The float conversion buffers (memory type 50): grown to `samples` each.
bool EnsureAsioConversionBuffers(int32_t samples);
float* AsioConversionBuffer(int which);
// The last log line the watchdog wrote (tests and the options page).
const char* LastAsioRestartMessage();
