// 32 mono 48 kHz input units, each buffer through ProcessRecordBuffer into
// its take file (written directly, as the multitrack record mode does),
// against a plain loop writing the same bytes to 32 files in the same run:
// counter ratio_vs_plain_write is our time over the plain loop's. Counter
// allocations_per_buffer counts heap allocations (operator new and the
// engine allocator) per processed buffer once the units run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "core/Memory.h"
#include "core/ShellHooks.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioDeviceList.h"
#include "record/InputDeviceTables.h"
#include "record/InputUnits.h"
#include "record/RecordDataPath.h"
#include "record/RecordState.h"
#include "record/RecordThread.h"
#include "record/TakeFile.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

__attribute__((noinline)) void* countedMalloc(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
  return std::malloc(size ? size : 1);
}

}  // namespace

// The replacements pair malloc with free; GCC cannot see that through them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (void* p = countedMalloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = countedMalloc(size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int kUnits = 32;
constexpr int kRate = 48000;
constexpr int kFrames = 4096;
constexpr int kBuffers = 64;  // per unit and run

class QuietShell : public ShellHook {
 public:
  int WriteLogEntry(std::string_view, bool, const char*, const char*) override { return 1; }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return true; }
  WindowHandle MainFrame() override { return this; }
  uint32_t MainThreadId() override { return 0; }
};

void BM_ThirtyTwoUnitsIntoTakesVsPlainWrites(benchmark::State& state) {
  QuietShell shell;
  setShellHook(&shell);
  plat::AudioDeviceList::setBackends(plat::AudioBackends::NullOnly);
  plat::NullDeviceClock::setManual(true);
  std::vector<plat::AudioDeviceDesc> devices(kUnits);
  for (int i = 0; i < kUnits; ++i) {
    devices[i].name = "In " + std::to_string(i);
    devices[i].inputChannels = 1;
    devices[i].outputChannels = 1;
  }
  plat::setNullDevices(devices);
  plat::AudioDeviceList::refresh();
  ResetInputDeviceTables();
  SetMultitrackRecordModeQuery([] { return 1; });
  SetHeapAllocForTesting(&countedMalloc);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("corva_takebench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  std::vector<InputDeviceEntry*> units;
  std::vector<TakeFile*> takes;
  for (int i = 0; i < kUnits; ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    if (!OpenAIU(u, kRate, 16, kRuRecordToDisk, 1, i, &shell, kFrames, 2, 0, 1)) {
      state.SkipWithError("input unit did not open");
      return;
    }
    TakeFile* t = CreateTakeFile((dir / ("t" + std::to_string(i) + ".wav")).string(), kRate, 1, 16);
    AttachTakeToUnit(u, 0, t);
    u->bufferRecords[0]->data = u->data[0];
    u->bufferRecords[0]->header->dwBytesRecorded = static_cast<plat::DWORD>(u->bufferBytes);
    auto* s = reinterpret_cast<int16_t*>(u->data[0]);
    for (int f = 0; f < kFrames; ++f)
      s[f] = static_cast<int16_t>(8000 * std::sin(f * (i + 1) * 0.001));
    u->state = kRecordUnitStarted;
    units.push_back(u);
    takes.push_back(t);
  }
  std::vector<int> plain(kUnits);
  for (int i = 0; i < kUnits; ++i)
    plain[i] = ::open((dir / ("p" + std::to_string(i) + ".raw")).c_str(),
                      O_RDWR | O_CREAT | O_TRUNC, 0644);

  double oursSeconds = 0, plainSeconds = 0;
  long buffers = 0, allocations = 0;
  int64_t plainPos = 0;
  // One round first: the files and the units' first writes.
  for (InputDeviceEntry* u : units) ProcessRecordBuffer(u, u->bufferRecords[0]);
  for (auto _ : state) {
    gAllocations.store(0);
    gCounting.store(true);
    const auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < kBuffers; ++b)
      for (InputDeviceEntry* u : units)
        benchmark::DoNotOptimize(ProcessRecordBuffer(u, u->bufferRecords[0]));
    const auto t1 = std::chrono::steady_clock::now();
    gCounting.store(false);
    allocations += gAllocations.load();
    buffers += kBuffers * kUnits;
    for (int b = 0; b < kBuffers; ++b) {
      for (int i = 0; i < kUnits; ++i)
        benchmark::DoNotOptimize(::pwrite(plain[i], units[i]->data[0],
                                          static_cast<size_t>(units[i]->bufferBytes), plainPos));
      plainPos += units[0]->bufferBytes;
    }
    const auto t2 = std::chrono::steady_clock::now();
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio_vs_plain_write"] = plainSeconds > 0 ? oursSeconds / plainSeconds : 0;
  state.counters["allocations_per_buffer"] =
      buffers > 0 ? static_cast<double>(allocations) / static_cast<double>(buffers) : 0;

  for (int fd : plain) ::close(fd);
  for (InputDeviceEntry* u : units) {
    StopAIU(u);
    CloseAIU(u);
  }
  for (TakeFile* t : takes) {
    FinishTakeFile(t);
    CloseTakeFile(t);
  }
  SetHeapAllocForTesting(nullptr);
  SetMultitrackRecordModeQuery(nullptr);
  StopRecordThread();
  plat::setNullDevices({});
  plat::NullDeviceClock::setManual(false);
  setShellHook(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_ThirtyTwoUnitsIntoTakesVsPlainWrites)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
