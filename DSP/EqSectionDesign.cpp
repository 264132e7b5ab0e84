#include "DSP/EqSectionDesign.h"

#include <algorithm>
#include <cmath>

#include "AudioEffects/ChannelRecords.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double finiteOr(float v, double fallback) { return std::isfinite(v) ? double(v) : fallback; }

void designShelf(FilterSection& s, bool high, double db, double fc, double rate) {
  const double V = std::pow(10.0, db / 20.0);
  const double k = std::tan(kPi * fc / rate);
  double a;
  if (!high)
    a = db >= 0 ? (k - 1) / (k + 1) : (k - V) / (k + V);
  else
    a = db >= 0 ? (k - 1) / (k + 1) : (V * k - 1) / (V * k + 1);
  // The runner's form: H(z) = (v + w z^-1) / (1 + a z^-1), the shelf
  // around the all-pass (a + z^-1) / (1 + a z^-1).
  s.words[0] = 1.0f;
  s.words[1] = float(a);
  s.words[2] = float(V - 1.0);
}

void designPeak(FilterSection& s, double db, double fc, double width, double rate) {
  const double K = std::pow(10.0, db / 20.0);
  const double w0 = 2 * kPi * fc / rate;
  // Bandwidth in octaves to a bandwidth in radians around w0.
  double bw = w0 * (std::pow(2.0, width / 2) - std::pow(2.0, -width / 2));
  bw = std::min(bw, 0.95 * kPi);
  // A cut widens the all-pass by the gain so that boost and cut mirror.
  const double tb = std::tan(bw / 2) / (K < 1.0 ? K : 1.0);
  const double r = (1 - tb) / (1 + tb);
  const double t = -(1 + r) * std::cos(w0);
  s.words[0] = 1.0f;
  s.words[2] = float(r);
  s.words[3] = float(t);
  s.words[4] = 0.5f;
  s.words[5] = float(K / 2);
}

void designBiquad(FilterSection& s, bool high, double fc, double q, double rate) {
  const double w0 = 2 * kPi * fc / rate;
  const double alpha = std::sin(w0) / (2 * q);
  const double c = std::cos(w0);
  const double a0 = 1 + alpha;
  const double b1 = high ? -(1 + c) : (1 - c);
  const double b0 = high ? (1 + c) / 2 : (1 - c) / 2;
  s.words[0] = float(b0 / a0);
  s.words[1] = float(b1 / a0);
  s.words[2] = float(b0 / a0);
  s.words[4] = float(-2 * c / a0);
  s.words[5] = float((1 - alpha) / a0);
}

}  // namespace

void DesignEqSections(const EqBandParams* bands, FilterSection* sections, int count, int rate,
                      float*, int) {
  if (!bands || !sections || count <= 0) return;
  const double fs = rate > 0 ? rate : 44100;
  for (int i = 0; i < count; ++i) {
    const EqBandParams& b = bands[i];
    FilterSection& s = sections[i];
    const double db = std::clamp(finiteOr(b.gainDb, 0.0), -48.0, 48.0);
    const double fc = std::clamp(finiteOr(b.frequency, 1000.0), 10.0, 0.49 * fs);
    const double width = std::clamp(finiteOr(b.width, 1.0), 0.01, 8.0);
    for (int w = 0; w < 6; ++w) s.words[w] = 0.0f;
    switch (b.type & 0xFF) {
      case 1: designShelf(s, false, db, fc, fs); break;
      case 2: designShelf(s, true, db, fc, fs); break;
      case 4: designBiquad(s, false, fc, width, fs); break;
      case 5: designBiquad(s, true, fc, width, fs); break;
      default: designPeak(s, db, fc, width, fs); break;
    }
  }
}
