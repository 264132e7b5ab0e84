// Texts cut from their end until they fit a width, drawn into a real memory
// device context in the interface's default font.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <tuple>
#include <string>

#include "arranger/FittedText.h"
#include "platform/ui/gdi/GdiObjects.h"

namespace {

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!QCoreApplication::instance()) app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "arranger_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

constexpr plat::ColorRef kWhite = 0xFFFFFF, kInk = 0x0000C0, kBack = 0x00FF00;

struct Canvas {
  std::unique_ptr<plat::Bitmap> bitmap;
  plat::DeviceContext dc;
  int w, h;
  Canvas(int width, int height)
      : bitmap(plat::Bitmap::createCompatible(width, height)), w(width), h(height) {
    dc.selectBitmap(bitmap.get());
    dc.fillSolidRect({0, 0, w, h}, kWhite);
  }
  // The width of a text in the font the fitted text uses.
  int widthOf(const std::string& s) {
    plat::Font* old = dc.selectFont(plat::stockFont(plat::StockObject::DefaultGuiFont));
    plat::Size size{};
    plat::GetTextExtentPoint32(&dc, s, &size);
    dc.selectFont(old);
    return size.cx;
  }
  // The columns that hold ink (a pixel neither white nor the background
  // colour: glyph edges are blended), [first, last], or {-1, -1}.
  std::pair<int, int> inkColumns() {
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y)
        if (const plat::ColorRef p = dc.getPixel(x, y); p != kWhite && p != kBack) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return {first, last};
  }
  int count(plat::ColorRef c) {
    int n = 0;
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y) n += dc.getPixel(x, y) == c;
    return n;
  }
};

TEST(FittedText, ATextThatFitsIsDrawnWholeAndItsWidthReturned) {
  Canvas c(300, 24);
  const std::string text = "Normalisieren...  50%";
  const int full = c.widthOf(text);
  ASSERT_GT(full, 40);
  EXPECT_EQ(DrawFittedText(nullptr, &c.dc, 4, 2, text.c_str(), full + 1, 20, kInk, 0, -1), full);
  const auto [first, last] = c.inkColumns();
  EXPECT_GE(first, 4);
  EXPECT_LE(last, 4 + full);
  EXPECT_GT(last, 4 + full / 2);
  EXPECT_GT(c.count(kWhite), 300 * 24 / 2);
}

TEST(FittedText, ALongTextIsCutFromItsEndUntilItIsNarrowerThanTheWidth) {
  const std::string text = "Verbleibende Zeit: 00:00:03:00 bis zum Ende der Bearbeitung";
  for (int maxWidth : {200, 120, 61, 30, 9}) {
    Canvas c(300, 24);
    const int drawn = DrawFittedText(nullptr, &c.dc, 0, 0, text.c_str(), maxWidth, 20, kInk, 0, -1);
    // The longest start of the text that is narrower than the width.
    size_t n = text.size();
    while (n > 0 && c.widthOf(text.substr(0, n)) >= maxWidth) --n;
    EXPECT_EQ(drawn, c.widthOf(text.substr(0, n))) << maxWidth;
    EXPECT_LT(drawn, maxWidth) << maxWidth;
    EXPECT_GE(c.widthOf(text.substr(0, n + 1)), maxWidth) << maxWidth;
    const auto [first, last] = c.inkColumns();
    EXPECT_LT(last, maxWidth) << maxWidth;
    EXPECT_GE(first, 0) << maxWidth;
  }
}

TEST(FittedText, NoRoomDrawsNothingAndUmlautsAreNeverCutInHalf) {
  Canvas c(200, 24);
  EXPECT_EQ(DrawFittedText(nullptr, &c.dc, 0, 0, "Abbruch", 0, 20, kInk, 0, -1), 0);
  EXPECT_EQ(DrawFittedText(nullptr, &c.dc, 0, 0, nullptr, 100, 20, kInk, 0, -1), 0);
  EXPECT_EQ(DrawFittedText(nullptr, nullptr, 0, 0, "Abbruch", 100, 20, kInk, 0, -1), 0);
  EXPECT_EQ(c.inkColumns().first, -1);
  const std::string umlauts = "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC";  // äöüäöü
  const int limit = c.widthOf(umlauts.substr(0, 6)) + 1;  // three of them fit
  EXPECT_EQ(DrawFittedText(nullptr, &c.dc, 0, 0, umlauts.c_str(), limit, 20, kInk, 0, -1),
            c.widthOf(umlauts.substr(0, 6)));
}

TEST(FittedText, RightAlignedCentredAndOpaqueFormsAndTheContextIsRestored) {
  Canvas c(300, 24);
  plat::Font own(plat::LogFont{});
  c.dc.selectFont(&own);
  plat::SetTextColor(&c.dc, 0x123456);
  plat::SetBkMode(&c.dc, plat::OPAQUE);
  plat::SetBkColor(&c.dc, kBack);
  plat::SetTextAlign(&c.dc, plat::TA_BASELINE);

  const int wide = c.widthOf("Spur 1");
  // Right-aligned at x: the ink lies left of it. Opaque by the context's
  // mode does not count: the fitted text is transparent unless asked.
  DrawFittedText(nullptr, &c.dc, 150, 2, "Spur 1", 100, 20, kInk, kFitRightAligned, -1);
  auto [first, last] = c.inkColumns();
  EXPECT_LE(last, 150);
  EXPECT_GE(first, 150 - wide);
  EXPECT_EQ(c.count(kBack), 0);
  EXPECT_EQ(c.dc.font(), &own);
  EXPECT_EQ(c.dc.textColor(), 0x123456u);
  EXPECT_EQ(c.dc.bkMode(), plat::BkMode::Opaque);
  EXPECT_EQ(c.dc.textAlign(), plat::TA_BASELINE);

  // Centred in 160..260 and opaque: the background colour behind it.
  Canvas d(300, 24);
  plat::SetBkMode(&d.dc, plat::TRANSPARENT);
  plat::SetBkColor(&d.dc, kBack);
  DrawFittedText(nullptr, &d.dc, 160, 0, "Spur 1", 100, -24, kInk, kFitCentred | kFitOpaque, -1);
  std::tie(first, last) = d.inkColumns();
  EXPECT_NEAR((first + last) / 2, 210, 4);
  EXPECT_GT(d.count(kBack), 0);
  for (int x : {150, 159, 261, 290})
    for (int y = 0; y < 24; ++y) ASSERT_EQ(d.dc.getPixel(x, y), kWhite) << x << "," << y;
  EXPECT_EQ(d.dc.bkMode(), plat::BkMode::Transparent);
}

}  // namespace
