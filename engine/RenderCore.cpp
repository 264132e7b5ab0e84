#include "engine/RenderCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DSP/Dither.h"
#include "DSP/SamplePrimitives.h"
#include "core/DeferredMessages.h"
#include "core/PageCache.h"
#include "core/ProjectRecords.h"
#include "core/SampleFileIO.h"
#include "core/ShellHooks.h"
#include "engine/DeviceFormats.h"
#include "engine/EngineServices.h"
#include "engine/OutputConversion.h"
#include "engine/PlayPosition.h"
#include "engine/PlaySpeed.h"
#include "engine/PlayUnit.h"
#include "platform/base/RealTime.h"

std::atomic<double> QuantisedPlaySpeed{1.0};

namespace {

// Values converted per step through the stack buffers.
constexpr int kChunkValues = 2048;
constexpr int kBufferSlack = 1000;

int deviceSampleBytes(int kind) {
  switch (kind) {
    case kSampleKind24:
      return 3;
    case kSampleKind32:
    case kSampleKindFloat:
      return 4;
    default:
      return 2;
  }
}

// The played channels [firstChannel, endChannel), at most two.
int playedChannels(PlayUnit* unit, SampleInfo** out) {
  int n = 0, index = 0;
  for (ListNode* node = ListFirst(&unit->project->pi_Samples); node && n < 2;
       node = ListNext(node), ++index) {
    if (index < unit->firstChannel) continue;
    if (index >= unit->endChannel) break;
    out[n++] = reinterpret_cast<SampleInfo*>(node);
  }
  return n;
}

int interleaveOf(const SampleInfo* channel) { return channel->si_Channels == 2 ? 2 : 1; }

void convert16(PlayUnit* unit, const int16_t* src, uint8_t* out, int n) {
  switch (unit->sampleKind) {
    case kSampleKind24:
      Pcm16To24(out, src, n);
      break;
    case kSampleKind32:
      Pcm16To32(reinterpret_cast<int32_t*>(out), src, n);
      break;
    case kSampleKindFloat:
      Convert16ToFloat(reinterpret_cast<float*>(out), src, n);
      break;
    default:
      std::memcpy(out, src, static_cast<size_t>(n) * 2);
      break;
  }
}

void convertFloat(PlayUnit* unit, const float* src, uint8_t* out, int n) {
  switch (unit->sampleKind) {
    case kSampleKind24:
      FloatTo24Dithered(out, src, n, 0);
      break;
    case kSampleKind32:
      FloatTo32Dithered(reinterpret_cast<int32_t*>(out), src, n, 0);
      break;
    case kSampleKindFloat:
      std::memcpy(out, src, static_cast<size_t>(n) * 4);
      break;
    default:
      ConvertFloatTo16Dithered(reinterpret_cast<short*>(out), src, n, unit->deviceDitherState[0],
                               unit->deviceDitherState[1], nullptr, 0);
      break;
  }
}

void convert24(PlayUnit* unit, const uint8_t* src, uint8_t* out, int n) {
  for (int i = 0; i < n; ++i) {
    const uint8_t* p = src + 3 * i;
    const int32_t v = static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (p[2] << 24)) >> 8;
    switch (unit->sampleKind) {
      case kSampleKind24:
        std::memcpy(out + 3 * i, p, 3);
        break;
      case kSampleKind32: {
        const int32_t w = static_cast<int32_t>(static_cast<uint32_t>(v) << 8);
        std::memcpy(out + 4 * i, &w, 4);
        break;
      }
      case kSampleKindFloat: {
        const float f = static_cast<float>(v) / 8388608.0f;
        std::memcpy(out + 4 * i, &f, 4);
        break;
      }
      default: {
        const int16_t s = static_cast<int16_t>(v >> 8);
        std::memcpy(out + 2 * i, &s, 2);
        break;
      }
    }
  }
}

// n values (n <= kChunkValues) of `width` bytes into the device kind at out.
void convertValues(PlayUnit* unit, const SampleInfo* channel, const uint8_t* src, int width,
                   bool unsigned8, uint8_t* out, int n) {
  const int bits = channel->si_Bits;
  if (width == 4) {
    if (reinterpret_cast<uintptr_t>(src) % alignof(float) == 0) {
      convertFloat(unit, reinterpret_cast<const float*>(src), out, n);
    } else {
      alignas(float) float aligned[kChunkValues];
      std::memcpy(aligned, src, static_cast<size_t>(n) * 4);
      convertFloat(unit, aligned, out, n);
    }
    return;
  }
  if (width == 3) {
    convert24(unit, src, out, n);
    return;
  }
  if (width == 2 && (bits <= 0 || bits >= 16) &&
      reinterpret_cast<uintptr_t>(src) % alignof(int16_t) == 0) {
    convert16(unit, reinterpret_cast<const int16_t*>(src), out, n);
    return;
  }
  alignas(int16_t) int16_t wide[kChunkValues];
  if (width == 1) {
    const int shift = 16 - std::clamp(bits, 1, 8);
    for (int i = 0; i < n; ++i) {
      const int x = unsigned8 ? static_cast<int>(src[i]) - 128 : static_cast<int8_t>(src[i]);
      wide[i] = static_cast<int16_t>(x * (1 << shift));
    }
  } else {
    std::memcpy(wide, src, static_cast<size_t>(n) * 2);
    if (bits > 0 && bits < 16)
      for (int i = 0; i < n; ++i)
        wide[i] = static_cast<int16_t>(static_cast<uint16_t>(wide[i]) << (16 - bits));
  }
  convert16(unit, wide, out, n);
}

uint8_t* stagingAt(PlayUnit* unit, int k, int frame, int interleave) {
  return unit->channelBuffers[k] +
         static_cast<size_t>(frame) * interleave * static_cast<size_t>(unit->bytesPerSample);
}

void postResampleDiagnostic(int consumed, int produced) {
  WindowHandle frame = shellHook().MainFrame();
  if (!frame) return;
  static char text[64];
  std::snprintf(text, sizeof text, "%ld %ld ", static_cast<long>(consumed),
                static_cast<long>(produced));
  PostMessageDeferred(frame, kStatusTextMessage, 0, reinterpret_cast<intptr_t>(text));
}

// Rate conversion of one block. The unit reads every block afresh from its
// read position, so output frame f lies at phase + f x step from the block's
// first frame, between frames i and i + 1 (both held at the last frame
// read). The block resampler starts one step early on the first frame; the
// outputs that would reach past the last frame repeat it. Returns the
// frames consumed and leaves the phase of the next block's first output.
int resampleUnitBlock(PlayUnit* unit, int* phase, uint8_t* out, const uint8_t* in, int frames,
                      double ratio) {
  const int fpb = unit->framesPerBuffer;
  const int channels = unit->channels;
  const int64_t step = static_cast<int64_t>(ratio * 65536.0);
  const int64_t start = *phase;
  const int64_t end = start + fpb * step;
  *phase = static_cast<int>(end & 0xFFFF);
  if (frames <= 0 || channels < 1) return static_cast<int>(end >> 16);
  const int last = frames - 1;
  // Outputs 0 ... interpolated - 1 have both neighbours inside the block.
  int64_t interpolated = step > 0   ? ((int64_t{last} << 16) - start + step - 1) / step
                         : last > 0 ? fpb
                                    : 0;
  interpolated = std::clamp<int64_t>(interpolated, 0, fpb);
  const size_t frameBytes = static_cast<size_t>(unit->bytesPerSample) * channels;
  if (interpolated > 0) {
    ResampleEngineState engine;
    switch (unit->sampleKind) {
      case kSampleKind24:
        engine.formatCode = kResampleFormat24;
        break;
      case kSampleKind32:
        engine.formatCode = kResampleFormat32;
        break;
      case kSampleKindFloat:
        engine.formatCode = kResampleFormatFloat;
        break;
      default:
        engine.formatCode = kResampleFormat16;
        break;
    }
    LinearResampleState& s = engine.formatCode == kResampleFormat16 ? engine.state16 : engine.state;
    s.phase = static_cast<int32_t>(start - step);
    for (int c = 0; c < channels && c < 2; ++c) {
      const uint8_t* p = in + c * static_cast<size_t>(unit->bytesPerSample);
      int32_t v = 0;
      float f = 0.0f;
      switch (unit->sampleKind) {
        case kSampleKind24:
          v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | uint32_t{p[1]} << 16 |
                                   uint32_t{p[2]} << 24) >>
              8;
          break;
        case kSampleKind32:
          std::memcpy(&v, p, 4);
          break;
        case kSampleKindFloat:
          std::memcpy(&f, p, 4);
          break;
        default: {
          int16_t w;
          std::memcpy(&w, p, 2);
          v = w;
          break;
        }
      }
      (c ? s.previousRight : s.previousLeft) = v;
      (c ? s.previousRightFloat : s.previousLeftFloat) = f;
    }
    ResampleBlockLinear(&engine, out, in + frameBytes, static_cast<int>(2 * interpolated), ratio,
                        channels);
  }
  for (int64_t f = interpolated; f < fpb; ++f)
    std::memcpy(out + f * frameBytes, in + last * frameBytes, frameBytes);
  return static_cast<int>(end >> 16);
}

void foldToMono(PlayUnit* unit, uint8_t* buffer, int frames) {
  switch (unit->sampleKind) {
    case kSampleKind24:
      FoldToMono24(buffer, frames);
      break;
    case kSampleKind32:
      FoldToMono32(reinterpret_cast<int*>(buffer), frames);
      break;
    case kSampleKindFloat:
      FoldToMonoFloat(reinterpret_cast<float*>(buffer), frames);
      break;
    default:
      MixStereoToMono16(reinterpret_cast<short*>(buffer), frames * 2);
      break;
  }
}

void meter(PlayUnit* unit, SampleInfo** played, int count) {
  auto add = engineServices().addPeakPosition;
  if (!add || count == 0) return;
  const int isFloat = unit->sampleKind == kSampleKindFloat;
  int left = 0, right = 0;
  if (count == 2 && interleaveOf(played[0]) == 1) {
    int unused = 0;
    MeasureBufferPeak(unit->channelBuffers[0], unit->framesToRender, unit->bitsPerSample, isFloat,
                      1, &left, &unused);
    MeasureBufferPeak(unit->channelBuffers[1], unit->framesToRender, unit->bitsPerSample, isFloat,
                      1, &right, &unused);
  } else {
    MeasureBufferPeak(unit->channelBuffers[0], unit->framesToRender, unit->bitsPerSample, isFloat,
                      interleaveOf(played[0]), &left, &right);
  }
  add(unit, left, right, unit->outputCounter);
}

}  // namespace

int ReadChannelSamples(PlayUnit* unit, int values, SampleInfo* channel, void* dst, int64_t position,
                       int dstOffset) {
  if (!unit || !unit->project) return 0;
  if (values <= 0) return 1;
  if (!channel || !dst) return 0;
  const int outBytes = unit->bytesPerSample;
  auto* out = static_cast<uint8_t*>(dst) + static_cast<size_t>(dstOffset) * outBytes;
  auto silence = [&](int from, int n) {
    std::memset(out + static_cast<size_t>(from) * outBytes, 0, static_cast<size_t>(n) * outBytes);
  };
  if (channel->si_Flags & kSiNoData) {
    silence(0, values);
    return 1;
  }
  // Values before the start or past the end of the sample are silence.
  int done = 0;
  if (position < 0) {
    done = static_cast<int>(std::min<int64_t>(-position, values));
    silence(0, done);
  }
  const int64_t size = channel->si_Size;
  int end = values;
  if (position + values > size) {
    end = static_cast<int>(std::clamp<int64_t>(size - position, done, values));
    silence(end, values - end);
  }

  if (channel->si_Flags & kSiDisk) {
    const int width = FileBytesPerValue(channel);
    if (width < 1 || width > 4) return 0;
    alignas(8) uint8_t raw[kChunkValues * 4];
    while (done < end) {
      const int n = std::min(end - done, kChunkValues);
      const int bytes = n * width;
      const int got = ReadSampleFile(channel, raw, (position + done) * width, bytes);
      if (got <= 0) return 0;
      if (got < bytes) std::memset(raw + got, 0, static_cast<size_t>(bytes - got));
      convertValues(unit, channel, raw, width, true, out + static_cast<size_t>(done) * outBytes, n);
      done += n;
    }
    return 1;
  }

  ProjektInfo* p = unit->project;
  if (p->pi_EditLock && !(p->pi_PlayMode & kPiPlayModeReadWhileEdited)) {
    silence(done, end - done);
    return 1;
  }
  const int width = channel->si_SampleBytes;
  if (width != 1 && width != 2 && width != 4) return 0;
  BlockEntry* block = done < end ? FindBlockEntry(channel, position + done) : nullptr;
  while (done < end) {
    const int64_t at = position + done;
    if (!block || !block->be_Memory || at < block->be_Start || at >= block->be_End) return 0;
    const int n = static_cast<int>(
        std::min<int64_t>({end - done, block->be_End - at, int64_t{kChunkValues}}));
    const uint8_t* src = block->be_Memory + (at - block->be_Start) * width;
    convertValues(unit, channel, src, width, false, out + static_cast<size_t>(done) * outBytes, n);
    done += n;
    if (done < end && at + n >= block->be_End) {
      ListNode* next = ListNext(&block->be_Node);
      block = next ? reinterpret_cast<BlockEntry*>(next) : nullptr;
    }
  }
  return 1;
}

int ReadUnitChannels(PlayUnit* unit, int frames) {
  if (!unit || !unit->project) return 0;
  if (frames <= 0) return 1;
  SampleInfo* played[2];
  const int count = playedChannels(unit, played);
  for (int k = 0; k < count; ++k) {
    const int ilv = interleaveOf(played[k]);
    if (!ReadChannelSamples(unit, frames * ilv, played[k], unit->channelBuffers[k],
                            unit->readPosition * ilv, unit->renderedFrames * ilv))
      return 0;
  }
  unit->renderedFrames += frames;
  return 1;
}

void FillUnitSilence(PlayUnit* unit, int frames) {
  if (!unit || !unit->project || frames <= 0) return;
  SampleInfo* played[2];
  const int count = playedChannels(unit, played);
  for (int k = 0; k < count; ++k) {
    const int ilv = interleaveOf(played[k]);
    std::memset(stagingAt(unit, k, unit->renderedFrames, ilv), 0,
                static_cast<size_t>(frames) * ilv * unit->bytesPerSample);
  }
  unit->renderedFrames += frames;
}

void RepeatUnitFrames(PlayUnit* unit, int frames, int from, int to) {
  if (!unit || !unit->project || frames <= 0) return;
  SampleInfo* played[2];
  const int count = playedChannels(unit, played);
  for (int k = 0; k < count; ++k) {
    const int ilv = interleaveOf(played[k]);
    const size_t frameBytes = static_cast<size_t>(ilv) * unit->bytesPerSample;
    for (int i = 0; i < frames; ++i)
      std::memcpy(stagingAt(unit, k, to + i, ilv), stagingAt(unit, k, from + i, ilv), frameBytes);
  }
}

void RepeatUnitFramesBackward(PlayUnit* unit, int frames, int from, int to) {
  if (!unit || !unit->project || frames <= 0) return;
  SampleInfo* played[2];
  const int count = playedChannels(unit, played);
  for (int k = 0; k < count; ++k) {
    const int ilv = interleaveOf(played[k]);
    const size_t frameBytes = static_cast<size_t>(ilv) * unit->bytesPerSample;
    for (int i = frames - 1; i >= 0; --i)
      std::memcpy(stagingAt(unit, k, to + i, ilv), stagingAt(unit, k, from + i, ilv), frameBytes);
  }
}

int ReadWaveForward(PlayUnit* unit, int meterSlot, void* dst) {
  (void)meterSlot;
  if (!unit || !unit->project || !dst) return 0;
  const int total = unit->framesToRender;
  for (;;) {
    if (unit->endState) {
      FillUnitSilence(unit, total - unit->renderedFrames);
      return 1;
    }
    const int want = total - unit->renderedFrames;
    const int64_t toEnd = std::max<int64_t>(unit->loopEnd - unit->readPosition, 0);
    if (want < toEnd) {
      if (!ReadUnitChannels(unit, want)) return 0;
      LogPlayPosition(unit, unit->readPosition, want, 0);
      unit->readPosition += want;
      return 2;
    }
    if (toEnd > 0) {
      if (!ReadUnitChannels(unit, static_cast<int>(toEnd))) return 0;
      LogPlayPosition(unit, unit->readPosition, static_cast<int>(toEnd), 0);
      unit->readPosition += toEnd;
    }
    if (unit->playFlags & kPlayRegionChanged) {
      unit->playFlags &= ~kPlayRegionChanged;
      if (!SyncUnitRegion(unit, nullptr)) return 0;
    }
    if (unit->playFlags & kPlayRestart) {
      unit->readPosition = -1;
      unit->playFlags = kPlayFromStart;
      if (!SyncUnitRegion(unit, nullptr)) return 0;
      continue;
    }
    const int rest = want - static_cast<int>(toEnd);
    if (unit->playFlags & kPlayOnceMask) {
      PlaybackEndReached.store(1);
      unit->endState = 1;
      FillUnitSilence(unit, rest);
      return 1;
    }
    unit->readPosition = unit->loopStart;
    const int64_t len = unit->loopEnd - unit->loopStart;
    if (len <= 0) {
      FillUnitSilence(unit, rest);
      return 0;
    }
    if (rest >= len) {
      const int pass = static_cast<int>(len);
      if (!ReadUnitChannels(unit, pass)) return 0;
      RepeatUnitFrames(unit, rest - pass, unit->renderedFrames - pass, unit->renderedFrames);
      unit->renderedFrames += rest - pass;
      LogPlayPosition(unit, unit->loopStart, rest, 0);
      unit->readPosition = unit->loopStart + rest % len;
    } else {
      if (!ReadUnitChannels(unit, rest)) return 0;
      LogPlayPosition(unit, unit->loopStart, rest, 0);
      unit->readPosition += rest;
    }
    return 1;
  }
}

int ReadWaveBackward(PlayUnit* unit, int meterSlot, void* dst) {
  (void)meterSlot;
  if (!unit || !unit->project || !dst) return 0;
  const int total = unit->framesToRender;
  unit->renderedFrames = 0;
  if (unit->endState) {
    FillUnitSilence(unit, total);
    return 1;
  }
  const int64_t avail = std::max<int64_t>(unit->readPosition - unit->loopStart, 0);
  if (avail >= total) {
    LogPlayPosition(unit, unit->readPosition, total, 0);
    unit->readPosition -= total;
    return ReadUnitChannels(unit, total) ? 2 : 0;
  }
  LogPlayPosition(unit, unit->readPosition, static_cast<int>(avail), 0);
  unit->readPosition = unit->loopStart;
  const int rest = total - static_cast<int>(avail);
  unit->renderedFrames = rest;
  if (!ReadUnitChannels(unit, static_cast<int>(avail))) return 0;
  unit->renderedFrames = 0;
  if (unit->playFlags & kPlayReverseStops) {
    unit->endState = 1;
    FillUnitSilence(unit, rest);
    return 1;
  }
  const int64_t len = unit->loopEnd - unit->loopStart;
  if (len <= 0) {
    FillUnitSilence(unit, rest);
    return 0;
  }
  if (rest >= len) {
    const int pass = static_cast<int>(len);
    unit->renderedFrames = rest - pass;
    unit->readPosition = unit->loopStart;
    if (!ReadUnitChannels(unit, pass)) return 0;
    RepeatUnitFramesBackward(unit, rest - pass, pass, 0);
    LogPlayPosition(unit, unit->loopEnd, rest, 0);
    unit->readPosition = unit->loopEnd - rest % len;
  } else {
    LogPlayPosition(unit, unit->loopEnd, rest, 0);
    unit->readPosition = unit->loopEnd - rest;
    if (!ReadUnitChannels(unit, rest)) return 0;
  }
  unit->renderedFrames = total;
  if (unit->playFlags & kPlayRegionChanged) {
    unit->playFlags &= ~kPlayRegionChanged;
    if (!SyncUnitRegion(unit, nullptr)) return 0;
  }
  return 1;
}

void SilenceUnitChannel(ProjektInfo* project, PlayUnit* unit, void* buffer) {
  if (!project || !unit) return;
  const uint32_t mode = project->pi_OutputMode;
  if (!(mode & (kPiOutputSilenceSecond | kPiOutputSilenceFirst))) return;
  const int second = (mode & kPiOutputSilenceSecond) ? 1 : 0;
  const size_t bytes = static_cast<size_t>(deviceSampleBytes(unit->sampleKind));
  const int frames = std::max(unit->framesPerBuffer, unit->framesToRender);
  SampleInfo* played[2] = {};
  const int count = unit->project ? playedChannels(unit, played) : 0;
  if (!buffer && count == 1 && interleaveOf(played[0]) == 1) return;  // one mono channel
  if (!buffer && count == 2 && interleaveOf(played[0]) == 1) {
    // Two mono staging buffers: the silenced channel is a whole buffer.
    std::memset(unit->channelBuffers[second], 0, static_cast<size_t>(frames) * bytes);
    return;
  }
  auto* p = static_cast<uint8_t*>(buffer ? buffer : unit->channelBuffers[0]);
  if (!p) return;
  for (int f = 0; f < frames; ++f)
    std::memset(p + (2 * static_cast<size_t>(f) + second) * bytes, 0, bytes);
}

void ConvertMixToDevice(PlayUnit* unit, int sampleKind, void* dst, const void* mix, int frames) {
  if (!unit || !dst || !mix || frames <= 0) return;
  const int count = frames * 2;
  if (MixFormat.load(std::memory_order_relaxed) == kMixFormat16) {
    Copy16(static_cast<short*>(dst), static_cast<const short*>(mix), count);
    return;
  }
  const auto* f = static_cast<const float*>(mix);
  switch (sampleKind) {
    case kSampleKind16:
      ConvertFloatTo16Dithered(static_cast<short*>(dst), f, count, unit->deviceDitherState[0],
                               unit->deviceDitherState[1], &unit->ditherSilenceState, 0);
      break;
    case kSampleKind24:
      FloatTo24Dithered(static_cast<unsigned char*>(dst), f, count, 0);
      break;
    case kSampleKind32:
      FloatTo32Dithered(static_cast<int32_t*>(dst), f, count, 0);
      break;
    case kSampleKindFloat:
      std::memcpy(dst, mix, static_cast<size_t>(frames) * 8);
      break;
    default:
      break;
  }
}

#if defined(CORVADYNE_RTSAN)
// The real-time sanitizer tree's check of itself (scripts/rtsan.sh): with
// CORVADYNE_RTSAN_PROBE=malloc in the environment every render allocates,
// and the run has to fail.
namespace {
const bool kRenderAllocationProbe = [] {
  const char* value = std::getenv("CORVADYNE_RTSAN_PROBE");
  return value && std::strcmp(value, "malloc") == 0;
}();
}  // namespace
#endif

int RenderUnitBuffer(PlayUnit* unit, int convert, int meterSlot, int reserved, int floatOutput) CORVADYNE_NONBLOCKING {
#if defined(CORVADYNE_RTSAN)
  if (kRenderAllocationProbe) {
    void* volatile block = std::malloc(64);
    std::free(block);
  }
#endif
  if (!unit || !unit->project) return 0;
  ProjektInfo* p = unit->project;
  unit->framesToRender = unit->framesPerBuffer;
  unit->renderedFrames = 0;
  const int buffers = std::clamp(unit->bufferCount, 1, kMaxUnitBuffers);
  unit->ringIndex = unit->ringIndex + 1 >= buffers || unit->ringIndex < 0 ? 0 : unit->ringIndex + 1;
  const int64_t remembered = unit->readPosition;

  if (p->pi_Kind == kProjektKindVip) return RenderVipBuffer(unit, meterSlot, reserved, floatOutput);
  if (p->pi_Kind != kProjektKindWave) return 0;

  EngineServices& services = engineServices();
  if (services.resetVisualisationQueue) services.resetVisualisationQueue(meterSlot);
  if (meterSlot >= 0 && services.resetBufferPeaks) services.resetBufferPeaks(unit, meterSlot);

  SampleInfo* played[2];
  const int count = playedChannels(unit, played);
  uint8_t* ring = unit->ringBuffers[unit->ringIndex];
  const int fpb = unit->framesPerBuffer;
  const int bps = unit->bytesPerSample;
  if (count == 0 || !ring || fpb <= 0 || bps != deviceSampleBytes(unit->sampleKind)) return 0;

  // The largest frame count the staging buffers and the speed scratch hold
  // (both are allocated with kBufferSlack bytes beyond their sizes).
  int64_t capacity =
      (int64_t{4} * unit->bufferBytes + kBufferSlack) / (int64_t{unit->channels} * bps);
  for (int k = 0; k < count; ++k) {
    if (!unit->channelBuffers[k] || unit->channelBufferBytes[k] <= 0) return 0;
    capacity = std::min<int64_t>(capacity, (unit->channelBufferBytes[k] + kBufferSlack) /
                                               (int64_t{interleaveOf(played[k])} * bps));
  }
  if (capacity < fpb) return 0;

  const int64_t speed16 = static_cast<int64_t>(GetPlaySpeed(0) * 65536.0);
  const double speed = static_cast<double>(speed16) / 65536.0;
  QuantisedPlaySpeed.store(speed, std::memory_order_relaxed);
  double magnitude = std::fabs(speed);
  const bool unity = magnitude >= 0.99999 && magnitude <= 1.00001;
  int* phase = unit->sampleKind == kSampleKind16 ? &unit->speedFraction16 : &unit->speedFraction;
  uint8_t* dst = ring;
  if (!unity) {
    if (!unit->speedScratch) return 0;
    int64_t s16 = static_cast<int64_t>(magnitude * 65536.0);
    // Speeds beyond what the buffers hold play at the fastest that fits.
    const int64_t fastest = ((capacity - 1) * 65536 - *phase) / fpb;
    if (s16 > fastest) {
      s16 = fastest;
      magnitude = static_cast<double>(s16) / 65536.0;
    }
    unit->framesToRender = static_cast<int>((int64_t{fpb} * s16 + *phase) / 65536) + 1;
    dst = unit->speedScratch;
  }

  const bool reverse = (p->pi_PlayMode & kPiPlayModeReverse) != 0;
  const int result =
      reverse ? ReadWaveBackward(unit, meterSlot, dst) : ReadWaveForward(unit, meterSlot, dst);
  if (!result) return 0;
  SilenceUnitChannel(p, unit, nullptr);
  meter(unit, played, count);

  if (convert) {
    const int frames = unit->framesToRender;
    const int ilv0 = interleaveOf(played[0]);
    if (count == 2 && ilv0 == 1) {
      switch (unit->sampleKind) {
        case kSampleKind24:
          Interleave24(unit->channelBuffers[0], unit->channelBuffers[1], dst, frames);
          break;
        case kSampleKind32:
        case kSampleKindFloat:
          Interleave32(reinterpret_cast<const int32_t*>(unit->channelBuffers[0]),
                       reinterpret_cast<const int32_t*>(unit->channelBuffers[1]),
                       reinterpret_cast<int32_t*>(dst), frames);
          break;
        default:
          InterleaveMonoPair16(reinterpret_cast<const short*>(unit->channelBuffers[0]),
                               reinterpret_cast<const short*>(unit->channelBuffers[1]),
                               reinterpret_cast<short*>(dst), frames * 2);
          break;
      }
    } else if (ilv0 == 1 && unit->channels == 2) {
      // A mono channel on a stereo device sounds on both sides.
      const size_t b = static_cast<size_t>(bps);
      for (int f = 0; f < frames; ++f) {
        std::memcpy(dst + (2 * f) * b, unit->channelBuffers[0] + f * b, b);
        std::memcpy(dst + (2 * f + 1) * b, unit->channelBuffers[0] + f * b, b);
      }
    } else {
      std::memcpy(dst, unit->channelBuffers[0], static_cast<size_t>(frames) * ilv0 * bps);
    }
    if (reverse) ReverseSamplesByFormat(unit->sampleKind, dst, frames, unit->channels);
    if (!unity) {
      const int consumed = resampleUnitBlock(unit, phase, ring, dst, frames, magnitude);
      if (result == 2) unit->readPosition = reverse ? remembered - consumed : remembered + consumed;
      if (consumed + 1 != frames) postResampleDiagnostic(consumed, frames);
    }
    if ((p->pi_OutputMode & kPiOutputMonoFold) && unit->channels == 2) foldToMono(unit, ring, fpb);
  }
  return 1;
}
