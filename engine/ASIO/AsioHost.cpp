#include "engine/ASIO/AsioHost.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/DeferredMessages.h"
#include "core/KeyState.h"
#include "core/Memory.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "engine/ASIO/AsioBoost.h"
#include "engine/ASIO/AsioBufferSwitch.h"
#include "engine/ASIO/AsioDriverApi.h"
#include "engine/ASIO/AsioDriverList.h"
#include "engine/ASIO/AsioLiveTracks.h"
#include "engine/ASIO/AsioMonitoring.h"
#include "engine/AudioThreadKind.h"
#include "engine/EngineServices.h"
#include "engine/LiveTrackChains.h"
#include "platform/base/Time.h"

AsioHostState g_AsioHost;
std::atomic<int32_t> g_AsioRunning{0};
std::atomic<int32_t> g_AsioOpening{0};
std::atomic<bool> g_AsioInSwitch{false};
std::atomic<bool> g_AsioBoostPending{false};
std::atomic<uint32_t> g_AsioThreadId{0};
std::atomic<int32_t> g_AsioLostBuffers{0};
std::atomic<int64_t> g_AsioLastSamplePosition{0};
int32_t g_AsioFirstOpenPending = 1;
int32_t g_AsioInputMap[kAsioMaxChannels];
int32_t g_AsioOutputMap[kAsioMaxChannels];
std::atomic<uint32_t> g_EngineState{0};
std::atomic<uint32_t> g_EngineRun{0};

namespace {

constexpr MemType kMemAsio = 50;

AsioHostHooks g_hooks;
float* g_conversion[2] = {nullptr, nullptr};
int32_t g_conversionSamples = 0;
char g_restartMessage[160] = "";

ASIOCallbacks g_callbacks;

uint32_t flags4() { return static_cast<uint32_t>(MainSettings.Flags4); }
void setFlags4(uint32_t set, uint32_t clear) {
  MainSettings.Flags4 = static_cast<int32_t>((flags4() | set) & ~clear);
}

void fillCallbacks() {
  g_callbacks.bufferSwitch = [](int32_t index, ASIOBool direct) {
    AsioBufferSwitch(index, direct);
  };
  g_callbacks.sampleRateDidChange = &EmptyProcedure;
  g_callbacks.asioMessage = &AsioMessageCallback;
  g_callbacks.bufferSwitchTimeInfo = &AsioBufferSwitchTimeInfo;
}

void writeLog(const char* text, bool header) {
  shellHook().WriteLogEntry(text, header, nullptr, nullptr);
}

void postMainFrame(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  ShellHook& shell = shellHook();
  shell.PostWindowMessage(shell.MainFrame(), message, wParam, lParam);
}

void freeHostMemory() {
  for (auto& b : g_conversion) {
    MyGlobalFreeMemPtr(b, static_cast<unsigned>(g_conversionSamples * sizeof(float)), kMemAsio);
    b = nullptr;
  }
  g_conversionSamples = 0;
  FreeAsioLiveMemory();
  FreeDeferredMessageRing();
  DestroyAsioDriverCatalog();
}

bool pairEnabled(bool input, int pair) {
  auto fn = input ? g_hooks.isInputPairEnabled : g_hooks.isOutputPairEnabled;
  return fn ? fn(pair) : true;
}

// The buffers are made: the chains of monitored tracks start here, on the
// main thread, before the driver calls the first switch.
void startLiveChains() { StartLiveTrackChains(GetMonitoredProject(), g_AsioHost.bufferSize); }

void afterStart() {
  g_AsioRunning = 1;
  ResetAsioDropDetector();
  SetEnginePriorities(1);
  if (g_hooks.clampDeviceAssignments)
    g_hooks.clampDeviceAssignments(g_AsioHost.inputChannels / 2, g_AsioHost.outputChannels / 2);
  if (flags4() & kFlags4EngineMonitoring)
    g_EngineRun.fetch_or(kEngineRunMonitoring);
  else
    g_EngineRun.fetch_and(~kEngineRunMonitoring);
}

void probeDriverIndex() {
  if (GetIniValue(56) != 0) return;
  int32_t record[3] = {0, 0, 0};
  if (ASIOFuture(kAsioFutureBufferIndex, record) == ASE_SUCCESS)
    g_EngineState.fetch_or(kEngineStateDriverIndex);
}

void clearRunFields() {
  g_AsioHost.driverInfo.errorMessage[0] = 0;
  g_AsioHost.lastSwitchMs = 0;
  g_AsioThreadId = 0;
  UnregisterAudioThreadKind(kAudioThreadAsio);
}

}  // namespace

AsioHostHooks& asioHostHooks() { return g_hooks; }

uint32_t AsioNowMs() { return g_hooks.nowMs ? g_hooks.nowMs() : plat::tickCountMs(); }
int64_t AsioCounter() { return g_hooks.counter ? g_hooks.counter() : plat::highResCounter(); }
int64_t AsioCounterFrequency() {
  return g_hooks.frequency ? g_hooks.frequency() : plat::highResFrequency();
}

void EmptyProcedure(double) {}

bool EnsureAsioConversionBuffers(int32_t samples) {
  if (samples <= g_conversionSamples) return true;
  float* fresh[2];
  for (auto& f : fresh)
    f = static_cast<float*>(
        MyGlobalAllocMemPtr(static_cast<unsigned>(samples * sizeof(float)), kMemAsio));
  if (!fresh[0] || !fresh[1]) {
    for (auto& f : fresh)
      MyGlobalFreeMemPtr(f, static_cast<unsigned>(samples * sizeof(float)), kMemAsio);
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    MyGlobalFreeMemPtr(g_conversion[i], static_cast<unsigned>(g_conversionSamples * sizeof(float)),
                       kMemAsio);
    std::memset(fresh[i], 0, static_cast<size_t>(samples) * sizeof(float));
    g_conversion[i] = fresh[i];
  }
  g_conversionSamples = samples;
  return true;
}

float* AsioConversionBuffer(int which) { return g_conversion[which & 1]; }
const char* LastAsioRestartMessage() { return g_restartMessage; }

int32_t QueryAsioDriverCaps() {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int32_t faults = AsioDriverFaults();
    if (ASIOGetChannels(&g_AsioHost.inputChannels, &g_AsioHost.outputChannels) != ASE_OK) continue;
    const ASIOError sizes = ASIOGetBufferSize(&g_AsioHost.minSize, &g_AsioHost.maxSize,
                                              &g_AsioHost.preferredSize, &g_AsioHost.granularity);
    if (AsioDriverFaults() != faults) continue;
    if (sizes != ASE_OK) return -2;
    const ASIOError rate = ASIOGetSampleRate(&g_AsioHost.sampleRate);
    if (AsioDriverFaults() != faults) continue;
    if (rate != ASE_OK) return -3;
    if (!(g_AsioHost.sampleRate > 0.0 && g_AsioHost.sampleRate <= 500000.0)) {
      if (ASIOSetSampleRate(44100.0) != ASE_OK) return AsioDriverFaults() != faults ? -1 : -5;
      if (ASIOGetSampleRate(&g_AsioHost.sampleRate) != ASE_OK) return -6;
    }
    g_AsioHost.outputReadySupported = ASIOOutputReady() == ASE_OK;
    if (AsioDriverFaults() != faults) continue;
    return 0;
  }
  return -1;
}

ASIOError create_asio_buffers() {
  AsioHostState& h = g_AsioHost;
  int32_t n = 0;
  for (auto& m : g_AsioInputMap) m = -1;
  for (auto& m : g_AsioOutputMap) m = -1;
  const int32_t inputs = std::min(h.inputChannels, kAsioMaxChannels);
  for (int32_t i = 0; i < inputs; ++i) {
    if (!pairEnabled(true, i / 2)) continue;
    h.bufferInfos[n] = {1, i, {nullptr, nullptr}};
    g_AsioInputMap[i] = n++;
  }
  h.inputBuffers = n;
  const int32_t outputs = std::min(h.outputChannels, kAsioMaxChannels);
  for (int32_t i = 0; i < outputs; ++i) {
    if (!pairEnabled(false, i / 2)) continue;
    h.bufferInfos[n] = {0, i, {nullptr, nullptr}};
    g_AsioOutputMap[i] = n++;
  }
  h.outputBuffers = n - h.inputBuffers;
  h.bufferSize = h.preferredSize;
  ASIOError r = ASIOCreateBuffers(h.bufferInfos, n, h.bufferSize, &g_callbacks);
  if (r != ASE_OK) return r;
  for (int32_t i = 0; i < n; ++i) {
    h.channelInfos[i] = {};
    h.channelInfos[i].channel = h.bufferInfos[i].channelNum;
    h.channelInfos[i].isInput = h.bufferInfos[i].isInput;
    r = ASIOGetChannelInfo(&h.channelInfos[i]);
    if (r != ASE_OK) return r;
  }
  r = ASIOGetLatencies(&h.inputLatency, &h.outputLatency);
  if (r != ASE_OK) h.inputLatency = h.outputLatency = h.bufferSize;
  return r;
}

int32_t OpenAsioDriver(int controlPanelOnly, int reportFailure, int alreadyLoaded) {
  AsioHostState& h = g_AsioHost;
  AllocDeferredMessageRing();
  if (g_AsioOpening) return 0;
  if (g_AsioRunning) {
    CloseAsio(0);
    if (!controlPanelOnly) return 0;
    g_AsioRunning = 0;
    plat::sleepMs(200);
  }
  if (!MainSettings.AsioDriverName[0]) return 0;
  clearRunFields();
  g_AsioOpening = 1;
  g_EngineState.fetch_and(~kEngineStateDriverIndex);
  bool loaded = alreadyLoaded || LoadAsioDriver(MainSettings.AsioDriverName);
  bool initialised = false;
  if (loaded) {
    std::memset(&h.driverInfo, 0, sizeof h.driverInfo);
    h.driverInfo.asioVersion = 2;
    h.driverInfo.sysRef = shellHook().MainFrame();
    initialised = ASIOInit(&h.driverInfo) == ASE_OK;
  }
  if (initialised && controlPanelOnly) {
    if (ASIOControlPanel() != ASE_OK) {
      char text[160];
      std::snprintf(text, sizeof text, "No ASIO Control Panel for %s available !",
                    MainSettings.AsioDriverName);
      MessageBoxText(text, 0);
    }
    ASIOExit();
    RemoveCurrentAsioDriver();
    g_AsioOpening = 0;
    return 1;
  }
  if (initialised) {
    g_AsioMonitoringMute = 0;
    AsyncKeyState(kVkEscape);
    bool ok = QueryAsioDriverCaps() == 0;
    if (ok) {
      fillCallbacks();
      ok = create_asio_buffers() == ASE_OK;
    }
    if (ok) {
      g_AsioLostBuffers = 0;
      const int preInit = GetIniValue(129);
      // The conversion buffers are sized here, before the first switch, so
      // that the switch never allocates on the driver's thread.
      if (h.bufferSize > 0) EnsureAsioConversionBuffers(2 * h.bufferSize);
      if (h.bufferSize > 0 && preInit != 0) {
        if (flags4() & kFlags4PresizeMonitoring) PresizeAsioLiveMemory(GetMonitoredProject());
        if ((flags4() & kFlags4PresizeMonitoring) && (flags4() & kFlags4PrepareBusDelays)) {
          PrepareLiveBusBuffers(GetMonitoredProject(), h.bufferSize);
          CreatePeakPositionListEntry(__FILE__, __LINE__, 2 | 0x100);
        }
        if (preInit > 1) {
          AsioBufferSwitch(0, kAsioPreRun);
          g_AsioThreadId = 0;
          UnregisterAudioThreadKind(kAudioThreadAsio);
        }
      }
      startLiveChains();
      if (ASIOStart() == ASE_OK) {
        afterStart();
        probeDriverIndex();
        g_AsioOpening = 0;
        return 1;
      }
      ASIODisposeBuffers();
    }
    ASIOExit();
  }
  RemoveCurrentAsioDriver();
  g_AsioOpening = 0;
  if (reportFailure) {
    char text[400];
    std::snprintf(text, sizeof text, "%.64s loading failed.\n\n%.123s", MainSettings.AsioDriverName,
                  h.driverInfo.errorMessage);
    MessageBoxText(text, 0);
  }
  return 0;
}

int32_t EnsureAsioOpen(int fallBack) {
  if (g_AsioFirstOpenPending) {
    if (GetIniValue(90) != 0) postMainFrame(kWmCommand, kCmdRestartAsio, 0);
    g_AsioFirstOpenPending = 0;
  }
  if (g_AsioRunning) return 1;
  if (OpenAsioDriver(0, 1, 0)) return 1;
  if (fallBack) {
    setFlags4(0, kFlags4EngineMonitoring);
    g_EngineRun.fetch_and(~kEngineRunMonitoring);
  }
  RestoreWaveBufferSizes();
  return 0;
}

void RestoreWaveBufferSizes() {
  if (!(g_hooks.systemOptionsDialogOpen && g_hooks.systemOptionsDialogOpen())) {
    ProgramSettings& s = MainSettings;
    s.StudioBuffer = GetIniLong("SystemDialog", "BufferSizeBackup0", s.StudioBuffer);
    s.RealTimeBufferSize = GetIniLong("SystemDialog", "BufferSizeBackup2", s.RealTimeBufferSize);
    s.TestBuffer = GetIniLong("SystemDialog", "BufferSizeBackup4", s.TestBuffer);
    s.BufferNumber = GetIniLong("SystemDialog", "BufferSizeBackup6", s.BufferNumber);
  }
  setFlags4(0, kFlags4AsioMode);
}

void WaitForBufferSwitchEnd() {
  for (int i = 0; i < 100 && g_AsioInSwitch.load(); ++i) plat::sleepMs(10);
}

int32_t CloseAsio(int releaseAll) {
  FlushAsioBoostLog();
  if (!g_AsioRunning) {
    if (releaseAll) freeHostMemory();
    return 0;
  }
  g_EngineRun.fetch_and(~kEngineRunMonitoring);
  WaitForBufferSwitchEnd();
  ASIOStop();
  ASIODisposeBuffers();
  ASIOExit();
  RemoveCurrentAsioDriver();
  g_AsioRunning = 0;
  g_AsioThreadId = 0;
  UnregisterAudioThreadKind(kAudioThreadAsio);
  SetEnginePriorities(0);
  if (releaseAll) freeHostMemory();
  return 1;
}

void RestartAsio() {
  const bool ran = g_AsioRunning != 0;
  ProjektInfo* project = ran ? GetMonitoredProject() : nullptr;
  if (project) UpdateMonitoringMatrix(project, 0);
  if (GetIniValue(95) != 0) {
    if (ran) {
      WaitForBufferSwitchEnd();
      ASIOStop();
      ASIODisposeBuffers();
      g_AsioRunning = 0;
      OpenAsioDriver(0, 0, 1);
    }
  } else {
    CloseAsio(0);
    if (ran) OpenAsioDriver(0, 1, 0);
  }
  if (project) UpdateMonitoringMatrix(project, 1);
}

int32_t RestartAsioIfStalled() {
  FlushAsioBoostLog();
  g_restartMessage[0] = 0;
  int32_t result = 1;
  const uint32_t last = g_AsioHost.lastSwitchMs;
  if (last != 0) {
    const uint32_t elapsed = AsioNowMs() - last;
    if (elapsed > 2000) {
      std::snprintf(g_restartMessage, sizeof g_restartMessage,
                    "Restart ASIO Loop - Last ASIO Call since %d ms", static_cast<int>(elapsed));
      result = 0;
    }
  }
  const int32_t driverRate = GetAsioDriverSampleRate();
  const int32_t hostRate = GetAsioSampleRate();
  const int32_t driverSize = GetAsioLatency(4);
  const int32_t size = g_AsioHost.bufferSize;
  if ((driverRate != hostRate && driverRate > 1000) || driverSize != size) {
    std::snprintf(
        g_restartMessage, sizeof g_restartMessage,
        "Restart ASIO Loop -Sample Rate/Buffersize Change %d Hz %d smpl -> %d Hz %d smpl ",
        hostRate, size, driverRate, driverSize);
    result = 0;
  }
  if (result) return 1;
  if (g_AsioRunning) {
    CloseAsio(0);
    g_AsioBoostPending = false;
  }
  OpenAsioDriver(0, 1, 0);
  writeLog(g_restartMessage, true);
  return 0;
}

int32_t CreateAsioBuffersAndStart() {
  if (g_AsioOpening) return 0;
  if (g_AsioRunning) return 1;
  if (!MainSettings.AsioDriverName[0]) return 0;
  clearRunFields();
  g_AsioLostBuffers = 0;
  ResetAsioDropDetector();
  g_AsioOpening = 1;
  fillCallbacks();
  char text[64];
  if (const ASIOError r = create_asio_buffers(); r != ASE_OK) {
    std::snprintf(text, sizeof text, "create_asio_buffers Errorcode: %d", r);
    writeLog(text, false);
    g_AsioOpening = 0;
    return 0;
  }
  g_AsioLostBuffers = 0;
  startLiveChains();
  if (const ASIOError r = ASIOStart(); r != ASE_OK) {
    std::snprintf(text, sizeof text, "ASIOStart Errorcode: %d", r);
    writeLog(text, false);
    ASIODisposeBuffers();
    g_AsioOpening = 0;
    return 0;
  }
  g_AsioRunning = 1;
  ResetAsioDropDetector();
  SetEnginePriorities(1);
  if (flags4() & kFlags4EngineMonitoring)
    g_EngineRun.fetch_or(kEngineRunMonitoring);
  else
    g_EngineRun.fetch_and(~kEngineRunMonitoring);
  g_AsioOpening = 0;
  return 1;
}

ASIOError SetAsioDriverSampleRate(double rate) {
  const bool shortReset = GetIniValue(95) != 0;
  if (shortReset) {
    WaitForBufferSwitchEnd();
    ASIOStop();
    ASIODisposeBuffers();
    g_AsioRunning = 0;
  }
  const ASIOError r = ASIOSetSampleRate(rate);
  if (r == ASE_OK) {
    SetAsioSampleRateValue(static_cast<int32_t>(rate));
    g_EngineState.fetch_and(~kEngineStateRateChangePending);
  }
  if (shortReset) CreateAsioBuffersAndStart();
  return r;
}

int32_t AsioMessageCallback(int32_t selector, int32_t value, void*, double*) {
  switch (selector) {
    case kAsioSelectorSupported:
      return value >= 2 && value <= 10 && value != kAsioBufferSizeChange ? 1 : 0;
    case kAsioEngineVersion:
      return 2;
    case kAsioResetRequest:
      // May come from the driver thread: through the deferred ring.
      PostMessageDeferred(shellHook().MainFrame(), kWmCommand, kCmdRestartAsio, 0);
      if (g_hooks.systemOptionsDialog && !g_AsioOpening) {
        if (void* dialog = g_hooks.systemOptionsDialog())
          PostMessageDeferred(dialog, kMsgOptionsDriverPage, 0, 0);
      }
      return 1;
    case kAsioResyncRequest:
    case kAsioLatenciesChanged:
    case kAsioSupportsTimeInfo:
    case kAsioMMCCommand:
    case kAsioSupportsInputMonitor:
      return 1;
    default:
      return 0;
  }
}

plat::ThreadPriority EnginePriorityFor(EngineThread thread, bool optionSet, bool asioRunning,
                                       int highTrackspeedPriority) {
  using P = plat::ThreadPriority;
  const bool boosted = optionSet && asioRunning;
  switch (thread) {
    case EngineThread::Main:
      return boosted ? P::Lowest : P::Normal;
    case EngineThread::Playback:
      return boosted ? P::Normal : P::Highest;
    case EngineThread::DiskCache:
      if (boosted) return highTrackspeedPriority ? P::Normal : P::Lowest;
      return highTrackspeedPriority ? P::Highest : P::Normal;
    case EngineThread::VideoDecoder:
      return boosted ? P::Idle : P::BelowNormal;
    case EngineThread::VideoWindow:
      return boosted ? P::Lowest : P::Normal;
    case EngineThread::OverviewWorker:
      return boosted ? P::Idle : P::Lowest;
  }
  return P::Normal;
}

void SetEnginePriorities(int asioRunning) {
  g_AsioBoostPending = true;
  const bool option = (flags4() & kFlags4AsioPriority) != 0;
  if (g_hooks.setProcessClassHigh) g_hooks.setProcessClassHigh(option && asioRunning);
  if (g_hooks.setThreadPriority) {
    const int setting49 = GetIniValue(49);
    for (EngineThread t :
         {EngineThread::Main, EngineThread::Playback, EngineThread::DiskCache,
          EngineThread::VideoDecoder, EngineThread::VideoWindow, EngineThread::OverviewWorker})
      g_hooks.setThreadPriority(t, EnginePriorityFor(t, option, asioRunning != 0, setting49));
  }
  if (asioRunning == 1 && g_hooks.stopRecordBufferThread) g_hooks.stopRecordBufferThread();
}

int32_t UseLowPlaybackThreadPriority() {
  return (flags4() & kFlags4AsioPriority) && g_AsioRunning ? 1 : 0;
}

ProjektInfo* GetMonitoredProject() {
  ProjektInfo* mixer = g_hooks.mixerProject ? g_hooks.mixerProject() : nullptr;
  if (g_hooks.playbackRunningOrPending && g_hooks.playbackRunningOrPending()) {
    ProjektInfo* play = GetPlayOrActiveProject();
    if (play && play != mixer && g_hooks.isVirtualProject && g_hooks.isVirtualProject(play))
      return play;
  }
  return mixer;
}

int32_t GetAsioSampleRate() { return static_cast<int32_t>(g_AsioHost.sampleRate); }
void SetAsioSampleRateValue(int32_t rate) { g_AsioHost.sampleRate = rate; }
int32_t GetAsioDriverSampleRate() {
  double rate = 0;
  ASIOGetSampleRate(&rate);
  return static_cast<int32_t>(rate);
}
uint32_t GetLastBufferSwitchTime() { return g_AsioHost.lastSwitchMs; }

namespace {
int32_t bitsOf(ASIOSampleType t) {
  if (t == kAsioInt16MSB || t == kAsioInt16LSB) return 16;
  if (t == kAsioInt24MSB || t == kAsioInt24LSB) return 24;
  return 32;
}
}  // namespace

int32_t GetAsioInputBits() {
  return g_AsioHost.inputBuffers > 0 ? bitsOf(g_AsioHost.channelInfos[0].type) : 32;
}
int32_t GetAsioOutputBits() {
  return g_AsioHost.outputBuffers > 0
             ? bitsOf(g_AsioHost.channelInfos[g_AsioHost.inputBuffers].type)
             : 32;
}

ASIOSamples GetAsioSamplePosition() {
  const int64_t position = g_AsioLastSamplePosition.load(std::memory_order_relaxed);
  ASIOSamples s;
  s.hi = static_cast<uint32_t>(static_cast<uint64_t>(position) >> 32);
  s.lo = static_cast<uint32_t>(position);
  return s;
}
int64_t GetAsioSamplePosition64() {
  const ASIOSamples s = GetAsioSamplePosition();
  return static_cast<int64_t>(s.hi) * 4294967296LL + s.lo;
}
ASIOSamples GetAsioSamplePositionPlusBuffer() {
  ASIOSamples s = GetAsioSamplePosition();
  const uint32_t lo = s.lo + static_cast<uint32_t>(g_AsioHost.bufferSize);
  if (lo < s.lo) ++s.hi;
  s.lo = lo;
  return s;
}
ASIOSamples GetAsioSamplePositionMinusBuffer() {
  ASIOSamples s = GetAsioSamplePosition();
  const uint32_t lo = s.lo - static_cast<uint32_t>(g_AsioHost.bufferSize);
  if (lo > s.lo) --s.hi;
  s.lo = lo;
  return s;
}

int32_t GetAsioLatency(int kind) {
  const int32_t size = g_AsioHost.bufferSize;
  switch (kind) {
    case 1:
      return std::max(g_AsioHost.inputLatency, size);
    case 2:
      return std::max(g_AsioHost.outputLatency, size);
    case 3:
      return std::max(g_AsioHost.inputLatency + g_AsioHost.outputLatency, 2 * size);
    case 4: {
      int32_t a, b, preferred = 0, c;
      ASIOGetBufferSize(&a, &b, &preferred, &c);
      return preferred;
    }
    default:
      return size;
  }
}

void MuteMonitoringBriefly() {
  if (!g_AsioRunning) return;
  const int32_t rate = GetAsioSampleRate();
  const int32_t size = g_AsioHost.bufferSize;
  g_AsioMonitoringMute = rate > 0 && size > 0 ? rate * 2 / size : 100;
}

int64_t ScheduleAsioSyncStart(ProjektInfo*, int64_t timeMs, int64_t offsetMs, int64_t& adjustMs,
                              int playFlag, int recordFlag, int64_t* position64) {
  const int64_t rate = GetAsioSampleRate();
  const int64_t size = g_AsioHost.bufferSize;
  if (rate <= 0 || size <= 0) return 0;
  const auto t0 = static_cast<int64_t>(g_AsioHost.switchTimeNs / 1e6);
  int64_t d = (timeMs + adjustMs - t0) * rate / 1000;
  d += size - d % size;
  adjustMs = t0 + d * 1000 / rate - timeMs;
  if (playFlag) g_AsioSyncPlayStartSample = static_cast<double>(d) + g_AsioHost.samplePosition;
  if (recordFlag) g_AsioSyncRecordStartSample = static_cast<double>(d) + g_AsioHost.samplePosition;
  const int64_t samples = (offsetMs + adjustMs) * rate / 1000;
  if (position64) *position64 = samples;
  return samples;
}
