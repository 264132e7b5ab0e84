#include "record/RecordDataPath.h"


#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "DSP/SamplePrimitives.h"
#include "core/ProjectRecords.h"
#include "core/SampleCursor.h"
#include "core/SampleStore.h"
#include "core/Settings.h"
#include "core/ShellHooks.h"
#include "platform/base/Time.h"
#include "record/RecordCacheWriter.h"
#include "record/RecordState.h"
#include "record/RecordUnit.h"
#include "record/SampleConverters.h"
#include "record/TakeFile.h"

namespace {

constexpr float kFloatPeakScale = 32512.0f;
constexpr uint32_t kFlags3LiveTakesOff = 0x10000000;
constexpr uint32_t kFlags3SilenceStop = 0x80000;
constexpr uint32_t kProjectLengthPending = 0x20000000;

std::atomic<int (*)()> g_multitrackQuery{nullptr};
uint32_t g_lastCpuMeasure = 0;
uint32_t g_lastForcedUpdate = 0;
bool g_forceUpdateLogged = false;

void logLine(const char* text, bool header = false) {
  shellHook().WriteLogEntry(text, header, nullptr, nullptr);
}

bool minMaxKind(const SampleInfo* sample) {
  return sample && sample->si_Overview && (sample->si_Overview->si_Flags & kOverviewMinMax);
}

int peak16(int maximum, int minimum) {
  if (minimum == -32768) minimum = -32767;
  return std::max(maximum, -minimum);
}

using Kernel = void (*)(LinearResampleState*, int, int);

// Rate adaptation over the carried frames and the new input: f is the frame
// size, mono16 whether the kernel counts output samples (16-bit mono).
uint8_t* adaptRate(InputDeviceEntry* unit, RecordBufferRecord* record, int* outBytes, int f,
                   Kernel kernel, bool mono16) {
  const int inBytes =
      record->header ? static_cast<int>(record->header->dwBytesRecorded) : unit->bufferBytes;
  uint8_t* src = unit->ru_RateBuf[1];
  uint8_t* dst = unit->ru_RateBuf[0];
  *outBytes = 0;
  if (!src || !dst || !record->data || inBytes < 0 || inBytes > unit->bufferBytes) return dst;
  const int carry = std::clamp(unit->ru_CarryFrames, 0, 3);
  std::memcpy(src, unit->ru_Carry, static_cast<size_t>(carry * f));
  std::memcpy(src + carry * f, record->data, static_cast<size_t>(inBytes));
  const int totalFrames = (inBytes + carry * f) / f;
  // At most two input frames per output: the carry holds three frames.
  const int step = static_cast<int>(std::min(RecordRateRatio, kMaxRecordRateRatio) * 65536.0);
  // As many outputs as leave the frame after the last consumed one inside
  // the input (the kernel interpolates towards it).
  int64_t outFrames = 0;
  if (totalFrames > 1 && step > 0)
    outFrames = (static_cast<int64_t>(totalFrames - 1) * 65536 - unit->ru_RatePhase) / step;
  outFrames = std::clamp<int64_t>(outFrames, 0, (unit->bufferBytes * 2) / f);
  LinearResampleState s;
  s.source = src;
  s.destination = dst;
  s.phase = unit->ru_RatePhase;
  s.previousLeft = unit->ru_RatePrev[0];
  s.previousRight = unit->ru_RatePrev[1];
  if (outFrames > 0) kernel(&s, static_cast<int>(mono16 ? outFrames : outFrames * 2), step);
  const int consumed = static_cast<int>((static_cast<const uint8_t*>(s.source) - src) / f);
  int rest = totalFrames - consumed;
  if (rest > 3) rest = 3;  // a ratio above 2 cannot keep more
  if (rest < 0) rest = 0;
  std::memcpy(unit->ru_Carry, src + (totalFrames - rest) * f, static_cast<size_t>(rest * f));
  unit->ru_CarryFrames = rest;
  unit->ru_RatePhase = s.phase;
  unit->ru_RatePrev[0] = s.previousLeft;
  unit->ru_RatePrev[1] = s.previousRight;
  *outBytes = static_cast<int>(outFrames) * f;
  return dst;
}

// The adaptation that matches the unit's format; times it into RecordCpuTime.
const uint8_t* adaptForUnit(InputDeviceEntry* unit, RecordBufferRecord* record, int* bytes,
                            bool stereo) {
  const uint32_t start = plat::tickCountMs();
  uint8_t* out;
  switch (unit->ru_Format) {
    case kRuFormat24:
      out = stereo ? AdaptRate24Stereo(unit, record, bytes) : AdaptRate24Mono(unit, record, bytes);
      break;
    case kRuFormat32:
      out = stereo ? AdaptRate32Stereo(unit, record, bytes) : AdaptRate32Mono(unit, record, bytes);
      break;
    default:
      out = stereo ? AdaptRate16Stereo(unit, record, bytes) : AdaptRate16Mono(unit, record, bytes);
      break;
  }
  const uint32_t now = plat::tickCountMs();
  RecordCpuTime += static_cast<int32_t>(now - start);
  if (unit->clockMaster) {
    if (g_lastCpuMeasure == 0) g_lastCpuMeasure = start;
    const uint32_t elapsed = now - g_lastCpuMeasure;
    if (elapsed > 1000) {
      RecordCpuLoad = static_cast<int32_t>(static_cast<int64_t>(RecordCpuTime) * 100 / elapsed);
      RecordCpuTime = 0;
      g_lastCpuMeasure = now;
    }
  }
  return out;
}

// Stores one target's data: disk (record cache or direct) and/or memory.
int storeTarget(InputDeviceEntry* unit, int k, const uint8_t* data, int bytes) {
  SampleInfo* sample = unit->ru_SI[k];
  if (unit->ru_Flags & kRuRecordToDisk) {
    if (UsesRecordCache()) {
      if (!AddToRecordCache(unit, sample, data, bytes, unit->ru_FilePos[k])) return 0;
    } else {
      TakeFile* take = TakeOfSample(sample);
      const int64_t written = take ? WriteTakeDirect(take, data, bytes, unit->ru_FilePos[k]) : 0;
      if (written < bytes) {
        LogRecordWriteError(sample, bytes, static_cast<int>(written));
        return 0;
      }
    }
  }
  if (unit->ru_Flags & kRuRecordToMemory)
    WriteRecordToMemory(sample, data, bytes, unit->ru_FilePos[k]);
  return 1;
}

// Grows target k's sample to what was stored (or, through the cache, to
// what reached the file) and its project's length.
void growTarget(InputDeviceEntry* unit, int k) {
  SampleInfo* sample = unit->ru_SI[k];
  if (!sample) return;
  int64_t newSize = unit->ru_WritePos[k];
  if (UsesRecordCache())
    if (SampleRecordInfo* info = GetRecordInfo(sample))
      newSize = info->writtenFrames.load() * std::max(1, sample->si_Channels);
  if (newSize > sample->si_Size) {
    sample->si_Size = newSize;
    if (ProjektInfo* p = unit->ru_TargetProject[k]) {
      p->pi_Length = newSize / std::max(1, sample->si_Channels);
      p->pi_State &= ~kProjectLengthPending;
    }
  }
}

}  // namespace

bool RecordRateNeedsAdaptation(double ratio) {
  return (ratio < 0.99999 || ratio > 1.00001) && ratio > 0.49999;
}

uint8_t* AdaptRate16Mono(InputDeviceEntry* u, RecordBufferRecord* r, int* out) {
  return adaptRate(u, r, out, 2, ResampleLinear16Mono, true);
}
uint8_t* AdaptRate16Stereo(InputDeviceEntry* u, RecordBufferRecord* r, int* out) {
  return adaptRate(u, r, out, 4, ResampleLinear16Stereo, false);
}
uint8_t* AdaptRate24Mono(InputDeviceEntry* u, RecordBufferRecord* r, int* out) {
  return adaptRate(u, r, out, 3, ResampleLinear24Mono, false);
}
uint8_t* AdaptRate24Stereo(InputDeviceEntry* u, RecordBufferRecord* r, int* out) {
  return adaptRate(u, r, out, 6, ResampleLinear24Stereo, false);
}
uint8_t* AdaptRate32Mono(InputDeviceEntry* u, RecordBufferRecord* r, int* out) {
  return adaptRate(u, r, out, 4, ResampleLinear32Mono, false);
}
uint8_t* AdaptRate32Stereo(InputDeviceEntry* u, RecordBufferRecord* r, int* out) {
  return adaptRate(u, r, out, 8, ResampleLinear32Stereo, false);
}

void SplitStereo16(const uint8_t* in, uint8_t* outLeft, uint8_t* outRight, int bytes) {
  const int frames = bytes / 4;
  for (int i = 0; i < frames; ++i) {
    std::memcpy(outLeft + 2 * i, in + 4 * i, 2);
    std::memcpy(outRight + 2 * i, in + 4 * i + 2, 2);
  }
}

int MakePeaksMono16(SampleInfo* sample, const int16_t* data, int16_t* out, int samples,
                    int* average) {
  const bool minMax = minMaxKind(sample);
  int highest = 0, blocks = 0;
  int64_t sum = 0;
  for (int start = 0; start < samples; start += kPeakBlockFrames, ++blocks) {
    const int n = std::min(kPeakBlockFrames, samples - start);
    int mx = -32768, mn = 32767;
    for (int i = 0; i < n; ++i) {
      mx = std::max<int>(mx, data[start + i]);
      mn = std::min<int>(mn, data[start + i]);
    }
    const int p = peak16(mx, mn);
    if (minMax) {
      *out++ = static_cast<int16_t>(mx);
      *out++ = static_cast<int16_t>(mn);
    } else {
      *out++ = static_cast<int16_t>(p < 1 ? 0 : p);
    }
    highest = std::max(highest, p);
    sum += p;
  }
  if (average) *average = static_cast<int>(sum / (blocks + 1));
  return highest;
}

void MakePeaksStereo16(SampleInfo* sample, const int16_t* data, int16_t* out, int samples,
                       int* peakLeft, int* peakRight, int* average) {
  const bool minMax = minMaxKind(sample);
  const int frames = samples / 2;
  int hl = 0, hr = 0, blocks = 0;
  int64_t sum = 0;
  for (int start = 0; start < frames; start += kPeakBlockFrames, ++blocks) {
    const int n = std::min(kPeakBlockFrames, frames - start);
    int mxl = -32768, mnl = 32767, mxr = -32768, mnr = 32767;
    for (int i = 0; i < n; ++i) {
      const int l = data[2 * (start + i)], r = data[2 * (start + i) + 1];
      mxl = std::max(mxl, l);
      mnl = std::min(mnl, l);
      mxr = std::max(mxr, r);
      mnr = std::min(mnr, r);
    }
    const int pl = peak16(mxl, mnl), pr = peak16(mxr, mnr);
    if (minMax) {
      *out++ = static_cast<int16_t>(mxl);
      *out++ = static_cast<int16_t>(std::max(mnl, -32767));
      *out++ = static_cast<int16_t>(mxr);
      *out++ = static_cast<int16_t>(std::max(mnr, -32767));
    } else {
      *out++ = static_cast<int16_t>(pl);
      *out++ = static_cast<int16_t>(pr);
    }
    hl = std::max(hl, pl);
    hr = std::max(hr, pr);
    sum += (pl + pr) / 2;
  }
  if (peakLeft) *peakLeft = hl;
  if (peakRight) *peakRight = hr;
  if (average) *average = static_cast<int>(sum / (blocks + 1));
}

// The float averages are divided like the 16-bit ones: an undivided sum
// would arm the silence stop after a fraction of the eight seconds.
int MakePeaksMonoFloat(SampleInfo* sample, const float* data, float* out, int samples,
                       int* average) {
  const bool minMax = minMaxKind(sample);
  float highest = 0.0f;
  double sum = 0.0;
  int blocks = 0;
  for (int start = 0; start < samples; start += kPeakBlockFrames, ++blocks) {
    const int n = std::min(kPeakBlockFrames, samples - start);
    float mx = -1.0f, mn = 1.0f;
    for (int i = 0; i < n; ++i) {
      mx = std::max(mx, data[start + i]);
      mn = std::min(mn, data[start + i]);
    }
    const float p = std::max(mx, -mn);
    if (minMax) {
      *out++ = mx;
      *out++ = mn;
    } else {
      *out++ = p;
    }
    highest = std::max(highest, p);
    sum += p;
  }
  if (average) *average = static_cast<int>(sum * kFloatPeakScale / (blocks + 1));
  return static_cast<int>(std::min(highest * kFloatPeakScale, 32767.0f));
}

void MakePeaksStereoFloat(SampleInfo* sample, const float* data, float* out, int samples,
                          int* peakLeft, int* peakRight, int* average) {
  const bool minMax = minMaxKind(sample);
  const int frames = samples / 2;
  float hl = 0.0f, hr = 0.0f;
  double sum = 0.0;
  int blocks = 0;
  for (int start = 0; start < frames; start += kPeakBlockFrames, ++blocks) {
    const int n = std::min(kPeakBlockFrames, frames - start);
    float mxl = -1.0f, mnl = 1.0f, mxr = -1.0f, mnr = 1.0f;
    for (int i = 0; i < n; ++i) {
      const float l = data[2 * (start + i)], r = data[2 * (start + i) + 1];
      mxl = std::max(mxl, l);
      mnl = std::min(mnl, l);
      mxr = std::max(mxr, r);
      mnr = std::min(mnr, r);
    }
    const float pl = std::max(mxl, -mnl), pr = std::max(mxr, -mnr);
    if (minMax) {
      *out++ = mxl;
      *out++ = mnl;
      *out++ = mxr;
      *out++ = mnr;
    } else {
      *out++ = pl;
      *out++ = pr;
    }
    hl = std::max(hl, pl);
    hr = std::max(hr, pr);
    sum += (pl + pr) / 2;
  }
  if (peakLeft) *peakLeft = static_cast<int>(std::min(hl * kFloatPeakScale, 32767.0f));
  if (peakRight) *peakRight = static_cast<int>(std::min(hr * kFloatPeakScale, 32767.0f));
  if (average) *average = static_cast<int>(sum * kFloatPeakScale / (blocks + 1));
}

void UpdateSilenceCounter(InputDeviceEntry* unit, int average, int highest, int frames) {
  if (unit->ru_Silence < 0) {
    if (average > 500) {
      unit->ru_Silence -= frames;
      if (unit->ru_Silence < -(unit->rate * 8)) unit->ru_Silence = 0;
    }
    return;
  }
  if (highest > 1399)
    unit->ru_Silence = 0;
  else
    unit->ru_Silence += frames;
}

// The peaks of one target's stored data; fills the highest and average.
static void targetPeaks(InputDeviceEntry* unit, SampleInfo* sample, const uint8_t* data, int bytes,
                        bool stereo, bool isFloat, uint8_t* peakBuf, int* highest, int* average) {
  if (isFloat) {
    const auto* f = reinterpret_cast<const float*>(data);
    if (stereo) {
      int l = 0, r = 0;
      MakePeaksStereoFloat(sample, f, reinterpret_cast<float*>(peakBuf), bytes / 4, &l, &r,
                           average);
      *highest = std::max(l, r);
    } else {
      *highest =
          MakePeaksMonoFloat(sample, f, reinterpret_cast<float*>(peakBuf), bytes / 4, average);
    }
  } else {
    const auto* s = reinterpret_cast<const int16_t*>(data);
    if (stereo) {
      int l = 0, r = 0;
      MakePeaksStereo16(sample, s, reinterpret_cast<int16_t*>(peakBuf), bytes / 2, &l, &r, average);
      *highest = std::max(l, r);
    } else {
      *highest =
          MakePeaksMono16(sample, s, reinterpret_cast<int16_t*>(peakBuf), bytes / 2, average);
    }
  }
  (void)unit;
}

int ProcessOneTargetBuffer(InputDeviceEntry* unit, RecordBufferRecord* record) {
  SampleInfo* sample = unit->ru_SI[0];
  if (!sample) {
    logLine("Record Abort - RU->ru_SI[0]==0");
    return 0;
  }
  const bool stereo = unit->channels == 2;
  const uint8_t* data = record->data;
  int bytes =
      record->header ? static_cast<int>(record->header->dwBytesRecorded) : unit->bufferBytes;
  if (RecordRateNeedsAdaptation(RecordRateRatio)) {
    data = adaptForUnit(unit, record, &bytes, stereo);
  } else {
    unit->ru_CarryFrames = 0;
  }
  const bool isFloat = sample->si_Bits == 32;
  if (isFloat) {
    auto* conv = reinterpret_cast<float*>(unit->ru_Conv[0]);
    switch (unit->ru_Format) {
      case kRuFormat24:
        Pcm24ToFloat(data, conv, bytes);
        bytes = bytes / 3 * 4;
        break;
      case kRuFormat32:
        Pcm32ToFloat(data, conv, bytes);
        break;
      default:
        Pcm16ToFloat(data, conv, bytes);
        bytes *= 2;
        break;
    }
    data = unit->ru_Conv[0];
  } else if (unit->ru_Format == kRuFormat24 || unit->ru_Format == kRuFormat32) {
    // A wide device into a 16-bit take keeps the upper 16 bits.
    auto* conv = reinterpret_cast<int16_t*>(unit->ru_Conv[0]);
    if (unit->ru_Format == kRuFormat24) {
      Pcm24ToPcm16(data, conv, bytes);
      bytes = bytes / 3 * 2;
    } else {
      Pcm32ToPcm16(data, conv, bytes);
      bytes /= 2;
    }
    data = unit->ru_Conv[0];
  }
  if (bytes > 0 && !storeTarget(unit, 0, data, bytes)) return 0;
  unit->ru_FilePos[0] += bytes;
  const int samples = bytes / (isFloat ? 4 : 2);
  unit->ru_WritePos[0] += samples;
  if ((unit->ru_Flags & kRuRecordToDisk) && IsTargetSizeUpdateDue(unit))
    growTarget(unit, 0);
  else
    SetUnitFlags(unit, 0x8);
  const int frames = stereo ? samples / 2 : samples;
  unit->recordPosition += frames;
  unit->ru_Total[0] += frames;
  if (static_cast<uint32_t>(MainSettings.Flags3) & kFlags3SilenceStop) {
    int highest = 0, average = 0;
    targetPeaks(unit, sample, data, bytes, stereo, isFloat, unit->ru_PeakBuf, &highest, &average);
    UpdateSilenceCounter(unit, average, highest, frames);
  }
  if (IsRecordObjectUpdateDue(unit->project))
    if (auto update = recordEngineHooks().updateRecordObjects) update(unit->project);
  return 1;
}

int ProcessTwoTargetBuffer(InputDeviceEntry* unit, RecordBufferRecord* record, int write0,
                           int write1) {
  const int first = unit->ru_TargetOn[0] ? 0 : 1;
  if (!unit->ru_SI[first]) {
    logLine(first == 0 ? "Record Abort - RU->ru_SI[0]==0" : "Record Abort - RU->ru_SI[1]==0");
    return 0;
  }
  const uint8_t* data = record->data;
  int bytes =
      record->header ? static_cast<int>(record->header->dwBytesRecorded) : unit->bufferBytes;
  if (RecordRateNeedsAdaptation(RecordRateRatio))
    data = adaptForUnit(unit, record, &bytes, true);
  else
    unit->ru_CarryFrames = 0;
  const bool isFloat = unit->ru_SI[first]->si_Bits == 32;
  const uint8_t* target[2];
  int perTarget;
  if (isFloat) {
    auto* l = reinterpret_cast<float*>(unit->ru_Conv[0]);
    auto* r = reinterpret_cast<float*>(unit->ru_Conv[1]);
    int frames;
    switch (unit->ru_Format) {
      case kRuFormat24:
        Pcm24StereoToFloatPair(data, l, r, bytes);
        frames = bytes / 6;
        break;
      case kRuFormat32:
        Pcm32StereoToFloatPair(data, l, r, bytes);
        frames = bytes / 8;
        break;
      default:
        Pcm16StereoToFloatPair(data, l, r, bytes);
        frames = bytes / 4;
        break;
    }
    perTarget = frames * 4;
    target[0] = unit->ru_Conv[0];
    target[1] = unit->ru_Conv[1];
  } else {
    if (unit->ru_Format == kRuFormat24 || unit->ru_Format == kRuFormat32) {
      auto* conv = reinterpret_cast<int16_t*>(unit->ru_Conv[0]);
      if (unit->ru_Format == kRuFormat24) {
        Pcm24ToPcm16(data, conv, bytes);
        bytes = bytes / 3 * 2;
      } else {
        Pcm32ToPcm16(data, conv, bytes);
        bytes /= 2;
      }
      data = unit->ru_Conv[0];
    }
    SplitStereo16(data, unit->ru_SplitBuf[0], unit->ru_SplitBuf[1], bytes);
    perTarget = bytes / 4 * 2;
    target[0] = unit->ru_SplitBuf[0];
    target[1] = unit->ru_SplitBuf[1];
  }
  const int write[2] = {write0, write1};
  const int frames = perTarget / (isFloat ? 4 : 2);
  bool wrote = false;
  for (int k = 0; k < 2; ++k) {
    if (!write[k] || !unit->ru_TargetOn[k] || !unit->ru_SI[k]) continue;
    if (perTarget > 0 && !storeTarget(unit, k, target[k], perTarget)) return 0;
    unit->ru_FilePos[k] += perTarget;
    unit->ru_Total[k] += frames;
    unit->ru_WritePos[k] += frames;
    wrote = true;
  }
  if (wrote) unit->recordPosition += frames;
  if ((unit->ru_Flags & kRuRecordToDisk) && IsTargetSizeUpdateDue(unit)) {
    for (int k = 0; k < 2; ++k)
      if (write[k] && unit->ru_TargetOn[k]) growTarget(unit, k);
  } else {
    SetUnitFlags(unit, 0x8);
  }
  if (static_cast<uint32_t>(MainSettings.Flags3) & kFlags3SilenceStop) {
    int h0 = 0, a0 = 0, h1 = 0, a1 = 0;
    targetPeaks(unit, unit->ru_SI[first], target[0], perTarget, false, isFloat, unit->ru_PeakBuf,
                &h0, &a0);
    targetPeaks(unit, unit->ru_SI[first], target[1], perTarget, false, isFloat, unit->ru_PeakBuf2,
                &h1, &a1);
    UpdateSilenceCounter(unit, std::max(a0, a1), std::max(h0, h1), frames);
  }
  if (IsRecordObjectUpdateDue(unit->project))
    if (auto update = recordEngineHooks().updateRecordObjects) update(unit->project);
  return 1;
}

int WriteRecordToMemory(SampleInfo* sample, const void* data, int bytes, int64_t position) {
  if (!sample || !data || bytes <= 0) return 0;
  const int width = sample->si_SampleBytes;
  if (width != 2 && width != 4) return 0;
  SetSampleSize(sample, (position + bytes) / width, 0, 0);
  VPointer* cursor =
      width == 2 ? CreateShortPointer(sample, position / width, kVpWrite, __FILE__, __LINE__, 1)
                 : CreateFloatPointer(sample, position / width, kVpWrite, __FILE__, __LINE__, 1);
  if (!cursor) return 0;
  const auto* src = static_cast<const uint8_t*>(data);
  int left = bytes / width * width;
  while (left > 0) {
    const int room = static_cast<int>(cursor->vp_PageEnd - cursor->vp_Ptr);
    if (room <= 0) {
      if (!NextPage(cursor)) break;
      continue;
    }
    const int n = std::min(room, left) / width * width;
    if (n <= 0) break;
    std::memcpy(cursor->vp_Ptr, src, static_cast<size_t>(n));
    cursor->vp_Ptr += n;
    src += n;
    left -= n;
  }
  FreeVPointer(cursor, __FILE__, __LINE__);
  return left == 0 ? 1 : 0;
}

int IsTargetSizeUpdateDue(InputDeviceEntry* unit) {
  if (RecordEncoder || MidiOnlyRecording || !unit->project) return 0;
  if (unit->project->pi_Kind == 2 && (unit->project->pi_Flags & 0x4000000)) return 0;
  if (unit->overflowCount > 0) return 0;
  int tracks = 0;
  for (int i = 0; i < kMaxRecordUnits; ++i) {
    const InputDeviceEntry* u = GetRecordUnit(i);
    if (u->state == kRecordUnitStarted)
      tracks += (u->ru_TargetOn[0] != 0) + (u->ru_TargetOn[1] != 0);
  }
  tracks = std::max(tracks, 1);
  for (int k = 0; k < 2; ++k) {
    const SampleInfo* s = unit->ru_SI[k];
    if (!unit->ru_TargetOn[k] || !s) continue;
    const int64_t g = static_cast<int64_t>(tracks / 16 + 1) * s->si_SampleRate;
    if (unit->ru_WritePos[k] - s->si_Size >= g) return 1;
  }
  return 0;
}

int IsRecordObjectUpdateDue(ProjektInfo* project) {
  if ((static_cast<uint32_t>(MainSettings.Flags3) & kFlags3LiveTakesOff) ||
      IsMultitrackRecordMode() || RecordEncoder || !project)
    return 0;
  const uint32_t now = plat::tickCountMs();
  bool any = false, waiting = false;
  for (int i = 0; i < kMaxRecordUnits; ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    if (u->project != project || !(u->ru_TargetOn[0] || u->ru_TargetOn[1])) continue;
    any = true;
    if (!(u->flags & 0x4)) {
      if (g_lastForcedUpdate == 0) g_lastForcedUpdate = now;
      if (now - g_lastForcedUpdate < 5001) {
        waiting = true;
      } else if (!g_forceUpdateLogged) {
        logLine("Record Object Update - ForceUpdate");
        g_forceUpdateLogged = true;
      }
    }
  }
  if (!any || waiting) return 0;
  g_lastForcedUpdate = now;
  return 1;
}

void LogRecordWriteError(SampleInfo* sample, int writeLength, int written) {
  const TakeFile* take = TakeOfSample(sample);
  ReportRecordWriteError(take ? take->info.path.c_str() : "", writeLength, written);
}

int UsesRecordCache() { return IsMultitrackRecordMode() ? 0 : 1; }

void SetMultitrackRecordModeQuery(int (*query)()) { g_multitrackQuery.store(query); }
int IsMultitrackRecordMode() {
  auto q = g_multitrackQuery.load();
  return q ? q() : 0;
}
