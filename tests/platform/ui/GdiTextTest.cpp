#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstring>
#include <memory>

#include "platform/ui/gdi/Gdi.h"

namespace plat {
namespace {

// Real fonts need a GUI application; it is torn down after the last test so
// the font libraries release what they hold. The window tests in the same
// program share it: whichever environment comes first makes it.
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!QCoreApplication::instance()) app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "gdi_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

LogFont face(const char* name, int height) {
  LogFont lf;
  lf.lfHeight = height;
  std::strncpy(lf.lfFaceName, name, kLogFontFaceSize - 1);
  return lf;
}

struct Canvas {
  std::unique_ptr<Bitmap> bitmap;
  DeviceContext dc;
  Font font{face(kTestFontFace, 8)};  // advance 4, ascent 6, descent 2
  Canvas(int w, int h) : bitmap(Bitmap::createCompatible(w, h)) {
    dc.selectBitmap(bitmap.get());
    dc.selectFont(&font);
    dc.fillSolidRect(Rect{0, 0, w, h}, RGB(255, 255, 255));
  }
  Bgra at(int x, int y) { return bitmap->surface().row32(y)[x]; }
};

TEST(GdiText, TestFontMetricsAndExtentsAreExact) {
  Canvas c(1, 1);
  EXPECT_EQ(c.dc.textExtent("abc"), (Size{12, 8}));
  const TextMetrics tm = c.dc.textMetrics();
  EXPECT_EQ(tm.tmAscent, 6);
  EXPECT_EQ(tm.tmDescent, 2);
  EXPECT_EQ(tm.tmAveCharWidth, 4);
}

TEST(GdiText, TextOutAlignsAndLeavesAlphaZero) {
  Canvas c(16, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 16; ++x) c.bitmap->surface().row32(y)[x] = 0xFFFFFFFF;
  c.dc.setBkMode(BkMode::Transparent);
  c.dc.setTextAlign(TA_RIGHT | TA_BASELINE);
  c.dc.textOut(16, 8, "a");             // cell from x 12, top 2
  EXPECT_EQ(c.at(12, 3), 0u);           // glyph ink, black with alpha 0
  EXPECT_EQ(c.at(12, 2), 0xFFFFFFFFu);  // row 0 of the cell is empty
  EXPECT_EQ(c.at(15, 3), 0xFFFFFFFFu);  // last column of the cell is empty
  c.dc.setBkMode(BkMode::Opaque);
  c.dc.setBkColor(RGB(0, 0, 255));
  c.dc.setTextAlign(TA_LEFT | TA_TOP);
  c.dc.textOut(0, 0, " ");
  EXPECT_EQ(c.at(0, 0), bgraFromColorRef(RGB(0, 0, 255)));
}

TEST(GdiText, DrawTextLaysOutLines) {
  struct Row {
    const char* what;
    const char* text;
    unsigned format;
    Rect rect;
    Rect calculated;
    int result;
  } rows[] = {
      {"single line", "abc", DT_SINGLELINE | DT_CALCRECT, {0, 0, 100, 50}, {0, 0, 12, 8}, 8},
      {"prefix removed", "&File", DT_SINGLELINE | DT_CALCRECT, {0, 0, 1, 1}, {0, 0, 16, 8}, 8},
      {"no prefix",
       "&File",
       DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT,
       {0, 0, 1, 1},
       {0, 0, 20, 8},
       8},
      {"lines", "ab\ncd\r\ne", DT_CALCRECT, {0, 0, 100, 0}, {0, 0, 8, 24}, 24},
      // An empty text is one empty line, as GetTextExtentPoint32 measures it.
      {"empty", "", DT_CALCRECT, {4, 4, 50, 50}, {4, 4, 4, 12}, 8},
      {"word break", "aa bb cc", DT_WORDBREAK | DT_CALCRECT, {0, 0, 20, 0}, {0, 0, 20, 16}, 16},
      {"long word", "aaaaaaa b", DT_WORDBREAK | DT_CALCRECT, {0, 0, 20, 0}, {0, 0, 28, 16}, 16},
      {"tabs", "a\tb", DT_EXPANDTABS | DT_SINGLELINE | DT_CALCRECT, {0, 0, 1, 1}, {0, 0, 36, 8}, 8},
      {"end ellipsis",
       "abcdefgh",
       DT_END_ELLIPSIS | DT_SINGLELINE | DT_CALCRECT,
       {0, 0, 22, 8},
       {0, 0, 20, 8},
       8},
      {"path ellipsis",
       "dir/sub/file",
       DT_PATH_ELLIPSIS | DT_SINGLELINE | DT_CALCRECT,
       {0, 0, 40, 8},
       {0, 0, 40, 8},
       8},
  };
  for (const Row& r : rows) {
    Canvas c(1, 1);
    Rect rect = r.rect;
    EXPECT_EQ(c.dc.drawText(r.text, &rect, r.format), r.result) << r.what;
    EXPECT_EQ(rect, r.calculated) << r.what;
  }
  // Centred vertically and horizontally in a 20 x 20 box: cell at (4, 6).
  Canvas c(20, 20);
  Rect box{0, 0, 20, 20};
  EXPECT_EQ(c.dc.drawText("abc", &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER), 14);
  EXPECT_EQ(c.at(4, 7), 0u);
  EXPECT_EQ(c.at(4, 6), bgraFromColorRef(RGB(255, 255, 255)));
  // The prefix underline sits on the first descent row under its character.
  Canvas u(12, 8);
  Rect line{0, 0, 12, 8};
  u.dc.setBkMode(BkMode::Transparent);
  u.dc.drawText("a&bc", &line, DT_SINGLELINE);
  EXPECT_EQ(u.at(5, 7), 0u);
  EXPECT_EQ(u.at(1, 7), bgraFromColorRef(RGB(255, 255, 255)));
}

TEST(GdiText, RealFontsMapFacesAndScaleWithHeight) {
  Canvas c(80, 30);
  Font small(face("Arial", -10)), large(face("Arial", -20)), cell(face("Arial", 20));
  c.dc.selectFont(&small);
  const Size s = c.dc.textExtent("Hello");
  c.dc.selectFont(&large);
  const Size l = c.dc.textExtent("Hello");
  EXPECT_GT(s.cx, 0);
  EXPECT_GT(l.cx, s.cx * 3 / 2);
  c.dc.selectFont(&cell);
  EXPECT_NEAR(c.dc.textMetrics().tmHeight, 20, 1);
  c.dc.setBkMode(BkMode::Transparent);
  c.dc.setTextColor(RGB(255, 0, 0));
  c.dc.textOut(2, 2, "Hi");
  bool inked = false, alphaZero = true;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x) {
      if (c.at(x, y) != 0x00FFFFFFu) inked = true;
      if (c.at(x, y) >> 24) alphaZero = false;
    }
  EXPECT_TRUE(inked);
  EXPECT_TRUE(alphaZero);
}

TEST(GdiPng, SavesADrawingForReview) {
  auto bitmap = Bitmap::createCompatible(160, 90);
  DeviceContext dc;
  dc.selectBitmap(bitmap.get());
  dc.fillSolidRect(Rect{0, 0, 160, 90}, RGB(240, 240, 240));
  auto pen = std::make_unique<Pen>(PenStyle::Solid, 2, RGB(0, 0, 160));
  dc.selectPen(pen.get());
  dc.moveTo(5, 85);
  dc.lineTo(155, 5);
  auto layer = Bitmap::createCompatible(60, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) layer->surface().row32(y)[x] = 0x80800000;  // half red
  DeviceContext layerDc;
  layerDc.selectBitmap(layer.get());
  dc.alphaBlend(50, 25, 60, 40, &layerDc, 0, 0, 60, 40,
                BlendFunction{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  Font font(face("Arial", -16));
  dc.selectFont(&font);
  dc.setBkMode(BkMode::Transparent);
  Rect r{0, 0, 160, 24};
  dc.drawText("Raster layer", &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  // Written into the test working folder (the build tree).
  const std::string path = "gdi_review.png";
  ASSERT_TRUE(saveSurfacePng(bitmap->surface(), path));
  QImage back(QString::fromStdString(path));
  ASSERT_EQ(back.width(), 160);
  EXPECT_EQ(back.pixel(60, 30) & 0xFFFFFFu, 0xF87878u);  // half red over light grey
}

}  // namespace
}  // namespace plat
