// The MP3 encoders and the MP3 exporter: the built-in encoder's format table
// and options logic, the encoder chain, the LAME module path, and files
// checked by mpg123, mp3val and ffprobe.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/Mp3Encoders.h"
#include "formats/Mp3Export.h"
#include "platform/media/BladeEncoder.h"
#include "tests/formats/FormatsFixture.h"
#include "tests/kit/TestKit.h"
#include "video/Id3v2Tags.h"

namespace {

using formatstest::FormatsTest;

WAVEFORMATEX pcm16(int rate, int channels, int bits = 16) {
  WAVEFORMATEX w{};
  w.wFormatTag = 1;
  w.nChannels = static_cast<uint16_t>(channels);
  w.nSamplesPerSec = static_cast<uint32_t>(rate);
  w.wBitsPerSample = static_cast<uint16_t>(bits);
  w.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  w.nAvgBytesPerSec = w.nBlockAlign * w.nSamplesPerSec;
  return w;
}

std::vector<int16_t> sine(int rate, int channels, double seconds) {
  testkit::WavSpec spec;
  spec.sampleRate = static_cast<uint32_t>(rate);
  spec.channels = static_cast<uint16_t>(channels);
  spec.frames = static_cast<uint64_t>(rate * seconds);
  std::vector<int16_t> out;
  for (double v : testkit::generateSamples(spec)) out.push_back(static_cast<int16_t>(v * 32767));
  return out;
}

// What mpg123, mp3val and ffprobe say about a file we wrote.
void checkWithTools(const std::string& path, int rate, int channels, int bitrate) {
  if (testkit::toolAvailable("mpg123")) testkit::expectTool({"mpg123", "-q", "-t", path});
  if (testkit::toolAvailable("mp3val")) {
    const std::string v = testkit::expectTool({"mp3val", path});
    std::string warnings;
    size_t at = 0;
    while ((at = v.find("WARNING", at)) != std::string::npos) {
      const size_t end = v.find('\n', at);
      const std::string line = v.substr(at, end - at);
      if (line.find("No supported tags") == std::string::npos) warnings += line + "\n";
      at = end;
    }
    EXPECT_TRUE(warnings.empty()) << path << ":\n" << v;
  }
  if (testkit::toolAvailable("ffprobe")) {
    const std::string p = testkit::expectTool({"ffprobe", "-v", "error", "-show_entries",
                                               "stream=sample_rate,channels,bit_rate", "-of",
                                               "default=nw=1", path});
    EXPECT_NE(p.find("sample_rate=" + std::to_string(rate)), std::string::npos) << p;
    EXPECT_NE(p.find("channels=" + std::to_string(channels)), std::string::npos) << p;
    if (bitrate) EXPECT_NE(p.find("bit_rate=" + std::to_string(bitrate)), std::string::npos) << p;
  }
}

TEST(Mp3FormatTable, SnapPicksRowsByPosition) {
  struct Case {
    int bitrate, rate, channels;
    int wantRate, wantChannels, wantBitrate;
  } cases[] = {
      {128000, 44100, 2, 44100, 2, 128000},  // row 34
      {128000, 44100, 1, 44100, 1, 128000},  // row 33
      {128000, 22050, 2, 32000, 1, 128000},  // row 29: first 128 kbit/s row
      {100000, 44100, 2, 44100, 2, 100000},  // no row: only the bit rate
      {96000, 48000, 0, 48000, 1, 96000},    // channels 0: first row of that rate
  };
  for (const Case& c : cases) {
    FHEncoderSettings s{};
    s.sampleRate = c.rate;
    s.channels = c.channels;
    EXPECT_EQ(SnapToFHFormat(c.bitrate, &s), 0);
    EXPECT_EQ(s.sampleRate, c.wantRate) << c.bitrate << " " << c.rate << " " << c.channels;
    EXPECT_EQ(s.channels, c.wantChannels) << c.bitrate << " " << c.rate << " " << c.channels;
    EXPECT_EQ(s.bitrate, c.wantBitrate);
  }
  int r, ch, b;
  EXPECT_EQ(GetFHFormatCount(), 49);
  ASSERT_EQ(GetFHFormat(34, &r, &ch, &b), 1);
  EXPECT_EQ(r * 10 + ch, 441002);
  EXPECT_EQ(b, 128000);
  EXPECT_EQ(GetFHFormat(49, &r, &ch, &b), 0);
  EXPECT_EQ(GetFHFormatBitrate(-1), 0);
  EXPECT_EQ(ResetFHEncoderSettings(nullptr), nullptr);
}

TEST(Mp3FormatTable, OptionsDialogListsAndResetThenCancel) {
  FHEncoderSettings s;
  ResetFHEncoderSettings(&s);
  s.sampleRate = 48000;
  CFHOptionsDlg dlg(&s, false, true);
  dlg.OnInitDialog();
  const std::vector<std::string> want = {"96 kBit, mono",     "96 kBit, stereo",  "128 kBit, mono",
                                         "128 kBit, stereo",  "160 kBit, stereo", "192 kBit, stereo",
                                         "224 kBit, stereo",  "256 kBit, stereo", "320 kBit, stereo"};
  EXPECT_EQ(dlg.formatItems, want);
  EXPECT_EQ(dlg.formatSelected, 5);  // 192 stereo, the default
  EXPECT_EQ(dlg.rateSelected, 4);
  dlg.OnRateSelected(1);  // 22050 Hz: the list follows at once
  EXPECT_EQ(s.sampleRate, 22050);
  EXPECT_EQ(dlg.formatItems.front(), "24 kBit, mono");

  // Reset and Cancel: the defaults stay, since the reset wrote them at once.
  s.bitrate = 64000;
  s.quality = 2;
  s.useVbr = 1;
  static FHEncoderSettings* seen = nullptr;
  seen = &s;
  SetFHOptionsDialogHook([](CFHOptionsDlg& d) {
    EXPECT_EQ(d.settings, seen);
    d.OnVbrClicked(false);
    d.OnReset();
    d.quality = 0;  // changed, then cancelled
    return false;
  });
  EXPECT_EQ(ShowFHOptionsDialog(nullptr, &s, 1), 1);
  SetFHOptionsDialogHook(nullptr);
  FHEncoderSettings defaults;
  ResetFHEncoderSettings(&defaults);
  EXPECT_EQ(std::memcmp(&s, &defaults, sizeof s), 0);
}

TEST(Mp3Encoders, BuiltInEncoderRefusesSourcesItCannotTake) {
  testkit::TempDir dir;
  FHEncoderSettings s;
  ResetFHEncoderSettings(&s);
  const uint8_t zero[kEncoderReservedBytes] = {};
  for (WAVEFORMATEX in : {pcm16(96000, 2), pcm16(44100, 6)}) {
    CFHMP3Encoder e;
    const std::string path = (dir / "x.mp3").string();
    EXPECT_EQ(e.BeginEncoding(path.c_str(), zero, &s, &in), 0) << in.nSamplesPerSec;
    e.FinishEncoding();
  }
  CFHMP3Encoder e;
  const WAVEFORMATEX in = pcm16(44100, 2);
  EXPECT_EQ(e.BeginEncoding(nullptr, zero, &s, &in), 0);
  EXPECT_EQ(e.EncodeBlock(nullptr, 4), 0);
}

TEST(Mp3Encoders, BuiltInFileBeginsWithTheEmptyTag) {
  testkit::TempDir dir;
  const std::string path = (dir / "b.mp3").string();
  FHEncoderSettings s;
  ResetFHEncoderSettings(&s);
  SnapToFHFormat(128000, &s);
  const uint8_t zero[kEncoderReservedBytes] = {};
  const WAVEFORMATEX in = pcm16(44100, 2);
  const std::vector<int16_t> pcm = sine(44100, 2, 2.0);
  {
    CFHMP3Encoder e;
    ASSERT_EQ(e.BeginEncoding(path.c_str(), zero, &s, &in), 1);
    // Odd block sizes, as a mixdown hands them over.
    size_t at = 0;
    for (size_t n : {4u, 4000u, 1152u * 4u, 65536u}) {
      while (at + n / 2 <= pcm.size() && n) {
        ASSERT_EQ(e.EncodeBlock(pcm.data() + at, static_cast<unsigned>(n)), 1);
        at += n / 2;
        if (n == 4 && at > 100) break;
      }
    }
    e.FinishEncoding();
  }
  const std::string bytes = testkit::readFile(path);
  ASSERT_GT(bytes.size(), 642u + 10000u);
  ID3V2Tags tags(path.c_str());
  ASSERT_TRUE(tags.HasTag());
  EXPECT_EQ(tags.GetTagTotalSize(), 642);
  EXPECT_EQ(tags.GetTrack(), "0");
  checkWithTools(path, 44100, 2, 128000);
}

TEST(Mp3Encoders, LameModulePathAndItsBitRates) {
  struct Snap {
    unsigned in;
    int out;
  } snaps[] = {{100000, 96000}, {4000, 128000}, {999999, 320000}, {8000, 8000}, {128000, 128000}};
  for (const Snap& c : snaps) {
    LameEncoderSettings s{};
    EXPECT_EQ(SnapLameBitrate(c.in, &s), 1);
    EXPECT_EQ(s.bitrate, c.out) << c.in;
  }
  EXPECT_EQ(SnapLameBitrate(1, nullptr), 0);

  LameEncoderSettings s{};
  s.sampleRate = 44100;
  s.bitrate = 160000;
  s.mode = 2;
  s.vbrMode = 2;
  s.writeVbrHeader = 1;
  s.averageBitrate = 192000;
  uint8_t rec[331];
  bool vbrHeader = false;
  BuildLameConfig(s, rec, &vbrHeader);
  auto word = [&](int o) {
    int32_t v;
    std::memcpy(&v, rec + o, 4);
    return v;
  };
  EXPECT_EQ(word(0), 256);
  EXPECT_EQ(word(8), 331);
  EXPECT_EQ(word(20), 1);  // joint stereo
  EXPECT_EQ(word(24), 160);
  EXPECT_EQ(word(32), -1);
  EXPECT_EQ(word(68), 1);
  EXPECT_EQ(word(76), 192);
  EXPECT_TRUE(vbrHeader);

  testkit::TempDir dir;
  const std::string path = (dir / "lame.mp3").string();
  const uint8_t zero[kEncoderReservedBytes] = {};
  const WAVEFORMATEX in = pcm16(44100, 2);
  LameEncoderSettings cbr{};
  cbr.sampleRate = 44100;
  SnapLameBitrate(192000, &cbr);
  cbr.mode = 1;
  {
    CLameMP3Encoder e;
    ASSERT_TRUE(CLameMP3Encoder::ModuleLoaded());
    ASSERT_EQ(e.BeginEncoding(path.c_str(), zero, &cbr, &in), 1);
    const std::vector<int16_t> pcm = sine(44100, 2, 2.0);
    ASSERT_EQ(e.EncodeBlock(pcm.data(), 1000), 1);  // less than a chunk
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    ASSERT_EQ(e.EncodeBlock(pcm.data() + 500, static_cast<unsigned>(pcm.size() * 2 - 1000)), 1);
    e.FinishEncoding();
  }
  checkWithTools(path, 44100, 2, 192000);

  // Variable bit rate with the VBR header written over the first frame.
  LameEncoderSettings vbr{};
  vbr.sampleRate = 44100;
  vbr.bitrate = 128000;
  vbr.maxBitrate = 320000;
  vbr.mode = 2;
  vbr.vbrMode = 1;
  vbr.vbrQuality = 2;
  vbr.writeVbrHeader = 1;
  const std::string vbrPath = (dir / "lame-vbr.mp3").string();
  {
    CLameMP3Encoder e;
    ASSERT_EQ(e.BeginEncoding(vbrPath.c_str(), zero, &vbr, &in), 1);
    const std::vector<int16_t> pcm = sine(44100, 2, 2.0);
    ASSERT_EQ(e.EncodeBlock(pcm.data(), static_cast<unsigned>(pcm.size() * 2)), 1);
    e.FinishEncoding();
  }
  const std::string head = testkit::readFile(vbrPath).substr(0, 64);
  EXPECT_NE(head.find("Xing"), std::string::npos);
  checkWithTools(vbrPath, 44100, 2, 0);

  // Without the library the wrapper stays usable but cannot begin.
  CLameMP3Encoder::SetLibraryName("libdoes-not-exist.so");
  {
    CLameMP3Encoder missing;
    EXPECT_FALSE(CLameMP3Encoder::ModuleLoaded());
    EXPECT_EQ(missing.BeginEncoding(path.c_str(), zero, &cbr, &in), 0);
  }
  CLameMP3Encoder::SetLibraryName(nullptr);
}

TEST(Mp3Encoders, GogoCannotBeginAndItsTables) {
  testkit::TempDir dir;
  const std::string path = (dir / "never.mp3").string();
  CGogoMP3Encoder g;
  GogoEncoderSettings s{};
  const uint8_t zero[kEncoderReservedBytes] = {};
  const WAVEFORMATEX in = pcm16(44100, 2);
  EXPECT_EQ(g.BeginEncoding(path.c_str(), zero, &s, &in), 0);
  EXPECT_EQ(g.EncodeBlock(zero, 4), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  SnapGogoBitrate(144000, &s);
  EXPECT_EQ(s.bitrate, 144000);
  SnapGogoBitrate(100000, &s);
  EXPECT_EQ(s.bitrate, 144000);
  EXPECT_STREQ(GogoErrorText(16), "bitrate is not good");
  EXPECT_STREQ(GogoErrorText(99), "unknown error code from GOGO");
}

TEST(Mp3Encoders, RingBufferGrowsAroundItsEnd) {
  CRingBufferQueue q;
  ASSERT_EQ(q.Reserve(16), 1);
  uint8_t data[32];
  for (int i = 0; i < 32; ++i) data[i] = static_cast<uint8_t>(i);
  uint8_t sink[32];
  ASSERT_EQ(q.Push(data, 12), 1);
  ASSERT_EQ(q.Pop(sink, 12), 1);  // read position 12
  ASSERT_EQ(q.Push(data, 16), 1);  // full, wrapped
  EXPECT_EQ(q.Capacity(), 16u);
  ASSERT_EQ(q.Push(data + 16, 10), 1);
  EXPECT_EQ(q.Capacity(), 32u);
  EXPECT_EQ(q.Count(), 26u);
  uint8_t out[26];
  ASSERT_EQ(q.Pop(out, 26), 1);
  EXPECT_EQ(std::memcmp(out, data, 26), 0);
  EXPECT_EQ(q.Pop(out, 5), 1);  // empty: still 1
  EXPECT_EQ(q.Push(nullptr, 3), 0);
  EXPECT_EQ(q.Reserve(0), 0);
}

class Mp3ExportTest : public FormatsTest {};

TEST_F(Mp3ExportTest, SetupPresetsAndChecks) {
  static int dialogs = 0;
  dialogs = 0;
  SetFHOptionsDialogHook([](CFHOptionsDlg& d) {
    ++dialogs;
    d.OnFormatSelected(1);  // the second row of the rate
    return true;
  });
  CMP3Export e;
  EXPECT_EQ(e.Setup(nullptr, 1, 0), 0);  // the default 128 counts as chosen
  const int p128 = 128, p400 = 400;
  EXPECT_EQ(e.Setup(&p128, 0, 0), 0);
  EXPECT_EQ(dialogs, 0);
  WAVEFORMATEX in = pcm16(44100, 2);
  e.SetInputFormat(&in, 0);
  EXPECT_EQ(e.Setup(&p400, 0, 0), 0);
  EXPECT_EQ(dialogs, 1);
  // 44100 Hz rows: the second is 44100/1/56.
  EXPECT_EQ(e.Kbps(), 56);
  EXPECT_EQ(e.ChannelMode(), 3);
  SetFHOptionsDialogHook(nullptr);

  ExportFormatInfo info;
  const uint8_t blob[12] = {0, 0, 0, 0, 1, 0, 0, 0, 128, 0, 0, 0};
  ASSERT_EQ(e.SetSettings(blob, 12), 0);
  EXPECT_EQ(e.Kbps(), 128);
  EXPECT_EQ(e.ChannelMode(), 3);  // untouched by a 12-byte blob
  const uint8_t js[16] = {0, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 1, 0, 0, 0};
  ASSERT_EQ(e.SetSettings(js, 16), 0);
  e.GetFormatInfo(&info, nullptr);
  EXPECT_STREQ(info.description, "MP3 128 kBit/s  JS");
  EXPECT_EQ(e.SetSettings(nullptr, 4), E_POINTER);
  void* b = nullptr;
  int size = 0;
  ASSERT_EQ(e.GetSettings(&b, &size), 0);
  EXPECT_EQ(size, 24);
}

TEST_F(Mp3ExportTest, WideInputIsRefusedBeforeAnyFile) {
  CMP3Export e;
  const std::string path = (dir / "wide.mp3").string();
  const WAVEFORMATEX in = pcm16(44100, 2, 24);
  EXPECT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), E_INVALIDARG);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(e.Open(path.c_str(), 0, 0, 0, nullptr, 0), E_FAIL);
  EXPECT_EQ(e.Close(nullptr), E_FAIL);
}

TEST_F(Mp3ExportTest, ExportsPassTheOutsideTools) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  struct Case {
    const char* name;
    int rate, channels, kbps;
    bool vbr;
    int wantEncoder, wantRate, wantChannels, wantBitrate;
  } cases[] = {
      {"cbr", 44100, 2, 192, false, 1, 44100, 2, 192000},
      {"vbr", 44100, 2, 128, true, 1, 44100, 2, 0},
      {"mono", 44100, 1, 64, false, 1, 44100, 1, 64000},
      {"22k mono", 22050, 1, 48, false, 1, 22050, 1, 48000},
      {"22k", 22050, 2, 128, false, 2, 22050, 2, 128000},  // no table row: LAME
  };
  const int loadsBefore = plat::BladeEncModuleLoads();
  for (const Case& c : cases) {
    CMP3Export e;
    const int preset = c.kbps;
    ASSERT_EQ(e.Setup(&preset, 0, 0), 0);
    const WAVEFORMATEX in = pcm16(c.rate, c.channels);
    e.SetInputFormat(&in, 0);
    e.EncoderSettings().useVbr = c.vbr ? 1 : 0;
    e.EncoderSettings().vbrQuality = 80;
    const std::string path = (dir / (std::string(c.name) + ".mp3")).string();
    ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), 0) << c.name;
    EXPECT_EQ(e.ActiveEncoder(), c.wantEncoder) << c.name;
    if (c.wantEncoder == 1) EXPECT_EQ(plat::BladeEncModuleLoads(), loadsBefore) << c.name;
    const std::vector<int16_t> pcm = sine(c.rate, c.channels, 1.5);
    const int frames = static_cast<int>(pcm.size()) / c.channels;
    for (int at = 0; at < frames; at += 1000) {
      int written = 0;
      const int n = std::min(1000, frames - at);
      ASSERT_EQ(e.WriteAudio(kExportStreamAudio, at, pcm.data() + at * c.channels, n, &written,
                             nullptr),
                0);
      EXPECT_EQ(written, n * c.channels * 2);
    }
    ASSERT_EQ(e.Close(nullptr), 0);
    checkWithTools(path, c.wantRate, c.wantChannels, c.wantBitrate);
  }
}

// One exporter opened at one rate and then another: the output follows
// each input, and a second exporter keeps settings of its own.
TEST_F(Mp3ExportTest, ReopenedAtAnotherRateAndSettingsPerExporter) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  CMP3Export e, other;
  const int preset = 48;  // a mono row at both rates
  ASSERT_EQ(e.Setup(&preset, 0, 0), 0);
  const int otherQuality = other.EncoderSettings().quality;
  e.EncoderSettings().quality = (otherQuality + 1) % 3;
  EXPECT_EQ(other.EncoderSettings().quality, otherQuality);
  const std::vector<int16_t> pcm = sine(44100, 1, 0.5);
  for (int rate : {22050, 44100}) {
    const WAVEFORMATEX in = pcm16(rate, 1);
    e.SetInputFormat(&in, 0);
    const std::string path = (dir / ("r" + std::to_string(rate) + ".mp3")).string();
    ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), 0);
    EXPECT_EQ(e.ActiveEncoder(), 1);
    int written = 0;
    ASSERT_EQ(e.WriteAudio(kExportStreamAudio, 0, pcm.data(), static_cast<int>(pcm.size()),
                           &written, nullptr),
              0);
    ASSERT_EQ(e.Close(nullptr), 0);
    checkWithTools(path, rate, 1, 48000);
  }
}

TEST_F(Mp3ExportTest, FailedEncodeIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  CMP3Export e;
  const int preset = 320;
  e.Setup(&preset, 0, 0);
  const WAVEFORMATEX in = pcm16(44100, 2);
  e.SetInputFormat(&in, 0);
  ASSERT_EQ(e.Open("/dev/full", 0, 0, 0, &in, 0), 0);
  const std::vector<int16_t> pcm = sine(44100, 2, 1.0);
  HRESULT last = 0;
  int written = 1;
  for (int at = 0; at < 44100 && last == 0; at += 4410)
    last = e.WriteAudio(kExportStreamAudio, at, pcm.data() + at * 2, 4410, &written, nullptr);
  EXPECT_EQ(last, E_FAIL);
  EXPECT_EQ(written, 0);
  e.Close(nullptr);
}

TEST_F(Mp3ExportTest, RegisteredForKindOne) {
  RegisterMp3Exporter();
  VideoExport2* e = CreateVideoExport(kExportMp3);
  EXPECT_NE(dynamic_cast<CMP3Export*>(e), nullptr);
  delete e;
}

}  // namespace
