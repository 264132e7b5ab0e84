// A headless effect runner for the tests: a mono or stereo WAV file (16-bit
// or float) is read, processed block by block through an effect's
// processing in the file's sample format, and written back in that format.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/EffectFactory.h"

namespace effectrunner {

struct WavData {
  int rate = 0;
  int channels = 0;
  int bits = 0;  // 16 or 32
  bool isFloat = false;
  std::vector<float> samples;  // interleaved, full scale 1.0
};

inline uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// False for a file that is not a 16-bit PCM or 32-bit float WAV.
inline bool ReadWav(const std::string& path, WavData* out) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), {});
  if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) || std::memcmp(f.data() + 8, "WAVE", 4))
    return false;
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= f.size();) {
    const uint32_t size = Le32(&f[at + 4]);
    const uint8_t* body = &f[at + 8];
    if (at + 8 + size > f.size()) return false;
    if (!std::memcmp(&f[at], "fmt ", 4) && size >= 16) {
      uint16_t tag = Le16(body);
      if (tag == 0xFFFE && size >= 26) tag = Le16(body + 24);
      out->channels = Le16(body + 2);
      out->rate = static_cast<int>(Le32(body + 4));
      out->bits = Le16(body + 14);
      out->isFloat = tag == 3;
      if (!((tag == 1 && out->bits == 16) || (tag == 3 && out->bits == 32))) return false;
      haveFormat = true;
    } else if (!std::memcmp(&f[at], "data", 4) && haveFormat) {
      const size_t n = size / (out->bits / 8);
      out->samples.resize(n);
      for (size_t i = 0; i < n; ++i) {
        if (out->isFloat)
          std::memcpy(&out->samples[i], body + 4 * i, 4);
        else
          out->samples[i] = static_cast<int16_t>(Le16(body + 2 * i)) / 32768.0f;
      }
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
inline void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

// Writes in the data's own format; 16-bit samples are rounded and saturated.
inline bool WriteWav(const std::string& path, const WavData& d) {
  const uint32_t bytes = static_cast<uint32_t>(d.samples.size() * (d.bits / 8));
  // Float files carry the extended format size and a fact chunk.
  const uint32_t formatSize = d.isFloat ? 18 : 16;
  const uint32_t factSize = d.isFloat ? 12 : 0;
  std::vector<uint8_t> v;
  v.insert(v.end(), {'R', 'I', 'F', 'F'});
  Put32(v, 4 + 8 + formatSize + factSize + 8 + bytes);
  v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(v, formatSize);
  Put16(v, d.isFloat ? 3 : 1);
  Put16(v, static_cast<uint16_t>(d.channels));
  Put32(v, static_cast<uint32_t>(d.rate));
  Put32(v, static_cast<uint32_t>(d.rate * d.channels * d.bits / 8));
  Put16(v, static_cast<uint16_t>(d.channels * d.bits / 8));
  Put16(v, static_cast<uint16_t>(d.bits));
  if (d.isFloat) {
    Put16(v, 0);
    v.insert(v.end(), {'f', 'a', 'c', 't'});
    Put32(v, 4);
    Put32(v, static_cast<uint32_t>(d.samples.size() / std::max(d.channels, 1)));
  }
  v.insert(v.end(), {'d', 'a', 't', 'a'});
  Put32(v, bytes);
  for (float s : d.samples) {
    if (d.isFloat) {
      uint32_t u;
      std::memcpy(&u, &s, 4);
      Put32(v, u);
    } else {
      const float scaled = std::round(s * 32768.0f);
      Put16(v,
            static_cast<uint16_t>(static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f))));
    }
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
  return static_cast<bool>(out);
}

// The effect's channel mode for the data: 4 16-bit mono, 5 float mono,
// 6 16-bit stereo, 7 float stereo.
inline int ChannelModeOf(const WavData& d) {
  return 4 | (d.channels == 2 ? 2 : 0) | (d.isFloat ? 1 : 0);
}

// Runs the effect's processing over the samples, `frames` frames at a time,
// in the file's own sample format (float blocks, or 16-bit blocks of the
// file's values) after setting the effect's channel mode to match. A block
// answered with -6 (nothing to process) stays as it was; any other result
// that is not 0 stops the run and is returned.
inline int Run(CAudioEffect* effect, WavData& d, int frames) {
  effect->SetProperty(11, ChannelModeOf(d));
  const size_t step = static_cast<size_t>(frames) * d.channels;
  std::vector<float> block;
  std::vector<int16_t> block16;
  for (size_t at = 0; at < d.samples.size(); at += step) {
    const size_t n = std::min(step, d.samples.size() - at);
    int result = 0;
    if (d.isFloat) {
      block.assign(d.samples.begin() + at, d.samples.begin() + at + n);
      result = effect->ProcessFloat(block.data(), static_cast<int>(n * 4), nullptr);
    } else {
      block16.resize(n);
      for (size_t i = 0; i < n; ++i)
        block16[i] = static_cast<int16_t>(std::lround(d.samples[at + i] * 32768.0f));
      result = effect->ProcessFloat(block16.data(), static_cast<int>(n * 2), nullptr);
      block.resize(n);
      for (size_t i = 0; i < n; ++i) block[i] = block16[i] / 32768.0f;
    }
    if (result == -6) continue;
    if (result != 0) return result;
    std::copy(block.begin(), block.end(), d.samples.begin() + at);
  }
  return 0;
}

// Makes the effect of a type through the factory, switches it on, applies
// its preset `preset` of list 0 (none for -1), and runs the WAV file `in`
// through it into `out`. 0, the effect's result, -100 when the factory
// makes no effect, -101 when a file cannot be read or written.
inline int RunFile(int type, int preset, const std::string& in, const std::string& out,
                   int frames) {
  IAudioEffect* made = CreateAudioEffect(static_cast<unsigned>(type), nullptr, 0, nullptr);
  auto* effect = dynamic_cast<CAudioEffect*>(made);
  if (effect == nullptr) {
    if (made) made->Release(false);
    return -100;
  }
  effect->SetPowerOn(true, 0, false);
  if (preset >= 0) effect->ApplyPreset(preset, 0, 0);
  WavData data;
  int result = ReadWav(in, &data) ? Run(effect, data, frames) : -101;
  if (result == 0 && !WriteWav(out, data)) result = -101;
  effect->Release(false);
  return result;
}

// The standard output of a command (a program this project did not write).
inline std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

}  // namespace effectrunner
