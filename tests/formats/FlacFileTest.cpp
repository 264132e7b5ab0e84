// FLAC: files the flac tool made read as sox or the known values say (8,
// 16, 20 and 24 bits, 32768-frame blocks, eight channels), frames deeper
// than the stream requantised, sequential reads never seek, reads at and
// past the end, damaged files; our exports pass flac -t and show their
// format in metaflac, failed writes; the exporter's settings.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "formats/FlacFile.h"
#include "formats/SamplerateQuality.h"
#include "tests/formats/FormatsFixture.h"

using namespace formatstest;

namespace {

std::string Le(int64_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A raw little-endian file of `bits`-bit values, encoded by flac.
std::string FlacFromRaw(const testkit::TempDir& dir, const std::string& name,
                        const std::vector<int32_t>& values, int channels, int bits, int rate,
                        std::vector<std::string> extra = {}) {
  std::string raw;
  for (int32_t v : values) raw += Le(v, bits / 8);
  const std::string rawPath = (dir / (name + ".raw")).string();
  const std::string out = (dir / (name + ".flac")).string();
  testkit::writeFile(rawPath, raw);
  std::vector<std::string> argv = {"flac", "-s", "-f", "--force-raw-format", "--endian=little",
                                   "--sign=signed", "--channels=" + std::to_string(channels),
                                   "--bps=" + std::to_string(bits),
                                   "--sample-rate=" + std::to_string(rate)};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(rawPath);
  argv.push_back("-o");
  argv.push_back(out);
  testkit::expectTool(argv);
  return out;
}

// Every frame, as doubles in [-1, 1), read in pieces.
std::vector<double> ReadAllFlac(CFlacReader& r, int piece = 10000) {
  ReaderInfo info{};
  EXPECT_EQ(r.GetInfo(&info, 0), S_OK);
  const int ba = info.pcmFormat.nBlockAlign;
  const int width = info.pcmFormat.wBitsPerSample / 8;
  std::vector<uint8_t> buf(static_cast<size_t>(piece / ba * ba));
  std::vector<double> out;
  for (int64_t frame = 0;;) {
    int bytes = static_cast<int>(buf.size());
    if (r.Read(frame, buf.data(), &bytes, 0) != S_OK) break;
    for (int i = 0; i < bytes / width; ++i) {
      const uint8_t* p = &buf[static_cast<size_t>(i) * width];
      if (width == 4) {
        float f;
        std::memcpy(&f, p, 4);
        out.push_back(f);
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

std::vector<double> SoxDecode(const std::string& path, const testkit::TempDir& dir) {
  const std::string raw = (dir / "sox.f64").string();
  testkit::expectTool({"sox", path, "-t", "raw", "-e", "floating-point", "-b", "64", "-L", raw});
  const std::string s = testkit::readFile(raw);
  std::vector<double> v(s.size() / 8);
  std::memcpy(v.data(), s.data(), v.size() * 8);
  return v;
}

class FlacTest : public FormatsTest {};

TEST_F(FlacTest, ReadsFlacFilesAsSoxDecodesThem) {
  TESTKIT_REQUIRE_TOOL("flac");
  TESTKIT_REQUIRE_TOOL("sox");
  struct Case {
    int bits, channels, rate;
    int tag, outBits;
    const char* description;
  };
  const Case cases[] = {
      {16, 2, 44100, 1, 16, "44100 Hz, Stereo, 16 Bit"},
      {24, 1, 48000, 3, 32, "48000 Hz, Mono, 24 Bit"},
      {8, 2, 22050, 1, 8, "22050 Hz, Stereo, 8 Bit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    testkit::WavSpec spec;
    spec.bits = static_cast<uint16_t>(c.bits);
    spec.channels = static_cast<uint16_t>(c.channels);
    spec.sampleRate = static_cast<uint32_t>(c.rate);
    spec.frames = 20000;
    spec.signal = testkit::Signal::Noise;
    const std::string wav = (dir / "in.wav").string(), flac = (dir / "in.flac").string();
    testkit::writeWav(wav, spec);
    testkit::expectTool({"flac", "-s", "-f", wav, "-o", flac});
    const std::string before = testkit::readFile(flac);
    CFlacReader r;
    ASSERT_EQ(r.Open(flac.c_str(), nullptr, 0, nullptr), S_OK);
    ReaderInfo info{};
    ASSERT_EQ(r.GetInfo(&info, 0), S_OK);
    EXPECT_EQ(info.validMask, 0x3Bu);
    EXPECT_EQ(info.formatCode, 12);
    EXPECT_EQ(info.lengthFrames, 20000);
    EXPECT_EQ(info.pcmFormat.wFormatTag, c.tag);
    EXPECT_EQ(info.pcmFormat.wBitsPerSample, c.outBits);
    EXPECT_EQ(info.pcmFormat.nBlockAlign, c.outBits / 8 * c.channels);
    EXPECT_EQ(info.pcmFormat.nAvgBytesPerSec, static_cast<uint32_t>(c.outBits / 8 * c.channels * c.rate));
    EXPECT_STREQ(info.description, c.description);
    ASSERT_EQ(info.privateSize, 18u);
    const auto* source = static_cast<const WAVEFORMATEX*>(info.privateData);
    EXPECT_EQ(source->wFormatTag, 1);
    EXPECT_EQ(source->wBitsPerSample, c.bits);
    EXPECT_EQ(source->nBlockAlign, c.bits / 8 * c.channels);
    const std::vector<double> got = ReadAllFlac(r, 7777);
    EXPECT_EQ(r.SeekCount(), 0);  // every read continued where the last ended
    EXPECT_EQ(got, SoxDecode(flac, dir));
    r.Close();
    EXPECT_EQ(testkit::readFile(flac), before);
  }
}

TEST_F(FlacTest, KnownValuesDepthsBlocksAndChannels) {
  TESTKIT_REQUIRE_TOOL("flac");
  {
    CFlacReader r;
    const std::string f = FlacFromRaw(dir, "b8", {-128, 0, 127, -1}, 1, 8, 44100);
    ASSERT_EQ(r.Open(f.c_str(), nullptr, 0, nullptr), S_OK);
    uint8_t b[4];
    int n = 4;
    ASSERT_EQ(r.Read(0, b, &n, 0), S_OK);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 128);
    EXPECT_EQ(b[2], 255);
    EXPECT_EQ(b[3], 127);
  }
  {
    CFlacReader r;
    const std::string f = FlacFromRaw(dir, "b24", {4194304, -8388608, 0, 8388607}, 1, 24, 48000);
    ASSERT_EQ(r.Open(f.c_str(), nullptr, 0, nullptr), S_OK);
    float v[4];
    int n = 16;
    ASSERT_EQ(r.Read(0, v, &n, 0), S_OK);
    ASSERT_EQ(n, 16);
    EXPECT_EQ(v[0], 0.5f);
    EXPECT_EQ(v[1], -1.0f);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_EQ(v[3], 8388607.0f / 8388608.0f);
  }
  {
    // 20 bits: an extensible wave file with 20 valid bits of 24.
    std::vector<int32_t> values;
    std::string data;
    for (int i = 0; i < 3000; ++i) {
      const int32_t v = (i * 523) % 1048576 - 524288;
      values.push_back(v);
      data += Le(static_cast<int64_t>(v) * 16, 3);
    }
    std::string fmt = Le(0xFFFE, 2) + Le(1, 2) + Le(44100, 4) + Le(44100 * 3, 4) + Le(3, 2) +
                      Le(24, 2) + Le(22, 2) + Le(20, 2) + Le(4, 4);
    const uint8_t guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    fmt.append(reinterpret_cast<const char*>(guid), 16);
    const std::string body = "WAVEfmt " + Le(static_cast<int64_t>(fmt.size()), 4) + fmt + "data" +
                             Le(static_cast<int64_t>(data.size()), 4) + data;
    const std::string wav = (dir / "x20.wav").string(), flac = (dir / "x20.flac").string();
    testkit::writeFile(wav, "RIFF" + Le(static_cast<int64_t>(body.size()), 4) + body);
    testkit::expectTool({"flac", "-s", "-f", wav, "-o", flac});
    ASSERT_NE(testkit::expectTool({"metaflac", "--show-bps", flac}).find("20"), std::string::npos);
    CFlacReader r;
    ASSERT_EQ(r.Open(flac.c_str(), nullptr, 0, nullptr), S_OK);
    ReaderInfo info{};
    ASSERT_EQ(r.GetInfo(&info, 0), S_OK);
    EXPECT_EQ(info.pcmFormat.wFormatTag, 3);
    const std::vector<double> got = ReadAllFlac(r);
    ASSERT_EQ(got.size(), values.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], values[i] / 524288.0) << i;
  }
  {
    // Blocks of 32768 frames of eight channels: 1 MiB a block delivered.
    std::vector<int32_t> values(8 * 70000);
    for (size_t i = 0; i < values.size(); ++i)
      values[i] = static_cast<int32_t>(((i * 2654435761u) >> 16) & 0xFFFF) - 32768;
    const std::string f = FlacFromRaw(dir, "c8", values, 8, 16, 44100, {"--lax", "-b", "32768"});
    CFlacReader r;
    ASSERT_EQ(r.Open(f.c_str(), nullptr, 0, nullptr), S_OK);
    EXPECT_GE(r.BufferBytes(), 32768u * 8 * 4);
    const std::vector<double> got = ReadAllFlac(r, 8 * 2 * 5000);
    ASSERT_EQ(got.size(), values.size());
    size_t bad = 0;
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i] != values[i] / 32768.0) ++bad;
    EXPECT_EQ(bad, 0u);
  }
}

// Frames deeper than STREAMINFO says (24-bit frames in a stream that
// declares 16) are requantised to the stream's depth with the error carried
// per channel: eight channels of constants each keep their own mean, and
// two readers decoding side by side deliver what one alone does.
TEST_F(FlacTest, DeeperFramesRequantisedPerReaderAndChannel) {
  TESTKIT_REQUIRE_TOOL("flac");
  const int32_t constants[8] = {1000000, -1000000, 123457, -5, 8388607, -8000001, 300, 77777};
  const int frames = 4096;
  std::vector<int32_t> values;
  for (int i = 0; i < frames; ++i) values.insert(values.end(), constants, constants + 8);
  std::string bytes = testkit::readFile(FlacFromRaw(dir, "deep", values, 8, 24, 44100));
  // STREAMINFO's 5 bits of depth - 1 (bit 4 in byte 20, bits 7..4 in byte 21).
  ASSERT_GE(bytes.size(), 42u);
  const int declared = 16 - 1;
  bytes[20] = static_cast<char>((bytes[20] & ~0x01) | (declared >> 4));
  bytes[21] = static_cast<char>((bytes[21] & 0x0F) | ((declared & 0x0F) << 4));
  const std::string path = (dir / "declared16.flac").string();
  testkit::writeFile(path, bytes);
  ASSERT_NE(testkit::expectTool({"metaflac", "--show-bps", path}).find("16"), std::string::npos);

  CFlacReader alone;
  ASSERT_EQ(alone.Open(path.c_str(), nullptr, 0, nullptr), S_OK);
  ReaderInfo info{};
  ASSERT_EQ(alone.GetInfo(&info, 0), S_OK);
  ASSERT_EQ(info.pcmFormat.wBitsPerSample, 16);
  ASSERT_EQ(info.pcmFormat.nChannels, 8);
  const std::vector<double> got = ReadAllFlac(alone, 8 * 2 * 512);
  ASSERT_EQ(got.size(), values.size());
  for (int c = 0; c < 8; ++c) {
    SCOPED_TRACE(c);
    double sum = 0;
    for (int i = 0; i < frames; ++i) {
      const double v = got[static_cast<size_t>(i) * 8 + c] * 32768.0;
      ASSERT_NEAR(v, constants[c] / 256.0, 4.01) << i;
      sum += v;
    }
    EXPECT_NEAR(sum / frames, std::clamp(constants[c] / 256.0, -32768.0, 32767.0), 0.01);
  }

  CFlacReader a, b;
  ASSERT_EQ(a.Open(path.c_str(), nullptr, 0, nullptr), S_OK);
  ASSERT_EQ(b.Open(path.c_str(), nullptr, 0, nullptr), S_OK);
  std::vector<int16_t> pa(8 * 256), pb(8 * 256);
  std::vector<double> fromA;
  for (int64_t frame = 0; frame < frames; frame += 256) {
    int na = static_cast<int>(pa.size() * 2), nb = na;
    ASSERT_EQ(a.Read(frame, pa.data(), &na, 0), S_OK);
    ASSERT_EQ(b.Read(frame, pb.data(), &nb, 0), S_OK);
    ASSERT_EQ(na, nb);
    ASSERT_EQ(pa, pb);
    for (int i = 0; i < na / 2; ++i) fromA.push_back(pa[i] / 32768.0);
  }
  EXPECT_EQ(fromA, got);
}

TEST_F(FlacTest, SeeksEndsAndDamage) {
  TESTKIT_REQUIRE_TOOL("flac");
  std::vector<int32_t> values(2 * 50000);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int32_t>(i % 65536) - 32768;
  const std::string f = FlacFromRaw(dir, "s", values, 2, 16, 44100);
  CFlacReader r;
  std::vector<int16_t> buf(2 * 1000);
  int n = 4000;
  EXPECT_EQ(r.Read(0, buf.data(), &n, 0), E_FAIL);  // never opened
  ASSERT_EQ(r.Open(f.c_str(), nullptr, 0, nullptr), S_OK);
  struct Step {
    int64_t frame;
    int frames;
    int wantFrames;
    int seeks;
  };
  const Step steps[] = {{0, 1000, 1000, 0},     {1000, 1000, 1000, 0}, {30000, 1000, 1000, 1},
                        {31000, 500, 500, 1},   {49500, 1000, 500, 2}, {50000, 1000, 0, 2},
                        {12345, 1000, 1000, 3}, {13345, 10, 10, 3}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.frame);
    n = s.frames * 4;
    const HRESULT hr = r.Read(s.frame, buf.data(), &n, 0);
    EXPECT_EQ(hr, s.wantFrames ? S_OK : E_FAIL);
    EXPECT_EQ(n, s.wantFrames * 4);
    EXPECT_EQ(r.SeekCount(), s.seeks);
    for (int i = 0; i < n / 2; ++i) ASSERT_EQ(buf[i], values[s.frame * 2 + i]) << i;
  }
  r.Close();

  {
    // STREAMINFO says blocks of 16 frames; the file holds blocks of 32768
    // stereo frames (128 KiB): the decode stops, the buffer is not overrun.
    std::string lying = testkit::readFile(FlacFromRaw(dir, "big", values, 2, 16, 44100,
                                                      {"--lax", "-b", "32768"}));
    lying[8] = 0;
    lying[9] = 16;
    lying[10] = 0;
    lying[11] = 16;
    const std::string path = (dir / "lying.flac").string();
    testkit::writeFile(path, lying);
    CFlacReader b;
    ASSERT_EQ(b.Open(path.c_str(), nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(b.BufferBytes(), static_cast<unsigned>(kFlacMinBufferBytes));
    std::vector<uint8_t> big(1 << 20);
    int bytes = static_cast<int>(big.size());
    EXPECT_EQ(b.Read(0, big.data(), &bytes, 0), E_FAIL);
    EXPECT_EQ(bytes, 0);
  }

  const std::string good = testkit::readFile(f);
  struct Damage {
    const char* name;
    std::string bytes;
  };
  std::string flipped = good;
  for (size_t i = 200; i < flipped.size(); i += 97) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  std::string hugeBlock = good;
  // STREAMINFO's block sizes say 16 frames: the frames do not fit.
  hugeBlock[8] = 0;
  hugeBlock[9] = 16;
  hugeBlock[10] = 0;
  hugeBlock[11] = 16;
  const Damage damages[] = {{"empty", ""},
                            {"magic only", "fLaC"},
                            {"cut in STREAMINFO", good.substr(0, 20)},
                            {"cut in frames", good.substr(0, good.size() / 3)},
                            {"flipped bytes", flipped},
                            {"block sizes too small", hugeBlock},
                            {"garbage", std::string(5000, '\x5A')}};
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    const std::string bad = (dir / "bad.flac").string();
    testkit::writeFile(bad, d.bytes);
    CFlacReader b;
    if (b.Open(bad.c_str(), nullptr, 0, nullptr) != S_OK) continue;
    ReaderInfo info{};
    if (b.GetInfo(&info, 0) != S_OK) continue;
    std::vector<uint8_t> big(1 << 20);
    int64_t frame = 0;
    for (int i = 0; i < 200; ++i) {
      int bytes = static_cast<int>(big.size());
      if (b.Read(frame, big.data(), &bytes, 0) != S_OK) break;
      ASSERT_LE(bytes, static_cast<int>(big.size()));
      frame += bytes / 4;
    }
    EXPECT_LE(frame, 50000);
  }
}

class FlacExportTest : public FormatsTest {};

TEST_F(FlacExportTest, ExportsPassFlacTestAndShowTheirFormat) {
  TESTKIT_REQUIRE_TOOL("flac");
  TESTKIT_REQUIRE_TOOL("metaflac");
  struct Case {
    int bits;
    bool floatInput;
    int rate;
  };
  const Case cases[] = {{16, false, 44100}, {24, true, 48000}, {24, false, 44100}, {16, true, 96000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits * 10 + c.floatInput);
    const std::string path = (dir / "out.flac").string();
    CFlacExport e;
    ASSERT_EQ(e.SetSettings(std::vector<int32_t>{5, 2, c.bits, c.rate, 0, 0}.data(), 24), S_OK);
    WAVEFORMATEX in = c.floatInput ? WAVEFORMATEX{3, 2, static_cast<uint32_t>(c.rate), 0, 8, 32, 0}
                                   : WAVEFORMATEX{1, 2, static_cast<uint32_t>(c.rate), 0, 4, 16, 0};
    ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
    std::vector<float> f(2000);
    std::vector<int16_t> s(2000);
    for (size_t i = 0; i < f.size(); ++i) {
      f[i] = static_cast<float>(0.5 * std::sin(0.01 * i));
      s[i] = static_cast<int16_t>(i * 31);
    }
    int written = 0;
    for (int block = 0; block < 5; ++block) {
      ASSERT_EQ(e.WriteAudio(4, 0, c.floatInput ? static_cast<const void*>(f.data()) : s.data(),
                             1000, &written, nullptr),
                S_OK);
      EXPECT_EQ(written, c.floatInput ? 8000 : 4000);
    }
    ASSERT_EQ(e.Close(nullptr), S_OK);
    testkit::expectTool({"flac", "-t", "-s", path});
    const std::string info =
        testkit::expectTool({"metaflac", "--list", "--block-type=STREAMINFO", path});
    EXPECT_NE(info.find("sample_rate: " + std::to_string(c.rate)), std::string::npos) << info;
    EXPECT_NE(info.find("channels: 2"), std::string::npos) << info;
    EXPECT_NE(info.find("bits-per-sample: " + std::to_string(c.bits)), std::string::npos) << info;
    EXPECT_NE(info.find("total samples: 5000"), std::string::npos) << info;
  }
}

TEST_F(FlacExportTest, SixteenBitsAtTwentyFourAndThirtyTwo) {
  TESTKIT_REQUIRE_TOOL("flac");
  for (int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    const std::string path = (dir / "w.flac").string(), wav = (dir / "w.wav").string();
    CFlacExport e;
    ASSERT_EQ(e.SetSettings(std::vector<int32_t>{0, 1, bits, 44100}.data(), 16), S_OK);
    WAVEFORMATEX in{1, 1, 44100, 88200, 2, 16, 0};
    ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
    const int16_t pcm[3] = {1000, -1, 32767};
    ASSERT_EQ(e.WriteAudio(4, 0, pcm, 3, nullptr, nullptr), S_OK);
    ASSERT_EQ(e.Close(nullptr), S_OK);
    testkit::expectTool({"flac", "-d", "-s", "-f", "--force-raw-format", "--endian=little",
                         "--sign=signed", path, "-o", wav});
    const std::string raw = testkit::readFile(wav);
    const int width = bits / 8;
    ASSERT_EQ(raw.size(), 3u * width);
    auto at = [&](int i) {
      int64_t v = 0;
      for (int k = width - 1; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(raw[i * width + k]);
      if (v & (int64_t{1} << (bits - 1))) v -= int64_t{1} << bits;
      return v;
    };
    EXPECT_EQ(at(0), 1000ll << (bits - 16));
    EXPECT_EQ(at(1), -1ll << (bits - 16));
    EXPECT_EQ(at(2), 32767ll << (bits - 16));
  }
}

// Writes that fail are reported: a full device at the end (the library's
// buffered writes fail when it closes the stream) and a file-size limit in
// the middle; the exporter then exports again.
TEST_F(FlacExportTest, FailedWritesAreReported) {
  TESTKIT_REQUIRE_TOOL("flac");
  const WAVEFORMATEX in{1, 2, 44100, 176400, 4, 16, 0};
  std::vector<int16_t> pcm(2 * 44100 * 3);
  uint32_t noise = 7;
  for (int16_t& v : pcm) v = static_cast<int16_t>((noise = noise * 1664525u + 1013904223u) >> 16);
  CFlacExport e;
  ASSERT_EQ(e.SetSettings(std::vector<int32_t>{5, 2, 16, 44100}.data(), 16), S_OK);
  ASSERT_EQ(e.Open("/dev/full", 0, 0, 0, &in, 0), S_OK);
  EXPECT_EQ(e.WriteAudio(4, 0, pcm.data(), 100, nullptr, nullptr), S_OK);
  EXPECT_EQ(e.Close(nullptr), E_FAIL);

  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit keep{};
  getrlimit(RLIMIT_FSIZE, &keep);
  rlimit small = keep;
  small.rlim_cur = 100000;
  setrlimit(RLIMIT_FSIZE, &small);
  const std::string limited = (dir / "limited.flac").string();
  HRESULT written = S_OK;
  if (e.Open(limited.c_str(), 0, 0, 0, &in, 0) == S_OK) {
    for (int done = 0; done < 44100 * 3 && written == S_OK; done += 4096)
      written = e.WriteAudio(4, done, pcm.data() + 2 * done, std::min(4096, 44100 * 3 - done), nullptr,
                             nullptr);
    const HRESULT closed = e.Close(nullptr);
    if (written == S_OK) written = closed;
  } else {
    written = E_FAIL;
  }
  setrlimit(RLIMIT_FSIZE, &keep);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(written, E_FAIL);

  // The same exporter writes a whole file afterwards.
  const std::string whole = (dir / "whole.flac").string();
  ASSERT_EQ(e.Open(whole.c_str(), 0, 0, 0, &in, 0), S_OK);
  ASSERT_EQ(e.WriteAudio(4, 0, pcm.data(), 44100, nullptr, nullptr), S_OK);
  ASSERT_EQ(e.Close(nullptr), S_OK);
  testkit::expectTool({"flac", "-t", "-s", whole});
}

// "Quality" and "Bits" of section "FlacExport" are written when an exporter
// goes, exported or not, and the next exporter starts from them.
TEST_F(FlacExportTest, LevelAndBitsKeptInTheSettingsFile) {
  struct OwnSettingsFile {
    explicit OwnSettingsFile(const std::filesystem::path& p) { SetMainSettingsFilePath(p); }
    ~OwnSettingsFile() { SetMainSettingsFilePath({}); }
  } own(dir.path() / "main.ini");
  {
    CFlacExport a;
    EXPECT_EQ(a.CompressionLevel(), 4);
    EXPECT_EQ(a.Bits(), 16);
  }
  EXPECT_EQ(GetIniInt("FlacExport", "Quality", -1), 4);
  EXPECT_EQ(GetIniInt("FlacExport", "Bits", -1), 16);
  {
    CFlacExport a;
    ASSERT_EQ(a.SetSettings(std::vector<int32_t>{7, 2, 24, 44100}.data(), 16), S_OK);
  }
  EXPECT_EQ(GetIniInt("FlacExport", "Quality", -1), 7);
  EXPECT_EQ(GetIniInt("FlacExport", "Bits", -1), 24);
  CFlacExport b;
  EXPECT_EQ(b.CompressionLevel(), 7);
  EXPECT_EQ(b.Bits(), 24);
}

TEST_F(FlacExportTest, SettingsPresetsDescriptionAndOwnBlocks) {
  CFlacExport a, b;
  uint8_t preset[kWaveFormatExBytes];
  PackWaveFormatEx(WAVEFORMATEX{3, 2, 44100, 352800, 8, 32, 0}, preset);
  EXPECT_EQ(a.Setup(preset, 0, 0), S_OK);
  EXPECT_EQ(a.Bits(), 24);
  EXPECT_EQ(a.Setup(nullptr, 1, 0), S_OK);  // check only: no dialog
  ASSERT_EQ(a.SetSettings(std::vector<int32_t>{3, 2, 16, 44100, 4, 0x40000}.data(), 24), S_OK);
  ExportFormatInfo fi{};
  a.GetFormatInfo(&fi, nullptr);
  EXPECT_STREQ(fi.description, "FLAC  16 Bit  Stereo ");
  EXPECT_EQ(fi.bitrateKbps, 1441);
  // b keeps its own channel mode and quality: nothing is shared.
  ASSERT_EQ(b.SetSettings(std::vector<int32_t>{8, 1, 24, 48000}.data(), 16), S_OK);
  ExportRenderOptions ra{}, rb{};
  a.GetRenderOptions(&ra);
  b.GetRenderOptions(&rb);
  EXPECT_EQ(ra.channelMode, 4);
  EXPECT_EQ(ra.renderFlags, 0x40000u);
  EXPECT_EQ(rb.channelMode, 0);
  EXPECT_EQ(rb.renderFlags, 0u);
  EXPECT_EQ(rb.sampleRate, 48000);
  void* blob = nullptr;
  int size = 0;
  b.GetSettings(&blob, &size);
  ASSERT_EQ(size, 24);
  const auto* s = static_cast<const FlacExportSettings*>(blob);
  EXPECT_EQ(s->compressionLevel, 8);
  EXPECT_EQ(s->bits, 24);
  EXPECT_EQ(s->channelMode, 0);
  EXPECT_EQ(b.SetSettings(nullptr, 24), E_POINTER);

  // The dialog opened twice starts with "Stereo" both times.
  static int opened = 0;
  static int firstRadio = -1, secondRadio = -1;
  SetFlacEncoderDialog([](FlacDialogModel* m) {
    (opened++ == 0 ? firstRadio : secondRadio) = m->channelRadio;
    m->channelRadio = 3;
    m->bitsRadio = 24;
    m->sliderPosition = 7;
    return 1;
  });
  ASSERT_EQ(a.Setup(nullptr, 0, 0x10000000), S_OK);
  ASSERT_EQ(a.Setup(nullptr, 0, 0), S_OK);
  SetFlacEncoderDialog(nullptr);
  EXPECT_EQ(firstRadio, 0);
  EXPECT_EQ(secondRadio, 0);
  EXPECT_EQ(a.Bits(), 24);
  EXPECT_EQ(a.CompressionLevel(), 7);
  EXPECT_EQ(a.EncoderSettings().channelMode, 3);
  EXPECT_EQ(a.EncoderSettings().channels, 1);
  EXPECT_EQ(ShowFlacEncoderDialog(nullptr, nullptr), 0);
}

}  // namespace

namespace {

// The quality button of the export dialogs: the choice the "Flags6" bits
// preset, the bits a pick stores and the flags it hands to the mixdown.
TEST_F(FlacExportTest, QualityChoiceThroughFlags6) {
  struct Row {
    int32_t flags6;
    int preset;
    int answer;
    int32_t storedBits;
    uint32_t qualityFlags;
  };
  const Row rows[] = {{0x1000, 0, 2, 0x2000, 0x40000},
                      {0x0, 1, 0, 0x1000, 0x10000},
                      {0x6000, 3, 1, 0x0, 0x20000},
                      {0x2000, 2, 3, 0x4000, 0x80000}};
  const int32_t keep = MainSettings.Flags6;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.flags6);
    MainSettings.Flags6 = r.flags6 | 0x80;
    EXPECT_EQ(QualityChoiceFromFlags6(MainSettings.Flags6), r.preset);
    FlacEncoderSettings s;
    FlacDialogModel m;
    FlacDialogInit(&m, &s);
    ui.queueRequesterAnswer(r.answer);
    FlacDialogQualityButton(&m);
    EXPECT_EQ(MainSettings.Flags6, r.storedBits | 0x80);
    EXPECT_EQ(s.qualityFlags, r.qualityFlags);
    // The requester opened on the preset choice.
    EXPECT_EQ(ui.records().back().kind, testkit::ScriptedUiHook::Record::Kind::Requester);
  }
  // Closed without a choice: nothing changes.
  MainSettings.Flags6 = 0x2080;
  FlacEncoderSettings s;
  s.qualityFlags = 0;
  FlacDialogModel m;
  FlacDialogInit(&m, &s);
  ui.queueRequesterAnswer(-1);
  FlacDialogQualityButton(&m);
  EXPECT_EQ(MainSettings.Flags6, 0x2080);
  EXPECT_EQ(s.qualityFlags, 0u);
  MainSettings.Flags6 = keep;
}

}  // namespace
