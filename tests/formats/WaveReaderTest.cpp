// The wave reader: files that sox and ffmpeg encode decode as those tools
// decode them, sequential reads continue where the last one ended, the
// "fact" rule, files with unwritten or wrong sizes, split files, one
// channel of many, AVI audio, writing back, and damaged input.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/RiffFile.h"
#include "core/SettingsSwitches.h"
#include "formats/WaveExporter.h"
#include "formats/WaveReader.h"
#include "tests/formats/FormatsFixture.h"
#include "tests/formats/WaveFileChecks.h"

using namespace formatstest;

namespace {

constexpr int kSwitchNoRF64 = 144;

// Every frame of the reader as 16-bit values (decoded sources) or floats
// scaled to 16 bits (native ones), read in pieces of `piece` bytes.
std::vector<double> ReadAll(CACMReader& r, int piece = 40000) {
  std::vector<double> out;
  ReaderInfo info{};
  EXPECT_EQ(r.GetInfo(&info, 0), S_OK);
  const int ba = info.pcmFormat.nBlockAlign;
  std::vector<uint8_t> buf(static_cast<size_t>(piece));
  for (int64_t frame = 0; frame < info.lengthFrames;) {
    int bytes = static_cast<int>(std::min<int64_t>(piece / ba, info.lengthFrames - frame)) * ba;
    const int asked = bytes;
    EXPECT_EQ(r.Read(frame, buf.data(), &bytes, 0), S_OK);
    if (bytes <= 0) break;
    for (int i = 0; i < bytes / (info.pcmFormat.wBitsPerSample / 8); ++i) {
      if (info.pcmFormat.wFormatTag == 3) {
        float x;
        std::memcpy(&x, &buf[static_cast<size_t>(i) * 4], 4);
        out.push_back(x * 32768.0);
      } else {
        int16_t v;
        std::memcpy(&v, &buf[static_cast<size_t>(i) * 2], 2);
        out.push_back(v);
      }
    }
    frame += asked / ba;
  }
  return out;
}

// 16-bit samples of a plain wave file (what a tool decoded).
std::vector<double> Samples16(const std::string& path) {
  const std::string s = testkit::readFile(path);
  const WaveFileFacts f = ReadWaveFacts(path);
  std::vector<double> v;
  for (int64_t i = 0; i + 1 < f.dataBytes; i += 2)
    v.push_back(static_cast<int16_t>(static_cast<uint8_t>(s[f.dataOffset + i]) |
                                     static_cast<uint8_t>(s[f.dataOffset + i + 1]) << 8));
  return v;
}

// The best normalised correlation of b against a, over lags up to maxLag samples.
double Match(const std::vector<double>& a, const std::vector<double>& b, int maxLag = 0) {
  double best = -1;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      const long j = static_cast<long>(i) + lag;
      if (j < 0 || j >= static_cast<long>(b.size())) continue;
      ab += a[i] * b[j];
      aa += a[i] * a[i];
      bb += b[j] * b[j];
    }
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

void PatchLe32(const std::string& path, int64_t at, uint32_t value) {
  std::string s = testkit::readFile(path);
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(value >> (8 * i));
  testkit::writeFile(path, s);
}

class WaveReader : public FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    LoadIniSwitches((dir / "none.ini").c_str());
    LoadIniTypedSettings((dir / "none.ini").c_str());
  }
  void TearDown() override {
    ResetIniSwitches();
    CACMReader::SetPartBytesForTesting(0);
    CACMReader::SetAviRefuseBytesForTesting(0);
    CACMExport::SetPartBytesForTesting(0);
    FormatsTest::TearDown();
  }
  std::string tone(const char* name, int rate, int channels, int bits = 16, uint64_t frames = 0) {
    testkit::WavSpec spec;
    spec.sampleRate = static_cast<uint32_t>(rate);
    spec.channels = static_cast<uint16_t>(channels);
    spec.bits = static_cast<uint16_t>(bits);
    spec.frames = frames ? frames : static_cast<uint64_t>(rate);
    spec.frequency = 300;
    const std::string path = (dir / name).string();
    testkit::writeWav(path, spec);
    return path;
  }
};

TEST_F(WaveReader, DecodesWhatSoxAndFfmpegEncodeAsTheyDecodeIt) {
  TESTKIT_REQUIRE_TOOL("sox");
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  struct Case {
    const char* name;
    std::vector<std::string> encode;  // after the input path
    int rate, channels;
    int lag;  // the decoders may differ by a codec delay (MP3)
  } cases[] = {
      {"ima", {"-e", "ima-adpcm"}, 22050, 1, 0},    {"ms", {"-e", "ms-adpcm"}, 22050, 2, 0},
      {"gsm", {"-e", "gsm-full-rate"}, 8000, 1, 0}, {"alaw", {"-e", "a-law"}, 8000, 2, 0},
      {"ulaw", {"-e", "u-law"}, 11025, 1, 0},       {"mp3", {}, 44100, 2, 2400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = tone((std::string(c.name) + "-src.wav").c_str(), c.rate, c.channels);
    const std::string enc = (dir / (std::string(c.name) + ".wav")).string();
    if (c.encode.empty()) {
      testkit::expectTool({"ffmpeg", "-v", "error", "-y", "-i", src, "-c:a", "libmp3lame", "-b:a",
                           "192k", "-f", "wav", enc});
    } else {
      std::vector<std::string> argv = {"sox", src};
      argv.insert(argv.end(), c.encode.begin(), c.encode.end());
      argv.push_back(enc);
      testkit::expectTool(argv);
    }
    const std::string ref = (dir / (std::string(c.name) + "-ref.wav")).string();
    testkit::expectTool({"ffmpeg", "-v", "error", "-y", "-i", enc, "-c:a", "pcm_s16le", ref});
    CACMReader r(0);
    EXPECT_EQ(r.Probe(enc.c_str()), S_OK);
    ASSERT_EQ(r.Open(enc.c_str(), nullptr, 0, nullptr), S_OK);
    EXPECT_FALSE(r.Native());
    ReaderInfo info{};
    ASSERT_EQ(r.GetInfo(&info, 0), S_OK);
    EXPECT_EQ(info.pcmFormat.wBitsPerSample, 16);
    EXPECT_EQ(info.pcmFormat.nChannels, c.channels);
    EXPECT_NEAR(static_cast<double>(info.lengthFrames), c.rate, c.rate * 0.06);
    const auto ours = ReadAll(r);
    const auto theirs = Samples16(ref);
    EXPECT_GT(Match(theirs, ours, c.lag * c.channels), 0.99);
  }
}

TEST_F(WaveReader, TwoHalfReadsGiveTheSamplesOfOneWholeRead) {
  TESTKIT_REQUIRE_TOOL("sox");
  const std::string src = tone("half-src.wav", 22050, 2);
  const std::string enc = (dir / "half.wav").string();
  testkit::expectTool({"sox", src, "-e", "ima-adpcm", enc});
  CACMReader r(0);
  ASSERT_EQ(r.Open(enc.c_str(), nullptr, 0, nullptr), S_OK);
  const int bytes = 16000 * 4;
  std::vector<uint8_t> whole(bytes), halves(bytes);
  int n = bytes;
  ASSERT_EQ(r.Read(0, whole.data(), &n, 0), S_OK);
  ASSERT_EQ(n, bytes);
  CACMReader r2(0);
  ASSERT_EQ(r2.Open(enc.c_str(), nullptr, 0, nullptr), S_OK);
  int a = bytes / 2, b = bytes / 2;
  ASSERT_EQ(r2.Read(0, halves.data(), &a, 0), S_OK);
  ASSERT_EQ(r2.Read(8000, halves.data() + bytes / 2, &b, 0), S_OK);
  EXPECT_EQ(a + b, bytes);
  EXPECT_EQ(whole, halves);
}

TEST_F(WaveReader, AFactCountWithinOneSecondOfTheEstimateIsKept) {
  TESTKIT_REQUIRE_TOOL("sox");
  const std::string src = tone("fact-src.wav", 8000, 1, 16, 24000);
  const std::string enc = (dir / "fact.wav").string();
  testkit::expectTool({"sox", src, "-e", "ima-adpcm", enc});
  const std::string s = testkit::readFile(enc);
  const size_t fact = s.find("fact");
  ASSERT_NE(fact, std::string::npos);
  CACMReader probe(0);
  ASSERT_EQ(probe.Open(enc.c_str(), nullptr, 0, nullptr), S_OK);
  const int64_t estimate = probe.LengthFrames();  // fact is right: it is kept
  EXPECT_NEAR(static_cast<double>(estimate), 24000, 8000);
  probe.Close();
  struct Case {
    int64_t fact, expected;
  } cases[] = {{23000, 23000}, {12000, -1}};
  for (const auto& c : cases) {
    PatchLe32(enc, static_cast<int64_t>(fact) + 8, static_cast<uint32_t>(c.fact));
    CACMReader r(0);
    ASSERT_EQ(r.Open(enc.c_str(), nullptr, 0, nullptr), S_OK);
    if (c.expected > 0)
      EXPECT_EQ(r.LengthFrames(), c.expected);
    else
      EXPECT_GT(std::llabs(r.LengthFrames() - c.fact), 8000);  // the estimate wins
  }
}

TEST_F(WaveReader, UnwrittenAndTooLargeDataSizesReadToTheFileEnd) {
  const std::string path = tone("sizes.wav", 44100, 2, 16, 5000);
  const WaveFileFacts f = ReadWaveFacts(path);
  struct Case {
    uint32_t dataSize;
    int infoOnly;
    int64_t frames;
  } cases[] = {{0, 0, 5000}, {0, 1, 0}, {100000000, 0, 5000}, {8000, 0, 2000}};
  const std::string before = testkit::readFile(path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataSize);
    testkit::writeFile(path, before);
    PatchLe32(path, f.dataOffset - 4, c.dataSize);
    const std::string patched = testkit::readFile(path);
    CACMReader r(c.infoOnly);
    ASSERT_EQ(r.Open(path.c_str(), nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(r.LengthFrames(), c.frames);
    r.Close();
    EXPECT_EQ(testkit::readFile(path), patched);  // opening never writes
  }
}

constexpr int kSwitchOld24BitLargeWaveLoading = 67;

// Writes `bytes` at `offset` of a file that is first made `size` bytes long:
// the rest stays a hole (a sparse file holds gigabytes in no disk space).
void WriteSparse(const std::filesystem::path& p, int64_t size,
                 const std::vector<std::pair<int64_t, std::vector<uint8_t>>>& writes) {
  const int fd = ::open(p.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  for (const auto& [offset, bytes] : writes)
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  ASSERT_EQ(::close(fd), 0);
}

// Whether the test folder's file system keeps holes: a 64 MB file made
// longer without writing takes (almost) no blocks.
bool HolesAreKept(const std::filesystem::path& dir) {
  const std::filesystem::path p = dir / "hole.probe";
  const int fd = ::open(p.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::ftruncate(fd, int64_t{64} << 20) == 0 && ::fstat(fd, &st) == 0 &&
                  static_cast<int64_t>(st.st_blocks) * 512 < (int64_t{1} << 20);
  ::close(fd);
  std::filesystem::remove(p);
  return ok;
}

// A classic 44-byte header of 24-bit stereo at 44100 Hz declaring `data`
// bytes of data.
std::vector<uint8_t> Header24(uint32_t data) {
  std::vector<uint8_t> h(44);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&h[at], &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&h[at], &v, 2); };
  std::memcpy(&h[0], "RIFF", 4);
  put32(4, 36 + data);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 2);
  put32(24, 44100);
  put32(28, 44100 * 6);
  put16(32, 6);
  put16(34, 24);
  std::memcpy(&h[36], "data", 4);
  put32(40, data);
  return h;
}

// A large 24-bit file of the older split layout: the main file ends after
// 2,147,418,112 data bytes (not a whole number of 6-byte frames), and the
// parts .W01, .W02 carry on behind a header-sized start, the next 2,147,418,112
// bytes and the rest. The files are sparse: only the bytes around the first
// part end and the last part hold data. With "Old24BitLargeWaveLoading" the
// parts are taken at that size; without it at the present size of
// 2,147,418,096, and the frames at the first part end come from elsewhere.
TEST_F(WaveReader, Old24BitLargeWavesAreSplitAtTheOlderPartSize) {
  if (!HolesAreKept(dir.path())) GTEST_SKIP() << "the test folder keeps no holes";
  namespace fs = std::filesystem;
  constexpr int64_t kOld = kAcmReaderOld24PartBytes;
  constexpr int64_t kNew = kAcmReaderPartBytes;
  static_assert(kOld == 2147418112 && kNew == 2147418096);
  constexpr int64_t kRest = 6000;
  const fs::path main = dir / "old.wav";
  auto pattern = [](int seed, size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 37 * i);
    return b;
  };
  const std::vector<uint8_t> mainTail = pattern(11, 60);   // the main file's last data bytes
  const std::vector<uint8_t> partHead = pattern(101, 60);  // the first bytes of .W01
  const std::vector<uint8_t> rest = pattern(201, kRest);
  WriteSparse(main, 44 + kOld,
              {{0, Header24(static_cast<uint32_t>(2 * kOld + kRest))}, {44 + kOld - 60, mainTail}});
  WriteSparse(dir / "old.W01", 44 + kOld, {{44, partHead}});
  WriteSparse(dir / "old.W02", 44 + kRest, {{44, rest}});
  const auto stamp = fs::last_write_time(main);
  // The data bytes the five frames from byte 2,147,418,096 on are made of.
  std::vector<uint8_t> oldBytes(mainTail.end() - 16, mainTail.end());
  oldBytes.insert(oldBytes.end(), partHead.begin(), partHead.begin() + 14);
  const std::vector<uint8_t> newBytes(partHead.begin(), partHead.begin() + 30);
  struct Row {
    int setting;
    int64_t dataSize;
    const std::vector<uint8_t>* frames;
  } rows[] = {{1, 2 * kOld + kRest, &oldBytes}, {0, kOld + kNew + kRest, &newBytes}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.setting);
    SetIniValue(kSwitchOld24BitLargeWaveLoading, r.setting);
    CACMReader reader(0);
    ASSERT_EQ(reader.Open(main.c_str(), nullptr, 0, nullptr), S_OK);
    EXPECT_TRUE(reader.Native());
    EXPECT_EQ(reader.DataSize(), r.dataSize);
    EXPECT_EQ(reader.LengthFrames(), r.dataSize / 6);
    // Frame 357,903,016 starts at data byte 2,147,418,096.
    std::vector<float> got(10);
    int n = static_cast<int>(got.size() * sizeof(float));
    ASSERT_EQ(reader.Read(kNew / 6, got.data(), &n, 0), S_OK);
    for (int i = 0; i < 10; ++i) {
      const uint8_t* b = r.frames->data() + 3 * i;
      const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 8 |
                                             static_cast<uint32_t>(b[1]) << 16 |
                                             static_cast<uint32_t>(b[2]) << 24) >>
                        8;
      EXPECT_EQ(got[static_cast<size_t>(i)], static_cast<float>(v) / 8388608.0f) << i;
    }
    // The last part's data start where the parts before it end: the frames
    // from there on are its bytes.
    const int64_t restStart = 2 * (r.setting ? kOld : kNew);
    const int64_t frame = (restStart + 5) / 6;
    n = 4 * sizeof(float);
    ASSERT_EQ(reader.Read(frame, got.data(), &n, 0), S_OK);
    for (int i = 0; i < 4; ++i) {
      const uint8_t* b = rest.data() + (frame * 6 - restStart) + 3 * i;
      const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 8 |
                                             static_cast<uint32_t>(b[1]) << 16 |
                                             static_cast<uint32_t>(b[2]) << 24) >>
                        8;
      EXPECT_EQ(got[static_cast<size_t>(i)], static_cast<float>(v) / 8388608.0f) << i;
    }
    reader.Close();
  }
  // Opening wrote nothing.
  EXPECT_EQ(fs::file_size(main), static_cast<uintmax_t>(44 + kOld));
  EXPECT_EQ(fs::file_size(dir / "old.W01"), static_cast<uintmax_t>(44 + kOld));
  EXPECT_EQ(fs::file_size(dir / "old.W02"), static_cast<uintmax_t>(44 + kRest));
  EXPECT_TRUE(fs::last_write_time(main) == stamp);
  EXPECT_FALSE(fs::exists(dir / "old.W03"));
}

// A complete file whose data runs a few bytes past the part size (less than
// a header) is one part, with the older size or without: its last frames
// are read from it, no part is looked for.
TEST_F(WaveReader, ACompleteFileJustPastThePartSizeIsOnePart) {
  if (!HolesAreKept(dir.path())) GTEST_SKIP() << "the test folder keeps no holes";
  namespace fs = std::filesystem;
  constexpr int64_t kData = kAcmReaderPartBytes + 12;  // 2,147,418,108
  const fs::path main = dir / "one.wav";
  std::vector<uint8_t> tail(12);
  for (size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<uint8_t>(0x40 + i);
  WriteSparse(main, 44 + kData,
              {{0, Header24(static_cast<uint32_t>(kData))}, {44 + kData - 12, tail}});
  for (int setting : {1, 0}) {
    SCOPED_TRACE(setting);
    SetIniValue(kSwitchOld24BitLargeWaveLoading, setting);
    CACMReader reader(0);
    ASSERT_EQ(reader.Open(main.c_str(), nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(reader.DataSize(), kData);
    EXPECT_EQ(reader.LengthFrames(), kData / 6);
    // The last two frames are the last twelve bytes, read from the one file.
    std::vector<float> got(4);
    int n = static_cast<int>(got.size() * sizeof(float));
    ASSERT_EQ(reader.Read(kData / 6 - 2, got.data(), &n, 0), S_OK);
    for (int i = 0; i < 4; ++i) {
      const uint8_t* b = tail.data() + 3 * i;
      const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 8 |
                                             static_cast<uint32_t>(b[1]) << 16 |
                                             static_cast<uint32_t>(b[2]) << 24) >>
                        8;
      EXPECT_EQ(got[static_cast<size_t>(i)], static_cast<float>(v) / 8388608.0f) << i;
    }
    reader.Close();
  }
  EXPECT_FALSE(fs::exists(dir / "one.W01"));
}

TEST_F(WaveReader, AThreePartFileReadsAsTheSumOfItsParts) {
  SetIniValue(kSwitchNoRF64, 1);
  constexpr int64_t kPart = 60000;
  CACMExport::SetPartBytesForTesting(kPart);
  CACMReader::SetPartBytesForTesting(kPart);
  CACMExport e;
  std::vector<uint8_t> preset(18);
  WAVEFORMATEX w{1, 2, 44100, 44100 * 6, 6, 24, 0};
  PackWaveFormatEx(w, preset.data());
  ASSERT_EQ(e.Setup(preset.data(), 0, 0), S_OK);
  const std::string path = (dir / "three.wav").string();
  WAVEFORMATEX in{1, 2, 44100, 44100 * 4, 4, 16, 0};
  ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
  std::vector<int16_t> pcm(25000 * 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
  int bytes = 0;
  ASSERT_EQ(e.WriteAudio(4, 0, pcm.data(), 25000, &bytes, nullptr), S_OK);
  ASSERT_EQ(e.Close(nullptr), S_OK);

  CACMReader r(0);
  ASSERT_EQ(r.Open(path.c_str(), nullptr, 0, nullptr), S_OK);
  EXPECT_EQ(r.DataSize(), 150000);
  EXPECT_EQ(r.LengthFrames(), 25000);
  // Frames on both sides of the first part end, read in one request.
  std::vector<float> got(20);
  int n = 80;
  ASSERT_EQ(r.Read(9995, got.data(), &n, 0), S_OK);
  for (int i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(got[i] * 32768.0f, pcm[9995 * 2 + i]) << i;
  r.Close();
  // Without the third part the scan ends after the second.
  std::filesystem::remove(dir / "three.W02");
  CACMReader r2(0);
  ASSERT_EQ(r2.Open(path.c_str(), nullptr, 0, nullptr), S_OK);
  EXPECT_EQ(r2.DataSize(), 120000);
  // Reading past the parts there are never makes the missing one.
  n = 80;
  EXPECT_EQ(r2.Read(21000, got.data(), &n, 0), S_OK);
  EXPECT_FALSE(std::filesystem::exists(dir / "three.W02"));
}

TEST_F(WaveReader, DirectAndRf64ExportsAreReadThroughTheLargeFileHandle) {
  struct Case {
    int64_t fakeExtra;
    const char* container;
  } cases[] = {{0, "Microsoft Wave"}, {int64_t{3} << 30, "RIFF64"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.container);
    CACMExport::SetFinishExtraBytesForTesting(c.fakeExtra);
    CACMExport e;
    std::vector<uint8_t> preset(18);
    WAVEFORMATEX t{1, 2, 44100, 44100 * 6, 6, 24, 0};
    PackWaveFormatEx(t, preset.data());
    ASSERT_EQ(e.Setup(preset.data(), 0, 0), S_OK);
    const std::string path =
        (dir / (std::string("direct") + (c.fakeExtra ? "64" : "") + ".wav")).string();
    WAVEFORMATEX in{3, 2, 44100, 44100 * 8, 8, 32, 0};
    ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
    std::vector<float> x(2 * 5000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(0.4 * std::sin(0.003 * i));
    int bytes = 0;
    ASSERT_EQ(e.WriteAudio(4, 0, x.data(), 5000, &bytes, nullptr), S_OK);
    ASSERT_EQ(e.Close(nullptr), S_OK);
    CACMExport::SetFinishExtraBytesForTesting(0);

    CACMReader r(0);
    ASSERT_EQ(r.Open(path.c_str(), nullptr, 0, nullptr), S_OK);
    EXPECT_TRUE(r.Native());
    EXPECT_EQ(r.LengthFrames(), 5000);  // a size beyond the file reads to its end
    uint8_t details[kSourceDetailsBytes];
    ASSERT_EQ(r.GetSourceDetails(details), S_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(details + 24), c.container);
    std::vector<float> back(x.size());
    int n = static_cast<int>(back.size() * 4);
    ASSERT_EQ(r.Read(0, back.data(), &n, 0), S_OK);
    for (size_t i = 0; i < x.size(); i += 13) ASSERT_NEAR(back[i], x[i], 4.0 / 8388608) << i;
  }
}

TEST_F(WaveReader, OneChannelOfASurroundFileIsMonoFloatAndNotWritable) {
  testkit::WavSpec spec;
  spec.channels = 6;
  spec.frames = 3000;
  spec.frequency = 200;
  const std::string path = (dir / "surround.wav").string();
  testkit::writeWav(path, spec);
  const auto samples = testkit::generateSamples(spec);
  CACMReader r(0);
  ReaderOpenOptions opt{kReaderOpenOneChannel, 2, nullptr};
  ASSERT_EQ(r.Open(path.c_str(), &opt, 0, nullptr), S_OK);
  EXPECT_FALSE(r.Writable());
  EXPECT_EQ(r.DecodedFormat().nChannels, 1);
  EXPECT_EQ(r.DecodedFormat().wFormatTag, 3);
  ReaderInfo info{};
  ASSERT_EQ(r.GetInfo(&info, 0), S_OK);
  EXPECT_NE(std::string(info.description).find(" interleaved"), std::string::npos);
  std::vector<float> mono(3000);
  int n = 3000 * 4;
  ASSERT_EQ(r.Read(0, mono.data(), &n, 0), S_OK);
  for (int i = 0; i < 3000; i += 97)
    EXPECT_NEAR(mono[i], samples[static_cast<size_t>(i) * 6 + 2], 1.0 / 16000) << i;
  const float x[2] = {0, 0};
  int consumed = -1;
  EXPECT_EQ(r.Write(0, x, 1, &consumed, 1), S_OK);
  EXPECT_EQ(consumed, 0);
}

TEST_F(WaveReader, ReadsAviAudioAndRefusesLargeAviUnlessInfoOnly) {
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  struct Case {
    const char* codec;
  } cases[] = {{"pcm_s16le"}, {"adpcm_ima_wav"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec);
    const std::string path = (dir / (std::string(c.codec) + ".avi")).string();
    const std::string ref = (dir / (std::string(c.codec) + "-ref.wav")).string();
    testkit::expectTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                         "sine=frequency=440:duration=1:sample_rate=22050", "-ac", "2", "-c:a",
                         c.codec, path});
    testkit::expectTool({"ffmpeg", "-v", "error", "-y", "-i", path, "-c:a", "pcm_s16le", ref});
    CACMReader r(0);
    ASSERT_EQ(r.Open(path.c_str(), nullptr, 0, nullptr), S_OK);
    EXPECT_NEAR(static_cast<double>(r.LengthFrames()), 22050, 1100);
    uint8_t details[kSourceDetailsBytes];
    ASSERT_EQ(r.GetSourceDetails(details), S_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(details + 24), "Audio && Video  (AVI)");
    EXPECT_GT(Match(Samples16(ref), ReadAll(r), 0), 0.99);
  }
  const std::string path = (dir / "pcm_s16le.avi").string();
  CACMReader::SetAviRefuseBytesForTesting(std::filesystem::file_size(path));
  CACMReader refused(0), infoOnly(1);
  EXPECT_EQ(refused.Open(path.c_str(), nullptr, 0, nullptr), E_FAIL);
  EXPECT_EQ(infoOnly.Open(path.c_str(), nullptr, 0, nullptr), S_OK);
}

TEST_F(WaveReader, WrittenBackSamplesReadBackWithinDither) {
  struct Case {
    int bits;
    double tolerance;
  } cases[] = {{24, 4.0 / 8388608}, {16, 2.0 / 32768}, {32, 4.0 / 2147483648.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    const std::string path =
        tone(("wb" + std::to_string(c.bits) + ".wav").c_str(), 44100, 2, c.bits, 4000);
    CACMReader r(0);
    ASSERT_EQ(r.Open(path.c_str(), nullptr, 0, nullptr), S_OK);
    ASSERT_TRUE(r.Writable());
    std::vector<float> x(2000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(0.3 * std::sin(0.01 * i));
    int consumed = 0;
    ASSERT_EQ(r.Write(1000, x.data(), 1000, &consumed, 0), S_OK);
    EXPECT_EQ(consumed, 8000);
    std::vector<float> back(2000);
    int n = 8000;
    ASSERT_EQ(r.Read(1000, back.data(), &n, 0), S_OK);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(back[i], x[i], c.tolerance) << i;
  }
}

// A compressed file whose header keeps the 64-bit reserve (a "JUNK" chunk
// ahead of "fmt ") is not a native file for the large-file handle: it is
// decoded the multimedia way, sample for sample as without the reserve.
TEST_F(WaveReader, ACompressedFileWithAReserveChunkDecodesAsWithout) {
  TESTKIT_REQUIRE_TOOL("sox");
  const std::string src = tone("reserve-src.wav", 22050, 1);
  const std::string plain = (dir / "reserve-plain.wav").string();
  testkit::expectTool({"sox", src, "-e", "ima-adpcm", plain});
  std::string bytes = testkit::readFile(plain);
  ASSERT_GT(bytes.size(), 12u);
  std::string junk = "JUNK";
  junk += std::string("\x1c\0\0\0", 4) + std::string(kJunkReserveBytes, '\0');
  bytes.insert(12, junk);
  const uint32_t riff = Le32(bytes, 4) + static_cast<uint32_t>(junk.size());
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(riff >> (8 * i));
  const std::string reserved = (dir / "reserve.wav").string();
  testkit::writeFile(reserved, bytes);
  ASSERT_EQ(HasRF64Reserve(reserved.c_str(), 1), 1);
  CACMReader a(0), b(0);
  ASSERT_EQ(a.Open(plain.c_str(), nullptr, 0, nullptr), S_OK);
  ASSERT_EQ(b.Open(reserved.c_str(), nullptr, 0, nullptr), S_OK);
  EXPECT_FALSE(b.Native());
  ReaderInfo ia{}, ib{};
  ASSERT_EQ(a.GetInfo(&ia, 0), S_OK);
  ASSERT_EQ(b.GetInfo(&ib, 0), S_OK);
  EXPECT_EQ(ib.lengthFrames, ia.lengthFrames);
  EXPECT_GT(ib.lengthFrames, 0);
  EXPECT_EQ(ReadAll(b), ReadAll(a));
}

// 24-bit values widen to exactly v / 2^23 whatever the read's length (whole
// steps of the vector form and every tail), its first frame and the
// alignment of the caller's buffer, and nothing behind the asked-for bytes
// is touched.
TEST_F(WaveReader, TwentyFourBitValuesReadAsExactFloatsAtEveryLengthAndStart) {
  constexpr int kFrames = 300;
  std::vector<int32_t> values(2 * kFrames);
  const int32_t edges[] = {0, 1, -1, 8388607, -8388608, 0x123456, -0x123456, 0x7FFF00, -256, 255};
  uint32_t seed = 7;
  for (size_t i = 0; i < values.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    values[i] = i < std::size(edges) ? edges[i] : static_cast<int32_t>(seed) >> 8;
  }
  std::vector<uint8_t> file = Header24(static_cast<uint32_t>(values.size() * 3));
  for (int32_t v : values)
    for (int b = 0; b < 3; ++b)
      file.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
  const std::string path = (dir / "exact24.wav").string();
  testkit::writeFile(path, std::string(file.begin(), file.end()));
  CACMReader r(0);
  ASSERT_EQ(r.Open(path.c_str(), nullptr, 0, nullptr), S_OK);
  ASSERT_TRUE(r.Native());
  ASSERT_EQ(r.LengthFrames(), kFrames);
  auto bitsOf = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  std::vector<int> lengths;
  for (int n = 1; n <= 40; ++n) lengths.push_back(n);
  lengths.push_back(kFrames - 11);
  for (int start : {0, 1, 2, 5, 11})
    for (int frames : lengths)
      for (int misalign = 0; misalign < 4; ++misalign) {
        SCOPED_TRACE(testing::Message() << "start " << start << ", frames " << frames
                                        << ", misaligned by " << misalign);
        const int bytes = frames * 8;
        std::vector<uint8_t> buf(static_cast<size_t>(misalign + bytes + 16), 0xA5);
        int n = bytes;
        ASSERT_EQ(r.Read(start, buf.data() + misalign, &n, 0), S_OK);
        ASSERT_EQ(n, bytes);
        bool same = true;
        for (int i = 0; i < 2 * frames && same; ++i) {
          float got;
          std::memcpy(&got, buf.data() + misalign + 4 * i, 4);
          const float want = static_cast<float>(values[2 * start + i]) / 8388608.0f;
          same = bitsOf(got) == bitsOf(want);
          EXPECT_TRUE(same) << "value " << i << ": " << got << " against " << want;
        }
        for (int i = 0; i < misalign; ++i) EXPECT_EQ(buf[i], 0xA5);
        for (size_t i = misalign + bytes; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xA5);
      }
}

TEST_F(WaveReader, DamagedAndUndecodableFilesFailCleanly) {
  const std::string good = tone("good.wav", 8000, 1, 16, 800);
  const std::string bytes = testkit::readFile(good);
  std::string unknownTag = bytes;
  unknownTag[20] = 0x42;
  unknownTag[21] = 0x42;
  std::string noise(3000, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 131 >> 2);
  struct Case {
    const char* name;
    std::string content;
    HRESULT probe;
  } cases[] = {
      {"empty.wav", "", E_FAIL},
      {"noise.wav", noise, E_FAIL},
      {"cut.wav", bytes.substr(0, 30), E_FAIL},
      {"riffnoise.wav", "RIFF\x10\0\0\0WAVEfmt \xff\xff\xff\x7f" + noise, E_FAIL},
      {"unknown.wav", unknownTag, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / c.name).string();
    testkit::writeFile(path, c.content);
    CACMReader r(0);
    EXPECT_EQ(r.Probe(path.c_str()), c.probe);
    EXPECT_EQ(r.Open(path.c_str(), nullptr, 0, nullptr), E_FAIL);
    int n = 100;
    char buf[100];
    EXPECT_EQ(r.Read(0, buf, &n, 0), E_FAIL);
    EXPECT_EQ(testkit::readFile(path), c.content);
  }
}

}  // namespace
