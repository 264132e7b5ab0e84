// Cost of one buffer switch with 16 monitored tracks (each on its own input
// pair, mixed through the monitoring matrix into output pair 0, plus a
// playing output unit and a recording record unit), at 64, 128 and 256
// frames. Reported as the fraction of the buffer period the switch takes,
// and the heap allocations per switch in the steady state (should be 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "engine/ASIO/AsioBufferSwitch.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/ASIO/AsioMonitoring.h"
#include "engine/ASIO/AsioUnits.h"
#include "platform/audio/LowLatencyDriverList.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// Counts every heap allocation of this executable; malloc pairs with free,
// which GCC cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int kTracks = 16;

class BenchDriver : public plat::AudioDriver {
 public:
  explicit BenchDriver(int size) : size_(size) {}
  bool init() override { return true; }
  void exit() override {}
  const char* errorMessage() const override { return ""; }
  plat::DriverResult start() override { return plat::DriverResult::Ok; }
  plat::DriverResult stop() override { return plat::DriverResult::Ok; }
  plat::DriverResult getChannels(int32_t& in, int32_t& out) const override {
    in = 2 * kTracks;
    out = 2;
    return plat::DriverResult::Ok;
  }
  plat::DriverResult getLatencies(int32_t& in, int32_t& out) const override {
    in = out = size_;
    return plat::DriverResult::Ok;
  }
  plat::DriverResult getBufferSize(int32_t& a, int32_t& b, int32_t& p, int32_t& g) const override {
    a = b = p = size_;
    g = 0;
    return plat::DriverResult::Ok;
  }
  plat::DriverResult canSampleRate(double) const override { return plat::DriverResult::Ok; }
  plat::DriverResult getSampleRate(double& r) const override {
    r = 48000;
    return plat::DriverResult::Ok;
  }
  plat::DriverResult setSampleRate(double) override { return plat::DriverResult::Ok; }
  plat::DriverResult getChannelInfo(plat::DriverChannelInfo& info) const override {
    info.type = plat::DriverSampleType::Int32LSB;
    return plat::DriverResult::Ok;
  }
  plat::DriverResult createBuffers(plat::DriverBufferInfo* infos, int32_t count, int32_t size,
                                   const plat::DriverCallbacks& cb) override {
    memory_.assign(static_cast<size_t>(count) * 2 * size * 4, 0);
    for (int32_t i = 0; i < count; ++i) {
      infos[i].buffers[0] = memory_.data() + static_cast<size_t>(2 * i) * size * 4;
      infos[i].buffers[1] = memory_.data() + static_cast<size_t>(2 * i + 1) * size * 4;
    }
    for (size_t i = 0; i < memory_.size(); ++i) memory_[i] = static_cast<uint8_t>(i * 7);
    callbacks_ = cb;
    return plat::DriverResult::Ok;
  }
  plat::DriverResult disposeBuffers() override { return plat::DriverResult::Ok; }
  plat::DriverResult getSamplePosition(int64_t& pos, int64_t& ns) const override {
    pos = position_;
    ns = 0;
    return plat::DriverResult::Ok;
  }
  void runSwitch() {
    plat::DriverTimeInfo t;
    t.sampleRate = 48000;
    t.samplePosition = position_;
    callbacks_.bufferSwitchTimeInfo(t, index_, true, callbacks_.user);
    position_ += size_;
    index_ ^= 1;
  }

 private:
  int size_;
  std::vector<uint8_t> memory_;
  plat::DriverCallbacks callbacks_;
  int32_t index_ = 0;
  int64_t position_ = 0;
};

// An output unit whose ring never runs dry.
class EndlessUnit : public AsioOutputUnit {
 public:
  explicit EndlessUnit(int frames) : data_(static_cast<size_t>(frames) * 2, 0.25f) {}
  int channels() const override { return 2; }
  int sampleKind() const override { return 16; }
  bool isClockMaster() const override { return true; }
  const uint8_t* getPlayFillBuffer(int32_t& bytes) override {
    bytes = static_cast<int32_t>(data_.size() * 4);
    return reinterpret_cast<const uint8_t*>(data_.data());
  }
  bool returnPlayFillBuffer(int32_t) override { return true; }

 private:
  std::vector<float> data_;
};

class WrappingRecord : public AsioRecordUnit {
 public:
  explicit WrappingRecord(int frames) : data_(static_cast<size_t>(frames) * 4 * 4) {}
  int channels() const override { return 2; }
  int bitsPerSample() const override { return 16; }
  uint8_t* getRecordFillBuffer(int32_t& freeBytes) override {
    if (written_ == data_.size()) written_ = 0;
    freeBytes = static_cast<int32_t>(data_.size() - written_);
    return data_.data() + written_;
  }
  void returnRecordFillBuffer(int32_t bytes) override { written_ += static_cast<size_t>(bytes); }

 private:
  std::vector<uint8_t> data_;
  size_t written_ = 0;
};

class Units : public AsioUnitTable {
 public:
  Units(AsioOutputUnit* o, AsioRecordUnit* r) : out_(o), rec_(r) {}
  AsioOutputUnit* startedOutputUnit(int pair) override { return pair == 0 ? out_ : nullptr; }
  AsioRecordUnit* startedRecordUnit(int pair) override { return pair == 0 ? rec_ : nullptr; }
  bool playbackRunning() const override { return true; }
  bool recordingActive() const override { return true; }

 private:
  AsioOutputUnit* out_;
  AsioRecordUnit* rec_;
};

MonitorTrack g_tracks[kTracks];
MonitorProject g_view;
// A project record of its own: the switch takes the project's spin lock.
ProjektInfo g_projectRecord{};
ProjektInfo* const kProject = &g_projectRecord;
BenchDriver* g_driver = nullptr;

void BM_AsioBufferSwitch16Tracks(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  for (int t = 0; t < kTracks; ++t) {
    g_tracks[t] = MonitorTrack{};
    g_tracks[t].flags = kTrackInputMonitoring;
    g_tracks[t].inputPair = t;
    g_tracks[t].output = 0;
  }
  g_view = MonitorProject{};
  g_view.tracks = g_tracks;
  g_view.trackCount = kTracks;
  SetMonitorProjectSource([](ProjektInfo*) { return &g_view; });
  asioHostHooks().mixerProject = [] { return kProject; };
  plat::setInstalledDriversSource([size] {
    return std::vector<plat::InstalledDriver>{{"Bench Driver", [size] {
                                                 auto d = std::make_unique<BenchDriver>(size);
                                                 g_driver = d.get();
                                                 return std::unique_ptr<plat::AudioDriver>(
                                                     std::move(d));
                                               }}};
  });
  EndlessUnit unit(size);
  WrappingRecord record(size);
  Units units(&unit, &record);
  SetAsioUnitTable(&units);
  std::strcpy(MainSettings.AsioDriverName, "Bench Driver");
  MainSettings.Flags4 =
      static_cast<int32_t>(kFlags4AsioMode | kFlags4EngineMonitoring | kFlags4PresizeMonitoring);
  if (OpenAsioDriver(0, 0, 0) != 1) {
    state.SkipWithError("the bench driver did not open");
    return;
  }
  g_EngineRun.fetch_or(0x4);
  UpdateMonitoringMatrix(kProject, 1);
  for (int i = 0; i < 8; ++i) g_driver->runSwitch();  // warm up: every buffer sized

  const long allocationsBefore = g_allocations.load();
  long switches = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    g_driver->runSwitch();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++switches;
  }
  const long allocations = g_allocations.load() - allocationsBefore;
  const double period = static_cast<double>(size) / 48000.0;
  state.counters["fraction_of_period"] = seconds / static_cast<double>(switches) / period;
  state.counters["allocations_per_switch"] =
      static_cast<double>(allocations) / static_cast<double>(switches);
  CloseAsio(1);
  FreeMonitoringMatrix();
  SetAsioUnitTable(nullptr);
  SetMonitorProjectSource(nullptr);
  plat::setInstalledDriversSource({});
}
BENCHMARK(BM_AsioBufferSwitch16Tracks)->Arg(64)->Arg(128)->Arg(256);

}  // namespace
