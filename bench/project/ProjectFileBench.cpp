// Writing and reading a virtual project of 64 tracks whose curves hold many
// points (the argument: points per curve, three curves per track).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/ProgramState.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "core/TrackCurves.h"
#include "project/ProjectFileReader.h"
#include "project/ProjectFileWriter.h"

namespace {

struct BigVip {
  explicit BigVip(int64_t points) {
    SetProgramStateBits(kStateQuiet);
    StartupDefaults();
    folder = std::filesystem::temp_directory_path() /
             ("corvadyne-projectfile-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    path = (folder / "Big.VIP").string();
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 64;
    r.np_Name = "Big.VIP";
    const std::string f = folder.string();
    r.np_Folder = f.c_str();
    vip = GlobalNewProjekt(&r);
    for (ListNode* n = ListFirst(&vip->pi_Samples); n; n = ListNext(n)) {
      auto* t = reinterpret_cast<SampleInfo*>(n);
      for (int id : {0, 1, 21}) {
        RubberCurve* c = FindRubberCurve(&t->si_Curves, &t->si_CurveCount, id, 1);
        for (int64_t i = 0; i < points; ++i) {
          RubberListEntry* e = CreateRubberListEntry(__FILE__, __LINE__);
          e->rle_Position = i * 441;
          e->rle_Value = static_cast<float>(i % 2000);
          ListAddTail(&c->rc_Points, &e->rle_Node, &c->rc_PointCount, 0);
        }
      }
    }
  }
  ~BigVip() {
    DeleteProjekt(vip);
    FreeSystemBase();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  std::string path;
  ProjektInfo* vip = nullptr;
};

void BM_WriteProject(benchmark::State& state) {
  BigVip big(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        WriteProjectFile(big.vip, big.path.c_str(), 0, 0, nullptr, kWriteNoUsageEvents, nullptr));
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(big.path)));
}
BENCHMARK(BM_WriteProject)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReadProject(benchmark::State& state) {
  BigVip big(state.range(0));
  WriteProjectFile(big.vip, big.path.c_str(), 0, 0, nullptr, kWriteNoUsageEvents, nullptr);
  for (auto _ : state) {
    uint32_t options = 0;
    ProjektInfo* p = ReadProjectFile(big.path.c_str(), nullptr, 0, nullptr, 0, 0, 0, &options);
    state.PauseTiming();
    if (p) DeleteProjekt(p);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(big.path)));
}
BENCHMARK(BM_ReadProject)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
