// CMemIniInterface over a 1 MB skin surface file: 10,000 keys read in file
// order and then backwards, against a plain search of the key's line in the
// whole text for every key. The "ratio" counter is the reader's time over
// the plain search's time (remember-position on).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/MemIniInterface.h"

namespace {

struct Fixture {
  std::string path;
  std::string text;
  std::vector<std::pair<std::string, std::string>> keys;  // section, key
};

// Sections of 100 keys with long values, about 1 MB in all.
const Fixture& fixture() {
  static Fixture f = [] {
    Fixture out;
    const char* tmp = std::getenv("TMPDIR");
    out.path = std::string(tmp && *tmp ? tmp : "/tmp") + "/meminibench_Surface.ini";
    const std::string filler(90, 'x');
    for (int s = 0; s < 100; ++s) {
      const std::string section = "Control" + std::to_string(s);
      out.text += "[" + section + "]\r\n";
      for (int k = 0; k < 100; ++k) {
        const std::string key = "Key" + std::to_string(k);
        out.text += key + "=" + std::to_string(s * 100 + k) + "," + filler + "\r\n";
        out.keys.emplace_back(section, key);
      }
    }
    std::ofstream(out.path, std::ios::binary) << out.text;
    return out;
  }();
  return f;
}

// The plain way: find the section header, then the key's line after it.
int plainSearch(const std::string& text, const std::string& section, const std::string& key) {
  const size_t s = text.find("[" + section + "]");
  if (s == std::string::npos) return -1;
  const size_t k = text.find("\n" + key + "=", s);
  if (k == std::string::npos) return -1;
  return std::atoi(text.c_str() + k + key.size() + 2);
}

void BM_MemIniAgainstPlainSearch(benchmark::State& state) {
  const Fixture& f = fixture();
  double iniSeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    CMemIniInterface ini(f.path.c_str(), 0, 1);
    long sum = 0;
    for (const auto& [s, k] : f.keys) sum += ini.GetInt(s.c_str(), k.c_str(), 0);
    for (auto it = f.keys.rbegin(); it != f.keys.rend(); ++it)
      sum += ini.GetInt(it->first.c_str(), it->second.c_str(), 0);
    benchmark::DoNotOptimize(sum);
    auto t1 = std::chrono::steady_clock::now();
    long sum2 = 0;
    for (const auto& [s, k] : f.keys) sum2 += plainSearch(f.text, s, k);
    for (auto it = f.keys.rbegin(); it != f.keys.rend(); ++it)
      sum2 += plainSearch(f.text, it->first, it->second);
    benchmark::DoNotOptimize(sum2);
    auto t2 = std::chrono::steady_clock::now();
    if (sum != sum2) state.SkipWithError("the reader and the plain search disagree");
    iniSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = plainSeconds > 0 ? iniSeconds / plainSeconds : 0;
  state.counters["bytes"] = static_cast<double>(f.text.size());
}
BENCHMARK(BM_MemIniAgainstPlainSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
