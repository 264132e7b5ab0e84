#include "DSP/SampleCountChange.h"

#include <cmath>

#include "DSP/RangeCommandFrame.h"
#include "arranger/model/RangeEditServices.h"
#include "core/DestructiveWrite.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/SampleStore.h"
#include "dialogs/model/WaveUndoCopies.h"

namespace {

double average(const SampleInfo* s, double a, double b) {
  if (s->si_SampleBytes == 4) return (a + b) * 0.5;
  return std::trunc((a + b) / 2);  // integer division truncates towards zero
}

// Floats go through the dithered store (plain for floats); integer averages
// are exact and stored as they are.
void store(VPointer* c, const SampleInfo* s, double v, bool forward) {
  if (s->si_SampleBytes == 4)
    forward ? PutNextSampleDithered(c, v) : PutPrevSampleDithered(c, v);
  else
    forward ? PutNextSample(c, v) : PutPrevSample(c, v);
}

void setRate(ProjektInfo* p, int rate) {
  p->pi_SampleRate = rate;
  for (int i = 0; i < ProjectChannelCount(p); ++i) ProjectChannel(p, i)->si_SampleRate = rate;
}

}  // namespace

int DoubleChannelSamples(SampleInfo* s, int64_t frames, int part, int parts) {
  if (!s || frames <= 0) return 1;
  const int k = Interleave(s);
  // Backwards, so that nothing is overwritten before it was read: new
  // frame 2j + 1 is old frame j, new frame 2j the average of old frames j
  // and j - 1 (old frame 0 with itself).
  VPointer* in = CreateSamplePointer(s, frames * k - 1, kVpRead, __FILE__, __LINE__, 0);
  VPointer* out =
      CreateSamplePointer(s, 2 * frames * k - 1, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
  bool done = in && out;
  if (done) {
    ChannelProgress progress(0, frames, kTextDoubling, part, parts);
    double cur[2], prev[2];
    for (int c = k - 1; c >= 0; --c) cur[c] = GetPrevSample(in);
    for (int64_t j = frames - 1; j >= 0; --j) {
      if (j > 0) {
        for (int c = k - 1; c >= 0; --c) prev[c] = GetPrevSample(in);
      } else {
        for (int c = 0; c < k; ++c) prev[c] = cur[c];
      }
      for (int c = k - 1; c >= 0; --c) PutPrevSample(out, cur[c]);
      for (int c = k - 1; c >= 0; --c) store(out, s, average(s, cur[c], prev[c]), false);
      for (int c = 0; c < k; ++c) cur[c] = prev[c];
      if (!progress.step(frames - j)) {
        done = j == 0;
        break;
      }
    }
  }
  if (in) FreeVPointer(in, __FILE__, __LINE__);
  if (out) FreeVPointer(out, __FILE__, __LINE__);
  RebuildChannelOverview(s);
  return done ? 1 : 0;
}

int HalveChannelSamples(SampleInfo* s, int64_t frames, int part, int parts) {
  if (!s || frames <= 1) return 1;
  const int k = Interleave(s);
  VPointer* in = CreateSamplePointer(s, 0, kVpRead, __FILE__, __LINE__, 0);
  VPointer* out = CreateSamplePointer(s, 0, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
  bool done = in && out;
  if (done) {
    ChannelProgress progress(0, frames / 2, kTextHalving, part, parts);
    double a[2], b[2];
    for (int64_t j = 0; j < frames / 2; ++j) {
      for (int c = 0; c < k; ++c) a[c] = GetNextSample(in);
      for (int c = 0; c < k; ++c) b[c] = GetNextSample(in);
      for (int c = 0; c < k; ++c) store(out, s, average(s, a[c], b[c]), true);
      if (!progress.step(j) && j + 1 < frames / 2) {
        done = false;
        break;
      }
    }
  }
  if (in) FreeVPointer(in, __FILE__, __LINE__);
  if (out) FreeVPointer(out, __FILE__, __LINE__);
  return done ? 1 : 0;
}

int DoubleSampleCount(ProjektInfo* project) {
  if (!project || project->pi_Length == 0 || project->pi_Kind != kProjektKindWave) return 0;
  if (IsProjectInUse(project)) {
    MessageBoxId(kTextInUseNoLonger, kMbOk | kMbIconWarning);
    return 0;
  }
  const int64_t n = project->pi_Length;
  CommandRange r;
  r.wave = project;
  r.start = 0;
  r.end = n;
  if (!PrepareInPlaceEdit(r, kUndoDoubleSamples, true, 0, 2 * n)) return 0;
  const int channels = ProjectChannelCount(project);
  for (int i = 0; i < channels; ++i) {
    SampleInfo* s = ProjectChannel(project, i);
    if (!SetSampleSize(s, 2 * n * Interleave(s), 0, 0)) {
      RestoreChannelSizes(project, n);
      DropNewestWaveUndoCopy(project);
      return 0;
    }
  }
  DestructiveWriteFlag() = 1;
  KeepGoingFlag() = 1;
  bool complete = true;
  for (int i = 0; i < channels && complete; ++i)
    complete = DoubleChannelSamples(ProjectChannel(project, i), n, i, channels) && KeepGoingFlag();
  DestructiveWriteFlag() = 0;
  if (!complete) {
    // Half-rewritten channels go back to the copy, at the old size, with the
    // old length, rate and positions.
    KeepGoingFlag() = 1;
    project->pi_Length = 2 * n;
    RestoreWaveUndoCopy(project);
    FinishInPlaceEdit(project);
    return 0;
  }
  project->pi_Length = 2 * n;
  setRate(project, project->pi_SampleRate * 2);
  ++project->pi_Changes;
  project->pi_RangeInfo.ri_Left *= 2;
  project->pi_RangeInfo.ri_Right *= 2;
  ApplyTimeEditToPositions(project, 0, n, kTimeEditDouble, 2.0, 1, 1);
  FinishInPlaceEdit(project);
  return 1;
}

int HalveSampleCount(ProjektInfo* project) {
  if (!project || project->pi_Length == 0 || project->pi_Kind != kProjektKindWave) return 0;
  if (IsProjectInUse(project)) {
    MessageBoxId(kTextInUseNoShorter, kMbOk | kMbIconWarning);
    return 0;
  }
  const int64_t n = project->pi_Length;
  CommandRange r;
  r.wave = project;
  r.start = 0;
  r.end = n;
  if (!PrepareInPlaceEdit(r, kUndoHalveSamples, true, 0, n / 2)) return 0;
  DestructiveWriteFlag() = 1;
  KeepGoingFlag() = 1;
  const int channels = ProjectChannelCount(project);
  bool complete = true;
  for (int i = 0; i < channels && complete; ++i)
    complete = HalveChannelSamples(ProjectChannel(project, i), n, i, channels) && KeepGoingFlag();
  DestructiveWriteFlag() = 0;
  if (!complete) {
    KeepGoingFlag() = 1;
    project->pi_Length = n / 2;
    RestoreWaveUndoCopy(project);
    FinishInPlaceEdit(project);
    return 0;
  }
  for (int i = 0; i < channels; ++i) {
    SampleInfo* s = ProjectChannel(project, i);
    SetSampleSize(s, Interleave(s) * (n / 2) + 2, 0, 0);
  }
  project->pi_Length = n / 2;
  setRate(project, project->pi_SampleRate / 2);
  ++project->pi_Changes;
  ApplyTimeEditToPositions(project, 0, n, kTimeEditHalve, 0.5, 1, 1);
  project->pi_RangeInfo.ri_Left /= 2;
  project->pi_RangeInfo.ri_Right /= 2;
  FinishInPlaceEdit(project);
  return 1;
}
