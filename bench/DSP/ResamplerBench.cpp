// The Lagrange resampler (stereo, factor 20) over 60 s of audio at 44.1 kHz
// to 48 kHz, against sox's very-high-quality rate conversion of the same
// file in the same run: counter ratio_vs_sox is our time over sox's (sox's
// includes reading the file and starting the process). Skipped without sox.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <unistd.h>

#include "DSP/LagrangeResampler.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr int kFrames = 60 * kRate;

std::vector<float> Program() {
  std::vector<float> v(2 * static_cast<size_t>(kFrames));
  uint32_t x = 99;
  for (int i = 0; i < kFrames; ++i) {
    x = x * 1664525u + 1013904223u;
    const float noise = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
    const float tone = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440.0 * i / kRate));
    v[2 * i] = tone + 0.05f * noise;
    v[2 * i + 1] = tone - 0.05f * noise;
  }
  return v;
}

void Put32(std::ofstream& out, uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); }
void Put16(std::ofstream& out, uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); }

// A stereo IEEE-float WAVE file of the samples.
void WriteFloatWav(const std::filesystem::path& path, const std::vector<float>& samples) {
  std::ofstream out(path, std::ios::binary);
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * sizeof(float));
  out.write("RIFF", 4);
  Put32(out, 4 + 8 + 18 + 8 + 4 + 8 + bytes);
  out.write("WAVEfmt ", 8);
  Put32(out, 18);
  Put16(out, 3);
  Put16(out, 2);
  Put32(out, kRate);
  Put32(out, kRate * 8);
  Put16(out, 8);
  Put16(out, 32);
  Put16(out, 0);
  out.write("fact", 4);
  Put32(out, 4);
  Put32(out, static_cast<uint32_t>(samples.size() / 2));
  out.write("data", 4);
  Put32(out, bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

void BM_ResampleBlockVsSox(benchmark::State& state) {
  if (std::system("sox --version > /dev/null 2>&1") != 0) {
    state.SkipWithError("sox not installed");
    return;
  }
  const std::vector<float> input = Program();
  const auto wav = std::filesystem::temp_directory_path() /
                   ("corvadyne-resampler-bench-" + std::to_string(::getpid()) + ".wav");
  WriteFloatWav(wav, input);
  const std::string command = "sox -q '" + wav.string() + "' -n rate -v 48000";
  const float ratio = 44100.0f / 48000.0f;
  const int block = 4096;
  std::vector<float> out(2 * static_cast<size_t>(block / ratio + 64));
  double oursSeconds = 0, soxSeconds = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    StereoResampler resampler(1, 0);
    const auto t0 = Clock::now();
    for (int at = 0; at < kFrames; at += block) {
      const int n = std::min(block, kFrames - at);
      frames += resampler.ResampleBlock(input.data() + 2 * static_cast<size_t>(at), out.data(), n,
                                        static_cast<int>(out.size() / 2), 0, ratio);
    }
    const auto t1 = Clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("sox failed");
    const auto t2 = Clock::now();
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    soxSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  std::filesystem::remove(wav);
  benchmark::DoNotOptimize(frames);
  state.counters["ratio_vs_sox"] = soxSeconds > 0 ? oursSeconds / soxSeconds : 0;
}
BENCHMARK(BM_ResampleBlockVsSox)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
