// The block kernels of the render path (16-bit widening, object gain, stereo
// object mix) give the floats of their plain scalar forms bit for bit, at
// every start alignment and tail length, whichever code path the processor
// takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "DSP/Dither.h"
#include "engine/GainStages.h"
#include "engine/OutputConversion.h"

namespace {

uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Values that exercise rounding: ordinary, tiny, huge, signed zeros.
std::vector<float> floatData(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.5f, 1.5f);
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) {
    switch (rng() % 10) {
      case 0:
        v[i] = 1e-40f;
        break;
      case 1:
        v[i] = -0.0f;
        break;
      case 2:
        v[i] = 3.0e38f * (rng() % 2 ? 1 : -1);
        break;
      default:
        v[i] = u(rng);
        break;
    }
  }
  return v;
}

constexpr int kOffsets = 9;
constexpr int kLengths = 70;

class MixFormatGuard {
 public:
  MixFormatGuard() : saved_(MixFormat.load()) { MixFormat.store(kMixFormatFloat); }
  ~MixFormatGuard() { MixFormat.store(saved_); }

 private:
  int saved_;
};

}  // namespace

TEST(BlockKernels, WideningMatchesTheScalarFormAtEveryAlignmentAndLength) {
  std::mt19937 rng(7);
  std::vector<short> src(kOffsets + kLengths + 8);
  for (auto& s : src) s = static_cast<short>(rng());
  src[1] = -32768;
  src[2] = 32767;
  for (int so = 0; so < kOffsets; ++so)
    for (int dOff = 0; dOff < kOffsets; ++dOff)
      for (int n = 0; n < kLengths; ++n) {
        std::vector<float> out(kOffsets + kLengths + 8, 99.0f);
        Convert16ToFloat(out.data() + dOff, src.data() + so, n);
        for (int i = 0; i < static_cast<int>(out.size()); ++i) {
          const bool inside = i >= dOff && i < dOff + n;
          const float want = inside ? src[so + i - dOff] * 0.000030517578125f : 99.0f;
          ASSERT_EQ(bitsOf(out[i]), bitsOf(want)) << so << " " << dOff << " " << n << " " << i;
        }
      }
}

TEST(BlockKernels, WideningInsideOneBufferStillReadsEveryValueFirst) {
  // The shorts lie at the start of the float area, or a little into it.
  for (int shift = 0; shift < 6; ++shift)
    for (int n = 0; n < kLengths; ++n) {
      std::vector<float> area(n + 8, 0.0f);
      std::vector<short> shorts(n);
      for (int i = 0; i < n; ++i) shorts[i] = static_cast<short>(i * 977 - 30000);
      auto* base = reinterpret_cast<short*>(area.data()) + shift;
      if (n > 0) std::memcpy(base, shorts.data(), shorts.size() * 2);
      Convert16ToFloat(area.data() + (shift + 1) / 2, base, n);
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(area[(shift + 1) / 2 + i], shorts[i] / 32768.0f) << shift << " " << n << " " << i;
    }
}

TEST(BlockKernels, GainMatchesTheScalarFormAtEveryAlignmentAndLength) {
  MixFormatGuard floatMix;
  const std::vector<float> data = floatData(kOffsets + kLengths, 11);
  for (const float gain : {50000.0f, 0.0f, 1.0f, 65534.0f, 131070.0f}) {
    const double factor = gain * (65537.0 / 4294967296.0);
    for (int first = 0; first < kOffsets; ++first)
      for (int n = 0; n < kLengths; ++n) {
        std::vector<float> buf = data;
        ApplyGain(buf.data(), first, n, gain);
        for (int i = 0; i < static_cast<int>(buf.size()); ++i) {
          const bool inside = i >= first && i < first + n;
          const float want = inside ? static_cast<float>(data[i] * factor) : data[i];
          ASSERT_EQ(bitsOf(buf[i]), bitsOf(want)) << gain << " " << first << " " << n << " " << i;
        }
      }
  }
}

TEST(BlockKernels, StereoMixMatchesTheScalarFormAtEveryAlignmentAndLength) {
  MixFormatGuard floatMix;
  const std::vector<float> object = floatData(kOffsets + kLengths, 21);
  const std::vector<float> track = floatData(2 * kOffsets + kLengths, 22);
  for (const int balance : {0, 12000, -20000, 32767})
    for (const int overwrite : {0, 1})
      for (int of = 0; of < kOffsets; ++of)
        for (int tf = 0; tf < kOffsets; tf += 3)
          for (int n = 0; n < kLengths; ++n) {
            std::vector<float> out = track;
            MixObjectStereo(object.data(), of, out.data(), tf, n, balance, 0, overwrite, 0);
            double first = 1.0, second = 1.0;
            if (balance > 0) first = 1.0 - balance / 32768.0;
            if (balance < 0) second = 1.0 + balance / 32768.0;
            std::vector<float> want = track;
            for (int i = 0; i + 1 < n; i += 2) {
              const double a = object[of + i] * first * 1.0;
              const double b = object[of + i + 1] * second * 1.0;
              want[tf + i] = static_cast<float>((overwrite ? 0.0 : want[tf + i]) + a);
              want[tf + i + 1] = static_cast<float>((overwrite ? 0.0 : want[tf + i + 1]) + b);
            }
            for (size_t i = 0; i < out.size(); ++i)
              ASSERT_EQ(bitsOf(out[i]), bitsOf(want[i]))
                  << balance << " " << overwrite << " " << of << " " << tf << " " << n << " " << i;
          }
}

TEST(BlockKernels, StereoMixInPlaceAddsTheBufferToItself) {
  MixFormatGuard floatMix;
  const std::vector<float> data = floatData(kLengths, 31);
  for (int n = 0; n < kLengths; ++n) {
    std::vector<float> buf = data;
    MixObjectStereo(buf.data(), 0, buf.data(), 0, n, 0, 0, 0, 0);
    for (int i = 0; i < kLengths; ++i) {
      const float want =
          i < (n & ~1) ? static_cast<float>(static_cast<double>(data[i]) + data[i]) : data[i];
      ASSERT_EQ(bitsOf(buf[i]), bitsOf(want)) << n << " " << i;
    }
  }
}

TEST(BlockKernels, StereoMixOverShiftedOverlapKeepsThePlainOrder) {
  // The object a few values before or after the track in one buffer: every
  // pair reads what the pairs before it have written, as the plain loop does.
  MixFormatGuard floatMix;
  const std::vector<float> data = floatData(3 * kLengths, 41);
  for (const int shift : {-6, -4, -3, -2, -1, 1, 2, 3, 4, 6})
    for (const int overwrite : {0, 1})
      for (int n = 0; n < kLengths; ++n) {
        const int trackAt = kLengths;
        std::vector<float> out = data;
        MixObjectStereo(out.data(), trackAt + shift, out.data(), trackAt, n, 9000, 0, overwrite, 0);
        std::vector<float> want = data;
        const double first = 1.0 - 9000 / 32768.0;
        for (int i = 0; i + 1 < n; i += 2) {
          const double a = want[trackAt + shift + i] * first * 1.0;
          const double b = want[trackAt + shift + i + 1] * 1.0 * 1.0;
          want[trackAt + i] = static_cast<float>((overwrite ? 0.0 : want[trackAt + i]) + a);
          want[trackAt + i + 1] = static_cast<float>((overwrite ? 0.0 : want[trackAt + i + 1]) + b);
        }
        for (size_t i = 0; i < out.size(); ++i)
          ASSERT_EQ(bitsOf(out[i]), bitsOf(want[i]))
              << shift << " " << overwrite << " " << n << " " << i;
      }
}
