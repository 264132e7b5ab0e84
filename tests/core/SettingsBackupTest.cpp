#include <gtest/gtest.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include <filesystem>
#include <string>

#include "core/CpuFeatures.h"
#include "core/ProjectRecords.h"
#include "core/SettingsFiles.h"
#include "core/SettingsIni.h"
#include "tests/core/UserFolders.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;

class SettingsBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = folders.config();
    fs::create_directories(dir);
    testkit::writeFile(main(),
                       "[Factors]\r\nUser=1\r\n[Recent File List]\r\nFile1=/songs/a.VIP\r\n"
                       "File2=/songs/b.wav\r\n");
    testkit::writeFile(toolbar(), "[W1-Summary]\r\nBars=2\r\n");
    testkit::writeFile(dir / "corvadyne.0", "[Factors]\r\nUser=0\r\n");
    testkit::writeFile(dir / "corvadyne_TB.0", "[W1-Summary]\r\nBars=0\r\n");
    // A stand-in for our executable that records the arguments it gets.
    stub = folders.root() / "restart.sh";
    testkit::writeFile(stub, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + ran().string() + "'\n");
    fs::permissions(stub, fs::perms::owner_all);
    SetRestartCommand({stub.string(), "--from", "a b"});
  }
  void TearDown() override {
    SettingsBackupFlags = 0;
    SetRestartCommand({});
    RecentFileList.clear();
  }
  fs::path main() const { return dir / "corvadyne.ini"; }
  fs::path toolbar() const { return dir / "corvadyne_TB.ini"; }
  fs::path ran() const { return folders.root() / "ran.txt"; }
  std::string waitForRestart(const std::string& expected) {
    for (int i = 0; i < 500 && (!fs::exists(ran()) || testkit::readFile(ran()) != expected); ++i)
      usleep(10000);
    return fs::exists(ran()) ? testkit::readFile(ran()) : std::string("<not started>");
  }
  testkit::UserFolders folders;
  fs::path dir, stub;
};

TEST_F(SettingsBackup, FileNamesSitBesideTheMainSettingsFile) {
  struct Row {
    unsigned sub;
    const char* name;
  } rows[] = {{0x11, "corvadyne.ini"},
              {0x1011, "corvadyne.ini"},
              {0x21, "corvadyne_TB.ini"},
              {0x13, "corvadyne.0"},
              {0x23, "corvadyne_TB.0"}};
  for (const Row& r : rows) {
    std::string out;
    GetSettingsFilePath(out, 0x210006, r.sub);
    EXPECT_EQ(out, (dir / r.name).string()) << std::hex << r.sub;
  }
  std::string out;
  GetSettingsFilePath(out, 0x210005, 0x11);
  EXPECT_EQ(out, "");
  fs::remove(dir / "corvadyne_TB.0");
  GetExistingSettingsFilePath(out, 0x210004, 0x23);
  EXPECT_EQ(out, "");  // no such file
  GetExistingSettingsFilePath(out, 0x210004, 0x11);
  EXPECT_EQ(out, main().string());
  testkit::writeFile(folders.program() / "Install.cfg", "[install]\r\nregkey=Studio\r\n");
  GetInstallSettingString(out, 0x30001, "install", "regkey", "none");
  EXPECT_EQ(out, "Studio");
  char buffer[4];
  EXPECT_EQ(GetInstallSetting(buffer, sizeof buffer, 0x30001, "install", "regkey", ""), 3);
  EXPECT_STREQ(buffer, "Stu");
  EXPECT_EQ(GetInstallSetting(nullptr, 4, 0x30001, "install", "regkey", ""), 0);
}

TEST_F(SettingsBackup, ResetKeepsBackupsAndRecentFilesAndRestartsWithArguments) {
  const std::string oldMain = testkit::readFile(main());
  const std::string oldBar = testkit::readFile(toolbar());
  SettingsBackupFlags = 0x01;
  BackupSettingsAndRestart();
  EXPECT_EQ(testkit::readFile(dir / "corvadyne.bak"), oldMain);
  EXPECT_EQ(testkit::readFile(dir / "corvadyne_TB.bak"), oldBar);
  EXPECT_EQ(testkit::readFile(toolbar()), "[W1-Summary]\r\nBars=0\r\n");
  EXPECT_EQ(GetIniInt("Factors", "User", -1), 0);  // the factory file
  EXPECT_EQ(GetIniString("Recent File List", "File1", ""), "/songs/a.VIP");
  EXPECT_EQ(GetIniString("Recent File List", "File2", ""), "/songs/b.wav");
  EXPECT_TRUE(fs::exists(dir / "corvadyne.0"));
  EXPECT_TRUE(fs::exists(dir / "corvadyne_TB.0"));
  EXPECT_EQ(waitForRestart("--from\na b\n"), "--from\na b\n");
}

TEST_F(SettingsBackup, RefreshOnlyCopiesAndRestoreSwaps) {
  const std::string oldMain = testkit::readFile(main());
  const std::string oldBar = testkit::readFile(toolbar());
  SettingsBackupFlags = 0x02;
  BackupSettingsAndRestart();
  EXPECT_EQ(testkit::readFile(main()), oldMain);
  EXPECT_EQ(testkit::readFile(dir / "corvadyne.bak"), oldMain);
  EXPECT_EQ(testkit::readFile(dir / "corvadyne_TB.bak"), oldBar);
  usleep(100000);
  EXPECT_FALSE(fs::exists(ran()));  // no restart

  testkit::writeFile(dir / "corvadyne.bak", "[Factors]\r\nUser=7\r\n");
  SettingsBackupFlags = 0x80;
  BackupSettingsAndRestart();
  EXPECT_EQ(testkit::readFile(main()), "[Factors]\r\nUser=7\r\n");
  EXPECT_EQ(testkit::readFile(dir / "corvadyne.bak"), oldMain);
  EXPECT_EQ(waitForRestart("--from\na b\n"), "--from\na b\n");

  SettingsBackupFlags = 0;
  fs::remove(ran());
  BackupSettingsAndRestart();
  usleep(100000);
  EXPECT_FALSE(fs::exists(ran()));
}

TEST_F(SettingsBackup, SwapWorksInOneFolderAndAcrossTwo) {
  const fs::path a = folders.root() / "a.txt", b = folders.root() / "b.txt";
  const fs::path c = folders.root() / "other" / "c.txt";
  testkit::writeFile(a, "A");
  testkit::writeFile(b, "B");
  testkit::writeFile(c, "C");
  ASSERT_TRUE(SwapFileContents(a.c_str(), b.c_str()));
  EXPECT_EQ(testkit::readFile(a), "B");
  EXPECT_EQ(testkit::readFile(b), "A");
  ASSERT_TRUE(SwapFileContents(a.c_str(), c.c_str()));
  EXPECT_EQ(testkit::readFile(a), "C");
  EXPECT_EQ(testkit::readFile(c), "B");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(folders.root()))
    if (e.is_regular_file() && e.path().extension() == ".tmp") ++files;
  EXPECT_EQ(files, 0u);  // no temporary file is left
  EXPECT_FALSE(SwapFileContents(a.c_str(), (folders.root() / "none").c_str()));
  EXPECT_EQ(testkit::readFile(a), "C");
}

TEST(SettingsFilesServices, MarkerListAccessorsAndFontAndSse) {
  ProjektInfo* p = AllocProjektRecord();
  EXPECT_EQ(GetCursorEntryCount(p, 2), 0);
  EXPECT_EQ(GetCursorEntryCountPtr(p, 2), nullptr);
  EXPECT_EQ(GetCursorEntryCount(nullptr, 0), 0);
  EXPECT_EQ(GetCursorEntryCountPtr(p, 1), &p->pi_MarkerCount[1]);
  EXPECT_EQ(GetFirstCursorEntry(p, 0), nullptr);
  EXPECT_EQ(GetLastCursorEntry(p, 1), nullptr);
  FreeProjektRecord(p);
  EXPECT_STREQ(GetUiFontName(1), "Arial");
  EXPECT_EQ(GetUiFontQuality(), 5);
#if defined(__x86_64__)
  const unsigned saved = _mm_getcsr();
  if (SetSseControlWord())
    EXPECT_EQ(_mm_getcsr(), 0x9F80u);
  else
    EXPECT_FALSE(cpuFeatures().hasSSE && cpuFeatures().useSSE);
  _mm_setcsr(saved);
#endif
  InitVisuStateRecords();
  VisuStates[0].vs_List = std::malloc(64);
  VisuStates[0].vs_Count = 2;
  FreeVisuStateRecords();
  EXPECT_EQ(VisuStates[0].vs_List, nullptr);
  EXPECT_EQ(VisuStates[0].vs_Count, 0);
}

}  // namespace
