#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/InfoZip.h"
#include "core/PathTable.h"
#include "core/Settings.h"
#include "core/UsageStatistics.h"
#include "platform/base/Profile.h"
#include "tests/core/UserFolders.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;

class UsageStatistics : public ::testing::Test {
 protected:
  void SetUp() override { ResetUsageStatistics(); }
  void TearDown() override {
    ResetUsageStatistics();
    usageStatisticsHooks() = UsageStatisticsHooks{};
  }
  fs::path ini() const { return folders.data() / "crm.ini"; }
  fs::path dat() const { return folders.data() / "crm.dat"; }
  // One entry's value from crm.dat as unzip prints it.
  std::string packed(const char* section, const char* key) {
    const std::string text = testkit::expectTool({"unzip", "-p", dat().string(), "crm.ini"});
    testkit::writeFile(folders.root() / "printed.ini", text);
    return plat::getProfileString(section, key, "<none>", folders.root() / "printed.ini");
  }
  // Start-up (unpack, start keys, pack) as the settings load runs it.
  void startSession() {
    StartUsageSession();
    PackUsageStatistics(1);
  }
  void endSession() {
    WriteUsageStatistics();
    PackUsageStatistics(1);
  }
  testkit::UserFolders folders;
};

TEST_F(UsageStatistics, EventsAreSortedIntoTheirLists) {
  struct Row {
    const char* event;
    UsageList list;
    const char* entry;
  } rows[] = {
      {"Undo.fct", UsageFunctions, "Undo"},
      {"AutoRiffmoot open.FCT", UsageFunctions, "AutoRiffmoot open"},
      {"ExtendedSystemOption opened.tonha15", UsageEdition, "ExtendedSystemOption opened"},
      {"Options.afx", UsageDialogs, "Options"},
      {"Reverb.trackeffectplugins", UsagePlugins, "Reverb"},
      {"C:\\mods\\plug.crh", UsageCrashModules, "plug"},
      {"48x.bs", UsageBurnSpeeds, "48x"},
      {"24bit.rec", UsageRecordFormats, "24bit"},
      {"song.WAV", UsageImportTypes, ".WAV"},
      {".ogg", UsageExportTypes, ".OGG"},
  };
  for (const Row& r : rows) {
    RecordUsageEvent(r.event);
    ASSERT_FALSE(UsageEventList(r.list).empty()) << r.event;
    EXPECT_EQ(UsageEventList(r.list).back(), r.entry) << r.event;
  }
  RecordUsageEvent(nullptr);
  RecordUsageCategory("Podcast", "ONLINE_SERVICES");
  RecordUsageCategory("Ignored", "online_services");
  EXPECT_EQ(UsageEventList(UsageOnlineServices).size(), 1u);
}

TEST_F(UsageStatistics, SessionsLeaveOneArchiveWithTheCounts) {
  TESTKIT_REQUIRE_TOOL("unzip");
  usageStatisticsHooks().screenSize = [](int* w, int* h) {
    *w = 1280, *h = 720;
    return true;
  };
  startSession();
  EXPECT_TRUE(fs::exists(dat()));
  EXPECT_FALSE(fs::exists(ini()));
  EXPECT_EQ(packed("SESSIONS", "StartCount"), "1");
  EXPECT_EQ(packed("SYSTEM", "Betriebssystem"), "<none>");
  EXPECT_EQ(packed("VERSION", "Name"), "corvadyne");

  RecordUsageEvent("Undo.fct");
  RecordUsageEvent("Undo.fct");
  RecordUsageEvent("Redo.fct");
  RecordUsageEvent("song.WAV");
  RecordUsageEvent(".ogg");
  UsageFeatures.Recording = 3;
  UsageFeatures.MaxObjectsInVIP = 40;
  endSession();

  const std::string listing = testkit::expectTool({"unzip", "-l", dat().string()});
  EXPECT_NE(listing.find("crm.ini"), std::string::npos);
  EXPECT_NE(listing.find("1 file"), std::string::npos) << listing;
  EXPECT_EQ(packed("Functions", "Undo"), "2");
  EXPECT_EQ(packed("Functions", "Redo"), "1");
  EXPECT_EQ(packed("IMPORT_TYPES", ".WAV"), "1");
  EXPECT_EQ(packed("EXPORT_TYPES", ".OGG"), "1");
  EXPECT_EQ(packed("MODULES", "Recording"), "3");
  EXPECT_EQ(packed("MODULES", "MaxObjectsInVIP"), "40");
  EXPECT_EQ(packed("SESSIONS", "EndCount"), "1");
  EXPECT_EQ(packed("SESSIONS", "ScreenRes"), "1280 x 720");
  EXPECT_EQ(packed("SESSIONS", "ProgramOpenTime"), "00:00:00");
  EXPECT_TRUE(UsageEventList(UsageFunctions).empty());

  // The second session: the start count grows, the system is named, and a
  // smaller object maximum leaves the stored one.
  ResetUsageStatistics();
  startSession();
  EXPECT_EQ(packed("SESSIONS", "StartCount"), "2");
  EXPECT_EQ(packed("SYSTEM", "Betriebssystem"), UsageOperatingSystemName());
  EXPECT_NE(UsageOperatingSystemName().find("_MajorV"), std::string::npos);
  RecordUsageEvent("Undo.fct");
  UsageFeatures.MaxObjectsInVIP = 7;
  UsageFeatures.Recording = 1;
  endSession();
  EXPECT_EQ(packed("Functions", "Undo"), "3");
  EXPECT_EQ(packed("MODULES", "MaxObjectsInVIP"), "40");
  EXPECT_EQ(packed("MODULES", "Recording"), "4");
  EXPECT_EQ(packed("SESSIONS", "EndCount"), "2");
}

TEST_F(UsageStatistics, DamagedArchiveIsDeletedAndCountingStartsAfresh) {
  fs::create_directories(folders.data());
  testkit::writeFile(dat(), "PK\x03\x04 this is not an archive");
  StartUsageSession();
  EXPECT_FALSE(fs::exists(dat()));
  EXPECT_FALSE(fs::exists(ini()));
  startSession();
  EXPECT_EQ(GetProfileText("SESSIONS", "StartCount", ""), "");  // packed away again
  CInfoZip zip;
  ASSERT_EQ(zip.LoadUnzipLibrary(), 1);
  ASSERT_EQ(zip.UnzipFiles(dat().c_str(), "crm.ini", folders.root().c_str()), 1);
  EXPECT_EQ(plat::getProfileString("SESSIONS", "StartCount", "", folders.root() / "crm.ini"), "1");
}

TEST_F(UsageStatistics, WithoutTheZipLibrariesNothingIsWritten) {
  SetZipLibrariesMissing(true, true);
  RecordUsageEvent("Undo.fct");
  StartUsageSession();
  WriteUsageStatistics();
  PackUsageStatistics(1);
  SetZipLibrariesMissing(false, false);
  EXPECT_FALSE(fs::exists(dat()));
  EXPECT_FALSE(fs::exists(ini()));
}

TEST_F(UsageStatistics, CountersTreatTextAsZeroAndAddOrSet) {
  char text[] = "many";
  WriteProfileText("AFX", "Options", text);
  std::vector<std::string> keys = {"Options", "New", "New"};
  IncrementUsageCounters("AFX", keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(GetProfileText("AFX", "Options", ""), "1");
  EXPECT_EQ(GetProfileText("AFX", "New", ""), "2");
  AddToUsageCounter("CD", "CDImport", 5, 1);
  AddToUsageCounter("CD", "CDImport", 5, 1);
  EXPECT_EQ(GetProfileText("CD", "CDImport", ""), "10");
  AddToUsageCounter("CD", "CDImport", 2, 0);
  EXPECT_EQ(GetProfileText("CD", "CDImport", ""), "2");
}

TEST_F(UsageStatistics, AutoUpdateStartsOnlyTheInstalledUpdater) {
  // A stand-in updater that records its arguments.
  const fs::path updater = GetPathByIdStatic(75);
  const fs::path record = folders.root() / "ran.txt";
  testkit::writeFile(updater, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + "'\n");
  fs::permissions(updater, fs::perms::owner_all);
  const fs::path stranger = folders.root() / "other.sh";
  testkit::writeFile(stranger,
                     "#!/bin/sh\ntouch '" + (folders.root() / "stranger").string() + "'\n");
  fs::permissions(stranger, fs::perms::owner_all);

  static std::string named;
  usageStatisticsHooks().autoUpdateProgram = [] { return named; };
  named = stranger.string();
  RunAutoUpdateWithStatistics();
  EXPECT_TRUE(fs::exists(ini()));  // left for the updater to read
  named = updater.string();
  RunAutoUpdateWithStatistics();
  const std::string expected = "--statistics\n" + ini().string() + "\n";
  for (int i = 0; i < 500 && (!fs::exists(record) || testkit::readFile(record) != expected); ++i)
    usleep(10000);
  EXPECT_EQ(testkit::readFile(record), expected);
  EXPECT_FALSE(fs::exists(folders.root() / "stranger"));
  EXPECT_EQ(GetProfileText("AUTOUPDATE", "RunAutoUpdate", ""), "2");
}

}  // namespace
