#include "engine/ASIO/AsioBufferSwitch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/DeferredMessages.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "core/SpinLock.h"
#include "core/ProjectRecords.h"
#include "engine/ASIO/AsioBoost.h"
#include "engine/ASIO/AsioDriverApi.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/ASIO/AsioInstruments.h"
#include "engine/ASIO/AsioLiveTracks.h"
#include "engine/ASIO/AsioMonitoring.h"
#include "engine/ASIO/AsioSampleConversion.h"
#include "engine/ASIO/AsioUnits.h"
#include "engine/EngineServices.h"
#include "engine/AudioThreadKind.h"
#include "engine/GainStages.h"
#include "engine/MtcSync.h"
#include "engine/PlaySpeed.h"
#include "engine/PlayUnit.h"
#include "platform/base/RealTime.h"
#include "platform/base/Thread.h"

AsioSwitchTiming g_AsioTiming;
std::atomic<int32_t> g_AsioStopCountdown{0};
std::atomic<int32_t> g_AsioStopEventSignaled{0};
std::atomic<int32_t> g_AsioMonitoringMute{0};
std::atomic<int64_t> g_AsioScrubPosition{-1};
std::atomic<int64_t> g_AsioScrubTarget{-1};
std::atomic<int64_t> g_AsioPluginSongPosition{-1};
std::atomic<int32_t> g_AsioSpeedExponent{0};
int32_t g_AsioPlayingBuffer = 0;
int32_t g_AsioPlayingOffset = 0;
int32_t g_AsioInstrumentCounter = 0;
int32_t g_AsioSyncPlayStart = 0;
double g_AsioSyncPlayStartSample = 0;
double g_AsioSyncRecordStartSample = 0;
AsioJumpHistory g_AsioJumps = {{{-1, -1},
                                {-1, -1},
                                {-1, -1},
                                {-1, -1},
                                {-1, -1},
                                {-1, -1},
                                {-1, -1},
                                {-1, -1},
                                {-1, -1},
                                {-1, -1}},
                               0,
                               0,
                               false};

namespace {

// Read by the switch inside the device section and swapped under it, so a
// switch captures and renders through one table from its first unit to its
// last, and no unit of a table taken out is touched once SetAsioUnitTable
// returns (only the playback wake-up after the section may still reach it).
std::atomic<AsioUnitTable*> g_units{nullptr};
// Run-time sync flags of any synchronisation (MTC or clock, in or out).
constexpr uint32_t kAnySyncFlags = 0x903;
// Spins the switch waits for the monitored project's lock.
constexpr int kSwitchProjectSpins = 100;
AsioSyncHooks g_syncHooks;
std::atomic<int32_t> g_switches{0};
std::atomic<int32_t> g_skippedLostMarkers{0};
int32_t g_monitoringFirst = 0;
int32_t g_relativeCounter = 0;
bool g_relativeValid = false;
uint32_t g_relativeBaseMs = 0;
int64_t g_bufferEndSample = 0;
char g_lostText[64];

// Speed state.
int32_t g_direction = 0;
int32_t g_lastDirection = 0;
bool g_fadeInPending = false;
int32_t g_accumulator = 0;

uint32_t flags4() { return static_cast<uint32_t>(MainSettings.Flags4); }
bool asioMode() { return (flags4() & kFlags4AsioMode) != 0; }

int unitBytesPerSample(const AsioOutputUnit* u) { return u->sampleKind() == 16 ? 4 : 2; }

// Up to maxValues values of the unit's ring as floats into dst; the values
// delivered. Sets freed when a device buffer was used up.
int32_t gatherUnit(AsioOutputUnit* unit, float* dst, int32_t maxValues, bool& freed) {
  const int bps = unitBytesPerSample(unit);
  const int ch = unit->channels();
  int32_t done = 0;
  while (done < maxValues) {
    int32_t bytes = 0;
    const uint8_t* src = unit->getPlayFillBuffer(bytes);
    if (!src || bytes <= 0) break;
    int32_t values = std::min(maxValues - done, bytes / bps);
    values -= values % ch;
    if (values <= 0) break;
    if (bps == 4) {
      std::memcpy(dst + done, src, static_cast<size_t>(values) * 4);
    } else {
      for (int32_t i = 0; i < values; ++i) {
        int16_t v;
        std::memcpy(&v, src + 2 * i, 2);
        dst[done + i] = v * (1.0f / 32768.0f);
      }
    }
    freed |= unit->returnPlayFillBuffer(values * bps);
    done += values;
  }
  return done;
}

// The direct path without a stop fade: the unit's ring straight into the
// pair's output halves.
int32_t deliverDirect(AsioOutputUnit* unit, uint8_t* left, ASIOSampleType leftType, uint8_t* right,
                      ASIOSampleType rightType, int32_t frames, bool& freed) {
  const int bps = unitBytesPerSample(unit);
  const int ch = unit->channels();
  int32_t done = 0;
  while (done < frames) {
    int32_t bytes = 0;
    const uint8_t* src = unit->getPlayFillBuffer(bytes);
    if (!src || bytes <= 0) break;
    const int32_t n = std::min(frames - done, bytes / (bps * ch));
    if (n <= 0) break;
    if (unit->sampleKind() == 16) {
      auto* f = const_cast<float*>(reinterpret_cast<const float*>(src));
      ConvertFloatToAsioOutput(leftType, left, f, n, ch);
      ConvertFloatToAsioOutput(rightType, right, f + (ch - 1), n, ch);
    } else {
      ConvertIntToAsioOutput(leftType, left, src, n, 16, ch);
      ConvertIntToAsioOutput(rightType, right, src + 2 * (ch - 1), n, 16, ch);
    }
    freed |= unit->returnPlayFillBuffer(n * bps * ch);
    done += n;
  }
  return done;
}

void zeroHalf(uint8_t* p, ASIOSampleType type, int32_t frames) {
  std::memset(p, 0, static_cast<size_t>(GetAsioSampleBytes(type)) * frames);
}

void postLost(int32_t count) {
  std::snprintf(g_lostText, sizeof g_lostText, "Lost ASIO Buffer: %d", count);
  PostMessageDeferred(shellHook().MainFrame(), kMsgLostBuffer, kLostBufferWParam,
                      reinterpret_cast<intptr_t>(g_lostText));
}

// The position of output buffer k's pair among the enabled output pairs.
int32_t pairPosition(int32_t k) { return (k - g_AsioHost.inputBuffers) / 2; }

}  // namespace

void SetAsioUnitTable(AsioUnitTable* table) {
  plat::CriticalSectionLock lock(AudioDeviceSection);
  g_units.store(table);
}
AsioSyncHooks& asioSyncHooks() { return g_syncHooks; }
AsioUnitTable* GetAsioUnitTable() { return g_units.load(); }
int32_t AsioSwitchCount() { return g_switches.load(std::memory_order_relaxed); }
int32_t AsioSkippedLostMarkers() { return g_skippedLostMarkers.load(std::memory_order_relaxed); }

void ResetAsioJumpHistory() {
  for (auto& e : g_AsioJumps.entries) e[0] = e[1] = -1;
  g_AsioJumps.readIndex = g_AsioJumps.writeIndex = 0;
}

void ResetAsioDropDetector() {
  g_AsioTiming.previousCounter = 0;
  g_AsioTiming.historyCount = 0;
}

bool AsioIntervalLost(int64_t counterAtExit, int64_t frequency, int32_t bufferTimeUs) {
  AsioSwitchTiming& t = g_AsioTiming;
  bool lost = false;
  if (t.previousCounter != 0 && frequency > 0) {
    const auto interval =
        static_cast<int32_t>((counterAtExit - t.previousCounter) * 1000000 / frequency);
    bool full = false;
    int64_t sum = 0;
    if (t.historyCount < 8) {
      t.history[t.historyCount++] = interval;
    } else {
      std::memmove(t.history, t.history + 1, 7 * sizeof t.history[0]);
      t.history[7] = interval;
      full = true;
      for (int32_t v : t.history) sum += v;
    }
    lost = interval >= 2 * bufferTimeUs - 100 || (full && sum >= 9LL * bufferTimeUs);
    if (lost) t.historyCount = 0;
  }
  t.previousCounter = counterAtExit;
  return lost;
}

int32_t AsioSpeedExponent(double s, double* factor) {
  int32_t n = 1;
  double m = 2.0;
  for (int i = 0; i < 7; ++i) {
    if (std::fabs(s) > m * 0.707) break;
    --n;
    m *= 0.5;
  }
  if (n < -5) {
    n = kSpeedStop;
    m = 0;
  }
  if (factor) *factor = m;
  return n;
}

int32_t AsioTargetSamples(int32_t size, int32_t n) {
  if (n == kSpeedStop) return 0;
  if (n >= 1) return size << n;
  if (n == 0) return size;
  return size >> -n;
}

int32_t AsioStopFadeValues(int32_t rate, int32_t bufferSize, int32_t channels) {
  return std::min(rate * 6 / 1000, bufferSize * channels);
}

void ApplyAsioStopFade(float* values, int32_t count, int32_t fadeValues) {
  if (fadeValues <= 0) return;
  const float step = 1.0f / static_cast<float>(fadeValues);
  for (int32_t i = 0; i < count; ++i)
    values[i] *= i < fadeValues ? 1.0f - static_cast<float>(i) * step : 0.0f;
}

void SetAsioPositionCounter(int64_t position) {
  if (position == kAsioCounterReset) {
    g_relativeValid = true;
    g_relativeCounter = 0;
    g_relativeBaseMs = g_AsioHost.lastSwitchMs;
  } else if (position >= 0) {
    g_AsioPluginSongPosition = position;
    g_relativeValid = false;
  }
}

int32_t GetAsioRelativeCounter(bool* valid) {
  if (valid) *valid = g_relativeValid;
  return g_relativeCounter;
}

void CaptureAsioInput(AsioRecordUnit* unit, int32_t samples, ASIOSampleType leftType,
                      const void* leftBuffer, ASIOSampleType rightType, const void* rightBuffer,
                      void* scratch) {
  const int width = unit->bitsPerSample();
  const int bps = width / 8;
  const auto* left = static_cast<const uint8_t*>(leftBuffer);
  const auto* right = static_cast<const uint8_t*>(rightBuffer);
  int32_t remaining = samples;
  while (remaining > 0) {
    int32_t freeBytes = 0;
    uint8_t* dst = unit->getRecordFillBuffer(freeBytes);
    if (!dst || freeBytes <= 0) break;
    int32_t n = 0;
    if (unit->channels() == 1) {
      n = std::min(remaining, freeBytes / bps);
      if (n <= 0) break;
      ConvertAsioInputToInt(leftType, left, dst, n, width, 0, scratch);
      MixAsioInputIntoInt(rightType, right, dst, n, width, 0, scratch);
      unit->updateInputMeters(dst, n * bps);
      unit->returnRecordFillBuffer(n * bps);
    } else {
      n = std::min(remaining, freeBytes / bps / 2);
      if (n <= 0) break;
      ConvertAsioInputToInt(leftType, left, dst, n, width, 1, scratch);
      ConvertAsioInputToInt(rightType, right, dst + bps, n, width, 1, scratch);
      unit->updateInputMeters(dst, n * bps * 2);
      unit->returnRecordFillBuffer(n * bps * 2);
    }
    remaining -= n;
  }
}

namespace {

bool g_validBufferPosition = true;

// Follows the main output unit's ring while the tracks render live: the
// scrub position, the offset inside the playing buffer and its completion.
void followMainUnit(AsioUnitTable* units, int32_t size, int32_t& exponent, double factor,
                    uint32_t fades) {
  UnitBufferRecord* rec = units ? units->mainUnitBufferRecord(g_AsioPlayingBuffer) : nullptr;
  if (!rec) {
    g_validBufferPosition = false;
    return;
  }
  const int64_t position = rec->startPosition >= 0 ? rec->startPosition + g_AsioPlayingOffset : -1;
  const bool reverse = (rec->flags & 0x8) != 0;
  if ((rec->flags & kBufferRecordInvalid) || (reverse && factor > 0) || (!reverse && factor < 0)) {
    exponent = kSpeedStop;
    if (fades & kLiveStartFade) g_fadeInPending = true;
    return;
  }
  g_validBufferPosition = position >= 0;
  if (position >= 0 && (exponent != 0 || g_AsioScrubPosition.load() >= 0)) {
    const int64_t base = reverse ? rec->startPosition - g_AsioPlayingOffset : position;
    g_AsioScrubPosition = base + static_cast<int64_t>(size * factor);
  }
  g_AsioPlayingOffset += size;
  const int32_t frames = units->mainUnitBufferFrames();
  if (frames > 0 && g_AsioPlayingOffset >= frames) {
    if (g_AsioScrubPosition.load() <= 0) rec->startPosition = -1;
    units->completeAsioPlayBuffer(g_AsioPlayingBuffer);
    if (SyncRunFlags.load() & kAnySyncFlags) units->followMainUnitSyncClock(size);
    const int32_t count = std::max(1, units->mainUnitBufferCount());
    g_AsioPlayingBuffer = (g_AsioPlayingBuffer + 1) % count;
    g_AsioPlayingOffset = 0;
  }
  g_relativeCounter += size;
  if (g_AsioPluginSongPosition.load() >= 0) g_AsioPluginSongPosition += size;
}

}  // namespace

int32_t AsioBufferSwitch(int32_t index, ASIOBool directProcess) CORVADYNE_NONBLOCKING {
  ASIOTime time{};
  if (ASIOGetSamplePosition(&time.timeInfo.samplePosition, &time.timeInfo.systemTime) == ASE_OK)
    time.timeInfo.flags = kSystemTimeValid | kSamplePositionValid;
  AsioBufferSwitchTimeInfo(&time, index, directProcess);
  return 0;
}

ASIOTime* AsioBufferSwitchTimeInfo(ASIOTime* time, int32_t index, ASIOBool directProcess) CORVADYNE_NONBLOCKING {
  AsioHostState& h = g_AsioHost;
  // 1. Entry.
  g_AsioInSwitch = true;
  const uint32_t now = AsioNowMs();
  const int64_t counterAtEntry = AsioCounter();
  const int64_t frequency = AsioCounterFrequency();
  const bool preRun = directProcess == kAsioPreRun;
  const uint32_t thread = plat::currentThreadId();
  if (g_AsioThreadId.exchange(thread) != thread) RegisterAudioThreadKind(kAudioThreadAsio);
  if (g_AsioBoostPending) {
    if (preRun) {
      StartAsioBoostDriver('b', kAsioBoostInstallOnly);
    } else if (thread != shellHook().MainThreadId()) {
      StartAsioBoostDriver('b', 0);
      g_AsioBoostPending = false;
    }
  }
  const int32_t size = h.bufferSize;
  const int32_t half = index & 1;
  if (size <= 0) {  // no buffers: nothing to switch
    g_AsioInSwitch = false;
    return nullptr;
  }

  // 2. Time.
  h.switchTimeNs = static_cast<double>(now) * 1e6;
  if (time)
    h.lastTime = *time;
  else
    h.lastTime = {};
  g_AsioLastSamplePosition.store(AsioSamplesTo64(h.lastTime.timeInfo.samplePosition),
                                 std::memory_order_relaxed);
  h.samplePosition = (h.lastTime.timeInfo.flags & kSamplePositionValid)
                         ? static_cast<double>(AsioSamplesTo64(h.lastTime.timeInfo.samplePosition))
                         : 0.0;
  h.timeCodeSamples =
      (h.lastTime.timeCode.flags & kTcValid)
          ? static_cast<double>(AsioSamplesTo64(h.lastTime.timeCode.timeCodeSamples))
          : 0.0;
  if (!preRun) h.lastSwitchMs = now;  // the pre-run is no driver callback
  g_bufferEndSample = static_cast<int64_t>(h.samplePosition) + size;

  // 3. Plug-in song position over the render jumps.
  int64_t song = g_AsioPluginSongPosition.load(std::memory_order_relaxed);
  if (song > 0 && !g_AsioJumps.frozen) {
    for (int guard = 0; guard < 10; ++guard) {
      auto& e = g_AsioJumps.entries[g_AsioJumps.readIndex];
      if (e[0] < 0 || song + size <= e[0]) break;
      song += e[1] - e[0];
      e[0] = e[1] = -1;
      g_AsioJumps.readIndex = (g_AsioJumps.readIndex + 1) % 10;
    }
    g_AsioPluginSongPosition = song;
  }

  // 4. External sync.
  const bool mode = asioMode();
  if (mode && !preRun && g_syncHooks.runtimeSyncFlags) {
    const uint32_t sync = g_syncHooks.runtimeSyncFlags();
    if (!(sync & 0x400000)) {
      const int64_t tcStart =
          g_syncHooks.timeCodeStartSample ? g_syncHooks.timeCodeStartSample() : 0;
      const bool bySample = tcStart == 0 || h.timeCodeSamples == 0;
      const double tc = h.timeCodeSamples;
      if ((sync & 0x80000) && g_syncHooks.chaseStartRecording &&
          (bySample ? g_AsioSyncRecordStartSample <= h.samplePosition - size
                    : static_cast<double>(tcStart) <= tc))
        g_syncHooks.chaseStartRecording();
      if ((sync & 0x100000) && g_syncHooks.chaseStartPlayback &&
          (bySample ? g_AsioSyncPlayStartSample <= h.samplePosition + size
                    : static_cast<double>(tcStart) <= tc + 2.0 * size))
        g_syncHooks.chaseStartPlayback();
    }
  }

  // 5. Device lock and project.
  AudioDeviceSection.enter();
  AsioUnitTable* units = g_units.load(std::memory_order_acquire);
  // The project is held with its spin lock for the switch, so that it cannot
  // be deleted under it; one being deleted (its lock taken for good) or held
  // too long counts as no project for this switch.
  ProjektInfo* project = GetMonitoredProject();
  ProjektInfo* lockedProject = nullptr;
  if (project) {
    if (SpinLockEnter(&project->pi_UseLock, kSwitchProjectSpins, 0))
      lockedProject = project;
    else
      project = nullptr;
  }
  MonitorProject* view = project ? GetMonitorProject(project) : nullptr;

  // 6. Conversion buffers (sized at open; grows only when the size grew).
  const bool haveConversion = EnsureAsioConversionBuffers(2 * size);
  float* mix = AsioConversionBuffer(0);
  float* scratch = AsioConversionBuffer(1);

  // 7. Input.
  bool engineActive = false;
  // The silent pre-run touches the memory but takes nothing from the units.
  if (mode && units && !preRun && units->recordingActive() && haveConversion) {
    for (int32_t k = 0; k + 1 < h.inputBuffers; k += 2) {
      const ASIOBufferInfo& l = h.bufferInfos[k];
      const ASIOBufferInfo& r = h.bufferInfos[k + 1];
      if (!l.isInput || !r.isInput) continue;
      AsioRecordUnit* unit = units->startedRecordUnit(l.channelNum / 2);
      if (!unit) continue;
      if (units->recordingRuns()) engineActive = true;
      unit->setLostBufferCount(g_AsioLostBuffers.load(std::memory_order_relaxed));
      CaptureAsioInput(unit, size, h.channelInfos[k].type, l.buffers[half],
                       h.channelInfos[k + 1].type, r.buffers[half], scratch);
    }
  }

  // 8. Dropped-buffer probe at entry.
  const bool probe = GetIniValue(56) == 0 && !preRun;
  int32_t startIndex = index;
  if (probe) {
    int32_t record[3] = {0, 0, 0};
    if (ASIOFuture(kAsioFutureBufferIndex, record) == ASE_SUCCESS) startIndex = record[2];
  }

  // 9. Instruments.
  g_AsioInstrumentCounter = 0;
  ResetAsioInstrumentsForSwitch(project, view ? view->trackCount : 0,
                                project && ((static_cast<uint32_t>(MainSettings.Flags3) & 0x2) ||
                                            GetLiveInputMode(nullptr, nullptr, 0) != 0));

  // 10. Modes.
  const bool liveInput =
      project && GetLiveInputMode(project, nullptr, 0) != 0 && project == GetPlayOrActiveProject();
  const bool livePlaying =
      mode && units && !preRun && (units->playbackRunning() || g_AsioStopCountdown.load() > 0);
  g_monitoringFirst = livePlaying ? 1 : 0;

  // 11. Bus mix record.
  bool haveBus = false;
  if (view && haveConversion) {
    bool anyMonitors = liveInput;
    for (int32_t t = 0; !anyMonitors && t < view->trackCount; ++t) {
      const MonitorTrack& tr = view->tracks[t];
      anyMonitors = asioLiveHooks().trackMonitorsInput
                        ? asioLiveHooks().trackMonitorsInput(project, t, -1) != 0
                        : (tr.flags & (kTrackInputMonitoring | kTrackArmed)) != 0;
    }
    if (anyMonitors) haveBus = AsioLiveMemoryReady(view->trackCount, h.outputBuffers, size);
  }

  // 12. Relative counter.
  if (!g_relativeValid && livePlaying) SetAsioPositionCounter(kAsioCounterReset);

  // 13. Speed and live rendering.
  g_validBufferPosition = true;
  int32_t exponent = 0;
  int32_t renderExponent = 0;
  int32_t previousExponent = 0;
  bool speedFadeIn = false, speedFadeOut = false;
  double factor = 1.0;
  if (haveBus) {
    if (livePlaying && liveInput) {
      exponent = AsioSpeedExponent(GetPlaySpeed(1), &factor);
      const double s = GetPlaySpeed(1);
      const int64_t pos = g_AsioScrubPosition.load(), target = g_AsioScrubTarget.load();
      if (exponent != kSpeedStop && pos >= 0 && target >= 0) {
        if ((s > 0 && target < pos + size * factor) || (s < 0 && pos - size * factor < target))
          exponent = kSpeedStop;
      }
      if (s < 0) {
        g_direction = -1;
        factor = -factor;
      } else {
        g_direction = 0;
      }
    } else {
      g_direction = 0;
      g_AsioScrubPosition = -1;
    }
    const int32_t previous = g_AsioSpeedExponent.load(std::memory_order_relaxed);
    previousExponent = previous;
    uint32_t fades = g_fadeInPending ? kLiveStartFade : 0;
    g_fadeInPending = false;
    renderExponent = exponent;
    if (exponent == previous && exponent != kSpeedStop && g_direction != g_lastDirection)
      renderExponent = exponent = kSpeedStop;  // a reversal passes through STOP
    if (previous == kSpeedStop && exponent != kSpeedStop) fades |= kLiveStartFade;
    if (previous != kSpeedStop && exponent == kSpeedStop) {
      fades |= kLiveStopFade;
      renderExponent = previous;  // one more buffer at the old speed
    }
    speedFadeIn = (fades & kLiveStartFade) != 0;
    speedFadeOut = (fades & kLiveStopFade) != 0;
    g_lastDirection = g_direction;
    const int32_t target = AsioTargetSamples(size, renderExponent);
    uint32_t flags = (livePlaying ? kLivePlaying : 0) | (liveInput ? kLiveInputMode : 0) | fades;
    while (g_accumulator < target) {
      RenderLiveTracks(project, *view, size, half, flags);
      flags &= ~(kLiveStartFade | kLiveStopFade);
      g_accumulator += size;
      if (livePlaying && liveInput) followMainUnit(units, size, renderExponent, factor, fades);
    }
    if (target == 0 && (fades & kLiveStopFade) == 0)
      RenderLiveTracks(project, *view, size, half, flags);
    g_accumulator -= target;
    if (g_accumulator < 0) g_accumulator = 0;
    g_AsioSpeedExponent = exponent;
  }

  // 14. Output pairs.
  bool freed = false;
  AsioOutputUnit* clockMaster = nullptr;
  const int32_t stopCountdown = g_AsioStopCountdown.load();
  const int32_t rate = static_cast<int32_t>(h.sampleRate);
  int32_t matrixCount = 0;
  const float* matrix = AsioMonitoringMatrix(&matrixCount);
  const int32_t columns = AsioMonitoringColumns();
  const bool monitoring = (g_EngineRun.load() & kEngineRunMonitoring) != 0;
  const int32_t tracks = view ? view->trackCount : 0;
  const int32_t inputRows = h.inputBuffers;
  const int32_t instrumentRows = view ? view->instrumentOutputs : 0;
  const bool exclusivePunch =
      (static_cast<uint32_t>(MainSettings.Flags) & 0x4) && mode && GetIniValue(100) != 0;
  const bool matrixUsable =
      matrix && matrixCount >= (inputRows + 2 * tracks + instrumentRows) * columns && columns > 0;
  for (int32_t k = h.inputBuffers; haveConversion && k + 1 < h.inputBuffers + h.outputBuffers;
       k += 2) {
    ASIOBufferInfo& l = h.bufferInfos[k];
    ASIOBufferInfo& r = h.bufferInfos[k + 1];
    const ASIOSampleType lt = h.channelInfos[k].type, rt = h.channelInfos[k + 1].type;
    auto* lp = static_cast<uint8_t*>(l.buffers[half]);
    auto* rp = static_cast<uint8_t*>(r.buffers[half]);
    AsioOutputUnit* unit =
        livePlaying && !liveInput && units ? units->startedOutputUnit(l.channelNum / 2) : nullptr;
    const int ch = unit ? unit->channels() : 0;
    const int32_t fadeValues = unit && stopCountdown ? AsioStopFadeValues(rate, size, ch) : 0;
    int32_t deliveredFrames = 0;
    if (!monitoring) {
      if (!unit) {
        zeroHalf(lp, lt, size);
        zeroHalf(rp, rt, size);
      } else if (!stopCountdown) {
        uint8_t *a = lp, *b = rp;
        deliveredFrames = deliverDirect(unit, a, lt, b, rt, size, freed);
        zeroHalf(a, lt, size - deliveredFrames);
        zeroHalf(b, rt, size - deliveredFrames);
      } else {
        zeroHalf(lp, lt, size);
        zeroHalf(rp, rt, size);
        const int32_t values = gatherUnit(unit, scratch, fadeValues, freed);
        ApplyAsioStopFade(scratch, values, fadeValues);
        deliveredFrames = values / ch;
        uint8_t *a = lp, *b = rp;
        ConvertFloatToAsioOutput(lt, a, scratch, deliveredFrames, ch);
        ConvertFloatToAsioOutput(rt, b, scratch + (ch - 1), deliveredFrames, ch);
      }
    } else {
      std::memset(mix, 0, static_cast<size_t>(2 * size) * sizeof(float));
      const int32_t column = 2 * pairPosition(k);
      bool muted[2] = {false, false};
      if (matrixUsable && column + 1 < columns) {
        if (!haveBus) {
          for (int32_t j = 0; j < instrumentRows; ++j) {
            const int32_t row = inputRows + 2 * tracks + j;
            const float gains[2] = {matrix[row * columns + column],
                                    matrix[row * columns + column + 1]};
            if (gains[0] == 0.0f && gains[1] == 0.0f) continue;
            int32_t number = 0;
            const int32_t instrument = FindInstrumentOutput(project, j, &number);
            if (!RenderInstrumentOnce(project, instrument, size, &g_AsioInstrumentCounter))
              continue;
            const float* out = AsioInstrumentOutput(project, instrument, number);
            for (int c = 0; c < 2 && out; ++c)
              if (gains[c] != 0.0f)
                AddAsioInputToFloat(kAsioFloat32LSB, out, mix + c, size, 1, gains[c], nullptr);
          }
          for (int32_t i = 0; i < inputRows; ++i) {
            const int32_t buffer = g_AsioInputMap[std::min(i, kAsioMaxChannels - 1)];
            if (buffer < 0 || buffer >= h.inputBuffers) continue;
            for (int c = 0; c < 2; ++c) {
              const float g = matrix[i * columns + column + c];
              if (exclusivePunch && g > 1e-6f) muted[c] = true;
              if (g != 0.0f)
                AddAsioInputToFloat(h.channelInfos[buffer].type,
                                    h.bufferInfos[buffer].buffers[half], mix + c, size, 1, g,
                                    scratch);
            }
          }
        } else {
          for (int32_t t = 0; t < tracks; ++t) {
            const float* slice = g_AsioBusMix.trackSlices[t];
            if (!slice) continue;
            for (int s = 0; s < 2; ++s) {
              const int32_t row = inputRows + 2 * t + s;
              for (int c = 0; c < 2; ++c) {
                const float g = matrix[row * columns + column + c];
                if (exclusivePunch && g > 1e-6f) muted[c] = true;
                if (g != 0.0f)
                  AddAsioInputToFloat(kAsioEngineFloatStereo, slice + s, mix + c, size, 1, g,
                                      nullptr);
              }
            }
          }
        }
      }
      if (haveBus) {
        ReadOutputBus(pairPosition(k), mix, size, renderExponent, renderExponent == kSpeedStop,
                      previousExponent);
        int32_t f = std::min(2 * size, 128);
        if (speedFadeIn && speedFadeOut && size < f) f = size;
        if (speedFadeOut) ApplyGainRamp(mix, 2 * size - f, f, 16383, 0, 65535, 2);
        if (speedFadeIn) ApplyGainRamp(mix, 0, f, 0, 16383, 65535, 2);
      }
      if (unit) {
        const int32_t want = stopCountdown ? fadeValues : size * ch;
        bool unitFreed = false;
        const int32_t values = gatherUnit(unit, scratch, want, unitFreed);
        freed |= unitFreed;
        if (unitFreed && unit->isClockMaster() && (SyncRunFlags.load() & kAnySyncFlags))
          unit->followSyncClock(size);
        if (stopCountdown) ApplyAsioStopFade(scratch, values, fadeValues);
        deliveredFrames = values / ch;
        // A muted channel gets nothing from stereo float data; mono and
        // 16-bit data reach both channels regardless.
        const bool honour = ch == 2 && unit->sampleKind() == 16;
        for (int32_t i = 0; i < deliveredFrames; ++i) {
          if (!(honour && muted[0])) mix[2 * i] += scratch[i * ch];
          if (!(honour && muted[1])) mix[2 * i + 1] += scratch[i * ch + ch - 1];
        }
      }
      uint8_t *a = lp, *b = rp;
      ConvertFloatToAsioOutput(lt, a, mix, size, 2);
      ConvertFloatToAsioOutput(rt, b, mix + 1, size, 2);
    }
    if (unit && unit->isClockMaster()) {
      clockMaster = unit;
      if (monitoring) g_relativeCounter += deliveredFrames;
    }
  }

  // 15. Leave.
  if (lockedProject) SpinLockLeave(&lockedProject->pi_UseLock);
  AudioDeviceSection.leave();

  // 16, 17. Probe at exit and output ready.
  bool hardware = false;
  int32_t exitIndex = index;
  if (probe) {
    int32_t record[3] = {0, 0, 0};
    if (ASIOFuture(kAsioFutureBufferIndex, record) == ASE_SUCCESS) {
      hardware = true;
      exitIndex = record[2];
    }
  }
  if (h.outputReadySupported) ASIOOutputReady();

  // 18-21. Countdowns and messages.
  if (!preRun && g_AsioMonitoringMute.load() > 0) g_AsioMonitoringMute.fetch_sub(1);
  if (!preRun && stopCountdown > 0) {
    const int32_t left = g_AsioStopCountdown.fetch_sub(1) - 1;
    if (left <= 0 || (liveInput && livePlaying && !g_validBufferPosition)) {
      g_AsioStopCountdown = 0;
      g_AsioStopEventSignaled = 1;
    }
  }

  // 22. Timing and lost buffers.
  const int64_t counterAtExit = AsioCounter();
  const auto processingUs =
      frequency > 0 ? static_cast<int32_t>((counterAtExit - counterAtEntry) * 1000000 / frequency)
                    : 0;
  const int32_t bufferTimeUs =
      h.sampleRate > 0 ? static_cast<int32_t>(static_cast<double>(size) * 1e6 / h.sampleRate) : 0;
  bool lost = false, marker = false;
  if (!preRun) {
    if (hardware) {
      lost = exitIndex != index;
      marker = lost && startIndex != index;
      g_AsioTiming.previousCounter = counterAtExit;
    } else if (GetIniValue(124) == 0 && engineActive) {
      lost = AsioIntervalLost(counterAtExit, frequency, bufferTimeUs);
      marker = lost;
    } else {
      g_AsioTiming.previousCounter = counterAtExit;
    }
  }
  if (lost) {
    const int32_t count = g_AsioLostBuffers.fetch_add(1) + 1;
    g_AsioTiming.lostBuffers = count;
    if (clockMaster) clockMaster->countLostBuffer();
    postLost(count);
    if (marker && mode) {
      // The record units are the device section's, as during the capture;
      // a late switch never waits for it a second time: when the section is
      // taken the marker is skipped (and counted), and the message goes out
      // after the section is left.
      bool marked = false;
      if (AudioDeviceSection.tryEnter()) {
        AsioUnitTable* now = g_units.load(std::memory_order_acquire);
        if (now && now->recordingActive() && now->recordingRuns()) {
          now->markLostBufferInRecording();
          marked = true;
        }
        AudioDeviceSection.leave();
      } else {
        g_skippedLostMarkers.fetch_add(1, std::memory_order_relaxed);
      }
      if (marked) PostMessageDeferred(shellHook().MainFrame(), kMsgRecordMarker, 0, 1);
    }
  }
  FlushDeferredMessages(2);
  g_AsioTiming.processingTotalUs += processingUs;
  if (bufferTimeUs > 0) {
    const float load = static_cast<float>(processingUs) * 100.0f / static_cast<float>(bufferTimeUs);
    g_AsioTiming.peakLoad = std::max(g_AsioTiming.peakLoad, load);
  }

  // 23.
  if (freed && units) units->wakePlayback();
  if (!preRun) g_switches.fetch_add(1, std::memory_order_relaxed);
  g_AsioInSwitch = false;
  return nullptr;
}
