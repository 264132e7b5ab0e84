// Speed of the FLAC, Ogg Vorbis and AIFF formats against the outside tools
// on the same file in the same run (ratio = the tool's time / ours; at
// least 0.9 is the aim):
// - FLAC encode (CFlacExport, level 5) against `flac -5`, decode
//   (CFlacReader) against `flac -d`;
// - Vorbis encode (COGGExport, VBR quality 0.398 from 118 kBit/s) against
//   `oggenc -q 3.98` (the same quality: a quality between two of the
//   encoder's steps costs more than one on a step), decode (COGGReader)
//   against `oggdec`;
// - AIFF export (CAIFFExport, 16-bit input at 24 bits) against `sox -b 24`.
// Our side includes reading the 16-bit source from memory only; the tools
// read their source file. Both sides are timed in processor time (user and
// system, ours of the exporting thread, the tool's of its process), which
// the other programs of a busy machine do not stretch as they do the wall
// clock.
//
// Files go to $TMPDIR; CORVADYNE_BENCH_SECONDS sets the length (default 60).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/formats/ToolRuns.h"
#include "core/ProgramState.h"
#include "core/SystemBase.h"
#include "formats/AiffFile.h"
#include "formats/FlacFile.h"
#include "formats/OggVorbis.h"

namespace {

namespace fs = std::filesystem;

int benchSeconds() {
  const char* e = std::getenv("CORVADYNE_BENCH_SECONDS");
  const int v = e ? std::atoi(e) : 0;
  return v > 0 ? v : 60;
}

double seconds(const rusage& u) {
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The processor time of the calling thread so far.
double threadSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return seconds(u);
}

// Runs a tool to its end; its processor time.
double run(const std::vector<std::string>& args) {
  double cpu = 0;
  toolruns::RunTool(args, &cpu);
  return cpu;
}

struct Fixture {
  fs::path dir;
  fs::path wav;
  std::vector<int16_t> pcm;  // the same samples, interleaved stereo
  Fixture() {
    SetProgramStateBits(kStateQuiet);
    StartupDefaults();
    const char* tmp = std::getenv("TMPDIR");
    dir = fs::path(tmp && *tmp == '/' ? tmp : "/tmp") / ("corvadyne-codec-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    wav = dir / "src.wav";
    const int frames = benchSeconds() * 44100;
    pcm.resize(static_cast<size_t>(frames) * 2);
    uint32_t noise = 1;
    for (int i = 0; i < frames; ++i) {
      noise = noise * 1664525u + 1013904223u;
      const double n = static_cast<int32_t>(noise) / 2147483648.0;
      pcm[2 * i] = static_cast<int16_t>(12000 * std::sin(0.031 * i) + 2000 * n);
      pcm[2 * i + 1] = static_cast<int16_t>(9000 * std::sin(0.047 * i) - 2000 * n);
    }
    std::ofstream f(wav, std::ios::binary);
    auto le = [&](uint32_t v, int n) {
      for (int k = 0; k < n; ++k) f.put(static_cast<char>(v >> (8 * k)));
    };
    const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    f.write("RIFF", 4);
    le(36 + bytes, 4);
    f.write("WAVEfmt ", 8);
    le(16, 4);
    le(1, 2);
    le(2, 2);
    le(44100, 4);
    le(176400, 4);
    le(4, 2);
    le(16, 2);
    f.write("data", 4);
    le(bytes, 4);
    f.write(reinterpret_cast<const char*>(pcm.data()), bytes);
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
    FreeSystemBase();
  }
  double exportThrough(VideoExport2& e, const fs::path& out) {
    const WAVEFORMATEX in{1, 2, 44100, 176400, 4, 16, 0};
    const double t0 = threadSeconds();
    e.SetInputFormat(&in, 0);
    if (e.Open(out.c_str(), 0, 0, 0, &in, 0) != S_OK) return 0;
    const int frames = static_cast<int>(pcm.size() / 2);
    for (int done = 0; done < frames; done += 4096)
      e.WriteAudio(4, done, pcm.data() + 2 * done, std::min(4096, frames - done), nullptr, nullptr);
    e.Close(nullptr);
    return threadSeconds() - t0;
  }
  static double readAll(AudioReader2& r, const fs::path& path) {
    const double t0 = threadSeconds();
    if (r.Open(path.c_str(), nullptr, 0, nullptr) != S_OK) return 0;
    std::vector<uint8_t> buf(1 << 16);
    for (int64_t frame = 0;;) {
      int bytes = static_cast<int>(buf.size());
      if (r.Read(frame, buf.data(), &bytes, 0) != S_OK || bytes <= 0) break;
      frame += bytes / 4;  // 16-bit stereo
    }
    r.Close();
    return threadSeconds() - t0;
  }
};

void BM_FlacEncodeAgainstFlac(benchmark::State& state) {
  Fixture fx;
  double ours = 0, tool = 0;
  for (auto _ : state) {
    CFlacExport e;
    const int32_t settings[4] = {5, 2, 16, 44100};
    e.SetSettings(settings, 16);
    ours += fx.exportThrough(e, fx.dir / "ours.flac");
    tool += run({"flac", "-5", "-s", "-f", fx.wav.string(), "-o", (fx.dir / "tool.flac").string()});
  }
  state.counters["ratio_vs_flac"] = ours > 0 ? tool / ours : 0;
}
BENCHMARK(BM_FlacEncodeAgainstFlac)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FlacDecodeAgainstFlacD(benchmark::State& state) {
  Fixture fx;
  const fs::path flac = fx.dir / "in.flac";
  run({"flac", "-5", "-s", "-f", fx.wav.string(), "-o", flac.string()});
  double ours = 0, tool = 0;
  for (auto _ : state) {
    CFlacReader r;
    ours += Fixture::readAll(r, flac);
    tool += run({"flac", "-d", "-s", "-f", flac.string(), "-o", (fx.dir / "out.wav").string()});
  }
  state.counters["ratio_vs_flac_d"] = ours > 0 ? tool / ours : 0;
}
BENCHMARK(BM_FlacDecodeAgainstFlacD)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_VorbisEncodeAgainstOggenc(benchmark::State& state) {
  Fixture fx;
  double ours = 0, tool = 0;
  for (auto _ : state) {
    COGGExport e;
    OggVariableBitrate() = true;
    OggBitrate() = 118000;  // quality sqrt(72 / 454) = 0.398
    ours += fx.exportThrough(e, fx.dir / "ours.ogg");
    // The same quality, which oggenc counts in tenths.
    const std::string q = std::to_string(OggQualityOfBitrate(118) * 10);
    tool += run({"oggenc", "-Q", "-q", q, "-o", (fx.dir / "tool.ogg").string(), fx.wav.string()});
  }
  OggBitrate() = 128000;
  state.counters["ratio_vs_oggenc"] = ours > 0 ? tool / ours : 0;
}
BENCHMARK(BM_VorbisEncodeAgainstOggenc)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_VorbisDecodeAgainstOggdec(benchmark::State& state) {
  Fixture fx;
  const fs::path ogg = fx.dir / "in.ogg";
  run({"oggenc", "-Q", "-q", "4", "-o", ogg.string(), fx.wav.string()});
  double ours = 0, tool = 0;
  for (auto _ : state) {
    COGGReader r;
    ours += Fixture::readAll(r, ogg);
    tool += run({"oggdec", "-Q", "-o", (fx.dir / "out.wav").string(), ogg.string()});
  }
  state.counters["ratio_vs_oggdec"] = ours > 0 ? tool / ours : 0;
}
BENCHMARK(BM_VorbisDecodeAgainstOggdec)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AiffExportAgainstSox(benchmark::State& state) {
  Fixture fx;
  double ours = 0, tool = 0;
  const AiffWriterSettings keep = aiffWriterSettings();
  for (auto _ : state) {
    aiffWriterSettings().aiffBits = 24;
    aiffWriterSettings().aiffFloat = false;
    CAIFFExport e;
    ours += fx.exportThrough(e, fx.dir / "ours.aif");
    tool += run({"sox", fx.wav.string(), "-b", "24", (fx.dir / "tool.aif").string()});
  }
  aiffWriterSettings() = keep;
  state.counters["ratio_vs_sox"] = ours > 0 ? tool / ours : 0;
}
BENCHMARK(BM_AiffExportAgainstSox)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
