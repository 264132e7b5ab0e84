// Parsing a control template file of 300 templates (buttons, statics,
// faders and scroll bars, a third of them deriving from a base that stands
// later in the file, so that the resolution passes run) beside the INI
// reader's own load of the same text as the reference. The counter
// ratio_to_reference is the time of one parse over one plain load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string templateText() {
  std::string text = "[general]\n";
  const char* classes[] = {"CQV_UniButton", "CQV_Static", "CQV_Fader", "CQV_ScrollBar"};
  char line[512];
  for (int i = 0; i < 300; ++i) {
    const char* cls = classes[i % 4];
    std::snprintf(line, sizeof line, "[T%03d]\ncontrolClass=%s\n", i, cls);
    text += line;
    // Every third template derives from one that stands four later.
    if (i % 3 == 0 && i + 4 < 300) {
      std::snprintf(line, sizeof line, "baseTemplate=T%03d\n", i + 4);
      text += line;
    }
    text +=
        "options=QVB_OPT_INIT | QVB_OPT_TEXTCOLOR | QVS_OPT_SETFONT\n"
        "optionsToAdd=QVF_OPT_BKGDIB\n"
        "flags=QVB_STATUS | QVB_BITMAP_SIZE\n"
        "placement=0 0 96 28\ntextColor=226 230 236\npressedColor=255 214 140\n"
        "font.name=plat fixed test\nfont.height=12\nfont.weight=700\n"
        "backgroundDIB.placement=96 0 120 100\nthumbDIB.placement=120 0 144 16\n";
    if (i % 4 == 3) {
      std::snprintf(line, sizeof line, "buttonLess.template=T%03d\n", (i + 1) % 300);
      text += line;
    }
  }
  return text;
}

void BM_ParseTemplateFileOf300Templates(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / "corvadyne-template-bench";
  fs::create_directories(folder);
  const fs::path file = folder / "bench.ini";
  const std::string text = templateText();
  std::ofstream(file, std::ios::binary) << text;
  const std::string dir = folder.string() + "/";

  auto reference = [&] {
    CQVIniFileReader reader;
    reader.LoadFromFile(file.string().c_str());
    benchmark::DoNotOptimize(reader.Sections().size());
  };
  auto parse = [&] {
    // A fresh reader each time, as at the first open of a dialog.
    GetGUIUtils().ClearIniCache();
    CQVControlTemplateCacheEntry entry;
    entry.Load(dir.c_str(), "bench.ini");
    benchmark::DoNotOptimize(entry.GetTemplateCount());
  };
  const int runs = 5;
  const auto r0 = Clock::now();
  for (int i = 0; i < runs; ++i) reference();
  const double ref = std::chrono::duration<double>(Clock::now() - r0).count() / runs;
  const auto start = Clock::now();
  for (auto _ : state) parse();
  const double per = std::chrono::duration<double>(Clock::now() - start).count() /
                     static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["ratio_to_reference"] = ref > 0 ? per / ref : 0;
  fs::remove_all(folder);
}
BENCHMARK(BM_ParseTemplateFileOf300Templates)->Unit(benchmark::kMillisecond);

}  // namespace
