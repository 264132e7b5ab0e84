#include "AudioEffects/ObjectRangeRender.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectChainChecks.h"
#include "AudioEffects/EffectChainRelease.h"
#include "AudioEffects/EffectHostServices.h"
#include "core/Lists.h"
#include "core/Progress.h"
#include "core/ProjectRecords.h"
#include "core/SampleCursor.h"

namespace {

constexpr uint32_t kEffectProgressText = 234;

// A chain runs its switched-on, not bypassed members in list order in
// place; any other effect its own processing in the channel mode.
void ProcessInPlace(IAudioEffect* e, void* block, int bytes, int channelMode) {
  if (!e) return;
  if (e->GetKind() >= 2) {
    for (IAudioEffect* m : ChainMembers(e))
      if (m != e && (m->GetSwitches() & 0x3) == 0) ProcessInPlace(m, block, bytes, channelMode);
    return;
  }
  if (auto* effect = dynamic_cast<CAudioEffect*>(e)) {
    effect->SetProperty(11, channelMode);
    effect->ProcessFloat(block, bytes, nullptr);
  }
}

bool TrackIsFloat(const SampleInfo* track) { return track->si_SampleBytes == 4; }
int ElementsPerFrame(const SampleInfo* track) { return track->si_Channels == 2 ? 2 : 1; }

}  // namespace

EffectCreateInfo* InitOfflineFormat(EffectCreateInfo** record, int sampleRate,
                                    PlayListEntry* object) {
  if (!record) return nullptr;
  if (!*record) *record = new EffectCreateInfo();
  EffectCreateInfo* f = *record;
  f->modeBits = 0x20;  // offline: processed in place
  f->fillBufferFlag = 0;
  const bool floatOut = GetEngineFormatKind() == 7;
  f->channels = 2;
  f->blockBytes = kOfflineBlockFrames * (floatOut ? 8 : 4);
  f->minBlockBytes = f->blockBytes;
  f->sampleRate = sampleRate > 0 ? sampleRate
                  : object && object->ple_Project && object->ple_Project->pi_SampleRate > 0
                      ? object->ple_Project->pi_SampleRate
                      : 44100;
  f->channelMode = static_cast<uint8_t>(4 | 2 | (floatOut ? 1 : 0));
  f->threadKind = 0;
  return f;
}

int RenderObjectBlock(PlayListEntry* object, int64_t sourceFrame, void* buffer, int frames,
                      bool floatOutput) {
  if (!object || !object->ple_Sample || !buffer || frames <= 0) return -1;
  int count = 0;
  IAudioEffect** chains = GetObjectChainArray(object, &count);
  if (!chains || count < 1 || !chains[0]) return -1;
  SampleInfo* source = object->ple_Sample;
  const int k = ElementsPerFrame(source);
  VPointer* reader = CreateSamplePointer(source, sourceFrame * k, kVpRead, __FILE__, __LINE__, 1);
  if (!reader) return -1;
  // The source as an interleaved stereo block in the 16-bit scale; a mono
  // source feeds both channels.
  std::vector<float> v(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const float left = static_cast<float>(GetNextSample16(reader));
    const float right = k == 2 ? static_cast<float>(GetNextSample16(reader)) : left;
    v[static_cast<size_t>(2 * i)] = left;
    v[static_cast<size_t>(2 * i + 1)] = right;
  }
  FreeVPointer(reader, __FILE__, __LINE__);
  const int channelMode = 4 | 2 | (floatOutput ? 1 : 0);
  if (floatOutput) {
    auto* out = static_cast<float*>(buffer);
    for (size_t i = 0; i < v.size(); ++i) out[i] = v[i] / 32768.0f;
    for (int c = 0; c < count; ++c) ProcessInPlace(chains[c], out, frames * 8, channelMode);
  } else {
    auto* out = static_cast<int16_t*>(buffer);
    for (size_t i = 0; i < v.size(); ++i)
      out[i] = static_cast<int16_t>(std::clamp(std::lround(v[i]), -32768L, 32767L));
    for (int c = 0; c < count; ++c) ProcessInPlace(chains[c], out, frames * 4, channelMode);
  }
  return frames;
}

int RenderObjectChannel(ProjektInfo*, SampleInfo* track, PlayListEntry* object, int64_t first,
                        int64_t end) {
  if (!track || !object || end <= first) return 0;
  const int k = ElementsPerFrame(track);
  VPointer* writer =
      CreateSamplePointer(track, first * k, kVpRead | kVpWrite, __FILE__, __LINE__, 1);
  if (!writer) return 0;
  int count = 0;
  IAudioEffect** chains = GetObjectChainArray(object, &count);
  if (!object->ple_Sample || !chains || count < 1) {
    FreeVPointer(writer, __FILE__, __LINE__);
    return 0;
  }
  StartProgress(first, end, kEffectProgressText, 0, 0, 0);
  EffectCreateInfo* format = nullptr;
  InitOfflineFormat(&format, 0, object);
  const bool floatOut = (format->channelMode & 1) != 0;
  int inKind = 0, outKind = 0;
  GetObjectFormatKinds(object, &inKind, &outKind);
  for (int c = 0; c < count; ++c) {
    IAudioEffect* chain = chains[c];
    if (!chain) continue;
    chain->PropagateSampleFormats(false, inKind, GetEngineFormatKind());
    chain->ClearOptions(1024);
    chain->GlobalPlayStart(format);
    chain->LocalPlayStart(0);
  }
  const bool floatTrack = TrackIsFloat(track);
  std::vector<float> f(static_cast<size_t>(kOfflineBlockFrames) * 2);
  std::vector<int16_t> s(f.size());
  int64_t sourceFrame = object->ple_SourceStart;
  for (int64_t at = first; at < end;) {
    const int n = static_cast<int>(std::min<int64_t>(kOfflineBlockFrames, end - at));
    void* block = floatOut ? static_cast<void*>(f.data()) : static_cast<void*>(s.data());
    if (RenderObjectBlock(object, sourceFrame, block, n, floatOut) != n) break;
    for (int i = 0; i < n; ++i) {
      double left, right;
      if (floatOut) {
        left = f[static_cast<size_t>(2 * i)];
        right = f[static_cast<size_t>(2 * i + 1)];
      } else {
        left = s[static_cast<size_t>(2 * i)];
        right = s[static_cast<size_t>(2 * i + 1)];
      }
      // Float output in the track's scale: 32768 for integer tracks; 16-bit
      // output 2^-15 for float tracks.
      const double scale = floatOut ? (floatTrack ? 1.0 : 32768.0) : (floatTrack ? 1.0 / 32768 : 1.0);
      if (k == 2) {
        floatTrack ? PutNextSample(writer, left * scale) : PutNextSample16(writer, left * scale);
        floatTrack ? PutNextSample(writer, right * scale) : PutNextSample16(writer, right * scale);
      } else {
        const double mono = floatOut ? (left + right) * 0.5 : left;
        floatTrack ? PutNextSample(writer, mono * scale) : PutNextSample16(writer, mono * scale);
      }
    }
    at += n;
    sourceFrame += n;
    if (UpdateProgress(at, 1, 0)) break;  // the user stopped it
  }
  EndProgress();
  for (int c = 0; c < count; ++c)
    if (chains[c]) {
      chains[c]->LocalPlayStop();
      chains[c]->GlobalPlayStop();
    }
  delete format;
  FreeVPointer(writer, __FILE__, __LINE__);
  return 1;
}

int RenderObjectRange(ProjektInfo* wave, const RangeInfo* range, PlayListEntry* object, int whole,
                      double factor) {
  if (!wave || !object) return 0;
  int64_t first = 0, end = wave->pi_Length;
  if (!whole && range) {
    first = std::clamp<int64_t>(range->ri_Left, 0, wave->pi_Length);
    end = std::clamp<int64_t>(range->ri_Right, first, wave->pi_Length);
  }
  if (factor > 0.0 && std::fabs(factor - 1.0) > 1e-6)
    end = std::min<int64_t>(first + std::llround(static_cast<double>(end - first) * factor),
                            wave->pi_Length);
  int ok = 1;
  for (ListNode* n = ListFirst(&wave->pi_Samples); n; n = ListNext(n))
    if (!RenderObjectChannel(wave, reinterpret_cast<SampleInfo*>(n), object, first, end)) ok = 0;
  ++wave->pi_Changes;
  const EffectHostServices& s = effectHostServices();
  if (s.flushWaveProjectHeader) s.flushWaveProjectHeader(wave);
  if (s.redrawProject) s.redrawProject(wave);
  return ok;
}
