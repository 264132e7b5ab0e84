// Multichannel WAVE import: a sox-made six-channel file becomes six mono
// wave files on six grouped tracks, each holding its channel's samples.
#include "core/ProgramState.h"
#include "project/MultichannelImport.h"
#include "project/ObjectSources.h"
#include "tests/core/ScriptedFileRequester.h"
#include "tests/project/ProjectFileFixture.h"

namespace fs = std::filesystem;

namespace {

std::string DataOf(const fs::path& p) {
  WaveFileInfo w;
  if (!ReadWaveFileInfo(p.c_str(), &w)) return {};
  const std::string all = testkit::readFile(p);
  return all.substr(static_cast<size_t>(w.dataOffset), static_cast<size_t>(w.dataBytes));
}

class MultichannelImportTest : public ProjectFileTest {
 protected:
  void SetUp() override {
    ProjectFileTest::SetUp();
    ResetFileRequesterState();
    setFileRequesterHook(&req);
  }
  void TearDown() override {
    std::stable_partition(projects.begin(), projects.end(),
                          [](ProjektInfo* p) { return p->pi_Kind == kProjektKindVip; });
    for (ProjektInfo* p : projects)
      if (IsVIPProject(p) || IsWaveProject(p)) DeleteProjekt(p);
    projects.clear();
    ProjectFileTest::TearDown();
    ResetFileRequesterState();
  }
  ScriptedFileRequester req;
};

}  // namespace

TEST_F(MultichannelImportTest, SixChannelsBecomeSixGroupedMonoTracks) {
  TESTKIT_REQUIRE_TOOL("sox");
  for (int bits : {16, 24}) {
    SCOPED_TRACE(bits);
    const fs::path src = dir / ("mix" + std::to_string(bits) + ".wav");
    testkit::expectTool({"sox", "-n",   "-r",         "48000", "-b",  std::to_string(bits),
                         "-c",  "6",    src.string(), "synth", "0.5", "sine",
                         "100", "sine", "200",        "sine",  "300", "sine",
                         "400", "sine", "500",        "sine",  "600"});
    ProjektInfo* vip = NewVip(6);
    ASSERT_NE(vip, nullptr);
    const fs::path out = dir / ("out" + std::to_string(bits));
    fs::create_directories(out);
    req.queue(out / "mix.wav");
    std::vector<ProjektInfo*> made;
    EXPECT_EQ(ImportMultichannelWaveToTracks(vip, src.c_str(), &made), 0);
    for (ProjektInfo* p : made) projects.push_back(p);
    ASSERT_EQ(made.size(), 6u);
    int group = -1;
    for (int c = 0; c < 6; ++c) {
      char name[32];
      std::snprintf(name, sizeof name, "mix%02d.wav", c + 1);
      const fs::path file = out / name;
      ASSERT_TRUE(fs::exists(file)) << file;
      EXPECT_EQ(testkit::expectTool({"soxi", "-c", file.string()}), "1\n");
      EXPECT_EQ(testkit::expectTool({"soxi", "-b", file.string()}), std::to_string(bits) + "\n");
      const fs::path ref = dir / ("ref" + std::to_string(c) + ".wav");
      testkit::expectTool({"sox", src.string(), ref.string(), "remix", std::to_string(c + 1)});
      EXPECT_EQ(DataOf(file), DataOf(ref)) << "channel " << c + 1;
      SampleInfo* t = TrackAt(vip, c);
      ASSERT_EQ(t->si_ObjectCount, 1);
      auto* e = reinterpret_cast<PlayListEntry*>(ListFirst(&t->si_Objects));
      EXPECT_EQ(e->ple_Project, made[static_cast<size_t>(c)]);
      EXPECT_EQ(e->ple_EndZeit - e->ple_StartZeit, 24000);
      if (group < 0) group = e->ple_Group;
      EXPECT_EQ(e->ple_Group, group);
      EXPECT_GT(e->ple_Group, 0);
    }
  }
}

TEST_F(MultichannelImportTest, RefusesWidthsItCannotHoldAndCancelledRequests) {
  TESTKIT_REQUIRE_TOOL("sox");
  const fs::path src = dir / "mix.wav";
  testkit::expectTool({"sox", "-n", "-r", "44100", "-b", "16", "-c", "4", src.string(), "synth",
                       "0.1", "sine", "100"});
  ProjektInfo* vip = NewVip(4);
  std::vector<ProjektInfo*> made;
  req.queueCancel();
  ImportMultichannelWaveToTracks(vip, src.c_str(), &made);
  EXPECT_TRUE(made.empty());
  // A later channel's name taken by another file: asked once, kept on cancel.
  testkit::writeFile(dir / "out" / "mix03.wav", "unrelated");
  req.queue(dir / "out" / "mix.wav");
  ui.queueRequesterAnswer(1);  // "&Abbruch"
  ImportMultichannelWaveToTracks(vip, src.c_str(), &made);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(testkit::readFile(dir / "out" / "mix03.wav"), "unrelated");
  EXPECT_FALSE(fs::exists(dir / "out" / "mix01.wav"));
  // A 12-bit header: nothing is asked or made.
  std::string bytes = testkit::readFile(src);
  const size_t fmt = bytes.find("fmt ");
  ASSERT_NE(fmt, std::string::npos);
  bytes = testkit::readFile(src);
  bytes[fmt + 8 + 14] = 12;
  testkit::writeFile(dir / "odd.wav", bytes);
  const size_t asked = req.queries.size();
  ImportMultichannelWaveToTracks(vip, (dir / "odd.wav").c_str(), &made);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(req.queries.size(), asked);
}

TEST_F(MultichannelImportTest, DefaultImporterNamesChannelsFromZeroAndAvoidsTakenTracks) {
  TESTKIT_REQUIRE_TOOL("sox");
  const fs::path src = dir / "mix.wav";
  testkit::expectTool({"sox",        "-n",    "-r",  "44100", "-b",  "16",   "-c",  "6",
                       src.string(), "synth", "0.2", "sine",  "100", "sine", "200", "sine",
                       "300",        "sine",  "400", "sine",  "500", "sine", "600"});
  ProjektInfo* vip = NewVip(6);
  // Something on the third track at the range start.
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0));
  e->ple_StartZeit = 0;
  e->ple_EndZeit = 50000;
  ListAddTail(&TrackAt(vip, 2)->si_Objects, &e->ple_Node, &TrackAt(vip, 2)->si_ObjectCount, 0);
  ProjektInfo* first = SplitMultichannelWave(vip, src.c_str(), 0, 0);
  ASSERT_NE(first, nullptr);
  for (int c = 0; c < 6; ++c) {
    const fs::path file = dir / ("mix" + std::to_string(c) + ".WAV");
    EXPECT_TRUE(fs::exists(file)) << file;
    auto* o = reinterpret_cast<PlayListEntry*>(ListLast(&TrackAt(vip, c)->si_Objects));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->ple_StartZeit, 50000 + 44100) << c;
    if (ProjektInfo* w = o->ple_Project;
        w && std::find(projects.begin(), projects.end(), w) == projects.end())
      projects.push_back(w);
  }
  EXPECT_EQ(reinterpret_cast<PlayListEntry*>(ListLast(&TrackAt(vip, 0)->si_Objects))->ple_Project,
            first);
}
