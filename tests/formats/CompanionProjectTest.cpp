// The companion project file of a sound file: one made for an MP3 of the
// same base name is passed over, damaged or missing channel headers and
// three channels raise question 1023, and the repair writes headers soxi
// reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/RiffFile.h"
#include "formats/ImportReaders.h"
#include "formats/OverviewFreshness.h"
#include "formats/SoundFileImport.h"
#include "formats/WaveReader.h"
#include "tests/formats/FormatsFixture.h"

namespace {

using formatstest::FormatsTest;

int queueNothing(ProjektInfo*, SampleInfo*) { return 1; }

// A "KPRX" form with an 824-byte "SHDP" header.
std::string companion(int channels, uint32_t flags, const std::string& soundFile) {
  std::string chunk(kHdWaveHeaderBytes, '\0');
  auto* b = reinterpret_cast<uint8_t*>(chunk.data());
  PutLE32(b + 8, static_cast<uint32_t>(channels));
  PutLE32(b + 24, 44100);
  PutLE32(b + 28, flags);
  PutLE16(b + 32, 16);
  std::memcpy(b + 40, soundFile.c_str(), soundFile.size());
  std::string out = "RIFF" + std::string(4, '\0') + "KPRX" + "SHDP" + std::string(4, '\0') + chunk;
  PutLE32(reinterpret_cast<uint8_t*>(out.data()) + 4, static_cast<uint32_t>(out.size() - 8));
  PutLE32(reinterpret_cast<uint8_t*>(out.data()) + 16, kHdWaveHeaderBytes);
  return out;
}

class CompanionProjectTest : public FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    RegisterWaveReader();
    InstallImportReaderHooks();
    SetPeakQueueForTesting(&queueNothing);
  }
  void TearDown() override {
    SetPeakQueueForTesting(nullptr);
    FormatsTest::TearDown();
  }
  ProjektInfo* load(const std::filesystem::path& file) {
    char path[kPathBytes];
    std::snprintf(path, sizeof path, "%s", file.c_str());
    ProjektInfo* p = LoadSoundFile(path, 0, kLoadHdAndSoundFiles, 1, nullptr, nullptr, nullptr, 0, 0, 0);
    if (p) projects_.push_back(p);
    return p;
  }
  size_t damagedQuestions() {
    size_t n = 0;
    for (const auto& r : ui.records()) n += r.text.find("ist beschädigt") != std::string::npos;
    return n;
  }
  void sox(const std::filesystem::path& out, int channels) {
    testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", std::to_string(channels),
                         out.string(), "synth", "0.05", "sine", "440"});
  }
};

TEST_F(CompanionProjectTest, ACompanionOfAnMp3IsPassedOverForTheWaveFile) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto wav = dir / "x.wav";
  sox(wav, 2);
  const std::string before = testkit::readFile(wav);
  testkit::writeFile(dir / "x.HDP", companion(1, 0x80, (dir / "x.mp3").string()));
  testkit::writeFile(dir / "x.H0", "overview");
  ProjektInfo* p = load(wav);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.H0")) << "its overview is deleted";
  EXPECT_NE(formatstest::Track(p, 0)->si_Extension->se_Reader, nullptr) << "read through its reader";
  EXPECT_EQ(p->pi_Length, 2205);
  EXPECT_EQ(damagedQuestions(), 0u);
  EXPECT_EQ(testkit::readFile(wav), before);
}

TEST_F(CompanionProjectTest, AChannelFileWithoutItsDataChunkAsksAboutTheRepair) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto good = dir / "good.wav";
  sox(good, 1);
  std::string noData = testkit::readFile(good);
  noData.replace(36, 4, "junk");  // the "data" chunk renamed
  struct Row {
    const char* first;
    const char* second;
    size_t questions;
  };
  const std::string ok = testkit::readFile(good);
  const Row rows[] = {{"nodata", "ok", 1}, {"ok", "nodata", 1}, {"ok", "ok", 0}, {"", "", 0}};
  size_t asked = 0;
  for (const Row& r : rows) {
    for (const char* ext : {".wa0", ".wa1"}) std::filesystem::remove(dir / (std::string("p") + ext));
    auto put = [&](const char* what, const char* ext) {
      if (*what) testkit::writeFile(dir / (std::string("p") + ext), std::string(what) == "ok" ? ok : noData);
    };
    put(r.first, ".wa0");
    put(r.second, ".wa1");
    testkit::writeFile(dir / "p.HDP", companion(2, 0, ""));
    ui.queueRequesterAnswer(1);  // "&Abbruch"
    char path[kPathBytes];
    std::snprintf(path, sizeof path, "%s", (dir / "p.HDP").c_str());
    HMMIO file = MyMmioOpen(path, 0, 0);
    ProjektInfo* p = OpenHdWaveProjectForFile(nullptr, path, &file, 0, nullptr, 0);
    if (file) MyMmioClose(file);  // the caller's handle
    if (p) projects_.push_back(p);
    asked += r.questions;
    EXPECT_EQ(damagedQuestions(), asked) << r.first << " " << r.second;
    if (r.questions) {
      EXPECT_EQ(p, nullptr) << "\"&Abbruch\"";
    }
    EXPECT_EQ(std::string(path), (dir / "p.HDP").string()) << "the path is restored";
  }
}

TEST_F(CompanionProjectTest, TheRepairWritesHeadersSoxiReads) {
  TESTKIT_REQUIRE_TOOL("soxi");
  testkit::writeFile(dir / "r.wav", std::string(44 + 882, '\x10'));  // no header at all
  testkit::writeFile(dir / "r.HDP", companion(1, 0, ""));
  ui.queueRequesterAnswer(0);  // "&Reparieren"
  char path[kPathBytes];
  std::snprintf(path, sizeof path, "%s", (dir / "r.HDP").c_str());
  HMMIO file = MyMmioOpen(path, 0, 0);
  ProjektInfo* p = OpenHdWaveProjectForFile(nullptr, path, &file, 0, nullptr, 0);
  if (file) MyMmioClose(file);  // the caller's handle
  if (p) projects_.push_back(p);
  EXPECT_EQ(damagedQuestions(), 1u);
  const std::string out = testkit::expectTool({"soxi", (dir / "r.wav").string()});
  EXPECT_NE(out.find("Sample Rate    : 44100"), std::string::npos) << out;
  EXPECT_NE(out.find("Channels       : 1"), std::string::npos) << out;
  EXPECT_NE(out.find("16-bit Signed Integer PCM"), std::string::npos) << out;
}

TEST_F(CompanionProjectTest, ThreeChannelsAlwaysAskAndTheRepairOpensTheWaveBeside) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto wav = dir / "t.wav";
  sox(wav, 2);
  const std::string before = testkit::readFile(wav);
  testkit::writeFile(dir / "t.HDP", companion(3, 0, ""));
  ui.queueRequesterAnswer(0);  // "&Reparieren"
  char path[kPathBytes];
  std::snprintf(path, sizeof path, "%s", (dir / "t.HDP").c_str());
  HMMIO file = MyMmioOpen(path, 0, 0);
  ProjektInfo* p = OpenHdWaveProjectForFile(nullptr, path, &file, 0, nullptr, 0);
  if (file) MyMmioClose(file);  // the caller's handle
  if (p) projects_.push_back(p);
  EXPECT_EQ(damagedQuestions(), 1u);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pi_Length, 2205);
  EXPECT_STREQ(formatstest::Track(p, 0)->si_Extension->se_Path, wav.c_str());
  EXPECT_EQ(testkit::readFile(wav), before);
}

}  // namespace
