// The fader's spring popup redrawn for one mouse move (the fader paints the
// spring and the cap, the colour key becomes the alpha, the image goes to
// the layer) against a plain copy of an image of the same size onto a
// layered window; the counter ratio_to_reference is the time of one redraw
// over one plain copy.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/RIRIDLibraries/RatioToReference.h"
#include "RIRIDLibraries/ririd/Source/CQV_Fader.h"
#include "platform/ui/gdi/DeviceContext.h"

namespace {

using benchratio::secondsPerRun;

using Clock = std::chrono::steady_clock;

void BM_SpringPopupRedrawPerMouseMove(benchmark::State& state) {
  plat::ManualClock clock;
  plat::setMessageClock(&clock);
  plat::HWND dialog = plat::CreateWindowEx(0, "#32770", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0,
                                           400, 100, nullptr, 0);
  CQV_DIB thumb;
  thumb.Create(20, 20, 24, 0);
  {
    CQV_Fader fader;
    fader.Create(plat::WS_CHILD | plat::WS_VISIBLE, {10, 10, 310, 30}, dialog, 101);
    fader.Init(101, 1000, 0, 0, dialog, QVF_HORIZONTAL | QVF_TERN_FADER, 0, true);
    const plat::Rect part{0, 0, 20, 20};
    fader.SetImage(2, &thumb, &part);
    fader.SetPosEx(500, false, true);
    // Grab the right cap and pull it 120 pixels.
    plat::SendMessage(fader.hwnd(), plat::WM_LBUTTONDOWN, plat::MK_LBUTTON,
                      plat::MAKELPARAM(157, 10));
    plat::SendMessage(fader.hwnd(), plat::WM_MOUSEMOVE, plat::MK_LBUTTON,
                      plat::MAKELPARAM(277, 10));
    CQV_PerPixelAlphaWindow* popup = fader.GetSpringState()->popup.get();
    plat::Rect r;
    plat::GetClientRect(popup->hwnd(), &r);

    // The reference: the same number of pixels copied onto a layered window.
    plat::HWND plain =
        plat::CreateWindowEx(plat::WS_EX_LAYERED, "Static", "", plat::WS_POPUP | plat::WS_VISIBLE,
                             0, 200, r.width(), r.height(), nullptr, 0);
    auto image = plat::Bitmap::createCompatible(r.width(), r.height());
    plat::DeviceContext dc;
    dc.selectBitmap(image.get());
    const plat::Point at{0, 200}, origin{0, 0};
    const plat::Size size{r.width(), r.height()};
    plat::BlendFunction blend;
    blend.AlphaFormat = plat::AC_SRC_ALPHA;
    auto reference = [&] {
      plat::UpdateLayeredWindow(plain, &at, &size, &dc, &origin, 0, &blend, plat::ULW_ALPHA);
    };
    const double ref = secondsPerRun(reference, 50);
    int x = 277;
    const auto start = Clock::now();
    for (auto _ : state) {
      x = x == 277 ? 278 : 277;
      plat::SendMessage(fader.hwnd(), plat::WM_MOUSEMOVE, plat::MK_LBUTTON,
                        plat::MAKELPARAM(x, 10));
    }
    const double per = std::chrono::duration<double>(Clock::now() - start).count() /
                       static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["ratio_to_reference"] = ref > 0 ? per / ref : 0;
    state.counters["popup_pixels"] = r.width() * r.height();
    plat::SendMessage(fader.hwnd(), plat::WM_LBUTTONUP, 0, plat::MAKELPARAM(x, 10));
    plat::DestroyWindow(plain);
  }
  plat::DestroyWindow(dialog);
  plat::setMessageClock(nullptr);
}
BENCHMARK(BM_SpringPopupRedrawPerMouseMove);

}  // namespace
