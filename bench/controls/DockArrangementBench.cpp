// The arrangement memory's row choice for a bar among 50 bars in 10 rows,
// against one linear scan of the same list (the reference: the least any
// look at the list costs). The choice splits the list once per candidate
// (21 candidates) and looks every live item up in the saved groups, so the
// ratio tells how many list walks a reopen costs.
#include <benchmark/benchmark.h>

#include "controls/DockArrangement.h"

namespace {

// 10 rows of 5 manager bars, keys 1 to 50.
DockArrangement rows(int skipKey) {
  DockArrangement list;
  for (int r = 0; r < 10; ++r) {
    for (int i = 0; i < 5; ++i) {
      const int key = r * 5 + i + 1;
      if (key != skipKey) list.push_back({739, key});
    }
    list.push_back(kRowBreak);
  }
  return list;
}

void BM_LinearScanOfTheList(benchmark::State& state) {
  const DockArrangement saved = rows(0);
  const DockArrangementItem item{739, 23};
  for (auto _ : state) {
    bool found = ArrangementContains(item, saved);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_LinearScanOfTheList);

void BM_ChooseArrangementRow(benchmark::State& state) {
  const DockArrangement saved = rows(0), live = rows(23);
  const DockArrangementItem item{739, 23};
  for (auto _ : state) {
    bool newRow = false;
    int row = ChooseArrangementRow(item, live, saved, &newRow);
    benchmark::DoNotOptimize(row);
    benchmark::DoNotOptimize(newRow);
  }
}
BENCHMARK(BM_ChooseArrangementRow);

}  // namespace
