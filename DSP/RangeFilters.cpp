#include "DSP/RangeFilters.h"

#include <algorithm>
#include <cmath>

#include "DSP/RangeCommandFrame.h"
#include "DSP/RangeCommandHooks.h"
#include "core/DestructiveWrite.h"
#include "core/SampleCursor.h"
#include "core/Settings.h"

namespace {

constexpr double kPi = 3.141592654;

struct FilterState {
  double y1 = 0, y2 = 0, x1 = 0;
};

// Runs `step` over the elements, frame channel c with state[c]; the value
// in and out on the 16-bit scale.
template <class Step>
void filterElements(SampleInfo* s, int64_t startElement, int64_t endElement, int part, int parts,
                    Step step) {
  if (!s || s->si_Size == 0) return;
  endElement = std::min(endElement, s->si_Size);
  if (startElement < 0 || startElement >= endElement) return;
  VPointer* c = CreateSamplePointer(s, startElement, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
  if (!c) return;
  const int k = Interleave(s);
  const bool isFloat = s->si_SampleBytes == 4;
  const double scale = s->si_SampleBytes == 1 ? 256.0 : 1.0;
  const double low = s->si_MinValue * scale, high = s->si_MaxValue * scale;
  FilterState state[2];
  {
    ChannelProgress progress(startElement, endElement, kTextFiltering, part, parts);
    for (int64_t p = startElement; p < endElement; ++p) {
      FilterState& st = state[(p - startElement) % k];
      double y = step(st, GetSampleValue16(c));
      if (std::fabs(y) < 1e-200) y = 0;
      if (isFloat) {
        PutNextSample(c, y / 32768.0);
      } else {
        y = std::trunc(std::clamp(y, low, high));
        PutNextSample16(c, y);
      }
      if (!progress.step(p)) break;
    }
  }
  FreeVPointer(c, __FILE__, __LINE__);
}

}  // namespace

void BandPassTrack(SampleInfo* s, int64_t startElement, int64_t endElement, int part, int parts,
                   int fs, double f, double b) {
  if (fs <= 0) return;
  const double c3 = std::exp(-2 * kPi * b / fs);
  const double c2 = -4 * c3 * std::cos(2 * kPi * f / fs) / (1 + c3);
  const double c1 = std::sqrt(std::max(0.0, ((1 + c3) * (1 + c3) - c2 * c2) * (1 - c3) / (1 + c3)));
  filterElements(s, startElement, endElement, part, parts, [&](FilterState& st, double x) {
    const double y = c1 * x - c2 * st.y1 - c3 * st.y2;
    st.y2 = st.y1;
    st.y1 = y;  // the state keeps the unlimited output; the store limits
    return y;
  });
}

void LowPassTrack(SampleInfo* s, int64_t startElement, int64_t endElement, int part, int parts,
                  int fs, double f) {
  if (fs <= 0) return;
  const double p = std::exp(-2 * kPi * f / fs);
  filterElements(s, startElement, endElement, part, parts, [&](FilterState& st, double x) {
    st.y1 = (1 - p) * x + p * st.y1;
    return st.y1;
  });
}

void HighPassTrack(SampleInfo* s, int64_t startElement, int64_t endElement, int part, int parts,
                   int fs, double f) {
  if (fs <= 0) return;
  const double p = std::exp(-2 * kPi * f / fs);
  filterElements(s, startElement, endElement, part, parts, [&](FilterState& st, double x) {
    st.y1 = p * (st.y1 + x - st.x1);
    st.x1 = x;
    return st.y1;
  });
}

void FilterCommand(ProjektInfo* project) {
  if (!project) return;
  CommandRange r;
  if (!ResolveCommandRange(project, false, &r) || r.vip) return;
  FilterSettings values;
  values.lowPassCenter = MainSettings.LowPassCenter;
  values.bandPassCenter = MainSettings.BandPassCenter;
  values.bandPassWidth = MainSettings.BandPassWidth;
  values.highPassCenter = MainSettings.HighPassCenter;
  values.passSelect = MainSettings.PassSelect;
  auto dialog = rangeCommandHooks().filterDialog;
  if (!dialog || dialog(&values) != 1) return;
  MainSettings.LowPassCenter = values.lowPassCenter;
  MainSettings.BandPassCenter = values.bandPassCenter;
  MainSettings.BandPassWidth = values.bandPassWidth;
  MainSettings.HighPassCenter = values.highPassCenter;
  MainSettings.PassSelect = values.passSelect & 7;
  if (!PrepareInPlaceEdit(r, kUndoFilter, true, r.start, r.end)) return;
  DestructiveWriteFlag() = 1;
  KeepGoingFlag() = 1;
  const int n = ProjectChannelCount(r.wave);
  const int k = Interleave(ProjectChannel(r.wave, 0));
  const int fs = r.wave->pi_SampleRate;
  const int select = MainSettings.PassSelect;
  for (int i = 0; i < n && KeepGoingFlag(); ++i) {
    SampleInfo* s = ProjectChannel(r.wave, i);
    const int64_t a = r.start * k, b = r.end * k;
    if (select & 2) BandPassTrack(s, a, b, i, n, fs, values.bandPassCenter, values.bandPassWidth);
    if ((select & 1) && KeepGoingFlag()) LowPassTrack(s, a, b, i, n, fs, values.lowPassCenter);
    if ((select & 4) && KeepGoingFlag()) HighPassTrack(s, a, b, i, n, fs, values.highPassCenter);
  }
  DestructiveWriteFlag() = 0;
  KeepGoingFlag() = 1;
  if (auto f = rangeCommandHooks().buildProjectSubSamples)
    f(r.wave, r.start, r.end - r.start);
  else
    RebuildProjectOverviews(r.wave);
  RedrawUsers(r.wave);
  ++r.wave->pi_Changes;
  PaintTracks(r.wave);
}
