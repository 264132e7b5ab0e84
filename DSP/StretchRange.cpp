#include "DSP/StretchRange.h"

#include <cmath>
#include <vector>

#include "DSP/RangeCommandFrame.h"
#include "core/SampleCursor.h"
#include "core/SampleStoreHooks.h"

SharedStretchValues& sharedStretchValues() {
  static SharedStretchValues values;
  return values;
}

double CurrentStretchFactor() {
  const SharedStretchValues& v = sharedStretchValues();
  return v.mode == 2 ? v.factor : v.engineFactor;
}

int64_t TimeStretchRange(ProjektInfo* destination, ProjektInfo* source, int64_t start, int64_t end,
                         int64_t destinationPosition, double factor) {
  if (!destination || !source || end <= start || !(factor > 0) || destinationPosition < 0) return 0;
  const int64_t frames = end - start;
  const int64_t out = static_cast<int64_t>(std::llround(frames * factor));
  if (out <= 0) return 0;
  for (int c = 0; c < ProjectChannelCount(source); ++c) {
    SampleInfo* from = ProjectChannel(source, c);
    SampleInfo* to = ProjectChannel(destination, c);
    if (!from || !to) return 0;
    const int k = Interleave(from);
    if (Interleave(to) != k || (destinationPosition + out) * k > to->si_Size) return 0;
    std::vector<double> in(static_cast<size_t>(frames * k));
    VPointer* r = CreateSamplePointer(from, start * k, kVpRead, __FILE__, __LINE__, 0);
    if (!r) return 0;
    const bool same = from->si_SampleBytes == to->si_SampleBytes;
    for (double& x : in) x = same ? GetNextSample(r) : GetNextSample16(r);
    FreeVPointer(r, __FILE__, __LINE__);
    VPointer* w =
        CreateSamplePointer(to, destinationPosition * k, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
    if (!w) return 0;
    ChannelProgress progress(0, out, 234, c,
                             ProjectChannelCount(source));  // "Berechne Audio Effekte"
    for (int64_t i = 0; i < out; ++i) {
      // Output frame i lies at source position i / factor; the last frame
      // holds the last source frame.
      const double at = out > 1 ? static_cast<double>(i) * (frames - 1) / (out - 1) : 0.0;
      const int64_t a = static_cast<int64_t>(std::floor(at));
      const int64_t b = std::min(a + 1, frames - 1);
      const double t = at - static_cast<double>(a);
      for (int e = 0; e < k; ++e) {
        const double v =
            in[static_cast<size_t>(a * k + e)] * (1.0 - t) + in[static_cast<size_t>(b * k + e)] * t;
        const double rounded = same && to->si_SampleBytes < 4 ? std::round(v) : v;
        if (same)
          PutNextSample(w, rounded);
        else
          PutNextSample16(w, std::round(v));
      }
      if (!progress.step(i)) break;
    }
    FreeVPointer(w, __FILE__, __LINE__);
    if (sampleStoreHooks().buildSubSubSample) sampleStoreHooks().buildSubSubSample(to);
    if (!KeepGoingFlag().load()) return 0;
  }
  return out;
}

void ReleaseTimeStretchBuffers() {}
