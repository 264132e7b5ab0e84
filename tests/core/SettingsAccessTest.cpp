#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/SettingsIni.h"
#include "platform/base/Profile.h"
#include "tests/core/UserFolders.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;

fs::path fixture(const char* name) {
  return fs::path(CORVADYNE_TEST_DATA_DIR) / "settings" / name;
}

class SettingsAccess : public ::testing::Test {
 protected:
  testkit::UserFolders folders;
};

TEST_F(SettingsAccess, LineBreaksAreStoredAsHighBytesInSettingsAndAsBackslashNInTheProfile) {
  ASSERT_TRUE(WriteIniString("Texts", "Note", "a\r\nb"));
  const fs::path main = MainSettingsFilePath();
  EXPECT_EQ(testkit::readFile(main),
            "[Texts]\r\nNote=a\x8D\x8A"
            "b\r\n");
  EXPECT_EQ(GetIniString("Texts", "Note", ""), "a\r\nb");

  char value[] = "a\r\nb";
  ASSERT_TRUE(WriteProfileText("Texts", "Note", value));
  EXPECT_STREQ(value, "a\\nb");  // the caller's buffer holds the stored form
  EXPECT_EQ(testkit::readFile(ProfileFilePath()), "[Texts]\r\nNote=a\\nb\r\n");
  EXPECT_EQ(GetProfileText("Texts", "Note", ""), "a\r\nb");
  ASSERT_TRUE(WriteProfileText("Texts", "Note", nullptr));
  EXPECT_EQ(GetProfileText("Texts", "Note", "gone"), "gone");
}

TEST_F(SettingsAccess, ColoursAndPairsFollowTheirFormatsOrGiveTheDefault) {
  const std::string file = fixture("odd-lines.ini").string();
  const std::string before = testkit::readFile(file);
  struct Row {
    const char* key;
    uint32_t expected;
  } rows[] = {{"Accent", 0x000080FF}, {"Plain", 12345}, {"Short", 0xABCDEF}, {"Missing", 0xABCDEF}};
  for (const Row& r : rows)
    EXPECT_EQ(GetIniColor("Colors", r.key, 0xABCDEF, file.c_str()), r.expected) << r.key;

  testkit::writeFile(folders.root() / "pairs.ini", "[P]\r\nOne=3\r\nTwo=3,x\r\nBoth=-4,17\r\n");
  const std::string pairs = (folders.root() / "pairs.ini").string();
  for (const char* key : {"One", "Two", "Missing"}) {
    const IniIntPair p = GetIniIntPair("P", key, 7, 8, pairs.c_str());
    EXPECT_EQ(p.a, 7) << key;
    EXPECT_EQ(p.b, 8) << key;
  }
  const IniIntPair both = GetIniIntPair("P", "Both", 7, 8, pairs.c_str());
  EXPECT_EQ(both.a, -4);
  EXPECT_EQ(both.b, 17);
  const IniIntPair sizes = GetIniIntPair("Sizes", "Pair", 0, 0, file.c_str());
  EXPECT_EQ(sizes.a, 640);
  EXPECT_EQ(sizes.b, 480);
  EXPECT_EQ(GetIniString("Sizes", "Text", "", file.c_str()), "two words");
  EXPECT_EQ(testkit::readFile(file), before);  // reading never writes
}

TEST_F(SettingsAccess, OurFilesReadBackWithCrudini) {
  TESTKIT_REQUIRE_TOOL("crudini");
  ASSERT_TRUE(WriteIniInt("Factors", "Flags4", -2146172928));
  ASSERT_TRUE(WriteIniDouble("Factors", "Scale", 1.5, nullptr));
  ASSERT_TRUE(WriteIniIntToFileFwd("Factors", "Count", 12, nullptr));
  char text[] = "line one\r\nline two";
  ASSERT_TRUE(WriteProfileText("SESSIONS", "Note", text));
  const std::string main = MainSettingsFilePath().string();
  const std::string profile = ProfileFilePath().string();
  auto get = [](const std::string& f, const char* s, const char* k) {
    std::string out = testkit::expectTool({"crudini", "--get", f, s, k});
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  };
  EXPECT_EQ(get(main, "Factors", "Flags4"), "-2146172928");
  EXPECT_EQ(get(main, "Factors", "Scale"), "1.500000");
  EXPECT_EQ(get(main, "Factors", "Count"), "12");
  EXPECT_EQ(get(profile, "SESSIONS", "Note"), "line one\\nline two");
}

TEST_F(SettingsAccess, MainSettingsFileLiesInTheConfigurationFolderUnlessInstallCfgNamesOne) {
  EXPECT_EQ(MainSettingsFilePath(), folders.config() / "corvadyne.ini");
  EXPECT_TRUE(fs::is_directory(folders.config()));
  ASSERT_TRUE(WriteIniInt("Factors", "X", 1));
  EXPECT_TRUE(fs::exists(folders.config() / "corvadyne.ini"));
  EXPECT_FALSE(fs::exists(folders.program() / "corvadyne.ini"));

  const fs::path content = folders.root() / "My Content";
  fs::create_directories(content);
  testkit::writeFile(folders.program() / "Install.cfg",
                     "[install]\r\nUserContentPath=" + content.string() + "\r\n");
  ResetPathTableFolders();
  EXPECT_EQ(MainSettingsFilePath(), content / "corvadyne.ini");
  EXPECT_EQ(ProfileFilePath(), content / "crm.ini");

  // A folder that does not exist is not taken.
  testkit::writeFile(folders.program() / "Install.cfg",
                     "[install]\r\nUserContentPath=" + (folders.root() / "none").string() + "\r\n");
  ResetPathTableFolders();
  EXPECT_EQ(MainSettingsFilePath(), folders.config() / "corvadyne.ini");
  EXPECT_EQ(ProfileFilePath(), folders.data() / "crm.ini");
}

}  // namespace
