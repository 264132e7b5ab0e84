// Helpers of the built-in effect tests: effects made by the factory and
// released with the scope, blocks run in the file's own sample format
// (16-bit blocks for 16-bit files), and sox's stats read back.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AudioEffects/EffectFactory.h"
#include "tests/AudioEffects/EffectRunner.h"

namespace builtinkit {

// An effect of a type from the factory, null unless it is a T.
template <typename T>
struct Made {
  explicit Made(int type, EffectCreateInfo* record = nullptr)
      : made(CreateAudioEffect(static_cast<unsigned>(type), record, 0, nullptr)),
        effect(dynamic_cast<T*>(made)) {}
  ~Made() {
    if (made) made->Release(false);
  }
  Made(const Made&) = delete;
  Made& operator=(const Made&) = delete;
  T* operator->() const { return effect; }
  IAudioEffect* made;
  T* effect;
};

// The stream format code of a file's samples (4 16-bit mono ... 7 float
// stereo).
inline int FormatCode(const effectrunner::WavData& d) {
  return 4 + (d.isFloat ? 1 : 0) + (d.channels == 2 ? 2 : 0);
}

// Sets the effect's stream format to the file's and runs it block by block:
// float files as float blocks, 16-bit files as 16-bit blocks.
inline int RunInFormat(CAudioEffect* effect, effectrunner::WavData& d, int frames) {
  effect->SetProperty(4, FormatCode(d));
  effect->SetProperty(5, FormatCode(d));
  if (d.isFloat) return effectrunner::Run(effect, d, frames);
  const size_t step = static_cast<size_t>(frames) * d.channels;
  std::vector<int16_t> block;
  for (size_t at = 0; at < d.samples.size(); at += step) {
    const size_t n = std::min(step, d.samples.size() - at);
    block.resize(n);
    for (size_t i = 0; i < n; ++i)
      block[i] = static_cast<int16_t>(std::lround(d.samples[at + i] * 32768.0f));
    const int result = effect->ProcessFloat(block.data(), static_cast<int>(n * 2), nullptr);
    if (result != 0) return result;
    for (size_t i = 0; i < n; ++i) d.samples[at + i] = block[i] / 32768.0f;
  }
  return 0;
}

// One value of `sox file -n stats`: the overall column, or the left (1) or
// right (2) channel's. NaN when sox did not report it.
inline double SoxStat(const std::string& path, const std::string& key, int column = 0) {
  const std::string out = effectrunner::Capture("sox '" + path + "' -n stats");
  const size_t at = out.find(key);
  if (at == std::string::npos) return std::nan("");
  double v[3] = {std::nan(""), std::nan(""), std::nan("")};
  const char* p = out.c_str() + at + key.size();
  const int got = std::sscanf(p, "%lf %lf %lf", &v[0], &v[1], &v[2]);
  if (got <= column) {
    // sox writes "-inf" for silence.
    if (std::string(p).substr(0, 40).find("-inf") != std::string::npos) return -INFINITY;
    return std::nan("");
  }
  return v[column];
}

// Makes a WAV with sox: `format` like "-b 16" or "-e floating-point -b 32",
// `effects` the synth command and its options.
inline bool SoxMake(const std::string& path, const std::string& format, const std::string& effects,
                    int rate = 44100, int channels = 2) {
  effectrunner::Capture("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                        " " + format + " '" + path + "' " + effects);
  effectrunner::WavData d;
  return effectrunner::ReadWav(path, &d);
}

// The change of the RMS level (dB, from sox) that the effect makes to a
// sox-made file: `synth` like "synth 1 sine 1000 gain -20". The first
// `settle` seconds of both files are left out of the measure.
inline double LevelChange(CAudioEffect* effect, const std::string& folder,
                          const std::string& format, const std::string& synth, double settle = 0.2,
                          int frames = 512) {
  const std::string in = folder + "/level-in.wav", out = folder + "/level-out.wav";
  if (!SoxMake(in, format, synth)) return std::nan("");
  effectrunner::WavData d;
  if (!effectrunner::ReadWav(in, &d)) return std::nan("");
  effectrunner::WavData original = d;
  if (RunInFormat(effect, d, frames) != 0) return std::nan("");
  const size_t skip = std::min(
      d.samples.size(), static_cast<size_t>(settle * d.rate) * static_cast<size_t>(d.channels));
  d.samples.erase(d.samples.begin(), d.samples.begin() + static_cast<long>(skip));
  original.samples.erase(original.samples.begin(),
                         original.samples.begin() + static_cast<long>(skip));
  if (!effectrunner::WriteWav(out, d) || !effectrunner::WriteWav(in, original)) return std::nan("");
  return SoxStat(out, "RMS lev dB") - SoxStat(in, "RMS lev dB");
}

}  // namespace builtinkit
