// Loading a dialog description of 50 controls (reading the records, making
// the objects and windows, the alignment rules) beside the INI reader's own
// load of the same file; ratio_to_reference is the load's time over the
// reader's.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/RIRIDLibraries/RatioToReference.h"
#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"
#include "RIRIDLibraries/ririd/Source/QVIniFileReader.h"

namespace {

using benchratio::measure;

void BM_LoadDescriptionToIniRead(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "corvadyne_description_bench";
  fs::create_directories(dir);
  {
    std::ofstream t(dir / "bench_controls.ini");
    t << "[lbl]\ncontrolClass=CQV_Static\noptions=QVS_OPT_INIT\n"
         "[btn]\ncontrolClass=CQV_UniButton\noptions=QVB_OPT_INIT\n";
    std::ofstream d(dir / "Bench.ini");
    d << "[dialog]\nname=Bench\ntext=Bench\nposition=0, 0, 640, 480\n"
         "controlTemplateFile=bench_controls.ini\n";
    for (int i = 0; i < 50; ++i) {
      const int x = (i % 10) * 60, y = (i / 10) * 40;
      d << "[c" << i << "]\ntype=" << (i % 2 ? "CQV_Static" : "CQV_UniButton")
        << "\ntemplate=" << (i % 2 ? "lbl" : "btn") << "\ntext=Control " << i
        << "\nstyle=WS_CHILD | WS_VISIBLE\nposition=" << x << ", " << y << ", " << x + 55
        << ", " << y + 30 << "\ncreate=create\n";
    }
    d << "[ALIGNMENT1]\nr=c0, none, RIRID_RIGHT, RIRID_BOTTOM, RIRID_RIGHT, RIRID_BOTTOM, 0\n";
  }
  plat::ManualClock clock;
  plat::setMessageClock(&clock);
  InitGUILibrary(nullptr, nullptr, 12, 1);
  plat::DialogTemplate t;
  t.id = 7002;
  t.style = plat::WS_POPUP;
  t.rect = {0, 0, 640, 480};
  plat::addDialogTemplate(t);
  const std::string folder = dir.string() + "/";
  const std::string path = folder + "Bench.ini";
  {
    CQV_BeautyDialog dialog(7002, nullptr, 0);
    if (!dialog.Create(7002, nullptr) ||
        !dialog.LoadDialogDescription(folder.c_str(), "Bench.ini", dialog.hwnd())) {
      state.SkipWithError("no dialog");
      return;
    }
    measure(
        state,
        [&] {
          // A fresh read of the file each time, as after the designer wrote it.
          GetGUIUtils().OpenIniFile(path.c_str(), true, false);
          dialog.LoadDialogDescription(folder.c_str(), "Bench.ini", dialog.hwnd());
        },
        [&] {
          CQVIniFileReader reader;
          reader.LoadFromFile(path.c_str());
          benchmark::DoNotOptimize(reader.IsLoaded());
        });
  }
  plat::resetWindowSystemForTesting();
  plat::clearDialogTemplates();
  plat::setMessageClock(nullptr);
  fs::remove_all(dir);
}
BENCHMARK(BM_LoadDescriptionToIniRead)->Unit(benchmark::kMicrosecond);

}  // namespace
