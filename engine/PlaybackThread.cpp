#include "engine/PlaybackThread.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "core/AccessLocks.h"
#include "core/FailureReport.h"
#include "core/KeyState.h"
#include "core/MainThread.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "engine/DeviceLayer.h"
#include "engine/EngineServices.h"
#include "engine/MultiChannelDevices.h"
#include "engine/OutputConversion.h"
#include "engine/OutputDevices.h"
#include "engine/OutputUnits.h"
#include "engine/PlayPosition.h"
#include "engine/PlaySpeed.h"
#include "engine/PlaybackControl.h"
#include "engine/RenderCore.h"
#include "platform/base/Log.h"
#include "platform/base/Sync.h"
#include "platform/base/FaultGuard.h"
#include "platform/base/Thread.h"
#include "platform/base/Time.h"

using namespace plat;

EngineClockState EngineClock;

void ResetEngineClock(int rate) {
  EngineClock.rate.store(rate > 0 ? rate : 44100);
  EngineClock.position.store(0);
  EngineClock.ms.store(0.0);
  EngineClock.stamp.store(tickCountMs());
  EngineClock.lastPosition.store(-1);
  EngineClock.renderClock.store(0);
  if (SysBase) {
    CListAccess guard(1, 6);
    SysBase->sb_OutputClock = 0;
  }
}

namespace {

// ---------------------------------------------------------------------------
// The done-buffer queue and the thread.

struct DoneEntry {
  HWAVEOUT handle;
  WAVEHDR* header;
  int messageFlag;
};
constexpr int kDoneQueueSize = 128;

struct ThreadState {
  plat::CriticalSection queueLock;  // the done queue, filled on the device threads
  DoneEntry queue[kDoneQueueSize];
  int count = 0;
  Event work{Event::Reset::Auto};
  Event idle{Event::Reset::Manual};
  std::atomic<bool> exists{false};
  std::atomic<uint32_t> threadId{0};
  std::atomic<bool> overloadLogged{false};
};
ThreadState& threadState() {
  static ThreadState* s = new ThreadState;  // lives for the whole run, as the thread
  return *s;
}

bool popDone(DoneEntry& out) {
  ThreadState& s = threadState();
  std::lock_guard lock(s.queueLock);
  if (s.count == 0) return false;
  out = s.queue[0];
  std::memmove(&s.queue[0], &s.queue[1], sizeof(DoneEntry) * static_cast<size_t>(s.count - 1));
  --s.count;
  return true;
}

void threadBody() {
  ThreadState& s = threadState();
  s.threadId.store(currentThreadId());
  setCurrentThreadName("playback");
  plat::registerFaultThread(plat::FaultThreadRole::Playback);  // named in crash reports
  try {
    for (;;) {
      s.idle.set();
      s.work.wait();
      s.idle.reset();
      DoneEntry e;
      while (popDone(e))
        if (e.handle && e.header) WomDoneKernel(e.handle, e.header);
    }
  } catch (const std::exception& ex) {
    WriteEngineLog((std::string("Playback thread ended: ") + ex.what()).c_str());
    s.exists.store(false);
  }
}

// ---------------------------------------------------------------------------
// The frame message queue.

struct FrameMessage {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  char text[512];
};
constexpr int kFrameQueueSize = 256;

struct FrameQueue {
  std::mutex lock;
  FrameMessage entries[kFrameQueueSize];
  int head = 0;
  int count = 0;
  std::string lastText[3];
};
FrameQueue& frameQueue() {
  static FrameQueue* q = new FrameQueue;
  return *q;
}

std::atomic<bool> gWriteErrorShown{false};

int unitFrames(const PlayUnit* u) {
  return u->channels > 0 && u->bytesPerSample > 0 ? u->bufferBytes / u->channels / u->bytesPerSample
                                                  : 0;
}

void rampStart(PlayUnit* u, uint8_t* data) {
  const int frames = unitFrames(u);
  const int n = std::min(u->sampleRate * 3 / 1000, frames);
  if (n <= 0) return;
  const int ch = u->channels;
  for (int f = 0; f < n; ++f) {
    const double g = static_cast<double>(f) / n;
    for (int c = 0; c < ch; ++c) {
      const size_t i = static_cast<size_t>(f) * ch + c;
      switch (u->sampleKind) {
        case 16: {
          float v;
          std::memcpy(&v, data + 4 * i, 4);
          v = static_cast<float>(v * g);
          std::memcpy(data + 4 * i, &v, 4);
          break;
        }
        case 5: {
          int32_t v;
          std::memcpy(&v, data + 4 * i, 4);
          v = static_cast<int32_t>(v * g);
          std::memcpy(data + 4 * i, &v, 4);
          break;
        }
        case 4: {
          uint8_t* p = data + 3 * i;
          int32_t v = static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (p[2] << 24)) >> 8;
          v = static_cast<int32_t>(v * g);
          p[0] = static_cast<uint8_t>(v);
          p[1] = static_cast<uint8_t>(v >> 8);
          p[2] = static_cast<uint8_t>(v >> 16);
          break;
        }
        default: {
          if (u->bytesPerSample != 2) break;
          int16_t v;
          std::memcpy(&v, data + 2 * i, 2);
          v = static_cast<int16_t>(v * g);
          std::memcpy(data + 2 * i, &v, 2);
          break;
        }
      }
    }
  }
}

// File playback (mode 100): silence, then the file's next bytes.
void fillFromFile(PlayUnit* u, uint8_t* data) {
  std::memset(data, u->bitsPerSample == 16 ? 0 : 0x80, static_cast<size_t>(u->bufferBytes));
  if (!u->sourceFile) return;
  const int n = std::min(u->bufferBytes, u->sourceBytesLeft);
  if (n > 0) {
    if (u->sourceBytesPerSample == 4) {
      // 32-bit float samples to 16 bits with dither; the unit's speed scratch
      // (allocated at open) holds the file's bytes.
      const size_t want = static_cast<size_t>(2 * n);
      const size_t got = u->speedScratch ? std::fread(u->speedScratch, 1, want, u->sourceFile) : 0;
      if (got < want) PlaybackAbort.store(1);
      ConvertFloatTo16Dithered(reinterpret_cast<short*>(data),
                               reinterpret_cast<const float*>(u->speedScratch),
                               static_cast<int>(got / 4), 0, 0, &u->ditherSilenceState, 0);
    } else {
      const size_t got = std::fread(data, 1, static_cast<size_t>(n), u->sourceFile);
      if (got < static_cast<size_t>(n)) PlaybackAbort.store(1);
    }
  }
  u->sourceBytesLeft -= std::max(n, 0);
  if (u->sourceBytesLeft <= 0) {
    u->sourceBytesLeft = 0;
    PlaybackAbort.store(1);
  }
  u->readPosition += unitFrames(u);
}

// The one place a virtual project's buffer is asked for: the arrangement
// renderer when it is installed; until then silence, logged once, so that
// nothing pretends to play it.
int RenderVipUnit(PlayUnit* u) {
  if (engineServices().renderVipBuffer) return RenderUnitBuffer(u, 1, u->ringIndex, 0, 0);
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true))
    WriteEngineLog("SendOneBuffer: no arrangement renderer; the virtual project plays silence");
  const int buffers = std::clamp(u->bufferCount, 1, kMaxUnitBuffers);
  u->ringIndex = u->ringIndex + 1 >= buffers || u->ringIndex < 0 ? 0 : u->ringIndex + 1;
  if (uint8_t* ring = u->ringBuffers[u->ringIndex])
    std::memset(ring, 0, static_cast<size_t>(u->bufferBytes));
  u->readPosition += u->framesPerBuffer;
  u->unitPosition = u->readPosition;
  return 1;
}

int headersDone(const PlayUnit* u) {
  int n = 0;
  for (int i = 0; i < u->bufferCount && i < kMaxUnitBuffers; ++i)
    if (u->waveHeaders[i] &&
        (std::atomic_ref<DWORD>(u->waveHeaders[i]->dwFlags).load() & WHDR_DONE))
      ++n;
  return n;
}

bool isClockMaster(PlayUnit* u) {
  if (u->clockMaster) return true;
  if (!(u->flags & 0x20)) return false;
  const OutputDeviceEntry* e = GetWaveOutEntry(u->deviceIndex);
  if (!e || !(e->groupFlags & kGroupLeader)) return false;
  for (int k = 0; k < e->pairCount && k < 3; ++k)
    if (PlayUnit* p = GetUnitOfDevice(e->partnerIndex + k); p && p->clockMaster) return true;
  return false;
}

const uint32_t kOverloadTexts[] = {300, 316, 317};

void reportLoad(PlayUnit* u, int64_t workStart) {
  const uint32_t now = tickCountMs();
  if (u->loadStamp == 0) {
    u->loadStamp = now ? now : 1;
    return;
  }
  const double workUs = static_cast<double>(highResCounter() - workStart) * 1e6 /
                        static_cast<double>(highResFrequency());
  u->loadStamp = now ? now : 1;
  u->loadSamples += 1;
  u->loadTimeMs += workUs * 0.001;
  if (u->ringIndex == 0 && u->bufferMs * u->loadSamples > 300) {
    u->dspLoad =
        static_cast<float>(u->loadTimeMs / (static_cast<double>(u->bufferMs) * u->loadSamples));
    u->loadSamples = 0;
    u->loadTimeMs = 0;
    if (!u->clockMaster || !PlaybackRunning.load()) return;
    const int percent = static_cast<int>(u->dspLoad * 100.0f);
    char text[512];
    std::snprintf(text, sizeof text, "%s: %d %%%s", MultiUnitMode.load() ? "MDSP" : "DSP", percent,
                  percent < 10 ? "  " : "");
    const float avg = PlaybackLoad.load();
    PlaybackLoad.store(avg < 0 ? percent : (avg + percent) / 2);
    if (u->dspLoad > 1.0f && u->underrunCount > 0) {
      uint32_t id = kOverloadTexts[0];
      switch (u->playMode) {
        case 3:
        case 5:
        case 7:
        case 8:
        case 36:
        case 37:
        case 38:
        case 39:
        case 101:
          id = kOverloadTexts[1];
          break;
        case 30:
        case 32:
        case 34:
          id = kOverloadTexts[2];
          break;
        default:
          break;
      }
      if (MultiUnitMode.load()) id = kOverloadTexts[0];
      // Texts 300, 316 and 317; the text catalogue's buffer is the main
      // thread's, so the playback thread keeps its own copies.
      const char* advice =
          id == 316 ? "  Please reduce the real-time effects."
          : id == 317
              ? "  Please use a smaller real-time precision or the preview function."
              : "  Please raise the buffer sizes or reduce the real-time effects and tracks.";
      std::strncat(text, advice, sizeof text - std::strlen(text) - 1);
    }
    PostEngineStatusText(text, 0);
  }
}

}  // namespace

int StartPlaybackThread() {
  ThreadState& s = threadState();
  if (s.exists.load()) return 1;
  try {
    std::thread t([] {
      const bool pin = std::thread::hardware_concurrency() > 1 &&
                       !(static_cast<uint32_t>(MainSettings.Flags8) & 0x200u);
      if (pin) setCurrentThreadAffinity(1);
      setCurrentThreadPriority(ThreadPriority::Highest);
      threadBody();
    });
    t.detach();
  } catch (const std::exception&) {
    return 0;
  }
  s.exists.store(true);
  for (int i = 0; i < 200 && !s.threadId.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1;
}

bool OnPlaybackThread() {
  const uint32_t id = threadState().threadId.load();
  return id && id == currentThreadId();
}

bool WaitPlaybackThreadIdle(uint32_t ms) {
  if (OnPlaybackThread() || !threadState().exists.load()) return true;
  return threadState().idle.wait(ms);
}

void WriteEngineLog(const char* text) { shellHook().WriteLogEntry(text, false, nullptr, nullptr); }

void WomDone_Corva35Callback(HWAVEOUT handle, WAVEHDR* header, int noWake) {
  if (!header) return;
  auto* rec = reinterpret_cast<PlayBufferRecord*>(header->dwUser);
  PlayUnit* unit = rec ? rec->unit : nullptr;
  ThreadState& s = threadState();
  if (IsPlayUnitPointer(unit) && unit->playMode == 1 && s.exists.load()) {
    std::lock_guard lock(s.queueLock);
    if (s.count >= kDoneQueueSize) {
      if (!s.overloadLogged.exchange(true))
        WriteEngineLog("WomDone_Corva35Callback: PlaybackThread not working, Block Overload");
      return;
    }
    s.queue[s.count++] = DoneEntry{handle, header, 0};
    if (!noWake) s.work.set();
    return;
  }
  PostFrameMessage(kMsgWomDone, reinterpret_cast<uintptr_t>(handle),
                   reinterpret_cast<intptr_t>(header));
}

void WakePlaybackThread() {
  if (threadState().exists.load()) threadState().work.set();
}

void WomDoneKernel(HWAVEOUT handle, WAVEHDR* header) {
  (void)handle;
  CPlayBufferLock playBufferLock;
  ProjektInfo* project = GetPlayOrActiveProject();
  if (UnitsClosed.load() || !header) return;
  auto* rec = reinterpret_cast<PlayBufferRecord*>(header->dwUser);
  if (!rec) {
    ReportInternalFailure("No WaveInstance while WomData (PLAY)", __FILE__, __LINE__, nullptr);
    return;
  }
  if (rec->size != static_cast<int32_t>(sizeof(PlayBufferRecord)) || !IsPlayUnitPointer(rec->unit))
    return;
  PlayUnit* unit = rec->unit;
  std::atomic_ref<int32_t>(unit->queuedBuffers).fetch_sub(1);
  rec->state = 2;
  const int state = std::atomic_ref<int32_t>(unit->state).load();
  if (state == kUnitStopped || state == kUnitReset) return;
  const uint32_t flags = static_cast<uint32_t>(MainSettings.Flags);
  const bool loadOption = (flags & 0x4000000u) != 0;
  const int64_t workStart = loadOption ? highResCounter() : 0;
  const bool running = PlaybackRunning.load() || RecordingRunning.load();
  std::atomic_ref<int64_t> heard(unit->heardPosition);
  if (running && unit->project) {
    const bool master = isClockMaster(unit);
    if (master) {
      const uint32_t now = tickCountMs();
      int64_t devicePosition;
      const int64_t clockPosition = EngineClock.position.load();
      if (!(static_cast<uint32_t>(MainSettings.Flags2) & 0x2000000u)) {
        MMTIME t;
        DLLwaveOutGetPosition(unit, &t);
        devicePosition = static_cast<int64_t>(t.u.sample) | (clockPosition & 0x7FFFFFFF00000000LL);
      } else {
        devicePosition = clockPosition + unit->framesToRender;
      }
      if (clockPosition > 120 && devicePosition < clockPosition)
        devicePosition = clockPosition + unit->framesToRender;
      const int rate = unit->sampleRate > 0 ? unit->sampleRate : 44100;
      EngineClock.rate.store(rate);
      EngineClock.position.store(devicePosition);
      EngineClock.ms.store(static_cast<double>(devicePosition) * 1000.0 / rate);
      EngineClock.stamp.store(now);
      EngineClock.lastPosition.store(devicePosition);
    }
    if (!GetLiveInputMode(nullptr, nullptr, 0)) heard.store(rec->position);
    if (rec->lastBuffer) {
      std::atomic_ref<int32_t>(unit->endState).store(3);
      if (AllUnitsFinished(unit->project)) {
        SetPlaybackAbortFlag(1);
        PostFrameMessage(kCmdStopPlayback, 0, 0);
      }
    }
  }
  // Escape stops while the program is in front.
  if ((AsyncKeyState(kVkEscape) & 0x8000) && AppForegroundFlag() &&
      !(static_cast<uint32_t>(MainSettings.Flags9) & 0x800u)) {
    SetPlaybackAbortFlag(1);
    heard.store(-1);
    PlayToggleState.store(0);
    FinishPlaybackStop(project, 0);
    WriteEngineLog("WomDoneKernel force Playback Stop for Escape");
    return;
  }
  if (PlaybackAbort.load() || !(PlaybackRunning.load() || RecordingRunning.load())) {
    heard.store(-1);
    return;
  }
  const bool group = (unit->flags & 0x20) && (unit->flags & 0x10) && !IsAsioMode();
  const int ok = group ? SendMultiChannelBuffer(unit, header, 0) : SendOneBuffer(header, 0);
  if (!ok) return;
  const int waiting = 1 + headersDone(unit);
  bool due = false;
  if (waiting >= unit->bufferCount && !IsScrubbing()) {
    ++unit->underrunCount;
    due = true;
  }
  static int lastUnderruns = 0;
  if (unit->underrunCount > 0 && unit->underrunCount != lastUnderruns) due = true;
  if (((waiting != unit->lastReportedBuffers && unit->clockMaster) || due) &&
      !PlaybackAbort.load() && PlaybackRunning.load()) {
    unit->maxBuffers = std::max(unit->maxBuffers, waiting);
    char text[96];
    std::snprintf(text, sizeof text, "PlayBuf %ld/%ld  Max %ld  Err %ld",
                  static_cast<long>(waiting), static_cast<long>(unit->bufferCount),
                  static_cast<long>(unit->maxBuffers), static_cast<long>(unit->underrunCount));
    PostEngineStatusText(text, 0x30001);
    unit->lastReportedBuffers = waiting;
    lastUnderruns = unit->underrunCount;
  }
  if (unit->clockMaster) {
    static double lastSpeed = 1.0;
    const double speed = GetPlaySpeed(0);
    if (speed != 1.0 || std::fabs(speed - lastSpeed) >= 1e-6) {
      char text[64];
      std::snprintf(text, sizeof text, "Playback Speed %.3f", speed);
      PostEngineStatusText(text, 0x30002);
    }
    lastSpeed = speed;
  }
  if (loadOption) reportLoad(unit, workStart);
}

int SendOneBuffer(WAVEHDR* header, int first) {
  auto* rec = header ? reinterpret_cast<PlayBufferRecord*>(header->dwUser) : nullptr;
  if (!rec) {
    ReportInternalFailure("No WaveInstance in SendOneBuffer (PLAY)", __FILE__, __LINE__, nullptr);
    return 1;
  }
  PlayUnit* unit = rec->unit;
  if (!unit) {
    ReportInternalFailure("No PU in SendOneBuffer (PLAY)", __FILE__, __LINE__, nullptr);
    return 1;
  }
  rec->header = header;
  header->lpData = reinterpret_cast<char*>(rec->data);
  header->dwBufferLength = static_cast<DWORD>(unit->bufferBytes);
  if (unit->project) {
    char changed = 0;
    if (!SyncUnitRegion(unit, &changed)) {
      SetPlaybackAbortFlag(1);
      return 0;
    }
  }
  std::atomic_ref<int32_t> endState(unit->endState);
  switch (unit->playMode) {
    case 1: {
      if (endState.load() == 1) endState.store(2);
      if (!PlaybackAbort.load()) {
        ProjektInfo* p = unit->project;
        const int ok = p && p->pi_Kind == kProjektKindVip
                           ? RenderVipUnit(unit)
                           : RenderUnitBuffer(unit, 1, rec->ringIndex, 0, 0);
        if (!ok) {
          SetPlaybackAbortFlag(1);
          return 0;
        }
        if (unit->clockMaster) EngineClock.renderClock.fetch_add(unit->framesPerBuffer);
        // Read by the main thread while the unit plays.
        std::atomic_ref<int64_t>(unit->outputCounter)
            .fetch_add(unit->framesPerBuffer, std::memory_order_relaxed);
      }
      break;
    }
    case 100:
      if (endState.load() == 1) endState.store(2);
      unit->ringIndex = rec->ringIndex;
      fillFromFile(unit, rec->data);
      if (PlaybackAbort.load() && endState.load() == 0) endState.store(1);
      break;
    default:
      break;
  }
  int64_t position;
  if (unit->playMode == 1) {
    position = GetUnitPlayPosition(unit);
  } else {
    position = unit->readPosition - unitFrames(unit);
    if (!PreviewWithoutCursor.load()) {
      unit->clockMaster = 1;
      LogPlayPosition(unit, position, unitFrames(unit), 0);
    }
  }
  uint8_t* data = unit->ringBuffers[unit->playMode == 1 ? unit->ringIndex : rec->ringIndex];
  if (first && GetIniValue(8) == 0) {
    if (data) rampStart(unit, data);
  }
  if (data) header->lpData = reinterpret_cast<char*>(data);
  if (ProjektInfo* p = unit->project) {
    const RangeInfo& r = p->pi_RangeInfo;
    if (r.ri_Left == r.ri_Right)
      position = std::min(position, p->pi_Length);
    else if (!(p->pi_PlayMode & 0x2000900u))
      position = std::min(position, std::max(r.ri_Left, r.ri_Right));
  }
  rec->position = position;
  if (PlaybackAbort.load()) {
    PlaybackRunning.store(0);
    PlayToggleState.store(0);
    rec->lastBuffer = 1;
  } else {
    rec->lastBuffer = endState.load() == 2 ? 1 : 0;
  }
  rec->state = 1;
  // A unit of a multichannel group is written by the group's merge.
  if ((unit->flags & 0x40) && !IsAsioMode()) return 1;
  MMRESULT r = MMSYSERR_NOERROR;
  if (!(header->dwFlags & WHDR_PREPARED)) {
    r = DLLwaveOutPrepareHeader(unit, unit->deviceHandle, header);
    if (r != MMSYSERR_NOERROR) r = DLLwaveOutPrepareHeader(unit, unit->deviceHandle, header);
    if (r != MMSYSERR_NOERROR) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "Cannot Prepare Second DLLwaveOutPrepareHeader Error #: %ld DeviceNumber #%ld "
                    "pn #%ld\n",
                    static_cast<long>(r), static_cast<long>(unit->deviceIndex),
                    static_cast<long>(unit->ringIndex));
      if (!gWriteErrorShown.exchange(true)) PostFrameMessage(kMsgEngineMessageBox, 0, 0, text);
      return 0;
    }
  }
  r = DLLwaveOutWrite(unit, &unit->deviceHandle, header);
  if (r != MMSYSERR_NOERROR) r = DLLwaveOutWrite(unit, &unit->deviceHandle, header);
  if (r != MMSYSERR_NOERROR) {
    DLLwaveOutUnprepareHeader(unit, unit->deviceHandle, header);
    char text[256];
    std::snprintf(text, sizeof text,
                  "Cannot waveOutWrite() Error #: %ld DeviceNumber #%ld pn #%ld\n\nPlease increase "
                  "the buffer size and/or reduce the DSP load.",
                  static_cast<long>(r), static_cast<long>(unit->deviceIndex),
                  static_cast<long>(unit->ringIndex));
    if (!gWriteErrorShown.exchange(true)) PostFrameMessage(kMsgEngineMessageBox, 0, 0, text);
    return 0;
  }
  std::atomic_ref<int32_t>(unit->queuedBuffers).fetch_add(1);
  return 1;
}

void ResetSendErrorMark() { gWriteErrorShown.store(false); }

void PumpPlaybackMessages() {
  if (!IsMainThread()) return;
  FrameQueue& q = frameQueue();
  for (;;) {
    FrameMessage m;
    {
      std::lock_guard lock(q.lock);
      int found = -1;
      for (int i = 0; i < q.count; ++i)
        if (q.entries[(q.head + i) % kFrameQueueSize].message == kMsgWomDone) {
          found = i;
          break;
        }
      if (found < 0) return;
      m = q.entries[(q.head + found) % kFrameQueueSize];
      for (int i = found; i > 0; --i)
        q.entries[(q.head + i) % kFrameQueueSize] = q.entries[(q.head + i - 1) % kFrameQueueSize];
      q.head = (q.head + 1) % kFrameQueueSize;
      --q.count;
    }
    WomDoneKernel(reinterpret_cast<HWAVEOUT>(m.wParam), reinterpret_cast<WAVEHDR*>(m.lParam));
  }
}

bool PostFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam, const char* text) {
  FrameQueue& q = frameQueue();
  std::lock_guard lock(q.lock);
  if (q.count >= kFrameQueueSize) return false;
  FrameMessage& m = q.entries[(q.head + q.count) % kFrameQueueSize];
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  std::snprintf(m.text, sizeof m.text, "%s", text ? text : "");
  ++q.count;
  return true;
}

bool PostEngineStatusText(const char* text, uint32_t kind) {
  return PostFrameMessage(kMsgStatusText, kind, 0, text);
}

int DispatchFrameMessages() {
  FrameQueue& q = frameQueue();
  int ran = 0;
  for (;;) {
    FrameMessage m;
    {
      std::lock_guard lock(q.lock);
      if (q.count == 0) break;
      m = q.entries[q.head];
      q.head = (q.head + 1) % kFrameQueueSize;
      --q.count;
    }
    ++ran;
    switch (m.message) {
      case kMsgWomDone:
        WomDoneKernel(reinterpret_cast<HWAVEOUT>(m.wParam), reinterpret_cast<WAVEHDR*>(m.lParam));
        break;
      case kMsgStatusText: {
        const int pane = static_cast<int>(m.wParam & 0xFFFF);
        ShowEngineStatusText(m.text, pane, static_cast<uint32_t>(m.wParam));
        break;
      }
      case kCmdStopPlayback:
        StopPlayback(0x1);
        break;
      case kMsgEngineMessageBox:
        MessageBoxText(m.text, kMbOk | kMbIconError);
        break;
      default:
        break;
    }
  }
  return ran;
}

const char* LastEngineStatusText(int pane) {
  static std::string empty;
  FrameQueue& q = frameQueue();
  return pane >= 0 && pane < 3 ? q.lastText[pane].c_str() : empty.c_str();
}

void RememberStatusText(const char* text, int pane) {
  if (pane >= 0 && pane < 3) frameQueue().lastText[pane] = text ? text : "";
}
