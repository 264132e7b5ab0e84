// Speed of the wave exporter and reader, each as a ratio against an outside
// tool doing the same work in the same run (at least 0.9 means no more than
// about 10 % slower): the 24-bit direct export against sox making the same
// file from the same float data, every codec's encode and decode against
// ffmpeg on the same input, and native float reads of a 24-bit file against
// sox converting it to raw floats. Decoders and readers deliver to memory,
// the tools to /dev/null.
//
// CORVADYNE_BENCH_BYTES sets the PCM data size (default 256 MiB); the codec
// runs take 120 seconds of audio. Files go to $TMPDIR.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/formats/ToolRuns.h"
#include "core/ProgramState.h"
#include "core/SystemBase.h"
#include "formats/WaveExporter.h"
#include "formats/WaveReader.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int64_t pcmBytes() {
  const char* e = std::getenv("CORVADYNE_BENCH_BYTES");
  const long long v = e ? std::atoll(e) : 0;
  return v > 0 ? v : (int64_t(256) << 20);
}

fs::path folder() {
  const char* tmp = std::getenv("TMPDIR");
  static const fs::path p = fs::path(tmp && *tmp == '/' ? tmp : "/tmp") /
                            ("corvadyne-codec-bench-" + std::to_string(getpid()));
  fs::create_directories(p);
  return p;
}

bool started() { return toolruns::StartedQuietly(); }

// Seconds the tool takes, its output thrown away.
double runTool(const std::vector<std::string>& args) { return toolruns::RunTool(args); }

template <typename T>
std::vector<T> tone(int64_t samples, double scale) {
  std::vector<T> v(static_cast<size_t>(samples));
  for (int64_t i = 0; i < samples; ++i)
    v[static_cast<size_t>(i)] = static_cast<T>(scale * std::sin(0.001 * static_cast<double>(i)));
  return v;
}

void writeRaw(const fs::path& p, const void* data, size_t bytes) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  std::fwrite(data, 1, bytes, f);
  std::fclose(f);
}

WAVEFORMATEX pcm(int bits, int channels, int rate, uint16_t tag = 1) {
  WAVEFORMATEX w{};
  w.wFormatTag = tag;
  w.nChannels = static_cast<uint16_t>(channels);
  w.nSamplesPerSec = static_cast<uint32_t>(rate);
  w.wBitsPerSample = static_cast<uint16_t>(bits);
  w.nBlockAlign = static_cast<uint16_t>(bits / 8 * channels);
  w.nAvgBytesPerSec = w.nSamplesPerSec * w.nBlockAlign;
  return w;
}

// Our export of `frames` frames of `data` (input format `in`) through the
// exporter, 4096 frames a call; seconds.
double exportWith(CACMExport& e, const WAVEFORMATEX& in, const uint8_t* data, int64_t frames,
                  const fs::path& out) {
  const auto t0 = Clock::now();
  e.Open(out.c_str(), 0, 0, 0, &in, 0);
  for (int64_t at = 0; at < frames; at += 4096) {
    const int n = static_cast<int>(std::min<int64_t>(4096, frames - at));
    int bytes = 0;
    e.WriteAudio(4, at, data + at * in.nBlockAlign, n, &bytes, nullptr);
  }
  e.Close(nullptr);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Our read of a whole file through the reader, 64 KiB a call; seconds.
double readWith(const fs::path& file) {
  static std::vector<uint8_t> buffer(1 << 16);
  const auto t0 = Clock::now();
  CACMReader r(0);
  if (r.Open(file.c_str(), nullptr, 0, nullptr) != S_OK) return 0;
  const int ba = r.DecodedFormat().nBlockAlign;
  for (int64_t frame = 0; frame < r.LengthFrames();) {
    int bytes = static_cast<int>(buffer.size()) / ba * ba;
    r.Read(frame, buffer.data(), &bytes, 0);
    if (bytes <= 0) break;
    frame += bytes / ba;
    benchmark::DoNotOptimize(buffer.data());
  }
  r.Close();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_Direct24BitExportAgainstSox(benchmark::State& state) {
  if (!started()) return state.SkipWithError("start-up failed");
  const int64_t frames = pcmBytes() / 6;
  const auto data = tone<float>(frames * 2, 0.5);
  const fs::path raw = folder() / "float.raw";
  writeRaw(raw, data.data(), data.size() * 4);
  double ours = 0, sox = 0;
  for (auto _ : state) {
    CACMExport e;
    uint8_t preset[18];
    PackWaveFormatEx(pcm(24, 2, 44100), preset);
    e.Setup(preset, 0, 0);
    ours += exportWith(e, pcm(32, 2, 44100, 3), reinterpret_cast<const uint8_t*>(data.data()),
                       frames, folder() / "ours24.wav");
    sox += runTool({"sox", "-t", "raw", "-r", "44100", "-c", "2", "-e", "floating-point", "-b",
                    "32", raw.string(), "-b", "24", (folder() / "sox24.wav").string()});
  }
  state.counters["ratio_vs_sox"] = ours > 0 ? sox / ours : 0;
}
BENCHMARK(BM_Direct24BitExportAgainstSox)->Unit(benchmark::kMillisecond)->Iterations(2);

struct CodecRow {
  uint16_t tag;
  int rate, channels;
  const char* ffmpegCodec;
};
const CodecRow kCodecs[] = {
    {plat::kWaveTagImaAdpcm, 44100, 2, "adpcm_ima_wav"},
    {plat::kWaveTagMsAdpcm, 44100, 2, "adpcm_ms"},
    {plat::kWaveTagGsm610, 8000, 1, "libgsm_ms"},
    {plat::kWaveTagALaw, 44100, 2, "pcm_alaw"},
    {plat::kWaveTagMuLaw, 44100, 2, "pcm_mulaw"},
    {plat::kWaveTagMpegLayer3, 44100, 2, "libmp3lame"},
};

void BM_CodecEncodeAndDecodeAgainstFfmpeg(benchmark::State& state) {
  if (!started()) return state.SkipWithError("start-up failed");
  const CodecRow& c = kCodecs[state.range(0)];
  const int64_t frames = int64_t(c.rate) * 120;
  const auto data = tone<int16_t>(frames * c.channels, 12000);
  const fs::path raw = folder() / "codec.raw";
  writeRaw(raw, data.data(), data.size() * 2);
  static AcmChooserChoice choice;
  choice = {};
  choice.target.tag = c.tag;
  plat::CodecFormat in16;
  in16.tag = 1;
  in16.channels = static_cast<uint16_t>(c.channels);
  in16.rate = static_cast<uint32_t>(c.rate);
  in16.bits = 16;
  in16.blockAlign = static_cast<uint16_t>(2 * c.channels);
  in16.avgBytesPerSec = in16.rate * in16.blockAlign;
  plat::suggestCodecFormat(0, in16, &choice.target);
  choice.codecDriver = plat::findCodecDriverForTag(c.tag);
  SetAcmChooserHook([](AcmChooserChoice* out, const WAVEFORMATEX&, unsigned) {
    *out = choice;
    return 1;
  });
  const std::string kbps = std::to_string(choice.target.avgBytesPerSec * 8 / 1000) + "k";
  double encOurs = 0, encTool = 0, decOurs = 0, decTool = 0;
  const fs::path ours = folder() / "ours-codec.wav", theirs = folder() / "ffmpeg-codec.wav";
  for (auto _ : state) {
    CACMExport e;
    e.Setup(nullptr, 0, 0);
    encOurs += exportWith(e, pcm(16, c.channels, c.rate),
                          reinterpret_cast<const uint8_t*>(data.data()), frames, ours);
    std::vector<std::string> enc = {"ffmpeg", "-v",
                                    "error",  "-y",
                                    "-f",     "s16le",
                                    "-ar",    std::to_string(c.rate),
                                    "-ac",    std::to_string(c.channels),
                                    "-i",     raw.string(),
                                    "-c:a",   c.ffmpegCodec};
    if (c.tag == plat::kWaveTagMpegLayer3) enc.insert(enc.end(), {"-b:a", kbps});
    enc.insert(enc.end(), {"-f", "wav", theirs.string()});
    encTool += runTool(enc);
    decOurs += readWith(ours);
    decTool +=
        runTool({"ffmpeg", "-v", "error", "-y", "-i", ours.string(), "-f", "s16le", "/dev/null"});
  }
  SetAcmChooserHook(nullptr);
  state.counters["encode_ratio_vs_ffmpeg"] = encOurs > 0 ? encTool / encOurs : 0;
  state.counters["decode_ratio_vs_ffmpeg"] = decOurs > 0 ? decTool / decOurs : 0;
}
BENCHMARK(BM_CodecEncodeAndDecodeAgainstFfmpeg)
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_NativeFloatReadsAgainstSox(benchmark::State& state) {
  if (!started()) return state.SkipWithError("start-up failed");
  const int64_t frames = pcmBytes() / 6;
  const auto data = tone<float>(frames * 2, 0.5);
  const fs::path raw = folder() / "float.raw";
  writeRaw(raw, data.data(), data.size() * 4);
  const fs::path file = folder() / "native24.wav";
  runTool({"sox", "-t", "raw", "-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32",
           raw.string(), "-b", "24", file.string()});
  double ours = 0, sox = 0;
  for (auto _ : state) {
    ours += readWith(file);
    sox += runTool(
        {"sox", file.string(), "-t", "raw", "-e", "floating-point", "-b", "32", "/dev/null"});
  }
  state.counters["ratio_vs_sox"] = ours > 0 ? sox / ours : 0;
}
BENCHMARK(BM_NativeFloatReadsAgainstSox)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
