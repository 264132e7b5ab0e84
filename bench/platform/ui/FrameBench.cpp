// The frame kit: 10^6 update requests through the five levels of the
// command route (view, document, MDI child, MDI frame, application) against
// calling the update handler directly, and the frame's layout pass with ten
// docked tool bars against moving ten windows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <memory>

#include "platform/ui/frame/ControlBar.h"
#include "platform/ui/frame/MultiDocTemplate.h"
#include "platform/ui/frame/ToolBar.h"

namespace plat {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "frame_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = QCoreApplication::instance() ? nullptr : new QApplication(argc, argv);
  return a ? *a : *qobject_cast<QApplication*>(QCoreApplication::instance());
}

double secondsOf(auto&& f, int runs) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs;
}

constexpr UINT kCommand = 40100;
constexpr int kRequests = 1000000;

// An MDI frame with one child, its view and document; the application
// answers the update.
struct Route {
  CommandTarget appTarget;
  MdiFrameWindow frame;
  std::unique_ptr<MultiDocTemplate> docs;
  int answered = 0;
  Route() {
    app();
    appTarget.addUpdate(kCommand, [this](CommandUi& ui) {
      ++answered;
      ui.enable(true);
    });
    setAppCommandTarget(&appTarget);
    Rect r{0, 0, 640, 480};
    frame.loadFrame(1, WS_OVERLAPPEDWINDOW, nullptr, &r);
    docs = std::make_unique<MultiDocTemplate>(
        2, [] { return std::make_unique<Document>(); }, nullptr, nullptr);
    docs->setMainFrame(&frame);
    docs->openDocumentFile(nullptr);
  }
  ~Route() { setAppCommandTarget(nullptr); }
};

void BM_UpdateThroughFiveLevels(benchmark::State& state) {
  Route route;
  CommandUi ui(kCommand);
  for (auto _ : state) {
    ui.doUpdate(&route.frame, true);
    benchmark::DoNotOptimize(ui.enabled());
  }
  auto routed = [&] {
    for (int i = 0; i < kRequests; ++i) ui.doUpdate(&route.frame, true);
  };
  CommandTarget::UpdateFn direct = [&route](CommandUi& u) {
    ++route.answered;
    u.enable(true);
  };
  auto called = [&] {
    for (int i = 0; i < kRequests; ++i) direct(ui);
  };
  const double tRouted = secondsOf(routed, 1), tDirect = secondsOf(called, 1);
  state.counters["route_vs_direct"] = tRouted / tDirect;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateThroughFiveLevels);

void BM_LayoutTenBars(benchmark::State& state) {
  app();
  FrameWindow frame;
  Rect r{0, 0, 1024, 768};
  frame.create("bench", WS_OVERLAPPEDWINDOW, r, nullptr);
  frame.enableDocking(CBRS_ALIGN_ANY);
  std::vector<std::unique_ptr<ToolBar>> bars;
  for (int i = 0; i < 10; ++i) {
    auto t = std::make_unique<ToolBar>();
    t->create(&frame, CBRS_TOP | CBRS_GRIPPER | CBRS_SIZE_DYNAMIC, 0xE800 + static_cast<UINT>(i));
    t->setButtons({1, 2, 0, 3, 4, 5});
    t->enableDocking(CBRS_ALIGN_ANY);
    frame.dockControlBar(t.get(), i < 5 ? AFX_IDW_DOCKBAR_TOP : AFX_IDW_DOCKBAR_LEFT);
    bars.push_back(std::move(t));
  }
  for (auto _ : state) frame.recalcLayout();
  // The reference: the same ten windows moved to fixed places.
  auto moved = [&] {
    for (int i = 0; i < 10; ++i)
      MoveWindow(bars[static_cast<std::size_t>(i)]->hwnd(), (i % 2) * 5, i * 30, 150 + i % 2, 26,
                 true);
  };
  const double tLayout = secondsOf([&] { frame.recalcLayout(); }, 200);
  const double tMove = secondsOf(moved, 200);
  state.counters["layout_vs_move"] = tLayout / tMove;
  bars.clear();
}
BENCHMARK(BM_LayoutTenBars);

}  // namespace
}  // namespace plat
