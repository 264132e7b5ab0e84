// The skinned dialog's caption and erase, each beside a reference run in
// the same process; the counter ratio_to_reference is the time of one
// iteration over the reference's:
// - the bitmap font's DrawString of a 64-character caption against the
//   layer's TextOut of the same text;
// - an erase served from a clean render cache against a full repaint of
//   background (nine-part picture) and drawers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/RIRIDLibraries/RatioToReference.h"
#include "RIRIDLibraries/ririd/Source/CQVTexFontMapper.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"
#include "platform/ui/gdi/DeviceContext.h"

namespace {

using benchratio::measure;
using benchratio::secondsPerRun;

using Clock = std::chrono::steady_clock;

void put(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A font of 95 glyphs (codes 32 to 126), 7 x 16 each, with a vertical
// stroke and grey edge in every glyph; returns its name.
std::string writeFont(const std::filesystem::path& dir) {
  constexpr int kGlyphs = 95, kW = 7, kH = 16;
  const int w = kGlyphs * kW, stride = ((w * 24 + 31) / 32) * 4;
  std::string bmp = "BM";
  put(bmp, static_cast<uint32_t>(54 + stride * kH), 4);
  put(bmp, 0, 4);
  put(bmp, 54, 4);
  put(bmp, 40, 4);
  put(bmp, static_cast<uint32_t>(w), 4);
  put(bmp, kH, 4);
  put(bmp, 1, 2);
  put(bmp, 24, 2);
  for (int i = 0; i < 6; ++i) put(bmp, 0, 4);
  for (int y = 0; y < kH; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      const int c = x % kW;
      const char v = c == 2 ? 0 : c == 3 ? static_cast<char>(128) : static_cast<char>(255);
      row.append(3, v);
    }
    row.resize(static_cast<size_t>(stride), '\0');
    bmp += row;
  }
  const std::string name = (dir / "benchfont").string();
  std::ofstream(name + ".bmp", std::ios::binary) << bmp;
  std::ofstream text(name + ".bmp.description.txt");
  text << "bench font\n0\n0\n0\n16\n";
  for (int c = 32; c <= 126; ++c) text << ". " << c << " : " << kW << "\n";
  return name;
}

void BM_CaptionDrawStringToTextOut(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "corvadyne-bench-font";
  std::filesystem::create_directories(dir);
  CQVTexFontMapper mapper;
  if (!mapper.Load(writeFont(dir).c_str())) {
    state.SkipWithError("font not loaded");
    return;
  }
  mapper.SetTextColor(plat::RGB(255, 214, 140));
  mapper.SetBackgroundColor(plat::RGB(77, 85, 98));
  auto bitmap = plat::Bitmap::createCompatible(600, 24);
  plat::DeviceContext dc;
  dc.selectBitmap(bitmap.get());
  plat::LogFont lf{};
  lf.lfHeight = -16;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "DejaVu Sans");
  std::unique_ptr<plat::Font> font(plat::CreateFontIndirect(&lf));
  dc.selectFont(font.get());
  const std::string text(64, 'M');
  measure(
      state, [&] { mapper.DrawString(&dc, 2, 2, text.c_str(), 64, 16); },
      [&] { plat::TextOut(&dc, 2, 2, text); });
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CaptionDrawStringToTextOut)->Unit(benchmark::kMicrosecond);

void BM_CachedEraseToFullRepaint(benchmark::State& state) {
  plat::ManualClock clock;
  plat::setMessageClock(&clock);
  plat::DialogTemplate t;
  t.id = 7001;
  t.style = plat::WS_POPUP;
  t.rect = {0, 0, 400, 300};
  plat::addDialogTemplate(t);
  CQV_DIB picture;
  picture.Create(96, 96, 24, 0);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96 * 3; ++x) picture.GetRow(y)[x] = static_cast<uint8_t>(x + y);
  {
    CQV_BeautyDialog dialog(7001, nullptr, 0);
    if (!dialog.Create(7001, nullptr)) {
      state.SkipWithError("no dialog");
      return;
    }
    dialog.SetDialogStyle(QVBDLG_FLG_USE_CONTROL_BLITTING | QVBDLG_FLG_GENERICDRAWING, 0xFFFFFFFF,
                          &picture, nullptr);
    plat::Rect client;
    plat::GetClientRect(dialog.hwnd(), &client);
    auto target = plat::Bitmap::createCompatible(client.width(), client.height());
    plat::DeviceContext dc;
    dc.selectBitmap(target.get());
    dialog.PaintWithRenderCache(&dc, &client, &client);
    measure(
        state, [&] { dialog.PaintWithRenderCache(&dc, &client, &client); },
        [&] {
          dialog.InvalidateCacheAll();
          dialog.PaintWithRenderCache(&dc, &client, &client);
        });
  }
  plat::resetWindowSystemForTesting();
  plat::clearDialogTemplates();
  plat::setMessageClock(nullptr);
}
BENCHMARK(BM_CachedEraseToFullRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
