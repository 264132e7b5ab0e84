// Loading pictures made by outside tools, compared pixel by pixel with what
// the reference decoders (bmptopnm, pngtopam, djpeg) give; damaged files;
// and a short mutation run of each loader (meant for the sanitizer build).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "tests/RIRIDLibraries/PictureFiles.h"

using picturetest::Pnm;

namespace {

plat::ColorRef refColour(const Pnm& p, int x, int y, int shift = 0) {
  const int scale = p.maxval > 255 ? 8 : 0;
  auto v = [&](int c) { return (p.at(x, y, p.depth >= 3 ? c : 0) >> scale) >> shift << shift; };
  return plat::RGB(v(0), v(1), v(2));
}

// The loaded picture's colours as the reference decoder gives them.
// Depths GetPixelAt cannot read are converted to 24 bits first, which changes
// the picture.
void expectSamePixels(CQV_DIB& view, const Pnm& ref, int shift = 0) {
  ASSERT_EQ(view.GetWidth(), ref.width);
  ASSERT_EQ(view.GetAbsHeight(), ref.height);
  const int bits = view.GetBitCount();
  if (bits == 1 || bits == 4 || bits == 16) {
    ASSERT_EQ(view.ConvertTo(24), 1);
  }
  int wrong = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      plat::ColorRef c = view.GetPixelAt({x, y});
      if (shift) {
        c = plat::RGB(plat::GetRValue(c) >> shift << shift, plat::GetGValue(c) >> shift << shift,
                      plat::GetBValue(c) >> shift << shift);
      }
      if (c != refColour(ref, x, y, shift) && wrong++ < 3)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << c << " vs "
                      << refColour(ref, x, y, shift);
    }
  EXPECT_EQ(wrong, 0);
}

struct ToolCase {
  const char* name;
  int colours;                    // of the source picture, 0 = many
  std::vector<std::string> tool;  // the source .ppm and the output file are appended
  int bits;
  int shift;
};

}  // namespace

TEST(CQV_DIBLoadTest, BmpFilesOfEveryDepthMatchBmptopnm) {
  TESTKIT_REQUIRE_TOOL("bmptopnm");
  TESTKIT_REQUIRE_TOOL("ppmtobmp");
  TESTKIT_REQUIRE_TOOL("convert");
  const std::vector<ToolCase> cases = {
      {"1", 2, {"ppmtobmp", "-bpp", "1"}, 1, 0},
      {"4", 12, {"ppmtobmp", "-bpp", "4"}, 4, 0},
      {"8", 200, {"ppmtobmp", "-bpp", "8"}, 8, 0},
      {"24", 0, {"ppmtobmp", "-bpp", "24"}, 24, 0},
      {"os2", 12, {"ppmtobmp", "-os2", "-bpp", "4"}, 4, 0},
      {"16", 0, {"convert", "-define", "bmp:subtype=RGB555"}, 16, 3},
      {"32",
       0,
       {"convert", "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "-define",
        "bmp3:alpha=true"},
       32,
       0},
  };
  testkit::TempDir dir;
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto src = dir / (std::string(c.name) + ".ppm");
    const auto bmp = dir / (std::string(c.name) + ".bmp");
    picturetest::writePpm(src, 7, 5, c.colours);
    std::vector<std::string> argv = c.tool;
    if (argv[0] == "convert") {
      argv.insert(argv.begin() + 1, src.string());
      argv.push_back("BMP3:" + bmp.string());
      testkit::expectTool(argv);
    } else {
      argv.push_back(src.string());
      std::string cmd;
      for (const auto& a : argv) cmd += a + " ";
      testkit::expectTool({"sh", "-c", cmd + "> " + bmp.string() + " 2>/dev/null"});
    }
    CQV_DIB dib;
    ASSERT_TRUE(dib.LoadFromFile(bmp.c_str()));
    EXPECT_EQ(dib.GetBitCount(), c.bits);
    EXPECT_EQ(dib.GetHeader()->bmiHeader.biSize, 40u);
    expectSamePixels(dib, picturetest::runReference({"bmptopnm", bmp.string()}), c.shift);
  }
}

TEST(CQV_DIBLoadTest, TopDownBmpKeepsItsRowOrderAndReadsUpright) {
  TESTKIT_REQUIRE_TOOL("bmptopnm");
  TESTKIT_REQUIRE_TOOL("ppmtobmp");
  testkit::TempDir dir;
  picturetest::writePpm(dir / "s.ppm", 5, 4);
  testkit::expectTool({"sh", "-c",
                       "ppmtobmp -bpp 24 " + (dir / "s.ppm").string() + " > " +
                           (dir / "b.bmp").string() + " 2>/dev/null"});
  // Turn the file top-down: negate the height and reverse the rows.
  std::string bytes = testkit::readFile(dir / "b.bmp");
  const std::size_t offset =
      static_cast<std::uint8_t>(bytes[10]) | (static_cast<std::uint8_t>(bytes[11]) << 8);
  const int stride = 16, rows = 4;
  std::string flipped = bytes.substr(0, offset);
  for (int r = rows - 1; r >= 0; --r) flipped += bytes.substr(offset + r * stride, stride);
  const std::int32_t h = -rows;
  std::memcpy(flipped.data() + 22, &h, 4);
  testkit::writeFile(dir / "t.bmp", flipped);
  CQV_DIB dib;
  ASSERT_TRUE(dib.LoadFromFile((dir / "t.bmp").c_str()));
  EXPECT_EQ(dib.GetHeight(), -4);
  expectSamePixels(dib, picturetest::runReference({"bmptopnm", (dir / "t.bmp").string()}));
}

TEST(CQV_DIBLoadTest, PngFilesMatchPngtopamPremultiplied) {
  TESTKIT_REQUIRE_TOOL("pngtopam");
  TESTKIT_REQUIRE_TOOL("pnmtopng");
  TESTKIT_REQUIRE_TOOL("convert");
  testkit::TempDir dir;
  const auto ppm = (dir / "s.ppm").string(), ppm16 = (dir / "s16.ppm").string();
  picturetest::writePpm(dir / "s.ppm", 9, 6);
  picturetest::writePpm(dir / "p.ppm", 9, 6, 12);
  picturetest::writePpm(dir / "s16.ppm", 9, 6, 0, 65535);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"rgb", "pnmtopng " + ppm},
      {"interlaced", "pnmtopng -interlace " + ppm},
      {"grey", "ppmtopgm " + ppm + " | pnmtopng"},
      {"grey2bit", "ppmtopgm " + ppm + " | pamdepth 3 | pnmtopng"},
      {"palette", "pnmtopng " + (dir / "p.ppm").string()},
      {"palette-transparent", "pnmtopng -transparent =rgb:ff/00/ff " + (dir / "p.ppm").string()},
      {"rgb16", "pnmtopng " + ppm16},
      {"rgba", "convert " + ppm + " -alpha set -channel A -fx 'i/w' PNG32:-"},
      {"rgba16", "convert " + ppm16 + " -alpha set -channel A -fx 'j/h' -depth 16 PNG64:-"},
  };
  for (const auto& [name, cmd] : cases) {
    SCOPED_TRACE(name);
    const auto png = (dir / (std::string(name) + ".png")).string();
    testkit::expectTool({"sh", "-c", cmd + " > " + png + " 2>/dev/null"});
    CQV_DIB dib;
    ASSERT_TRUE(dib.LoadFromFile(png.c_str()));
    ASSERT_EQ(dib.GetBitCount(), 32);
    EXPECT_TRUE(dib.HasAlpha());
    const Pnm ref = picturetest::runReference({"pngtopam", "-alphapam", png});
    ASSERT_EQ(dib.GetWidth(), ref.width);
    ASSERT_EQ(dib.GetHeight(), ref.height);
    const bool refAlpha = ref.depth == 2 || ref.depth == 4;
    // 16-bit channels keep their high byte; shallow ones are replicated.
    auto v8 = [&](int v) { return ref.maxval > 255 ? v >> 8 : v * 255 / ref.maxval; };
    int wrong = 0;
    for (int y = 0; y < ref.height; ++y)
      for (int x = 0; x < ref.width; ++x) {
        const std::uint8_t* p = dib.GetRow(y) + 4 * x;
        const int a = refAlpha ? v8(ref.at(x, y, ref.depth - 1)) : 255;
        const int rgb[3] = {v8(ref.at(x, y, 0)), v8(ref.at(x, y, ref.depth >= 3 ? 1 : 0)),
                            v8(ref.at(x, y, ref.depth >= 3 ? 2 : 0))};
        const bool same = p[3] == a && p[2] == rgb[0] * a / 255 && p[1] == rgb[1] * a / 255 &&
                          p[0] == rgb[2] * a / 255;
        if (!same && wrong++ < 3) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(CQV_DIBLoadTest, JpegFilesMatchDjpegWithPaddedBottomUpRows) {
  TESTKIT_REQUIRE_TOOL("cjpeg");
  TESTKIT_REQUIRE_TOOL("djpeg");
  testkit::TempDir dir;
  const auto ppm = (dir / "s.ppm").string();
  picturetest::writePpm(dir / "s.ppm", 13, 7);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"baseline", "cjpeg -quality 90 " + ppm},
      {"progressive", "cjpeg -progressive " + ppm},
      {"grey", "cjpeg -grayscale " + ppm},
  };
  for (const auto& [name, cmd] : cases) {
    SCOPED_TRACE(name);
    const auto jpg = (dir / (std::string(name) + ".jpeg")).string();
    testkit::expectTool({"sh", "-c", cmd + " > " + jpg});
    CQV_DIB dib;
    ASSERT_TRUE(dib.LoadFromFile(jpg.c_str()));
    EXPECT_EQ(dib.GetBitCount(), 24);
    EXPECT_GT(dib.GetHeight(), 0);
    EXPECT_EQ(GetDIBStride(dib.GetHeader()), 40);  // 13 * 3 = 39, filled to 40
    expectSamePixels(dib, picturetest::runReference({"djpeg", jpg}));
  }
}

namespace {

std::string bmpBytes(int bits, int width, int height, std::uint32_t colours,
                     std::uint32_t headerSize = 40) {
  const std::uint32_t table = 4 * colours;
  const std::uint32_t offset = 14 + 40 + table;
  const std::uint32_t image = static_cast<std::uint32_t>(((bits * width + 31) / 32) * 4 * height);
  std::string s(offset + image, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(s.data() + at, &v, 4); };
  s[0] = 'B';
  s[1] = 'M';
  put32(2, offset + image);
  put32(10, offset);
  put32(14, headerSize);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  s[26] = 1;
  s[28] = static_cast<char>(bits);
  put32(46, colours);
  return s;
}

}  // namespace

TEST(CQV_DIBLoadTest, DamagedFilesFailAndKeepTheOldPicture) {
  testkit::TempDir dir;
  std::string good = bmpBytes(8, 3, 2, 4);
  std::vector<std::pair<const char*, std::string>> cases = {
      {"x.bmp", ""},
      {"x.bmp", "BM"},
      {"x.bmp", good.substr(0, good.size() - 1)},  // rows short
      {"x.bmp", bmpBytes(8, 3, 2, 1000)},          // table longer than 256
      {"x.bmp", bmpBytes(4, 3, 2, 17)},            // longer than 4 bits allow
      {"x.bmp", bmpBytes(8, 3, 2, 4, 64)},         // header size
      {"x.bmp", bmpBytes(24, 70000, 1, 0)},        // width out of range
      {"x.bmp", bmpBytes(24, 3, 0, 0)},            // no rows
      {"x.bmp", bmpBytes(7, 3, 2, 0)},             // bit count
      {"x.png", "\x89PNG\r\n\x1a\n"},
      {"x.png", "GIF89a"},
      {"x.jpg", "\xff\xd8\xff"},
      {"x.jpg", "not a jpeg"},
  };
  std::string bmpHuge = bmpBytes(24, 3, 2, 0);
  std::uint32_t big = 0x7FFFFFF0;
  std::memcpy(bmpHuge.data() + 10, &big, 4);  // bits offset past the end
  cases.push_back({"x.bmp", bmpHuge});
  TESTKIT_REQUIRE_TOOL("pnmtopng");
  TESTKIT_REQUIRE_TOOL("cjpeg");
  picturetest::writePpm(dir / "s.ppm", 8, 8);
  testkit::expectTool(
      {"sh", "-c", "pnmtopng " + (dir / "s.ppm").string() + " > " + (dir / "g.png").string()});
  testkit::expectTool(
      {"sh", "-c", "cjpeg " + (dir / "s.ppm").string() + " > " + (dir / "g.jpg").string()});
  const std::string png = testkit::readFile(dir / "g.png"), jpg = testkit::readFile(dir / "g.jpg");
  cases.push_back({"x.png", png.substr(0, png.size() / 2)});
  std::string badCrc = png;
  badCrc[30] ^= 0x55;
  cases.push_back({"x.png", badCrc});
  cases.push_back({"x.jpg", jpg.substr(0, jpg.size() / 2)});

  CQV_DIB dib;
  ASSERT_TRUE(dib.Create(2, 2, 24, 0));
  std::uint8_t* const before = dib.GetBits();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto path = dir / (std::to_string(i) + cases[i].first);
    testkit::writeFile(path, cases[i].second);
    EXPECT_FALSE(dib.LoadFromFile(path.c_str()));
    EXPECT_EQ(dib.GetBits(), before);
    EXPECT_EQ(dib.GetBounds(), (plat::Rect{0, 0, 2, 2}));
  }
  EXPECT_FALSE(dib.LoadFromFile((dir / "missing.png").c_str()));
}

// Random byte changes to valid files of each kind; the sanitizers catch any
// read or write outside the buffers. Seeded, so every run is the same.
TEST(CQV_DIBLoadTest, MutatedFilesNeverCrashAnyLoader) {
  TESTKIT_REQUIRE_TOOL("pnmtopng");
  TESTKIT_REQUIRE_TOOL("cjpeg");
  TESTKIT_REQUIRE_TOOL("ppmtobmp");
  testkit::TempDir dir;
  picturetest::writePpm(dir / "s.ppm", 11, 9, 0);
  picturetest::writePpm(dir / "p.ppm", 11, 9, 7);
  const std::string s = (dir / "s.ppm").string(), p = (dir / "p.ppm").string();
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {".png", "pnmtopng -interlace " + p}, {".png", "pnmtopng " + s},
      {".jpg", "cjpeg -progressive " + s},  {".bmp", "ppmtobmp -bpp 4 " + p},
      {".bmp", "ppmtobmp -bpp 24 " + s},
  };
  std::mt19937 rng(12345);
  for (const auto& [ext, cmd] : seeds) {
    const auto seed = dir / ("seed" + ext);
    testkit::expectTool({"sh", "-c", cmd + " > " + seed.string() + " 2>/dev/null"});
    const std::string bytes = testkit::readFile(seed);
    ASSERT_FALSE(bytes.empty());
    for (int round = 0; round < 150; ++round) {
      std::string m = bytes;
      const int changes = 1 + static_cast<int>(rng() % 8);
      for (int k = 0; k < changes; ++k) {
        const std::size_t at = rng() % m.size();
        switch (rng() % 3) {
          case 0:
            m[at] = static_cast<char>(rng());
            break;
          case 1:
            m[at] = static_cast<char>(m[at] ^ (1 << (rng() % 8)));
            break;
          default:
            m.resize(at + 1);
            break;
        }
      }
      const auto path = dir / ("m" + ext);
      testkit::writeFile(path, m);
      CQV_DIB dib;
      if (dib.LoadFromFile(path.c_str())) {
        CQV_DIB copy(dib);  // every loaded picture must be readable end to end
        copy.ConvertTo(24);
      }
    }
  }
}
