// Writing and reading a virtual project of 64 tracks whose curves hold many
// points (the argument: points per curve, three curves per track), and one
// of 64 tracks with 10000 objects that play one wave project, each with a
// volume, a pan and a fade curve. The object runs also report x_raw_io, their
// time against writing or reading the same bytes plainly in the same process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/ProgramState.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "arranger/model/ObjectPositions.h"
#include "core/TrackCurves.h"
#include "platform/base/File.h"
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

constexpr int kObjects = 10000;
constexpr int64_t kObjectPoints = 16;

struct ObjectVip {
  ObjectVip() {
    SetProgramStateBits(kStateQuiet);
    StartupDefaults();
    folder = std::filesystem::temp_directory_path() /
             ("corvadyne-projectfile-objects-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    path = (folder / "Objects.VIP").string();
    const std::string f = folder.string();
    NewProjektParams w;
    w.np_Length = 44100;
    w.np_Bits = 16;
    w.np_SampleFlags = kSiRam | kSiMono;
    w.np_Name = "Source.rap";
    w.np_Folder = f.c_str();
    ProjektInfo* wave = GlobalNewProjekt(&w);
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 64;
    r.np_Name = "Objects.VIP";
    r.np_Folder = f.c_str();
    vip = GlobalNewProjekt(&r);
    std::vector<SampleInfo*> tracks;
    for (ListNode* n = ListFirst(&vip->pi_Samples); n; n = ListNext(n))
      tracks.push_back(reinterpret_cast<SampleInfo*>(n));
    for (int i = 0; i < kObjects; ++i) {
      auto* o = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
      const int64_t start = static_cast<int64_t>(i / 64) * 2000;
      o->ple_StartZeit = start;
      o->ple_EndZeit = start + 1000;
      o->ple_SourceEnd = 1000;
      o->ple_FadeIn = o->ple_FadeOut = 100;
      o->ple_Project = wave;
      o->ple_Sample = reinterpret_cast<SampleInfo*>(ListFirst(&wave->pi_Samples));
      LockSample(o->ple_Sample);
      SetPlayListEntryName(o, "Object with a name longer than the short one");
      for (int id : {0, 1, 17}) {
        RubberCurve* c = FindRubberCurve(&o->ple_Curves, &o->ple_CurveCount, id, 1);
        for (int64_t k = 0; k < kObjectPoints; ++k) {
          RubberListEntry* e = CreateRubberListEntry(__FILE__, __LINE__);
          e->rle_Position = k * 60;
          e->rle_Value = static_cast<float>(k) / kObjectPoints;
          ListAddTail(&c->rc_Points, &e->rle_Node, &c->rc_PointCount, 0);
        }
      }
      InsertObjectSorted(tracks[static_cast<size_t>(i % 64)], o);
    }
  }
  ~ObjectVip() {
    DeleteProjekt(vip);  // its source closes with it
    FreeSystemBase();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  std::string path;
  ProjektInfo* vip = nullptr;
};

// The reference run: the same bytes written to a temporary file and renamed
// over the target, or read back whole, with nothing built or parsed. Seconds
// per run, the best of a few.
double rawIoSeconds(const std::string& path, bool write) {
  std::vector<uint8_t> bytes(static_cast<size_t>(std::filesystem::file_size(path)));
  {
    plat::File f;
    if (!f.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) return 0.0;
    f.readAt(bytes.data(), bytes.size(), 0);
  }
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    if (write) {
      const std::string temporary = path + ".ref.tmp";
      plat::File f;
      if (!f.open(temporary, plat::FileAccess::ReadWrite, plat::FileDisposition::CreateAlways))
        return 0.0;
      f.writeAt(bytes.data(), bytes.size(), 0);
      f.flush();
      f.close();
      std::filesystem::rename(temporary, path + ".ref");
    } else {
      plat::File f;
      if (!f.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) return 0.0;
      f.readAt(bytes.data(), bytes.size(), 0);
    }
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// The mean seconds of the timed runs against the reference run.
void setRatio(benchmark::State& state, double seconds, double reference) {
  if (reference > 0.0 && state.iterations() > 0)
    state.counters["x_raw_io"] = seconds / static_cast<double>(state.iterations()) / reference;
}

void BM_WriteProjectObjects(benchmark::State& state) {
  ObjectVip big;
  WriteProjectFile(big.vip, big.path.c_str(), 0, 0, nullptr, kWriteNoUsageEvents, nullptr);
  const double reference = rawIoSeconds(big.path, true);
  double seconds = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(
        WriteProjectFile(big.vip, big.path.c_str(), 0, 0, nullptr, kWriteNoUsageEvents, nullptr));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  setRatio(state, seconds, reference);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(big.path)));
}
BENCHMARK(BM_WriteProjectObjects)->Unit(benchmark::kMillisecond);

void BM_ReadProjectObjects(benchmark::State& state) {
  ObjectVip big;
  WriteProjectFile(big.vip, big.path.c_str(), 0, 0, nullptr, kWriteNoUsageEvents, nullptr);
  const double reference = rawIoSeconds(big.path, false);
  double seconds = 0.0;
  for (auto _ : state) {
    uint32_t options = 0;
    const auto t0 = std::chrono::steady_clock::now();
    ProjektInfo* p = ReadProjectFile(big.path.c_str(), nullptr, 0, nullptr, 0, 0, 0, &options);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    int64_t objects = 0;
    if (p) {
      for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n))
        objects += reinterpret_cast<SampleInfo*>(n)->si_ObjectCount;
      DeleteProjekt(p);
    }
    state.counters["objects"] = static_cast<double>(objects);
    state.ResumeTiming();
  }
  setRatio(state, seconds, reference);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(big.path)));
}
BENCHMARK(BM_ReadProjectObjects)->Unit(benchmark::kMillisecond);

}  // namespace
