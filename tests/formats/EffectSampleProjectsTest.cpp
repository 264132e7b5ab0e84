// Effect sample projects: sox-made wave files opened as RAM projects, found
// again while open, converted to another rate into a "#NNkHz" copy beside
// the file (checked with soxi), the copy reopened from disk on a later run,
// and the refusals; every source file stays byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "formats/EffectSampleProjects.h"
#include "formats/SampleLookup.h"
#include "formats/WaveReader.h"
#include "tests/formats/FormatsFixture.h"

namespace {

namespace fs = std::filesystem;
using formatstest::FormatsTest;

class EffectSampleProjectsTest : public FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    RegisterWaveReader();
  }
  void TearDown() override {
    // Every project the calls opened is closed with the test.
    while (SysBase && ListFirst(&SysBase->sb_Projekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_Projekts)));
    FormatsTest::TearDown();
  }
  // A sox-made file: `seconds` of a 440 Hz sine at half scale at `rate`,
  // `channels` wide.
  fs::path makeWav(const char* name, int rate, int channels, const char* seconds = "0.5") {
    const fs::path file = dir / name;
    testkit::expectTool({"sox", "-n", "-r", std::to_string(rate), "-b", "16", "-c",
                         std::to_string(channels), file.string(), "synth", seconds, "sine", "440",
                         "gain", "-6"});
    return file;
  }
  static std::string pathOf(ProjektInfo* p) {
    char path[kPathBytes] = {};
    GetProjectFilePathBuf(p, path, sizeof path, 0);
    return path;
  }
  size_t messages() const { return ui.records().size(); }
};

TEST_F(EffectSampleProjectsTest, OpensTheFileAsARamProjectAndFindsItAgain) {
  TESTKIT_REQUIRE_TOOL("sox");
  const fs::path ir = makeWav("ir.wav", 48000, 2);
  const std::string before = testkit::readFile(ir);
  ProjektInfo* p = OpenEffectSampleProject(ir.c_str(), nullptr, nullptr, 0, 14);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(IsProjectLoaded(p));
  EXPECT_EQ(p->pi_SampleRate, 48000);
  EXPECT_EQ(p->pi_Length, 24000);
  EXPECT_EQ(pathOf(p), ir.string());
  EXPECT_NE(p->pi_UsageMark, 1);  // flag 1 not given
  // Open already: the same project, at its own rate or at rate 0.
  EXPECT_EQ(OpenEffectSampleProject(ir.c_str(), nullptr, nullptr, 48000, 14), p);
  EXPECT_EQ(OpenEffectSampleProject(ir.c_str(), nullptr, nullptr, 0, 7), p);
  EXPECT_EQ(ResampleEffectSampleProject(p, 0, true, true), p);
  EXPECT_EQ(ResampleEffectSampleProject(p, 48000, true, true), p);
  DeleteProjekt(p);
  // Flag 1 marks a newly opened project as an effect's own.
  ProjektInfo* marked = OpenEffectSampleProject(ir.c_str(), nullptr, nullptr, 0, 7);
  ASSERT_NE(marked, nullptr);
  EXPECT_EQ(marked->pi_UsageMark, 1);
  EXPECT_EQ(testkit::readFile(ir), before);
}

TEST_F(EffectSampleProjectsTest, AnotherRateGivesTheConvertedCopyBesideTheFile) {
  TESTKIT_REQUIRE_TOOL("sox");
  TESTKIT_REQUIRE_TOOL("soxi");
  const fs::path ir = makeWav("ir.wav", 48000, 2);
  const std::string before = testkit::readFile(ir);
  const fs::path copyFile = dir / "ir#44kHz.wav";
  ProjektInfo* copy = OpenEffectSampleProject(ir.c_str(), nullptr, nullptr, 44100, 15);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->pi_SampleRate, 44100);
  EXPECT_EQ(copy->pi_Length, 22050);
  EXPECT_EQ(pathOf(copy), copyFile.string());
  EXPECT_EQ(copy->pi_UsageMark, 1);
  // The first project stays open beside its copy.
  ProjektInfo* source = FindSampleInfoByFile(nullptr, kSearchWaveProjects, 0, ir.c_str());
  ASSERT_NE(source, nullptr);
  EXPECT_NE(source, copy);
  EXPECT_EQ(testkit::expectTool({"soxi", "-r", copyFile.string()}), "44100\n");
  EXPECT_EQ(testkit::expectTool({"soxi", "-s", copyFile.string()}), "22050\n");
  EXPECT_EQ(testkit::expectTool({"soxi", "-c", copyFile.string()}), "2\n");
  // The sine is still 440 Hz after the conversion.
  const std::string stat =
      testkit::runTool({"sox", copyFile.string(), "-n", "remix", "1", "stat"}).output;
  const size_t at = stat.find("Rough   frequency:");
  ASSERT_NE(at, std::string::npos) << stat;
  EXPECT_NEAR(std::stod(stat.substr(at + 18)), 440.0, 10.0) << stat;
  // Asked again: the open copy.
  EXPECT_EQ(OpenEffectSampleProject(ir.c_str(), nullptr, nullptr, 44100, 14), copy);
  EXPECT_EQ(ResampleEffectSampleProject(source, 44100, false, false), copy);
  // Closed, the copy on disk is opened again, not made anew.
  const std::string copyBytes = testkit::readFile(copyFile);
  DeleteProjekt(copy);
  ProjektInfo* again = ResampleEffectSampleProject(source, 44100, false, false);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->pi_SampleRate, 44100);
  EXPECT_EQ(pathOf(again), copyFile.string());
  EXPECT_EQ(testkit::readFile(copyFile), copyBytes);
  // closeOld closes the project passed in once another one is returned.
  ProjektInfo* low = ResampleEffectSampleProject(source, 22050, true, false);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->pi_SampleRate, 22050);
  EXPECT_EQ(pathOf(low), (dir / "ir#22kHz.wav").string());
  EXPECT_FALSE(IsProjectLoaded(source));
  EXPECT_EQ(testkit::readFile(ir), before);
}

TEST_F(EffectSampleProjectsTest, RefusalsGiveNullAndAreReportedOnlyWithAnOwner) {
  TESTKIT_REQUIRE_TOOL("sox");
  const fs::path text = dir / "notes.wav";
  std::ofstream(text) << "these are no samples at all, just words";
  const std::string before = testkit::readFile(text);
  const fs::path gone = dir / "gone.wav";
  ProjektInfo owner{};
  struct Case {
    std::string path;
    ProjektInfo* owner;
    size_t messages;
  };
  const Case cases[] = {
      {"", &owner, 0},                   // nothing asked for
      {gone.string(), nullptr, 0},       // missing, silent
      {gone.string(), &owner, 1},        // missing, reported
      {text.string(), nullptr, 0},       // not a sound file, silent
      {text.string(), &owner, 1},        // reported
      {dir.path().string(), &owner, 1},  // a folder is no file
  };
  for (const Case& c : cases) {
    const size_t shown = messages();
    EXPECT_EQ(OpenEffectSampleProject(c.path.c_str(), nullptr, c.owner, 44100, 14), nullptr)
        << c.path;
    EXPECT_EQ(messages() - shown, c.messages) << c.path;
  }
  EXPECT_EQ(OpenEffectSampleProject(nullptr, nullptr, nullptr, 0, 14), nullptr);
  EXPECT_EQ(ResampleEffectSampleProject(nullptr, 44100, true, true), nullptr);
  EXPECT_EQ(testkit::readFile(text), before);
  EXPECT_FALSE(fs::exists(dir / "gone#44kHz.wav"));
}

}  // namespace
