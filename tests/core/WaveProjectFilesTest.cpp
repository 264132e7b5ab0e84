// Renaming, splitting and joining wave projects: the files on disk follow
// the project, and a failure part way leaves the old set of files as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "core/PageCache.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleCursor.h"
#include "core/SampleStoreHooks.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/WaveHeader.h"
#include "core/WaveProjectFiles.h"
#include "tests/core/CoreTestHooks.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;
using Files = std::set<std::string>;

// The header file writer stands in for the project file code: it writes a
// small file under the project's name.
int writeHeader(ProjektInfo* p) {
  testkit::writeFile(fs::path(p->pi_Path) / p->pi_Name, std::string("header ") + p->pi_Name);
  return 1;
}

class WaveProjectFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    // The test folder lies in the system's temporary folder, where every
    // file counts as the program's own: the program's temporary folder is
    // put elsewhere, so only the files' names decide.
    std::snprintf(SysBase->sb_TempPath, sizeof SysBase->sb_TempPath, "%s",
                  (elsewhere.path() / "temp/").c_str());
    saved = sampleStoreHooks();
    sampleStoreHooks().saveProject = writeHeader;
    waveProjectFileTestHooks() = {};
  }
  void TearDown() override {
    waveProjectFileTestHooks() = {};
    while (SysBase && ListFirst(&SysBase->sb_Projekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_Projekts)));
    sampleStoreHooks() = saved;
    FreeSystemBase();
  }
  // A disk wave project of raw channel files, each channel holding a ramp
  // that starts at `base` + 1000 * channel.
  ProjektInfo* project(const char* name, int channels, int bits = 16, int64_t length = 2048,
                       int base = 0) {
    NewProjektParams r;
    r.np_Kind = kProjektKindWave;
    r.np_Tracks = channels;
    r.np_Length = length;
    r.np_Bits = bits;
    r.np_SampleFlags = kStorageNewFile | kSiMono;
    r.np_Name = name;
    r.np_Folder = dir.path().c_str();
    ProjektInfo* p = GlobalNewProjekt(&r);
    if (!p) return nullptr;
    int c = 0;
    for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n), ++c) {
      auto* s = reinterpret_cast<SampleInfo*>(n);
      VPointer* w = CreateShortPointer(s, 0, kVpWrite, __FILE__, __LINE__, 0);
      for (int i = 0; i < 100; ++i) PutNextSample(w, base + 1000 * c + i);
      FreeVPointer(w, __FILE__, __LINE__);
      WriteAllPagesForSI(p, s, 0);
    }
    return p;
  }
  // The values 0..99 of channel `index` as written by project().
  static bool rampIntact(ProjektInfo* p, int index, int first) {
    ListNode* n = ListFirst(&p->pi_Samples);
    for (int i = 0; i < index && n; ++i) n = ListNext(n);
    if (!n) return false;
    auto* s = reinterpret_cast<SampleInfo*>(n);
    FreeAllPagesForSI(s);
    VPointer* r = CreateShortPointer(s, 0, kVpRead, __FILE__, __LINE__, 0);
    bool ok = r != nullptr;
    for (int i = 0; ok && i < 100; ++i) ok = GetNextSample(r) == first + i;
    if (r) FreeVPointer(r, __FILE__, __LINE__);
    return ok;
  }
  Files files() const {
    Files f;
    for (const auto& e : fs::directory_iterator(dir.path())) f.insert(e.path().filename().string());
    return f;
  }

  testkit::TempDir elsewhere;
  testkit::TempDir dir;
  coretest::TestShellHook shell;
  testkit::ScriptedUiHook ui;
  SampleStoreHooks saved;
};

TEST_F(WaveProjectFiles, RenamingMovesEveryChannelOverviewAndHeaderFile) {
  ProjektInfo* p = project("Take.wav", 2);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(files(), (Files{"Take.HDP", "Take.S0", "Take.S1", "Take.H2", "Take.H3"}));
  ASSERT_EQ(RenameWaveProjectFiles(p, "Song.HDP"), 1);
  EXPECT_EQ(files(), (Files{"Song.HDP", "Song.S0", "Song.S1", "Song.H2", "Song.H3"}));
  EXPECT_STREQ(p->pi_Name, "Song.HDP");
  EXPECT_TRUE(rampIntact(p, 0, 0));
  EXPECT_TRUE(rampIntact(p, 1, 1000));
  // The channels keep working on their new files.
  auto* s = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
  EXPECT_EQ(fs::path(s->si_Extension->se_Path).filename(), "Song.S0");
  VPointer* w = CreateShortPointer(s, 200, kVpWrite, __FILE__, __LINE__, 0);
  PutNextSample(w, 77);
  FreeVPointer(w, __FILE__, __LINE__);
  EXPECT_EQ(WriteAllPagesForSI(p, s, 0), 1);
}

TEST_F(WaveProjectFiles, AFailedMovePartWayLeavesTheOldFilesAndRecords) {
  const Files old{"Take.HDP", "Take.S0", "Take.S1", "Take.H2", "Take.H3"};
  for (int failAt = 0; failAt < 5; ++failAt) {
    ProjektInfo* p = project("Take.wav", 2);
    ASSERT_NE(p, nullptr);
    waveProjectFileTestHooks() = {failAt, 0};
    EXPECT_EQ(RenameWaveProjectFiles(p, "Song.HDP"), 0) << failAt;
    waveProjectFileTestHooks() = {};
    EXPECT_EQ(files(), old) << "failing move " << failAt;
    EXPECT_STREQ(p->pi_Name, "Take.HDP");
    EXPECT_TRUE(rampIntact(p, 0, 0)) << failAt;
    EXPECT_TRUE(rampIntact(p, 1, 1000)) << failAt;
    DeleteProjekt(p);
    for (const auto& f : old) fs::remove(dir / f);
  }
}

TEST_F(WaveProjectFiles, RenamingOntoAnExistingFileAsksOnceAndOverwritesOnlyWhenAgreed) {
  ProjektInfo* p = project("Take.wav", 1);
  ASSERT_NE(p, nullptr);
  testkit::writeFile(dir / "Song.S0", "someone else's file");
  char target[kPathBytes];
  std::snprintf(target, sizeof target, "%s", (dir / "Song.HDP").c_str());

  ui.queueRequesterAnswer(1);  // "&Abbruch"
  EXPECT_EQ(RenameProject(p, target), 0);
  EXPECT_EQ(testkit::readFile(dir / "Song.S0"), "someone else's file");
  EXPECT_EQ(files(), (Files{"Take.HDP", "Take.S0", "Take.H2", "Song.S0"}));
  ASSERT_EQ(ui.records().size(), 1u);
  EXPECT_NE(ui.records()[0].text.find("Song.S0"), std::string::npos);

  ui.queueRequesterAnswer(0);  // "Überschreiben"
  EXPECT_EQ(RenameProject(p, target), 1);
  EXPECT_EQ(ui.records().size(), 2u);
  EXPECT_EQ(files(), (Files{"Song.HDP", "Song.S0", "Song.H2"}));
  EXPECT_TRUE(rampIntact(p, 0, 0));
  EXPECT_STREQ(p->pi_Name, "Song.HDP");
}

TEST_F(WaveProjectFiles, SplittingGivesTwoMonoProjectsNamedOneAndTwo) {
  ProjektInfo* p = project("Take.wav", 2);
  ASSERT_NE(p, nullptr);
  ProjektInfo* q = SplitWaveProject(p);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(files(),
            (Files{"Take1.HDP", "Take1.S0", "Take1.H2", "Take2.HDP", "Take2.S0", "Take2.H2"}));
  EXPECT_STREQ(p->pi_Name, "Take1.HDP");
  EXPECT_STREQ(q->pi_Name, "Take2.HDP");
  EXPECT_EQ(p->pi_Mode, 1);
  EXPECT_EQ(q->pi_Mode, 1);
  EXPECT_EQ(q->pi_Length, p->pi_Length);
  EXPECT_TRUE(rampIntact(p, 0, 0));
  EXPECT_TRUE(rampIntact(q, 0, 1000));
}

TEST_F(WaveProjectFiles, AFailedSplitLeavesTheStereoProjectAndItsFiles) {
  const Files old{"Take.HDP", "Take.S0", "Take.S1", "Take.H2", "Take.H3"};
  for (int failAt = 0; failAt < 5; ++failAt) {
    ProjektInfo* p = project("Take.wav", 2);
    ASSERT_NE(p, nullptr);
    const int projects = SysBase->sb_ProjektCount;
    waveProjectFileTestHooks() = {failAt, 0};
    EXPECT_EQ(SplitWaveProject(p), nullptr) << failAt;
    waveProjectFileTestHooks() = {};
    EXPECT_EQ(files(), old) << "failing move " << failAt;
    EXPECT_EQ(SysBase->sb_ProjektCount, projects);
    EXPECT_EQ(p->pi_Mode, 2);
    EXPECT_STREQ(p->pi_Name, "Take.HDP");
    EXPECT_TRUE(rampIntact(p, 0, 0)) << failAt;
    EXPECT_TRUE(rampIntact(p, 1, 1000)) << failAt;
    DeleteProjekt(p);
    for (const auto& f : old) fs::remove(dir / f);
  }
}

TEST_F(WaveProjectFiles, SplittingNeedsTwoChannelsAndAFreeProject) {
  ProjektInfo* mono = project("Mono.wav", 1);
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(SplitWaveProjectCommand(mono), 0);
  ProjektInfo* stereo = project("Take.wav", 2);
  ASSERT_NE(stereo, nullptr);
  reinterpret_cast<SampleInfo*>(ListFirst(&stereo->pi_Samples))->si_Users = 1;
  EXPECT_EQ(SplitWaveProjectCommand(stereo), 0);
  reinterpret_cast<SampleInfo*>(ListFirst(&stereo->pi_Samples))->si_Users = 0;
  const auto records = ui.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, LoadTextById(21239));
  EXPECT_EQ(records[1].text, LoadTextById(21334));
}

TEST_F(WaveProjectFiles, JoiningMovesTheSourceChannelAfterTheTargetAndKeepsForeignFiles) {
  ProjektInfo* t = project("Take.wav", 1, 16, 2048, 0);
  ProjektInfo* s = project("Vocal.wav", 1, 16, 4096, 5000);
  ASSERT_TRUE(t && s);
  ui.queueRequesterAnswer(0);  // "Verbinden"
  ASSERT_EQ(JoinWaveProjects(t, s), 1);
  EXPECT_EQ(IsWaveProject(s), 0);
  EXPECT_EQ(t->pi_Mode, 2);
  EXPECT_EQ(t->pi_Length, 4096);
  // The source's header file is not one of the program's temporary or edit
  // files, so it stays.
  EXPECT_EQ(files(), (Files{"Take.HDP", "Take.S0", "Take.S1", "Take.H2", "Take.H3", "Vocal.HDP"}));
  EXPECT_TRUE(rampIntact(t, 0, 0));
  EXPECT_TRUE(rampIntact(t, 1, 5000));
}

TEST_F(WaveProjectFiles, AFailedJoinLeavesBothProjectsAndTheirFiles) {
  const Files old{"Take.HDP", "Take.S0", "Take.H2", "Vocal.HDP", "Vocal.S0", "Vocal.H2"};
  for (int failAt = 0; failAt < 2; ++failAt) {
    ProjektInfo* t = project("Take.wav", 1, 16, 2048, 0);
    ProjektInfo* s = project("Vocal.wav", 1, 16, 4096, 5000);
    ASSERT_TRUE(t && s);
    ui.queueRequesterAnswer(0);
    waveProjectFileTestHooks() = {failAt, 0};
    EXPECT_EQ(JoinWaveProjects(t, s), 0);
    waveProjectFileTestHooks() = {};
    EXPECT_EQ(files(), old) << "failing move " << failAt;
    EXPECT_EQ(IsWaveProject(s), 1);
    EXPECT_EQ(t->pi_Mode, 1);
    EXPECT_EQ(s->pi_Mode, 1);
    EXPECT_EQ(t->pi_Length, 2048);
    EXPECT_EQ(reinterpret_cast<SampleInfo*>(ListFirst(&t->pi_Samples))->si_Size, 2048);
    EXPECT_TRUE(rampIntact(t, 0, 0));
    EXPECT_TRUE(rampIntact(s, 0, 5000));
    DeleteProjekt(t);
    DeleteProjekt(s);
    for (const auto& f : old) fs::remove(dir / f);
  }
}

TEST_F(WaveProjectFiles, JoiningRefusesProjectsThatDoNotFit) {
  ProjektInfo* a = project("A.wav", 1, 16);
  ProjektInfo* b = project("B.wav", 1, 24);
  ProjektInfo* c = project("C.wav", 2, 16);
  ASSERT_TRUE(a && b && c);
  struct Row {
    ProjektInfo* target;
    ProjektInfo* source;
    uint32_t text;
  } rows[] = {{a, a, 21287}, {a, b, 21290}, {a, c, 21239}};
  for (const Row& row : rows) {
    const size_t before = ui.records().size();
    ui.queueRequesterAnswer(0);
    EXPECT_EQ(JoinWaveProjects(row.target, row.source), 0) << row.text;
    const auto records = ui.records();
    ASSERT_EQ(records.size(), before + 2) << row.text;
    EXPECT_EQ(records.back().text, LoadTextById(row.text));
  }
  EXPECT_EQ(LoadTextById(21290),
            std::string("Es können nur Projekte mit gleicher Bitauflösung verbunden werden!"));
  // Cancel at the question changes nothing either.
  ui.queueRequesterAnswer(1);
  EXPECT_EQ(JoinWaveProjects(a, b), 0);
  EXPECT_EQ(a->pi_Mode, 1);
  EXPECT_EQ(b->pi_Mode, 1);
}

TEST_F(WaveProjectFiles, StereoAndBackToMonoLeavesTheChannelAndItsFiles) {
  ProjektInfo* p = project("Take.wav", 1);
  ASSERT_NE(p, nullptr);
  const Files mono{"Take.HDP", "Take.S0", "Take.H2"};
  ASSERT_EQ(files(), mono);
  ASSERT_EQ(MakeStereoCommand(p), 1);
  EXPECT_EQ(p->pi_Mode, 2);
  EXPECT_EQ(files(), (Files{"Take.HDP", "Take.S0", "Take.S1", "Take.H2", "Take.H3"}));
  EXPECT_TRUE(rampIntact(p, 1, 0));
  ASSERT_EQ(MakeMonoCommand(p), 1);
  EXPECT_EQ(p->pi_Mode, 1);
  EXPECT_EQ(files(), mono);
  EXPECT_TRUE(rampIntact(p, 0, 0));
}

TEST_F(WaveProjectFiles, ANewChannelNeverReplacesAFileOfItsName) {
  ProjektInfo* p = project("Take.wav", 1);
  ASSERT_NE(p, nullptr);
  testkit::writeFile(dir / "Take.S1", "not ours");
  EXPECT_EQ(MakeStereoCommand(p), 0);
  EXPECT_EQ(p->pi_Mode, 1);
  EXPECT_EQ(testkit::readFile(dir / "Take.S1"), "not ours");
  EXPECT_EQ(files(), (Files{"Take.HDP", "Take.S0", "Take.H2", "Take.S1"}));
}

TEST_F(WaveProjectFiles, AWaveFileProjectRenamesItsFirstChannelWithTheChannelCount) {
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Length = 1000;
  r.np_SampleFlags = kStorageNewFile | kSiMono | kSiWaveFile;
  r.np_Name = "Take.wav";
  std::strcpy(r.np_SourceName, "Take.wav");
  r.np_Folder = dir.path().c_str();
  ProjektInfo* p = GlobalNewProjekt(&r);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(files().count("Take.wav"), 1u);
  ASSERT_EQ(MakeStereoCommand(p), 1);
  EXPECT_EQ(files().count("Take.wav"), 0u);
  EXPECT_EQ(files().count("Take.wa0"), 1u);
  EXPECT_EQ(files().count("Take.wa1"), 1u);
  ASSERT_EQ(MakeMonoCommand(p), 1);
  EXPECT_EQ(files().count("Take.wav"), 1u);
  EXPECT_EQ(files().count("Take.wa0"), 0u);
  // A WAVE channel file is not one of the program's temporary files: the
  // dropped second channel's file stays on disk.
  EXPECT_EQ(files().count("Take.wa1"), 1u);
  if (testkit::toolAvailable("soxi")) {
    auto* s = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
    ASSERT_EQ(SaveWaveHeader(s, p, -1), 1);
    EXPECT_EQ(testkit::expectTool({"soxi", "-s", (dir / "Take.wav").string()}), "1000\n");
  }
}

}  // namespace
