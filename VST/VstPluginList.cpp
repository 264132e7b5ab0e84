#include "VST/VstPluginList.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/Memory.h"

namespace {
constexpr int kMemTypeChannelBuffers = 27;

int delayOf(const VstPlugin* p) { return std::clamp(p->initialDelay, 0, kMaxPluginDelayFrames); }

void clearLine(VstPlugin* p) {
  if (p->delayLine) std::memset(p->delayLine, 0, sizeof(float) * 2 * p->delayFrames);
  p->delayPosition = 0;
}

// Stereo frames through a ring of p->delayFrames frames (T: float or
// 16-bit samples; the line keeps them as floats).
template <typename T>
void runDelay(VstPlugin* p, T* buffer, int frames) {
  const int n = p->delayFrames;
  if (n <= 0 || !p->delayLine) return;
  float* line = p->delayLine;
  int at = p->delayPosition;
  for (int f = 0; f < frames; ++f) {
    float* slot = line + 2 * at;
    const float l = slot[0], r = slot[1];
    slot[0] = buffer[2 * f];
    slot[1] = buffer[2 * f + 1];
    buffer[2 * f] = static_cast<T>(l);
    buffer[2 * f + 1] = static_cast<T>(r);
    if (++at == n) at = 0;
  }
  p->delayPosition = at;
}
}  // namespace

VstPlugin* VstSlotListGet(VstPluginList* list, int index) {
  if (!list || index < 0 || index >= list->count) return nullptr;
  return list->slots[index];
}

int GetPluginLatency(const VstPlugin* plugin, uint32_t flags, int mode, int) {
  if (!plugin || (flags & kPluginLatencyNone)) return 0;
  int latency = delayOf(plugin);
  if (mode == 256)
    latency = std::max(0, latency - std::clamp(plugin->switchOnDelay, 0, kMaxPluginDelayFrames));
  return latency;
}

int GetPluginChainLatency(ProjektInfo*, void*, VstPluginList* vstChain, uint32_t, int mode) {
  // No DirectX host in this build: that part is always 0.
  int total = 0;
  if (!vstChain) return 0;
  for (int i = 0; i < vstChain->count; ++i) {
    const VstPlugin* p = vstChain->slots[i];
    if (p && (p->flags & kVstPluginOn)) total += GetPluginLatency(p, 0, mode == 256 ? 0 : mode, 1);
  }
  return total;
}

int VstListNeverSleeps(const VstPluginList* list) {
  if (!list) return 0;
  for (int i = 0; i < list->count; ++i) {
    const VstPlugin* p = list->slots[i];
    if (p && (p->flags & kVstPluginOn) && (p->flags & kVstPluginNeverSleep)) return 1;
  }
  return 0;
}

void SetPluginBlockSize(VstPlugin* plugin, int frames, uint32_t) {
  if (!plugin || plugin->blockSize == frames) return;
  plugin->blockSize = frames;
  clearLine(plugin);
  plugin->switchOnDelay = plugin->initialDelay;
}

int PrepareVstPluginList(VstPluginList* list) {
  if (!list) return 1;
  for (int i = 0; i < list->count; ++i) {
    VstPlugin* p = list->slots[i];
    if (!p) continue;
    const int want = delayOf(p);
    if (p->delayLine && p->delayFrames != want) {
      MyGlobalFreeMemPtr(p->delayLine, static_cast<unsigned>(sizeof(float) * 2 * p->delayFrames),
                         kMemTypeChannelBuffers);
      p->delayLine = nullptr;
      p->delayFrames = 0;
    }
    if (!p->delayLine && want > 0) {
      p->delayLine = static_cast<float*>(MyGlobalAllocMemPtr(
          static_cast<unsigned>(sizeof(float) * 2 * want), kMemTypeChannelBuffers));
      if (!p->delayLine) return 0;
      p->delayFrames = want;
    }
    clearLine(p);
    p->switchOnDelay = p->initialDelay;
  }
  return 1;
}

void ReleaseVstPluginList(VstPluginList* list) {
  if (!list) return;
  for (int i = 0; i < list->count; ++i) {
    VstPlugin* p = list->slots[i];
    if (!p || !p->delayLine) continue;
    MyGlobalFreeMemPtr(p->delayLine, static_cast<unsigned>(sizeof(float) * 2 * p->delayFrames),
                       kMemTypeChannelBuffers);
    p->delayLine = nullptr;
    p->delayFrames = 0;
  }
}

void ResetVstPluginList(VstPluginList* list) {
  if (!list) return;
  for (int i = 0; i < list->count; ++i)
    if (list->slots[i]) clearLine(list->slots[i]);
}

int ProcessVstPluginList(VstPluginList* list, float* buffer, int frames, uint32_t flags) {
  if (!list || !buffer || frames <= 0) return 1;
  for (int i = 0; i < list->count; ++i) {
    VstPlugin* p = list->slots[i];
    if (!p || !(p->flags & kVstPluginOn)) continue;
    // An unprepared plug-in with latency would misalign the mix: refuse.
    if (delayOf(p) > 0 && p->delayFrames != delayOf(p)) return 0;
    if (flags & 32)
      runDelay(p, reinterpret_cast<short*>(buffer), frames);
    else
      runDelay(p, buffer, frames);
  }
  return 1;
}

VstPlugin* AddVstPlugin(VstPluginList* list, int initialDelay, uint32_t flags) {
  if (!list || list->count >= kMaxVstSlots) return nullptr;
  auto* p = new (std::nothrow) VstPlugin;
  if (!p) return nullptr;
  p->initialDelay = std::max(0, initialDelay);
  p->flags = flags;
  list->slots[list->count++] = p;
  return p;
}

void FreeVstPluginList(VstPluginList* list) {
  if (!list) return;
  ReleaseVstPluginList(list);
  for (int i = 0; i < list->count; ++i) {
    delete list->slots[i];
    list->slots[i] = nullptr;
  }
  list->count = 0;
}
