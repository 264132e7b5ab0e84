// The mixdown into exporters: BouncingIntern with the wave exporter in its
// PCM and codec modes, the export driver rendering through the mixdown and
// the track bounce's files through an exporter, read back by ffprobe and
// soxi; an abort keeps the old target.
#include "record/BouncingExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

#include "core/Lists.h"
#include "core/WaveMetadata.h"
#include "formats/CdMarkerQueries.h"
#include "formats/AiffFile.h"
#include "formats/ExportDriver.h"
#include "formats/ExportTags.h"
#include "formats/FormatsHooks.h"
#include "formats/SoundFileImport.h"
#include "formats/WaveExporter.h"
#include "formats/WaveReader.h"
#include "record/Bouncing.h"
#include "record/BounceWrappers.h"
#include "record/BouncingHandOff.h"
#include "platform/media/AudioFileEncoder.h"
#include "tests/formats/FileSizeLimit.h"
#include "tests/formats/WaveFileChecks.h"
#include "tests/record/TrackBounceSupport.h"

using namespace bouncetest;

namespace {

std::vector<uint8_t> PcmPreset(int bits, int channels, int rate) {
  WAVEFORMATEX w{};
  w.wFormatTag = 1;
  w.nChannels = static_cast<uint16_t>(channels);
  w.nSamplesPerSec = static_cast<uint32_t>(rate);
  w.wBitsPerSample = static_cast<uint16_t>(bits);
  w.nBlockAlign = static_cast<uint16_t>(bits / 8 * channels);
  w.nAvgBytesPerSec = w.nSamplesPerSec * w.nBlockAlign;
  std::vector<uint8_t> b(kWaveFormatExBytes);
  PackWaveFormatEx(w, b.data());
  return b;
}

AcmChooserChoice g_choice;

// A wave exporter set up for `tag` (1: PCM of `bits`) at `rate`.
CACMExport* MakeWaveExporter(int tag, int bits, int channels, int rate) {
  auto* e = new CACMExport;
  if (tag == 1) {
    const auto preset = PcmPreset(bits, channels, rate);
    EXPECT_EQ(e->Setup(preset.data(), 0, 0), S_OK);
    return e;
  }
  g_choice = {};
  g_choice.target.tag = static_cast<uint16_t>(tag);
  EXPECT_TRUE(plat::suggestCodecFormat(
      0, plat::CodecFormat::fromBytes(PcmPreset(16, channels, rate).data(), 16), &g_choice.target));
  g_choice.codecDriver = plat::findCodecDriverForTag(static_cast<uint16_t>(tag));
  SetAcmChooserHook([](AcmChooserChoice* c, const WAVEFORMATEX&, unsigned) {
    *c = g_choice;
    return 1;
  });
  EXPECT_EQ(e->Setup(nullptr, 0, 0), S_OK);
  SetAcmChooserHook(nullptr);
  return e;
}

// The 16-bit values of a PCM file's data chunk (24-bit values cut to 16).
std::vector<int> Values16(const fs::path& p, int bytesPerValue) {
  const std::string d = DataChunk(p);
  std::vector<int> out;
  for (size_t at = 0; at + bytesPerValue <= d.size(); at += bytesPerValue) {
    const auto* b = reinterpret_cast<const uint8_t*>(d.data() + at);
    const int hi = static_cast<int8_t>(b[bytesPerValue - 1]);
    out.push_back(hi * 256 + b[bytesPerValue - 2]);
  }
  return out;
}

std::vector<std::string> Leftovers(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n.find(".bounce-") != std::string::npos) out.push_back(n);
  }
  return out;
}

class BounceIntoExporter : public TrackBounceTest {
 protected:
  void SetUp() override {
    TrackBounceTest::SetUp();
    // The results are reopened through the readers, as in the program.
    InstallFormatsHooks();
  }
  void TearDown() override {
    exportDriverHooks().renderIntoExporter = nullptr;
    SetAcmChooserHook(nullptr);
    TrackBounceTest::TearDown();
  }
  ProjektInfo* bounce(const std::string& name, VideoExport2* exporter, int floatMix,
                      unsigned flags = 0, int channelMode = 0) {
    const std::string path = (dir / name).string();
    ProjektInfo* r = BouncingIntern(arrangement->vip, 0, 0, 1, 0, floatMix, path.c_str(), 0,
                                    exporter, 0, nullptr, channelMode, flags, 0, -1, nullptr,
                                    nullptr);
    if (r) results.push_back(r);
    return r;
  }
};

TEST_F(BounceIntoExporter, PcmAndCodecExportsAreCompleteFilesReopenedAsTheResult) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  TESTKIT_REQUIRE_TOOL("soxi");
  auto& a = song({"Guitar", "Bass"}, 6000);
  const int rate = a.vip->pi_SampleRate;
  a.vip->pi_RangeInfo.ri_Left = 500;
  a.vip->pi_RangeInfo.ri_Right = 7500;
  // The plain 16-bit bounce the exports are compared with.
  ProjektInfo* plain = bounce("plain.wav", nullptr, 0);
  ASSERT_NE(plain, nullptr);
  const std::vector<int> reference = Values16(dir / "plain.wav", 2);
  ASSERT_EQ(reference.size(), 2u * 7000);
  struct Row {
    const char* name;
    int tag, bits, channelMode, floatMix;
    const char* codec;
  } rows[] = {
      // 24-bit PCM takes the float mix through the mixdown's writer.
      {"pcm24.wav", 1, 24, 0, 1, "pcm_s24le"},
      // A codec takes no floats: the float request falls back to 16 bits.
      {"ima.wav", plat::kWaveTagImaAdpcm, 4, 0, 1, "adpcm_ima_wav"},
      {"mono24.wav", 1, 24, 3, 0, "pcm_s24le"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int channels = r.channelMode ? 1 : 2;
    std::unique_ptr<CACMExport> e(MakeWaveExporter(r.tag, r.bits, channels, rate));
    ProjektInfo* result = bounce(r.name, e.get(), r.floatMix, 0, r.channelMode);
    const fs::path file = dir / r.name;
    EXPECT_EQ(formatstest::FfprobeField(file.string(), "codec_name"), r.codec);
    EXPECT_EQ(formatstest::FfprobeField(file.string(), "channels"), std::to_string(channels));
    // A codec's own rate is converted to by the exporter.
    EXPECT_EQ(formatstest::FfprobeField(file.string(), "sample_rate"),
              std::to_string(e->TargetFormat().rate));
    if (r.tag == 1) {
      EXPECT_EQ(static_cast<int>(e->TargetFormat().rate), rate);
      // The reopened export is the result, as long as the range. (The
      // program's loader does not open codec wave files yet.)
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(result->pi_Length, 7000);
      EXPECT_EQ(Soxi("-s", file), "7000");
      EXPECT_EQ(Soxi("-b", file), "24");
      // Every value arrived (the staged bytes were flushed before the
      // header was written) and matches the 16-bit bounce to dither.
      const std::vector<int> got = Values16(file, 3);
      ASSERT_EQ(got.size(), 7000u * channels);
      int worst = 0;
      for (size_t i = 0; i < got.size(); ++i) {
        const int want = channels == 2 ? reference[i]
                                       : (reference[2 * i] + reference[2 * i + 1]) / 2;
        worst = std::max(worst, std::abs(got[i] - want));
      }
      EXPECT_LE(worst, 2);
    } else {
      EXPECT_EQ(testkit::runTool({"ffmpeg", "-v", "error", "-xerror", "-i", file.string(), "-f",
                                  "null", "-"})
                    .exitCode,
                0);
      const std::string duration = formatstest::FfprobeField(file.string(), "duration");
      EXPECT_NEAR(std::atof(duration.c_str()), 7000.0 / rate, 0.03);
    }
  }
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST_F(BounceIntoExporter, AnAbortedOrRefusedExportKeepsTheOldTargetAndLeavesNoFile) {
  auto& a = song({"Guitar"}, 150000, 400000);
  const int rate = a.vip->pi_SampleRate;
  a.vip->pi_RangeInfo.ri_Left = 0;
  a.vip->pi_RangeInfo.ri_Right = 150000;
  const fs::path target = dir / "Mix.wav";
  testkit::writeFile(target.string(), "the old mix");
  {
    // Escape confirmed at half way.
    EscapeAtHalf ui;
    ui.queueRequesterAnswer(0);  // "&Abbrechen"
    SetAppForegroundFlag(true);
    std::unique_ptr<CACMExport> e(MakeWaveExporter(1, 24, 2, rate));
    EXPECT_EQ(bounce("Mix.wav", e.get(), 1), nullptr);
    EXPECT_TRUE(ui.pressed);
    SetAppForegroundFlag(false);
  }
  EXPECT_TRUE(ReadAll(target) == "the old mix");
  EXPECT_TRUE(Leftovers(dir.path()).empty());
  {
    // An exporter that cannot open the file: message 1059.
    testkit::ScriptedUiHook ui;
    std::unique_ptr<CACMExport> e(MakeWaveExporter(1, 24, 2, rate));
    const std::string missing = (dir / "no-such-folder" / "Mix.wav").string();
    EXPECT_EQ(BouncingIntern(a.vip, 0, 0, 1, 0, 1, missing.c_str(), 0, e.get(), 0, nullptr, 0, 0,
                             0, -1, nullptr, nullptr),
              nullptr);
    bool told = false;
    for (const auto& r : ui.records())
      told = told || r.text.find("Audioformat kann nicht") != std::string::npos;
    EXPECT_TRUE(told);
  }
  EXPECT_TRUE(ReadAll(target) == "the old mix");
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST_F(BounceIntoExporter, TheExportDriverRendersThroughTheMixdown) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  TESTKIT_REQUIRE_TOOL("soxi");
  auto& a = song({"Guitar", "Bass"}, 6000);
  const int rate = a.vip->pi_SampleRate;
  InstallBounceExportHook();
  a.vip->pi_RangeInfo.ri_Left = 1000;
  a.vip->pi_RangeInfo.ri_Right = 9000;
  struct Row {
    const char* name;
    int tag, bits;
    const char* codec;
  } rows[] = {{"drv24.wav", 1, 24, "pcm_s24le"},
              {"drvima.wav", plat::kWaveTagImaAdpcm, 4, "adpcm_ima_wav"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::unique_ptr<CACMExport> e(MakeWaveExporter(r.tag, r.bits, 2, rate));
    char name[kPathBytes];
    std::snprintf(name, sizeof name, "%s", (dir / r.name).c_str());
    std::vector<std::string> written;
    ASSERT_EQ(ExportProjectToFile(a.vip, name, kExportWave, e.get(), nullptr, 0, 0, 1, 1,
                                  &written),
              1);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(formatstest::FfprobeField(written[0], "codec_name"), r.codec);
    const std::string duration = formatstest::FfprobeField(written[0], "duration");
    EXPECT_NEAR(std::atof(duration.c_str()), 8000.0 / rate, r.tag == 1 ? 1e-3 : 0.03);
    if (r.tag == 1) {
      EXPECT_EQ(Soxi("-s", written[0]), "8000");
      // Not silence: the mixdown's blocks reached the file.
      EXPECT_GT(formatstest::SoxMaxAmplitude(written[0]), 0.001);
    }
  }
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

std::function<int(BounceOptionSet&)> g_dialog;
int ScriptedDialog(BounceOptionSet& o) { return g_dialog ? g_dialog(o) : 1; }

TEST_F(BounceIntoExporter, AMultitrackBounceWritesEachTrackThroughTheChosenExporter) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  TESTKIT_REQUIRE_TOOL("soxi");
  auto& a = song({"Guitar", "Bass"}, 6000);
  const int rate = a.vip->pi_SampleRate;
  g_dialog = [rate](BounceOptionSet& o) {
    o.multitrackBounce = 1;
    o.rangeMode = 1;
    o.formatKind = 0;
    o.exporterKind = 0;
    delete o.takeExporter();
    o.exporter = MakeWaveExporter(1, 24, 2, rate);
    return 1;
  };
  SetBounceOptionsDialog(&ScriptedDialog);
  testkit::ScriptedUiHook ui;
  ui.queueFileAnswer({dir / "base.wav"});
  ProjektInfo* last = TrackBounce(a.vip, 0);
  g_dialog = nullptr;
  ASSERT_NE(last, nullptr);
  for (const char* f : {"base01_Guitar.wav", "base02_Bass.wav"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(formatstest::FfprobeField((dir / f).string(), "codec_name"), "pcm_s24le");
    EXPECT_EQ(Soxi("-s", dir / f), "7000");
  }
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

}  // namespace

namespace {

TEST_F(BounceIntoExporter, AWindowsMediaExportIsAnAsfFileOfWmaAudio) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  if (!plat::AudioFileEncoder::hasEncoder("wmav2")) GTEST_SKIP() << "no wmav2 encoder";
  auto& a = song({"Guitar", "Bass"}, 24000);
  const int rate = a.vip->pi_SampleRate;
  // Options 0: the settings dialog (none here, so the custom profile of
  // type 16); else quietly the custom profile type.
  struct Row {
    const char* name;
    unsigned type;
    int bitRate, fileRate;
  } rows[] = {{"Song.wma", 0, 96000, 44100}, {"Song40.asf", 4, 40000, 32000}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = (dir / r.name).string();
    ASSERT_EQ(ExportVipToWindowsMedia(a.vip, path.c_str(), r.type), 1);
    EXPECT_EQ(formatstest::FfprobeField(path, "codec_name"), "wmav2");
    EXPECT_EQ(formatstest::FfprobeField(path, "sample_rate"), std::to_string(r.fileRate));
    EXPECT_EQ(formatstest::FfprobeField(path, "channels"), "2");
    EXPECT_EQ(testkit::runTool({"ffmpeg", "-v", "error", "-xerror", "-i", path, "-f", "null", "-"})
                  .exitCode,
              0);
    // The project to its last object's end (the silent tail is cut), to
    // the encoder's frame.
    const double seconds = std::atof(formatstest::FfprobeField(path, "duration").c_str());
    EXPECT_NEAR(seconds, 25000.0 / rate, 2048.0 / r.fileRate + 0.01);
    const int bitRate = std::atoi(formatstest::FfprobeField(path, "bit_rate").c_str());
    EXPECT_EQ(bitRate, r.bitRate);
  }
  // Renamed to the path asked for; nothing else stays.
  EXPECT_FALSE(fs::exists(dir / "Song40.wma"));
  EXPECT_TRUE(Leftovers(dir.path()).empty());
  // A wave project goes into the exporter directly.
  a.vip->pi_RangeInfo.ri_Left = 0;
  a.vip->pi_RangeInfo.ri_Right = 9600;
  ProjektInfo* wave = bounce("wave.wav", nullptr, 0);
  ASSERT_NE(wave, nullptr);
  const std::string out = (dir / "wave.wma").string();
  ASSERT_EQ(ExportVipToWindowsMedia(wave, out.c_str(), 0), 1);
  EXPECT_EQ(formatstest::FfprobeField(out, "codec_name"), "wmav2");
  EXPECT_NEAR(std::atof(formatstest::FfprobeField(out, "duration").c_str()), 9600.0 / rate,
              2048.0 / rate + 0.01);
}

}  // namespace

namespace {

TEST_F(BounceIntoExporter, AMultitrackBounceToAFormatNotReadBackWritesEveryTrack) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  if (!plat::AudioFileEncoder::hasEncoder("wmav2")) GTEST_SKIP() << "no wmav2 encoder";
  auto& a = song({"Guitar", "Bass", "Keys"}, 6000);
  g_dialog = [](BounceOptionSet& o) {
    o.multitrackBounce = 1;
    o.rangeMode = 1;
    o.formatKind = kExportWindowsMedia;
    return 1;
  };
  SetBounceOptionsDialog(&ScriptedDialog);
  testkit::ScriptedUiHook ui;
  ui.queueFileAnswer({dir / "base.wma"});
  TrackBounce(a.vip, 0);
  g_dialog = nullptr;
  for (const char* f : {"base01_Guitar.wma", "base02_Bass.wma", "base03_Keys.wma"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(formatstest::FfprobeField((dir / f).string(), "codec_name"), "wmav2");
  }
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

}  // namespace

namespace {

TEST_F(BounceIntoExporter, TheMediaApplicationIsTheConfiguredProgramStartedWithoutAShell) {
  song({"One"}, 1000);
  const fs::path program = dir / "media app" / "run";
  fs::create_directories(program.parent_path());
  testkit::writeFile(program, "#!/bin/sh\nprintf '%s|' \"$@\" > args.txt\n");
  fs::permissions(program, fs::perms::owner_all);
  const std::string description = (dir / "a b; $(touch hacked).WX").string();
  TrackBounceExternalProgram().clear();
  std::snprintf(MainSettings.ClipvanePath, sizeof MainSettings.ClipvanePath, "%s",
                program.c_str());
  EXPECT_EQ(IsMediaApplicationLinked(), 0);
  EXPECT_EQ(MediaApplicationPath(), program.string());
  EXPECT_EQ(RunMediaApplication(nullptr, description.c_str(), 0, 0, nullptr), 1);
  // One argument as it stands, run in the program's folder.
  EXPECT_EQ(ReadAll(program.parent_path() / "args.txt"), description + "|");
  EXPECT_FALSE(fs::exists(program.parent_path() / "hacked"));
  EXPECT_FALSE(fs::exists(dir / "hacked"));
  // No program: text 151.
  std::snprintf(MainSettings.ClipvanePath, sizeof MainSettings.ClipvanePath, "%s",
                (dir / "gone").c_str());
  testkit::ScriptedUiHook ui;
  EXPECT_EQ(RunMediaApplication(nullptr, description.c_str(), 0, 0, nullptr), 0);
  bool told = false;
  for (const auto& r : ui.records())
    told = told || r.text.find("Externes Programm") != std::string::npos;
  EXPECT_TRUE(told);
}

}  // namespace

namespace {

// An exporter of another format as the bounce sees it: it writes a file of
// its own at Open, takes 16-bit input only, and fails where it is told to.
class ScriptedExporter : public VideoExport2 {
 public:
  enum Fail { None, AtOpen, AtThirdBlock, AtClose };
  explicit ScriptedExporter(Fail fail) : fail_(fail) {}
  HRESULT Setup(const void*, int, unsigned) override { return S_OK; }
  HRESULT SetInputFormat(const WAVEFORMATEX* pcm, unsigned) override {
    if (pcm) inputFormat = *pcm;
    return S_OK;
  }
  HRESULT GetFormatInfo(ExportFormatInfo*, WAVEFORMATEX*) override { return S_OK; }
  HRESULT Open(const char* fileName, int, int, int, const WAVEFORMATEX* in, unsigned) override {
    opens.push_back({fileName, in ? in->wBitsPerSample : 0});
    if (!in || in->wBitsPerSample != 16) return E_INVALIDARG;
    if (fail_ == AtOpen) return E_FAIL;
    file_ = fileName;
    testkit::writeFile(file_, "partial");
    return S_OK;
  }
  HRESULT Close(ProjektInfo*) override {
    closedAfterFrames = frames;
    if (fail_ == AtClose) return E_FAIL;
    testkit::writeFile(file_, "complete " + std::to_string(frames));
    return S_OK;
  }
  HRESULT WriteAudio(int kind, int64_t position, const void*, int count, int*,
                     void* writer) override {
    if (kind != kExportStreamAudio || position != frames) contiguous = false;
    sawWriter = sawWriter || writer != nullptr;
    if (fail_ == AtThirdBlock && ++blocks == 3) return E_FAIL;
    frames += count;
    return S_OK;
  }
  HRESULT SetSettings(const void*, unsigned) override { return S_OK; }
  HRESULT GetSettings(void**, int*) override { return E_NOTIMPL; }

  struct OpenCall {
    std::string path;
    int bits;
  };
  std::vector<OpenCall> opens;
  int64_t frames = 0, closedAfterFrames = -1;
  bool contiguous = true, sawWriter = false;

 private:
  Fail fail_;
  std::string file_;
  int blocks = 0;
};

TEST_F(BounceIntoExporter, AnyExporterGetsContiguousBlocksBesideTheTargetAndFailuresKeepIt) {
  auto& a = song({"Guitar"}, 6000);
  a.vip->pi_RangeInfo.ri_Left = 0;
  a.vip->pi_RangeInfo.ri_Right = 5000;
  const fs::path target = dir / "Mix.mp3";
  struct Row {
    ScriptedExporter::Fail fail;
    bool written;
  } rows[] = {{ScriptedExporter::AtOpen, false},
              {ScriptedExporter::AtThirdBlock, false},
              {ScriptedExporter::AtClose, false},
              {ScriptedExporter::None, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fail);
    testkit::writeFile(target, "old");
    ScriptedExporter e(r.fail);
    testkit::ScriptedUiHook ui;
    BounceRenderRequest render;
    render.project = a.vip;
    render.start = 0;
    render.length = 5000;
    BounceExportRequest request;
    request.exporter = &e;
    request.formatKind = kExportMp3;
    request.path = target.string();
    request.floatInput = true;
    const BounceExportResult out = RenderBounceIntoExporter(render, request);
    EXPECT_EQ(out.written, r.written);
    // Float first, then 16 bits, each time beside the target, never on it.
    ASSERT_GE(e.opens.size(), 2u);
    EXPECT_EQ(e.opens[0].bits, 32);
    EXPECT_EQ(e.opens[1].bits, 16);
    for (const auto& o : e.opens) {
      EXPECT_EQ(fs::path(o.path).parent_path(), dir.path());
      EXPECT_NE(fs::path(o.path), target);
    }
    EXPECT_TRUE(Leftovers(dir.path()).empty());
    if (!r.written) {
      EXPECT_EQ(ReadAll(target), "old");
      continue;
    }
    EXPECT_TRUE(e.contiguous);
    EXPECT_TRUE(e.sawWriter);
    EXPECT_EQ(e.closedAfterFrames, 5000);
    EXPECT_EQ(out.frames, 5000);
    EXPECT_EQ(ReadAll(target), "complete 5000");
  }
}

}  // namespace

namespace {

// The wave exporter cannot finish the file beside the target (the disk is
// full when the last bytes go out at Close): the bounce file is not
// committed, the user's file at the target keeps its bytes and the file
// beside it is gone. With room the same export replaces the target.
TEST_F(BounceIntoExporter, AWaveFileThatCannotBeFinishedKeepsTheOldTarget) {
  const int rate = 44100;
  struct Case {
    const char* name;
    int tag;
    int values;
  } cases[] = {
      {"24-bit, odd data", 1, 1001},
      {"IMA ADPCM, a tail in the codec", plat::kWaveTagImaAdpcm, 5000},
  };
  std::vector<float> tone(5000);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 440.0 * double(i) / rate));
  const fs::path target = dir / "Mix.wav";
  const std::string old = "RIFF the user's own mix";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::writeFile(target, old);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const bool full = attempt == 0;
      SCOPED_TRACE(full ? "disk full at Close" : "room on the disk");
      std::unique_ptr<CACMExport> e(MakeWaveExporter(c.tag, c.tag == 1 ? 24 : 16, 1, rate));
      BounceExportFile file(e.get(), kExportWave, target.string());
      ASSERT_TRUE(file.open(1, rate, true, true));
      int dither = 0;
      ASSERT_TRUE(file.write(tone.data(), c.values, &dither));
      const std::vector<std::string> beside = Leftovers(dir.path());
      ASSERT_EQ(beside.size(), 1u);
      if (full) {
        formatstest::FileSizeLimit limit(dir / beside[0]);
        EXPECT_FALSE(file.finish());
      } else {
        EXPECT_TRUE(file.finish());
      }
      EXPECT_TRUE(Leftovers(dir.path()).empty());
      if (full) {
        EXPECT_TRUE(ReadAll(target) == old) << "the old target is kept";
      }
    }
    const formatstest::WaveFileFacts f = formatstest::ReadWaveFacts(target.string());
    EXPECT_EQ(f.form, "RIFF");
    EXPECT_EQ(f.tag, c.tag);
    if (c.tag == 1) {
      EXPECT_EQ(f.dataBytes, int64_t{3} * c.values);
    }
  }
}

TEST_F(BounceIntoExporter, ChannelFilesGoThroughAnExporterEachOfTheCallersKind) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  TESTKIT_REQUIRE_TOOL("soxi");
  auto& a = song({"Guitar"}, 6000);
  const int rate = a.vip->pi_SampleRate;
  a.vip->pi_RangeInfo.ri_Left = 500;
  a.vip->pi_RangeInfo.ri_Right = 7500;
  // The wave exporter's stereo PCM format becomes mono per file.
  std::unique_ptr<CACMExport> e(MakeWaveExporter(1, 24, 2, rate));
  const std::string target = (dir / "Mix.wav").string();
  EXPECT_EQ(BouncingIntern(a.vip, 0, 0, 1, 0, 1, target.c_str(), 0, e.get(), 0, nullptr, 4, 0, 0,
                           -1, nullptr, nullptr),
            nullptr);
  for (const char* f : {"Mix_L.wav", "Mix_R.wav"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(formatstest::FfprobeField((dir / f).string(), "codec_name"), "pcm_s24le");
    EXPECT_EQ(Soxi("-c", dir / f), "1");
    EXPECT_EQ(Soxi("-s", dir / f), "7000");
  }
  // Left and right differ: the sources' channels are (40, -30) apart.
  EXPECT_FALSE(DataChunk(dir / "Mix_L.wav") == DataChunk(dir / "Mix_R.wav"));
  EXPECT_FALSE(fs::exists(dir / "Mix.wav"));
  if (plat::AudioFileEncoder::hasEncoder("wmav2")) {
    std::unique_ptr<VideoExport2> wma(CreateVideoExport(kExportWindowsMedia));
    ASSERT_NE(wma, nullptr);
    EXPECT_EQ(BouncingIntern(a.vip, 0, 0, 1, 0, 0, target.c_str(), 0, wma.get(),
                             kExportWindowsMedia, nullptr, 4, 0x400000, 0, -1, nullptr, nullptr),
              nullptr);
    // Each file has the channels of the exporter's profile (the custom
    // profile of an exporter nobody set up is stereo); its input is mono.
    for (const char* f : {"Mix_SL.wma", "Mix_SR.wma"}) {
      SCOPED_TRACE(f);
      EXPECT_EQ(formatstest::FfprobeField((dir / f).string(), "codec_name"), "wmav2");
      EXPECT_EQ(formatstest::FfprobeField((dir / f).string(), "channels"), "2");
    }
  }
  EXPECT_TRUE(Leftovers(dir.path()).empty());
  // The reopened wave results are open projects.
  std::vector<ProjektInfo*> open;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    auto* p = reinterpret_cast<ProjektInfo*>(n);
    if (std::strncmp(p->pi_Name, "Mix_", 4) == 0) open.push_back(p);
  }
  EXPECT_EQ(open.size(), 2u);
  for (ProjektInfo* p : open) results.push_back(p);
}

}  // namespace

namespace {

// MP3 through the mixdown: BouncingIntern's result reopened from the MP3
// file, the export driver's render and a multitrack bounce, each file
// checked by mpg123 and ffprobe.
TEST_F(BounceIntoExporter, Mp3ResultsPassMpg123AndTheBounceReopensThem) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  TESTKIT_REQUIRE_TOOL("mpg123");
  auto& a = song({"Guitar", "Bass"}, 30000);
  const int rate = a.vip->pi_SampleRate;
  a.vip->pi_RangeInfo.ri_Left = 1000;
  a.vip->pi_RangeInfo.ri_Right = 29000;
  const auto checkMp3 = [rate](const fs::path& f, int channels, double frames) {
    SCOPED_TRACE(f.filename().string());
    testkit::expectTool({"mpg123", "-q", "-t", f.string()});
    EXPECT_EQ(formatstest::FfprobeField(f.string(), "codec_name"), "mp3");
    EXPECT_EQ(formatstest::FfprobeField(f.string(), "sample_rate"), std::to_string(rate));
    EXPECT_EQ(formatstest::FfprobeField(f.string(), "channels"), std::to_string(channels));
    // To the encoder's frame of 1152 and its delay.
    const double seconds = std::atof(formatstest::FfprobeField(f.string(), "duration").c_str());
    EXPECT_NEAR(seconds, frames / rate, 2.0 * 1152 / rate);
  };
  // The float request falls back to 16 bits (the encoder takes no floats);
  // the target's ".wav" becomes ".mp3", and an old file there is replaced.
  testkit::writeFile(dir / "Mix.mp3", "the old mix");
  {
    std::unique_ptr<VideoExport2> mp3(CreateVideoExport(kExportMp3));
    ASSERT_NE(mp3, nullptr);
    const std::string target = (dir / "Mix.wav").string();
    ProjektInfo* r = BouncingIntern(a.vip, 0, 0, 1, 0, 1, target.c_str(), 0, mp3.get(),
                                    kExportMp3, nullptr, 0, 0, 0, -1, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    results.push_back(r);
    EXPECT_TRUE(LastBounceWroteExport());
    EXPECT_FALSE(fs::exists(dir / "Mix.wav"));
    checkMp3(dir / "Mix.mp3", 2, 28000);
    // The reopened MP3 is the result: its length is the decoded length.
    EXPECT_NEAR(static_cast<double>(r->pi_Length), 28000.0, 2.0 * 1152);
    EXPECT_GT(formatstest::SoxMaxAmplitude((dir / "Mix.mp3").string()), 0.001);
  }
  // A mono mix (channel mode 3) is a mono MP3.
  {
    std::unique_ptr<VideoExport2> mp3(CreateVideoExport(kExportMp3));
    const std::string target = (dir / "Mono.mp3").string();
    ProjektInfo* r = BouncingIntern(a.vip, 0, 0, 1, 0, 0, target.c_str(), 0, mp3.get(),
                                    kExportMp3, nullptr, 3, 0, 0, -1, nullptr, nullptr);
    if (r) results.push_back(r);
    checkMp3(dir / "Mono.mp3", 1, 28000);
  }
  // The export driver renders its own MP3 exporter through the mixdown.
  {
    InstallBounceExportHook();
    std::unique_ptr<VideoExport2> mp3(CreateVideoExport(kExportMp3));
    char name[kPathBytes];
    std::snprintf(name, sizeof name, "%s", (dir / "Driver.mp3").c_str());
    std::vector<std::string> written;
    ASSERT_EQ(ExportProjectToFile(a.vip, name, kExportMp3, mp3.get(), nullptr, 0, 0, 1, 1,
                                  &written),
              1);
    ASSERT_EQ(written.size(), 1u);
    checkMp3(written[0], 2, 28000);
  }
  // A multitrack bounce to MP3 from the project start to the last
  // object's end: one file per track.
  g_dialog = [](BounceOptionSet& o) {
    o.multitrackBounce = 1;
    o.rangeMode = 1;
    o.formatKind = kExportMp3;
    return 1;
  };
  SetBounceOptionsDialog(&ScriptedDialog);
  testkit::ScriptedUiHook ui;
  ui.queueFileAnswer({dir / "base.mp3"});
  ProjektInfo* last = TrackBounce(a.vip, 0);
  if (last) results.push_back(last);
  g_dialog = nullptr;
  for (const char* f : {"base01_Guitar.mp3", "base02_Bass.mp3"}) checkMp3(dir / f, 2, 31000);
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

// FLAC and Ogg Vorbis through the mixdown: each result passes its format's
// own checker, ffprobe reads the mix's rate, channels and length, and the
// bounce reopens the file as its result.
TEST_F(BounceIntoExporter, FlacAndOggResultsPassTheirCheckersAndTheBounceReopensThem) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  TESTKIT_REQUIRE_TOOL("flac");
  TESTKIT_REQUIRE_TOOL("ogginfo");
  auto& a = song({"Guitar", "Bass"}, 30000);
  const int rate = a.vip->pi_SampleRate;
  a.vip->pi_RangeInfo.ri_Left = 1000;
  a.vip->pi_RangeInfo.ri_Right = 29000;
  struct Case {
    int kind;
    const char* file;
    std::vector<std::string> check;  // the file's path is appended
    const char* codec;
    double slack;  // frames the codec may add or take
  } cases[] = {
      {kExportFlac, "Mix.flac", {"flac", "-s", "-t"}, "flac", 0},
      {kExportOggVorbis, "Mix.ogg", {"ogginfo", "-q"}, "vorbis", 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::unique_ptr<VideoExport2> exporter(CreateVideoExport(c.kind));
    ASSERT_NE(exporter, nullptr);
    const fs::path target = dir / c.file;
    testkit::writeFile(target, "the old mix");
    ProjektInfo* r = BouncingIntern(a.vip, 0, 0, 1, 0, 0, target.c_str(), 0, exporter.get(),
                                    c.kind, nullptr, 0, 0, 0, -1, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    results.push_back(r);
    EXPECT_TRUE(LastBounceWroteExport());
    std::vector<std::string> check = c.check;
    check.push_back(target.string());
    testkit::expectTool(check);
    EXPECT_EQ(formatstest::FfprobeField(target.string(), "codec_name"), c.codec);
    EXPECT_EQ(formatstest::FfprobeField(target.string(), "sample_rate"), std::to_string(rate));
    EXPECT_EQ(formatstest::FfprobeField(target.string(), "channels"), "2");
    const double seconds =
        std::atof(formatstest::FfprobeField(target.string(), "duration").c_str());
    EXPECT_NEAR(seconds * rate, 28000.0, c.slack + 1);
    EXPECT_NEAR(static_cast<double>(r->pi_Length), 28000.0, c.slack);
    EXPECT_GT(formatstest::SoxMaxAmplitude(target.string()), 0.001);
  }
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

}  // namespace

namespace {

// One file per CD track through the mixdown: the driver plans the files
// from the CD markers (first track to the end marker) and the mixdown
// renders each into the exporter, with the play list of their names.
TEST_F(BounceIntoExporter, OneFilePerCdTrackIsRenderedThroughTheMixdown) {
  TESTKIT_REQUIRE_TOOL("soxi");
  TESTKIT_REQUIRE_TOOL("ffprobe");
  auto& a = song({"Guitar", "Bass"}, 40000);
  const int rate = a.vip->pi_SampleRate;
  InstallBounceExportHook();
  const auto mark = [&](int64_t at, uint32_t kind) {
    MarkerListEntry* m = CreateMarkerListEntry(__FILE__, __LINE__);
    m->mle_Start = m->mle_End = at;
    m->mle_KindFlags = kind;
    ListAddTail(&a.vip->pi_Markers[0], &m->mle_Node, &a.vip->pi_MarkerCount[0], 0);
  };
  mark(2000, kCdTrackMarkerBit);
  mark(14000, kCdTrackMarkerBit);
  mark(26000, kCdTrackMarkerBit);
  mark(35000, kCdEndMarkerBit);
  // The plain bounce of the CD span the files are compared with.
  a.vip->pi_RangeInfo.ri_Left = 2000;
  a.vip->pi_RangeInfo.ri_Right = 35000;
  ASSERT_NE(bounce("plain.wav", nullptr, 0), nullptr);
  const std::vector<int> reference = Values16(dir / "plain.wav", 2);
  ASSERT_EQ(reference.size(), 2u * 33000);
  a.vip->pi_RangeInfo.ri_Left = a.vip->pi_RangeInfo.ri_Right = 0;
  std::unique_ptr<CACMExport> e(MakeWaveExporter(1, 24, 2, rate));
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", (dir / "Song_07.wav").c_str());
  testkit::ScriptedUiHook ui;
  ui.queueFileAnswer({dir / "Song_07.m3u"});
  std::vector<std::string> written;
  ASSERT_EQ(ExportProjectToFile(a.vip, name, kExportWave, e.get(), nullptr, 1, 1, 1, 1, &written),
            1);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(testkit::readFile(dir / "Song_07.m3u"),
            "Song_01.wav\r\nSong_02.wav\r\nSong_03.wav\r\n");
  const int lengths[] = {12000, 12000, 9000};
  for (int i = 0; i < 3; ++i) {
    const fs::path f = dir / ("Song_0" + std::to_string(i + 1) + ".wav");
    SCOPED_TRACE(f.filename().string());
    EXPECT_EQ(formatstest::FfprobeField(f.string(), "codec_name"), "pcm_s24le");
    EXPECT_EQ(Soxi("-s", f), std::to_string(lengths[i]));
    EXPECT_GT(formatstest::SoxMaxAmplitude(f.string()), 0.001);
    // The track's own part of the mix, to dither.
    const std::vector<int> got = Values16(f, 3);
    ASSERT_EQ(got.size(), 2u * lengths[i]);
    int worst = 0;
    for (size_t v = 0; v < got.size(); ++v)
      worst = std::max(worst, std::abs(got[v] - reference[2 * 12000 * i + v]));
    EXPECT_LE(worst, 2);
  }
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

// The 30-character title of a file's ID3v1 tag ("" without one).
std::string Id3v1Title(const fs::path& f) {
  const std::string b = ReadAll(f);
  if (b.size() < 128 || b.compare(b.size() - 128, 3, "TAG") != 0) return {};
  std::string t = b.substr(b.size() - 125, 30);
  t.erase(t.find_last_not_of(std::string(" \0", 2)) + 1);
  return t;
}

MarkerListEntry* AddMarker(ProjektInfo* p, int64_t at, uint32_t kind, const char* name) {
  MarkerListEntry* m = CreateMarkerListEntry(__FILE__, __LINE__);
  m->mle_Start = m->mle_End = at;
  m->mle_KindFlags = kind;
  if (name) SetMarkerName(m, name);
  ListAddTail(&p->pi_Markers[0], &m->mle_Node, &p->pi_MarkerCount[0], 0);
  return m;
}

// An MP3 result of the mixdown carries an ID3v1 tag: the CD track
// marker's name, the title of the MP3 file an object plays at the marker
// (the marker's own name stays), the first object's MP3 tag copied whole,
// or the project's title.
TEST_F(BounceIntoExporter, AnMp3ResultTakesItsTagFromTheMarkerOrTheMp3ItPlays) {
  TESTKIT_REQUIRE_TOOL("mpg123");
  TESTKIT_REQUIRE_TOOL("lame");
  TESTKIT_REQUIRE_TOOL("sox");
  auto& a = song({"Guitar", "Bass"}, 20000);
  MarkerListEntry* opening = AddMarker(a.vip, 1000, kCdTrackMarkerBit, "Opening");
  {
    std::unique_ptr<VideoExport2> mp3(CreateVideoExport(kExportMp3));
    const std::string target = (dir / "Mix.wav").string();
    ProjektInfo* r = BouncingIntern(a.vip, 0, 0, 0, 0, 0, target.c_str(), 0, mp3.get(), kExportMp3,
                                    nullptr, 0, 0, 0, -1, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    results.push_back(r);
  }
  EXPECT_EQ(Id3v1Title(dir / "Mix.mp3"), "Opening");
  testkit::expectTool({"mpg123", "-q", "-t", (dir / "Mix.mp3").string()});

  // An MP3 made by lame with a tag of its own, played by the first object.
  testkit::expectTool({"sox", "-n", "-r", "44100", "-c", "2", (dir / "src.wav").string(), "synth",
                       "1", "sine", "330"});
  testkit::expectTool({"lame", "--quiet", "--id3v1-only", "--tt", "Borrowed", "--ta", "Someone",
                       (dir / "src.wav").string(), (dir / "src.mp3").string()});
  const std::string sourceBytes = ReadAll(dir / "src.mp3");
  char path[kPathBytes];
  std::snprintf(path, sizeof path, "%s", (dir / "src.mp3").c_str());
  ProjektInfo* mp3Source =
      LoadSoundFile(path, 0, kLoadSoundAndMidi, 1, nullptr, nullptr, nullptr, 0, 0, 0);
  ASSERT_NE(mp3Source, nullptr);
  sources.push_back(mp3Source);
  PlayListEntry* first = add(0, 0, 800, mp3Source);
  EXPECT_EQ(ObjectMp3Source(first), (dir / "src.mp3").string());
  const fs::path target = dir / "tagged.mp3";
  const std::string untagged =
      ReadAll(dir / "Mix.mp3").substr(0, ReadAll(dir / "Mix.mp3").size() - 128);
  const auto fresh = [&] { testkit::writeFile(target, untagged); };

  // A marker without CD-TEXT at the object lends the MP3's title; the
  // user's marker keeps its name.
  opening->mle_Start = opening->mle_End = 0;
  fresh();
  EXPECT_EQ(TagExportedMp3(a.vip, nullptr, target.c_str()), 1);
  EXPECT_EQ(Id3v1Title(target), "Borrowed");
  EXPECT_STREQ(MarkerNameText(opening), "Opening");
  // The object 88200 frames after the marker counts as well.
  opening->mle_Start = opening->mle_End = -88200 + 10;
  fresh();
  EXPECT_EQ(TagExportedMp3(a.vip, nullptr, target.c_str()), 1);
  EXPECT_EQ(Id3v1Title(target), "Borrowed");
  // Without a marker: the first object's MP3 tag, byte for byte, over the
  // old tag (written twice, still one tag).
  ListRemove(&opening->mle_Node, &a.vip->pi_MarkerCount[0], -2);
  FreeMarkerListEntry(opening);
  fresh();
  EXPECT_EQ(TagExportedMp3(a.vip, nullptr, target.c_str()), 1);
  EXPECT_EQ(TagExportedMp3(a.vip, nullptr, target.c_str()), 1);
  const std::string tagged = ReadAll(target);
  ASSERT_EQ(tagged.size(), untagged.size() + 128);
  EXPECT_EQ(tagged.substr(tagged.size() - 128), sourceBytes.substr(sourceBytes.size() - 128));
  // A project the CD track list built writes its own title; without one
  // there is nothing to write.
  a.vip->pi_Flags |= 0x400000;
  fresh();
  EXPECT_EQ(TagExportedMp3(a.vip, nullptr, target.c_str()), 0);
  EXPECT_EQ(ReadAll(target), untagged);
  SetWaveInfoTag(a.vip, 0, "Album Title");
  EXPECT_EQ(TagExportedMp3(a.vip, nullptr, target.c_str()), 1);
  EXPECT_EQ(Id3v1Title(target), "Album Title");
  a.vip->pi_Flags &= ~0x400000u;
  // The source MP3 was only read.
  EXPECT_EQ(ReadAll(dir / "src.mp3"), sourceBytes);
}

// The export driver's Ogg Vorbis files carry the album, the track title and
// the project's markers as comments also when the mixdown renders them.
TEST_F(BounceIntoExporter, TheDriversOggFilesCarryTagsAndMarkersThroughTheMixdown) {
  TESTKIT_REQUIRE_TOOL("vorbiscomment");
  TESTKIT_REQUIRE_TOOL("ogginfo");
  auto& a = song({"Guitar", "Bass"}, 30000);
  InstallBounceExportHook();
  SetWaveInfoTag(a.vip, 0, "Album Title");
  AddMarker(a.vip, 2000, kCdTrackMarkerBit, "Intro");
  AddMarker(a.vip, 16000, kCdTrackMarkerBit, nullptr);  // a track without a name
  AddMarker(a.vip, 30000, kCdEndMarkerBit, nullptr);
  std::unique_ptr<VideoExport2> ogg(CreateVideoExport(kExportOggVorbis));
  ASSERT_NE(ogg, nullptr);
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", (dir / "Set.ogg").c_str());
  testkit::ScriptedUiHook ui;
  ui.queueFileAnswer({dir / "Set.m3u"});
  std::vector<std::string> written;
  ASSERT_EQ(
      ExportProjectToFile(a.vip, name, kExportOggVorbis, ogg.get(), nullptr, 1, 1, 1, 1, &written),
      1);
  ASSERT_EQ(written.size(), 2u);
  for (size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(written[i]);
    testkit::expectTool({"ogginfo", "-q", written[i]});
    const std::string comments = testkit::expectTool({"vorbiscomment", "-l", written[i]});
    EXPECT_NE(comments.find("ALBUM=Album Title\n"), std::string::npos) << comments;
    // The second track has no name: no title, not the first track's.
    std::vector<std::string> titles;
    for (size_t at = 0; at < comments.size();) {
      size_t end = comments.find('\n', at);
      if (end == std::string::npos) end = comments.size();
      if (comments.compare(at, 6, "TITLE=") == 0) titles.push_back(comments.substr(at, end - at));
      at = end + 1;
    }
    EXPECT_EQ(titles, i == 0 ? std::vector<std::string>{"TITLE=Intro"} : std::vector<std::string>{})
        << comments;
    EXPECT_NE(comments.find("_MarkerCount=3\n"), std::string::npos) << comments;
    EXPECT_NE(comments.find("Marker0=2000 Intro\n"), std::string::npos) << comments;
  }
}

// The driver's render settings: the rate a format cannot take, the float
// mix of AIFF, Ogg and FLAC, the exporter's own options and the chosen wave
// format.
TEST(ExportRenderSettingsTable, FollowTheFormatTheExporterAndTheChosenWaveFormat) {
  ProjektInfo p{};
  const auto wave = [](int tag, int bits, int channels, int rate) {
    WAVEFORMATEX w{};
    w.wFormatTag = static_cast<uint16_t>(tag);
    w.nChannels = static_cast<uint16_t>(channels);
    w.nSamplesPerSec = static_cast<uint32_t>(rate);
    w.wBitsPerSample = static_cast<uint16_t>(bits);
    w.nBlockAlign = static_cast<uint16_t>(bits / 8 * channels);
    return w;
  };
  const WAVEFORMATEX mono8 = wave(1, 8, 1, 22050), stereo24 = wave(1, 24, 2, 44100);
  const WAVEFORMATEX int32 = wave(1, 32, 2, 44100);
  struct Row {
    const char* name;
    int projectRate, kind;
    bool ask;
    const WAVEFORMATEX* chosen;
    bool compressed, rf64;
    int64_t frames;
    int channelMode, sampleRate;
    unsigned flags;
    bool hiRes, classic;
  } rows[] = {
      {"MP3 of 11025 Hz renders at 44100", 11025, kExportMp3, true, nullptr, false, false, 1000, 0,
       44100, 0, false, false},
      {"MP3 of 44100 Hz keeps its rate", 44100, kExportMp3, true, nullptr, false, false, 1000, 0, 0,
       0, false, false},
      {"FLAC takes the float mix", 96000, kExportFlac, false, nullptr, false, false, 1000, 0, 0, 0,
       true, false},
      {"Ogg takes the float mix", 44100, kExportOggVorbis, false, nullptr, false, false, 1000, 0, 0,
       0, true, false},
      {"8-bit mono wave, classic below the size", 44100, kExportWave, true, &mono8, false, false,
       1000, 3, 22050, 0x20000001, false, true},
      {"the export without dialog asks for no classic file", 44100, kExportWave, false, &mono8,
       false, false, 1000, 3, 22050, 0x1, false, false},
      {"24-bit wave with RF64", 44100, kExportWave, true, &stereo24, false, true, 1000, 0, 0, 0x2,
       true, false},
      {"32-bit integer wave past the classic size", 44100, kExportWave, true, &int32, false, false,
       int64_t{0x7FFF0000} / 8 + 1, 0, 0, 0x4, true, false},
      {"a compressed wave format", 44100, kExportWave, true, &stereo24, true, false, 1000, 0, 0,
       0x400, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    p.pi_SampleRate = r.projectRate;
    const ExportRenderSettings s = ExportFileRenderSettings(&p, r.kind, nullptr, r.ask, r.chosen,
                                                            r.compressed, r.rf64, r.frames);
    EXPECT_EQ(s.channelMode, r.channelMode);
    EXPECT_EQ(s.sampleRate, r.sampleRate);
    EXPECT_EQ(s.renderFlags, r.flags);
    EXPECT_EQ(s.hiRes, r.hiRes);
    EXPECT_EQ(s.classicRiff, r.classic);
  }
  // The exporter's own render options: asked only when the driver asks.
  const AiffWriterSettings saved = aiffWriterSettings();
  aiffWriterSettings().render = {3, 22050, 0, 0x108};
  std::unique_ptr<VideoExport2> aiff(CreateAIFFExport());
  p.pi_SampleRate = 44100;
  ExportRenderSettings s =
      ExportFileRenderSettings(&p, kExportAiff, aiff.get(), true, nullptr, false, false, 1000);
  EXPECT_EQ(s.channelMode, 3);
  EXPECT_EQ(s.sampleRate, 22050);
  EXPECT_EQ(s.renderFlags, 0x108u);
  s = ExportFileRenderSettings(&p, kExportAiff, aiff.get(), false, nullptr, false, false, 1000);
  EXPECT_EQ(s.channelMode, 0);
  EXPECT_EQ(s.sampleRate, 0);
  aiffWriterSettings() = saved;
}

// Through the mixdown the settings' rate and channel mode shape the file:
// a mono AIFF at half the project's rate of trunc(ratio x length) frames.
TEST_F(BounceIntoExporter, TheDriversRenderSettingsGiveTheFilesRateAndChannels) {
  TESTKIT_REQUIRE_TOOL("soxi");
  auto& a = song({"Guitar", "Bass"}, 30000);
  const int rate = a.vip->pi_SampleRate;
  InstallBounceExportHook();
  std::unique_ptr<VideoExport2> aiff(CreateAIFFExport());
  ExportRenderSettings s;
  s.channelMode = 3;
  s.sampleRate = rate / 2;
  s.hiRes = true;
  const fs::path target = dir / "Half.aif";
  ASSERT_EQ(RenderProjectIntoExporter(a.vip, 1000, 29001, aiff.get(), target.c_str(), s), 1);
  EXPECT_EQ(Soxi("-c", target), "1");
  EXPECT_EQ(Soxi("-r", target), std::to_string(rate / 2));
  EXPECT_EQ(Soxi("-s", target), std::to_string(int64_t{28001} * (rate / 2) / rate));
  EXPECT_GT(formatstest::SoxMaxAmplitude(target.string()), 0.001);
}

// One file per CD track: the progress bar runs once over the whole
// export, each file taking its share after the ones before it.
TEST_F(BounceIntoExporter, AFilePerTrackExportShowsOneProgressOverAllFiles) {
  auto& a = song({"Guitar"}, 265000, 300000);
  const int rate = a.vip->pi_SampleRate;
  InstallBounceExportHook();
  AddMarker(a.vip, 1000, kCdTrackMarkerBit, nullptr);
  AddMarker(a.vip, 90000, kCdTrackMarkerBit, nullptr);
  AddMarker(a.vip, 180000, kCdTrackMarkerBit, nullptr);
  AddMarker(a.vip, 270000, kCdEndMarkerBit, nullptr);
  std::unique_ptr<CACMExport> e(MakeWaveExporter(1, 16, 2, rate));
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", (dir / "Long.wav").c_str());
  testkit::ScriptedUiHook ui;
  ui.queueFileAnswer({dir / "Long.m3u"});
  std::vector<std::string> written;
  ASSERT_EQ(ExportProjectToFile(a.vip, name, kExportWave, e.get(), nullptr, 1, 1, 1, 1, &written),
            1);
  ASSERT_EQ(written.size(), 3u);
  std::vector<double> shown;
  int begins = 0;
  for (const auto& r : ui.records()) {
    if (r.kind == testkit::ScriptedUiHook::Record::Kind::ProgressUpdate)
      shown.push_back(r.fraction);
    if (r.kind == testkit::ScriptedUiHook::Record::Kind::ProgressBegin) ++begins;
  }
  EXPECT_EQ(begins, 3) << "a bar per file";
  ASSERT_GE(shown.size(), 6u);
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i], shown[i - 1] - 1e-9) << i;
  EXPECT_LE(shown.front(), 1.0 / 3 + 1e-9);
  EXPECT_GT(shown.back(), 2.0 / 3);
  const bool middle = std::any_of(shown.begin(), shown.end(), [](double f) {
    return f > 1.0 / 3 + 1e-6 && f <= 2.0 / 3 + 1e-9;
  });
  EXPECT_TRUE(middle);
}

}  // namespace
