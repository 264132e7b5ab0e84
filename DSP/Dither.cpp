#include "DSP/Dither.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>

std::atomic<int> MixFormat{kMixFormatFloat};
std::atomic<int> DitherMode{kDitherTriangular};
std::atomic<float> DitherDepthBits{0.5f};

namespace {

float g_zeroTable[kDitherNoiseTableSize];
std::atomic<const float*> g_table{g_zeroTable};
std::atomic<int> g_readers{0};

thread_local uint32_t t_state = 0x2545F491u ^
    static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));

}  // namespace

int DitherRand() {
  // xorshift32; the upper 15 bits are the result.
  uint32_t x = t_state ? t_state : 0x9E3779B9u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  t_state = x;
  return static_cast<int>(x >> 17);
}

void SeedDitherRand(unsigned seed) { t_state = seed ? seed : 1; }

const float* AcquireDitherNoiseTable() {
  g_readers.fetch_add(1, std::memory_order_acquire);
  return g_table.load(std::memory_order_acquire);
}

void ReleaseDitherNoiseTable() { g_readers.fetch_sub(1, std::memory_order_release); }

void BuildDitherNoiseTable() {
  auto* table = new float[kDitherNoiseTableSize];
  const int mode = DitherMode.load();
  const double a = std::pow(2.0, static_cast<double>(DitherDepthBits.load())) / 128.0;
  double sum = 0;
  for (int i = 0; i < kDitherNoiseTableSize; ++i) {
    double v = 0;
    if (mode == kDitherRectangular)
      v = (DitherRand() - 16384) * a;
    else if (mode == kDitherTriangular)
      v = a * (DitherRand() + DitherRand() - 32768) * 0.5;
    table[i] = static_cast<float>(v);
    sum += table[i];
  }
  const float mean = static_cast<float>(sum * 0.0000125);
  for (int i = 0; i < kDitherNoiseTableSize; ++i) table[i] -= mean;

  const float* old = g_table.exchange(table, std::memory_order_acq_rel);
  // A converter that took the old table before the exchange still reads it;
  // new acquires see the new one, so the reader count drains.
  while (g_readers.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  if (old != g_zeroTable) delete[] old;
}
