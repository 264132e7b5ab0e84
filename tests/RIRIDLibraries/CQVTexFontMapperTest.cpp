// The bitmap font mapper on font files written here (BMP strips and
// descriptions) and on the caption font the skin generator draws with
// Pillow: loading and its failures, glyph widths at other heights, the
// blend of ink over the background colour and over a captured background.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVTexFontMapper.h"
#include "tests/RIRIDLibraries/DrawingKit.h"
#include "tests/kit/TestKit.h"

using namespace plat;
using drawkit::Canvas;

namespace {

void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// A bottom-up BMP of 24 or 32 bits; rows[y][x] top row first.
std::string bmp(const std::vector<std::vector<ColorRef>>& rows, int bits) {
  const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
  const int stride = ((w * bits + 31) / 32) * 4;
  std::string s = "BM";
  put32(s, 54 + stride * h);
  put32(s, 0);
  put32(s, 54);
  put32(s, 40);
  put32(s, static_cast<uint32_t>(w));
  put32(s, static_cast<uint32_t>(h));
  put16(s, 1);
  put16(s, static_cast<uint32_t>(bits));
  for (int i = 0; i < 6; ++i) put32(s, 0);
  for (int y = h - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      row += static_cast<char>(GetBValue(rows[y][x]));
      row += static_cast<char>(GetGValue(rows[y][x]));
      row += static_cast<char>(GetRValue(rows[y][x]));
      if (bits == 32) row += static_cast<char>(0);
    }
    row.resize(static_cast<size_t>(stride), '\0');
    s += row;
  }
  return s;
}

constexpr ColorRef W = RGB(255, 255, 255), K = 0, G = RGB(254, 254, 254);

// Glyphs 'A' (3 wide: ink, white, near-white) and 'B' (2 wide: ink, ink),
// 'C' listed but 0 wide, 4 rows.
std::vector<std::vector<ColorRef>> strip() {
  return std::vector<std::vector<ColorRef>>(4, {K, W, G, K, K});
}
const char* kDescription = "test font\n1\n2\n3\n99\n. 65 : 3\n. 66 : 2\n. 67 : 0\n";

class TexFont : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& description,
                    const std::string& picture) {
    const std::string base = (dir_ / name).string();
    testkit::writeFile(base + ".bmp", picture);
    testkit::writeFile(base + ".bmp.description.txt", description);
    return base;
  }
  std::string standard(int bits = 24) { return write("font", kDescription, bmp(strip(), bits)); }
  testkit::TempDir dir_;
};

TEST_F(TexFont, LoadsGlyphWidthsRangeAndPictureHeight) {
  CQVTexFontMapper m;
  ASSERT_TRUE(m.Load(standard().c_str()));
  EXPECT_EQ(m.GetFirstCode(), 65);
  EXPECT_EQ(m.GetLastCode(), 67);
  EXPECT_EQ(m.GetGlyphHeight(), 4);  // the picture's, not the description's 99
  EXPECT_EQ(m.GetGlyphWidth('A'), 3);
  EXPECT_EQ(m.GetGlyphWidth('B'), 2);
  EXPECT_EQ(m.GetGlyphWidth('C'), 0);
}

TEST_F(TexFont, MalformedDescriptionsAndMissingFilesFailTheLoad) {
  const std::string picture = bmp(strip(), 24);
  struct Case {
    const char* what;
    std::string description;
  } cases[] = {
      {"code 0", "x\n1\n2\n3\n4\n. 0 : 3\n"},
      {"empty line after the glyphs", "x\n1\n2\n3\n4\n. 65 : 3\n\n. 66 : 2\n"},
      {"no colon", "x\n1\n2\n3\n4\n. 65 3\n"},
      {"no dot", "x\n1\n2\n3\n4\n 65 : 3\n"},
      {"code not a number", "x\n1\n2\n3\n4\n. A : 3\n"},
      {"three integers", "x\n1\n2\n3\n"},
      {"glyphs wider than the strip", "x\n1\n2\n3\n4\n. 65 : 30\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    CQVTexFontMapper m;
    EXPECT_FALSE(m.Load(write("bad" + std::to_string(n++), c.description, picture).c_str()))
        << c.what;
    EXPECT_FALSE(m.IsLoaded()) << c.what;
    Canvas canvas(8, 8);
    EXPECT_FALSE(m.DrawString(&canvas.dc, 0, 0, "AB", 2, 4)) << c.what;
  }
  CQVTexFontMapper missing;
  EXPECT_FALSE(missing.Load((dir_ / "nothing").string().c_str()));
  const std::string onlyPicture = (dir_ / "lonely").string();
  testkit::writeFile(onlyPicture + ".bmp", picture);
  EXPECT_FALSE(missing.Load(onlyPicture.c_str()));
  // A font name past 235 characters is cut and then not found.
  EXPECT_FALSE(missing.Load(std::string(300, 'x').c_str()));
}

TEST_F(TexFont, CodesAboveTheRangeAreSkippedAndLongLinesDoNotSplit) {
  // A glyph line of 2000 characters stays one line: its tail, which has no
  // '.', does not become a line of its own.
  const std::string description =
      "x\n1\n2\n3\n4\n. 65 : 3" + std::string(2000, ' ') + "tail\n. 300 : 9\n. 66 : 2\n";
  CQVTexFontMapper m;
  ASSERT_TRUE(m.Load(write("long", description, bmp(strip(), 24)).c_str()));
  EXPECT_EQ(m.GetLastCode(), 66);
  EXPECT_EQ(m.GetGlyphWidth('B'), 2);
}

TEST_F(TexFont, ASecondLoadForgetsTheFirstFont) {
  CQVTexFontMapper m;
  ASSERT_TRUE(m.Load(standard().c_str()));
  const std::string other = write("digits", "y\n0\n0\n0\n2\n. 48 : 1\n. 49 : 2\n",
                                  bmp(std::vector<std::vector<ColorRef>>(2, {K, K, W}), 24));
  ASSERT_TRUE(m.Load(other.c_str()));
  EXPECT_EQ(m.GetFirstCode(), 48);
  EXPECT_EQ(m.GetLastCode(), 49);
  EXPECT_EQ(m.GetGlyphWidth('A'), 0);
  EXPECT_EQ(m.GetGlyphHeight(), 2);
}

TEST_F(TexFont, ScaledWidthsRoundHalvesAwayFromZero) {
  CQVTexFontMapper m;
  ASSERT_TRUE(m.Load(standard().c_str()));
  EXPECT_EQ(m.GetScaledWidth('A', 8), 6);
  EXPECT_EQ(m.GetScaledWidth('B', 8), 4);
  EXPECT_EQ(m.GetScaledWidth('A', 6), 5);  // 4.5
  EXPECT_EQ(m.GetScaledWidth('B', 5), 3);  // 2.5
  EXPECT_EQ(m.GetScaledWidth('A', 2), 2);  // 1.5
  // 'C' is 0 wide, 'Z' outside the range: neither takes room.
  EXPECT_EQ(m.GetTextWidth("ACZB", 4, 8), 10);
}

TEST_F(TexFont, InkBlendsWhiteTakesTheBackgroundExactly) {
  for (int bits : {24, 32}) {
    CQVTexFontMapper m;
    ASSERT_TRUE(m.Load(standard(bits).c_str())) << bits;
    m.SetTextColor(RGB(200, 0, 0));
    m.SetBackgroundColor(RGB(0, 0, 100));
    Canvas canvas(12, 6, drawkit::px(RGB(1, 2, 3)));
    ASSERT_TRUE(m.DrawString(&canvas.dc, 1, 1, "AZB", 3, 4)) << bits;
    // Column 1: ink, 2: white, 3: (254,254,254), then 'B' at advance 3.
    EXPECT_EQ(drawkit::rgbAt(canvas, 1, 1), RGB(200, 0, 0)) << bits;
    EXPECT_EQ(drawkit::rgbAt(canvas, 2, 1), RGB(0, 0, 100)) << bits;
    // A = 1 - 254/256: a trace of red, a trace less blue.
    EXPECT_EQ(drawkit::rgbAt(canvas, 3, 1), RGB(1, 0, 99)) << bits;
    EXPECT_EQ(drawkit::rgbAt(canvas, 4, 4), RGB(200, 0, 0)) << bits;
    EXPECT_EQ(drawkit::rgbAt(canvas, 5, 1), RGB(200, 0, 0)) << bits;
    // Nothing beyond the five columns, nothing above or below.
    EXPECT_EQ(drawkit::rgbAt(canvas, 6, 1), RGB(1, 2, 3)) << bits;
    EXPECT_EQ(drawkit::rgbAt(canvas, 1, 5), RGB(1, 2, 3)) << bits;
    EXPECT_EQ(drawkit::rgbAt(canvas, 0, 1), RGB(1, 2, 3)) << bits;
  }
}

TEST_F(TexFont, TwiceTheHeightDoublesEveryGlyph) {
  CQVTexFontMapper m;
  ASSERT_TRUE(m.Load(standard().c_str()));
  m.SetBackgroundColor(RGB(0, 0, 100));
  Canvas canvas(16, 10, drawkit::px(RGB(1, 2, 3)));
  ASSERT_TRUE(m.DrawString(&canvas.dc, 0, 0, "AB", 2, 8));
  // 'A' covers columns 0..5, 'B' 6..9; the white column of 'A' doubles.
  EXPECT_EQ(drawkit::rgbAt(canvas, 9, 7), 0u);
  EXPECT_EQ(drawkit::rgbAt(canvas, 10, 7), RGB(1, 2, 3));
  EXPECT_EQ(drawkit::rgbAt(canvas, 2, 3), RGB(0, 0, 100));
  EXPECT_EQ(drawkit::rgbAt(canvas, 3, 3), RGB(0, 0, 100));
}

TEST_F(TexFont, OverACapturedBackgroundEachPixelTakesTheLayerAtItsPlace) {
  CQVTexFontMapper m;
  ASSERT_TRUE(m.Load(standard().c_str()));
  // A background whose every pixel tells its place.
  Canvas picture(40, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) picture.at(x, y) = drawkit::px(RGB(x * 5, y * 10, 77));
  const Rect area{0, 0, 40, 20};
  ASSERT_TRUE(m.SetBackground(&picture.dc, &area));
  m.SetFlags(CQVTexFontMapper::kFlagUseBackground);
  m.SetBackgroundColor(RGB(0, 0, 100));  // not used with the flag
  Canvas canvas(40, 20);
  const int x = 7, y = 5;
  ASSERT_TRUE(m.DrawString(&canvas.dc, x, y, "BA", 2, 4));
  // 'A' at advance 2: its white column 1 shows the layer at (x + 2 + 1, y + row).
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(drawkit::rgbAt(canvas, x + 3, y + row), RGB((x + 3) * 5, (y + row) * 10, 77)) << row;
  EXPECT_EQ(drawkit::rgbAt(canvas, x + 2, y), 0u);
}

TEST(TexFontSkin, TheGeneratedCaptionFontLoadsAndDraws) {
  const std::filesystem::path name =
      std::filesystem::path(CORVADYNE_TEST_RESOURCE_DIR) / "bitmaps/ririd.4.0/dialogs/captionfont";
  CQVTexFontMapper m;
  ASSERT_TRUE(m.Load(name.string().c_str()));
  EXPECT_EQ(m.GetFirstCode(), 32);
  EXPECT_EQ(m.GetLastCode(), 126);
  EXPECT_EQ(m.GetGlyphHeight(), 16);
  EXPECT_GT(m.GetGlyphWidth('W'), m.GetGlyphWidth('i'));
  m.SetTextColor(RGB(255, 0, 0));
  Canvas canvas(200, 20, drawkit::px(RGB(0, 255, 0)));
  ASSERT_TRUE(m.DrawString(&canvas.dc, 2, 2, "Hello", 5, 16));
  // Some full ink and the white background inside the text's box.
  int ink = 0, paper = 0;
  for (int y = 2; y < 18; ++y)
    for (int x = 2; x < 2 + m.GetTextWidth("Hello", 5, 16); ++x) {
      ink += drawkit::rgbAt(canvas, x, y) == RGB(255, 0, 0);
      paper += drawkit::rgbAt(canvas, x, y) == RGB(255, 255, 255);
    }
  EXPECT_GT(ink, 10);
  EXPECT_GT(paper, 100);
}

}  // namespace
