#include "DSP/ProjectResample.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "core/Lists.h"
#include "core/PageCache.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SampleCursor.h"
#include "core/WaveHeader.h"

namespace {

SampleInfo* sampleAt(ProjektInfo* p, int index) {
  ListNode* n = ListFirst(&p->pi_Samples);
  for (int i = 0; n && i < index; ++i) n = ListNext(n);
  return reinterpret_cast<SampleInfo*>(n);
}

struct Cursor {
  VPointer* p = nullptr;
  ~Cursor() {
    if (p) FreeVPointer(p, __FILE__, __LINE__);
  }
};

}  // namespace

ProjektInfo* ResampleProject(ProjektInfo* project, const char* name, const char* folder, int,
                             int64_t length, int rate, int quality, int widthFlag, int) {
  if (!project || project->pi_Kind != kProjektKindWave || !name || !folder || rate <= 0)
    return nullptr;
  const int srcRate = project->pi_SampleRate;
  SampleInfo* first = sampleAt(project, 0);
  SampleInfo* second = sampleAt(project, 1);
  if (srcRate <= 0 || !first) return nullptr;
  if (length <= 0 || length > project->pi_Length) length = project->pi_Length;
  const bool interleaved = first->si_Channels == 2;
  const int channels = (interleaved || second) ? 2 : 1;
  const int bits = widthFlag == 16              ? 16
                   : first->si_SampleBytes == 4 ? 32
                   : first->si_SampleBytes == 1 ? 8
                                                : 16;
  const int64_t outFrames = static_cast<int64_t>(static_cast<double>(length) * rate / srcRate);

  NewProjektParams np;
  np.np_Kind = kProjektKindWave;
  np.np_Tracks = 1;
  np.np_Length = outFrames;
  np.np_Bits = bits;
  np.np_FileKind = 3;
  np.np_SampleFlags = kStorageNewFile | kSiWaveFile | kSiDisk | kSiRF64Handle |
                      (channels == 2 ? kSiStereo : kSiMono);
  np.np_SampleRate = rate;
  np.np_Tempo = project->pi_Tempo;
  np.np_TicksPerQuarter = project->pi_TicksPerQuarter;
  std::snprintf(np.np_SourceName, sizeof np.np_SourceName, "%s", name);
  np.np_Name = name;
  np.np_Folder = folder;
  np.np_Access = 4;
  ProjektInfo* copy = GlobalNewProjekt(&np);
  if (!copy) return nullptr;
  SampleInfo* out = sampleAt(copy, 0);

  static const int kFilter[5] = {32, 64, 128, 256, 1024};
  SwrContext* swr = nullptr;
  AVChannelLayout layout;
  av_channel_layout_default(&layout, channels);
  bool ok = out && swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, rate, &layout,
                                       AV_SAMPLE_FMT_FLT, srcRate, 0, nullptr) >= 0;
  if (ok) {
    av_opt_set_int(swr, "filter_size", kFilter[std::clamp(quality, 0, 4)], 0);
    ok = swr_init(swr) >= 0;
  }
  Cursor in0, in1, writeCursor;
  if (ok) {
    in0.p = CreateSamplePointer(first, 0, kVpRead, __FILE__, __LINE__, 0);
    if (!interleaved && second)
      in1.p = CreateSamplePointer(second, 0, kVpRead, __FILE__, __LINE__, 0);
    writeCursor.p = CreateSamplePointer(out, 0, kVpWrite, __FILE__, __LINE__, 0);
    ok = in0.p && writeCursor.p && (interleaved || !second || in1.p);
  }
  constexpr int kBlock = 4096;
  const int outCapacity = static_cast<int>(static_cast<double>(kBlock) * rate / srcRate) + 256;
  std::vector<float> src(static_cast<size_t>(kBlock) * channels),
      dst(static_cast<size_t>(outCapacity) * channels);
  int64_t written = 0;
  auto put = [&](int frames) {
    frames = static_cast<int>(std::min<int64_t>(frames, outFrames - written));
    for (int i = 0; i < frames * channels; ++i) PutNextSample16(writeCursor.p, dst[i] * 32768.0);
    written += std::max(frames, 0);
  };
  constexpr double k = 1.0 / 32768.0;
  for (int64_t done = 0; ok && done < length; done += kBlock) {
    const int n = static_cast<int>(std::min<int64_t>(kBlock, length - done));
    for (int f = 0; f < n; ++f) {
      if (channels == 1) {
        src[f] = static_cast<float>(GetNextSample16(in0.p) * k);
      } else if (interleaved) {
        src[2 * f] = static_cast<float>(GetNextSample16(in0.p) * k);
        src[2 * f + 1] = static_cast<float>(GetNextSample16(in0.p) * k);
      } else {
        src[2 * f] = static_cast<float>(GetNextSample16(in0.p) * k);
        src[2 * f + 1] = static_cast<float>(GetNextSample16(in1.p) * k);
      }
    }
    const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(src.data())};
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(dst.data())};
    const int got = swr_convert(swr, outPlanes, outCapacity, inPlanes, n);
    if (got < 0)
      ok = false;
    else
      put(got);
  }
  // The filter's delayed output, then silence up to the length.
  while (ok && written < outFrames) {
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(dst.data())};
    const int got = swr_convert(swr, outPlanes, outCapacity, nullptr, 0);
    if (got <= 0) break;
    put(got);
  }
  std::fill(dst.begin(), dst.end(), 0.0f);
  while (ok && written < outFrames) put(outCapacity);
  swr_free(&swr);
  if (writeCursor.p) {
    FreeVPointer(writeCursor.p, __FILE__, __LINE__);
    writeCursor.p = nullptr;
  }
  ok = ok && WriteAllPagesForSI(copy, out, 0) && SaveWaveHeader(out, copy, -1);
  if (!ok) {
    const std::string data = out && out->si_Extension ? out->si_Extension->se_Path : "";
    DeleteProjekt(copy);
    std::error_code ec;
    if (!data.empty()) std::filesystem::remove(data, ec);
    return nullptr;
  }
  return copy;
}
