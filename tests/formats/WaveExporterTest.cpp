// The wave exporter: direct PCM files at 24 and 32 bits and codec-mode
// files, read back by ffprobe and sox; RF64 past the limit, split parts
// with "NoRF64", the part limit, the preset rules and every codec through a
// scripted chooser.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/RiffFile.h"
#include "core/SettingsSwitches.h"
#include "formats/WaveExporter.h"
#include "formats/WaveReader.h"
#include "tests/formats/FileSizeLimit.h"
#include "tests/formats/FormatsFixture.h"
#include "tests/formats/WaveFileChecks.h"

using namespace formatstest;

namespace {

constexpr int kSwitchNoRF64 = 144;

WAVEFORMATEX Input(int bits, int channels, int rate = 44100) {
  WAVEFORMATEX w{};
  w.wFormatTag = bits == 32 ? 3 : 1;
  w.nChannels = static_cast<uint16_t>(channels);
  w.nSamplesPerSec = static_cast<uint32_t>(rate);
  w.wBitsPerSample = static_cast<uint16_t>(bits);
  w.nBlockAlign = static_cast<uint16_t>(bits / 8 * channels);
  w.nAvgBytesPerSec = w.nSamplesPerSec * w.nBlockAlign;
  return w;
}

std::vector<uint8_t> Preset(int tag, int bits, int channels, int rate = 44100) {
  WAVEFORMATEX w = Input(bits, channels, rate);
  w.wFormatTag = static_cast<uint16_t>(tag);
  std::vector<uint8_t> b(18);
  PackWaveFormatEx(w, b.data());
  return b;
}

// A tone as the input format wants it: 16-bit values or floats.
std::vector<uint8_t> ToneBlock(const WAVEFORMATEX& in, int frames, int64_t first = 0) {
  std::vector<uint8_t> out(static_cast<size_t>(frames) * in.nBlockAlign);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < in.nChannels; ++c) {
      const double x =
          0.4 * std::sin(2 * M_PI * 440.0 * (c + 1) * double(first + i) / in.nSamplesPerSec);
      const size_t at = (static_cast<size_t>(i) * in.nChannels + c) * (in.wBitsPerSample / 8);
      if (in.wBitsPerSample == 16) {
        const auto v = static_cast<int16_t>(std::lround(x * 32767));
        std::memcpy(&out[at], &v, 2);
      } else {
        const auto v = static_cast<float>(x);
        std::memcpy(&out[at], &v, 4);
      }
    }
  return out;
}

// Writes `frames` frames in blocks of 4096 and closes.
void Export(CACMExport& e, const WAVEFORMATEX& in, int frames) {
  for (int done = 0; done < frames; done += 4096) {
    const int n = std::min(4096, frames - done);
    const auto block = ToneBlock(in, n, done);
    int bytes = 0;
    ASSERT_EQ(e.WriteAudio(4, done, block.data(), n, &bytes, nullptr), S_OK);
    EXPECT_EQ(bytes, n * in.nBlockAlign);
  }
  EXPECT_EQ(e.Close(nullptr), S_OK);
}

class WaveExporter : public FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    // Switches answer only once loaded: load the built-in defaults.
    LoadIniSwitches((dir / "none.ini").c_str());
    LoadIniTypedSettings((dir / "none.ini").c_str());
  }
  void TearDown() override {
    ResetIniSwitches();
    CACMExport::SetPartBytesForTesting(0);
    CACMExport::SetFinishExtraBytesForTesting(0);
    SetAcmChooserHook(nullptr);
    FormatsTest::TearDown();
  }
};

TEST_F(WaveExporter, DirectPcmAt24And32BitsIsOneFileThatSoxAndFfprobeRead) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  TESTKIT_REQUIRE_TOOL("soxi");
  struct Case {
    int targetBits, channels, inputBits;
  } cases[] = {{24, 2, 16}, {24, 1, 32}, {32, 2, 32}, {32, 1, 16}};
  static plat::CodecFormat chosen;
  SetAcmChooserHook([](AcmChooserChoice* c, const WAVEFORMATEX&, unsigned) {
    c->target = chosen;
    return 1;
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.targetBits * 10 + c.channels);
    CACMExport e;
    if (c.targetBits == 24) {
      const auto preset = Preset(1, 24, c.channels);
      ASSERT_EQ(e.Setup(preset.data(), 0, 0), S_OK);
    } else {
      // 32-bit integer PCM comes only from the chooser's uncompressed entry.
      chosen = plat::CodecFormat::fromBytes(Preset(1, 32, c.channels).data(), 18);
      ASSERT_EQ(e.Setup(nullptr, 0, 0), 1);
    }
    const std::string path =
        (dir / ("d" + std::to_string(c.targetBits) + "_" + std::to_string(c.channels) + ".wav"))
            .string();
    const WAVEFORMATEX in = Input(c.inputBits, c.channels);
    ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
    EXPECT_TRUE(e.DirectFileMode());
    Export(e, in, 10001);
    const WaveFileFacts f = ReadWaveFacts(path);
    EXPECT_EQ(f.form, "RIFF");
    EXPECT_EQ(f.bits, c.targetBits);
    EXPECT_EQ(f.channels, c.channels);
    EXPECT_EQ(f.dataBytes, int64_t{10001} * c.channels * c.targetBits / 8);
    EXPECT_EQ(SoxSamples(path), 10001);
    EXPECT_EQ(FfprobeField(path, "bits_per_sample"), std::to_string(c.targetBits));
    // The tone's peak survives the conversion.
    EXPECT_NEAR(SoxMaxAmplitude(path), 0.4, 0.01);
  }
}

TEST_F(WaveExporter, AnOddDataSizeGetsAPadByteOutsideTheDataSize) {
  CACMExport e;
  const auto preset = Preset(1, 24, 1);
  ASSERT_EQ(e.Setup(preset.data(), 0, 0), S_OK);
  const std::string path = (dir / "odd.wav").string();
  const WAVEFORMATEX in = Input(16, 1);
  ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
  Export(e, in, 3);
  const WaveFileFacts f = ReadWaveFacts(path);
  EXPECT_EQ(f.dataBytes, 9);
  EXPECT_EQ(f.fileBytes, f.dataOffset + 10);
  EXPECT_EQ(f.riffBytes, f.fileBytes - 8);
}

// The last bytes of a file meet a full disk at Close: the codec's tail, the
// pad byte after odd data in the direct file and in the mmio file. Close
// fails, yet closes every handle, and the next export to the same name
// succeeds with a file sox reads.
TEST_F(WaveExporter, CloseFailsWhenTheFileCannotBeFinished) {
  TESTKIT_REQUIRE_TOOL("soxi");
  struct Case {
    const char* name;
    uint16_t tag;
    bool noRf64;
    int frames;
    bool direct;
  } cases[] = {
      {"direct 24-bit, odd data", 1, false, 1001, true},
      {"mmio 24-bit, odd data", 1, true, 1001, false},
      {"IMA ADPCM, a tail in the codec", plat::kWaveTagImaAdpcm, false, 5000, false},
  };
  static AcmChooserChoice scripted;
  SetAcmChooserHook([](AcmChooserChoice* c, const WAVEFORMATEX&, unsigned) {
    *c = scripted;
    return 1;
  });
  const WAVEFORMATEX in = Input(16, 1);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetIniValue(kSwitchNoRF64, c.noRf64 ? 1 : 0);
    CACMExport e;
    if (c.tag == 1) {
      const auto preset = Preset(1, 24, 1);
      ASSERT_EQ(e.Setup(preset.data(), 0, 0), S_OK);
    } else {
      scripted = {};
      scripted.target.tag = c.tag;
      ASSERT_TRUE(plat::suggestCodecFormat(
          0, plat::CodecFormat::fromBytes(Preset(1, 16, 1).data(), 16), &scripted.target));
      scripted.codecDriver = plat::findCodecDriverForTag(c.tag);
      ASSERT_EQ(e.Setup(nullptr, 0, 0), S_OK);
    }
    const auto path = dir / ("unfinished" + std::to_string(n++) + ".wav");
    const int32_t handles = OpenMmioHandleCount();
    for (int attempt = 0; attempt < 2; ++attempt) {
      const bool full = attempt == 0;
      SCOPED_TRACE(full ? "disk full at Close" : "room on the disk");
      ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
      EXPECT_EQ(e.DirectFileMode(), c.direct);
      const auto block = ToneBlock(in, c.frames);
      int bytes = 0;
      ASSERT_EQ(e.WriteAudio(4, 0, block.data(), c.frames, &bytes, nullptr), S_OK);
      if (full) {
        // The data is written; nothing more fits.
        FileSizeLimit limit(path);
        EXPECT_EQ(e.Close(nullptr), E_FAIL);
      } else {
        EXPECT_EQ(e.Close(nullptr), S_OK);
      }
      EXPECT_EQ(OpenMmioHandleCount(), handles);
    }
    EXPECT_EQ(testkit::runTool({"soxi", "-s", path.string()}).exitCode, 0);
    if (c.tag == 1) {
      EXPECT_EQ(SoxSamples(path.string()), c.frames);
    }
  }
}

TEST_F(WaveExporter, AnEmptyExportStillGetsAFinishedHeader) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  CACMExport e;
  const auto preset = Preset(1, 24, 2);
  ASSERT_EQ(e.Setup(preset.data(), 0, 0), S_OK);
  const std::string path = (dir / "empty.wav").string();
  const WAVEFORMATEX in = Input(16, 2);
  ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
  ASSERT_EQ(e.Close(nullptr), S_OK);
  const WaveFileFacts f = ReadWaveFacts(path);
  EXPECT_EQ(f.form, "RIFF");
  EXPECT_EQ(f.dataBytes, 0);
  EXPECT_EQ(f.riffBytes, f.fileBytes - 8);
  EXPECT_EQ(FfprobeField(path, "channels"), "2");
}

TEST_F(WaveExporter, PastTheRiffLimitTheDirectFileBecomesRf64) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  CACMExport::SetFinishExtraBytesForTesting(int64_t{3} << 30);
  CACMExport e;
  const auto preset = Preset(1, 24, 2);
  ASSERT_EQ(e.Setup(preset.data(), 0, 0), S_OK);
  const std::string path = (dir / "big.wav").string();
  const WAVEFORMATEX in = Input(32, 2);
  ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
  Export(e, in, 5000);
  const WaveFileFacts f = ReadWaveFacts(path);
  EXPECT_EQ(f.form, "RF64");
  EXPECT_TRUE(f.hasDs64);
  EXPECT_EQ(f.ds64DataBytes, 5000 * 6 + (int64_t{3} << 30));
  EXPECT_EQ(FfprobeField(path, "codec_name"), "pcm_s24le");
}

TEST_F(WaveExporter, WithNoRf64TheDataIsSplitIntoCompletePartsAtThePartSize) {
  TESTKIT_REQUIRE_TOOL("soxi");
  TESTKIT_REQUIRE_TOOL("ffprobe");
  SetIniValue(kSwitchNoRF64, 1);
  constexpr int64_t kPart = 60000;  // a multiple of every block align
  CACMExport::SetPartBytesForTesting(kPart);
  CACMExport e;
  const auto preset = Preset(1, 24, 2);
  ASSERT_EQ(e.Setup(preset.data(), 0, 0), S_OK);
  const std::string path = (dir / "split.wav").string();
  const WAVEFORMATEX in = Input(16, 2);
  ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
  EXPECT_FALSE(e.DirectFileMode());
  const int frames = 25000;  // 150,000 bytes: two full parts and half of a third
  Export(e, in, frames);
  const std::string names[] = {path, (dir / "split.W01").string(), (dir / "split.W02").string()};
  int64_t total = 0;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const WaveFileFacts f = ReadWaveFacts(names[i]);
    EXPECT_EQ(f.form, "RIFF");
    EXPECT_EQ(f.bits, 24);
    EXPECT_EQ(f.dataBytes, i < 2 ? kPart : 150000 - 2 * kPart);
    EXPECT_EQ(SoxSamples(names[i]), f.dataBytes / 6);
    EXPECT_FALSE(FfprobeField(names[i], "codec_name").empty());
    total += f.dataBytes;
  }
  EXPECT_EQ(total, 150000);
  EXPECT_FALSE(std::filesystem::exists(dir / "split.W03"));
  // The bytes on both sides of the first cut are the tone's frames 9999 and 10000.
  const auto whole = ToneBlock(in, 2, 9999);
  std::vector<int16_t> v(4);
  std::memcpy(v.data(), whole.data(), 8);
  const std::string p0 = testkit::readFile(names[0]), p1 = testkit::readFile(names[1]);
  const auto d0 = ReadWaveFacts(names[0]).dataOffset, d1 = ReadWaveFacts(names[1]).dataOffset;
  auto top16 = [](const std::string& s, int64_t at) {
    return static_cast<int16_t>(static_cast<uint8_t>(s[at + 1]) | static_cast<uint8_t>(s[at + 2])
                                                                      << 8);
  };
  EXPECT_EQ(top16(p0, d0 + kPart - 6), v[0]);
  EXPECT_EQ(top16(p1, d1), v[2]);
}

TEST_F(WaveExporter, AWriteBeyondTheSixthPartFails) {
  SetIniValue(kSwitchNoRF64, 1);
  CACMExport::SetPartBytesForTesting(6000);
  CACMExport e;
  const auto preset = Preset(1, 24, 1);
  ASSERT_EQ(e.Setup(preset.data(), 0, 0), S_OK);
  const std::string path = (dir / "six.wav").string();
  const WAVEFORMATEX in = Input(16, 1);
  ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
  const auto block = ToneBlock(in, 2000);
  int bytes = 0;
  // Six parts hold 12,000 frames; frame 12,000 would open a seventh.
  ASSERT_EQ(e.WriteAudio(4, 10000, block.data(), 2000, &bytes, nullptr), S_OK);
  EXPECT_EQ(e.WriteAudio(4, 12000, block.data(), 2000, &bytes, nullptr), E_FAIL);
  e.Close(nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir / "six.W05"));
  EXPECT_FALSE(std::filesystem::exists(dir / "six.W06"));
}

TEST_F(WaveExporter, PresetRulesAndRefusedInput) {
  struct Case {
    int tag, bits;
    int wantTag, wantBits;
  } cases[] = {{1, 32, 1, 16}, {3, 32, 1, 16}, {1, 24, 1, 24}, {1, 8, 1, 8}};
  for (const auto& c : cases) {
    CACMExport e;
    const auto preset = Preset(c.tag, c.bits, 2);
    ASSERT_EQ(e.Setup(preset.data(), 0, 0), S_OK);
    EXPECT_EQ(e.TargetFormat().tag, c.wantTag);
    EXPECT_EQ(e.TargetFormat().bits, c.wantBits);
  }
  // 24-bit input for a 24-bit target is refused.
  CACMExport e;
  const auto preset = Preset(1, 24, 2);
  ASSERT_EQ(e.Setup(preset.data(), 0, 0), S_OK);
  const std::string path = (dir / "refused.wav").string();
  WAVEFORMATEX in = Input(16, 2);
  in.wBitsPerSample = 24;
  in.nBlockAlign = 6;
  EXPECT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), E_INVALIDARG);
  e.Close(nullptr);
  // Without a chooser, or when it is cancelled, Setup fails.
  CACMExport none;
  EXPECT_EQ(none.Setup(nullptr, 0, 0), E_FAIL);
  SetAcmChooserHook([](AcmChooserChoice*, const WAVEFORMATEX&, unsigned) { return 0; });
  EXPECT_EQ(none.Setup(nullptr, 0, 0), E_FAIL);
  EXPECT_EQ(none.Setup(nullptr, 1, 0), S_OK);  // the check only
}

TEST_F(WaveExporter, EveryCodecThroughTheChooserWritesAFileTheToolsDecode) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  TESTKIT_REQUIRE_TOOL("soxi");
  struct Case {
    uint16_t tag;
    int rate, channels;
    const char* ffprobeName;
    bool soxReads;
  } cases[] = {
      {plat::kWaveTagImaAdpcm, 44100, 2, "adpcm_ima_wav", true},
      {plat::kWaveTagMsAdpcm, 22050, 1, "adpcm_ms", true},
      {plat::kWaveTagGsm610, 8000, 1, "gsm_ms", true},
      {plat::kWaveTagALaw, 11025, 2, "pcm_alaw", true},
      {plat::kWaveTagMuLaw, 8000, 1, "pcm_mulaw", true},
      {plat::kWaveTagMpegLayer3, 44100, 2, "mp3", false},
  };
  static AcmChooserChoice scripted;
  SetAcmChooserHook([](AcmChooserChoice* c, const WAVEFORMATEX&, unsigned) {
    *c = scripted;
    return 1;
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ffprobeName);
    scripted = {};
    scripted.target.tag = c.tag;
    WAVEFORMATEX shape = Input(16, c.channels, c.rate);
    ASSERT_TRUE(plat::suggestCodecFormat(
        0, plat::CodecFormat::fromBytes(Preset(1, 16, c.channels, c.rate).data(), 16),
        &scripted.target));
    scripted.codecDriver = plat::findCodecDriverForTag(c.tag);
    CACMExport e;
    // The mix comes at 44100 stereo: a codec of another shape gets the
    // converter stage first.
    ASSERT_EQ(e.Setup(nullptr, 0, 0), S_OK);
    ExportFormatInfo info{};
    e.GetFormatInfo(&info, nullptr);
    EXPECT_EQ(info.validMask, 0x60u);
    EXPECT_NE(std::string(info.description).find("kbs"), std::string::npos);
    const std::string path = (dir / (std::string(c.ffprobeName) + ".wav")).string();
    const WAVEFORMATEX in = Input(16, 2, 44100);
    (void)shape;
    ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
    Export(e, in, 44100);
    const WaveFileFacts f = ReadWaveFacts(path);
    EXPECT_EQ(f.tag, c.tag);
    EXPECT_TRUE(f.hasFact);
    EXPECT_NEAR(static_cast<double>(f.factFrames), c.rate, c.rate * 0.02);
    EXPECT_EQ(FfprobeField(path, "codec_name"), c.ffprobeName);
    EXPECT_EQ(FfprobeField(path, "sample_rate"), std::to_string(c.rate));
    EXPECT_EQ(testkit::runTool({"ffmpeg", "-v", "error", "-xerror", "-i", path, "-f", "null", "-"})
                  .exitCode,
              0);
    if (c.soxReads) {
      EXPECT_NEAR(static_cast<double>(SoxSamples(path)), c.rate, c.rate * 0.03);
    }
    // Our own reader decodes what we wrote, whatever reserve the header keeps.
    CACMReader r(0);
    ASSERT_EQ(r.Open(path.c_str(), nullptr, 0, nullptr), S_OK);
    EXPECT_FALSE(r.Native());
    ReaderInfo rinfo{};
    ASSERT_EQ(r.GetInfo(&rinfo, 0), S_OK);
    EXPECT_EQ(rinfo.pcmFormat.nChannels, c.channels);
    EXPECT_EQ(static_cast<int>(rinfo.pcmFormat.nSamplesPerSec), c.rate);
    EXPECT_NEAR(static_cast<double>(rinfo.lengthFrames), c.rate, c.rate * 0.06);
  }
}

TEST_F(WaveExporter, SettingsBlockCarriesTheTargetAndTheDrivers) {
  static AcmChooserChoice scripted;
  scripted.target.tag = plat::kWaveTagImaAdpcm;
  ASSERT_TRUE(plat::suggestCodecFormat(0, plat::CodecFormat::fromBytes(Preset(1, 16, 2).data(), 16),
                                       &scripted.target));
  scripted.codecDriver = plat::findCodecDriverForTag(plat::kWaveTagImaAdpcm);
  SetAcmChooserHook([](AcmChooserChoice* c, const WAVEFORMATEX&, unsigned) {
    *c = scripted;
    return 1;
  });
  CACMExport a;
  ASSERT_EQ(a.Setup(nullptr, 0, 0), S_OK);
  void* blob = nullptr;
  int size = 0;
  ASSERT_EQ(a.GetSettings(&blob, &size), S_OK);
  ASSERT_EQ(size, 292);
  const std::vector<uint8_t> saved(static_cast<uint8_t*>(blob), static_cast<uint8_t*>(blob) + size);
  EXPECT_EQ(GetLE32(saved.data() + 276), scripted.codecDriver);
  EXPECT_EQ(GetLE32(saved.data() + 280), plat::findCodecDriverByName("MS-PCM"));
  CACMExport b;
  EXPECT_EQ(b.SetSettings(nullptr, 10), E_POINTER);
  ASSERT_EQ(b.SetSettings(saved.data(), static_cast<unsigned>(saved.size())), S_OK);
  EXPECT_EQ(b.TargetFormat().tag, plat::kWaveTagImaAdpcm);
  EXPECT_EQ(b.TargetFormat().extra, scripted.target.extra);
  ExportFormatInfo info{};
  b.GetFormatInfo(&info, nullptr);
  EXPECT_EQ(std::string(info.description).rfind("IMA ADPCM  ", 0), 0u);
}

}  // namespace
