// A notification to 100 listeners, with the allocations it makes counted by
// a replaced operator new (the counter allocations_per_notification must
// stay 0), and constant lookups by binary search over the sorted names,
// beside a linear scan of the same names as the reference.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/QVListener.h"
#include "RIRIDLibraries/ririd/Source/QVStringAndIntTable.h"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The non-throwing form too (the library's temporary buffers use it), so
// that every allocation this program frees came from the same malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

class CountingListener : public CQVPropertyChangedListener {
 public:
  void OnPropertyChanged(CQV_Sender*, int32_t id) override { sum += id; }
  long sum = 0;
};

void BM_NotifyHundredListeners(benchmark::State& state) {
  CQVPropertyChangedListenerAccu accu;
  std::vector<CountingListener> listeners(100);
  for (size_t i = 0; i < listeners.size(); ++i) {
    accu.AddListener(&listeners[i],
                     i % 2 == 0 ? 0u : CQVPropertyChangedListenerAccu::kBitPropertyChanged);
  }
  const long before = g_allocations.load();
  for (auto _ : state) {
    CQV_Sender sender(&accu, 0);
    accu.NotifyPropertyChanged(&sender, 6);
  }
  const long made = g_allocations.load() - before;
  state.counters["allocations_per_notification"] =
      static_cast<double>(made) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  if (made != 0) state.SkipWithError("a notification allocated memory");
  benchmark::DoNotOptimize(listeners[0].sum);
}
BENCHMARK(BM_NotifyHundredListeners);

void BM_ConstantLookup(benchmark::State& state) {
  static const CQVStringAndIntTable table;
  std::vector<std::string> names;
  for (const auto& e : table.AllNames()) names.push_back(e.name);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.GetValueOf(names[i]));
    i = (i + 97) % names.size();
  }
}
BENCHMARK(BM_ConstantLookup);

void BM_ConstantLinearScanReference(benchmark::State& state) {
  static const CQVStringAndIntTable table;
  const auto& all = table.AllNames();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& wanted = all[i].name;
    int32_t value = -1;
    for (const auto& e : all) {
      if (e.name == wanted) {
        value = e.value;
        break;
      }
    }
    benchmark::DoNotOptimize(value);
    i = (i + 97) % all.size();
  }
}
BENCHMARK(BM_ConstantLinearScanReference);

void BM_StringToFlags(benchmark::State& state) {
  static const CQVStringAndIntTable table;
  for (auto _ : state) {
    int32_t result = 0;
    table.StringToFlags("WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | QVB_OPT_CREATE",
                        &result);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_StringToFlags);

}  // namespace
