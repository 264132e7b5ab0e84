// The importers and converters against files other programs wrote: netpbm's
// ppmtobmp (Windows and OS/2), ImageMagick (BMP3 and the V4/V5 headers of
// plain BMP, RGB555, run-length) and cjpeg; the reference pixels come from
// the source PPM and from djpeg.
#include "controls/ImageImport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "tests/RIRIDLibraries/PictureFiles.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;
using picturetest::Pnm;

struct Packed {
  std::unique_ptr<uint8_t[]> block;
  ImageImportInfo info;
  BITMAPINFOHEADER header() const {
    BITMAPINFOHEADER h;
    std::memcpy(&h, block.get(), 40);
    return h;
  }
  // Blue, green, red of (x, y), y from the top.
  const uint8_t* pixel(int x, int y) const {
    const BITMAPINFOHEADER h = header();
    return block.get() + 40 + (h.biHeight - 1 - y) * Row24(h.biWidth) + 3 * x;
  }
};

Packed load(const fs::path& path) {
  Packed p;
  p.block.reset(LoadImageFile24(path.c_str(), &p.info));
  return p;
}

void runShell(const std::string& command, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"sh", "-c", command + " 2>/dev/null", "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  testkit::expectTool(argv);
}

class ImageImportFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testkit::toolAvailable("ppmtobmp") || !testkit::toolAvailable("convert") ||
        !testkit::toolAvailable("cjpeg") || !testkit::toolAvailable("djpeg"))
      return;
    dir_ = new testkit::TempDir;
    const fs::path d = dir_->path();
    picturetest::writePpm(d / "full.ppm", 23, 11);
    picturetest::writePpm(d / "c60.ppm", 37, 13, 60);
    picturetest::writePpm(d / "c12.ppm", 33, 7, 12);
    picturetest::writePpm(d / "c2.ppm", 33, 5, 2);  // black and white
    runShell("ppmtobmp -bpp 1 -windows \"$1\" > \"$2\"", {d / "c2.ppm", d / "p1.bmp"});
    runShell("ppmtobmp -bpp 4 -windows \"$1\" > \"$2\"", {d / "c12.ppm", d / "p4.bmp"});
    runShell("ppmtobmp -bpp 8 -windows \"$1\" > \"$2\"", {d / "c60.ppm", d / "p8.bmp"});
    runShell("ppmtobmp -bpp 24 -windows \"$1\" > \"$2\"", {d / "full.ppm", d / "p24.bmp"});
    runShell("ppmtobmp -bpp 1 -os2 \"$1\" > \"$2\"", {d / "c2.ppm", d / "os1.bmp"});
    runShell("ppmtobmp -bpp 4 -os2 \"$1\" > \"$2\"", {d / "c12.ppm", d / "os4.bmp"});
    runShell("ppmtobmp -bpp 8 -os2 \"$1\" > \"$2\"", {d / "c60.ppm", d / "os8.bmp"});
    runShell("ppmtobmp -bpp 24 -os2 \"$1\" > \"$2\"", {d / "full.ppm", d / "os24.bmp"});
    runShell("convert \"$1\" -type palette -compress None BMP3:\"$2\"",
             {d / "c60.ppm", d / "im8.bmp"});
    runShell("convert \"$1\" BMP3:\"$2\"", {d / "full.ppm", d / "im24.bmp"});
    runShell("convert \"$1\" -type TrueColorAlpha BMP3:\"$2\"", {d / "full.ppm", d / "im32.bmp"});
    runShell("convert \"$1\" -define bmp:subtype=RGB555 BMP:\"$2\"",
             {d / "full.ppm", d / "im555.bmp"});
    runShell("convert \"$1\" BMP:\"$2\"", {d / "full.ppm", d / "v5.bmp"});
    runShell("convert \"$1\" -type palette -compress None BMP:\"$2\"",
             {d / "c60.ppm", d / "v5p8.bmp"});
    runShell("convert \"$1\" -type palette -compress RLE BMP3:\"$2\"",
             {d / "c60.ppm", d / "rle.bmp"});
    runShell("cjpeg -quality 85 -outfile \"$2\" \"$1\"", {d / "full.ppm", d / "photo.jpg"});
    runShell("cjpeg -grayscale -outfile \"$2\" \"$1\"", {d / "c60.ppm", d / "grey.JPG"});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "netpbm, ImageMagick or libjpeg-turbo tools missing";
  }
  static fs::path file(const std::string& name) { return dir_->path() / name; }

  static testkit::TempDir* dir_;
};
testkit::TempDir* ImageImportFiles::dir_ = nullptr;

TEST_F(ImageImportFiles, EveryBmpConvertsToItsSourcePixels) {
  struct Case {
    const char* bmp;
    const char* source;
    int bits;
    int mask;  // what survives of each channel
  };
  const Case cases[] = {
      {"p1.bmp", "c2.ppm", 1, 0xFF},      {"p4.bmp", "c12.ppm", 4, 0xFF},
      {"p8.bmp", "c60.ppm", 8, 0xFF},     {"p24.bmp", "full.ppm", 24, 0xFF},
      {"os1.bmp", "c2.ppm", 1, 0xFF},     {"os4.bmp", "c12.ppm", 4, 0xFF},
      {"os8.bmp", "c60.ppm", 8, 0xFF},    {"os24.bmp", "full.ppm", 24, 0xFF},
      {"im8.bmp", "c60.ppm", 8, 0xFF},    {"im24.bmp", "full.ppm", 24, 0xFF},
      {"im32.bmp", "full.ppm", 32, 0xFF}, {"im555.bmp", "full.ppm", 16, 0xF8},
      {"v5.bmp", "full.ppm", 24, 0xFF},   {"v5p8.bmp", "c60.ppm", 8, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bmp);
    // The tools agree with each other: the file holds its source's pixels.
    const Pnm reference = picturetest::runReference({"bmptopnm", file(c.bmp)});
    Pnm source;
    ASSERT_TRUE(picturetest::parsePnm(testkit::readFile(file(c.source)), &source));
    ASSERT_EQ(reference.width, source.width);
    const std::string before = testkit::readFile(file(c.bmp));
    const Packed p = load(file(c.bmp));
    ASSERT_TRUE(p.block);
    EXPECT_EQ(testkit::readFile(file(c.bmp)), before);  // opening never writes
    EXPECT_EQ(p.info.width, source.width);
    EXPECT_EQ(p.info.height, source.height);
    EXPECT_EQ(p.info.options, 0);
    const BITMAPINFOHEADER h = p.header();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, static_cast<uint32_t>(Row24(source.width) * source.height));
    int wrong = 0;
    for (int y = 0; y < source.height; ++y)
      for (int x = 0; x < source.width; ++x) {
        const uint8_t* px = p.pixel(x, y);
        for (int ch = 0; ch < 3; ++ch)
          // RGB555 keeps the file's five bits of each channel (the writer
          // rounds the source, so only the reader's bits are compared).
          if ((c.mask == 0xFF && px[2 - ch] != source.at(x, y, ch)) ||
              px[2 - ch] != (reference.at(x, y, std::min(ch, reference.depth - 1)) & c.mask))
            ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(ImageImportFiles, JpegsDecodeAsDjpegDoes) {
  for (const char* name : {"photo.jpg", "grey.JPG"}) {
    SCOPED_TRACE(name);
    const Pnm reference = picturetest::runReference({"djpeg", "-pnm", file(name)});
    const Packed p = load(file(name));
    ASSERT_TRUE(p.block);
    EXPECT_EQ(p.info.options, 23);
    EXPECT_EQ(p.info.imageSize, Row24(reference.width) * reference.height);
    ASSERT_EQ(p.header().biWidth, reference.width);
    ASSERT_EQ(p.header().biHeight, reference.height);
    int wrong = 0;
    for (int y = 0; y < reference.height; ++y)
      for (int x = 0; x < reference.width; ++x)
        for (int ch = 0; ch < 3; ++ch)
          if (p.pixel(x, y)[2 - ch] != reference.at(x, y, reference.depth == 1 ? 0 : ch)) ++wrong;
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(ImageImportFiles, RunLengthFilesAreRefused) {
  CBmpImport bmp;
  ASSERT_EQ(bmp.SetFile(file("rle.bmp").c_str()), kImageOk);
  ImageImportInfo info;
  EXPECT_EQ(bmp.GetInfo(&info, nullptr), kImageBadFormat);
  EXPECT_EQ(LoadImageFile24(file("rle.bmp").c_str(), nullptr), nullptr);
}

TEST_F(ImageImportFiles, AJpegTooLargeForTheBufferLeavesItAlone) {
  CJpgImport jpg;
  ASSERT_EQ(jpg.SetFile(file("photo.jpg").c_str()), kImageOk);
  ImageImportInfo info;
  ASSERT_EQ(jpg.GetInfo(&info, nullptr), kImageOk);
  std::vector<uint8_t> buffer(static_cast<size_t>(info.imageSize), 0xA5);
  BITMAPINFOHEADER out;
  const int capacity = info.imageSize - 1;
  EXPECT_EQ(jpg.Read(&out, buffer.data(), capacity, nullptr), kImageCannotRead);
  for (uint8_t b : buffer) ASSERT_EQ(b, 0xA5);
}

TEST_F(ImageImportFiles, TheConveniencesHandOverWhatTheyRead) {
  for (const char* name : {"p8.bmp", "photo.jpg"}) {
    SCOPED_TRACE(name);
    CImageImport import(file(name).c_str());
    EXPECT_EQ(import.Probe(), kImageOk);
    void* dib = nullptr;
    int size = 0;
    ASSERT_EQ(import.ReadPacked(&dib, &size, nullptr), kImageOk);
    BITMAPINFOHEADER* header = nullptr;
    void* pixels = nullptr;
    int pixelSize = 0;
    ASSERT_EQ(import.ReadSeparate(&header, &pixels, &pixelSize, nullptr), kImageOk);
    EXPECT_EQ(size, pixelSize + 40);
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(dib) + 40, pixels, pixelSize), 0);
    // Into a packed DIB of the caller's.
    std::vector<uint8_t> mine(static_cast<size_t>(size));
    std::memcpy(mine.data(), dib, 40);
    EXPECT_EQ(import.ReadIntoPacked(mine.data(), size, nullptr), kImageOk);
    EXPECT_EQ(std::memcmp(mine.data() + 40, pixels, pixelSize), 0);
    // A request asking for another size is refused.
    const ImageReadRequest sized{0, 10, 10, 0, 0};
    EXPECT_EQ(import.ReadPacked(&dib, &size, &sized), kImageBadArgument);
    std::free(dib);
    std::free(header);
    std::free(pixels);
  }
}

// ---------------------------------------------------------------------------
// Hand-made files for the edge cases.

std::string le32s(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}
std::string le16s(uint16_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}

// A Windows BMP; rows as given (bottom row first), already padded.
std::string makeBmp(int w, int h, int bits, const std::vector<uint32_t>& colours,
                    const std::string& rows, uint32_t pixelOffset = 0, uint32_t compression = 0) {
  std::string info = le32s(40) + le32s(static_cast<uint32_t>(w)) + le32s(static_cast<uint32_t>(h)) +
                     le16s(1) + le16s(static_cast<uint16_t>(bits)) + le32s(compression) + le32s(0) +
                     le32s(0) + le32s(0) + le32s(static_cast<uint32_t>(colours.size())) + le32s(0);
  std::string table;
  for (uint32_t c : colours) table += le32s(c);
  const uint32_t natural = 14 + 40 + static_cast<uint32_t>(table.size());
  if (!pixelOffset) pixelOffset = natural;
  std::string gap(pixelOffset > natural ? pixelOffset - natural : 0, '\x77');
  const uint32_t size = pixelOffset + static_cast<uint32_t>(rows.size());
  return "BM" + le32s(size) + le32s(0) + le32s(pixelOffset) + info + table + gap + rows;
}

Packed loadBytes(const testkit::TempDir& dir, const std::string& bytes) {
  const fs::path path = dir / "case.bmp";
  testkit::writeFile(path, bytes);
  return load(path);
}

TEST(ImageImportEdges, FileNamesTakenByTheDispatcher) {
  const struct {
    const char* name;
    int result;
    int index;
  } cases[] = {{"a.JPG", kImageOk, 0},           {"photo.jPg", kImageOk, 0},
               {"b.Bmp", kImageOk, 1},           {"bmp", kImageOk, 1},
               {"c.jpeg", kImageCannotRead, -1}, {"d.png", kImageCannotRead, -1},
               {"mp", kImageCannotRead, -1},     {"", kImageCannotRead, -1}};
  for (const auto& c : cases) {
    CImageImport import;
    EXPECT_EQ(import.SetFile(c.name), c.result) << c.name;
    EXPECT_EQ(import.CurrentIndex(), c.index) << c.name;
  }
  CImageImport none;
  ImageImportInfo info;
  EXPECT_EQ(none.GetInfo(&info, nullptr), kImageNoFile);
  CBmpImport bmp;
  EXPECT_EQ(bmp.GetInfo(&info, nullptr), kImageNoFile);
  EXPECT_EQ(bmp.SetFile("x.jpeg"), kImageBadFormat);
}

TEST(ImageImportEdges, OneBitRowsAndPalettes) {
  testkit::TempDir dir;
  // Widths and their source rows; a coloured palette stays black and white.
  for (int w : {1, 7, 15, 33}) {
    SCOPED_TRACE(w);
    const int stride = w <= 32 ? 4 : 8;
    std::string rows;
    // Row 0 (bottom): alternate bits starting set; row 1: all clear.
    std::string bottom(static_cast<size_t>(stride), '\0'), top(static_cast<size_t>(stride), '\0');
    for (int x = 0; x < w; x += 2) bottom[x / 8] |= static_cast<char>(0x80 >> (x % 8));
    rows = bottom + top;
    const Packed p = loadBytes(dir, makeBmp(w, 2, 1, {0x00FF0000, 0x000000FF}, rows));
    ASSERT_TRUE(p.block);
    for (int x = 0; x < w; ++x) {
      const uint8_t* b = p.pixel(x, 1);
      const uint8_t want = x % 2 == 0 ? 255 : 0;
      ASSERT_TRUE(b[0] == want && b[1] == want && b[2] == want) << x;
      ASSERT_EQ(p.pixel(x, 0)[0], 0);
    }
  }
}

TEST(ImageImportEdges, FourSixteenAndTwentyFourBitPixels) {
  testkit::TempDir dir;
  // 0x12 at 4 bits: index 1 on the left, 2 on the right.
  const std::vector<uint32_t> table = {0x000000, 0x102030, 0x405060};
  Packed p = loadBytes(dir, makeBmp(2, 1, 4, table, std::string("\x12\0\0\0", 4)));
  ASSERT_TRUE(p.block);
  EXPECT_EQ(p.pixel(0, 0)[0], 0x30);
  EXPECT_EQ(p.pixel(0, 0)[2], 0x10);
  EXPECT_EQ(p.pixel(1, 0)[0], 0x60);
  // An index past the table reads entry 0.
  p = loadBytes(dir, makeBmp(2, 1, 4, table, std::string("\x1F\0\0\0", 4)));
  ASSERT_TRUE(p.block);
  EXPECT_EQ(p.pixel(1, 0)[0], 0x00);
  EXPECT_EQ(p.pixel(1, 0)[2], 0x00);

  // 16 bits: 0x7C00 red, 0x03E0 green, 0x001F blue, each 248.
  p = loadBytes(dir, makeBmp(3, 1, 16, {},
                             le16s(0x7C00) + le16s(0x03E0) + le16s(0x001F) + std::string(2, '\0')));
  ASSERT_TRUE(p.block);
  const uint8_t want[3][3] = {{0, 0, 248}, {0, 248, 0}, {248, 0, 0}};
  for (int x = 0; x < 3; ++x)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p.pixel(x, 0)[c], want[x][c]) << x << " " << c;

  // 2 x 2 at 24 bits: rows of 8 bytes; a pixel offset behind a gap is
  // honoured (the gap's bytes are not pixels).
  const std::string rows24 = std::string("\1\2\3\4\5\6\0\0\7\x08\x09\x0A\x0B\x0C\0\0", 16);
  for (uint32_t offset : {0u, 70u}) {
    p = loadBytes(dir, makeBmp(2, 2, 24, {}, rows24, offset));
    ASSERT_TRUE(p.block) << offset;
    EXPECT_EQ(p.header().biSizeImage, 16u);
    EXPECT_EQ(std::memcmp(p.block.get() + 40, rows24.data(), 16), 0) << offset;
  }
}

TEST(ImageImportEdges, CroppingPackedDibs) {
  // 4 x 3, pixel (x, y from the top) = blue x, green y, red 9.
  const int w = 4, h = 3;
  std::vector<uint8_t> block(40 + Row24(w) * h, 0);
  BITMAPINFOHEADER hd;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biBitCount = 24;
  std::memcpy(block.data(), &hd, 40);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = block.data() + 40 + (h - 1 - y) * Row24(w) + 3 * x;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 9;
    }
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(block.data());
  std::unique_ptr<uint8_t[]> whole(CropPackedDIB24(header, block.data() + 40, 0, 0, 0, 0));
  ASSERT_TRUE(whole);
  EXPECT_EQ(std::memcmp(whole.get() + 40, block.data() + 40, Row24(w) * h), 0);
  std::unique_ptr<uint8_t[]> part(CropPackedDIB24(header, block.data() + 40, 2, 1, 3, 1));
  ASSERT_TRUE(part);
  BITMAPINFOHEADER ph;
  std::memcpy(&ph, part.get(), 40);
  EXPECT_EQ(ph.biWidth, 2);
  EXPECT_EQ(ph.biHeight, 1);
  EXPECT_EQ(ph.biSizeImage, 8u);
  const uint8_t want[6] = {2, 1, 9, 3, 1, 9};
  EXPECT_EQ(std::memcmp(part.get() + 40, want, 6), 0);
  // Corners outside the picture copy nothing from outside it.
  EXPECT_EQ(CropPackedDIB24(header, block.data() + 40, 2, 1, 4, 1), nullptr);
  EXPECT_EQ(CropPackedDIB24(header, block.data() + 40, 3, 0, 1, 2), nullptr);
  EXPECT_EQ(CropPackedDIB24(nullptr, block.data() + 40, 0, 0, 0, 0), nullptr);
}

TEST(ImageImportEdges, FormatsAndConverterPairs) {
  const struct {
    int bits;
    uint32_t compression;
    ImagePixelFormat format;
  } formats[] = {{1, 0, kPixel1},   {4, 0, kPixel4},   {8, 0, kPixel8},     {16, 0, kPixel16},
                 {24, 0, kPixel24}, {32, 0, kPixel32}, {2, 0, kPixelOther}, {8, 1, kPixelOther}};
  for (const auto& f : formats) {
    BITMAPINFOHEADER h;
    h.biBitCount = static_cast<uint16_t>(f.bits);
    h.biCompression = f.compression;
    EXPECT_EQ(GetImagePixelFormat(&h), f.format) << f.bits;
  }
  const ImagePixelFormat pairs[] = {kPixel1, kPixel4, kPixel8, kPixel16, kPixel32};
  for (int i = 0; i < 5; ++i) {
    std::unique_ptr<IImageConversionInterface> c(CreateImageConverter(i));
    ASSERT_TRUE(c);
    int32_t out[2] = {7, 7};
    EXPECT_EQ(c->QueryConvert(out, pairs[i], kPixel24), kImageOk);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(c->CanConvert(pairs[(i + 1) % 5], kPixel24), kImageNotThisPair);
  }
  EXPECT_EQ(CreateImageConverter(5), nullptr);
  EXPECT_EQ(CreateImageImporter(2), nullptr);
}

TEST(ImageImportEdges, ConvertersRefuseBlocksSmallerThanTheirHeaders) {
  // An 8-bit source naming 256 colours but holding 4 bytes of pixels.
  std::vector<uint8_t> source(40 + 16, 0), target(40 + 12, 0);
  BITMAPINFOHEADER s;
  s.biWidth = 4;
  s.biHeight = 1;
  s.biBitCount = 8;
  std::memcpy(source.data(), &s, 40);
  BITMAPINFOHEADER t = s;
  t.biBitCount = 24;
  std::memcpy(target.data(), &t, 40);
  EXPECT_EQ(ConvertImageTo24(source.data(), static_cast<int>(source.size()), target.data(),
                             static_cast<int>(target.size())),
            kImageCannotRead);
  s.biClrUsed = 3;
  std::memcpy(source.data(), &s, 40);
  source.resize(40 + 12 + 4);
  EXPECT_EQ(ConvertImageTo24(source.data(), static_cast<int>(source.size()), target.data(),
                             static_cast<int>(target.size()) - 1),
            kImageCannotRead);
  EXPECT_EQ(ConvertImageTo24(source.data(), static_cast<int>(source.size()), target.data(),
                             static_cast<int>(target.size())),
            kImageOk);
}

TEST(ImageImportEdges, DamagedAndMutatedBmpsNeverReadOutsideTheirBuffers) {
  testkit::TempDir dir;
  std::string rows8(static_cast<size_t>(8 * 6), '\0');
  for (size_t i = 0; i < rows8.size(); ++i) rows8[i] = static_cast<char>(i % 5);
  const std::string good8 =
      makeBmp(7, 6, 8, {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF}, rows8);
  ASSERT_TRUE(loadBytes(dir, good8).block);
  std::string rows24(static_cast<size_t>(Row24(5) * 4), '\x40');
  const std::string good24 = makeBmp(5, 4, 24, {}, rows24);
  // Damaged: truncated rows, 1000 colours, a lying width, an offset past the end.
  std::string truncated = good8.substr(0, good8.size() - 9);
  std::string colours = good8;
  std::memcpy(colours.data() + 46, le32s(1000).data(), 4);
  std::string wide = good24;
  std::memcpy(wide.data() + 18, le32s(5000).data(), 4);
  std::string offset = good24;
  std::memcpy(offset.data() + 10, le32s(100000).data(), 4);
  for (const std::string* bad : {&truncated, &colours, &wide, &offset})
    EXPECT_FALSE(loadBytes(dir, *bad).block);

  // Mutations: bytes of the headers and a few of the rest changed at random.
  std::mt19937 random(49);
  int loaded = 0;
  for (int round = 0; round < 1500; ++round) {
    std::string bytes = round % 2 ? good8 : good24;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      const size_t at = random() % 3 ? random() % 60 : random() % bytes.size();
      bytes[at] = static_cast<char>(random());
    }
    if (random() % 8 == 0) bytes.resize(random() % bytes.size());
    if (loadBytes(dir, bytes).block) ++loaded;
  }
  // Many mutations leave a readable picture; none crashes (the sanitizers
  // watch every read).
  EXPECT_GT(loaded, 100);
}

}  // namespace
