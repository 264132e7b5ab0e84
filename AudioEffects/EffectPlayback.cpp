#include "AudioEffects/EffectPlayback.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/EffectBlockProcessing.h"

namespace {

constexpr unsigned kMemberFamily = 4;

// Calls `action` for every member of a chain (not for the effect itself),
// under the chain lock. Plain effects have no members and take no lock.
template <typename Action>
void ForEachMember(CAudioEffect* effect, int flags, Action action) {
  if (effect->GetKind() != 2) return;
  effect->ChainLock();
  for (IAudioEffect* m = effect->ChainFindByType(kMemberFamily, flags); m;
       m = effect->ChainFindNextByType(kMemberFamily, flags))
    if (m != effect) action(m);
  effect->ChainUnlock();
}

int BytesOfFrames(int frames, int mode) {
  return static_cast<int>(ConvertByteCount(static_cast<uint32_t>(frames), mode, 4)) * 2;
}

}  // namespace

void CAudioEffect::ReleasePlayResources() {
  delete fillBuffer_;
  fillBuffer_ = nullptr;
  delete secondFillBuffer_;
  secondFillBuffer_ = nullptr;
  if (fillContext_) {
    ClearFillContext(fillContext_);
    delete fillContext_;
    fillContext_ = nullptr;
  }
}

void CAudioEffect::ResetFillBuffer() {
  if (fillBuffer_) fillBuffer_->ResetPointers();
}

// ---- Play transitions ----

int CAudioEffect::GlobalPlayStart(const EffectCreateInfo* info) {
  char context[120];
  std::snprintf(context, sizeof context, "CAudioEffect::GlobalPlayStart (%s)", GetName());
  CEffectLockHolder lock(this, 4);
  int result = 0;
  if (!CheckState(EFFECT_OPENED, 3, false, context)) {
    result = (state_.load() & EFFECT_DETACHED) ? 0 : -6;
  } else if (!CheckStateFlag(EFFECT_GLOBAL_PLAYING, 2, true, context)) {
    result = 0;
  } else if (info == nullptr) {
    result = -14;
  } else {
    EffectCreateInfo record = *info;
    if (record.minBlockBytes > record.blockBytes) record.blockBytes = record.minBlockBytes;
    const uint32_t oldModeBits = format_.modeBits;
    const int oldChannels = format_.channels;
    format_ = record;
    if ((record.modeBits & 0x800) && GetKind() != 4 && (options_.load() & 0x20000))
      format_.channels = oldChannels;
    if (record.sampleRate > 0 && record.sampleRate != sampleRate_.load()) {
      sampleRate_.store(record.sampleRate);
      RequestStartChange(1);
    }
    const uint32_t mode = format_.modeBits & 0xF0;
    if (mode != 0x10 && mode != 0x20 && mode != 0x40 && mode != 0x80) result = -14;
    if (oldModeBits & 0x400) format_.modeBits |= 0x400;

    if (result >= 0) {
      SetStateFlags(EFFECT_GLOBAL_PLAYING);
      bool playing = (state_.load() & EFFECT_GLOBAL_PLAYING) != 0;
      result = playing ? 0 : -2;
      if (playing && (IsPowerOn(0) || GetType(0) == 24)) {
        result = OpenDsp();
        if (result < 0) {
          ClearStateFlags(EFFECT_GLOBAL_PLAYING);
          playing = false;  // the failure stands; the fill buffer is not set up
        }
      } else if (playing) {
        ResetLatency(true);
      }
      if (playing && format_.fillBufferFlag) {
        UpdateTotalLatency();
        if (totalLatency_ >= 0) {
          if (format_.channelMode) SetProperty(4, format_.channelMode);
          if (SetupFillBuffer(format_.channels, format_.blockBytes, format_.channelMode, 1) > 0 &&
              IsPowerOn(0))
            result = PrepareProcessing();
        }
      }
    }
  }
  return result;
}

int CAudioEffect::GlobalPlayStop() {
  char context[120];
  std::snprintf(context, sizeof context, "CAudioEffect::GlobalPlayStop (%s)", GetName());
  CEffectLockHolder lock(this, 5);
  int result = 0;
  CheckState(EFFECT_OPENED, 3, false, context);
  if (state_.load() & EFFECT_LOCAL_PLAYING) LocalPlayStop();
  if (state_.load() & EFFECT_GLOBAL_PLAYING) {
    result = CloseDsp();
    ClearStateFlags(EFFECT_GLOBAL_PLAYING);
  }
  delete fillBuffer_;
  fillBuffer_ = nullptr;
  delete secondFillBuffer_;
  secondFillBuffer_ = nullptr;
  ResetLatency(true);
  totalLatency_ = -4;
  format_.threadKind = 0;
  return result;
}

int CAudioEffect::LocalPlayStart(unsigned flags) {
  char context[120];
  std::snprintf(context, sizeof context, "CAudioEffect::LocalPlayStart (%s)", GetName());
  CEffectLockHolder lock(this, 6);
  int result = 0;
  const unsigned state = state_.load();
  if (!(state & EFFECT_GLOBAL_PLAYING)) {
    result = -4;
  } else if (!(state & EFFECT_LOCAL_PLAYING)) {
    const int b = configuredMode_.load(), c = outputMode_.load();
    const unsigned options = options_.load();
    if (((format_.modeBits & 0x20) && b != c) || ((b & 1) && !(c & 1))) {
      result = -1;
    } else if (b == 0 || c == 0) {
      result = -8;
    } else {
      if (!(state & EFFECT_HAS_ASYNCH_FILL_FUNC) &&
          (((options & 0x10) && !(b & 1)) || ((options & 0x8) && !(b & 2))))
        result = -2;
      if (!(flags & 0x1)) {
        UpdateLatency(false);
        if (totalLatency_ == -4) UpdateTotalLatency();
      }
      if (result == 0) {
        if (format_.fillBufferFlag && IsPowerOn(0) && !(state_.load() & EFFECT_PREPARED))
          PrepareProcessing();
        SetStateFlags(EFFECT_LOCAL_PLAYING);
        result = (state_.load() & EFFECT_LOCAL_PLAYING) ? 0 : -2;
        if (IsPowerOn(0) && !IsBypassed(0) && CanProcessInPlace(0) && HasAudibleEffect() &&
            StartDsp() < 0)
          ClearStateFlags(EFFECT_LOCAL_PLAYING);
      }
    }
  }
  inputBytes_ = refillTarget_ = outputBytes_ = 0;
  currentBlockBytes_ = 0;
  ClearStateFlags(0x10000 | EFFECT_RESTART_REQUEST | EFFECT_RESYNC | EFFECT_FLUSH_REQUEST |
                  EFFECT_REFILL_PENDING);
  return result;
}

int CAudioEffect::LocalPlayStop() {
  CEffectLockHolder lock(this, 7);
  int result = 0;
  if (state_.load() & EFFECT_LOCAL_PLAYING) {
    if (GetType(0) == 240 && (pendingChanges_[0] || pendingChanges_[1])) ApplyPendingChanges();
    StopDsp();
    result = ClearFillFunction();
    if (fillBuffer_) fillBuffer_->Discard();
    if (secondFillBuffer_) secondFillBuffer_->Discard();
    configuredMode_.store(0);
    outputMode_.store(0);
    ClearStateFlags(EFFECT_LOCAL_PLAYING);
    if (state_.load() & EFFECT_PREPARED) UnprepareProcessing();
    format_.threadKind = 0;
  }
  return result;
}

// ---- DSP steps ----

int CAudioEffect::OpenDsp() {
  if (state_.load() & EFFECT_DSP_OPEN) return 0;
  const int result = AllocateDsp();
  if (result < 0) return result;
  SetStateFlags(EFFECT_DSP_OPEN);
  ApplyPendingChanges();
  if (!(format_.layoutCode == 3 && GetKind() == 4)) {
    const int channels = format_.channels >= 1 && format_.channels <= 32 ? format_.channels : 1;
    EnsureFillBuffer(channels, 0);
  }
  return result;
}

int CAudioEffect::CloseDsp() {
  if (!(state_.load() & EFFECT_DSP_OPEN)) return 0;
  const int result = FreeDsp();
  ForEachMember(this, 64, [](IAudioEffect* m) {
    if (m->GetStateFlags() & EFFECT_DSP_OPEN) m->CloseDsp();
  });
  ClearStateFlags(EFFECT_DSP_OPEN);
  return result;
}

int CAudioEffect::StartDsp() {
  if (state_.load() & EFFECT_DSP_STARTED) return 0;
  if (!(state_.load() & EFFECT_PREPARED)) {
    if (PrepareProcessing() < 0) return -4;
    SetStateFlags(EFFECT_STARTING_DSP);
  }
  const int result = ResetDsp();
  ClearStateFlags(EFFECT_STARTING_DSP);
  if (result >= 0) SetStateFlags(EFFECT_DSP_STARTED);
  return result;
}

int CAudioEffect::StopDsp() {
  if (!(state_.load() & EFFECT_DSP_STARTED)) return 0;
  const int result = ClearDsp();
  ResetFillBuffer();
  ForEachMember(this, 64, [](IAudioEffect* m) {
    if (m->GetStateFlags() & EFFECT_DSP_STARTED) m->StopDsp();
  });
  ClearStateFlags(EFFECT_DSP_STARTED | EFFECT_RESYNC | EFFECT_FLUSH_REQUEST);
  return result;
}

int CAudioEffect::PrepareProcessing() {
  if (CanPrepare() < 0) return -4;
  SetStateFlags(EFFECT_IN_TRANSITION);
  int result = kPrepared;
  if (!(state_.load() & EFFECT_PREPARED)) {
    result = -4;
    if (PrepareProcessingHook() >= 0) {
      SetStateFlags(EFFECT_PREPARED);
      result = kPrepared;
    }
  }
  ClearStateFlags(EFFECT_IN_TRANSITION);
  return result;
}

int CAudioEffect::UnprepareProcessing() {
  SetStateFlags(EFFECT_IN_TRANSITION);
  const int result = UnprepareProcessingHook();
  ClearStateFlags(EFFECT_IN_TRANSITION);
  if (result >= 0) ClearStateFlags(EFFECT_PREPARED);
  return result;
}

int CAudioEffect::Prepare(AudioPrepareContext* context) {
  SetOptions(0x4);
  const int begin = PrepareBegin();
  if (begin != -1 && begin != 0) return -2;
  if (!(state_.load() & EFFECT_LOCAL_PLAYING)) CanPrepare();
  const int result = PrepareHook(context);
  PrepareEnd();
  if (result == 1 || result == 2) switches_.fetch_or(1024);
  return result;
}

// ---- Changes while playing ----

int CAudioEffect::QueuePendingChanges(int a, int b) {
  plat::CriticalSectionLock lock(changeLock_);
  pendingChanges_[0] |= a;
  pendingChanges_[1] |= b;
  return (a | b) ? kChangeQueued : 0;
}

void CAudioEffect::TakePendingChanges(int* a, int* b, bool clear) {
  plat::CriticalSectionLock lock(changeLock_);
  if (a) *a = pendingChanges_[0];
  if (b) *b = pendingChanges_[1];
  if (clear) pendingChanges_[0] = pendingChanges_[1] = 0;
}

int CAudioEffect::ApplyPendingChanges() {
  int a = 0, b = 0;
  TakePendingChanges(&a, &b, false);
  if (a == 0 && b == 0) return 0;
  TakePendingChanges(&a, &b, true);
  const int rc = OnChangeApplied(a, b);
  if (rc < 0) QueuePendingChanges(a, b);
  if (rc == 5) {
    if (fillBuffer_ == nullptr) return -2;
    ResetFillBuffer();
    return 0;
  }
  return rc;
}

int CAudioEffect::RequestChange(int flags) {
  if (flags == 0) return -16;
  if (GetKind() == 1) {
    IAudioEffect* wrapped = GetWrappedEffect();
    if (wrapped == nullptr) return 0;
    const int answer = wrapped->RequestChange(flags);
    wrapped->Release(false);
    return answer;
  }
  const int err = ApplyChange(0, flags);
  if (err < 0) return err;
  if (err != kChangeQueued) QueuePendingChanges(0, flags);
  if (!(state_.load() & EFFECT_LOCAL_PLAYING)) return ApplyPendingChanges();
  return err;
}

int CAudioEffect::RequestStartChange(int a) {
  if (a == 0) return -16;
  if (!(state_.load() & EFFECT_PREPARED)) return 0;
  const int err = ApplyChange(a, 0);
  if (err < 0) return err;
  if (err != kChangeQueued) QueueStartChange(a);
  const unsigned state = state_.load();
  if ((state & EFFECT_GLOBAL_PLAYING) && !(state & EFFECT_LOCAL_PLAYING))
    return ApplyPendingChanges();
  return err;
}

int CAudioEffect::ApplyChange(int a, int b) {
  if (a == 0 && b == 0) return 0;
  int mode = 2 | ((state_.load() & EFFECT_IN_TRANSITION) ? 8 : 0);
  return ApplyChangeNow(a, b, &mode);
}

int CAudioEffect::ApplyChangeNow(int a, int b, int* mode) {
  if (CanPrepare() < 0) return -4;
  const bool exclusiveOption = (options_.load() & 0x200000) != 0;
  if (*mode & 2) {
    const bool driverThread = host_ && host_->IsDriverThread(format_.threadKind);
    if (!driverThread && !(a & 0x4000) && !CanApplyChange(a, b)) return 0;  // the caller queues
    if (!exclusiveOption && !(*mode & 8)) {
      const int entered = EnterExclusive(mode);
      if (entered < 0) return entered;
    }
  }
  int result = 0;
  if (!(*mode & 2) || exclusiveOption || (*mode & 8)) {
    const int before = GetLatency(false, false);
    *mode &= ~0xF000;
    result = OnApplyChange(a, b, mode);
    if ((switches_.load() & 0x200) && !(state_.load() & EFFECT_RESYNC)) {
      AudioLatencyResult latency;
      if (GetLatencyHook(&latency) != before) SetStateFlags(EFFECT_RESYNC);
    }
    *mode &= ~0x8000;
  }
  if (*mode & 8) LeaveExclusive(mode);
  return result;
}

int CAudioEffect::EnterExclusive(int* mode) {
  if (*mode & 8) {
    exclusiveCount_.fetch_add(1);
    return 12;
  }
  processingCount_.fetch_add(1);
  for (int round = 0; round < 1000 && processingCount_.load() > 1; ++round)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (processingCount_.load() > 1) {
    processingCount_.fetch_sub(1);
    return -23;
  }
  SetStateFlags(EFFECT_IN_TRANSITION);
  *mode |= 8;
  exclusiveCount_.fetch_add(1);
  processingCount_.fetch_sub(1);
  return 0;
}

void CAudioEffect::LeaveExclusive(int* mode) {
  if (exclusiveCount_.fetch_sub(1) <= 1) {
    exclusiveCount_.store(0);
    ClearStateFlags(EFFECT_IN_TRANSITION);
    *mode &= ~8;
  }
}

int CAudioEffect::BeginLongOperation() {
  int mode = 0;
  const int result = EnterExclusive(&mode);
  if (result < 0) return result;
  SetStateFlags(EFFECT_LONG_OPERATION);
  return 0;
}

int CAudioEffect::EndLongOperation() {
  ClearStateFlags(EFFECT_LONG_OPERATION);
  int mode = 8;
  LeaveExclusive(&mode);
  return 0;
}

// ---- Format and fill buffer ----

int CAudioEffect::GetBlockInfo(AudioBlockInfo* record, const EffectCreateInfo* format) {
  if (record == nullptr) return -3;
  const EffectCreateInfo* f = format ? format : &format_;
  int mode = f->channelMode;
  if (mode != 0) {
    if ((switches_.load() & 0x2000) && (f->layoutCode == 3 || f->splitFlag)) mode &= ~2;
  } else {
    GetProperty(11, &mode);
  }
  if (mode == 0) return -2;
  record->asyncMode = (f->modeBits & 0x80) && GetType(0) != 238 ? 1 : 0;
  record->layoutCode = f->layoutCode;
  if (f->blockBytes < 1) {
    if (f == &format_) format_.blockBytes = -1;
    record->blockFrames = -1;
  } else {
    record->blockFrames =
        static_cast<int>(ConvertByteCount(static_cast<uint32_t>(f->blockBytes) / 2, 4, mode));
  }
  record->minBlockFrames = f->minBlockBytes < 0
                               ? -1
                               : static_cast<int>(ConvertByteCount(
                                     static_cast<uint32_t>(f->minBlockBytes) / 2, 4, mode));
  return record->layoutCode != -1 && record->blockFrames > 0 ? 0 : -2;
}

bool CAudioEffect::IsAsyncBuffered() {
  AudioBlockInfo info;
  GetBlockInfo(&info, nullptr);
  return info.asyncMode != 0;
}

int CAudioEffect::SetupFillBuffer(int channels, int blockBytes, int mode, int split) {
  int m = outputMode_.load() ? outputMode_.load() : mode;
  int e = blockBytes == -1 ? 0 : blockBytes;
  if ((switches_.load() & 0x2000) && (format_.layoutCode == 3 || format_.splitFlag)) {
    m &= ~2;
    if (split && channels == 1) {
      channels = 3;
      e /= 2;
    }
  }
  int g = totalLatency_ > 0 && m ? BytesOfFrames(totalLatency_, m) : 0;
  int formatBlock = 0;
  GetProperty(17, &formatBlock);
  if (formatBlock > 0 && formatBlock != e) {
    if (e < formatBlock)
      e = formatBlock;
    else
      format_.blockBytes = e;
  }
  if (channels < 1) channels = 1;
  if (channels > 32) channels = 32;
  if (format_.fillBufferFlag) {
    const int latency = GetLatencyBytes(true, false), second = GetSecondLatencyBytes(false);
    if (latency > g) g = latency;
    if (second > g) g = second;
  }
  return EnsureFillBuffer(channels, e + g);
}

int CAudioEffect::EnsureFillBuffer(int enabled, int capacity) {
  if (enabled <= 0) return 0;
  if (fillBuffer_ == nullptr)
    fillBuffer_ = new (std::nothrow) AudioFillBuffer(capacity);
  else if (fillBuffer_->GetSize() < capacity)
    fillBuffer_->Reserve(capacity);
  return fillBuffer_ ? 1 : 0;
}

// ---- Latency ----

int CAudioEffect::UpdateLatency(bool force) {
  const int oldFrames = latencyFrames_, oldBytes = latencyBytes_;
  latencyFrames_ = latencyBytes_ = tailFrames_ = tailBytes_ = -4;
  latencyFlag_ = 0;
  const unsigned state = state_.load();
  const bool measured =
      force || (switches_.load() & 0x200) ||
      (IsActive() && ((state & EFFECT_DSP_STARTED) || (!IsBypassed(0) && CanProcessInPlace(0))));
  if (measured) {
    AudioLatencyResult query{-4, -4, 0};
    int latency = QueryLatency(&query);
    if (latency >= 0) {
      ForEachMember(this, 96, [&](IAudioEffect* m) {
        const int member = m->UpdateLatency(false);
        if (member >= 1) latency += member;
      });
      latencyFrames_ = latency;
      totalLatency_ = latency;
      if (query.tail != -4) tailFrames_ = query.tail;
      latencyFlag_ = query.flag;
      if (tailFrames_ == -4) {
        const int kind = GetKind();
        if (kind == 0 || kind == 3) tailFrames_ = latencyFrames_;
        if (kind == 4) tailFrames_ = 0;
      }
    }
    const int out = outputMode_.load();
    if (out) {
      if (latencyFrames_ >= 0) latencyBytes_ = BytesOfFrames(latencyFrames_, out);
      if (tailFrames_ >= 0) tailBytes_ = BytesOfFrames(tailFrames_, out);
    }
  }
  if (latencyFrames_ != oldFrames || latencyBytes_ != oldBytes) extraLatency_ = -4;
  return latencyFrames_;
}

int CAudioEffect::UpdateTotalLatency() {
  totalLatency_ = -4;
  AudioLatencyResult query{-4, -4, 0};
  int sum = QueryLatency(&query);
  if (sum < 0) return -4;
  const int kind = GetKind();
  if (kind != 3 && kind != 4) {
    ForEachMember(this, 96, [&](IAudioEffect* m) {
      const int member = m->UpdateTotalLatency();
      if (member >= 1) sum += member;
    });
  }
  if (sum >= 0 || query.tail >= 0) totalLatency_ = sum > query.tail ? sum : query.tail;
  return totalLatency_;
}

int CAudioEffect::GetLatency(bool update, bool raw) {
  if (update) UpdateLatency(false);
  return raw || latencyFrames_ >= 0 ? latencyFrames_ : 0;
}

int CAudioEffect::GetLatencyBytes(bool withoutExtra, bool withoutTail) {
  if (latencyBytes_ < 0) return latencyBytes_;
  int bytes = latencyBytes_;
  // The extra latency is counted in frames; it is added in bytes of the
  // output mode.
  const int out = outputMode_.load() ? outputMode_.load() : 4;
  if (!withoutExtra && extraLatency_ >= 0) bytes += BytesOfFrames(extraLatency_, out);
  if (!withoutTail && additionalBytes_ >= 0) bytes += additionalBytes_;
  return bytes;
}

int CAudioEffect::GetSecondLatencyBytes(bool withoutExtra) {
  if (tailBytes_ < 0) return tailBytes_;
  const int out = outputMode_.load() ? outputMode_.load() : 4;
  return tailBytes_ + (!withoutExtra && extraLatency_ >= 0 ? BytesOfFrames(extraLatency_, out) : 0);
}

int CAudioEffect::GetReportedLatency(bool raw) {
  return raw || reportedLatency_ >= 0 ? reportedLatency_ : 0;
}

int CAudioEffect::QueryLatency(AudioLatencyResult* result) {
  AudioLatencyResult query{-4, -4, 0};
  if (result) *result = query;
  AudioBlockInfo info;
  if (GetBlockInfo(&info, nullptr) < 0) return -4;
  const int answer = GetLatencyHook(&query);
  reportedLatency_ = answer;
  if (result) {
    result->latency = answer;
    result->tail = query.tail;
    result->flag = query.flag;
  }
  return answer;
}

int CAudioEffect::ResetLatency(bool force) {
  const unsigned state = state_.load();
  if (!force && (state & EFFECT_LOCAL_PLAYING) && !(state & EFFECT_DROP_LATENCY))
    return latencyFrames_;
  latencyFrames_ = latencyBytes_ = extraLatency_ = additionalBytes_ = -4;
  tailFrames_ = tailBytes_ = -4;
  latencyFlag_ = 0;
  return -4;
}

int CAudioEffect::UpdateLatencyDisplay() {
  if (host_ && host_->IsDriverThread(-1)) return -24;
  // Showing the value is the effect dialog's work (GUI tier).
  QueryLatency(nullptr);
  return 0;
}
