#include "DSP/RangeCommands.h"

#include <algorithm>
#include <cmath>

#include "DSP/RangeCommandFrame.h"
#include "core/DestructiveWrite.h"
#include "core/Progress.h"
#include "core/SampleCursor.h"
#include "core/UndoCopies.h"
#include "core/WaveMode.h"

namespace {

// Rewrites every stride-th element of [start, start + count) elements from
// element first + offset with f(value in the channel's own scale).
template <class F>
void rewriteElements(SampleInfo* s, int64_t start, int64_t count, int stride, int offset,
                     uint32_t textId, int part, int parts, bool pollKeepGoing, F f) {
  if (!s || s->si_Size == 0 || count <= 0) return;
  const int64_t first = start + offset;
  const int64_t end = std::min(start + count, s->si_Size);
  if (first >= end) return;
  VPointer* c = CreateSamplePointer(s, first, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
  if (!c) return;
  {
    ChannelProgress progress(first, end, textId, part, parts);
    for (int64_t p = first; p < end; p += stride) {
      PutNextSample(c, f(GetSampleValue(c)));
      for (int k = 1; k < stride && p + k < end; ++k) SkipNextSample(c);
      if (!progress.step(p) && pollKeepGoing) break;
    }
  }
  FreeVPointer(c, __FILE__, __LINE__);
}

double invertValue(const SampleInfo* s, double v) {
  if (s->si_SampleBytes == 4) return -v;
  if (v <= s->si_MinValue) return s->si_MaxValue;
  return std::clamp(-v, static_cast<double>(s->si_MinValue), static_cast<double>(s->si_MaxValue));
}

void scaleObjectGains(ProjektInfo* vip, int direction) {
  int64_t start = std::min(vip->pi_RangeInfo.ri_Left, vip->pi_RangeInfo.ri_Right);
  int64_t end = std::max(vip->pi_RangeInfo.ri_Left, vip->pi_RangeInfo.ri_Right);
  if (start == end) {
    start = 0;
    end = vip->pi_Length;
  }
  ScaleObjectVolumesInRange(vip, start, end, direction > 0 ? 2.0f : 0.5f);
  ++vip->pi_Changes;
  PaintTracks(vip);
  CreateUndoProjekt(vip, kTextEffect, 0, 0, nullptr);
}

}  // namespace

void ScaleAmplitudeCommand(ProjektInfo* project, int direction) {
  if (!project || (direction != 1 && direction != -1)) return;
  if (IsObjectWaveEditVip(project)) {
    scaleObjectGains(project, direction);
    return;
  }
  CommandRange r;
  if (!ResolveCommandRange(project, true, &r)) return;
  if (!PrepareInPlaceEdit(r, kUndoAmplitude, true, r.start, r.end)) return;
  DestructiveWriteFlag() = 1;
  KeepGoingFlag() = 1;
  const int n = ProjectChannelCount(r.wave);
  for (int i = 0; i < n && KeepGoingFlag(); ++i) {
    SampleInfo* s = ProjectChannel(r.wave, i);
    const int k = Interleave(s);
    const bool isFloat = s->si_SampleBytes == 4;
    rewriteElements(s, r.start * k, (r.end - r.start) * k, 1, 0, kTextAmplitude, i, n, true,
                    [&](double v) {
                      if (isFloat) return direction > 0 ? v * 2.0 : v * 0.5;
                      // Integer samples shift: left with clamping, right
                      // arithmetically (towards minus infinity).
                      return direction > 0 ? v * 2.0 : std::floor(v * 0.5);
                    });
    RebuildChannelOverview(s);
  }
  FinishInPlaceEdit(r.wave);
}

void InvertPhaseCommand(ProjektInfo* project, int channels) {
  if (!project || channels < 1 || channels > 3) return;
  CommandRange r;
  if (!ResolveCommandRange(project, true, &r)) return;
  if (!PrepareInPlaceEdit(r, kUndoInvert, true, r.start, r.end)) return;
  DestructiveWriteFlag() = 1;
  KeepGoingFlag() = 1;
  const int n = ProjectChannelCount(r.wave);
  for (int i = 0; i < n && KeepGoingFlag(); ++i) {
    SampleInfo* s = ProjectChannel(r.wave, i);
    const int k = Interleave(s);
    auto f = [s](double v) { return invertValue(s, v); };
    const int64_t start = r.start * k, count = (r.end - r.start) * k;
    if (k == 2) {
      if (channels == kInvertBoth)
        rewriteElements(s, start, count, 1, 0, kTextInverting, i, n, true, f);
      else
        rewriteElements(s, start, count, 2, channels == kInvertLeft ? 0 : 1, kTextInverting, i, n,
                        true, f);
    } else if (channels == kInvertBoth || (i == 0 && channels == kInvertLeft) ||
               (i == 1 && channels == kInvertRight)) {
      rewriteElements(s, start, count, 1, 0, kTextInverting, i, n, true, f);
    }
  }
  RebuildProjectOverviews(r.wave);
  if (r.vip) {
    DestructiveWriteFlag() = 0;
    ++r.vip->pi_Changes;
    PaintTracks(r.vip);
    CreateUndoProjekt(r.vip, kTextEffect, 0, 0, nullptr);
  }
  ++r.wave->pi_Changes;
  PaintTracks(r.wave);
  WriteHeader(r.wave);
  DestructiveWriteFlag() = 0;
  KeepGoingFlag() = 1;
}

void DifferenceCommand(ProjektInfo* project) {
  if (!project) return;
  CommandRange r;
  if (!ResolveCommandRange(project, false, &r)) return;
  // It writes the samples, so read-only files are reopened (or refused) as
  // for every other in-place edit.
  if (!PrepareInPlaceEdit(r, kUndoDifference, true, r.start, r.end)) return;
  const int n = ProjectChannelCount(r.wave);
  for (int i = 0; i < n; ++i) {
    SampleInfo* s = ProjectChannel(r.wave, i);
    if (!s || s->si_SampleBytes == 1) continue;
    const int k = Interleave(s);
    // Each channel of an interleaved sample is differenced against its own
    // previous sample, not against the other channel's.
    for (int c = 0; c < k; ++c) {
      bool firstElement = true;
      double previous = 0;
      rewriteElements(s, r.start * k, (r.end - r.start) * k, k, c, kTextAmplitude, i, n, false,
                      [&](double v) {
                        if (firstElement) previous = v, firstElement = false;
                        const double out = v - previous;
                        previous = v;
                        return out;
                      });
    }
  }
  RebuildProjectOverviews(r.wave);
  ++r.wave->pi_Changes;
  PaintTracks(r.wave);
  WriteHeader(r.wave);
  RedrawUsers(r.wave);
  KeepGoingFlag() = 1;
}

void ReverseProjectRange(ProjektInfo* project, int64_t start, int64_t length) {
  if (!project || project->pi_Kind != kProjektKindWave || length <= 0 || start < 0) return;
  DestructiveWriteFlag() = 1;
  KeepGoingFlag() = 1;
  const int n = ProjectChannelCount(project);
  for (int i = 0; i < n && KeepGoingFlag(); ++i) {
    SampleInfo* s = ProjectChannel(project, i);
    if (!s || s->si_Size == 0) continue;
    const int k = Interleave(s);
    const int64_t first = start * k;
    const int64_t count = std::min(length * k, s->si_Size - first);
    if (count <= 0) continue;
    VPointer* a = CreateSamplePointer(s, first, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
    VPointer* b =
        CreateSamplePointer(s, first + count - k, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
    if (a && b) {
      ChannelProgress progress(first, first + count / 2, kTextReversing, i, n);
      const int64_t frames = count / k / 2;
      for (int64_t f = 0; f < frames; ++f) {
        const int64_t front = first + f * k;
        const int64_t back = first + count - (f + 1) * k;
        for (int c = 0; c < k; ++c) {
          MovePointer(a, front + c);
          MovePointer(b, back + c);
          const double x = GetSampleValue(a);
          const double y = GetSampleValue(b);
          PutNextSample(a, y);
          PutNextSample(b, x);
        }
        if (!progress.step(front)) break;
      }
    }
    if (a) FreeVPointer(a, __FILE__, __LINE__);
    if (b) FreeVPointer(b, __FILE__, __LINE__);
    RebuildChannelOverview(s);
  }
}

void AverageTrackIntoTrack(SampleInfo* source, SampleInfo* destination, int64_t position,
                           int64_t count) {
  if (!source || !destination || source->si_Size == 0 || destination->si_Size == 0) return;
  count = std::min({count, source->si_Size - position, destination->si_Size - position});
  if (count <= 0 || position < 0) return;
  VPointer* in = CreateSamplePointer(source, position, kVpRead, __FILE__, __LINE__, 0);
  VPointer* out =
      CreateSamplePointer(destination, position, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
  if (in && out) {
    const bool isFloat = destination->si_SampleBytes == 4;
    const bool same = source->si_SampleBytes == destination->si_SampleBytes;
    ChannelProgress progress(position, position + count, kTextMixing, 0, 1);
    for (int64_t i = 0; i < count; ++i) {
      if (isFloat) {
        const double v = same ? GetNextSample(in) : GetNextSample16(in) / 32768.0;
        PutNextSampleDithered(out, (GetSampleValue(out) + v) * 0.5);
      } else if (same) {
        PutNextSample(out, std::floor((GetSampleValue(out) + GetNextSample(in)) * 0.5));
      } else {
        PutNextSample16(out, std::floor((GetSampleValue16(out) + GetNextSample16(in)) * 0.5));
      }
      if (!progress.step(position + i)) break;
    }
  }
  if (in) FreeVPointer(in, __FILE__, __LINE__);
  if (out) FreeVPointer(out, __FILE__, __LINE__);
  RebuildChannelOverview(destination);
}

void MixClipIntoTrack(SampleInfo* clip, SampleInfo* destination, int64_t clipPosition,
                      int64_t destinationPosition, int64_t count) {
  if (!clip || !destination || clip->si_Size == 0 || destination->si_Size == 0) return;
  if (clipPosition < 0 || destinationPosition < 0) return;
  count =
      std::min({count, clip->si_Size - clipPosition, destination->si_Size - destinationPosition});
  if (count <= 0) return;
  VPointer* in = CreateSamplePointer(clip, clipPosition, kVpRead, __FILE__, __LINE__, 0);
  VPointer* out = CreateSamplePointer(destination, destinationPosition, kVpRead | kVpWrite,
                                      __FILE__, __LINE__, 0);
  if (in && out) {
    const bool same = clip->si_SampleBytes == destination->si_SampleBytes;
    ChannelProgress progress(clipPosition, clipPosition + count, kTextMixing, 0, 1);
    for (int64_t i = 0; i < count; ++i) {
      if (same)
        PutNextSample(out, GetSampleValue(out) + GetNextSample(in));
      else
        PutNextSample16(out, GetSampleValue16(out) + GetNextSample16(in));
      if (!progress.step(clipPosition + i)) break;
    }
  }
  if (in) FreeVPointer(in, __FILE__, __LINE__);
  if (out) FreeVPointer(out, __FILE__, __LINE__);
  RebuildChannelOverview(destination);
}

void AddOffsetToTrack(SampleInfo* channel, int64_t startElement, int64_t count, float offset, int,
                      int, int stride, ProgressReporter* progress) {
  if (!channel || channel->si_Size == 0 || count <= 0 || startElement < 0) return;
  if (stride != 2) stride = 1;
  VPointer* c =
      CreateSamplePointer(channel, startElement, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
  if (!c) return;
  int64_t p = startElement;
  for (int64_t i = 0; i < count && p < channel->si_Size; ++i, p += stride) {
    if (!KeepGoingFlag().load(std::memory_order_relaxed)) break;
    PutNextSample16(c, GetSampleValue16(c) + offset);
    if (stride == 2 && p + 1 < channel->si_Size) SkipNextSample(c);
    if (progress && ((i + 1) & 4095) == 0) progress->Update(i + 1);
  }
  FreeVPointer(c, __FILE__, __LINE__);
}
