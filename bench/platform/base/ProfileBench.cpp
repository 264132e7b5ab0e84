// Start-up reads hundreds of keys from a few profile files: what one read
// costs when the parsed file is cached, when the file changed a moment ago
// (compared byte for byte), and what parsing and writing a file cost.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/base/Profile.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "corvadyne-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path operator/(const char* name) const { return path / name; }
};

void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

constexpr int kSections = 20, kKeys = 25;

std::string settingsText() {
  std::string text;
  for (int s = 0; s < kSections; ++s) {
    text += "[Section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < kKeys; ++k)
      text += "Key" + std::to_string(k) + "=" + std::to_string(s * 1000 + k) + "\r\n";
    text += "\r\n";
  }
  return text;
}

void readAll(const fs::path& file, benchmark::State& state) {
  int s = 0, k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        plat::getProfileInt("section" + std::to_string(s), "KEY" + std::to_string(k), 0, file));
    if (++k == kKeys) k = 0, s = (s + 1) % kSections;
  }
}

void BM_ReadCached(benchmark::State& state) {
  TempDir dir;
  writeFile(dir / "settings.ini", settingsText());
  // Past the window in which a file counts as just changed.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  readAll(dir / "settings.ini", state);
}
BENCHMARK(BM_ReadCached);

void BM_ReadJustChanged(benchmark::State& state) {
  TempDir dir;
  writeFile(dir / "settings.ini", settingsText());
  readAll(dir / "settings.ini", state);
}
BENCHMARK(BM_ReadJustChanged);

void BM_ParseChangedFile(benchmark::State& state) {
  TempDir dir;
  std::string text = settingsText();
  for (auto _ : state) {
    state.PauseTiming();
    text += ";\r\n";  // a new size, so the cached parse is stale
    writeFile(dir / "settings.ini", text);
    state.ResumeTiming();
    benchmark::DoNotOptimize(plat::getProfileInt("Section0", "Key0", 0, dir / "settings.ini"));
  }
}
BENCHMARK(BM_ParseChangedFile);

void BM_WriteValue(benchmark::State& state) {
  TempDir dir;
  writeFile(dir / "settings.ini", settingsText());
  int n = 0;
  for (auto _ : state)
    plat::writeProfileString("Section10", "Key10", std::to_string(n++).c_str(),
                             dir / "settings.ini");
}
BENCHMARK(BM_WriteValue);

}  // namespace
