// Raw sample data transfers: every layout kind read from and written back
// to headerless files that sox made, into RAM and paged samples.
#include <cmath>
#include <cstring>

#include "core/RiffFile.h"
#include "formats/RawSampleData.h"
#include "tests/formats/FormatsFixture.h"

using namespace formatstest;

namespace {

constexpr int kFrames = 70000;  // 16-bit stereo spans two blocks

struct SoxFormat {
  const char* encoding;  // sox -e
  int bits;
  bool bigEndian;
};

// A headerless file of `channels` channels of a sine (left) and a saw (right).
std::string soxRaw(const std::filesystem::path& path, SoxFormat f, int channels, int frames) {
  std::vector<std::string> argv = {"sox",
                                   "-r",
                                   "8000",
                                   "-c",
                                   std::to_string(channels),
                                   "-n",
                                   "-e",
                                   f.encoding,
                                   "-b",
                                   std::to_string(f.bits),
                                   f.bigEndian ? "-B" : "-L",
                                   "-t",
                                   "raw",
                                   path.string(),
                                   "synth",
                                   std::to_string(frames) + "s",
                                   "sine",
                                   "300",
                                   "sawtooth",
                                   "77",
                                   "vol",
                                   "0.9"};
  testkit::expectTool(argv);
  return testkit::readFile(path);
}

std::string flipTop(std::string s) {
  for (char& c : s) c = static_cast<char>(static_cast<uint8_t>(c) ^ 0x80);
  return s;
}
std::string swap16(std::string s) {
  for (size_t i = 0; i + 1 < s.size(); i += 2) std::swap(s[i], s[i + 1]);
  return s;
}
std::string floatsOf(const std::vector<float>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4);
}
std::string int32ToFloats(const std::string& s) {
  std::vector<float> v(s.size() / 4);
  for (size_t i = 0; i < v.size(); ++i) {
    int32_t x;
    std::memcpy(&x, s.data() + 4 * i, 4);
    v[i] = static_cast<float>(x) * (1.0f / 2147483648.0f);
  }
  return floatsOf(v);
}
std::string packed24ToFloats(const std::string& s, bool little) {
  std::vector<float> v(s.size() / 3);
  for (size_t i = 0; i < v.size(); ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data() + 3 * i);
    const uint32_t u = little ? (p[0] | p[1] << 8 | p[2] << 16) : (p[2] | p[1] << 8 | p[0] << 16);
    v[i] = static_cast<float>(static_cast<int32_t>(u << 8) >> 8) / 8388608.0f;
  }
  return floatsOf(v);
}
// Track `which` of interleaved values of `width` bytes.
std::string channelOf(const std::string& s, int width, int which) {
  std::string out;
  for (size_t i = static_cast<size_t>(which * width); i + width <= s.size(); i += 2 * width)
    out.append(s, i, static_cast<size_t>(width));
  return out;
}

HMMIO openRead(const std::filesystem::path& p) { return MyMmioOpen(p.c_str(), MMIO_READ, 0); }
HMMIO create(const std::filesystem::path& p) {
  return MyMmioOpen(p.c_str(), MMIO_CREATE | MMIO_READWRITE, 1);
}

enum class Expect { Same, FlipTop, Swap16, Int32, Le24, Be24 };

struct KindRow {
  int kind;
  SoxFormat sox;
  int channels;
  int projectBits;
  Expect ram, paged;  // storage form of the file bytes
  bool exportable;    // written back to the same bytes
};

const KindRow kRows[] = {
    {6, {"signed-integer", 8, false}, 1, 8, Expect::Same, Expect::FlipTop, true},
    {13, {"signed-integer", 8, false}, 1, 8, Expect::Same, Expect::FlipTop, true},
    {12, {"signed-integer", 8, false}, 2, 8, Expect::Same, Expect::FlipTop, true},
    {17, {"unsigned-integer", 8, false}, 1, 8, Expect::FlipTop, Expect::Same, true},
    {16, {"unsigned-integer", 8, false}, 2, 8, Expect::FlipTop, Expect::Same, true},
    {11, {"signed-integer", 16, false}, 1, 16, Expect::Same, Expect::Same, true},
    {10, {"signed-integer", 16, false}, 2, 16, Expect::Same, Expect::Same, true},
    {15, {"signed-integer", 16, true}, 1, 16, Expect::Swap16, Expect::Swap16, true},
    {14, {"signed-integer", 16, true}, 2, 16, Expect::Swap16, Expect::Swap16, true},
    {24, {"signed-integer", 16, true}, 2, 16, Expect::Swap16, Expect::Swap16, false},
    {19, {"floating-point", 32, false}, 1, 32, Expect::Same, Expect::Same, true},
    {18, {"floating-point", 32, false}, 2, 32, Expect::Same, Expect::Same, true},
    {54, {"signed-integer", 32, false}, 1, 32, Expect::Int32, Expect::Int32, false},
    {53, {"signed-integer", 32, false}, 2, 32, Expect::Int32, Expect::Int32, false},
    {28, {"signed-integer", 24, false}, 1, 32, Expect::Le24, Expect::Le24, false},
    {27, {"signed-integer", 24, false}, 2, 32, Expect::Le24, Expect::Le24, false},
    {30, {"signed-integer", 24, false}, 1, 32, Expect::Le24, Expect::Le24, false},
    {56, {"signed-integer", 24, true}, 1, 32, Expect::Be24, Expect::Be24, false},
    {55, {"signed-integer", 24, true}, 2, 32, Expect::Be24, Expect::Be24, false},
};

std::string expected(const std::string& raw, Expect e) {
  switch (e) {
    case Expect::FlipTop:
      return flipTop(raw);
    case Expect::Swap16:
      return swap16(raw);
    case Expect::Int32:
      return int32ToFloats(raw);
    case Expect::Le24:
      return packed24ToFloats(raw, true);
    case Expect::Be24:
      return packed24ToFloats(raw, false);
    default:
      return raw;
  }
}

class RawTransfers : public FormatsTest {};

TEST_F(RawTransfers, EveryLayoutKindRoundTripsThroughSoxFilesInRamAndPaged) {
  TESTKIT_REQUIRE_TOOL("sox");
  for (const KindRow& r : kRows) {
    const auto rawPath = dir / ("in" + std::to_string(r.kind) + ".raw");
    const std::string raw = soxRaw(rawPath, r.sox, r.channels, kFrames);
    for (bool paged : {false, true}) {
      SCOPED_TRACE("kind " + std::to_string(r.kind) + (paged ? " paged" : " RAM"));
      const std::string name = "k" + std::to_string(r.kind) + (paged ? "p" : "r");
      ProjektInfo* p = make(name.c_str(), 1, r.projectBits, kFrames, r.channels == 2, paged);
      ASSERT_NE(p, nullptr);
      HMMIO in = openRead(rawPath);
      ASSERT_EQ(ImportRawSampleData(p, in, r.kind, rawPath.c_str()), 1);
      MyMmioClose(in);
      const std::string stored = StoredBytes(Track(p, 0));
      const std::string want = expected(raw, paged ? r.paged : r.ram);
      ASSERT_EQ(stored.size(), want.size());
      ASSERT_TRUE(stored == want) << "stored form differs";
      if (!r.exportable) continue;
      // Written back: mono kinds from the one track; the interleaving kinds
      // from two tracks holding the channels.
      ProjektInfo* src = p;
      if (r.channels == 2) {
        const int width = r.sox.bits / 8;
        src = make((name + "2").c_str(), 2, r.projectBits, kFrames, false, paged);
        ASSERT_NE(src, nullptr);
        StoreBytes(Track(src, 0), channelOf(stored, width, 0));
        StoreBytes(Track(src, 1), channelOf(stored, width, 1));
      }
      const auto outPath = dir / (name + ".out");
      HMMIO out = create(outPath);
      ASSERT_EQ(WriteRawSampleData(src, out, r.kind, outPath.c_str()), 1);
      MyMmioClose(out);
      EXPECT_TRUE(testkit::readFile(outPath) == raw) << "written bytes differ";
      // The RAM blocks keep their form after a converting write.
      EXPECT_TRUE(StoredBytes(Track(p, 0)) == stored);
    }
  }
}

TEST_F(RawTransfers, TwoChannelsOneAfterTheOther) {
  for (bool paged : {false, true}) {
    ProjektInfo* p = make(paged ? "sevenp" : "sevenr", 2, 8, 5, false, paged);
    ASSERT_NE(p, nullptr);
    // Storage forms: RAM signed, pages unsigned; the file is signed.
    StoreBytes(Track(p, 0), paged ? flipTop("\x01\x02\x03\x04\x05") : "\x01\x02\x03\x04\x05");
    StoreBytes(Track(p, 1), paged ? flipTop("\xF1\xF2\xF3\xF4\xF5") : "\xF1\xF2\xF3\xF4\xF5");
    const auto outPath = dir / "seven.raw";
    HMMIO out = create(outPath);
    ASSERT_EQ(WriteRawSampleData(p, out, 7, outPath.c_str()), 1);
    MyMmioClose(out);
    EXPECT_EQ(testkit::readFile(outPath), "\x01\x02\x03\x04\x05\xF1\xF2\xF3\xF4\xF5");
  }
}

TEST_F(RawTransfers, KindsOutsideTheTableFailWithTheirMessages) {
  ProjektInfo* p = make("other", 1, 16, 10, false, false);
  const auto path = dir / "x.raw";
  testkit::writeFile(path, std::string(20, '\0'));
  HMMIO in = openRead(path);
  EXPECT_EQ(ImportRawSampleData(p, in, 40, path.c_str()), 0);
  MyMmioClose(in);
  HMMIO out = create(dir / "y.raw");
  EXPECT_EQ(WriteRawSampleData(p, out, 27, path.c_str()), 0);
  MyMmioClose(out);
  EXPECT_EQ(testkit::readFile(dir / "y.raw"), "");
  const auto recs = ui.records();
  ASSERT_GE(recs.size(), 2u);
  EXPECT_EQ(recs[recs.size() - 2].text, "Import for file type 40 is not possible!");
  EXPECT_EQ(recs.back().text, "NOT YET IMPLEMENTED");
}

TEST_F(RawTransfers, AShortReadLeavesNoOldBytesInTheBlock) {
  for (bool paged : {false, true}) {
    ProjektInfo* p = make(paged ? "shortp" : "shortr", 1, 16, 100, false, paged);
    StoreBytes(Track(p, 0), std::string(200, '\x55'));
    const auto path = dir / "short.raw";
    testkit::writeFile(path, std::string(50, '\x01'));
    HMMIO in = openRead(path);
    ASSERT_EQ(ImportRawSampleData(p, in, 11, path.c_str()), 1);
    MyMmioClose(in);
    EXPECT_TRUE(StoredBytes(Track(p, 0)) == std::string(50, '\x01') + std::string(150, '\0'));
  }
}

TEST(RawKernels, TwentyFourBitValuesAndWholeValuesOnly) {
  const unsigned char be[] = {0x80, 0x00, 0x00, 0x7F, 0xFF, 0xFF};
  float out[2] = {9, 9};
  Packed24ToFloat(out, be, 6, 0);
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_EQ(out[1], 8388607.0f / 8388608.0f);
  const unsigned char le[] = {0xFF, 0xFF, 0x7F};
  Packed24LEToFloat(out, le, 3);
  EXPECT_EQ(out[0], 8388607.0f / 8388608.0f);
  // Four bytes hold one whole value; the partial one is not converted (and
  // nothing past the input is read: the sanitizer would see it).
  std::vector<unsigned char> four = {0x00, 0x00, 0x40, 0x12};
  out[1] = 9;
  Packed24ToFloat(out, four.data(), 4, 1);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], 9.0f);
}

TEST(RawKernels, ByteOrderAndSignHelpers) {
  uint8_t d[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(SwapByteOrder(d, 8, 3, 3), 0);  // 8 != 3 x 3: untouched
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(SwapByteOrder(d, 8, 1, 8), 1);
  EXPECT_EQ(std::vector<uint8_t>(d, d + 8), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(SwapByteOrder(d, 8, 2, 4), 1);
  EXPECT_EQ(std::vector<uint8_t>(d, d + 8), (std::vector<uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));
  char l[] = {0, 127}, r[] = {-128, 1}, o[4];
  Interleave8FlipSign(l, r, o, 2);
  EXPECT_EQ(std::vector<char>(o, o + 4),
            (std::vector<char>{char(0x80), 0, char(0xFF), char(0x81)}));
  float f[2] = {0.25f, -1.0f};
  ScaleBy16(f, 2);
  EXPECT_EQ(f[0], 4.0f);
  EXPECT_EQ(f[1], -16.0f);
}

}  // namespace
