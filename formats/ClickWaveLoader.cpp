#include "formats/ClickWaveLoader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "MIDI/Metronome.h"
#include "core/Memory.h"
#include "formats/WaveReader.h"

namespace {

constexpr int kClickMemType = 13;
constexpr int kBlockFrames = 1024;
// A click of more than a minute is no click: it is refused, not loaded.
constexpr int64_t kMaxClickFrames = 60 * 192000;

}  // namespace

float* LoadClickWaveFile(const char* path, int* frames) {
  if (frames) *frames = 0;
  if (!path || !*path) return nullptr;
  CACMReader reader(0);
  if (reader.Open(path, nullptr, 0, nullptr) != S_OK) return nullptr;
  const WAVEFORMATEX& format = reader.DecodedFormat();
  const int channels = format.nChannels;
  const int align = format.nBlockAlign;
  const bool isFloat = reader.Native();
  const int64_t length = reader.LengthFrames();
  if (channels < 1 || align < 1 || length <= 0 || length > kMaxClickFrames ||
      (!isFloat && format.wBitsPerSample != 16)) {
    reader.Close();
    return nullptr;
  }
  auto* out =
      static_cast<float*>(MyGlobalAllocMemPtr(static_cast<unsigned>(length) * 8u, kClickMemType));
  if (!out) {
    reader.Close();
    return nullptr;
  }
  std::vector<uint8_t> block(static_cast<size_t>(kBlockFrames) * align);
  for (int64_t at = 0; at < length; at += kBlockFrames) {
    const int n = static_cast<int>(std::min<int64_t>(kBlockFrames, length - at));
    int bytes = n * align;
    std::memset(block.data(), 0, block.size());
    if (reader.Read(at, block.data(), &bytes, 0) != S_OK) {
      MyGlobalFreeMemPtr(out, static_cast<unsigned>(length) * 8u, kClickMemType);
      reader.Close();
      return nullptr;
    }
    for (int i = 0; i < n; ++i) {
      float v[2];
      for (int c = 0; c < 2; ++c) {
        const int from = std::min(c, channels - 1);
        const uint8_t* p = block.data() + static_cast<size_t>(i) * align;
        if (isFloat) {
          std::memcpy(&v[c], p + 4 * from, 4);
        } else {
          int16_t s;
          std::memcpy(&s, p + 2 * from, 2);
          v[c] = s / 32768.0f;
        }
      }
      out[2 * (at + i)] = v[0];
      out[2 * (at + i) + 1] = v[1];
    }
  }
  reader.Close();
  if (frames) *frames = static_cast<int>(length);
  return out;
}

void InstallClickWaveLoader() { metronomeServices().loadWave = LoadClickWaveFile; }
