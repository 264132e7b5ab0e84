// The hand-over to the CD writing application: the exchange file lists
// every file once, and the program receives paths as whole arguments, so a
// name with quotes and shell characters cannot change the command.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/Settings.h"
#include "project/CdHandover.h"
#include "project/ObjectSources.h"
#include "project/ProjectOpenSave.h"
#include "arranger/model/ObjectPositions.h"
#include "tests/project/ProjectFileFixture.h"

namespace fs = std::filesystem;

namespace {

// Waits (bounded) for a file the started program writes.
std::string WaitForFile(const fs::path& p) {
  for (int i = 0; i < 500 && !fs::exists(p); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return fs::exists(p) ? testkit::readFile(p) : std::string();
}

}  // namespace

class CdHandoverTest : public ProjectFileTest {
 protected:
  void SetUp() override {
    ProjectFileTest::SetUp();
    ResetMainSettings();
  }
  void TearDown() override {
    while (ListNode* n = ListFirst(&SysBase->sb_PLProjekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(n));
    while (ListNode* n = ListFirst(&SysBase->sb_Projekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(n));
    projects.clear();
    ProjectFileTest::TearDown();
    ResetMainSettings();
  }
  // A stand-in application: writes its arguments, one a line, and a copy
  // of the exchange file beside itself.
  fs::path FakeApplication(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path app = folder / "cdwriter";
    testkit::writeFile(
        app,
        "#!/bin/sh\n"
        "d=$(dirname \"$0\")\n"
        "[ -f \"$d/QVCDRExchange.txt\" ] && cp \"$d/QVCDRExchange.txt\" \"$d/list.copy\"\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args.tmp\"\n"
        "mv \"$d/args.tmp\" \"$d/args.txt\"\n");
    fs::permissions(app, fs::perms::owner_all);
    std::snprintf(MainSettings.CDAudioFileName, sizeof MainSettings.CDAudioFileName, "%s",
                  app.c_str());
    return app;
  }
};

TEST_F(CdHandoverTest, BackupListsEveryFileOnceAndPassesWholeArguments) {
  TESTKIT_REQUIRE_TOOL("sh");
  const fs::path songs = dir / "my \"songs\"; touch pwned";
  testkit::WavSpec spec;
  spec.channels = 1;
  spec.frames = 4410;
  testkit::writeWav(songs / "kick.wav", spec);
  ProjektInfo* w = LoadWaveFileAsProject((songs / "kick.wav").c_str());
  ASSERT_NE(w, nullptr);
  FlushWaveProjectHeader(w);
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 1;
  r.np_Name = "Song.VIP";
  const std::string folder = songs.string();
  r.np_Folder = folder.c_str();
  ProjektInfo* vip = GlobalNewProjekt(&r);
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0));
  e->ple_Project = w;
  e->ple_Sample = TrackAt(w, 0);
  e->ple_SourceEnd = e->ple_EndZeit = 4410;
  LockSample(e->ple_Sample);
  InsertObjectSorted(TrackAt(vip, 0), e);
  vip->pi_HasFileName = 1;
  testkit::writeFile(songs / "Song.ASC", "asc");

  const fs::path app = FakeApplication(dir / "App");
  ASSERT_EQ(BurnWithCdApplication(vip, "Disc \"1\"; rm -rf /", 0, nullptr), 1);
  const std::string args = WaitForFile(dir / "App" / "args.txt");
  const std::string exchange = (dir / "App" / "QVCDRExchange.txt").string();
  EXPECT_EQ(args, "/burnvip\n/backup\n/loadfilesfrom=" + exchange +
                      "\n/deletetextfile\nDisc \"1\"; rm -rf /\n");
  const std::string listed = testkit::readFile(dir / "App" / "list.copy");
  for (const char* f : {"Song.VIP", "kick.wav", "kick.HDP", "Song.ASC"})
    EXPECT_NE(listed.find((songs / f).string() + "\n"), std::string::npos) << f;
  EXPECT_EQ(listed.find((songs / "kick.wav").string()),
            listed.rfind((songs / "kick.wav").string()));
  EXPECT_FALSE(fs::exists(dir / "App" / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));

  // Without write access to the application's folder the paths become
  // arguments of their own.
  if (geteuid() != 0) {
    fs::remove(dir / "App" / "args.txt");
    fs::remove(exchange);
    fs::permissions(dir / "App", fs::perms::owner_read | fs::perms::owner_exec);
    ASSERT_EQ(BurnWithCdApplication(vip, nullptr, 0, nullptr), 1);
    fs::permissions(dir / "App", fs::perms::owner_all);
    // The stand-in cannot write beside itself now; check the vector instead.
    const auto argv = CdApplicationArguments(app.string(), "", "", {"/a b/\"c\".wav"});
    EXPECT_EQ(argv, (std::vector<std::string>{app.string(), "/burnvip", "/backup", "Backup",
                                              "/a b/\"c\".wav"}));
  }
}

TEST_F(CdHandoverTest, AMissingApplicationIsReported) {
  std::snprintf(MainSettings.CDAudioFileName, sizeof MainSettings.CDAudioFileName, "%s",
                (dir / "none").c_str());
  ProjektInfo* vip = NewVip(1);
  const size_t before = ui.records().size();
  EXPECT_EQ(BurnWithCdApplication(vip, nullptr, 0, nullptr), 0);
  ASSERT_GT(ui.records().size(), before);
  EXPECT_NE(ui.records().back().text.find("Externes Programm"), std::string::npos);
  EXPECT_FALSE(SpawnDetached({(dir / "none").string()}));
}
