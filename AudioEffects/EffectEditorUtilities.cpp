#include "AudioEffects/EffectEditorUtilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "AudioEffects/EffectModules.h"
#include "AudioEffects/IAudioEffect.h"
#include "core/EngineHooks.h"
#include "core/ProjectRecords.h"

namespace {

constexpr unsigned kGlobalPlaying = 0x100;
constexpr unsigned kLocalPlaying = 0x200;
constexpr unsigned kNoLocalRestart = 0x4000;
constexpr int kScratchRows = 32;
constexpr int kScratchColumns = 32;

struct ScratchEntry {
  void* data = nullptr;
  size_t bytes = 0;
};
ScratchEntry g_scratch[kScratchRows][kScratchColumns];
// Serialises only FreeScratchBuffers against itself; rows are per reader.
std::mutex g_scratchFree;

}  // namespace

bool IsEffectOwnerKind(int kind) { return kind >= 2 && kind <= 5; }

const char* FormatLatencyText(int samples, IAudioEffect* linked, char* buffer, size_t size) {
  thread_local char text[32];
  bool known = true;
  if (samples == -4) {
    if (linked) {
      samples = linked->GetLatency(false, false);
    } else {
      known = false;
    }
  }
  if (!known)
    std::snprintf(text, sizeof text, "???");
  else if (samples < 0)
    std::snprintf(text, sizeof text, "-----");
  else
    std::snprintf(text, sizeof text, "%d smpl", samples);
  if (buffer && size > 0) std::snprintf(buffer, size, "%s ", text);
  return text;
}

bool SwapEffect(IAudioEffect** slot, IAudioEffect* replacement, bool releaseOld) {
  if (!slot || !*slot || !replacement) return false;
  IAudioEffect* old = *slot;
  EffectCreateInfo* format = old->GetFormat();
  if (format) replacement->SetFormat(format);
  for (int id : {4, 5}) {
    int value = 0;
    if (old->GetProperty(id, &value) == 0) replacement->SetProperty(id, value);
  }
  const unsigned state = old->GetStateFlags();
  const bool global = (state & kGlobalPlaying) != 0;
  const bool local = (state & kLocalPlaying) != 0;
  // The new effect runs before the old one stops, so the slot never plays
  // silence in between.
  if (global) replacement->GlobalPlayStart(format);
  if (local && !(state & kNoLocalRestart)) replacement->LocalPlayStart(0);
  old->CloseEditor(replacement);
  *slot = replacement;
  if (local) old->LocalPlayStop();
  if (global) old->GlobalPlayStop();
  if (releaseOld) old->Release(false);
  return true;
}

int PartnerType(int type) {
  if (EffectFamily(type) == 21) return 40;
  if (type == 238) return 237;
  return 0;
}

bool GetLinkedPresetRow(int type, int i, LinkedPresetRow* out) {
  if (!out || i < 0) return false;
  const int family = EffectFamily(type);
  if (family == 21 || family == 40) {
    if (i >= 25) return false;
    *out = i <= 6 ? LinkedPresetRow{1, 1, -1} : LinkedPresetRow{0, 0, 0};
    return true;
  }
  if (type == 238) {
    if (i >= 26) return false;
    *out = {1, 0, i};
    return true;
  }
  if (type == 237) {
    if (i >= 26) return false;
    if (i >= 16) {
      *out = {1, 0, i - 11};
    } else {
      const bool bypass = i == 6 || (i >= 8 && i <= 11) || i == 13 || i == 14;
      *out = {1, bypass ? 1 : 0, 4};
    }
    return true;
  }
  return false;
}

void ApplyLinkedPreset(int presetIndex, IAudioEffect* effect, IAudioEffect* partner) {
  if (!effect) return;
  const int type = effect->GetType(0);
  const int partnerType = partner ? partner->GetType(0) : 0;
  const int a = EffectFamily(type), b = EffectFamily(partnerType);
  const bool linked =
      partner && (((a == 21 && b == 40) || (a == 40 && b == 21)) ||
                  (type == 238 && partnerType == 237) || (type == 237 && partnerType == 238));
  if (!linked) {
    effect->SetPowerOn(true, 0, false);
    effect->ApplyPreset(presetIndex, 0, 0);
    return;
  }
  if (presetIndex < 0) return;
  for (IAudioEffect* e : {effect, partner}) {
    LinkedPresetRow row;
    if (!GetLinkedPresetRow(e->GetType(0), presetIndex, &row)) continue;
    if (row.preset >= 0) e->ApplyPreset(row.preset, 0, 0);
    e->SetPowerOn(row.on != 0, 0, false);
    e->SetBypass(row.bypass != 0, 0, false);
  }
}

bool GetEffectScratchBuffers(void** out, size_t bytes, int readerIndex, int rowBase, int count,
                             bool zero) {
  if (!out || count < 1 || count > kScratchColumns - 1) return false;
  if (readerIndex < 0) readerIndex = AudioThreadKindOfCaller();
  if (readerIndex < 0 || readerIndex >= kScratchRows) return false;
  const long row = static_cast<long>(readerIndex) + (rowBase & 0xFFFFFF);
  if (row >= kScratchRows) return false;
  for (int i = 0; i < count; ++i) {
    ScratchEntry& e = g_scratch[row][i];
    if (e.bytes < bytes || !e.data) {
      std::free(e.data);
      e.data = std::malloc(bytes ? bytes : 1);
      e.bytes = e.data ? bytes : 0;
      if (!e.data) return false;
    }
    if (zero) std::memset(e.data, 0, bytes);
    out[i] = e.data;
  }
  return true;
}

size_t FreeScratchBuffers() {
  std::lock_guard<std::mutex> hold(g_scratchFree);
  size_t freed = 0;
  for (auto& row : g_scratch)
    for (ScratchEntry& e : row) {
      if (e.data) freed += e.bytes;
      std::free(e.data);
      e = ScratchEntry{};
    }
  return freed;
}

const char* MarkerKindName(int kind, const MarkerListEntry* marker) {
  switch (kind) {
    case 1:
      return "Beat";
    case 2:
      return "Data end";
    case 4:
      return "Loop end";
    case 8:
      return "Bar";
    case 16:
      return "Quar";
    case 32:
      return marker ? (marker->mle_Name ? marker->mle_Name : marker->mle_ShortName) : nullptr;
    default:
      return nullptr;
  }
}
