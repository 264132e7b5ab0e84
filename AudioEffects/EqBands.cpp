#include "AudioEffects/EqBands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/StripDsp.h"
#include "DSP/EqSectionDesign.h"
#include "DSP/FftByLength.h"

namespace {

constexpr int kMaxBands = 16;

// The strip's band record: gain and function for the runners, the width in
// octaves (peaks) or the Q (low- and high-pass) for the design.
EqBandParams ToStrip(const ParamEqBand& b) {
  EqBandParams p{};
  p.gainDb = b.gainDb;
  p.frequency = b.frequency;
  p.type = b.function;
  const int f = b.function & 0xFF;
  const float q = b.quality > 0.0f ? b.quality : 0.1f;
  if (f == 4 || f == 5) {
    p.width = q;
  } else {
    // Bandwidth in Hz to octaves: 2 asinh(bw / 2f) / ln 2.
    const float bw = (b.gainDb > 0 ? 1.0f : 2.0f) / q;  // in units of the frequency
    p.width = 2.0f * std::asinh(bw / 2.0f) / std::log(2.0f);
  }
  return p;
}

int ToStripBands(const ParamEqBand* bands, int count, EqBandParams* out) {
  const int n = std::min(count, kMaxBands);
  for (int i = 0; i < n; ++i) out[i] = ToStrip(bands[i]);
  return n;
}

}  // namespace

void DesignEqBands(const ParamEqBand* bands, FilterSection* sets, int count, int rate) {
  if (!bands || !sets || count <= 0) return;
  EqBandParams strip[kMaxBands];
  // The design works in groups of at most five bands.
  for (int at = 0; at < count; at += 5) {
    const int n = ToStripBands(bands + at, std::min(5, count - at), strip);
    DesignEqSections(strip, sets + at, n, rate, nullptr, 0);
  }
}

void ProcessEqBandsFloat(FilterSection* sets, const ParamEqBand* bands, int count, float* samples,
                         int frames, int channels, float volumeDb, int stride) {
  if (!sets || !bands || !samples || count <= 0) return;
  EqBandParams strip[kMaxBands];
  const int n = ToStripBands(bands, count, strip);
  RunEqualizerFloat(sets, strip, n, samples, frames, channels, volumeDb, stride);
}

void ProcessEqBands16(FilterSection* sets, const ParamEqBand* bands, int count, int16_t* samples,
                      int frames, int channels, float volumeDb, int stride) {
  if (!sets || !bands || !samples || count <= 0) return;
  EqBandParams strip[kMaxBands];
  const int n = ToStripBands(bands, count, strip);
  RunEqualizerInt16(sets, strip, n, samples, frames, channels, volumeDb, stride);
}

void ResetEqBandState(FilterSection* sets, int count, int flags) {
  ClearFilterSections(sets, count, static_cast<unsigned>(flags & 3));
}

bool ComputeEqResponse(const EqBandDescriptor* bands, int count, int rate, float volumeDb,
                       EqResponseRecord* out) {
  if (!out || rate <= 0 || count < 0 || (count > 0 && !bands)) return false;
  constexpr int kLength = 16384;
  const int n = std::min(count, kMaxBands);
  FilterSection sets[kMaxBands];
  EqBandParams strip[kMaxBands];
  for (int i = 0; i < n; ++i) {
    if (bands[i].set)
      sets[i] = *bands[i].set;
    else
      std::memset(&sets[i], 0, sizeof sets[i]);
    ResetEqBandState(&sets[i], 1, 3);
    strip[i] = EqBandParams{bands[i].gainDb, bands[i].frequency, 1.0f, bands[i].function};
  }
  std::vector<float> h(kLength + 2, 0.0f);
  h[0] = 0.5f;
  if (n > 0) RunEqualizerFloat(sets, strip, n, h.data(), kLength, 1, 0.0f, 1);
  const float volume = std::pow(10.0f, volumeDb / 20.0f);
  if (FftForwardN(h.data(), kLength) != 0) return false;
  const double top = std::min(20000.0, 0.49 * rate);
  for (int p = 0; p < EqResponseRecord::kPoints; ++p) {
    const double f = 20.0 * std::pow(top / 20.0, p / double(EqResponseRecord::kPoints - 1));
    const double bin = f * kLength / rate;
    // Linear interpolation of the magnitude between neighbouring bins.
    const int k = std::min(static_cast<int>(bin), kLength / 2 - 1);
    const double t = bin - k;
    auto mag = [&](int j) { return std::hypot(h[2 * j], h[2 * j + 1]) / 0.5; };
    const double m = (1 - t) * mag(k) + t * mag(k + 1);
    out->frequency[p] = static_cast<float>(f);
    out->gainDb[p] = static_cast<float>(20.0 * std::log10(std::max(m * volume, 1e-10)));
  }
  return true;
}
