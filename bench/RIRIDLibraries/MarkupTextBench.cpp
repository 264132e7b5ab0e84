// Markup text against plain text, each beside a reference run in the same
// process; the counter ratio_to_reference is the time of one iteration over
// the reference's, one word-wrapping DrawText of the same text in the same
// font:
// - a new document's SetText, layout and first drawing of 200 runs (100
//   words and their spaces);
// - a later drawing of the kept layout (one font per run per paint).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "bench/RIRIDLibraries/RatioToReference.h"
#include "RIRIDLibraries/ririd/Source/CQVControlRC.h"
#include "RIRIDLibraries/ririd/Source/CQVMarkupTextDocument.h"
#include "platform/ui/gdi/DeviceContext.h"

namespace {

using benchratio::measure;
using benchratio::secondsPerRun;

using Clock = std::chrono::steady_clock;

std::string hundredWords() {
  static const char* words[] = {"play", "record", "mix", "tempo", "track", "marker", "loop"};
  std::string s;
  for (int i = 0; i < 100; ++i) {
    s += words[i % 7];
    s += ' ';
  }
  return s;
}

SmartPointer<plat::LogFont> arial() {
  auto* lf = new plat::LogFont;
  lf->lfHeight = -14;
  std::strcpy(lf->lfFaceName, "Arial");
  return SmartPointer<plat::LogFont>(lf);
}

struct Surface {
  CQVControlRC rc;
  plat::Rect area{0, 0, 400, 300};
  Surface() {
    rc.SetSize({400, 300});
    rc.BeginDraw(nullptr);
  }
  ~Surface() { rc.EndDraw(); }
  void drawPlain(const std::string& text) {
    plat::HDC dc = rc.GetDC();
    plat::HFONT f = plat::CreateFontIndirect(arial().get());
    plat::HGDIOBJ old = plat::SelectObject(dc, f);
    plat::Rect r = area;
    plat::DrawText(dc, text, &r, plat::DT_WORDBREAK | plat::DT_NOPREFIX);
    plat::SelectObject(dc, old);
    plat::DeleteObject(f);
  }
};

void BM_MarkupLayOutAndDraw200Runs(benchmark::State& state) {
  Surface s;
  const std::string text = hundredWords();
  measure(
      state,
      [&] {
        CQVMarkupTextDocument doc;
        doc.SetText(text.c_str(), 0, arial());
        doc.Draw(&s.rc, &s.area);
      },
      [&] { s.drawPlain(text); });
}
BENCHMARK(BM_MarkupLayOutAndDraw200Runs)->Unit(benchmark::kMicrosecond);

void BM_MarkupDrawKeptLayout200Runs(benchmark::State& state) {
  Surface s;
  const std::string text = hundredWords();
  CQVMarkupTextDocument doc;
  doc.SetText(text.c_str(), 0, arial());
  doc.Draw(&s.rc, &s.area);
  measure(
      state, [&] { doc.Draw(&s.rc, &s.area); }, [&] { s.drawPlain(text); });
}
BENCHMARK(BM_MarkupDrawKeptLayout200Runs)->Unit(benchmark::kMicrosecond);

}  // namespace
