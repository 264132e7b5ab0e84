#include "engine/ObjectEffectRender.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/AudioEffect.h"
#include "DSP/RangeCommandFrame.h"
#include "core/Lists.h"
#include "core/Progress.h"
#include "core/SampleCursor.h"
#include "engine/ObjectEffects.h"

namespace {

SampleInfo* channelAt(ProjektInfo* p, int i) {
  ListNode* n = ListFirst(&p->pi_Samples);
  for (int k = 0; n && k < i; ++k) n = ListNext(n);
  return reinterpret_cast<SampleInfo*>(n);
}

// Runs the block through the effect in place: a chain (kind 2) runs its
// switched-on members in list order, any other effect its own processing
// in the given channel mode. -6 (nothing to process) leaves the block.
void processBlock(IAudioEffect* e, void* block, int bytes, int channelMode) {
  if (!e) return;
  if (e->GetKind() == 2) {
    for (IAudioEffect* m : ChainMembers(e))
      if (m != e && (m->GetSwitches() & 0x3) == 0) processBlock(m, block, bytes, channelMode);
    return;
  }
  if (auto* effect = dynamic_cast<CAudioEffect*>(e)) {
    effect->SetProperty(11, channelMode);
    effect->ProcessFloat(block, bytes, nullptr);
  }
}

}  // namespace

int RenderObjectWithEffects(ProjektInfo* destination, PlayListEntry* object, int,
                            int64_t destinationPosition, double) {
  if (!destination || !object || !object->ple_Project || !object->ple_Sample) return 0;
  IAudioEffect* effect = GetObjectEffect(object, 0);
  if (!effect) return 0;
  ProjektInfo* source = object->ple_Project;

  // The channel files of the source and of the destination, side by side.
  std::vector<SampleInfo*> from, to;
  int channels = 0;
  for (int i = 0; channels < 2; ++i) {
    SampleInfo* s = channelAt(source, i);
    SampleInfo* d = channelAt(destination, i);
    if (!s || !d) break;
    from.push_back(s);
    to.push_back(d);
    channels += s->si_Channels == 2 ? 2 : 1;
  }
  if (from.empty()) return 0;
  channels = std::min(channels, 2);
  const bool isFloat = from[0]->si_SampleBytes == 4;
  const int channelMode = 4 | (channels == 2 ? 2 : 0) | (isFloat ? 1 : 0);

  const int64_t start = object->ple_SourceStart;
  const int64_t frames = std::max<int64_t>(0, object->ple_SourceEnd - object->ple_SourceStart);
  std::vector<VPointer*> readers, writers;
  bool ok = true;
  for (size_t i = 0; i < from.size(); ++i) {
    const int k = from[i]->si_Channels == 2 ? 2 : 1;
    const int kd = to[i]->si_Channels == 2 ? 2 : 1;
    readers.push_back(CreateSamplePointer(from[i], start * k, kVpRead, __FILE__, __LINE__, 1));
    writers.push_back(CreateSamplePointer(to[i], destinationPosition * kd, kVpRead | kVpWrite,
                                          __FILE__, __LINE__, 1));
    ok = ok && readers.back() && writers.back();
  }
  std::vector<float> block(static_cast<size_t>(kObjectEffectRenderFrames) * channels);
  std::vector<int16_t> block16(block.size());
  for (int64_t done = 0; ok && done < frames;) {
    if (!KeepGoingFlag().load()) break;
    const int n = static_cast<int>(std::min<int64_t>(kObjectEffectRenderFrames, frames - done));
    // Interleave the files' elements into one block (16-bit scale).
    for (int f = 0; f < n; ++f) {
      int e = 0;
      for (size_t i = 0; i < readers.size() && e < channels; ++i) {
        const int k = from[i]->si_Channels == 2 ? 2 : 1;
        for (int j = 0; j < k && e < channels; ++j, ++e)
          block[static_cast<size_t>(f * channels + e)] =
              static_cast<float>(GetNextSample16(readers[i]));
      }
    }
    const int count = n * channels;
    if (isFloat) {
      for (int i = 0; i < count; ++i) block[static_cast<size_t>(i)] /= 32768.0f;
      processBlock(effect, block.data(), count * 4, channelMode);
      for (int i = 0; i < count; ++i) block[static_cast<size_t>(i)] *= 32768.0f;
    } else {
      for (int i = 0; i < count; ++i)
        block16[static_cast<size_t>(i)] = static_cast<int16_t>(
            std::clamp(std::lround(block[static_cast<size_t>(i)]), -32768L, 32767L));
      processBlock(effect, block16.data(), count * 2, channelMode);
      for (int i = 0; i < count; ++i)
        block[static_cast<size_t>(i)] = block16[static_cast<size_t>(i)];
    }
    for (int f = 0; f < n; ++f) {
      int e = 0;
      for (size_t i = 0; i < writers.size() && e < channels; ++i) {
        const int k = to[i]->si_Channels == 2 ? 2 : 1;
        for (int j = 0; j < k && e < channels; ++j, ++e)
          PutNextSample16(writers[i], block[static_cast<size_t>(f * channels + e)]);
      }
    }
    done += n;
    PumpWaitMessages(0);
  }
  for (VPointer* r : readers)
    if (r) FreeVPointer(r, __FILE__, __LINE__);
  for (VPointer* w : writers)
    if (w) FreeVPointer(w, __FILE__, __LINE__);
  return ok ? 1 : 0;
}
