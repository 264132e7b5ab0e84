#include "arranger/FittedText.h"

#include <cstdlib>
#include <string>

#include "platform/ui/gdi/GdiObjects.h"

namespace {

int widthOf(plat::HDC dc, const std::string& s) {
  plat::Size size{};
  if (s.empty() || !plat::GetTextExtentPoint32(dc, s, &size)) return 0;
  return size.cx;
}

// Drops the last character (a whole UTF-8 sequence, never half of one).
void dropLastCharacter(std::string& s) {
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  if (!s.empty()) s.pop_back();
}

}  // namespace

int DrawFittedText(ProjektInfo* project, plat::HDC dc, int x, int y, const char* text, int maxWidth,
                   int height, plat::ColorRef colour, unsigned flags, int font) {
  (void)project;
  (void)font;
  if (!dc || !text) return 0;
  plat::Font* oldFont = dc->selectFont(plat::stockFont(plat::StockObject::DefaultGuiFont));
  const int oldMode = plat::SetBkMode(dc, (flags & kFitOpaque) ? plat::OPAQUE : plat::TRANSPARENT);
  const plat::ColorRef oldColour = plat::SetTextColor(dc, colour);

  std::string shown = text;
  int width = widthOf(dc, shown);
  while (!shown.empty() && width >= maxWidth) {
    dropLastCharacter(shown);
    width = widthOf(dc, shown);
  }
  if (!shown.empty()) {
    if (flags & kFitCentred) {
      plat::Rect r{x, y, x + maxWidth, y + std::abs(height)};
      plat::DrawText(dc, shown, &r,
                     plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
    } else {
      const unsigned oldAlign = plat::SetTextAlign(
          dc, ((flags & kFitRightAligned) ? plat::TA_RIGHT : plat::TA_LEFT) | plat::TA_TOP);
      plat::TextOut(dc, x, y, shown);
      plat::SetTextAlign(dc, oldAlign);
    }
  }
  plat::SetTextColor(dc, oldColour);
  plat::SetBkMode(dc, oldMode);
  dc->selectFont(oldFont);
  return width;
}
