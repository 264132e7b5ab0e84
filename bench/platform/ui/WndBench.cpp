#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <memory>

#include "platform/ui/wnd/Window.h"

namespace plat {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "wnd_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = QCoreApplication::instance() ? nullptr : new QApplication(argc, argv);
  return a ? *a : *qobject_cast<QApplication*>(QCoreApplication::instance());
}

struct Counter : WindowBehavior {
  long n = 0;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_USER) return ++n;
    return defaultProc(msg, wParam, lParam);
  }
};

void BM_SendMessage(benchmark::State& state) {
  Counter c;
  HWND h = createWindowWith(&c, 0, "Static", "", WS_POPUP, {}, HWND_MESSAGE, 0);
  for (auto _ : state) benchmark::DoNotOptimize(SendMessage(h, WM_USER, 0, 0));
  state.SetItemsProcessed(state.iterations());
  DestroyWindow(h);
}
BENCHMARK(BM_SendMessage);

void BM_PostAndPump(benchmark::State& state) {
  Counter c;
  HWND h = createWindowWith(&c, 0, "Static", "", WS_POPUP, {}, HWND_MESSAGE, 0);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) PostMessage(h, WM_USER, 0, 0);
    pumpMessages();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  DestroyWindow(h);
}
BENCHMARK(BM_PostAndPump);

// Composing a 1920 x 1080 window and painting it the way its host shows it.
void BM_Show1920x1080(benchmark::State& state) {
  app();
  HWND h = CreateWindowEx(0, "Static", "", WS_POPUP, 0, 0, 1920, 1080, nullptr, 0);
  QImage target(1920, 1080, QImage::Format_RGB32);
  for (auto _ : state) {
    auto b = composeWindow(h);
    Surface s = b->surface();
    QImage img(s.data, s.width, s.height, static_cast<qsizetype>(s.stride), QImage::Format_RGB32);
    QPainter p(&target);
    p.drawImage(0, 0, img);
  }
  DestroyWindow(h);
}
BENCHMARK(BM_Show1920x1080);

}  // namespace
}  // namespace plat
