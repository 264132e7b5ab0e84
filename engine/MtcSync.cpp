#include "engine/MtcSync.h"

#include <cmath>
#include <cstring>

#include "core/DeferredMessages.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "engine/MidiDevices.h"
#include "engine/PlayUnit.h"
#include "platform/base/PeriodicTimer.h"
#include "platform/base/Time.h"

std::atomic<uint32_t> SyncStateWord{0};
std::atomic<uint32_t> SyncRunFlags{0};

namespace {

constexpr int kRingEntries = 64;

struct SyncVariables {
  ProjektInfo* project = nullptr;
  int rate = 44100;
  double tempo = 120.0;
  double clockInterval = 60000.0 / (120.0 * 24.0);
  int tickCount = 0;
  double nextTick = 0.0;
  uint32_t startTime = 0;
  double clockOffset = 0.0;
  double startOffset = 0.0;
  double loopCorrection = 0.0;
  int fps = 30;
  double qfLength = 250.0 / 30.0;
  double qfAccumulator = 0.0;
  int piece = 0;
  int rateCodeValue = 6;
  SmpteTime output;
  // Incoming.
  SmpteTime incoming;
  int expectedPiece = 0;
  int incomingRateCode = 0;
  uint32_t incomingPacked = 0;
  double incomingRelative = -60000.0;
  double incomingMs = 0.0;
  uint32_t lastArrival = 0;
  bool newFrame = false;
  double timeOffset = 0.0;
  int smpteType = 4;
  int64_t sampleCounter = 0;
  double accumulatedSamples = 0.0;
  double speedFactor = 1.0;
  double gain = 100.0;
  double integral = 0.0;
  float deviation = 0.0f;
  uint32_t stopTimer = 0;
  uint32_t lastPacked = 0;
  int clockCount = 0;
  int clockStartCount = -1;
  ReceivedMtcFrame ring[kRingEntries];
  int ringIndex = 0;
  uint32_t timerId = 0;
};

SyncVariables g;
SyncHooks g_hooks;
SyncSettings g_settings;

uint32_t now() { return g_hooks.now ? g_hooks.now() : plat::tickCountMs(); }

void send(uint32_t message, int port) {
  if (g_hooks.sendShort)
    g_hooks.sendShort(message, port);
  else
    SendMidiShortMessage(message, port, 0);
}

void post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (g_hooks.post) {
    g_hooks.post(message, wParam, lParam);
    return;
  }
  if (WindowHandle frame = shellHook().MainFrame())
    PostMessageDeferred(frame, message, wParam, lParam);
}

void lamp(int n) {
  if (g_hooks.flashLed) g_hooks.flashLed(n);
}

void postSpeed() { post(kSyncMessage, 0, reinterpret_cast<intptr_t>(&g.speedFactor)); }

int fpsOfRateCode(int value) { return value == 0 ? 24 : value == 2 ? 25 : 30; }

void resetFollow(uint32_t runningBit) {
  g.stopTimer = 0;
  g.accumulatedSamples = 0.0;
  g.sampleCounter = 0;
  g.speedFactor = 1.0;
  SyncStateWord.fetch_and(~runningBit);
  g.expectedPiece = 0;
  g.incomingPacked = 0;
}

uint32_t pack(const SmpteTime& t) {
  return static_cast<uint32_t>(t.hours) << 24 | static_cast<uint32_t>(t.minutes) << 16 |
         static_cast<uint32_t>(t.seconds) << 8 | static_cast<uint32_t>(t.frames);
}

void chaseStart() {
  if (g_hooks.deviceState && (g_hooks.deviceState() & 1)) return;
  const uint32_t state = SyncStateWord.load();
  const uint32_t run = SyncRunFlags.load();
  if (!(state & kSyncRecordChased) && !(run & 0x80000) && g_hooks.startRecordingUnits) {
    g.integral = 0.0;
    if (g_hooks.startRecordingUnits() > 0) SyncStateWord.fetch_or(kSyncRecordChased);
  }
  if (!(state & kSyncRunning) && !(run & 0x100000) && g_hooks.startPlaybackUnits) {
    g.integral = 0.0;
    if (g_hooks.startPlaybackUnits() > 0) SyncStateWord.fetch_or(kSyncRunning);
  }
  StartDeferredMidiRecording();
}

void quarterFrameIn(uint8_t data, uint32_t stamp) {
  const int piece = data >> 4;
  const int value = data & 0x0F;
  if (piece != g.expectedPiece) {
    g.expectedPiece = 0;
    g.incomingPacked = 0;
    return;
  }
  g.incomingRelative += g.qfLength;
  g.lastArrival = stamp;
  if (g.incomingRelative + 1.0 >= g.startOffset) chaseStart();
  SmpteTime& t = g.incoming;
  switch (piece) {
    case 0:
      t.frames = (t.frames & 0x10) | value;
      break;
    case 1:
      t.frames = (t.frames & 0x0F) | ((value & 1) << 4);
      break;
    case 2:
      t.seconds = (t.seconds & 0x30) | value;
      break;
    case 3:
      t.seconds = (t.seconds & 0x0F) | ((value & 3) << 4);
      break;
    case 4:
      t.minutes = (t.minutes & 0x30) | value;
      break;
    case 5:
      t.minutes = (t.minutes & 0x0F) | ((value & 3) << 4);
      break;
    case 6:
      t.hours = (t.hours & 0x10) | value;
      break;
    case 7:
      t.hours = (t.hours & 0x0F) | ((value & 1) << 4);
      g.incomingRateCode = value & 6;
      break;
  }
  if (piece < 7) {
    ++g.expectedPiece;
    return;
  }
  g.expectedPiece = 0;
  static constexpr int kTypeOfCode[] = {5, 0, 4, 0, 3, 0, 2};
  int type = kTypeOfCode[g.incomingRateCode];
  if (SyncStateWord.load() & kSync2997) type = 6;
  SmpteTime complete = t;
  AdvanceSmpteTime(complete, 2, type);  // the frame is two frames old when complete
  g.incomingPacked = pack(complete);
  double ms = SmpteTimeToMs(complete, type);
  if (ms < g.timeOffset - 39600000.0) ms += 86400000.0;  // midnight
  g.incomingMs = ms;
  ReceivedMtcFrame* entry = &g.ring[g.ringIndex];
  if (entry->valid) {  // still unread: skip it once
    g.ringIndex = (g.ringIndex + 1) % kRingEntries;
    entry = &g.ring[g.ringIndex];
  }
  *entry = ReceivedMtcFrame{};
  entry->valid = 1;
  entry->smpteType = type;
  entry->packed = g.incomingPacked;
  entry->ms = ms;
  entry->arrival = stamp;
  g.ringIndex = (g.ringIndex + 1) % kRingEntries;
  post(kSyncMtcFrameMessage, static_cast<uintptr_t>(type), reinterpret_cast<intptr_t>(entry));
  g.incomingRelative = ms - g.timeOffset;
  g.newFrame = true;
  lamp(0);
}

// MTC output follows the loop of a virtual project: at the loop end the
// output time moves back by the loop length (the edit range, or the whole
// project for an empty range), which the loop correction carries.
void followLoop() {
  ProjektInfo* p = g.project;
  if (!p || p->pi_Kind != kProjektKindVip || g_settings.noLoopedSyncTimecode || g.rate <= 0) return;
  int64_t left = p->pi_RangeInfo.ri_Left, right = p->pi_RangeInfo.ri_Right;
  if (right <= left) {
    left = 0;
    right = p->pi_Length;
  }
  const double start = left * 1000.0 / g.rate, end = right * 1000.0 / g.rate;
  const double out = SmpteTimeToMs(g.output, g.smpteType);
  if (end <= start || out < end) return;
  const double length = end - start;
  g.output = MsToSmpteTime(out - length, g.smpteType);
  g.loopCorrection += out - SmpteTimeToMs(g.output, g.smpteType);
}

void varispeed(double deviation) {
  if (g.gain > 99.0)
    g.integral += deviation * g.gain * 5e-8;
  else
    g.integral = 0.0;
  double factor = 1.0 + deviation * g.gain * 2e-6 + g.integral;
  if (factor < -2.0) factor = -2.0;
  if (factor > 2.0) factor = 2.0;
  g.speedFactor = factor;
  postSpeed();
}

}  // namespace

SyncHooks& syncHooks() { return g_hooks; }
SyncSettings& syncSettings() { return g_settings; }
void ReadSyncSettings() { g_settings.noLoopedSyncTimecode = GetIniValue(145); }

int SmpteFramesPerSecond(int type) {
  switch (type) {
    case 4:
      return 25;
    case 5:
      return 24;
    default:
      return 30;
  }
}

double SmpteFrameLengthMs(int type) {
  switch (type) {
    case 4:
      return 40.0;
    case 5:
      return 1000.0 / 24.0;
    case 6:
      return 1000.0 / 29.97;
    default:
      return 1000.0 / 30.0;
  }
}

double SmpteTimeToMs(const SmpteTime& t, int type) {
  const int fps = SmpteFramesPerSecond(type);
  int64_t frames =
      (static_cast<int64_t>(t.hours) * 3600 + t.minutes * 60 + t.seconds) * fps + t.frames;
  if (type == 3) {
    const int64_t minutes = static_cast<int64_t>(t.hours) * 60 + t.minutes;
    frames -= 2 * (minutes - minutes / 10);
  }
  return static_cast<double>(frames) * SmpteFrameLengthMs(type);
}

SmpteTime MsToSmpteTime(double ms, int type) {
  const int fps = SmpteFramesPerSecond(type);
  int64_t n = std::llround(ms / SmpteFrameLengthMs(type));
  if (n < 0) n = 0;
  if (type == 3) {
    const int64_t d = n / 17982, m = n % 17982;
    n += 18 * d + (m < 2 ? 0 : 2 * ((m - 2) / 1798));
  }
  SmpteTime t;
  t.frames = static_cast<int>(n % fps);
  const int64_t seconds = n / fps;
  t.seconds = static_cast<int>(seconds % 60);
  t.minutes = static_cast<int>(seconds / 60 % 60);
  t.hours = static_cast<int>(seconds / 3600 % 24);
  return t;
}

void AdvanceSmpteTime(SmpteTime& t, int frames, int type) {
  const int fps = SmpteFramesPerSecond(type);
  t.frames += frames;
  while (t.frames >= fps) {
    t.frames -= fps;
    if (++t.seconds >= 60) {
      t.seconds = 0;
      if (++t.minutes >= 60) {
        t.minutes = 0;
        t.hours = (t.hours + 1) % 24;
      }
      if (type == 3 && t.minutes % 10 != 0 && t.frames < 2) t.frames = 2;
    }
  }
}

void SetupSync(ProjektInfo* project, uint32_t modeBits, int rate, double tempo, int smpteType,
               double startMs, double gain, double offsetMs) {
  if (!shellHook().MainFrame() && !g_hooks.post) return;
  g.tempo = tempo > 0.0 ? tempo : 120.0;
  g.rate = rate > 0 ? rate : 44100;
  g.project = project;
  const uint32_t state = (modeBits | (SyncStateWord.load() & kSyncVarispeed)) & ~kSync2997;
  g.startTime = now();
  g.smpteType = smpteType;
  g.loopCorrection = 0.0;
  g.piece = 0;
  g.clockInterval = 60000.0 / (g.tempo * 24.0);
  g.timeOffset = offsetMs;
  uint32_t newState = state;
  if (gain >= 0.0) {
    if (gain > 0.0) {
      newState |= kSyncVarispeed;
      g.gain = gain;
    } else {
      newState &= ~kSyncVarispeed;
      g.gain = 100.0;
    }
    post(kSyncMessage, 2, static_cast<intptr_t>(gain));
  }
  switch (smpteType) {
    case 2:
      g.rateCodeValue = 6;
      break;
    case 3:
      g.rateCodeValue = 4;
      break;
    case 4:
      g.rateCodeValue = 2;
      break;
    case 5:
      g.rateCodeValue = 0;
      break;
    case 6:
      g.rateCodeValue = 6;
      newState |= kSync2997;
      break;
    default:
      break;
  }
  g.fps = SmpteFramesPerSecond(smpteType);
  SyncStateWord.store(newState);
  if (modeBits & (kSyncMtcOut | 0x800 | 0x1000)) g.startOffset = startMs;
  if (modeBits & kSyncMtcIn) {
    g.startOffset = startMs;
    g.timeOffset = offsetMs;
    g.qfLength = 250.0 / g.fps;
    g.speedFactor = 1.0;
    g.stopTimer = 0;
    g.qfAccumulator = 0.0;
    g.accumulatedSamples = 0.0;
    g.sampleCounter = 0;
    g.incomingRelative = -60000.0;
    g.expectedPiece = 0;
    g.incomingPacked = 0;
    postSpeed();
  }
  if (modeBits & kSyncClockIn) {
    if (startMs >= 0.0) g.clockStartCount = static_cast<int>(startMs);
    g.speedFactor = 1.0;
    postSpeed();
  }
}

int StartSyncTimer() {
  if (g.timerId) return 1;
  g.timerId = plat::startTimerEvent(1, &SyncTimerCallback, true);
  return g.timerId ? 1 : 0;
}

int StopSyncTimer() {
  if (g.timerId) plat::killTimerEvent(g.timerId);
  g.timerId = 0;
  return 1;
}

void StartSyncOutput(PlayUnit* unit) {
  if (unit && !unit->clockMaster) return;
  StartSyncOutputs();
}

void StartSyncOutputs() {
  const uint32_t state = SyncStateWord.load();
  if ((state & kSyncClockOut) && !(SyncRunFlags.load() & 0x2000000)) {
    g.clockOffset = 0.0;
    g.sampleCounter = 0;
    g.accumulatedSamples = 0.0;
    g.tickCount = 1;
    g.clockInterval = 60000.0 / (g.tempo * 24.0);
    g.nextTick = g.clockInterval;
    g.startTime = now();
    send(0xF8, MainSettings.SyncMidiOut);
    lamp(1);
    g.tickCount = 2;
    SyncStateWord.fetch_or(kSyncRunning);
  }
  if (state & kSyncMtcOut) {
    g.fps = fpsOfRateCode(g.rateCodeValue);
    g.clockOffset = 0.0;
    g.qfAccumulator = 0.0;
    g.sampleCounter = 0;
    g.piece = 0;
    g.loopCorrection = 0.0;
    g.qfLength = 250.0 / g.fps;
    g.output = MsToSmpteTime(g.startOffset, g.smpteType);
    g.startTime = now();
    SyncStateWord.fetch_or(kSyncRunning);
  }
}

void SyncTimerCallback() {
  if (MainSettings.Flags5 & 0x4000) return;
  const uint32_t state = SyncStateWord.load();
  if (!(state & kSyncRunning)) return;
  const double elapsed = static_cast<double>(now() - g.startTime) + g.clockOffset;
  if ((state & kSyncClockOut) && !(SyncRunFlags.load() & 0x2000000)) {
    while (elapsed >= g.nextTick) {
      g.nextTick = g.tickCount * g.clockInterval;
      send(0xF8, MainSettings.SyncMidiOut);
      lamp(1);
      ++g.tickCount;
    }
  }
  if (state & kSyncMtcOut) {
    for (;;) {
      const double due = SmpteTimeToMs(g.output, g.smpteType) - g.startOffset + g.qfLength +
                         g.qfAccumulator + g.loopCorrection;
      if (elapsed < due) break;
      g.qfAccumulator += g.qfLength;
      const SmpteTime& t = g.output;
      int data = 0;
      switch (g.piece) {
        case 0:
          data = t.frames & 0x0F;
          break;
        case 1:
          data = 0x10 | ((t.frames >> 4) & 1);
          break;
        case 2:
          data = 0x20 | (t.seconds & 0x0F);
          break;
        case 3:
          data = 0x30 | ((t.seconds >> 4) & 3);
          break;
        case 4:
          data = 0x40 | (t.minutes & 0x0F);
          break;
        case 5:
          data = 0x50 | ((t.minutes >> 4) & 3);
          break;
        case 6:
          data = 0x60 | ((t.hours % 24) & 0x0F);
          break;
        case 7:
          data = 0x70 | (((t.hours % 24) >> 4) & 1) | g.rateCodeValue;
          break;
      }
      send(0xF1 | static_cast<uint32_t>(data) << 8, MainSettings.SyncSMPTEOut);
      lamp(1);
      if (++g.piece > 7) {
        g.piece = 0;
        AdvanceSmpteTime(g.output, 2, g.smpteType);
        g.qfAccumulator = 0.0;
        followLoop();
        if (elapsed - due > 1000.0) break;  // far behind: catch up in the next ticks
      }
    }
  }
}

namespace {

// The audio clock follow of a playback or a recording clock master.
void followClock(int64_t position, int frames, bool recording) {
  const uint32_t state = SyncStateWord.load();
  const uint32_t t = now();
  const bool chased = (state & kSyncRecordChased) != 0;
  if ((state & kSyncRunning) && (state & (kSyncClockOut | kSyncMtcOut)) &&
      (recording || !(state & kSyncRecording))) {
    const int64_t pos = (state & kSyncBufferCount) ? g.sampleCounter + frames : position;
    if (g.sampleCounter > 120000) {
      g.startTime = t;
      g.clockOffset = static_cast<double>(pos) * 1000.0 / g.rate;
    }
    g.sampleCounter = pos;
  }
  const bool follow = recording ? chased : !(state & kSyncRecording);
  if ((state & kSyncClockIn) && (state & kSyncVarispeed) && follow) {
    g.accumulatedSamples += frames * (std::floor(g.speedFactor * 65536.0) / 65536.0);
    const double audio = g.accumulatedSamples / g.rate * 1000.0;
    const double clock = t + g.clockCount * g.clockInterval - g.lastArrival;
    if (clock > audio * 0.5 && clock < audio * 2.0) varispeed(clock - audio);
  }
  const bool running = recording ? chased : (state & kSyncRunning) != 0;
  if (running && (state & kSyncMtcIn) && follow) {
    CheckSyncStop(recording);
    g.accumulatedSamples += frames;
    const double audio = g.accumulatedSamples / g.rate * 1000.0 + g.startOffset;
    const double mtc = t + g.incomingRelative - g.lastArrival;
    const auto deviation = static_cast<float>(audio - mtc);
    g.deviation = recording ? std::max(g.deviation, deviation) : deviation;
    if (g.newFrame && audio > mtc * 0.5 && audio < mtc * 2.0 && (state & kSyncVarispeed))
      varispeed(mtc - audio);
    g.newFrame = false;
  }
}

}  // namespace

void SyncFollowAudioClock(PlayUnit* unit, int64_t position, int frames) {
  if (!unit || !unit->clockMaster || (MainSettings.Flags5 & 0x4000)) return;
  followClock(position, frames, false);
}

void SyncFollowRecordClock(int64_t position, int frames) {
  if (MainSettings.Flags5 & 0x4000) return;
  followClock(position, frames, true);
}

void ChaseStartRecording(int64_t count) {
  if (!(SyncRunFlags.load() & 0x80000)) return;
  if (!(SyncStateWord.load() & kSyncRecordChased) && g_hooks.startRecordingUnits &&
      g_hooks.startRecordingUnits() > 0)
    SyncStateWord.fetch_or(kSyncRecordChased);
  g.sampleCounter = count;
  SyncRunFlags.fetch_and(~0x80000u);
}

void ChaseStartPlayback(int64_t count) {
  if (!(SyncRunFlags.load() & 0x100000)) return;
  if (!(SyncStateWord.load() & kSyncRunning) && g_hooks.startPlaybackUnits &&
      g_hooks.startPlaybackUnits() > 0)
    SyncStateWord.fetch_or(kSyncRunning);
  g.sampleCounter = count;
  SyncRunFlags.fetch_and(~0x100000u);
}

void SyncMidiInMessage(uint32_t message, uint32_t timestamp) {
  (void)timestamp;  // "UseMIDITimeStampForSync" off: arrival time is now
  const uint32_t stamp = now();
  const uint32_t status = message & 0xFF;
  const uint32_t state = SyncStateWord.load();
  if (status == 0xF1 && (state & kSyncMtcIn)) {
    quarterFrameIn(static_cast<uint8_t>(message >> 8), stamp);
    return;
  }
  if (!(state & kSyncClockIn)) return;
  switch (status) {
    case 0xF2:
      g.speedFactor = 1.0;
      postSpeed();
      post(kSyncMessage, 0xF2, static_cast<intptr_t>(message));
      break;
    case 0xF8:
      g.lastArrival = stamp;
      if (++g.clockCount == g.clockStartCount) {
        chaseStart();
        g.clockCount = 0;
      }
      post(kSyncMessage, 0xF8, static_cast<intptr_t>(message));
      lamp(0);
      break;
    case 0xFA:
    case 0xFB:
      g.clockInterval = 60000.0 / (g.tempo * 24.0);
      g.clockCount = 0;
      g.clockStartCount = -1;
      g.accumulatedSamples = 0.0;
      g.sampleCounter = 0;
      g.speedFactor = 1.0;
      postSpeed();
      post(kSyncMessage, status, static_cast<intptr_t>(message));
      lamp(0);
      break;
    case 0xFC:
      post(kSyncMessage, 0xFC, static_cast<intptr_t>(message));
      lamp(0);
      break;
    default:
      break;
  }
}

void CheckSyncStop(bool recording) {
  const uint32_t bit = recording ? kSyncRecordChased : kSyncRunning;
  const uint32_t t = now();
  if (g.incomingPacked != g.lastPacked || !(SyncStateWord.load() & bit)) {
    g.lastPacked = g.incomingPacked;
    g.stopTimer = 0;
    return;
  }
  if (g.stopTimer == 0) {
    g.stopTimer = t ? t : 1;
    return;
  }
  const uint32_t limit =
      static_cast<uint32_t>(MainSettings.SyncStopDetectionTime) * (recording ? 2u : 1u);
  if (t - g.stopTimer >= limit) {
    post(kSyncStopMessage, 0, 0);
    resetFollow(bit);
    g.lastPacked = 0;
  }
}

void ForceSyncStop() {
  post(kSyncStopMessage, 0, 0);
  resetFollow(kSyncRecordChased);
}

ProjektInfo* GetSyncProject() { return g.project; }

void SetSyncOutputState(ProjektInfo* project, uint32_t flags, int sampleRate, double tempo,
                        int smpteType, double startMs, int offsetWord, int offset) {
  SetupSync(project, flags, sampleRate, tempo, smpteType, startMs, -1.0,
            static_cast<double>(offsetWord) + offset);
  // Without a main frame the set-up is skipped; a project that goes must
  // not stay behind all the same.
  if (!project) g.project = nullptr;
}

void ReleaseSyncProject(ProjektInfo* project) {
  if (project && g.project == project) g.project = nullptr;
}

void SetSyncBufferCountMode(int flag) {
  if (flag == 0)
    SyncStateWord.fetch_or(kSyncBufferCount);
  else
    SyncStateWord.fetch_and(~kSyncBufferCount);
}

double SyncSpeedFactor() { return g.speedFactor; }
float SyncMeasuredDeviation() { return g.deviation; }
double SyncVarispeedGain() { return g.gain; }
double SyncClockIntervalMs() { return g.clockInterval; }
SmpteTime SyncOutputTime() { return g.output; }
uint32_t SyncIncomingPacked() { return g.incomingPacked; }
double SyncIncomingMs() { return g.incomingMs; }
const ReceivedMtcFrame* SyncReceivedFrames() { return g.ring; }

namespace {

// The group's two spans in the project info record.
struct SyncGroupSpan {
  size_t at, bytes;
};
constexpr SyncGroupSpan kSyncGroupSpans[] = {{684, 80}, {1536, 24}};
constexpr size_t kSyncFlagWord = 684;
constexpr uint32_t kSyncFlagsNeedingMidiIn = 0x1 | 0x2;
constexpr uint32_t kSyncFlagsNeedingMidiOut = 0x100 | 0x800;

uint8_t g_syncGroup[80 + 24] = {};

}  // namespace

void CurrentSyncGroup(uint8_t* info) {
  if (!info) return;
  size_t from = 0;
  for (const SyncGroupSpan& s : kSyncGroupSpans) {
    std::memcpy(info + s.at, g_syncGroup + from, s.bytes);
    from += s.bytes;
  }
}

void ApplyProjectSyncSettings(const ProjektInfo* project, int /*force*/) {
  if (!project) return;
  size_t to = 0;
  for (const SyncGroupSpan& s : kSyncGroupSpans) {
    std::memcpy(g_syncGroup + to, project->pi_InfoWords + s.at, s.bytes);
    to += s.bytes;
  }
  uint32_t flags;
  std::memcpy(&flags, g_syncGroup, sizeof flags);
  const SettingsHooks& devices = settingsHooks();
  if (!devices.midiInCount || devices.midiInCount() <= 0) flags &= ~kSyncFlagsNeedingMidiIn;
  if (!devices.midiOutCount || devices.midiOutCount() <= 0) flags &= ~kSyncFlagsNeedingMidiOut;
  static_assert(kSyncGroupSpans[0].at == kSyncFlagWord);
  std::memcpy(g_syncGroup, &flags, sizeof flags);
}
