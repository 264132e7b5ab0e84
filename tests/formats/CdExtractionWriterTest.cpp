// The CD extraction writer fed with made 16-bit stereo frames: the rate and
// format of what it writes as soxi reads them, the overview entries of whole
// 128-frame blocks, an exporter fed instead of a file, and the CD import
// dialog's kinds and descriptions.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/FileNames.h"
#include "formats/CdExtractionWriter.h"
#include "formats/WaveExporter.h"
#include "tests/formats/FormatsFixture.h"
#include "tests/formats/WaveFileChecks.h"

using namespace formatstest;

namespace {

std::vector<int16_t> Frames(int count) {
  std::vector<int16_t> v(static_cast<size_t>(count) * 2);
  for (int i = 0; i < count; ++i) {
    v[2 * i] = static_cast<int16_t>(10000 * std::sin(i * 0.05));
    v[2 * i + 1] = static_cast<int16_t>(-5000 + i % 300);
  }
  return v;
}

std::string OverviewName(const std::string& wav) {
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", wav.c_str());
  SetOverviewExtByKind(name, 0, nullptr);
  return name;
}

class CdExtractionWriter : public FormatsTest {};

TEST_F(CdExtractionWriter, WritesTheRateAndFormatAsked) {
  TESTKIT_REQUIRE_TOOL("soxi");
  struct Case {
    int rate;
    int floatMode;
    int wantRate;
    int tag;
    int frames;
  } cases[] = {{0, 0, 44100, 1, 40000},
               {44100, 1, 44100, 3, 20000},
               {48000, 0, 48000, 1, 44100},
               {22050, 1, 22050, 3, 44100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate * 10 + c.floatMode);
    const std::string path =
        (dir / ("cd" + std::to_string(c.rate) + "_" + std::to_string(c.floatMode) + ".wav"))
            .string();
    const auto frames = Frames(c.frames);
    {
      CFormatSave save(nullptr, 0, path.c_str(), 0, c.rate, c.floatMode);
      ASSERT_EQ(save.status, 0);
      for (int at = 0; at < c.frames; at += 5880)  // the extraction's sector runs
        save.Write(std::min(5880, c.frames - at), frames.data() + at * 2);
    }
    const WaveFileFacts f = ReadWaveFacts(path);
    EXPECT_EQ(f.tag, c.tag);
    EXPECT_EQ(f.rate, c.wantRate);
    EXPECT_EQ(
        testkit::expectTool({"soxi", "-r", path}).substr(0, std::to_string(c.wantRate).size()),
        std::to_string(c.wantRate));
    const double expected = static_cast<double>(c.frames) * c.wantRate / 44100;
    EXPECT_NEAR(static_cast<double>(SoxSamples(path)), expected,
                c.rate == 0 || c.rate == 44100 ? 0 : 64);
  }
}

TEST_F(CdExtractionWriter, OnlyWholeBlocksOf128FramesGetAnOverviewEntry) {
  const std::string path = (dir / "ov.wav").string();
  const auto frames = Frames(200);
  {
    CFormatSave save(nullptr, 0, path.c_str(), 1, 0, 0);
    ASSERT_EQ(save.status, 0);
    EXPECT_EQ(save.Write(200, frames.data()), 200);
  }
  EXPECT_EQ(ReadWaveFacts(path).dataBytes, 800);
  const std::string ov = testkit::readFile(OverviewName(path));
  ASSERT_EQ(ov.size(), 8u);
  int16_t e[4];
  std::memcpy(e, ov.data(), 8);
  int16_t maxL = -32768, minL = 32767, maxR = -32768, minR = 32767;
  for (int i = 0; i < 128; ++i) {
    maxL = std::max(maxL, frames[2 * i]);
    minL = std::min(minL, frames[2 * i]);
    maxR = std::max(maxR, frames[2 * i + 1]);
    minR = std::min(minR, frames[2 * i + 1]);
  }
  EXPECT_EQ(e[0], maxL);
  EXPECT_EQ(e[1], minL);
  EXPECT_EQ(e[2], maxR);
  EXPECT_EQ(e[3], minR);
}

TEST_F(CdExtractionWriter, FeedsAnExporterInsteadOfAFileAndFailsCleanly) {
  TESTKIT_REQUIRE_TOOL("soxi");
  CACMExport e;
  std::vector<uint8_t> preset(18);
  WAVEFORMATEX t{1, 2, 44100, 44100 * 6, 6, 24, 0};
  PackWaveFormatEx(t, preset.data());
  ASSERT_EQ(e.Setup(preset.data(), 0, 0), S_OK);
  const std::string path = (dir / "viaexport.wav").string();
  WAVEFORMATEX in{1, 2, 44100, 176400, 4, 16, 0};
  ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
  const auto frames = Frames(30000);
  {
    CFormatSave save(&e, 0, path.c_str(), 0, 0, 0);
    ASSERT_EQ(save.status, 0);
    save.Write(30000, frames.data());
  }
  e.Close(nullptr);
  EXPECT_EQ(SoxSamples(path), 30000);
  EXPECT_EQ(ReadWaveFacts(path).bits, 24);
  // A file that cannot be made.
  CFormatSave bad(nullptr, 0, (dir / "no/such/folder.wav").c_str(), 0, 0, 0);
  EXPECT_EQ(bad.status, kFormatSaveFailed);
  EXPECT_EQ(bad.Write(10, frames.data()), 0);
}

TEST_F(CdExtractionWriter, TheImportDialogNamesKindsAndEditability) {
  RegisterWaveExporter();
  CFormatCDImportDialog dlg;
  struct Row {
    int index, kind;
  } rows[] = {{1, 0}, {2, 1}, {3, 3}, {4, 4}, {5, 5}, {6, 7}, {7, 12}, {9, 0}};
  for (const auto& r : rows) EXPECT_EQ(dlg.GetSelectedKind(r.index), r.kind) << r.index;
  EXPECT_EQ(dlg.UpdateFormatDescription(1), "44100 Hz  16 Bit  Stereo");
  EXPECT_EQ(dlg.UpdateFormatDescription(6).rfind("(Editierbar)"),
            dlg.UpdateFormatDescription(6).size() - 12);
  const std::string wma = dlg.UpdateFormatDescription(3);
  EXPECT_NE(wma.find("  (Nicht editierbar)"), std::string::npos);
  EXPECT_FALSE(dlg.FloatMode(1));
}

}  // namespace
