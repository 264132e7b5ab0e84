#include "engine/BusDelay.h"

#include <algorithm>
#include <cstring>

#include "DSP/Dither.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "core/Memory.h"
#include "engine/MixBuffer.h"
#include "engine/OutputConversion.h"
#include "engine/TrackRender.h"

int BusFrameSizeMissing = 0;

namespace {

constexpr int kMemTypeBusBuffers = 52;

bool floatMix() { return MixFormat.load(std::memory_order_relaxed) != kMixFormat16; }

uint8_t* bytesOf(float* p) { return reinterpret_cast<uint8_t*>(p); }

int capacityFrames(const BusBuffer* b) { return b->capacity / BusFrameBytes(b); }

// Frame index of the cursor inside the storage.
int cursorFrame(const BusBuffer* b) {
  return static_cast<int>((bytesOf(b->cursor) - bytesOf(b->storage)) / BusFrameBytes(b));
}

float* frameAt(BusBuffer* b, int index) {
  return reinterpret_cast<float*>(bytesOf(b->storage) +
                                  static_cast<size_t>(index) * BusFrameBytes(b));
}

// Clears n frames at storage frame `at`.
void clearFrames(BusBuffer* b, int at, int n) {
  if (n > 0) std::memset(frameAt(b, at), 0, static_cast<size_t>(n) * BusFrameBytes(b));
}

// Mixes n frames (copy or add) of source from frame s to storage frame d.
void mixFrames(BusBuffer* b, int d, const float* source, int s, int n, unsigned flags, bool copy,
               float gain) {
  if (n <= 0) return;
  const unsigned mono = flags & kMixMonoBoth;
  const unsigned f =
      (flags & (kMixForceFloat | kMixInvert)) | mono | kMixKeepDestination | (copy ? kMixCopy : 0u);
  if (mono) {
    // A mono source into one side (or both): half a frame a frame.
    const auto* from =
        reinterpret_cast<const uint8_t*>(source) + static_cast<size_t>(s) * (BusFrameBytes(b) / 2);
    MixBuffer(frameAt(b, d), reinterpret_cast<const float*>(from), 0, n, 0, f, gain);
    return;
  }
  MixBuffer(frameAt(b, d), source, s, n, 0, f, gain);
}

}  // namespace

int BusFrameBytes(const BusBuffer* buffer) {
  return buffer && buffer->frameBytes > 0 ? buffer->frameBytes : 8;
}

void FreeBusStorage(BusBuffer* buffer) {
  if (!buffer) return;
  if (buffer->storage)
    MyGlobalFreeMemPtr(buffer->storage, static_cast<unsigned>(buffer->capacity),
                       kMemTypeBusBuffers);
  buffer->storage = nullptr;
  buffer->cursor = nullptr;
  buffer->capacity = 0;
  buffer->filled = 0;
}

void EnsureBusBufferCapacity(BusBuffer* buffer, int bytes) {
  if (!buffer || bytes <= 0) return;
  const int want = (bytes + 1000 + 7) & ~7;
  if (buffer->capacity < bytes) {
    FreeBusStorage(buffer);
    buffer->capacity = want;
  }
  buffer->filled = 0;
}

int PrepareBusBuffer(BusBuffer* buffer, int bytes) {
  if (!buffer) return 0;
  if (buffer->storage && buffer->capacity >= bytes && buffer->filled > 0) return 1;
  if (!buffer->storage || buffer->capacity < bytes) {
    EnsureBusBufferCapacity(buffer, std::max(bytes, buffer->capacity));
    if (!buffer->storage) {
      buffer->storage = static_cast<float*>(
          MyGlobalAllocMemPtr(static_cast<unsigned>(buffer->capacity), kMemTypeBusBuffers));
      if (!buffer->storage) {
        buffer->capacity = 0;
        buffer->cursor = nullptr;
        buffer->filled = 0;
        return 0;
      }
    }
  }
  buffer->cursor = buffer->storage;
  buffer->filled = 0;
  return 2;
}

int PrepareTrackBusBuffer(TrackRenderState* track, int bytes, int index) {
  if (!track || index < 0 || index > 1) return 0;
  return PrepareBusBuffer(&track->bus[index], bytes);
}

void ResetEmptyBusBuffer(BusBuffer* buffer) {
  if (buffer && buffer->storage && buffer->filled <= 0) {
    buffer->cursor = buffer->storage;
    buffer->filled = 0;
  }
}

int WriteBusBuffer(BusBuffer* buffer, int delay, const float* source, int sourceOffset, int frames,
                   unsigned mixFlags, const BusWriteExtra* extra) {
  if (!buffer) return 0;
  if (buffer->frameBytes <= 0) {
    buffer->frameBytes = 8;
    BusFrameSizeMissing = 1;
  }
  // Preparation on this thread only resets an empty buffer; storage comes
  // from the render preparation.
  if ((mixFlags & kBusMixPrepare) || (extra && extra->extraFrames)) ResetEmptyBusBuffer(buffer);
  if (!buffer->cursor || !source || frames <= 0 || delay < 0) return 0;
  const int fb = BusFrameBytes(buffer);
  const int64_t need = int64_t{fb} * (delay + frames);
  if (buffer->capacity < need) return 0;
  const float gain = extra ? extra->gain : 1.0f;
  const int cap = capacityFrames(buffer);
  const bool ring = buffer->flags & kBusRingMode;
  int base = cursorFrame(buffer);
  if (!ring && base + delay + frames > cap) {
    // Linear mode keeps its data at the front (ConsumeBusBuffer moves it).
    if (buffer->filled > 0)
      std::memmove(buffer->storage, buffer->cursor, static_cast<size_t>(buffer->filled) * fb);
    buffer->cursor = buffer->storage;
    base = 0;
  }
  auto physical = [&](int logical) { return ring ? (base + logical) % cap : base + logical; };
  // Runs op over [from, from + n) logical frames in at most two parts.
  auto parts = [&](int from, int n, auto op) {
    while (n > 0) {
      const int p = physical(from);
      const int run = ring ? std::min(n, cap - p) : n;
      op(p, from, run);
      from += run;
      n -= run;
    }
  };
  if (buffer->filled < delay)
    parts(buffer->filled, delay - buffer->filled,
          [&](int p, int, int n) { clearFrames(buffer, p, n); });
  const int overlapEnd = std::clamp(buffer->filled, delay, delay + frames);
  parts(delay, overlapEnd - delay, [&](int p, int logical, int n) {
    mixFrames(buffer, p, source, sourceOffset + (logical - delay), n, mixFlags, false, gain);
  });
  const bool copyAll = mixFlags & kMixCopy;
  parts(overlapEnd, delay + frames - overlapEnd, [&](int p, int logical, int n) {
    mixFrames(buffer, p, source, sourceOffset + (logical - delay), n, mixFlags, true, gain);
  });
  if (copyAll) {
    // Copy mode overwrites the overlapping part too.
    parts(delay, overlapEnd - delay, [&](int p, int logical, int n) {
      mixFrames(buffer, p, source, sourceOffset + (logical - delay), n, mixFlags, true, gain);
    });
  }
  buffer->filled = std::max(buffer->filled, delay + frames);
  return 1;
}

int ReadBusBuffer(float* destination, BusBuffer* buffer, int frames, unsigned mixFlags,
                  const float* gain, int offset) {
  if (!buffer || !buffer->cursor || !destination) return 0;
  const int n = std::min(frames, buffer->filled - offset);
  if (n <= 0) return 0;
  const float g = gain ? *gain : 1.0f;
  const int cap = capacityFrames(buffer);
  const bool ring = buffer->flags & kBusRingMode;
  const unsigned f = (mixFlags & (kMixCopy | kMixForceFloat)) | kMixKeepSource;
  int from = cursorFrame(buffer) + offset;
  int done = 0;
  const int fb = BusFrameBytes(buffer);
  while (done < n) {
    if (ring) from %= cap;
    const int run = ring ? std::min(n - done, cap - from) : n - done;
    MixBuffer(destination, frameAt(buffer, from), done, run, 0, f, g);
    (void)fb;
    done += run;
    from += run;
  }
  if (mixFlags & kBusMixConsume) ConsumeBusBuffer(buffer, n);
  return n;
}

void ConsumeBusBuffer(BusBuffer* buffer, int frames) {
  if (!buffer || frames <= 0) return;
  buffer->filled -= frames;
  if (buffer->filled <= 0) {
    buffer->filled = 0;
    return;
  }
  const int fb = BusFrameBytes(buffer);
  if (buffer->flags & kBusRingMode) {
    const int cap = capacityFrames(buffer);
    buffer->cursor = frameAt(buffer, (cursorFrame(buffer) + frames) % cap);
  } else {
    std::memmove(buffer->storage, bytesOf(buffer->cursor) + static_cast<size_t>(frames) * fb,
                 static_cast<size_t>(buffer->filled) * fb);
    buffer->cursor = buffer->storage;
  }
}

void ConsumeTrackBusBuffer(ProjektInfo*, TrackRenderState* track, int frames, int index) {
  if (!track || index < 0 || index > 1) return;
  BusBuffer* b = &track->bus[index];
  const int fb = (floatMix() || index == 1) ? 8 : 4;
  if (b->frameBytes != fb && b->filled > 0) {
    // A changed frame size would misread held frames: drop them.
    b->filled = 0;
  }
  b->frameBytes = fb;
  ConsumeBusBuffer(b, frames);
}

namespace {

int clampDelay(int delay, const VipRenderSet* set) {
  return std::clamp(delay, 0, set ? set->pluginLatency : 0);
}

void sendFormat(int index, const SendRecord* record, int frames, const VipRenderSet* set,
                BusBuffer* target, unsigned* flags, BusWriteExtra* extra) {
  if (index == 1 && record) {
    extra->extraFrames = (set ? set->pluginLatency : 0) + frames;
    target->frameBytes = 8;
    *flags = kBusMixPrepare | kMixForceFloat;
  } else {
    const int fb = floatMix() ? 8 : 4;
    if (target->frameBytes != fb && target->filled > 0) target->filled = 0;
    target->frameBytes = fb;
    *flags = kBusMixPrepare;
  }
}

}  // namespace

int SendToBus(ProjektInfo* project, TrackRenderState* track, int target, const float* source,
              int offset, int frames, const SendRecord* record) {
  VipRenderSet* set = FindVipRenderSet(project);
  if (!set || !track) return 0;
  TrackRenderState* bus = nullptr;
  if (record && record->target)
    bus = record->target;
  else if (target == kNoBusTarget)
    bus = track;
  else if (target >= 0 && target < set->trackCount)
    bus = &set->tracks[target];
  if (!bus || !bus->channel) return 0;
  const bool own = bus == track;
  const uint32_t type = bus->channel->typeWord;
  if (!own && (!(type & kChannelOutputBus) || (type & kChannelInstrumentFed))) return 0;
  const int index = record ? record->busIndex : 0;
  if (index < 0 || index > 1) return 0;
  int delay = bus->latency[kLatInput];
  if (!own) delay -= track->latency[kLatPlugin] + track->latency[kLatInput];
  delay = clampDelay(delay, set);
  BusBuffer* buffer = &bus->bus[index];
  unsigned flags = 0;
  BusWriteExtra extra;
  sendFormat(index, record, frames, set, buffer, &flags, &extra);
  if (record) buffer->flags |= record->mergeFlags & ~kBusRingMode;
  if (own && index == 0 && (track->channel->typeWord & kChannelInstrumentFed)) flags |= kMixCopy;
  return WriteBusBuffer(buffer, delay, source, offset, frames, flags, &extra);
}

void ProcessAuxSends(ProjektInfo* project, TrackRenderState* track, int trackIndex,
                     const SendRecord* record, int pre) {
  VipRenderSet* set = FindVipRenderSet(project);
  if (!set || !track || !track->channel || !record || !record->buffer) return;
  const int index = record->busIndex;
  if (index == 0) {
    if (track->pendingPreroll > 0 || (track->state & kTrackLiveMonitored)) return;
  } else if (record->options & 0x4) {
    return;
  }
  const MixerChannel* ch = track->channel;
  int sendCount = 0;
  const AuxSend* sends = ChannelAuxSends(ch, &sendCount);
  if (sendCount <= 0 || (ChannelAuxSendListFlags(ch) & kSendListOff)) return;
  for (int i = 0; i < sendCount; ++i) {
    const AuxSend& send = sends[i];
    if (((send.flags & kSendPreFader) ? 1 : 0) != pre || (send.flags & kSendOff)) continue;
    const bool self = send.flags & kSendToSelfOrPrevious;
    if (!(send.target > trackIndex || (self && send.target == trackIndex))) continue;
    const float gain = send.gain;
    if (static_cast<int>(gain * 32767.0f) == 0) continue;
    if (send.target < 0 || send.target >= set->trackCount) continue;
    TrackRenderState* bus = &set->tracks[send.target];
    if (!bus->channel || !(bus->channel->typeWord & kChannelAuxBus) ||
        (bus->channel->typeWord & kChannelInstrumentFed))
      continue;
    int delay = bus->latency[kLatInput] - track->latency[kLatStage0] - track->latency[kLatInput];
    if (!pre) delay -= track->latency[kLatStage0 + 1];
    delay = clampDelay(delay, set);
    if (track->silenceCounter > 0 &&
        !IsMixBlockSilent(record->buffer, 2, record->frames, record->sourceOffset))
      track->silenceCounter = -1;
    BusBuffer* buffer = &bus->bus[index];
    unsigned flags = 0;
    BusWriteExtra extra;
    sendFormat(index, record, record->frames, set, buffer, &flags, &extra);
    extra.gain = gain;
    buffer->flags |= record->mergeFlags & ~kBusRingMode;
    WriteBusBuffer(buffer, delay + record->extraOffset, record->buffer, record->sourceOffset,
                   record->frames, flags, &extra);
  }
}
