// Speed of the MP3 code, each as a ratio against an outside tool doing the
// same work in the same run (at least 0.9 means no more than about 10 %
// slower): the built-in encoder and the LAME module path against lame on the
// same WAV at the same bit rate, sequential decoding against mpg123 writing
// raw PCM to /dev/null, the frame-table scan of a one-hour file against
// ffprobe counting its packets, and tag growth at the head of a large file
// against id3v2 writing the same tag.
//
// CORVADYNE_BENCH_BYTES sets the size of the tagged file (default 1 GiB);
// the encoders take 120 seconds of audio. Files go to $TMPDIR.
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
#include "formats/Mp3Encoders.h"
#include "formats/Mp3Reader.h"
#include "video/Id3v2Tags.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSeconds = 120;

fs::path folder() {
  // The run's files, removed when the program ends.
  struct Folder {
    fs::path path;
    Folder() {
      const char* tmp = std::getenv("TMPDIR");
      path = fs::path(tmp && *tmp == '/' ? tmp : "/tmp") /
             ("corvadyne-mp3-bench-" + std::to_string(getpid()));
      fs::create_directories(path);
    }
    ~Folder() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static const Folder f;
  return f.path;
}

bool started() { return toolruns::StartedQuietly(); }

// Seconds the tool takes, its output thrown away.
double runTool(const std::vector<std::string>& args) { return toolruns::RunTool(args); }

template <typename F>
double seconds(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

const std::vector<int16_t>& pcm() {
  static const std::vector<int16_t> v = [] {
    std::vector<int16_t> s(static_cast<size_t>(44100) * kSeconds * 2);
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<int16_t>(12000 * std::sin(0.0003 * static_cast<double>(i)) +
                                  3000 * std::sin(0.07 * static_cast<double>(i / 2)));
    return s;
  }();
  return v;
}

const std::string& wavFile() {
  static const std::string path = [] {
    const std::string p = (folder() / "in.wav").string();
    FILE* f = std::fopen(p.c_str(), "wb");
    const auto& s = pcm();
    const uint32_t data = static_cast<uint32_t>(s.size() * 2);
    auto le32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto le16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    le32(36 + data);
    std::fwrite("WAVEfmt ", 1, 8, f);
    le32(16);
    le16(1);
    le16(2);
    le32(44100);
    le32(44100 * 4);
    le16(4);
    le16(16);
    std::fwrite("data", 1, 4, f);
    le32(data);
    std::fwrite(s.data(), 2, s.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

WAVEFORMATEX stereo44() {
  WAVEFORMATEX w{};
  w.wFormatTag = 1;
  w.nChannels = 2;
  w.nSamplesPerSec = 44100;
  w.wBitsPerSample = 16;
  w.nBlockAlign = 4;
  w.nAvgBytesPerSec = 176400;
  return w;
}

double encodeWith(CAudioEncoder& e, const void* settings, const std::string& out) {
  static const uint8_t zero[kEncoderReservedBytes] = {};
  const WAVEFORMATEX in = stereo44();
  return seconds([&] {
    if (!e.BeginEncoding(out.c_str(), zero, settings, &in)) return;
    const auto& s = pcm();
    const size_t block = 4608 * 4;
    for (size_t at = 0; at < s.size(); at += block / 2)
      e.EncodeBlock(s.data() + at, static_cast<unsigned>(std::min(block, (s.size() - at) * 2)));
    e.FinishEncoding();
  });
}

void BM_BuiltInEncoderAgainstLame(benchmark::State& state) {
  if (!started()) return state.SkipWithError("start-up failed");
  FHEncoderSettings s;
  ResetFHEncoderSettings(&s);
  SnapToFHFormat(128000, &s);
  wavFile();
  double ours = 0, lame = 0;
  for (auto _ : state) {
    CFHMP3Encoder e;
    ours += encodeWith(e, &s, (folder() / "fh.mp3").string());
    lame += runTool({"lame", "--quiet", "-b", "128", wavFile(), (folder() / "lame.mp3").string()});
  }
  state.counters["ratio_vs_lame"] = ours > 0 ? lame / ours : 0;
}
BENCHMARK(BM_BuiltInEncoderAgainstLame)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LameModuleAgainstLame(benchmark::State& state) {
  if (!started()) return state.SkipWithError("start-up failed");
  LameEncoderSettings s{};
  s.sampleRate = 44100;
  s.mode = 2;
  SnapLameBitrate(128000, &s);
  wavFile();
  double ours = 0, lame = 0;
  for (auto _ : state) {
    CLameMP3Encoder e;
    ours += encodeWith(e, &s, (folder() / "module.mp3").string());
    lame += runTool({"lame", "--quiet", "-b", "128", wavFile(), (folder() / "lame.mp3").string()});
  }
  state.counters["ratio_vs_lame"] = ours > 0 ? lame / ours : 0;
}
BENCHMARK(BM_LameModuleAgainstLame)->Unit(benchmark::kMillisecond)->Iterations(2);

const std::string& mp3File() {
  static const std::string path = [] {
    const std::string p = (folder() / "dec.mp3").string();
    runTool({"lame", "--quiet", "-b", "128", wavFile(), p});
    return p;
  }();
  return path;
}

void BM_SequentialDecodeAgainstMpg123(benchmark::State& state) {
  if (!started()) return state.SkipWithError("start-up failed");
  const std::string file = mp3File();  // made before any timing
  double ours = 0, tool = 0;
  std::vector<uint8_t> buffer(65536);
  for (auto _ : state) {
    ours += seconds([&] {
      CMP3Reader r(0);
      if (r.Open(file.c_str(), nullptr, 0, nullptr) != 0) return;
      ReaderInfo info;
      r.GetInfo(&info, 0);
      for (int64_t pos = 0; pos < info.lengthFrames; pos += 16384) {
        int bytes = 65536;
        r.Read(pos, buffer.data(), &bytes, 0);
      }
      benchmark::DoNotOptimize(buffer.data());
    });
    tool += runTool({"mpg123", "-q", "--no-gapless", "-s", file});
  }
  state.counters["ratio_vs_mpg123"] = ours > 0 ? tool / ours : 0;
  state.counters["ours_s"] = ours;
  state.counters["mpg123_s"] = tool;
}
BENCHMARK(BM_SequentialDecodeAgainstMpg123)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FrameTableScanOfAnHourAgainstFfprobe(benchmark::State& state) {
  if (!started()) return state.SkipWithError("start-up failed");
  const std::string hour = (folder() / "hour.mp3").string();
  {
    const std::string part = [] {
      FILE* f = std::fopen(mp3File().c_str(), "rb");
      std::string b(static_cast<size_t>(fs::file_size(mp3File())), '\0');
      if (f) {
        std::fread(b.data(), 1, b.size(), f);
        std::fclose(f);
      }
      return b;
    }();
    FILE* f = std::fopen(hour.c_str(), "wb");
    for (int i = 0; i < 3600 / kSeconds; ++i) std::fwrite(part.data(), 1, part.size(), f);
    std::fclose(f);
  }
  double ours = 0, tool = 0;
  for (auto _ : state) {
    ours += seconds([&] {
      CMP3Reader r(0);
      r.Open(hour.c_str(), nullptr, 0, nullptr);
      benchmark::DoNotOptimize(r.FrameCount());
    });
    tool += runTool({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                     "stream=nb_read_packets", hour});
  }
  state.counters["ratio_vs_ffprobe"] = ours > 0 ? tool / ours : 0;
}
BENCHMARK(BM_FrameTableScanOfAnHourAgainstFfprobe)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TagGrowthAgainstId3v2(benchmark::State& state) {
  if (!started()) return state.SkipWithError("start-up failed");
  const char* e = std::getenv("CORVADYNE_BENCH_BYTES");
  const long long want = e && std::atoll(e) > 0 ? std::atoll(e) : (1LL << 30);
  const std::string src = (folder() / "big-src.mp3").string();
  {
    FILE* in = std::fopen(mp3File().c_str(), "rb");
    std::string part(static_cast<size_t>(fs::file_size(mp3File())), '\0');
    if (in) {
      std::fread(part.data(), 1, part.size(), in);
      std::fclose(in);
    }
    FILE* f = std::fopen(src.c_str(), "wb");
    for (long long n = 0; n < want; n += static_cast<long long>(part.size()))
      std::fwrite(part.data(), 1, part.size(), f);
    std::fclose(f);
  }
  const std::string ours = (folder() / "big-ours.mp3").string();
  const std::string theirs = (folder() / "big-id3v2.mp3").string();
  double t = 0, tool = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(src, ours, fs::copy_options::overwrite_existing);
    fs::copy_file(src, theirs, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    t += seconds([&] {
      ID3V2Tags tags(ours.c_str());
      tags.SetTitle("A title for the benchmark");
      tags.SetArtist("An artist");
      tags.SetAlbum("An album");
      tags.Save();
    });
    tool += runTool({"id3v2", "--id3v2-only", "-t", "A title for the benchmark", "-a", "An artist",
                     "-A", "An album", theirs});
  }
  state.counters["ratio_vs_id3v2"] = t > 0 ? tool / t : 0;
  fs::remove(src);
  fs::remove(ours);
  fs::remove(theirs);
}
BENCHMARK(BM_TagGrowthAgainstId3v2)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
