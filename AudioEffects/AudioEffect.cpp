#include "AudioEffects/AudioEffect.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "AudioEffects/EffectFactory.h"
#include "core/AccessLocks.h"

namespace {

std::atomic<EffectTraceFunction> gTrace{nullptr};
std::atomic<const EffectEditorHooks*> gEditorHooks{nullptr};
std::atomic<int> gHeldEffectLocks{0};

int ModeFactor(int mode) {
  switch (mode) {
    case 4:
      return 1;
    case 5:
    case 6:
      return 2;
    case 7:
      return 4;
    default:
      return 0;
  }
}

bool EditorVisible(CWnd* window) {
  const EffectEditorHooks* hooks = gEditorHooks.load();
  return window && hooks && hooks->isVisible && hooks->isVisible(window);
}

void SendToEditor(CWnd* window, int message, intptr_t value) {
  const EffectEditorHooks* hooks = gEditorHooks.load();
  if (window && hooks && hooks->sendMessage) hooks->sendMessage(window, message, value);
}

constexpr int kMessageParameter = 1396;
constexpr int kMessageRefresh = 1397;
constexpr int kMessagePaint = 0x000F;
constexpr int kMessageOk = 0x0111;  // WM_COMMAND id 1

}  // namespace

void SetEffectTraceHook(EffectTraceFunction function) { gTrace.store(function); }
void SetEffectEditorHooks(const EffectEditorHooks* hooks) { gEditorHooks.store(hooks); }

const char* EffectStateName(unsigned value) {
  switch (value) {
    case EFFECT_STATE_UNKNOWN:
      return "EFFECT_STATE_UNKNOWN";
    case EFFECT_CLOSED:
      return "EFFECT_CLOSED";
    case EFFECT_OPENED:
      return "EFFECT_OPENED";
    case EFFECT_CALC:
      return "EFFECT_CALC";
    case EFFECT_CALC_ASYNCH:
      return "EFFECT_CALC_ASYNCH";
    case EFFECT_GLOBAL_PLAYING:
      return "EFFECT_GLOBAL_PLAYING";
    case EFFECT_LOCAL_PLAYING:
      return "EFFECT_LOCAL_PLAYING";
    case EFFECT_WAS_RESETED:
      return "EFFECT_WAS_RESETED";
    case EFFECT_DEFAULT:
      return "EFFECT_DEFAULT";
    case EFFECT_HAS_ASYNCH_FILL_FUNC:
      return "EFFECT_HAS_ASYNCH_FILL_FUNC";
    default:
      return "??? (this is not a known state)";
  }
}

uint32_t ConvertByteCount(uint32_t count, int resultMode, int countMode) {
  if (resultMode == countMode || count == 0) return count;
  const int to = ModeFactor(resultMode), from = ModeFactor(countMode);
  if (to == 0 || from == 0) return 0;
  const int toShift = to == 4 ? 2 : to - 1, fromShift = from == 4 ? 2 : from - 1;
  return (count << toShift) >> fromShift;
}

int64_t ConvertByteCount64(int64_t count, int resultMode, int countMode) {
  if (count < 0) return 0;
  if (resultMode == countMode || count == 0) return count;
  const int to = ModeFactor(resultMode), from = ModeFactor(countMode);
  if (to == 0 || from == 0) return 0;
  return count * to / from;
}

int ConvertChannelModeInPlace(void* buffer, uint32_t bytes, int fromMode, int toMode) {
  if (toMode < 4 || toMode > 7) return -8;
  if (fromMode == toMode) return 0;
  if (toMode == 7 && (fromMode < 4 || fromMode > 7)) return -8;
  const bool supported = (fromMode == 4 && toMode >= 5) || (fromMode == 5 && toMode == 7) ||
                         (fromMode == 6 && toMode == 7);
  if (!supported) return -1;
  if (buffer == nullptr) return 0;
  const bool toStereo = (toMode & 2) != 0, fromStereo = (fromMode & 2) != 0;
  const bool toFloat = (toMode & 1) != 0, fromFloat = (fromMode & 1) != 0;
  const uint32_t frameBytes = (toStereo ? 2 : 1) * (toFloat ? 4 : 2);
  const uint32_t frames = bytes / frameBytes;
  const int inChannels = fromStereo ? 2 : 1;
  auto* in16 = static_cast<int16_t*>(buffer);
  auto* inF = static_cast<float*>(buffer);
  auto* out16 = static_cast<int16_t*>(buffer);
  auto* outF = static_cast<float*>(buffer);
  for (uint32_t f = frames; f-- > 0;) {
    float s[2];
    for (int c = 0; c < inChannels; ++c) {
      const size_t at = static_cast<size_t>(f) * inChannels + c;
      s[c] = fromFloat ? inF[at] : static_cast<float>(in16[at]);
    }
    if (inChannels == 1) s[1] = s[0];
    for (int c = 0; c < (toStereo ? 2 : 1); ++c) {
      const size_t at = static_cast<size_t>(f) * (toStereo ? 2 : 1) + c;
      if (toFloat)
        outF[at] = fromFloat ? s[c] : s[c] / 32768.0f;
      else
        out16[at] = static_cast<int16_t>(s[c]);
    }
  }
  return 0;
}

CAudioEffect::CAudioEffect(int switches, unsigned options, const EffectCreateInfo* format)
    : switches_(switches), options_(options | 0x1800), host_(GetGlobalAudioHost()) {
  if (format) {
    format_ = *format;
    if (format_.sampleRate < 1) format_.sampleRate = 44100;
    sampleRate_.store(format_.sampleRate);
  }
  MyInitializeCriticalSection(&effectLock_, 0);
  MyInitializeCriticalSection(&changeLock_, 0);
}

CAudioEffect::~CAudioEffect() {
  ReleasePlayResources();
  ClearStateFlags(EFFECT_HAS_ASYNCH_FILL_FUNC);
  delete tempoSlot_;
  for (int i = 0; i < parameterCount_; ++i) delete parameters_[i];
  delete[] parameters_;
  delete[] stateBlock_;
  DeleteAllPresets();
  if (interfaceBuffers_) {
    while (CAudioParameterBuffer* buffer = interfaceBuffers_->GetFirst(0)) {
      interfaceBuffers_->RemoveCurrent(true);
      delete buffer;
    }
    interfaceBuffers_->PurgeDeferred(true);
    delete interfaceBuffers_;
  }
  MyDeleteCriticalSection(&effectLock_, 0);
  MyDeleteCriticalSection(&changeLock_, 0);
}

void CAudioEffect::Trace(int level, const char* text, const char* context) {
  if (EffectTraceFunction trace = gTrace.load()) trace(level, text, context);
}

void CAudioEffect::SetHost(IAudioHost* host) {
  if (host == nullptr) return;
  host_ = host;
  for (auto* list : presetLists_)
    if (list) list->SetOwnerContext(host);
  if (interfaceBuffers_ && !interfaceBuffers_->GetOwnerContext())
    interfaceBuffers_->SetOwnerContext(host);
}

int CAudioEffect::SetUserFlag(int value) {
  const int old = userFlag_;
  userFlag_ = value;
  return old == 0 ? 1 : 0;
}

int CAudioEffect::SetState(int state) {
  const unsigned low = state >= 0 && state <= 10 ? static_cast<unsigned>(state) : 0u;
  unsigned word = state_.load();
  while (!state_.compare_exchange_weak(word, (word & ~0xFFu) | low)) {
  }
  return static_cast<int>((word & ~0xFFu) | low);
}

bool CAudioEffect::CheckState(int required, int level, bool negate, const char* context) {
  const unsigned state = state_.load() & 0xFF, want = static_cast<unsigned>(required) & 0xFF;
  if ((state == want) != negate) return true;
  if (level < 1 || (state == EFFECT_CLOSED && (state_.load() & EFFECT_DETACHED))) return false;
  if (level == 4) level = 3;
  char text[100];
  if (!negate)
    std::snprintf(text, sizeof text, "actual state=%s -- required state=%s ",
                  EffectStateName(state), EffectStateName(want));
  else
    std::snprintf(text, sizeof text, "wrong state (%s) ", EffectStateName(state));
  Trace(level, text, context);
  return false;
}

bool CAudioEffect::CheckStateFlag(unsigned flag, int level, bool negate, const char* context) {
  const unsigned bits = flag & ~0xFFu;
  const bool set = (state_.load() & bits) != 0;
  if (set != negate) return true;
  if (level < 1 || level == 4 ||
      ((state_.load() & 0xFF) == EFFECT_CLOSED && (state_.load() & EFFECT_DETACHED)))
    return false;
  char text[100];
  std::snprintf(text, sizeof text, negate ? "state flag %s set " : "state flag %s not set ",
                EffectStateName(bits));
  Trace(level, text, context);
  return false;
}

int CAudioEffect::Release(bool force) {
  int count = refCount_.load();
  while (count > 1) {
    if (refCount_.compare_exchange_weak(count, count - 1)) return count - 1;
  }
  const bool detached = (state_.load() & EFFECT_DETACHED) != 0;
  if (detached && !force && refCount_.load() == 0) return 0;
  Lock(2, 1);
  SetStateFlags(EFFECT_RELEASING);
  if (!detached || force) {
    if (state_.load() & EFFECT_LOCAL_PLAYING) LocalPlayStop();
    if (state_.load() & EFFECT_GLOBAL_PLAYING) GlobalPlayStop();
  }
  if (!detached && GetState() != static_cast<int>(EFFECT_OPENED)) {
    ClearStateFlags(EFFECT_RELEASING);
    Unlock(2);
    return -1;
  }
  Unlock(2);
  CloseEditor(nullptr);
  ClearOptions(0x8000);
  if (editor_.ownerSlot) *editor_.ownerSlot = nullptr;
  editor_.window = nullptr;
  editor_.ownerSlot = nullptr;
  SetState(EFFECT_CLOSED);
  if (detached && !force) {
    refCount_.fetch_sub(1);
    return 0;
  }
  delete this;
  return 0;
}

bool CAudioEffect::Lock(int, int) {
  effectLock_.enter();
  gHeldEffectLocks.fetch_add(1);
  return true;
}

bool CAudioEffect::TryLock(int) {
  if (!effectLock_.tryEnter()) return false;
  gHeldEffectLocks.fetch_add(1);
  return true;
}

bool CAudioEffect::LockProcessing(int wait) {
  if (wait) {
    processingLock_.enter();
    return true;
  }
  return processingLock_.tryEnter();
}

void CAudioEffect::UnlockProcessing() { processingLock_.leave(); }

bool CAudioEffect::Unlock(int) {
  effectLock_.leave();
  gHeldEffectLocks.fetch_sub(1);
  return false;
}

void CAudioEffect::Reset() {
  ResetParametersToDefault();
  ClearInterfaceBuffers();
  ResetBuffers();
  if (IsPowerOn(0)) ParametersChanged(-1);
  SetStateFlags(EFFECT_WAS_RESETED);
  ClearStateFlags(EFFECT_CHANGED);
}

void CAudioEffect::ResetParametersToDefault() {
  for (int i = 0; i < parameterCount_; ++i) parameters_[i]->ResetValue();
}

unsigned CAudioEffect::SetOptions(unsigned bits) {
  const unsigned old = options_.fetch_or(bits);
  if ((old ^ (old | bits)) & 0x80) SetStateFlags(EFFECT_CHANGED);
  return old | bits;
}

unsigned CAudioEffect::ClearOptions(unsigned bits) {
  const unsigned old = options_.fetch_and(~bits);
  if (old & bits & 0x80) SetStateFlags(EFFECT_CHANGED);
  return old & ~bits;
}

bool CAudioEffect::TestAndClearChanged(bool clear, int) {
  const bool set = (state_.load() & EFFECT_CHANGED) != 0;
  if (set && clear) ClearStateFlags(EFFECT_CHANGED);
  return set;
}

bool CAudioEffect::TestAndClearWasReset(bool clear) {
  const bool set = (state_.load() & EFFECT_WAS_RESETED) != 0;
  if (set && clear) ClearStateFlags(EFFECT_WAS_RESETED);
  return set;
}

int CAudioEffect::ComputeEffectiveChannelMode(int mode) const {
  if (mode == 0) return 0;
  const unsigned options = options_.load();
  if (options & 0x10) mode |= 1;
  if (options & 0x8) mode |= 2;
  return mode;
}

void CAudioEffect::SetEffectiveChannelMode(int mode) {
  effectiveMode_.store(static_cast<uint8_t>(mode));
  if (format_.channelMode != mode) format_.channelMode = static_cast<uint8_t>(mode);
}

int CAudioEffect::SetProperty(int id, int value) {
  const bool validMode = value >= 4 && value <= 7;
  switch (id) {
    case 1:
      sampleRate_.store(value);
      return 0;
    case 4:
      configuredMode_.store(validMode ? static_cast<uint8_t>(value) : 0);
      SetEffectiveChannelMode(ComputeEffectiveChannelMode(configuredMode_.load()));
      return validMode ? 0 : -8;
    case 5:
      outputMode_.store(validMode ? static_cast<uint8_t>(value) : 0);
      return validMode ? 0 : -8;
    case 11:
      SetEffectiveChannelMode(validMode ? value : 0);
      return validMode ? 0 : -8;
    case 12:
      return SetupFillBuffer(value, format_.blockBytes, effectiveMode_.load(), 0) >= 0 ? 0 : -2;
    case 16:
      format_.minBlockBytes = value;
      return 0;
    case 2:
    case 3:
    case 15:
    case 17:
    case 18:
      return -1;
    default:
      return -1;
  }
}

int CAudioEffect::GetProperty(int id, int* out) {
  if (out == nullptr) {
    switch (id) {
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
      case 11:
      case 12:
      case 15:
      case 16:
      case 17:
      case 18:
        return -3;
      default:
        return -1;
    }
  }
  const int mode = effectiveMode_.load();
  const bool split = (switches_.load() & 0x2000) && (format_.layoutCode == 3 || format_.splitFlag);
  switch (id) {
    case 1: {
      const int rate = sampleRate_.load();
      *out = rate > 0 ? rate : 44100;
      return 0;
    }
    case 2:
      *out = (!(mode & 2) || split) ? 1 : 2;
      return 0;
    case 3:
      *out = (mode & 1) ? 2 : 1;
      return 0;
    case 4:
      *out = configuredMode_.load();
      return 0;
    case 5:
      *out = outputMode_.load();
      return 0;
    case 11:
      *out = split ? (mode & ~2) : mode;
      return 0;
    case 12:
      *out = 0;
      return 0;  // no fill buffer is set up by the base
    case 15:
      *out = (format_.modeBits & 0xE0) ? 1 : 0;
      return 0;
    case 16:
      *out = format_.minBlockBytes;
      return 0;
    case 17:
      *out = split && (mode & 2) ? format_.blockBytes / 2 : format_.blockBytes;
      return 0;
    case 18:
      *out = split ? ((mode & 2) ? 3 : 2) : format_.channels;
      return 0;
    default:
      return -1;
  }
}

int CAudioEffect::GetChannelModeFor(int mode) {
  const int bits = effectiveMode_.load();
  const bool stereo = bits & 0x8, flt = bits & 0x10;
  switch (mode) {
    case 4:
      return stereo && flt ? 7 : stereo ? 6 : flt ? 5 : 4;
    case 5:
      return stereo ? 7 : 5;
    case 6:
      return flt ? 7 : 6;
    case 7:
      return 7;
    default:
      return 0;
  }
}

bool CAudioEffect::IsProcessingModeSupported(unsigned mode, bool any) {
  unsigned bits = mode & 0xF0;
  if (!any) bits &= format_.modeBits;
  return bits == 0x10 || bits == 0x20 || bits == 0x40 || bits == 0x80;
}

void CAudioEffect::SetFormat(const EffectCreateInfo* format) {
  if (format) format_ = *format;
}

void CAudioEffect::CopyFillBufferFlag(const EffectCreateInfo* format) {
  if (format) format_.fillBufferFlag = format->fillBufferFlag;
}

int CAudioEffect::GetInfo(AudioEffectInfo* info) {
  if (info == nullptr) return -3;
  const unsigned options = options_.load();
  info->name = GetName();
  info->type = GetType(0);
  info->realTime = options & 0x1 ? 1 : 0;
  info->hasDsp = options & 0x2 ? 1 : 0;
  info->prepared = options & 0x4 ? 1 : 0;
  info->switches = switches_.load();
  info->state = GetState();
  info->sampleRate = sampleRate_.load();
  GetProperty(2, &info->channels);
  info->reserved = 0;
  int fill = 0;
  GetProperty(12, &fill);
  info->hasFillBuffer = fill ? 1 : 0;
  return 0;
}

int CAudioEffect::SetSwitches(int word, bool notify) {
  const unsigned options = options_.load();
  if (options & 0x100) word &= ~0x1;
  if (options & 0x200) word &= ~0x2;
  // The old word is read under the lock, so that two writers cannot both
  // compute their change against the same old word.
  Lock(25, 1);
  const int old = switches_.load();
  const int changed = old ^ word;
  const bool powerChange = (changed & 0x2) || ((old & 0x1) && !(word & 0x1) && latencyBytes_ == -4);
  const bool notifyDue = notify && changed != 0;
  if (!powerChange || (word & 0x2)) switches_.store(word);
  if (powerChange) {
    IAudioEffect* instance = GetPlayInstance(true);
    if (instance) {
      const unsigned state = instance->GetStateFlags();
      if (word & 0x2) {
        if ((state & EFFECT_DSP_STARTED) && !instance->IsActive()) instance->StopDsp();
      } else {
        if (state & EFFECT_GLOBAL_PLAYING) {
          if (!(state & EFFECT_DSP_OPEN)) instance->OpenDsp();
          instance->UpdateLatency(true);
        }
        if ((state & EFFECT_LOCAL_PLAYING) && !(state & EFFECT_DSP_STARTED) &&
            (!(word & 0x1) || (changed & 0x1)) && CanProcessInPlace(0)) {
          BeforeDspRestart(1);
          instance->StartDsp();
          instance->SetStateFlags(EFFECT_RESYNC | EFFECT_REFILL_PENDING);
        } else {
          BeforeDspRestart(1);
        }
        switches_.store(word);
        ClearStateFlags(EFFECT_DROP_LATENCY);
      }
      instance->Release(false);
    } else if (!(word & 0x2)) {
      switches_.store(word);
      ClearStateFlags(EFFECT_DROP_LATENCY);
    }
  }
  Unlock(25);
  if (notifyDue) ParametersChanged(-1);
  return switches_.load();
}

bool CAudioEffect::SetPowerOn(bool on, int, bool temporary) {
  if (temporary && (options_.load() & 0x1000)) {
    const int off = switches_.load() & 0x2;
    SetSwitches(((switches_.load() | 0x10) & ~0x8) | (off ? 0x8 : 0), false);
  }
  if (host_) host_->NotifyBusy();
  Lock(26, 1);
  const int before = switches_.load();
  const int after = on ? SetSwitches(before & ~0x2, true) : SetSwitches(before | 0x2, true);
  Unlock(26);
  SetStateFlags(EFFECT_CHANGED);
  return ((before ^ after) & 0x2) != 0;
}

bool CAudioEffect::RestorePowerState() {
  const int word = switches_.load();
  if ((options_.load() & 0x1000) && (word & 0x10)) {
    SetSwitches(word & ~0x10, false);
    SetPowerOn((word & 0x8) == 0, 0, false);
  }
  return IsPowerOn(1);
}

bool CAudioEffect::SetBypass(bool on, int, bool temporary) {
  if (temporary && (options_.load() & 0x800)) {
    const int bypass = switches_.load() & 0x1;
    SetSwitches(((switches_.load() | 0x20) & ~0x4) | (bypass ? 0x4 : 0), false);
  }
  if (host_) host_->NotifyBusy();
  Lock(27, 1);
  const int before = switches_.load();
  const int after = on ? SetSwitches(before | 0x1, false) : SetSwitches(before & ~0x1, false);
  Unlock(27);
  SetStateFlags(EFFECT_CHANGED);
  return ((before ^ after) & 0x1) != 0;
}

bool CAudioEffect::RestoreBypassState() {
  const int word = switches_.load();
  if ((options_.load() & 0x800) && (word & 0x20)) {
    SetSwitches(word & ~0x20, false);
    SetBypass((word & 0x4) != 0, 0, false);
  }
  return IsBypassed(1);
}

int CAudioEffect::WaitWhileCalculating() {
  if (host_ && !host_->IsNotAudioThread(-1)) return 1000;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int rounds = 1000;
  while (rounds > 0 && (GetState() == static_cast<int>(EFFECT_CALC) ||
                        GetState() == static_cast<int>(EFFECT_CALC_ASYNCH))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --rounds;
  }
  return rounds;
}

int CAudioEffect::GetProcessingCost() {
  const int t = GetType(0);
  if ((t >= 22 && t <= 38) || (t >= 41 && t <= 58)) return 5;
  if ((t >= 61 && t <= 78) || (t >= 81 && t <= 98) || (t >= 101 && t <= 118) ||
      (t >= 121 && t <= 138) || (t >= 171 && t <= 188))
    return 3;
  if (t == 203 || t == 353 || t == 363) return 10;
  if (t == 210) return 4;
  if (t == 237 || t == 400 || t == 401) return 5;
  if (t == 239) return 15;
  return 0;
}

IAudioEffect* CAudioEffect::ChainFindByType(int typeFamily, int flags) {
  if (!IsEffectTypeInFamily(GetType(0), static_cast<unsigned>(typeFamily))) return nullptr;
  if ((flags & 0x8) && (options_.load() & 0x80))
    return (flags & 0x400) && (options_.load() & 0x800000) ? this : nullptr;
  return this;
}

int CAudioEffect::ApplyFormat(const EffectCreateInfo* format, int, bool) {
  if (format == nullptr || format->layoutCode == -1) return -2;
  format_.layoutByte = format->layoutByte;
  format_.layoutCode = format->layoutCode;
  format_.minBlockBytes = format->minBlockBytes;
  format_.blockBytes = format->blockBytes;
  format_.channelMode = static_cast<uint8_t>(ComputeEffectiveChannelMode(format->channelMode));
  format_.modeBits = format->modeBits;
  return -2;  // the base applies the record but never reports a completed change
}

int CAudioEffect::GetPreferredBlockSize() {
  AudioBlockInfo info;
  GetBlockInfo(&info, nullptr);
  if (info.blockFrames >= 1) return info.blockFrames;
  const int hostFrames = host_ ? host_->GetHostBlockSize() : 0;
  return hostFrames < 0 ? 0 : hostFrames;
}

int CAudioEffect::GetLatencyHook(AudioLatencyResult* result) {
  if (result) {
    result->latency = 0;
    result->tail = 0;
  }
  return 0;
}

int CAudioEffect::SetExtraLatency(int frames) {
  extraLatency_ = frames < -4 ? -4 : frames;
  return extraLatency_;
}

int* CAudioEffect::SetTempoValue(int, float) {
  delete tempoSlot_;
  tempoSlot_ = new (std::nothrow) int(-1);
  return tempoSlot_;
}

float CAudioEffect::GetTempoValue(int which) {
  return which == 0 || which == 1 ? tempoValues_[which] : -1.0f;
}

bool CAudioEffect::GetTempoRange(int which, float* min, float* max, float* def) {
  if (which != 0 && which != 1) return false;
  if (min) *min = 0.0f;
  if (max) *max = 240.0f;
  if (def) *def = 120.0f;
  return min || max || def;
}

void* CAudioEffect::Command(int code, int, int, int, int, int, int) {
  switch (code) {
    case 8:
      return reinterpret_cast<void*>(static_cast<intptr_t>(CanPrepare()));
    case 9:
      UnprepareProcessingHook();
      ClearStateFlags(EFFECT_PREPARED);
      return nullptr;
    case 10:
      return reinterpret_cast<void*>(static_cast<intptr_t>(Reserved262()));
    case 11:
      return editCopy_;
    case 12:
      editCopy_ = nullptr;
      return nullptr;
    default:
      return nullptr;
  }
}

int CAudioEffect::GetGraphicContextItem(int, void** out) {
  // No graphic-context registry exists in the engine tier. Its registration
  // answers -2 when it succeeded, so the missing registry answers -1.
  if (out) *out = nullptr;
  return -1;
}

// ---- Editor record ----

CWnd* CAudioEffect::SetEditorWindow(CWnd* window, CWnd** ownerSlot, int kind, bool) {
  CWnd* previous = editor_.window;
  editor_.window = window;
  editor_.kind = kind;
  if (ownerSlot) editor_.ownerSlot = ownerSlot;
  if (editor_.ownerSlot) *editor_.ownerSlot = window;
  return previous;  // placement inside the work area is the editor's own work
}

bool CAudioEffect::IsEditorVisible(IAudioEffect* sync) {
  const bool visible = EditorVisible(editor_.window);
  if (sync && sync->TestOptions(0x8000) != visible) {
    if (visible)
      sync->SetOptions(0x8000);
    else
      sync->ClearOptions(0x8000);
  }
  return visible;
}

void CAudioEffect::NotifyEditorParameter(int value) {
  if (value >= 0 && editor_.kind == 3 && EditorVisible(editor_.window))
    SendToEditor(editor_.window, kMessageParameter, value);
}

void CAudioEffect::NotifyEditorRefresh() {
  if (editor_.kind == 3 && EditorVisible(editor_.window))
    SendToEditor(editor_.window, kMessageRefresh, 0);
}

int CAudioEffect::RedrawEditor() {
  if (!EditorVisible(editor_.window)) return -2;
  SendToEditor(editor_.window, kMessagePaint, 0);
  return 0;
}

int CAudioEffect::TakeEditorWindow(IAudioEffect* from) {
  EffectEditorRecord* other = from ? from->GetEditorRecord() : nullptr;
  if (other == nullptr) return -2;
  editor_.window = other->window;
  editor_.kind = other->kind;
  editor_.reserved = other->reserved;
  if (other->ownerSlot) *other->ownerSlot = nullptr;
  from->ResetEditorRecord();
  return 0;
}

int CAudioEffect::SetEditorPosition(int x, int y) {
  constexpr int kUnset = static_cast<int>(0x80000000u);
  if (x == kUnset || y == kUnset) {
    const EffectEditorHooks* hooks = gEditorHooks.load();
    if (!editor_.window || !hooks || !hooks->getPosition ||
        !hooks->getPosition(editor_.window, &x, &y))
      return -2;
  }
  editor_.x = x;
  editor_.y = y;
  return 0;
}

void CAudioEffect::GetEditorPosition(int* x, int* y) {
  if (x) *x = editor_.x;
  if (y) *y = editor_.y;
}

int CAudioEffect::CloseEditor(IAudioEffect*) {
  bool closed = false;
  if (editor_.window) {
    SetEditorPosition(static_cast<int>(0x80000000u), static_cast<int>(0x80000000u));
    if (EditorVisible(editor_.window)) {
      SendToEditor(editor_.window, kMessageOk, 1);
      ClearOptions(0x8000);
    }
    closed = !EditorVisible(editor_.window);
  }
  OnEditorClosed();
  // Opening the next member's editor is the rack's work (GUI tier).
  return closed ? 1 : 0;
}
