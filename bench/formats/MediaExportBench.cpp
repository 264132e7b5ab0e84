// Speed of the media-framework stand-ins, each as a ratio against ffmpeg
// doing the same work on the same file in the same run (at least 0.9 means
// no more than about 10 % slower): importing a long .wma file through the
// media reader against ffmpeg decoding it to raw 16-bit PCM, and the
// Windows Media (96 kbit/s), IMA ADPCM wave and RealMedia (AC-3, 32 kbit/s)
// exports against ffmpeg encoding the same WAV file the same way.
//
// The source is 120 seconds of 44.1 kHz stereo; files go to $TMPDIR.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/formats/ToolRuns.h"
#include "formats/CompressedWaveExport.h"
#include "formats/DirectShowImport.h"
#include "formats/RealExport.h"
#include "formats/WindowsMediaExport.h"
#include "platform/media/CodecManager.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kSeconds = 120;
constexpr int kRate = 44100;

fs::path folder() {
  struct Folder {
    fs::path path;
    Folder() {
      const char* tmp = std::getenv("TMPDIR");
      path = fs::path(tmp && *tmp == '/' ? tmp : "/tmp") /
             ("corvadyne-media-bench-" + std::to_string(getpid()));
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

template <typename F>
double seconds(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

const std::vector<int16_t>& pcm() {
  static const std::vector<int16_t> v = [] {
    std::vector<int16_t> s(static_cast<size_t>(kRate) * kSeconds * 2);
    for (size_t i = 0; i < s.size(); ++i)
      s[i] = static_cast<int16_t>(12000 * std::sin(0.0003 * static_cast<double>(i)) +
                                  3000 * std::sin(0.07 * static_cast<double>(i / 2)));
    return s;
  }();
  return v;
}

WAVEFORMATEX stereo44() {
  WAVEFORMATEX w{};
  w.wFormatTag = 1;
  w.nChannels = 2;
  w.nSamplesPerSec = kRate;
  w.wBitsPerSample = 16;
  w.nBlockAlign = 4;
  w.nAvgBytesPerSec = kRate * 4;
  return w;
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
    le32(kRate);
    le32(kRate * 4);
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

// Feeds the source to an exporter in the mixdown's blocks of 4096 frames.
bool feed(VideoExport2& e, const std::string& out) {
  const WAVEFORMATEX in = stereo44();
  if (e.Open(out.c_str(), 0, 0, 0, &in, 0) != S_OK) return false;
  const auto& s = pcm();
  const int frames = static_cast<int>(s.size() / 2);
  for (int at = 0; at < frames; at += 4096) {
    int written = 0;
    if (e.WriteAudio(kExportStreamAudio, at, s.data() + static_cast<size_t>(at) * 2,
                     std::min(4096, frames - at), &written, nullptr) != S_OK)
      return false;
  }
  return e.Close(nullptr) == S_OK;
}

void BM_WmaExportAgainstFfmpeg(benchmark::State& state) {
  if (!toolruns::StartedQuietly()) return state.SkipWithError("start-up failed");
  LoadWindowsMediaProxy();
  wavFile();
  double ours = 0, ffmpeg = 0;
  for (auto _ : state) {
    bool ok = false;
    ours += seconds([&] {
      CWMVExport e;
      ok = e.Setup(nullptr, 1, 16) == S_OK && feed(e, (folder() / "ours.wma").string());
    });
    if (!ok) return state.SkipWithError("the export failed");
    ffmpeg += toolruns::RunTool({"ffmpeg", "-v", "error", "-y", "-i", wavFile(), "-c:a", "wmav2",
                                 "-b:a", "96k", (folder() / "ffmpeg.wma").string()});
  }
  state.counters["ratio_vs_ffmpeg"] = ours > 0 ? ffmpeg / ours : 0;
}
BENCHMARK(BM_WmaExportAgainstFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RealExportAgainstFfmpeg(benchmark::State& state) {
  if (!toolruns::StartedQuietly()) return state.SkipWithError("start-up failed");
  wavFile();
  // "56 k Modem" alone, stereo music: one AC-3 stream of 32 kbit/s.
  uint8_t block[kRealSettingsBlockBytes] = {};
  block[1156] = 3;
  block[1160] = 2;
  double ours = 0, ffmpeg = 0;
  for (auto _ : state) {
    bool ok = false;
    ours += seconds([&] {
      CRealExport e;
      ok = e.SetSettings(block, sizeof block) == S_OK && feed(e, (folder() / "ours.ra").string());
    });
    if (!ok) return state.SkipWithError("the export failed");
    ffmpeg += toolruns::RunTool({"ffmpeg", "-v", "error", "-y", "-i", wavFile(), "-c:a", "ac3",
                                 "-b:a", "32k", "-f", "rm", (folder() / "ffmpeg.ra").string()});
  }
  state.counters["ratio_vs_ffmpeg"] = ours > 0 ? ffmpeg / ours : 0;
}
BENCHMARK(BM_RealExportAgainstFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ImaAdpcmWaveAgainstFfmpeg(benchmark::State& state) {
  if (!toolruns::StartedQuietly()) return state.SkipWithError("start-up failed");
  wavFile();
  // The writing chain with the IMA ADPCM encoder.
  if (!plat::findCodecDriverForTag(plat::kWaveTagImaAdpcm))
    return state.SkipWithError("no IMA ADPCM driver");
  compressedWaveChoiceHooks().chooseCompressor = [](AudioCompressorList* list) {
    for (size_t i = 0; i < list->entries.size(); ++i)
      if (list->entries[i].name == "IMA ADPCM") list->selected = static_cast<int>(i);
    return true;
  };
  // No format choice: the encoder's format nearest the source (44.1 kHz stereo).
  compressedWaveChoiceHooks().chooseFormat = nullptr;
  double ours = 0, ffmpeg = 0;
  const WAVEFORMATEX in = stereo44();
  const auto& s = pcm();
  for (auto _ : state) {
    bool ok = false;
    ours += seconds([&] {
      std::vector<int16_t> buffer(4096 * 2);
      DirectShowAudioWriter w;
      const std::string out = (folder() / "ours.wav").string();
      if (w.Open(out.c_str(), &in, buffer.data()) != S_OK ||
          w.CreateSample(static_cast<unsigned>(buffer.size() * 2), buffer.data(), &in) != S_OK)
        return;
      ok = true;
      for (size_t at = 0; ok && at < s.size(); at += buffer.size()) {
        const size_t n = std::min(buffer.size(), s.size() - at);
        std::copy(s.begin() + static_cast<std::ptrdiff_t>(at),
                  s.begin() + static_cast<std::ptrdiff_t>(at + n), buffer.begin());
        ok = w.WriteBlock(static_cast<unsigned>(n * 2)) == S_OK;
      }
      ok = ok && w.Finish() == S_OK;
      ok = ok && w.OutputFormat().tag == plat::kWaveTagImaAdpcm;
    });
    if (!ok) return state.SkipWithError("the export failed");
    ffmpeg += toolruns::RunTool({"ffmpeg", "-v", "error", "-y", "-i", wavFile(), "-c:a",
                                 "adpcm_ima_wav", (folder() / "ffmpeg.wav").string()});
  }
  compressedWaveChoiceHooks() = {};
  state.counters["ratio_vs_ffmpeg"] = ours > 0 ? ffmpeg / ours : 0;
}
BENCHMARK(BM_ImaAdpcmWaveAgainstFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WmaImportAgainstFfmpeg(benchmark::State& state) {
  if (!toolruns::StartedQuietly()) return state.SkipWithError("start-up failed");
  const std::string wma = (folder() / "long.wma").string();
  if (!fs::exists(wma) &&
      toolruns::RunTool({"ffmpeg", "-v", "error", "-y", "-i", wavFile(), "-c:a", "wmav2", "-b:a",
                         "128k", wma}) >= 0 &&
      !fs::exists(wma))
    return state.SkipWithError("ffmpeg made no .wma");
  double ours = 0, ffmpeg = 0;
  for (auto _ : state) {
    int64_t bytes = 0;
    ours += seconds([&] {
      DirectShowAudioReader r;
      if (r.Open(wma.c_str()) != S_OK) return;
      DirectShowFormatInfo info{};
      r.GetFormatInfo(&info);
      std::vector<uint8_t> buffer(1000);
      if (r.CreateSample(static_cast<int>(buffer.size()), buffer.data(), &info.format) != S_OK)
        return;
      while (r.ReadNext() == S_OK) bytes += r.FilledBytes();
    });
    if (bytes < int64_t{kRate} * 4 * (kSeconds - 1)) return state.SkipWithError("short read");
    ffmpeg += toolruns::RunTool({"ffmpeg", "-v", "error", "-y", "-i", wma, "-f", "s16le", "-acodec",
                                 "pcm_s16le", "/dev/null"});
  }
  state.counters["ratio_vs_ffmpeg"] = ours > 0 ? ffmpeg / ours : 0;
}
BENCHMARK(BM_WmaImportAgainstFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
