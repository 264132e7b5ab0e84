#include "DSP/NormalizeLevels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "DSP/ProjectToolHooks.h"
#include "DSP/RangeCommandFrame.h"
#include "core/DestructiveWrite.h"
#include "core/Lists.h"
#include "core/Progress.h"
#include "core/ProjectNotifications.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/UndoCopies.h"

uint32_t ProgramProcessingFlags = 0;
long double MeasuredPeakLevel = 0;

std::atomic<int64_t>& PeakSearchReads() {
  static std::atomic<int64_t> reads{0};
  return reads;
}

namespace {

// Largest absolute value of the elements [first, last) of a sample, every
// `step`-th from first.
long double peakOfElements(SampleInfo* s, int64_t first, int64_t last, int step) {
  if (!s || first >= last || first >= s->si_Size) return 0;
  last = std::min(last, s->si_Size);
  VPointer* c = CreateSamplePointer(s, first, kVpRead, __FILE__, __LINE__, 1);
  if (!c) return 0;
  long double peak = 0;
  int64_t reads = 0;
  for (int64_t i = first; i < last; i += step) {
    const double v = std::fabs(GetSampleValue(c));
    if (v > peak) peak = v;
    ++reads;
    SkipNextSample(c);
    if (step == 2 && i + 1 < last) SkipNextSample(c);
  }
  FreeVPointer(c, __FILE__, __LINE__);
  PeakSearchReads() += reads;
  return peak;
}

// Largest value of the overview entries [first, last) (pairs of maximum and
// minimum when the channel keeps pairs).
long double peakOfOverview(SampleInfo* s, int64_t first, int64_t last, int step) {
  SampleInfo* ov = s ? s->si_Overview : nullptr;
  if (!ov || first >= last) return 0;
  const bool pairs = (s->si_State & 0x4000000) != 0;
  const int64_t width = pairs ? 2 : 1;
  if (first * width >= ov->si_Size) return 0;
  last = std::min(last, ov->si_Size / width);
  VPointer* c = CreateSamplePointer(ov, first * width, kVpRead, __FILE__, __LINE__, 1);
  if (!c) return 0;
  StartProgress(first, last, kTextSearchingMaximum, 1, 1, 0);
  long double peak = 0;
  int64_t reads = 0;
  for (int64_t e = first; e < last; e += step) {
    double v;
    if (pairs) {
      const double mx = GetNextSample(c), mn = GetNextSample(c);
      v = std::max(mx, -mn);
    } else {
      v = std::fabs(GetNextSample(c));
    }
    if (v > peak) peak = v;
    ++reads;
    if (step == 2 && e + 1 < last)
      for (int64_t k = 0; k < width; ++k) SkipNextSample(c);
    if ((reads & 4095) == 0 && UpdateProgress(e, 0, 0)) KeepGoingFlag() = 0;
  }
  EndProgress();
  FreeVPointer(c, __FILE__, __LINE__);
  PeakSearchReads() += reads;
  return peak;
}

int64_t roundUpToParity(int64_t x, int parity) { return (x & 1) == parity ? x : x + 1; }

ProjektInfo* objectSource(PlayListEntry* o) {
  if (!o || o->ple_Kind != kEntryObject) return nullptr;
  ProjektInfo* p = o->ple_Project;
  if (!p || p->pi_Kind != kProjektKindWave || !ProjectChannel(p, 0)) return nullptr;
  return p;
}

template <typename F>
void forEachObject(ProjektInfo* vip, F f) {
  if (!vip || vip->pi_Kind != kProjektKindVip) return;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
      auto* e = reinterpret_cast<PlayListEntry*>(n);
      if (e->ple_Kind == kEntryObject) f(e);
    }
  }
}

bool isSelected(const PlayListEntry* e) { return (e->ple_Flags & 1) != 0; }

// The gain of one channel for a raw peak.
double channelGain(const SampleInfo* s, double peak) {
  const double largest = s->si_MaxValue <= 32768 ? s->si_MaxValue : 1.0;
  const double measured = s->si_Bits == 32 ? peak * std::ldexp(1.0, -23) : peak;
  return MainSettings.NormFaktor * 0.01 * largest / measured;
}

// With two separate channels a selection keeps to one of them (selection 1
// the second, as it reads the second element of an interleaved frame).
bool takesChannel(const ProjektInfo* p, int selection, int index) {
  if (!p || p->pi_Mode != 2 || (selection != 1 && selection != 2)) return true;
  return index == (selection == 1 ? 1 : 0);
}

bool scalesElement(int interleave, int selection, int64_t element) {
  if (interleave != 2 || selection == 0) return true;
  return (element & 1) == (selection == 1 ? 1 : 0);
}

}  // namespace

long double MeasureChannelPeak(ProjektInfo* project, SampleInfo* channel, int64_t start,
                               int64_t end, int sel, int normalized) {
  if (!channel || (channel->si_State & kSiStateSkipMeasure)) return 0;
  const int il = Interleave(channel);
  const bool one = il == 2 && (sel == 1 || sel == 2);
  const int parity = sel == 1 ? 1 : 0;
  const int step = one ? 2 : 1;
  const int64_t a = start * il, b = end * il;
  long double peak = 0;
  const bool noMeasure = project && (project->pi_Flags2 & kPiFlags2NoMeasure);
  if (end - start < kOverviewSearchFrames || noMeasure || !channel->si_Overview) {
    peak = peakOfElements(channel, one ? roundUpToParity(a, parity) : a, b, step);
  } else {
    // The overview keeps il entries per block of 128 frames (left and
    // right in turn for an interleaved channel): the partial blocks at the
    // ends are read sample by sample, the whole blocks between them from
    // the overview.
    const int64_t firstBlock = start / 128 + 1, lastBlock = end / 128;
    peak = peakOfElements(channel, one ? roundUpToParity(a, parity) : a, firstBlock * 128 * il,
                          step);
    peak = std::max(peak, peakOfOverview(channel, firstBlock * il + (one ? parity : 0),
                                         lastBlock * il, step));
    const int64_t tail = lastBlock * 128 * il + (one ? parity : 0);
    peak = std::max(peak, peakOfElements(channel, tail, b, step));
  }
  if (!normalized) {
    if (channel->si_Bits == 32) peak *= 8388608.0L;
  } else if (channel->si_Bits == 8) {
    peak /= 128.0L;
  } else if (channel->si_Bits == 16) {
    peak /= 32768.0L;
  }
  return peak;
}

long double PeakOfProjectRange(ProjektInfo* project, int64_t start, int64_t end, int sel) {
  if (!project || (project->pi_Flags2 & kPiFlags2NoMeasure)) return 0;
  end = std::min(end, project->pi_Length);
  if (end <= start) return 0;
  long double peak = 0;
  for (int i = 0; i < ProjectChannelCount(project); ++i)
    if (takesChannel(project, sel, i))
      peak = std::max(peak,
                      MeasureChannelPeak(project, ProjectChannel(project, i), start, end, sel, 0));
  MeasuredPeakLevel = peak;
  return peak;
}

long double PeakOfObject(ProjektInfo* vip, PlayListEntry* o, int withVolume, int sel) {
  (void)vip;
  ProjektInfo* src = objectSource(o);
  if (!src) return 0;
  int64_t s = o->ple_SourceStart, e = o->ple_SourceEnd;
  // A reversed object with its reverse origin behind the end plays the
  // mirrored range.
  if ((o->ple_Options & 0x40000) && o->ple_ReverseEnd > e) {
    const int64_t origin = o->ple_ReverseEnd;
    const int64_t ns = origin - e, ne = origin - s;
    s = ns;
    e = ne;
  }
  // A looped object: both ends in one pass are mapped into the loop, else
  // the range runs from the later start to the loop end.
  const int64_t loopLength = o->ple_LoopEnd - o->ple_LoopStart;
  if ((o->ple_Flags & 0x40) && loopLength > 0) {
    const int64_t ls = o->ple_LoopStart;
    const int64_t ps = s < ls ? -1 : (s - ls) / loopLength;
    const int64_t pe = e <= ls ? -1 : (e - 1 - ls) / loopLength;
    if (ps == pe && ps >= 0) {
      s -= ps * loopLength;
      e -= ps * loopLength;
    } else {
      s = std::max(s, ls);
      e = o->ple_LoopEnd;
    }
  }
  const double speed = o->ple_RateFactor > 0 ? o->ple_RateFactor : 1.0;
  s = static_cast<int64_t>(std::llround(s * speed));
  e = static_cast<int64_t>(std::llround(e * speed));
  SampleInfo* first = ProjectChannel(src, 0);
  const double largest = first->si_MaxValue > 0 ? first->si_MaxValue : 1.0;
  long double peak = PeakOfProjectRange(src, s, e, sel) / largest;
  if (withVolume) peak *= o->ple_Volume / 65535.0L;
  MeasuredPeakLevel = peak * 65535.0L;
  return peak;
}

long double PeakOfSelectedObjects(ProjektInfo* vip, int withVolume, int sel) {
  long double peak = 0;
  forEachObject(vip, [&](PlayListEntry* e) {
    if (isSelected(e) && objectSource(e))
      peak = std::max(peak, PeakOfObject(vip, e, withVolume, sel));
  });
  return peak;
}

int32_t ScaledObjectVolume(int32_t volume, double factor) {
  const double v = std::round(static_cast<double>(volume) * factor);
  if (!(v < kMaxObjectVolume)) return kMaxObjectVolume;
  return v < 0 ? 0 : static_cast<int32_t>(v);
}

int NormalizeObjectVolumes(ProjektInfo* vip, PlayListEntry* object, int sel, float target,
                           int separately, int allObjects) {
  if (!vip) return 0;
  double gain = 1.0;
  if (!separately) {
    const long double peak =
        object ? PeakOfObject(vip, object, 1, sel) : PeakOfSelectedObjects(vip, 1, sel);
    gain = peak > 0 ? target / static_cast<double>(peak) : 1.0;
  }
  forEachObject(vip, [&](PlayListEntry* e) {
    const bool take = object ? e == object : (allObjects || isSelected(e));
    if (!take) return;
    double g = gain;
    if (separately) {
      // A silent object keeps its volume.
      const long double peak = PeakOfObject(vip, e, 1, sel);
      g = peak > 0 ? target / static_cast<double>(peak) : 1.0;
    }
    e->ple_Volume = ScaledObjectVolume(e->ple_Volume, g);
    NotifyObjectSelected(vip, e, 9);
  });
  ++vip->pi_Changes;
  CreateUndoProjekt(vip, kTextObjectNormalize, 0, 0, nullptr);
  PaintTracks(vip);
  return 0;
}

int NormalizeRange(ProjektInfo* project, float peak, int sel) {
  if (!project) return 0;
  CommandRange r;
  if (!ResolveCommandRange(project, false, &r)) return 0;
  if (!(peak > 0)) {
    // Nothing to raise: a silent range stays as it is.
    MessageBoxId(kTextSilentRange, kMbOk | kMbIconWarning);
    return 0;
  }
  if (!PrepareInPlaceEdit(r, kUndoNormalize, true, r.start, r.end)) return 0;
  ProjektInfo* wave = r.wave;
  KeepGoingFlag() = 1;
  DestructiveWriteFlag() = 1;
  const int channels = ProjectChannelCount(wave);
  for (int i = 0; i < channels && KeepGoingFlag(); ++i) {
    SampleInfo* s = ProjectChannel(wave, i);
    if (!s || s->si_Size == 0 || !takesChannel(wave, sel, i)) continue;
    const int il = Interleave(s);
    const int64_t a = r.start * il;
    const int64_t b = std::min(r.end * il, s->si_Size);
    if (a >= b) continue;
    const double gain = channelGain(s, peak);
    VPointer* c = CreateSamplePointer(s, a, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
    if (!c) continue;
    ChannelProgress progress(a, b, kTextNormalizing, i + 1, channels);
    for (int64_t e = a; e < b; ++e) {
      if (scalesElement(il, sel, e))
        PutNextSampleDithered(c, GetSampleValue(c) * gain);
      else
        SkipNextSample(c);
      if (!progress.step(e)) break;
    }
    FreeVPointer(c, __FILE__, __LINE__);
  }
  // A cancel keeps what was scaled (the undo copy holds the old samples)
  // and answers 0.
  const bool complete = KeepGoingFlag() != 0;
  RebuildProjectOverviews(wave);
  FinishInPlaceEdit(wave);
  return complete ? 1 : 0;
}

int NormalizeRangeCopy(ProjektInfo* source, ProjektInfo* destination, int64_t start, int64_t end,
                       int64_t destinationPosition, float peak, int sel) {
  if (!source || !destination) return 0;
  if (end <= start) {
    MsgNeedsMarkedRange();
    return 0;
  }
  if (!(peak > 0)) {
    MessageBoxId(kTextSilentRange, kMbOk | kMbIconWarning);
    return 0;
  }
  DestructiveWriteFlag() = 1;
  KeepGoingFlag() = 1;
  const int channels = ProjectChannelCount(source);
  for (int i = 0; i < channels && KeepGoingFlag(); ++i) {
    SampleInfo* s = ProjectChannel(source, i);
    SampleInfo* d = ProjectChannel(destination, i);
    if (!s || !d || s->si_Size == 0 || d->si_Size == 0) continue;
    const int il = Interleave(s);
    const int64_t a = start * il;
    const int64_t b = std::min(end * il, s->si_Size);
    const int64_t dp = destinationPosition * il;
    if (a >= b || dp >= d->si_Size) continue;
    const double gain = channelGain(s, peak);
    VPointer* rc = CreateSamplePointer(s, a, kVpRead, __FILE__, __LINE__, 0);
    VPointer* wc = CreateSamplePointer(d, dp, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
    if (rc && wc) {
      ChannelProgress progress(a, b, kTextNormalizing, i + 1, channels);
      for (int64_t e = a, o = dp; e < b && o < d->si_Size; ++e, ++o) {
        const double v = GetNextSample(rc);
        if (scalesElement(il, sel, e))
          PutNextSampleDithered(wc, v * gain);
        else
          PutNextSample(wc, v);
        if (!progress.step(e)) break;
      }
    }
    if (rc) FreeVPointer(rc, __FILE__, __LINE__);
    if (wc) FreeVPointer(wc, __FILE__, __LINE__);
    RebuildChannelOverview(d);
  }
  ++destination->pi_Changes;
  PaintTracks(destination);
  WriteHeader(destination);
  DestructiveWriteFlag() = 0;
  KeepGoingFlag() = 1;
  return 1;
}

double RmsOfRange(SampleInfo* s, int64_t start, int64_t count, float gain,
                  ProgressReporter* progress) {
  if (!s || (s->si_State & kSiStateSkipMeasure) || count <= 0) return 0;
  const int il = Interleave(s);
  if (start * il >= s->si_Size) return 0;
  count = std::min(count, s->si_Size / il - start);
  VPointer* c = CreateSamplePointer(s, start * il, kVpRead, __FILE__, __LINE__, 1);
  if (!c) return 0;
  const double g = gain * std::ldexp(1.0, -15);
  double sum = 0;
  int64_t i = 0;
  for (; i < count; ++i) {
    double x = GetNextSample16(c);
    if (il == 2) x = (x + GetNextSample16(c)) * 0.5;
    sum += (x * g) * (x * g);
    if ((i & 4095) == 4095) {
      if (progress) {
        progress->Update(start + i);
        // A cancel in the progress box stops the measuring.
        if (ProgressAborted()) KeepGoingFlag() = 0;
      }
      if (!KeepGoingFlag()) break;
    }
  }
  FreeVPointer(c, __FILE__, __LINE__);
  return std::sqrt(sum / static_cast<double>(count));
}

void RmsMeasureWindows(int64_t sourceStart, int64_t sourceEnd, int rate, RmsWindow* first,
                       RmsWindow* second) {
  const int64_t window = static_cast<int64_t>(rate) * 30;
  const int64_t length = sourceEnd - sourceStart;
  RmsWindow a;
  a.start = length < 2 * window ? sourceEnd - window : sourceStart + window;
  a.count = window;
  // A short source is measured over what the object plays, not before it.
  const int64_t earliest = std::max<int64_t>(sourceStart, 0);
  if (a.start < earliest) {
    a.count -= earliest - a.start;
    a.start = earliest;
  }
  a.count = std::max<int64_t>(0, std::min(a.count, sourceEnd - a.start));
  RmsWindow b;
  if (length > 4 * window) {
    b.start = std::max(sourceStart + length / 2, a.start + a.count);
    b.count = window;
  }
  if (first) *first = a;
  if (second) *second = b;
}

void RmsNormalizeObjects(ProjektInfo* vip) {
  if (!vip || vip->pi_Kind != kProjektKindVip) return;
  StopTransport(17);
  ToolUsageEvent("RMS Normalization.fct");
  // First pass: each selected object's volume raised to peak 1.0, kept
  // here; the objects change only once the measuring pass has finished.
  struct Pending {
    PlayListEntry* object;
    int32_t volume;
  };
  std::vector<Pending> pending;
  int64_t total = 0;
  forEachObject(vip, [&](PlayListEntry* e) {
    if (!isSelected(e) || !objectSource(e)) return;
    const long double peak = PeakOfObject(vip, e, 1, 0);
    pending.push_back({e, peak > 0 ? ScaledObjectVolume(e->ple_Volume, 1.0 / static_cast<double>(peak))
                                   : e->ple_Volume});
    RmsWindow a, b;
    RmsMeasureWindows(e->ple_SourceStart, e->ple_SourceEnd, objectSource(e)->pi_SampleRate, &a, &b);
    total += a.count + b.count;
  });
  KeepGoingFlag() = 1;
  ProgressReporter progress;
  progress.Start(0, std::max<int64_t>(total, 1), kTextAnalysing, 0);
  bool raised = false;
  const float target =
      std::fabs(RmsNormalizeTargetValue) < 0.000001f ? -15.0f : RmsNormalizeTargetValue;
  const float velocity = std::fabs(RmsNormalizeVelocity) < 0.000001f ? 75.0f : RmsNormalizeVelocity;
  int64_t done = 0;
  for (Pending& o : pending) {
    if (!KeepGoingFlag()) break;
    PlayListEntry* e = o.object;
    ProjektInfo* src = objectSource(e);
    SampleInfo* ch = ProjectChannel(src, 0);
    RmsWindow a, b;
    RmsMeasureWindows(e->ple_SourceStart, e->ple_SourceEnd, src->pi_SampleRate, &a, &b);
    const float gain = static_cast<float>(o.volume / 65535.0);
    progress.SetOffset(done);
    double rms = RmsOfRange(ch, a.start, a.count, gain, &progress);
    if (b.count > 0 && KeepGoingFlag())
      rms = std::max(rms, RmsOfRange(ch, b.start, b.count, gain, &progress));
    done += a.count + b.count;
    if (!KeepGoingFlag() || !(rms > 0)) continue;
    const double correction = (target - 20.0 * std::log10(rms)) * velocity / 100.0;
    const double factor = std::pow(10.0, correction / 20.0);
    o.volume = ScaledObjectVolume(o.volume, factor);
    if (factor > 1.0) raised = true;
  }
  progress.End();
  const bool cancelled = !KeepGoingFlag();
  KeepGoingFlag() = 1;
  // A cancel leaves every object as it was.
  if (cancelled || pending.empty()) return;
  for (const Pending& o : pending) o.object->ple_Volume = o.volume;
  ++vip->pi_Changes;
  if (raised) {
    auto& h = projectToolHooks();
    for (int type : {238, 237}) {
      void* fx = h.findMasterEffect ? h.findMasterEffect(vip, type) : nullptr;
      if (fx && h.clearMasterEffectOptions) h.clearMasterEffectOptions(fx, 0x3);
    }
  }
  // The mixer shows the new volumes.
  NotifyTrackChanged(vip, nullptr, 3);
  CreateUndoProjekt(vip, kTextObjectNormalize, 0, 0, nullptr);
  PaintTracks(vip);
}
