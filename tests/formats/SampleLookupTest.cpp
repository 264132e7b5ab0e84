// Finding open projects by file and deleting sound files with their
// companions.
#include <cstdio>
#include <string>
#include <vector>

#include "core/FileRequester.h"
#include "core/SystemBase.h"
#include "formats/SampleLookup.h"
#include "tests/formats/FormatsFixture.h"

using namespace formatstest;

namespace {

class SampleLookup : public FormatsTest {
 protected:
  ProjektInfo* named(const char* name, uint32_t flags) {
    ProjektInfo* p = make("lookup", 1, 16, 10, false, false);
    std::snprintf(p->pi_Name, sizeof p->pi_Name, "%s", name);
    std::snprintf(p->pi_Path, sizeof p->pi_Path, "%s", dir.path().c_str());  // no slash
    p->pi_Flags = flags;
    return p;
  }
  std::string folder() const { return dir.path().string() + "/"; }
  void TearDown() override {
    sampleLookupHooks() = SampleLookupHooks{};
    FormatsTest::TearDown();
  }
};

TEST_F(SampleLookup, CompanionNamesFindTheirSoundFilesProjects) {
  ProjektInfo* mp3 = named("song.mp3", 0xA0000002);
  ProjektInfo* hd = named("take.HDP", 2);
  EXPECT_EQ(FindSampleInfoByFile("song.HMP", kSearchWaveProjects, 0, folder().c_str()), mp3);
  EXPECT_EQ(std::string(mp3->pi_Path), folder());  // the folder got its slash
  EXPECT_EQ(FindSampleInfoByFile("TAKE.wav", kSearchWaveProjects, 0, nullptr), hd);
  EXPECT_EQ(FindSampleInfoByFile(nullptr, kSearchWaveProjects, 0, (folder() + "take.wav").c_str()),
            hd);
  EXPECT_EQ(FindSampleInfoByFile("take.wav", kSearchWaveProjects, 0, "/elsewhere/"), nullptr);
  EXPECT_EQ(FindSampleInfoByFile("take.wav", kSearchWaveProjects, kLookupNoWave, nullptr), nullptr);
  EXPECT_EQ(FindSampleInfoByFile("take.wav", kSearchWaveProjects, kLookupReaderOnly, nullptr),
            nullptr);
  EXPECT_EQ(FindSampleInfoByFile("song.mp3", kSearchVips, 0, nullptr), nullptr);

  char name[kPathBytes] = "take.HDP";
  EXPECT_EQ(MakeUniqueProjectFileName(folder().c_str(), name, kSearchWaveProjects), 1);
  EXPECT_STREQ(name, "take1.HDP");
  char free[kPathBytes] = "fresh.wav";
  EXPECT_EQ(MakeUniqueProjectFileName(folder().c_str(), free, kSearchWaveProjects), 0);
  EXPECT_STREQ(free, "fresh.wav");
}

std::vector<std::string> g_opened;
ProjektInfo* g_openResult = nullptr;

TEST_F(SampleLookup, OptionFourOpensTheFileNoProjectStandsFor) {
  g_openResult = named("opened.wav", 1);
  ProjektInfo* open = named("here.mp3", 0xA0000002);
  sampleLookupHooks().openFileByType = [](const char* path, unsigned flags) {
    g_opened.push_back(path + std::string(flags == 0x40000 ? "" : " (flags?)"));
    return g_openResult;
  };
  testkit::writeFile(dir / "take.wav", std::string(45, 'w'));
  testkit::writeFile(dir / "short.wav", std::string(44, 'w'));
  testkit::writeFile(dir / "tiny.HDP", std::string(44, 'h'));
  testkit::writeFile(dir / "tiny.wav", std::string(100, 'w'));
  testkit::writeFile(dir / "song.MP3", "x");
  testkit::writeFile(dir / "here.mp3", "x");
  const std::string f = folder();
  struct Case {
    const char* name;
    unsigned options;
    ProjektInfo* result;
    const char* opened;  // null: nothing opened
  };
  const Case cases[] = {
      {"take.HDP", kLookupOpenFile, g_openResult, "take.wav"},  // missing project file
      {"tiny.HDP", kLookupOpenFile, g_openResult, "tiny.wav"},  // a bare header
      {"short.HDP", kLookupOpenFile, nullptr, nullptr},         // its wave file is empty
      {"song.mp3", kLookupOpenFile, g_openResult, "song.MP3"},  // found in any case
      {"gone.mp3", kLookupOpenFile, nullptr, nullptr},
      {"here.mp3", kLookupOpenFile, open, nullptr},  // an open project first
      {"take.HDP", 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_opened.clear();
    EXPECT_EQ(FindSampleInfoByFile(c.name, kSearchWaveProjects, c.options, f.c_str()), c.result);
    if (c.opened)
      EXPECT_EQ(g_opened, std::vector<std::string>{f + c.opened});
    else
      EXPECT_TRUE(g_opened.empty());
  }
  // Without the shell nothing is opened.
  sampleLookupHooks() = SampleLookupHooks{};
  EXPECT_EQ(FindSampleInfoByFile("take.HDP", kSearchWaveProjects, kLookupOpenFile, f.c_str()),
            nullptr);
}

TEST_F(SampleLookup, SpecialProjectsAreFoundByTheirExactNames) {
  ProjektInfo* lower = named("clip", 1);
  EXPECT_EQ(IsClipboardSample(lower), 0);
  EXPECT_EQ(FindClipboardSample(1), nullptr);
  ProjektInfo* clip = named("Clip", 1);
  EXPECT_EQ(IsClipboardSample(clip), 1);
  EXPECT_EQ(FindClipboardSample(1), clip);
  ProjektInfo* noise = named("noisesampleextern.HDP", 2);
  EXPECT_EQ(FindExternalNoiseSample(), noise);
  EXPECT_EQ(FindNoiseSampleProject(1), nullptr);  // exact name wanted
  EXPECT_STREQ(GetNoiseSampleName(8), "NoiseSampleWizard");
  EXPECT_STREQ(GetNoiseSampleName(0), "NoiseSampleIntern");
  EXPECT_EQ(FindSampleInfoNum(clip, Track(clip, 0)), 0);
  EXPECT_EQ(FindSampleInfoNum(clip, Track(lower, 0)), -1);
}

TEST_F(SampleLookup, DeletingASoundFileTakesItsCompanionsAndNothingElse) {
  for (int numbered : {0, 1}) {
    SCOPED_TRACE(numbered ? "with numbered variants" : "plain");
    const char* files[] = {"a.wav", "a.HDP", "a.h0",  "a.W01", "a.W02",  "a3.HDP",
                           "a3.H0", "b.wav", "b.HDP", "a.txt", "a3.wav", "ab.HDP"};
    for (const char* f : files) testkit::writeFile(dir / f, "x");
    ASSERT_EQ(DeleteSoundFileAndCompanions((dir / "a.wav").c_str(), 0, numbered), 1);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> want = {"a.txt", "a3.wav", "ab.HDP", "b.HDP", "b.wav"};
    if (!numbered) want = {"a.txt", "a3.H0", "a3.HDP", "a3.wav", "ab.HDP", "b.HDP", "b.wav"};
    EXPECT_EQ(left, want);
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove(e.path());
  }
  EXPECT_EQ(DeleteSoundFileAndCompanions((dir / "missing.wav").c_str(), 0, 0), 0);
}

TEST_F(SampleLookup, TheFileRequestersDeletionUsesTheFullOne) {
  testkit::writeFile(dir / "c.wav", "x");
  testkit::writeFile(dir / "c.Hdp", "x");
  testkit::writeFile(dir / "c.W01", "x");
  InstallSampleLookupHooks();
  EXPECT_EQ(DeleteSoundFileAndCompanions((dir / "c.wav").c_str()), 1);
  SetSoundFileDeletion(nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
