// libFuzzer target over the markup renderer: the input is a button's text,
// set on a markup document (its first byte picks the alignment flags) and,
// when it was accepted, laid out and drawn into a render cache in the
// fixed-advance test font. Refused text must keep the previous entities.
#include <cstdlib>
#include <cstring>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVControlRC.h"
#include "RIRIDLibraries/ririd/Source/CQVMarkupTextDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static CQVControlRC* rc = [] {
    auto* r = new CQVControlRC;
    r->SetSize({160, 60});
    r->BeginDraw(nullptr);
    return r;
  }();
  auto* lf = new plat::LogFont;
  lf->lfHeight = 12;
  std::strncpy(lf->lfFaceName, plat::kTestFontFace, sizeof lf->lfFaceName - 1);
  const SmartPointer<plat::LogFont> font(lf);
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  CQVMarkupTextDocument doc;
  if (doc.SetText("seed", 0, font) != 0) std::abort();
  const EntityPtr before = doc.GetGeneratedTree();
  const int r = doc.SetText(text.c_str(), data[0] & 0xF, font);
  if (r != 0 && r != 1) std::abort();
  if (r == 1 && doc.GetGeneratedTree().get() != before.get()) std::abort();
  const plat::Rect area{0, 0, 160, 60};
  doc.Draw(rc, &area);
  return 0;
}
