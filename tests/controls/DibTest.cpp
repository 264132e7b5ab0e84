// CDIB, DrawDIBKeyed, CDIBPal, CIconStatic and the row converters, on BMP
// files netpbm and ImageMagick wrote and JPEGs from cjpeg, drawn into memory
// DCs of the raster layer.
#include "controls/Dib.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>
#include <memory>
#include <random>

#include "controls/IconStatic.h"
#include "controls/ProgramResources.h"
#include "core/Memory.h"
#include "tests/RIRIDLibraries/PictureFiles.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;
using picturetest::Pnm;

class WidgetsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!QCoreApplication::instance()) app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override {
    plat::resetWindowSystemForTesting();
    app_.reset();
  }

 private:
  int argc_ = 1;
  char name_[16] = "controls_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};
const auto* const kWidgets = ::testing::AddGlobalTestEnvironment(new WidgetsEnvironment);

// A memory DC with a 32-bit bitmap of its own, filled with one colour.
struct Canvas {
  std::unique_ptr<plat::Bitmap> bitmap;
  plat::DeviceContext dc;
  Canvas(int w, int h, COLORREF fill) : bitmap(plat::Bitmap::createCompatible(w, h)) {
    dc.selectBitmap(bitmap.get());
    dc.fillSolidRect(plat::Rect{0, 0, w, h}, fill);
  }
  COLORREF at(int x, int y) const { return dc.getPixel(x, y); }
};

bool openFile(CFile& f, const fs::path& p) {
  return f.open(p, plat::FileAccess::Read, plat::FileDisposition::OpenExisting);
}

bool readBmp(CDIB& dib, const fs::path& path, int64_t at = 0) {
  CFile f;
  if (!openFile(f, path)) return false;
  f.seek(at);
  return dib.ReadFromFile(&f);
}

std::string messages(const testkit::ScriptedUiHook& hook) {
  std::string all;
  for (const auto& r : hook.records()) all += r.text + "|";
  return all;
}

void runShell(const std::string& command, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"sh", "-c", command + " 2>/dev/null", "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  testkit::expectTool(argv);
}

class DibFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testkit::toolAvailable("ppmtobmp") || !testkit::toolAvailable("convert") ||
        !testkit::toolAvailable("cjpeg"))
      return;
    dir_ = new testkit::TempDir;
    const fs::path d = dir_->path();
    picturetest::writePpm(d / "full.ppm", 40, 24);
    picturetest::writePpm(d / "c60.ppm", 40, 24, 60);
    picturetest::writePpm(d / "c12.ppm", 40, 24, 12);
    runShell("ppmtobmp -bpp 8 -os2 \"$1\" > \"$2\"", {d / "c60.ppm", d / "os8.bmp"});
    runShell("ppmtobmp -bpp 8 -windows \"$1\" > \"$2\"", {d / "c60.ppm", d / "p8.bmp"});
    runShell("ppmtobmp -bpp 4 -windows \"$1\" > \"$2\"", {d / "c12.ppm", d / "p4.bmp"});
    runShell("ppmtobmp -bpp 24 -windows \"$1\" > \"$2\"", {d / "full.ppm", d / "p24.bmp"});
    runShell("convert \"$1\" -type TrueColorAlpha BMP3:\"$2\"", {d / "full.ppm", d / "im32.bmp"});
    // A 24-bit picture with a magenta frame for keyed drawing.
    runShell("convert \"$1\" -bordercolor '#FF00FF' -border 4 BMP3:\"$2\"",
             {d / "full.ppm", d / "keyed.bmp"});
    runShell("cjpeg -quality 90 -outfile \"$2\" \"$1\"", {d / "full.ppm", d / "photo.jpg"});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "netpbm, ImageMagick or libjpeg-turbo tools missing";
  }
  static fs::path file(const std::string& name) { return dir_->path() / name; }
  static Pnm source(const std::string& name) {
    Pnm p;
    EXPECT_TRUE(picturetest::parsePnm(testkit::readFile(file(name)), &p));
    return p;
  }
  // Draws at (0, 0) and compares with the source picture.
  static int mismatches(CDIB& dib, const Pnm& src) {
    Canvas c(src.width, src.height, plat::RGB(1, 2, 3));
    EXPECT_GT(dib.Draw(&c.dc, 0, 0), 0);
    int wrong = 0;
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x)
        if (c.at(x, y) != plat::RGB(src.at(x, y, 0), src.at(x, y, 1), src.at(x, y, 2))) ++wrong;
    return wrong;
  }

  static testkit::TempDir* dir_;
};
testkit::TempDir* DibFiles::dir_ = nullptr;

TEST(Dib, ANewDibIsSixteenSquareAndDrawsBlack) {
  CDIB dib;
  EXPECT_EQ(dib.GetWidth(), 16);
  EXPECT_EQ(dib.GetHeight(), 16);
  EXPECT_EQ(dib.GetColourCount(), 256);
  Canvas c(20, 20, plat::RGB(255, 255, 255));
  EXPECT_EQ(dib.Draw(&c.dc, 2, 2), 16);
  EXPECT_EQ(c.at(2, 2), 0u);
  EXPECT_EQ(c.at(17, 17), 0u);
  EXPECT_EQ(c.at(18, 18), plat::RGB(255, 255, 255));
  EXPECT_EQ(dib.Draw(nullptr, 0, 0), 0);
  CDIB empty(nullptr);
  EXPECT_EQ(empty.GetWidth(), 0);
  EXPECT_EQ(empty.Draw(&c.dc, 0, 0), 0);
}

TEST_F(DibFiles, BmpFilesReadAndDrawTheirSourcePixels) {
  const struct {
    const char* bmp;
    const char* src;
    int colours;
  } cases[] = {{"p8.bmp", "c60.ppm", 256},
               {"p4.bmp", "c12.ppm", 16},
               {"p24.bmp", "full.ppm", 0},
               {"im32.bmp", "full.ppm", 0},
               {"os8.bmp", "c60.ppm", 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bmp);
    CDIB dib;
    ASSERT_TRUE(readBmp(dib, file(c.bmp)));
    EXPECT_EQ(dib.GetColourCount(), c.colours);
    EXPECT_EQ(mismatches(dib, source(c.src)), 0);
  }
}

TEST_F(DibFiles, AnOs2FileWidensItsTwoHundredFiftySixColours) {
  CDIB dib;
  ASSERT_TRUE(readBmp(dib, file("os8.bmp")));
  EXPECT_EQ(dib.GetHeader()->bmiHeader.biSize, 40u);
  const std::string bytes = testkit::readFile(file("os8.bmp"));
  ASSERT_EQ(static_cast<uint8_t>(bytes[14]), 12);
  for (int i = 0; i < 256; ++i) {
    const plat::RgbQuad& q = dib.GetHeader()->bmiColors[i];
    const auto* t = reinterpret_cast<const uint8_t*>(bytes.data()) + 26 + 3 * i;
    ASSERT_TRUE(q.rgbBlue == t[0] && q.rgbGreen == t[1] && q.rgbRed == t[2] && q.rgbReserved == 0)
        << i;
  }
}

TEST_F(DibFiles, AnEmbeddedBmpReadsFromTheFilePosition) {
  const std::string bmp = testkit::readFile(file("p8.bmp"));
  const fs::path wrapped = dir_->path() / "wrapped.bin";
  testkit::writeFile(wrapped, std::string(333, 'x') + bmp + "trailer");
  CDIB dib;
  ASSERT_TRUE(readBmp(dib, wrapped, 333));
  EXPECT_EQ(mismatches(dib, source("c60.ppm")), 0);
}

TEST_F(DibFiles, JpegsLoadAsDjpegDecodesThem) {
  TESTKIT_REQUIRE_TOOL("djpeg");
  const Pnm ref = picturetest::runReference({"djpeg", "-pnm", file("photo.jpg")});
  CDIB dib;
  ASSERT_TRUE(dib.LoadJpeg(file("photo.jpg").c_str()));
  EXPECT_EQ(dib.GetHeader()->bmiHeader.biBitCount, 24);
  EXPECT_EQ(mismatches(dib, ref), 0);
  EXPECT_FALSE(dib.LoadJpeg(file("p8.bmp").c_str()));
  EXPECT_EQ(dib.GetWidth(), ref.width);  // the old picture stays
}

TEST_F(DibFiles, DamagedFilesShowTheirMessageAndKeepTheOldPicture) {
  const std::string good = testkit::readFile(file("p8.bmp"));
  auto with = [&](size_t at, uint32_t v) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
    return s;
  };
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"XY" + good.substr(2), "Keine Bitmap-Datei|"},
      {good.substr(0, 30), "Fehler beim Lesen des BITMAPINFOHEADER|"},
      {with(14, 64), "Datei hat kein Windows oder PM DIB-Format|"},
      {with(46, 1000), "Fehler beim Lesen der Farbtabelle!|"},
      {good.substr(0, good.size() - 40), "Fehler beim Lesen der Bildbit's|"},  // truncated
      {with(2, 0x7FFFFFF0), "Fehler beim Lesen der Bildbit's|"},               // lying size
      {with(10, 0x100000), "Fehler beim Lesen der Bildbit's|"},  // offset past the end
      {with(2, 600), "Fehler beim Lesen der Bildbit's|"},        // fewer pixels than the rows
      {with(18, 0x10000), "Datei hat kein Windows oder PM DIB-Format|"},  // 65536 wide
      {good.substr(0, 10), ""},
  };
  const fs::path bad = dir_->path() / "bad.bmp";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    CDIB dib;
    ASSERT_TRUE(readBmp(dib, file("p24.bmp")));
    testkit::writeFile(bad, c.bytes);
    testkit::ScriptedUiHook hook;
    EXPECT_FALSE(readBmp(dib, bad));
    EXPECT_EQ(messages(hook), c.message);
    EXPECT_EQ(dib.GetWidth(), 40);
    EXPECT_EQ(mismatches(dib, source("full.ppm")), 0);
  }
}

TEST_F(DibFiles, MutatedFilesNeverReadOutsideABuffer) {
  const std::string good = testkit::readFile(file("p4.bmp"));
  const std::string good24 = testkit::readFile(file("p24.bmp"));
  const fs::path bad = dir_->path() / "mutated.bmp";
  std::mt19937 random(121);
  testkit::ScriptedUiHook hook;
  int read = 0;
  for (int round = 0; round < 800; ++round) {
    std::string bytes = round % 3 ? good : good24;
    for (int i = 0, n = 1 + static_cast<int>(random() % 4); i < n; ++i)
      bytes[random() % 3 ? random() % 60 : random() % bytes.size()] = static_cast<char>(random());
    if (random() % 8 == 0) bytes.resize(random() % bytes.size());
    testkit::writeFile(bad, bytes);
    CDIB dib;
    if (!readBmp(dib, bad)) {
      ASSERT_EQ(dib.GetWidth(), 16);  // the old picture
      continue;
    }
    ++read;
    // Whatever was read draws, recolours and joins within its blocks.
    static Canvas c(64, 64, 0);
    dib.Draw(&c.dc, 0, 0);
    dib.DrawGrey(&c.dc, 0, 0);
    dib.DrawKeyed(&c.dc, 0, 0, 100);
    dib.ApplyColourOperation(1, 0, 0, nullptr, nullptr, nullptr);
    CDIB copy(&dib);
    copy.Append(&dib);
  }
  EXPECT_GT(read, 100);
}

TEST(Dib, PackedDibsAreReadWithinTheirBlock) {
  // A standard packed DIB: 40-byte header, 2 colours, 3 x 2 at 8 bits.
  std::vector<uint8_t> block(40 + 8 + 8, 0);
  BITMAPINFOHEADER h;
  h.biWidth = 3;
  h.biHeight = 2;
  h.biBitCount = 8;
  h.biClrUsed = 2;
  std::memcpy(block.data(), &h, 40);
  const uint8_t colours[8] = {0, 0, 255, 0, 255, 0, 0, 0};  // red, blue
  std::memcpy(block.data() + 40, colours, 8);
  const uint8_t rows[8] = {0, 1, 0, 0, 1, 1, 1, 0};
  std::memcpy(block.data() + 48, rows, 8);
  CDIB dib;
  ASSERT_TRUE(dib.CreateFromPacked(block.data(), block.size()));
  Canvas c(3, 2, 0x123456);
  dib.Draw(&c.dc, 0, 0);
  EXPECT_EQ(c.at(0, 1), plat::RGB(255, 0, 0));
  EXPECT_EQ(c.at(1, 1), plat::RGB(0, 0, 255));
  EXPECT_EQ(c.at(0, 0), plat::RGB(0, 0, 255));
  // One byte short, a header naming more colours than the block holds.
  EXPECT_FALSE(dib.CreateFromPacked(block.data(), block.size() - 1));
  EXPECT_EQ(dib.GetHeader(), nullptr);
  h.biClrUsed = 200;
  std::memcpy(block.data(), &h, 40);
  EXPECT_FALSE(dib.CreateFromPacked(block.data(), block.size()));
  EXPECT_FALSE(dib.CreateFromPacked(nullptr, 100));
}

TEST(Dib, AppendingBelowJoinsPicturesOfOneWidth) {
  CDIB top, bottom, narrow;
  ASSERT_TRUE(top.Create(10, 5, 3));
  ASSERT_TRUE(bottom.Create(10, 3, 3));
  ASSERT_TRUE(narrow.Create(9, 3, 3));
  std::memset(bottom.GetBits(), 0xC8, bottom.GetBitsSize());
  top.Append(&bottom);
  EXPECT_EQ(top.GetWidth(), 10);
  EXPECT_EQ(top.GetHeight(), 8);
  Canvas c(10, 8, 0x777777);
  top.Draw(&c.dc, 0, 0);
  EXPECT_EQ(c.at(0, 0), 0u);  // the old picture on top
  EXPECT_EQ(c.at(9, 4), 0u);
  EXPECT_EQ(c.at(0, 5), plat::RGB(200, 200, 200));  // the small one at the bottom
  EXPECT_EQ(c.at(9, 7), plat::RGB(200, 200, 200));
  EXPECT_FALSE(top.AppendBelow(&narrow.GetHeader()->bmiHeader, narrow.GetBits()));
  EXPECT_EQ(top.GetHeight(), 8);
  top.Append(nullptr);
  EXPECT_EQ(top.GetHeight(), 8);
}

TEST(Dib, KeyedDrawingLeavesMagentaAndBlends) {
  CDIB dib;
  ASSERT_TRUE(dib.Create(3, 1, 3));
  uint8_t* p = dib.GetBits();
  const uint8_t row[9] = {0xFF, 0x00, 0xFF, 10, 20, 200, 0xFF, 0x00, 0xFF};  // key, colour, key
  std::memcpy(p, row, 9);
  const COLORREF device = plat::RGB(100, 50, 0);
  {
    Canvas c(3, 1, device);
    dib.DrawKeyed(&c.dc, 0, 0, 0);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(c.at(x, 0), device);
    dib.DrawKeyed(&c.dc, 0, 0, 255);
    EXPECT_EQ(c.at(0, 0), device);
    EXPECT_EQ(c.at(1, 0), plat::RGB(200, 20, 10));
    EXPECT_EQ(c.at(2, 0), device);
  }
  {
    Canvas c(3, 1, device);
    dib.DrawKeyed(&c.dc, 0, 0, 128);
    EXPECT_EQ(c.at(0, 0), device);
    // (128 * picture + 127 * device) / 256 per channel.
    EXPECT_EQ(c.at(1, 0), plat::RGB((128 * 200 + 127 * 100) / 256, (128 * 20 + 127 * 50) / 256,
                                    (128 * 10 + 127 * 0) / 256));
  }
  // A rectangle of the picture, placed by its top left corner.
  Canvas c(3, 1, device);
  const RECT part{1, 0, 2, 1};
  DrawDIBKeyed(&c.dc, 0, 0, &dib.GetHeader()->bmiHeader, dib.GetBits(), &part, kDibKeyColour, 255,
               dib.GetBitsSize());
  EXPECT_EQ(c.at(0, 0), plat::RGB(200, 20, 10));
  EXPECT_EQ(c.at(1, 0), device);
}

TEST(Dib, ColourOperations) {
  // 8 bits: op 3 changes the colour table, never the indices.
  CDIB eight;
  ASSERT_TRUE(eight.Create(4, 1, 1));
  eight.GetBits()[0] = 7;
  eight.ApplyColourOperation(3, plat::RGB(7, 7, 7), plat::RGB(1, 2, 3), nullptr, nullptr, nullptr);
  EXPECT_EQ(eight.GetBits()[0], 7);
  const plat::RgbQuad& q = eight.GetHeader()->bmiColors[7];
  EXPECT_TRUE(q.rgbRed == 1 && q.rgbGreen == 2 && q.rgbBlue == 3);
  EXPECT_EQ(eight.GetHeader()->bmiColors[8].rgbRed, 8);
  eight.ApplyColourOperation(1, 0, 0, nullptr, nullptr, nullptr);  // no effect at 8 bits
  EXPECT_EQ(eight.GetHeader()->bmiColors[8].rgbRed, 8);

  // 24 bits, one pixel per op; pixel bytes are blue, green, red.
  auto make = [](std::initializer_list<uint8_t> bgr) {
    auto d = std::make_unique<CDIB>();
    d->Create(static_cast<unsigned>(bgr.size() / 3), 1, 3);
    std::copy(bgr.begin(), bgr.end(), d->GetBits());
    return d;
  };
  auto d = make({30, 60, 90});
  d->ApplyColourOperation(1, 0, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(d->GetBits()[0], 60);
  EXPECT_EQ(d->GetBits()[2], 60);
  d = make({30, 61, 91});
  d->ApplyColourOperation(2, 0, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(d->GetBits()[1], 30);
  EXPECT_EQ(d->GetBits()[2], 45);
  d = make({3, 2, 1, 9, 9, 9});
  d->ApplyColourOperation(3, plat::RGB(1, 2, 3), plat::RGB(7, 8, 9), nullptr, nullptr, nullptr);
  EXPECT_EQ(d->GetBits()[0], 9);
  EXPECT_EQ(d->GetBits()[2], 7);
  EXPECT_EQ(d->GetBits()[3], 9);
  // Op 4: grey levels through the table, within the rectangle only.
  COLORREF table[256];
  for (int i = 0; i < 256; ++i) table[i] = plat::RGB(i, 0, 255 - i);
  d = make({50, 50, 50, 50, 50, 50, 1, 2, 3});
  const RECT two{1, 0, 3, 1};
  d->ApplyColourOperation(4, 0, 0, table, &two, nullptr);
  EXPECT_EQ(d->GetBits()[0], 50);   // outside the rectangle
  EXPECT_EQ(d->GetBits()[3], 205);  // blue of entry 50
  EXPECT_EQ(d->GetBits()[5], 50);   // red of entry 50
  EXPECT_EQ(d->GetBits()[6], 1);    // not grey: stays
  // With a source of the same size the test and level come from it.
  auto src = make({10, 10, 10, 4, 5, 6, 0, 0, 0});
  d = make({50, 50, 50, 50, 50, 50, 50, 50, 50});
  d->ApplyColourOperation(4, 0, 0, table, nullptr, src.get());
  EXPECT_EQ(d->GetBits()[2], 10);  // entry 10
  EXPECT_EQ(d->GetBits()[3], 4);   // not grey in the source: the source's pixel
  EXPECT_EQ(d->GetBits()[8], 0);
}

TEST(Dib, PalettesComeFromColourTables) {
  testkit::ScriptedUiHook hook;
  CDIB dib;
  CDIBPal palette;
  ASSERT_TRUE(palette.CreateFromDIB(&dib));
  EXPECT_EQ(palette.entryCount(), 256);
  plat::PaletteEntry e;
  ASSERT_EQ(palette.getEntries(200, 1, &e), 1);
  EXPECT_TRUE(e.peRed == 200 && e.peGreen == 200 && e.peBlue == 200 && e.peFlags == 0);
  EXPECT_EQ(messages(hook), "");
  CDIB truecolour;
  ASSERT_TRUE(truecolour.Create(2, 2, 3));
  CDIBPal none;
  EXPECT_FALSE(none.CreateFromDIB(&truecolour));
  EXPECT_EQ(messages(hook), "Keine Farbtabelle vorhanden|");
}

TEST(Dib, CopiesAreIndependent) {
  CDIB a;
  ASSERT_TRUE(a.Create(5, 2, 3));
  a.GetBits()[0] = 42;
  CDIB b(&a);
  EXPECT_EQ(b.GetWidth(), 5);
  EXPECT_EQ(b.GetBits()[0], 42);
  a.GetBits()[0] = 1;
  EXPECT_EQ(b.GetBits()[0], 42);
}

TEST(Dib, RowConvertersTurnBottomUpRowsTopDown) {
  // 2 x 2, bottom row first: (255, 128, 8) (0, 0, 0) / (8, 252, 255) (16, 16, 16) as r, g, b.
  const uint8_t src[16] = {8, 128, 255, 0, 0, 0, 0, 0, 255, 252, 8, 16, 16, 16, 0, 0};
  uint16_t out555[4], out565[4];
  uint8_t out24[12];
  EXPECT_EQ(ConvertRows24To555(out555, src, 4, 8, 2, 2), 0);
  EXPECT_EQ(ConvertRows24To565(out565, src, 4, 8, 2, 2), 0);
  EXPECT_EQ(CopyRows24Flipped(out24, src, 6, 8, 2, 2), 0);
  EXPECT_EQ(out555[0], (1 << 10) | (31 << 5) | 31);  // the top row first
  EXPECT_EQ(out555[2], (31 << 10) | (16 << 5) | 1);
  EXPECT_EQ(out565[0], (1 << 11) | (63 << 5) | 31);
  EXPECT_EQ(out565[2], (31 << 11) | (32 << 5) | 1);
  EXPECT_EQ(std::memcmp(out24, src + 8, 6), 0);
  EXPECT_EQ(std::memcmp(out24 + 6, src, 6), 0);
}

TEST_F(DibFiles, ResourcesLoadByNumberAndIconsPaintInTheirStatic) {
  testkit::TempDir res;
  SetResourceFolderForTesting(res.path());
  fs::create_directories(res.path() / "res" / "bitmap");
  fs::create_directories(res.path() / "res" / "icon");
  fs::copy_file(file("p8.bmp"), res.path() / "res" / "bitmap" / "4711.bmp");
  testkit::expectTool({"convert", "-size", "6x4", "xc:rgba(255,0,0,0.5)",
                       "PNG32:" + (res.path() / "res" / "icon" / "685.png").string()});
  CDIB dib;
  EXPECT_TRUE(dib.LoadFromResource("#4711"));
  EXPECT_EQ(mismatches(dib, source("c60.ppm")), 0);
  EXPECT_TRUE(dib.LoadFromResource("4711"));
  EXPECT_TRUE(dib.LoadFromResourceId(4711));
  EXPECT_FALSE(dib.LoadFromResource("4712"));
  EXPECT_FALSE(dib.LoadFromResource("../bitmap/4711"));
  EXPECT_EQ(dib.GetWidth(), 40);

  plat::HWND dialog = plat::CreateWindowEx(0, "#32770", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0,
                                           40, 30, nullptr, 0);
  plat::HWND item = plat::CreateWindowEx(0, "Static", "", plat::WS_CHILD | plat::WS_VISIBLE, 2, 2,
                                         16, 16, dialog, 835);
  ASSERT_TRUE(item);
  CIconStatic icon;
  EXPECT_FALSE(icon.Setup(dialog, 836, 685));
  ASSERT_TRUE(icon.Setup(dialog, 835, 685));
  ASSERT_TRUE(icon.GetIcon());
  EXPECT_EQ(icon.GetIcon(), LoadSharedIconResource(685));  // shared
  plat::InvalidateRect(item, nullptr, true);
  plat::UpdateWindow(item);
  plat::HDC dc = plat::GetDC(item);
  const COLORREF under = dc->getPixel(8, 8);  // outside the 6 x 4 icon
  const COLORREF painted = dc->getPixel(1, 1);
  plat::ReleaseDC(item, dc);
  const int a = static_cast<int>(icon.GetIcon()->pixel(1, 1) >> 24);
  ASSERT_TRUE(a > 100 && a < 150) << a;
  EXPECT_EQ(plat::GetRValue(painted), (a * 255 + (255 - a) * plat::GetRValue(under)) / 255);
  EXPECT_EQ(plat::GetGValue(painted), ((255 - a) * plat::GetGValue(under)) / 255);
  plat::DestroyWindow(dialog);
  SetResourceFolderForTesting({});
}

TEST_F(DibFiles, EveryFixtureDrawnFourWaysIsSavedForReview) {
  // Plain, stretched to double size, keyed at alpha 128 and grey, one band
  // per fixture, on a checked background; written into the build tree.
  const char* fixtures[] = {"p8.bmp",  "p4.bmp",    "p24.bmp",  "im32.bmp",
                            "os8.bmp", "keyed.bmp", "photo.jpg"};
  const int cell = 100, rows = static_cast<int>(std::size(fixtures));
  Canvas sheet(4 * cell, rows * cell, plat::RGB(0xE8, 0xE8, 0xE8));
  for (int y = 0; y < rows * cell; y += 10)
    for (int x = (y / 10) % 2 * 10; x < 4 * cell; x += 20)
      sheet.dc.fillSolidRect(plat::Rect{x, y, x + 10, y + 10}, plat::RGB(0xC0, 0xC0, 0xC0));
  for (int i = 0; i < rows; ++i) {
    SCOPED_TRACE(fixtures[i]);
    CDIB dib;
    const fs::path path = file(fixtures[i]);
    ASSERT_TRUE(path.extension() == ".jpg" ? dib.LoadJpeg(path.c_str()) : readBmp(dib, path));
    const int y = i * cell + 4, w = dib.GetWidth(), h = dib.GetHeight();
    EXPECT_GT(dib.Draw(&sheet.dc, 4, y), 0);
    EXPECT_GT(dib.DrawStretched(&sheet.dc, cell + 4, y, 2 * w, 2 * h, 0, 0, w, h), 0);
    if (dib.GetHeader()->bmiHeader.biBitCount != 24) {
      // Keyed drawing is for 24-bit pictures: draw a 24-bit conversion.
      ImageImportInfo info;
      std::unique_ptr<uint8_t[]> packed(
          path.extension() == ".bmp" ? LoadImageFile24(path.c_str(), &info) : nullptr);
      ASSERT_TRUE(packed);
      ASSERT_TRUE(dib.CreateFromPacked(packed.get(), 40 + info.imageSize));
    }
    dib.DrawKeyed(&sheet.dc, 2 * cell + 4, y, 128);
    dib.DrawGrey(&sheet.dc, 3 * cell + 4, y);
  }
  // The magenta frame of the keyed fixture is left out.
  EXPECT_NE(sheet.at(2 * cell + 4, 5 * cell + 4), plat::RGB(255, 0, 255));
  ASSERT_TRUE(plat::saveSurfacePng(sheet.bitmap->surface(), "controls_dib_review.png"));
  EXPECT_TRUE(fs::exists("controls_dib_review.png"));
}

}  // namespace

namespace {

TEST(DibResources, TheGeneratedBitmapsAndIconsAreThere) {
  // Drawn by the build's skin module; found without a test folder.
  for (const char* id : {"129", "130", "131", "502"}) {
    CDIB dib;
    ASSERT_TRUE(dib.LoadFromResource(id)) << id;
    EXPECT_EQ(dib.GetWidth(), 16);
    EXPECT_EQ(dib.GetHeight(), 15);
    EXPECT_EQ(dib.GetHeader()->bmiHeader.biBitCount, 24);
    // The corner is the key colour the keyed drawing leaves out.
    Canvas c(16, 15, plat::RGB(1, 2, 3));
    dib.DrawKeyed(&c.dc, 0, 0, 255);
    EXPECT_EQ(c.at(15, 14), plat::RGB(1, 2, 3)) << id;
  }
  for (unsigned id : {685u, 748u, 761u, 762u}) {
    plat::HICON icon = LoadSharedIconResource(id);
    ASSERT_TRUE(icon) << id;
    EXPECT_EQ(icon->width(), id == 685 ? 32 : 16);
  }
}

}  // namespace
