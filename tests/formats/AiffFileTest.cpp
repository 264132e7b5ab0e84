// AIFF and AIFF-C: files that sox and ffmpeg write read as sox decodes
// them, the 80-bit rate, the leading-header search, the quick check, our
// exporter's files as sfinfo, soxi and sox read them, and damaged headers.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/RiffFile.h"
#include "formats/AiffFile.h"
#include "formats/FileKinds.h"
#include "tests/formats/FormatsFixture.h"

using namespace formatstest;

namespace {

// The reader's frames as doubles in [-1, 1).
std::vector<double> ReadAllAiff(CAIFFReader& r, int piece = 3000) {
  std::vector<double> out;
  ReaderInfo info{};
  EXPECT_EQ(r.GetInfo(&info, 0), S_OK);
  const int ba = info.pcmFormat.nBlockAlign;
  std::vector<uint8_t> buf(static_cast<size_t>(piece / ba * ba));
  for (int64_t frame = 0;;) {
    int bytes = static_cast<int>(buf.size());
    EXPECT_EQ(r.Read(frame, buf.data(), &bytes, 0), S_OK);
    if (bytes <= 0) break;
    const int width = info.pcmFormat.wBitsPerSample / 8;
    for (int i = 0; i < bytes / width; ++i) {
      const uint8_t* p = &buf[static_cast<size_t>(i) * width];
      if (info.pcmFormat.wFormatTag == 3) {
        float x;
        std::memcpy(&x, p, 4);
        out.push_back(x);
      } else if (width == 2) {
        int16_t v;
        std::memcpy(&v, p, 2);
        out.push_back(v / 32768.0);
      } else {
        out.push_back((p[0] - 128) / 128.0);
      }
    }
    frame += bytes / ba;
  }
  return out;
}

// What sox decodes, as 64-bit floats.
std::vector<double> SoxDecode(const std::string& path, const testkit::TempDir& dir) {
  const std::string raw = (dir / "sox.f64").string();
  testkit::expectTool({"sox", path, "-t", "raw", "-e", "floating-point", "-b", "64", "-L", raw});
  const std::string s = testkit::readFile(raw);
  std::vector<double> v(s.size() / 8);
  std::memcpy(v.data(), s.data(), v.size() * 8);
  return v;
}

uint32_t Be32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

class AiffTest : public FormatsTest {};

TEST_F(AiffTest, ExtendedRateBytesRoundTrip) {
  unsigned char ext[10];
  DoubleToExtended(44100.0, ext);
  const unsigned char want[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(ext, want, 10), 0);
  for (double rate : {44100.0, 8000.0, 96000.0, 192000.0, 11025.0, 0.5, -48000.0, 0.0}) {
    DoubleToExtended(rate, ext);
    EXPECT_EQ(ExtendedToDouble(ext), rate) << rate;
  }
  const unsigned char inf[10] = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ExtendedToDouble(inf), 0.0);
}

// Files the outside tools made, each read as sox reads it, the file left as
// it was.
TEST_F(AiffTest, ReadsFilesOfSoxAndFfmpegAsSoxDecodesThem) {
  TESTKIT_REQUIRE_TOOL("sox");
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  testkit::WavSpec spec;
  spec.frames = 5000;
  spec.signal = testkit::Signal::Noise;
  spec.bits = 24;
  const std::string src = (dir / "src.wav").string();
  testkit::writeWav(src, spec);
  struct Case {
    const char* name;
    std::vector<std::string> make;  // OUT stands for the file
    int code;
    int tag;
    double tolerance;
  };
  const std::vector<Case> cases = {
      {"s16.aiff", {"sox", src, "-b", "16", "OUT"}, 3, 1, 0},
      {"s8.aiff", {"sox", src, "-b", "8", "OUT"}, 9, 1, 0},
      {"s24.aiff", {"sox", src, "-b", "24", "OUT"}, 4, 3, 0},
      {"s32.aiff", {"sox", src, "-b", "32", "OUT"}, 10, 3, 1e-9},
      {"c16.aifc", {"sox", src, "-b", "16", "-t", "aifc", "OUT"}, 3, 1, 0},
      {"sowt.aifc", {"ffmpeg", "-v", "error", "-i", src, "-c:a", "pcm_s16le", "-f", "aiff", "OUT"}, 2, 1, 0},
      {"be24.aiff", {"ffmpeg", "-v", "error", "-i", src, "-c:a", "pcm_s24be", "OUT"}, 4, 3, 0},
      {"f32.aifc", {"ffmpeg", "-v", "error", "-i", src, "-c:a", "pcm_f32be", "-f", "aiff", "OUT"}, 6, 3, 0},
      {"f64.aifc", {"ffmpeg", "-v", "error", "-i", src, "-c:a", "pcm_f64be", "-f", "aiff", "OUT"}, 11, 3, 1e-7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / c.name).string();
    std::vector<std::string> argv = c.make;
    for (auto& a : argv)
      if (a == "OUT") a = path;
    testkit::expectTool(argv);
    const std::string before = testkit::readFile(path);
    CAIFFReader r;
    ASSERT_EQ(r.Probe(path.c_str()), S_OK);
    ASSERT_EQ(r.Open(path.c_str(), nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(r.SourceFormat(), c.code);
    ReaderInfo info{};
    ASSERT_EQ(r.GetInfo(&info, 1), S_OK);
    EXPECT_EQ(info.pcmFormat.wFormatTag, c.tag);
    EXPECT_EQ(info.lengthFrames, 5000);
    EXPECT_EQ(info.formatCode, kAiffReaderFormatCode);
    EXPECT_EQ(info.pcmFormat.nSamplesPerSec, 44100u);
    const std::vector<double> got = ReadAllAiff(r);
    // ffmpeg decodes the float files sox may not know.
    std::vector<double> want;
    if (c.code == 11 || c.code == 6) {
      const std::string raw = (dir / "ff.f64").string();
      testkit::expectTool({"ffmpeg", "-v", "error", "-y", "-i", path, "-f", "f64le", raw});
      const std::string s = testkit::readFile(raw);
      want.resize(s.size() / 8);
      std::memcpy(want.data(), s.data(), want.size() * 8);
    } else {
      want = SoxDecode(path, dir);
    }
    ASSERT_EQ(got.size(), want.size());
    size_t bad = 0;
    for (size_t i = 0; i < got.size(); ++i)
      if (std::fabs(got[i] - want[i]) > c.tolerance) ++bad;
    EXPECT_EQ(bad, 0u);
    r.Close();
    EXPECT_EQ(testkit::readFile(path), before);
  }
}

TEST_F(AiffTest, RateFromCommAndLeadingHeader) {
  TESTKIT_REQUIRE_TOOL("sox");
  const std::string path = (dir / "hi.aiff").string();
  testkit::expectTool({"sox", "-n", "-r", "96000", "-c", "2", "-b", "16", path, "synth", "0.1", "sine", "440"});
  CAIFFReader r;
  ASSERT_EQ(r.Open(path.c_str(), nullptr, 0, nullptr), S_OK);
  ReaderInfo info{};
  ASSERT_EQ(r.GetInfo(&info, 0), S_OK);
  EXPECT_EQ(info.pcmFormat.nSamplesPerSec, 96000u);
  EXPECT_STREQ(info.description, "AIFF 16Bit");
  const std::vector<double> plain = ReadAllAiff(r);
  r.Close();

  const std::string mac = (dir / "mac.aiff").string();
  testkit::writeFile(mac, std::string(128, '\0') + testkit::readFile(path));
  ASSERT_EQ(r.Open(mac.c_str(), nullptr, 0, nullptr), S_OK);
  EXPECT_EQ(ReadAllAiff(r), plain);
  r.Close();

  HMMIO h = mmioOpen(path.c_str(), MMIO_READ);
  ASSERT_TRUE(h);
  EXPECT_EQ(CheckAiffFile(h), kFileKindQuickTime);
  EXPECT_EQ(CheckFileInfo.rate, 96000);
  EXPECT_EQ(CheckFileInfo.channels, 2);
  EXPECT_EQ(CheckFileInfo.formatFlags, 128u);
  EXPECT_EQ(CheckFileInfo.length, 9600);
  mmioClose(h);
}

// Truncations and garbage sizes: Open fails or reads come short, nothing
// overruns.
TEST_F(AiffTest, DamagedHeadersFailCleanly) {
  TESTKIT_REQUIRE_TOOL("sox");
  const std::string path = (dir / "ok.aiff").string();
  testkit::expectTool({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", path, "synth", "0.05", "sine", "440"});
  const std::string good = testkit::readFile(path);
  const size_t comm = good.find("COMM"), ssnd = good.find("SSND");
  ASSERT_NE(comm, std::string::npos);
  struct Case {
    const char* name;
    std::string bytes;
    bool opens;
  };
  auto patch = [&](size_t at, const char* four) {
    std::string s = good;
    std::memcpy(&s[at], four, 4);
    return s;
  };
  const std::vector<Case> cases = {
      {"empty", "", false},
      {"form only", good.substr(0, 12), false},
      {"cut in COMM", good.substr(0, comm + 12), false},
      {"cut in data", good.substr(0, ssnd + 40), true},
      {"huge COMM size", patch(comm + 4, "\x7f\xff\xff\xff"), false},
      {"huge SSND offset", patch(ssnd + 8, "\x7f\xff\xff\xff"), false},
      {"no channels", patch(comm + 8, std::string("\0\0\0\0", 4).c_str()), false},
      {"garbage type", patch(8, "XXXX"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = (dir / "bad.aiff").string();
    testkit::writeFile(bad, c.bytes);
    CAIFFReader r;
    const HRESULT opened = r.Open(bad.c_str(), nullptr, 0, nullptr);
    EXPECT_EQ(opened == S_OK, c.opens);
    if (opened == S_OK) {
      std::vector<uint8_t> buf(1 << 16);
      int bytes = static_cast<int>(buf.size());
      EXPECT_EQ(r.Read(0, buf.data(), &bytes, 0), S_OK);
      EXPECT_LT(bytes, 2205 * 2);
      EXPECT_EQ(bytes % 2, 0);
    }
    HMMIO h = mmioOpen(bad.c_str(), MMIO_READ);
    if (h) {
      CheckAiffFile(h);
      mmioClose(h);
    }
  }
}

// Our exporter: 3 frames of 8-bit mono keep 3 frames with the pad counted
// only in FORM, the samples become signed; AIFC float has FVER and fl32.
TEST_F(AiffTest, ExportedFilesReadByOutsideTools) {
  TESTKIT_REQUIRE_TOOL("sox");
  TESTKIT_REQUIRE_TOOL("soxi");
  AiffWriterSettings keep = aiffWriterSettings();
  {
    const std::string path = (dir / "e8.aif").string();
    CAIFFExport e;
    WAVEFORMATEX in{1, 1, 22050, 22050, 1, 8, 0};
    uint8_t preset[kWaveFormatExBytes];
    PackWaveFormatEx(in, preset);
    ASSERT_EQ(e.Setup(preset, 0, 0), S_OK);
    ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
    const uint8_t pcm[3] = {0, 128, 255};
    int written = 0;
    ASSERT_EQ(e.WriteAudio(4, 0, pcm, 3, &written, nullptr), S_OK);
    ASSERT_EQ(e.Close(nullptr), S_OK);
    const std::string s = testkit::readFile(path);
    ASSERT_EQ(s.size(), 96u);
    EXPECT_EQ(Be32(s, 4), 88u);        // 3 + pad + 84
    EXPECT_EQ(Be32(s, 22), 3u);        // COMM frames
    EXPECT_EQ(s.substr(38, 4), "SSND");
    EXPECT_EQ(Be32(s, 42), 11u);       // data + 8, no pad
    EXPECT_EQ(static_cast<uint8_t>(s[54]), 0x80);
    EXPECT_EQ(static_cast<uint8_t>(s[55]), 0x00);
    EXPECT_EQ(static_cast<uint8_t>(s[56]), 0x7F);
    EXPECT_EQ(s.substr(58, 4), "MARK");
    EXPECT_EQ(s.substr(68, 4), "INST");
    EXPECT_EQ(testkit::expectTool({"soxi", "-s", path}), "3\n");
    if (testkit::toolAvailable("sfinfo")) {
      EXPECT_NE(testkit::expectTool({"sfinfo", path}).find("1 channel, 3 frames"), std::string::npos);
    }
  }
  {
    const std::string path = (dir / "ef.aif").string();
    aiffWriterSettings().aiffFloat = true;
    CAIFFExport e;
    WAVEFORMATEX in{3, 2, 48000, 384000, 8, 32, 0};
    ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
    std::vector<float> pcm(2000);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<float>(std::sin(i * 0.01) * 0.9);
    ASSERT_EQ(e.WriteAudio(4, 0, pcm.data(), 1000, nullptr, nullptr), S_OK);
    ASSERT_EQ(e.Close(nullptr), S_OK);
    const std::string s = testkit::readFile(path);
    EXPECT_EQ(s.substr(8, 4), "AIFC");
    EXPECT_EQ(s.substr(12, 4), "FVER");
    EXPECT_EQ(s.substr(24, 4), "COMM");
    EXPECT_EQ(Be32(s, 28), 28u);
    EXPECT_EQ(s.substr(50, 4), "fl32");
    EXPECT_EQ(s.substr(60, 4), "SSND");
    EXPECT_EQ(Be32(s, 4), 8000u + 106u);
    EXPECT_EQ(testkit::expectTool({"soxi", "-s", path}), "1000\n");
    if (testkit::toolAvailable("sfinfo")) {
      const std::string said = testkit::expectTool({"sfinfo", path});
      EXPECT_NE(said.find("2 channels, 1000 frames"), std::string::npos) << said;
      EXPECT_NE(said.find("floating point"), std::string::npos) << said;
    }
    const std::vector<double> back = SoxDecode(path, dir);
    ASSERT_EQ(back.size(), pcm.size());
    // sox goes through 32-bit integers; our reader keeps the floats.
    for (size_t i = 0; i < pcm.size(); ++i) ASSERT_NEAR(back[i], pcm[i], 1e-8) << i;
    CAIFFReader r;
    ASSERT_EQ(r.Open(path.c_str(), nullptr, 0, nullptr), S_OK);
    const std::vector<double> mine = ReadAllAiff(r);
    ASSERT_EQ(mine.size(), pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(mine[i], static_cast<double>(pcm[i])) << i;
  }
  {
    // 16-bit input to 24 bits, read by sox exactly.
    aiffWriterSettings().aiffFloat = false;
    aiffWriterSettings().aiffBits = 24;
    const std::string path = (dir / "e24.aif").string();
    CAIFFExport e;
    WAVEFORMATEX in{1, 2, 44100, 176400, 4, 16, 0};
    ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
    std::vector<int16_t> pcm = {1000, -1000, 32767, -32768, 0, 1};
    ASSERT_EQ(e.WriteAudio(4, 0, pcm.data(), 3, nullptr, nullptr), S_OK);
    ASSERT_EQ(e.Close(nullptr), S_OK);
    EXPECT_EQ(testkit::expectTool({"soxi", "-b", path}), "24\n");
    const std::vector<double> back = SoxDecode(path, dir);
    ASSERT_EQ(back.size(), pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) EXPECT_EQ(back[i], pcm[i] / 32768.0);
    ExportFormatInfo fi{};
    e.GetFormatInfo(&fi, nullptr);
    EXPECT_STREQ(fi.description, "AIFF 24 Bit Stereo");
  }
  aiffWriterSettings() = keep;
}

}  // namespace

namespace {

// The options dialog's logic and the format text by the caller's options.
TEST_F(AiffTest, WriterSetupAndFormatText) {
  const AiffWriterSettings keep = aiffWriterSettings();
  CAIFFExport e;
  WAVEFORMATEX in{1, 2, 48000, 192000, 4, 16, 0};
  e.SetInputFormat(&in, 2);  // not configured: 16 bits for 16-bit input
  EXPECT_EQ(aiffWriterSettings().aiffBits, 16);
  SetAiffWriterSetupDialog(nullptr);
  EXPECT_EQ(e.Setup(nullptr, 0, 0), 1);  // no dialog: as after Cancel
  SetAiffWriterSetupDialog([](AiffWriterSetupModel* m) {
    EXPECT_EQ(m->rateText, "48000 Hz");
    EXPECT_TRUE(m->showFormatGroups);
    m->bits = 24;
    m->channelMode = 4;
    m->rateText = "32000 Hz";
    m->qualityFlags = 0x40000;
    return 1;
  });
  EXPECT_EQ(e.Setup(nullptr, 0, 0x10000000), S_OK);
  SetAiffWriterSetupDialog(nullptr);
  EXPECT_EQ(aiffWriterSettings().aiffBits, 24);
  ExportRenderOptions r{};
  e.GetRenderOptions(&r);
  EXPECT_EQ(r.channelMode, 4);
  EXPECT_EQ(r.sampleRate, 32000);
  EXPECT_EQ(r.renderFlags, 0x40000u);
  e.SetInputFormat(&in, 2);  // configured now: the choice stays
  EXPECT_EQ(aiffWriterSettings().aiffBits, 24);
  struct Row {
    unsigned options;
    const char* text;
  };
  const Row rows[] = {{0, "AIFF 24 Bit Stereo"}, {2, "AIFF 24 Bit L&R"}, {6, "AIFF 24 Bit "}};
  for (const Row& row : rows) {
    ExportFormatInfo info{};
    info.options = row.options;
    e.GetFormatInfo(&info, nullptr);
    EXPECT_STREQ(info.description, row.text);
    EXPECT_EQ(info.bitrateKbps, 2 * 48000 * 24 / 1000);
  }
  const int bits = 16;
  EXPECT_EQ(e.SetSettings(&bits, 4), S_OK);
  void* blob = nullptr;
  int size = 0;
  e.GetSettings(&blob, &size);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(*static_cast<int*>(blob), 16);
  EXPECT_EQ(e.SetSettings(nullptr, 4), E_POINTER);
  aiffWriterSettings() = keep;
}

}  // namespace
