// The one-pass multichannel import against a plain file copy of the same
// source (what `cp` does): both read the whole file once and write the
// same number of bytes, so their ratio shows whether the import runs at
// disk speed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/ProgramState.h"
#include "core/ProjectLifecycle.h"
#include "core/RiffFile.h"
#include "core/SystemBase.h"
#include "project/MultichannelImport.h"

namespace fs = std::filesystem;

namespace {

constexpr int kChannels = 6;
constexpr int64_t kFrames = 48000 * 60;  // one minute, 16 bits: about 35 MB

struct Source {
  Source() {
    SetProgramStateBits(kStateQuiet);  // the requester takes its defaults
    StartupDefaults();
    folder = fs::temp_directory_path() / ("corvadyne-mcimport-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    path = folder / "mix.wav";
    std::ofstream out(path, std::ios::binary);
    const uint32_t data = static_cast<uint32_t>(kFrames * kChannels * 2);
    uint8_t h[44] = {};
    std::memcpy(h, "RIFF", 4);
    PutLE32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLE32(h + 16, 16);
    PutLE16(h + 20, 1);
    PutLE16(h + 22, kChannels);
    PutLE32(h + 24, 48000);
    PutLE32(h + 28, 48000 * kChannels * 2);
    PutLE16(h + 32, kChannels * 2);
    PutLE16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutLE32(h + 40, data);
    out.write(reinterpret_cast<char*>(h), sizeof h);
    std::vector<int16_t> block(48000 * kChannels);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int16_t>(i * 37);
    for (int64_t s = 0; s < kFrames / 48000; ++s)
      out.write(reinterpret_cast<char*>(block.data()),
                static_cast<std::streamsize>(block.size() * 2));
  }
  ~Source() {
    std::error_code ec;
    fs::remove_all(folder, ec);
    FreeSystemBase();
  }
  fs::path folder, path;
};

Source& source() {
  static Source s;
  return s;
}

void BM_PlainCopy(benchmark::State& state) {
  Source& s = source();
  const fs::path target = s.folder / "copy.wav";
  for (auto _ : state) {
    fs::copy_file(s.path, target, fs::copy_options::overwrite_existing);
    fs::remove(target);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(s.path)));
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MultichannelImport(benchmark::State& state) {
  Source& s = source();
  for (auto _ : state) {
    std::vector<ProjektInfo*> made;
    ImportMultichannelWaveToTracks(nullptr, s.path.c_str(), &made);
    state.PauseTiming();
    if (made.size() != kChannels) state.SkipWithError("import failed");
    for (ProjektInfo* p : made) DeleteProjekt(p);
    for (int c = 1; c <= kChannels; ++c) {
      char n[32];
      std::snprintf(n, sizeof n, "mix%02d", c);
      fs::remove(s.folder / (std::string(n) + ".wav"));
      fs::remove(s.folder / (std::string(n) + ".HDP"));
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(s.path)));
}
BENCHMARK(BM_MultichannelImport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
