#include "engine/ObjectSource.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "DSP/Dither.h"
#include "core/PageCache.h"
#include "core/ProjectRecords.h"
#include "core/SampleFileIO.h"
#include "core/SampleReaderHooks.h"
#include "engine/ObjectRender.h"
#include "engine/OutputConversion.h"
#include "engine/TrackAudibility.h"

namespace {

std::atomic<const ObjectSourceServices*> gServices{nullptr};

constexpr uint32_t kSiSynth = 0x8000;
constexpr uint32_t kPiPlayModeReadWhileEdited = 0x800000;
constexpr int kChunkValues = 1024;
constexpr int kNestChunkFrames = 2048;

bool float16Target(int force16) {
  return force16 || MixFormat.load(std::memory_order_relaxed) == kMixFormat16;
}

void clearValues(void* dst, int index, int count, bool target16) {
  if (count <= 0) return;
  const size_t width = target16 ? 2 : 4;
  std::memset(static_cast<uint8_t*>(dst) + static_cast<size_t>(index) * width, 0,
              static_cast<size_t>(count) * width);
}

// 24-bit packed file data into the target format.
void convert24(const uint8_t* src, void* dst, int index, int count, bool target16) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = src + 3 * i;
    const int32_t v = static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (p[2] << 24)) >> 8;
    if (target16)
      static_cast<short*>(dst)[index + i] = static_cast<short>(v >> 8);
    else
      static_cast<float*>(dst)[index + i] = static_cast<float>(v / 8388608.0);
  }
}

// An object with a private reader (formats/ImportReaders.h) decodes
// through it, not through its source sample's reader.
int readDisk(PlayListEntry* object, SampleInfo* source, void* dst, int64_t position, int dstIndex,
             int count, bool target16) {
  const int width = FileBytesPerValue(source);
  if (width < 1 || width > 4) return 0;
  alignas(8) uint8_t raw[kChunkValues * 4];
  for (int done = 0; done < count;) {
    const int n = std::min(count - done, kChunkValues);
    const int bytes = n * width;
    int got = ReadObjectReaderBytes(object, source, raw, (position + done) * width, bytes);
    if (got < 0) got = ReadSampleFile(source, raw, (position + done) * width, bytes);
    if (got <= 0) return 0;
    if (got < bytes) std::memset(raw + got, 0, static_cast<size_t>(bytes - got));
    if (width == 3)
      convert24(raw, dst, dstIndex + done, n, target16);
    else
      ConvertSamplesToMixFormat(source, dst, raw, n, dstIndex + done, 0, width == 1,
                                target16 ? 1 : 0, target16 ? 0 : 1);
    done += n;
  }
  return 1;
}

int readRam(SampleInfo* source, void* dst, int64_t position, int dstIndex, int count,
            bool target16) {
  const int width = source->si_SampleBytes;
  if (width != 1 && width != 2 && width != 4) return 0;
  BlockEntry* block = FindBlockEntry(source, position);
  for (int done = 0; done < count;) {
    const int64_t at = position + done;
    if (!block || !block->be_Memory || at < block->be_Start || at >= block->be_End) return 0;
    const int n = static_cast<int>(std::min<int64_t>(count - done, block->be_End - at));
    ConvertSamplesToMixFormat(source, dst, block->be_Memory, n, dstIndex + done,
                              static_cast<int>(at - block->be_Start), 0, target16 ? 1 : 0,
                              target16 ? 0 : 1);
    done += n;
    if (done < count) {
      ListNode* next = ListNext(&block->be_Node);
      block = next ? reinterpret_cast<BlockEntry*>(next) : nullptr;
    }
  }
  return 1;
}

// Per-thread scratch of the nested renders, one per depth.
thread_local float t_nestScratch[kMaxArrangementNesting][2 * kNestChunkFrames];

int readNested(PlayUnit* unit, ObjectRenderContext* context, ProjektInfo* nested, float* dst,
               int64_t position, int samples) {
  std::memset(dst, 0, sizeof(float) * static_cast<size_t>(samples));
  bool refused = nested == context->project || context->depth + 1 >= kMaxArrangementNesting;
  for (int i = 0; i < context->depth && !refused; ++i) refused = context->outer[i] == nested;
  if (refused) {
    objectRenderStatus().nestingRefused.fetch_add(1, std::memory_order_relaxed);
    return 1;
  }
  ObjectRenderContext child;
  child.project = nested;
  child.playSpeed = 1.0;
  child.depth = context->depth + 1;
  std::copy(context->outer, context->outer + context->depth, child.outer);
  child.outer[context->depth] = context->project;
  float* scratch = t_nestScratch[child.depth];
  const int frames = samples / 2;
  const int64_t start = position / 2;
  for (int done = 0; done < frames;) {
    const int n = std::min(frames - done, kNestChunkFrames);
    for (ListNode* t = ListFirst(&nested->pi_Samples); t; t = ListNext(t)) {
      auto* track = reinterpret_cast<SampleInfo*>(t);
      if (IsTrackMuted(nested, track, -1)) continue;
      if (!RenderTrackObjects(unit, &child, track, scratch, dst, start + done, n, done, 0, nullptr))
        return 0;
    }
    done += n;
  }
  return 1;
}

// The instrument's piece; 16-bit output is widened in place for a float
// target.
int readSynth(ObjectRenderContext* context, PlayListEntry* object, SampleInfo* source, void* dst,
              int64_t position, int dstIndex, int samples, bool target16) {
  const ObjectSourceServices* s = gServices.load(std::memory_order_acquire);
  if (!s || !s->renderSynthBlock || !object) {
    clearValues(dst, dstIndex, samples, target16);
    objectRenderStatus().synthSilenced.fetch_add(1, std::memory_order_relaxed);
    return 1;
  }
  ProjektInfo* project = context->project;
  const int channels = source->si_Channels >= 2 ? 2 : 1;
  void* at = static_cast<uint8_t*>(dst) + static_cast<size_t>(dstIndex) * (target16 ? 2 : 4);
  const int rate = project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
  const int r = s->renderSynthBlock(project, source, object, at, samples, position / channels, rate,
                                    project->pi_Tempo);
  if (r < 0) return 0;
  if (r == 0 && !target16) {
    // Widen backwards in place: the 16-bit values lie in the first half.
    const short* in = static_cast<const short*>(at);
    float* out = static_cast<float*>(at);
    for (int i = samples - 1; i >= 0; --i) out[i] = in[i] / 32768.0f;
  }
  return 1;
}

}  // namespace

void SetObjectSourceServices(const ObjectSourceServices* services) {
  gServices.store(services, std::memory_order_release);
}

int ReadObjectSource(PlayUnit* unit, ObjectRenderContext* context, PlayListEntry* object,
                     SampleInfo* track, int samples, SampleInfo* source, void* dst,
                     int64_t position, int dstIndex, int force16) {
  if (!context || !context->project) return 0;
  if (samples <= 0) return 1;
  if (!source || !dst) return 0;
  const bool target16 = float16Target(force16);
  ProjektInfo* sourceProject = object ? object->ple_Project : nullptr;

  if (sourceProject && sourceProject->pi_Kind == kProjektKindVip) {
    if (target16) return 0;
    return readNested(unit, context, sourceProject, static_cast<float*>(dst) + dstIndex, position,
                      samples);
  }

  // Reverse: the piece mirrored about the source's (or the object's) end,
  // unless that would leave the source; read forwards, then reversed.
  const int channels = source->si_Channels >= 2 ? 2 : 1;
  bool reversed = false;
  if (object && (object->ple_Options & kPleOptionReverse)) {
    const int64_t startFrame = position / channels;
    const int64_t endFrame = (position + samples) / channels;
    const int64_t sourceFrames = source->si_Size / channels;
    const int64_t total = object->ple_ReverseEnd > 0 ? object->ple_ReverseEnd : sourceFrames;
    if (total >= endFrame && total - startFrame <= sourceFrames) {
      position = (total - endFrame) * channels;
      reversed = true;
    }
  }

  if (source->si_Flags & kSiSynth) {
    if (!readSynth(context, object, source, dst, position, dstIndex, samples, target16)) return 0;
    if (reversed) {
      uint8_t* base =
          static_cast<uint8_t*>(dst) + static_cast<size_t>(dstIndex) * (target16 ? 2 : 4);
      ReverseSamplesByFormat(target16 ? 0 : 16, base, samples / channels, channels);
    }
    return 1;
  }

  // Values before the start or past the end of the source are silence.
  int done = 0, end = samples;
  if (position < 0) {
    done = static_cast<int>(std::min<int64_t>(-position, samples));
    clearValues(dst, dstIndex, done, target16);
  }
  if (position + samples > source->si_Size) {
    end = static_cast<int>(std::clamp<int64_t>(source->si_Size - position, done, samples));
    clearValues(dst, dstIndex + end, samples - end, target16);
  }

  if (done < end) {
    const ObjectSourceServices* services = gServices.load(std::memory_order_acquire);
    if (source->si_Flags & kSiDisk) {
      const bool cached =
          context->project->pi_Kind == kProjektKindVip && services && services->readFromDiskCache &&
          services->readFromDiskCache(context->project, track, source, object,
                                      (position + done) / channels, end - done,
                                      static_cast<uint8_t*>(dst) +
                                          static_cast<size_t>(dstIndex + done) * (target16 ? 2 : 4),
                                      target16 ? 1 : 0);
      if (!cached && !readDisk(object, source, dst, position + done, dstIndex + done, end - done,
                                 target16))
        return 0;
    } else if (sourceProject && sourceProject->pi_EditLock &&
               !(context->project->pi_PlayMode & kPiPlayModeReadWhileEdited)) {
      clearValues(dst, dstIndex + done, end - done, target16);
    } else if (!readRam(source, dst, position + done, dstIndex + done, end - done, target16)) {
      return 0;
    }
  }

  if (reversed) {
    uint8_t* base = static_cast<uint8_t*>(dst) + static_cast<size_t>(dstIndex) * (target16 ? 2 : 4);
    ReverseSamplesByFormat(target16 ? 0 : 16, base, samples / channels, channels);
  }
  return 1;
}

const ObjectSourceServices* GetObjectSourceServices() { return gServices.load(std::memory_order_acquire); }
