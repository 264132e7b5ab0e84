#include "engine/UnitBlockRing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "AudioEffects/ChannelStrip.h"
#include "DSP/Dither.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "core/AccessLocks.h"
#include "core/Memory.h"
#include "engine/MixBuffer.h"
#include "engine/PlayUnit.h"
#include "engine/TrackRender.h"
#include "engine/VipRender.h"

int HeadroomOff = 0;

namespace {

constexpr int kMemTypeUnitBuffers = 13;
constexpr uint32_t kUnitSilent = 0x4;

int frameBytesNow() { return MixFormat.load(std::memory_order_relaxed) == kMixFormat16 ? 4 : 8; }

// The slot area follows the latency area.
uint8_t* slotAreaStart(UnitBlockRing* r) {
  return r->memory + static_cast<size_t>(r->latencyFrames) * r->frameBytes;
}
uint8_t* ringEnd(UnitBlockRing* r) { return r->memory + r->memoryBytes; }

void mixInto(uint8_t* destination, const uint8_t* source, int frames, bool copy) {
  MixBuffer(reinterpret_cast<float*>(destination), reinterpret_cast<const float*>(source), 0,
            frames, 0, copy ? kMixCopy : 0u, 1.0f);
}

void clear(uint8_t* at, int frames, int fb) {
  if (frames > 0) std::memset(at, 0, static_cast<size_t>(frames) * fb);
}

// The peak history: two fixed rings.
struct PeakRing {
  PeakHistoryEntry entries[kPeakHistoryLimit];
  int first = 0;
  int count = 0;
};
PeakRing g_peaks[2];

float samplePeak(const float* buffer, int from, int n, int channel) {
  float peak = 0;
  if (MixFormat.load(std::memory_order_relaxed) == kMixFormat16) {
    const short* s = reinterpret_cast<const short*>(buffer);
    for (int f = from; f < from + n; ++f)
      peak = std::max(peak, std::fabs(float(s[2 * f + channel])));
    return peak;
  }
  for (int f = from; f < from + n; ++f) peak = std::max(peak, std::fabs(buffer[2 * f + channel]));
  return peak * 32767.0f;
}

}  // namespace

int AllocUnitBlockRing(PlayUnit* unit, int latencyFrames, int blockFrames) {
  if (!unit) return 0;
  FreeUnitBlockRing(unit);
  auto* ring = new (std::nothrow) UnitBlockRing;
  if (!ring) return 0;
  ring->frameBytes = frameBytesNow();
  ring->latencyFrames = std::max(0, latencyFrames);
  const int mixBytes = std::max(blockFrames * ring->frameBytes, 32000);
  ring->memoryBytes = (ring->latencyFrames * ring->frameBytes + mixBytes * 2) * 4;
  ring->memory = static_cast<uint8_t*>(
      MyGlobalAllocMemPtr(static_cast<unsigned>(ring->memoryBytes), kMemTypeUnitBuffers));
  if (!ring->memory) {
    delete ring;
    return 0;
  }
  std::memset(ring->memory, 0, static_cast<size_t>(ring->memoryBytes));
  ring->latency.data = ring->memory;
  ring->latency.capacity = ring->latencyFrames;
  ring->latency.flags = ring->latencyFrames > 0 ? kBlockLatency : 0;
  ring->latencySlot = ring->latencyFrames > 0 ? 0 : -1;
  unit->blockRing = ring;
  return 1;
}

void FreeUnitBlockRing(PlayUnit* unit) {
  if (!unit || !unit->blockRing) return;
  UnitBlockRing* ring = unit->blockRing;
  MyGlobalFreeMemPtr(ring->memory, static_cast<unsigned>(ring->memoryBytes), kMemTypeUnitBuffers);
  delete ring;
  unit->blockRing = nullptr;
}

uint8_t* BeginUnitBlock(PlayUnit* unit, int64_t position, int frames, int openEnded) {
  if (!unit || !unit->blockRing) return nullptr;
  UnitBlockRing* r = unit->blockRing;
  UnitBlockSlot& s = r->slots[r->currentSlot];
  if (!s.data) s.data = slotAreaStart(r);
  s.flags &= ~(kBlockOpenEnded | kBlockLatency);
  if (openEnded) s.flags |= kBlockOpenEnded;
  if (!(s.flags & kBlockInUse)) {
    s.flags = (s.flags | kBlockInUse) & ~kBlockReady;
    s.position = position;
    s.capacity = frames;
    s.filled = 0;
  }
  if (r->latencyFrames > 0) {
    // The frames a delayed write puts past the block's end.
    if (r->latencySlot < 0) r->latencySlot = (r->currentSlot + 1) % kUnitBlockSlots;
    UnitBlockSlot& l = r->slots[r->latencySlot];
    l.flags = (l.flags | kBlockLatency) & ~kBlockOpenEnded;
    if (!(l.flags & kBlockInUse)) {
      l.data = s.data + static_cast<size_t>(s.capacity) * r->frameBytes;
      l.flags |= kBlockInUse;
      l.position = position + frames;
      l.capacity = r->latencyFrames;
      l.filled = 0;
    }
  }
  return s.data;
}

namespace {

// The latency slot right behind slot s, or null.
UnitBlockSlot* followingLatency(UnitBlockRing* r, const UnitBlockSlot& s) {
  if (r->latencySlot < 0) return nullptr;
  UnitBlockSlot& l = r->slots[r->latencySlot];
  return l.data == s.data + static_cast<size_t>(s.capacity) * r->frameBytes ? &l : nullptr;
}

}  // namespace

int WriteUnitBlock(PlayUnit* unit, const float* source, int written, int frames, int offset,
                   uint32_t flags) {
  if (!unit || !unit->blockRing || frames <= 0) return 0;
  UnitBlockRing* r = unit->blockRing;
  const int fb = r->frameBytes;
  const bool toLatency = (flags & kWriteToLatencySlot) && r->latencyFrames > 0;
  UnitBlockSlot& s = toLatency ? r->latency : r->slots[r->currentSlot];
  if (!s.data) return 0;
  const uint8_t* limit = toLatency ? slotAreaStart(r) : ringEnd(r);
  if (offset < 0 || s.data + static_cast<size_t>(offset + frames) * fb > limit) return 0;
  // The frames held so far run on into the latency slot when the slot is
  // full.
  UnitBlockSlot* over = toLatency ? nullptr : followingLatency(r, s);
  int held = s.filled;
  if (over && !(s.flags & kBlockOpenEnded) && s.filled >= s.capacity) held += over->filled;
  if (held < offset) clear(s.data + static_cast<size_t>(held) * fb, offset - held, fb);
  const int overlap = std::clamp(held - offset, 0, frames);
  const auto* src = reinterpret_cast<const uint8_t*>(source);
  uint8_t* dst = s.data + static_cast<size_t>(offset) * fb;
  if (source) {
    if (overlap > 0) mixInto(dst, src, overlap, false);
    mixInto(dst + static_cast<size_t>(overlap) * fb, src + static_cast<size_t>(overlap) * fb,
            frames - overlap, true);
  } else if (frames > overlap) {
    clear(dst + static_cast<size_t>(overlap) * fb, frames - overlap, fb);
  }
  held = std::max(held, offset + frames);
  if (over && !(s.flags & kBlockOpenEnded)) {
    s.filled = std::min(held, s.capacity);
    over->filled = std::max(over->filled, held - s.capacity);
    if (over->filled > 0) over->flags |= kBlockInUse | kBlockReady;
  } else {
    s.filled = held;
  }
  (void)written;
  return offset + frames;
}

void TakeLatencyCarry(PlayUnit* unit, float* mix, int frames) {
  if (!unit || !unit->blockRing || !mix || frames <= 0) return;
  UnitBlockSlot& c = unit->blockRing->latency;
  if (!c.data || c.filled <= 0) return;
  const int fb = unit->blockRing->frameBytes;
  const int n = std::min(c.filled, frames);
  mixInto(reinterpret_cast<uint8_t*>(mix), c.data, n, false);
  const int rest = c.filled - n;
  if (rest > 0)
    std::memmove(c.data, c.data + static_cast<size_t>(n) * fb, static_cast<size_t>(rest) * fb);
  c.filled = rest;
  c.position += n;
}

int ReadUnitBlocks(PlayUnit* unit, uint8_t* output, int64_t* position, int* frames) {
  if (!unit || !unit->blockRing || !output || !frames) return 0;
  UnitBlockRing* r = unit->blockRing;
  const int fb = r->frameBytes;
  // Slots the writer moved past without a block are skipped.
  for (int i = 0; i < kUnitBlockSlots && r->readSlot != r->currentSlot &&
                  !(r->slots[r->readSlot].flags & kBlockInUse);
       ++i)
    r->readSlot = (r->readSlot + 1) % kUnitBlockSlots;
  while (*frames > 0) {
    UnitBlockSlot& s = r->slots[r->readSlot];
    if (!s.data || !(s.flags & kBlockInUse)) return 0;
    if (s.flags & kBlockLatency) return 0;  // the start of a block not rendered yet
    const int available = (s.flags & kBlockOpenEnded) ? 0 : s.capacity;
    const int n = std::min(*frames, available);
    if (n <= 0) return 0;
    const int copied = std::min(s.filled, n);
    if (copied > 0) std::memcpy(output, s.data, static_cast<size_t>(copied) * fb);
    if (n > copied) clear(output + static_cast<size_t>(copied) * fb, n - copied, fb);
    if (n == s.capacity) {
      s.flags &= ~(kBlockInUse | kBlockReady | kBlockLatency);
      s.filled = 0;
      // The writer fills the slots in order: the next one is the next block
      // even while it is still empty.
      r->readSlot = (r->readSlot + 1) % kUnitBlockSlots;
    } else {
      s.data += static_cast<size_t>(n) * fb;
      s.position += n;
      s.capacity -= n;
      s.filled = std::max(0, s.filled - n);
    }
    output += static_cast<size_t>(n) * fb;
    if (position) *position += n;
    *frames -= n;
  }
  return 1;
}

void AdvanceUnitRings(ProjektInfo* project, int64_t position, int frames, PlayUnit* renderer) {
  for (int i = 0; i < kPlayUnitCount; ++i) {
    PlayUnit* u = &PlayUnits[i];
    UnitBlockRing* r = u->blockRing;
    if (!r || (u != renderer && u->project != project)) continue;
    const int fb = r->frameBytes;
    if (u == renderer) {
      // The rendering unit mixes its own tracks directly (its delayed
      // frames wait in the carry): its slots are free again once the block
      // is done.
      UnitBlockSlot& cur = r->slots[r->currentSlot];
      cur.flags &= ~(kBlockInUse | kBlockReady);
      cur.filled = 0;
      cur.position = position;
      if (r->latencySlot >= 0) {
        r->slots[r->latencySlot].flags = 0;
        r->slots[r->latencySlot].filled = 0;
        r->latencySlot = -1;
      }
      continue;
    }
    const size_t need = static_cast<size_t>(r->latencyFrames + frames) * fb;
    int overhang = 0;
    UnitBlockSlot* cur = &r->slots[r->currentSlot];
    if ((cur->flags & kBlockInUse) || r->latencySlot >= 0) {
      const int next = (r->currentSlot + 1) % kUnitBlockSlots;
      UnitBlockSlot& n = r->slots[next];
      uint8_t* data = cur->data ? cur->data + static_cast<size_t>(cur->capacity) * fb : nullptr;
      if (!data || data + need > ringEnd(r)) data = slotAreaStart(r);
      if (next == r->latencySlot) {
        // The latency slot becomes the next block; the frames it held (the
        // overhang) move with it and the part beyond the block stays in
        // the next latency slot.
        overhang = (n.flags & kBlockInUse) ? n.filled : 0;
        if (overhang > 0 && n.data && n.data != data)
          std::memmove(data, n.data, static_cast<size_t>(overhang) * fb);
        n.data = data;
        n.flags = kBlockInUse | kBlockReady;
        n.position = position;
        n.capacity = frames;
        n.filled = std::min(overhang, frames);
        overhang = std::max(0, overhang - frames);
        r->latencySlot = -1;
      } else {
        n.flags &= ~(kBlockInUse | kBlockReady);
        n.data = data;
        n.filled = 0;
        n.position = position;
        n.capacity = frames;
      }
      r->currentSlot = next;
      cur = &n;
    }
    if (!cur->data || cur->data + need > ringEnd(r)) {
      cur->data = slotAreaStart(r);
      cur->filled = 0;
      overhang = 0;
    }
    if (r->latencyFrames > 0) {
      r->latencySlot = (r->currentSlot + 1) % kUnitBlockSlots;
      UnitBlockSlot& l = r->slots[r->latencySlot];
      l.data = cur->data + static_cast<size_t>(frames) * fb;
      l.filled = overhang;
      l.flags = kBlockLatency;
      l.position = position + frames;
      l.capacity = r->latencyFrames;
      if (overhang > 0) l.flags |= kBlockInUse | kBlockReady;
    }
  }
}

PeakHistoryEntry* AddPeakPosition(PlayUnit* unit, int64_t position, int left, int right,
                                  uint32_t mask, int type) {
  if (!unit) return nullptr;
  const int list = type == 2 ? 1 : 0;
  CListAccess guard(1, list == 0 ? 7 : 8);
  PeakRing& ring = g_peaks[list];
  if (ring.count >= kPeakHistoryLimit) {
    ring.first = (ring.first + 1) % kPeakHistoryLimit;
    --ring.count;
  }
  PeakHistoryEntry& e = ring.entries[(ring.first + ring.count) % kPeakHistoryLimit];
  ++ring.count;
  e = PeakHistoryEntry{position, left, right, mask};
  return &e;
}

int PeakHistoryCount(int type) {
  const int list = type == 2 ? 1 : 0;
  CListAccess guard(1, list == 0 ? 7 : 8);
  return g_peaks[list].count;
}

int GetPeakHistoryEntry(int type, int index, PeakHistoryEntry* out) {
  const int list = type == 2 ? 1 : 0;
  CListAccess guard(1, list == 0 ? 7 : 8);
  const PeakRing& ring = g_peaks[list];
  if (!out || index < 0 || index >= ring.count) return 0;
  *out = ring.entries[(ring.first + index) % kPeakHistoryLimit];
  return 1;
}

void ClearPeakHistory() {
  for (int list = 0; list < 2; ++list) {
    CListAccess guard(1, list == 0 ? 7 : 8);
    g_peaks[list].first = g_peaks[list].count = 0;
  }
}

int MeasureBlockPeaks(PlayUnit* unit, const float* buffer, int frames, int* leftOut, int* rightOut,
                      uint32_t mask, int positionOffset, int type) {
  if (!buffer || frames <= 0 || BounceRenderFlags) return 0;
  int chunk = frames / 16;
  if (frames < 100)
    chunk = frames;
  else if (frames < 1600)
    chunk = frames / (frames / 100);
  chunk = std::max(chunk, 1);
  const double speed = vipRenderContext().speed;
  double position = unit ? static_cast<double>(unit->unitPosition - positionOffset) : 0.0;
  int maxLeft = 0, maxRight = 0, loudest = 0, loudestValue = -1;
  for (int at = 0; at < frames; at += chunk) {
    const int n = std::min(chunk, frames - at);
    const int l = static_cast<int>(samplePeak(buffer, at, n, 0));
    const int r = static_cast<int>(samplePeak(buffer, at, n, 1));
    if (l > maxLeft) maxLeft = l;
    if (r > maxRight) maxRight = r;
    if (std::max(l, r) > loudestValue) {
      loudestValue = std::max(l, r);
      loudest = at;
    }
    if (speed != 0 && position > -1000000.0) position += n / speed;
    if (unit) AddPeakPosition(unit, static_cast<int64_t>(position), l, r, mask, type);
  }
  if (leftOut) *leftOut = maxLeft;
  if (rightOut) *rightOut = maxRight;
  return loudest;
}

float PeakLevelDb(float peak) {
  return static_cast<float>(20.0 * std::log10((static_cast<double>(peak) + 0.1) / 32767.0));
}

RenderLevels& renderLevels() {
  static RenderLevels levels;
  return levels;
}

void ResetRenderCaches() { renderLevels() = RenderLevels{}; }

int CaptureMasterLevels(PlayUnit* unit, VipRenderContext* context, float* buffer, float* second,
                        int firstFrame, int frames, int offset, int meterSlot) {
  if (HeadroomOff) return 1;
  CPlayLock lock(1);
  if (!unit || !context || !context->project || !buffer) return 0;
  MasterSection* master = context->set ? context->set->master : nullptr;
  if (!master) return 0;
  const bool masterUnit = unit->busIndex == master->output;
  const bool metered = masterUnit;
  const uint32_t mask = metered ? ~static_cast<uint32_t>(unit->busIndex) : 0u;
  float* block = buffer + (MixFormat.load() == kMixFormat16 ? firstFrame : 2 * firstFrame);
  const bool silent =
      IsMixBlockSilent(block, 2, frames, 0) && (!second || IsMixBlockSilent(second, 2, frames, 0));
  if (!silent) {
    unit->flags &= ~kUnitSilent;
    // The master unit applies the master's mono switch (which a track
    // bounce may hold off).
    if (masterUnit) {
      if (MixFormat.load() == kMixFormat16)
        MixMasterToMonoInt16(context->project, reinterpret_cast<int16_t*>(block), nullptr, frames);
      else
        MixMasterToMonoFloat(context->project, block, nullptr, frames);
    }
  } else {
    unit->flags |= kUnitSilent;
  }
  if (meterSlot < 0 || meterSlot >= 10) return 1;
  RenderLevels& levels = renderLevels();
  int left = 0, right = 0;
  const int loudest =
      metered ? MeasureBlockPeaks(unit, block, frames, &left, &right, mask, offset, 1) : 0;
  const bool clipL = left >= 32767, clipR = right >= 32767;
  if (clipL && clipR) {
    levels.meterLeft[meterSlot] = levels.meterRight[meterSlot] = kMeterClipped;
    return 1;
  }
  if (!metered) return 1;
  if (clipL || clipR)
    AddPeakPosition(unit, unit->unitPosition, clipL ? kMeterClipped : left,
                    clipR ? kMeterClipped : right, mask, 1);
  levels.meterLeft[meterSlot] = clipL ? kMeterClipped : left;
  levels.meterRight[meterSlot] = clipR ? kMeterClipped : right;
  const int peaks[2] = {left, right};
  for (int c = 0; c < 2; ++c) {
    const float dB = PeakLevelDb(static_cast<float>(peaks[c]));
    if (dB > levels.maxDb[c]) {
      levels.maxDb[c] = dB;
      levels.maxPosition[c] = unit->unitPosition + loudest;
    }
  }
  return 1;
}
