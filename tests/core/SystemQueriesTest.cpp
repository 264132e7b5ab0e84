#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "core/SystemQueries.h"
#include "tests/core/CoreTestHooks.h"

namespace {

OsVersionRecord version(uint32_t major, uint32_t minor, uint32_t build, uint32_t platform,
                        const char* servicePack = "") {
  OsVersionRecord v;
  v.major = major;
  v.minor = minor;
  v.build = build;
  v.platformId = platform;
  std::strncpy(v.servicePack, servicePack, sizeof v.servicePack - 1);
  return v;
}

// Every version test of the table on one record, as a bit mask.
unsigned tableMatches(const OsVersionRecord& v) {
  short sp = 0;
  char release = 0;
  return MatchWindowsXPOtherBuild(v, &sp) | MatchWindowsXP(v, &sp) << 1 |
         MatchWindows2000(v, &sp) << 2 | MatchWindowsNT4(v, &sp) << 3 |
         MatchWindowsNT351(v, &sp) << 4 | MatchWindowsMe(v) << 5 | MatchWindows98SE(v) << 6 |
         MatchWindows98(v) << 7 | MatchWindows95(v, &release) << 8;
}

TEST(SystemQueries, OnLinuxEveryWindowsTestAnswersNo) {
  EXPECT_EQ(IsVistaOrLater(), 0);
  EXPECT_EQ(IsWow64(), 0);
  EXPECT_EQ(IsNT5OrLater(), 0);
  EXPECT_EQ(tableMatches(OsVersion()), 0u);
  short sp = 7;
  EXPECT_EQ(IsWindowsXP(&sp), 0);
  EXPECT_EQ(sp, 0);
  EXPECT_EQ(IsWindowsXPOtherBuild(nullptr) | IsWindows2000(nullptr) | IsWindowsNT4(nullptr) |
                IsWindowsNT351(nullptr) | IsWindowsMe() | IsWindows98SE() | IsWindows98() |
                IsWindows95(nullptr),
            0);
  std::string os = OperatingSystemReportText();
  EXPECT_EQ(os.rfind("Linux", 0), 0u) << os;
  EXPECT_GT(os.size(), 6u);
}

TEST(SystemQueries, VersionTestsMatchTheirRecords) {
  struct Row {
    const char* name;
    OsVersionRecord v;
    int vista;
    int nt5;
    unsigned table;
  } rows[] = {
      {"7", version(6, 1, 7601, kPlatformNt, "Service Pack 1"), 1, 1, 0},
      {"XP", version(5, 1, 2600, kPlatformNt, "Service Pack 3"), 0, 1, 1u << 1},
      {"XP x64", version(5, 2, 3790, kPlatformNt), 0, 1, 0},
      {"XP other", version(5, 1, 2700, kPlatformNt), 0, 1, 1u << 0},
      {"2000", version(5, 0, 2195, kPlatformNt), 0, 0, 1u << 2},
      {"2000 later", version(5, 0, 2196, kPlatformNt), 0, 1, 1u << 2},
      {"NT4", version(4, 0, 1381, kPlatformNt), 0, 0, 1u << 3},
      {"NT351", version(3, 51, 1057, kPlatformNt), 0, 0, 1u << 4},
      {"Me", version(4, 90, 3000, kPlatform9x), 0, 0, 1u << 5},
      {"98SE", version(4, 10, 2222, kPlatform9x), 0, 0, 1u << 6},
      {"98", version(4, 10, 1998, kPlatform9x), 0, 0, 1u << 7},
      {"95", version(4, 0, 950, kPlatform9x, " B"), 0, 0, 1u << 8},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(MatchVistaOrLater(row.v), row.vista) << row.name;
    EXPECT_EQ(MatchNT5OrLater(row.v), row.nt5) << row.name;
    EXPECT_EQ(tableMatches(row.v), row.table) << row.name;
  }
}

TEST(SystemQueries, ServicePackNumberComesFromTheLastCharacter) {
  short sp = -1;
  EXPECT_EQ(MatchWindowsXP(version(5, 1, 2600, kPlatformNt, "Service Pack 3"), &sp), 1);
  EXPECT_EQ(sp, 3);
  EXPECT_EQ(MatchWindowsXP(version(5, 1, 2600, kPlatformNt, "Pack 3"), &sp), 1);
  EXPECT_EQ(sp, 0);
  char release = 0;
  EXPECT_EQ(MatchWindows95(version(4, 0, 950, kPlatform9x, " C"), &release), 1);
  EXPECT_EQ(release, 'C');
}

std::atomic<int> g_hotkeySetting{0};
int fakeSetting(int id) { return id == 130 ? g_hotkeySetting.load() : -7; }

class KeyQueries : public ::testing::Test {
 protected:
  KeyQueries() { SetNumericSettingQuery(fakeSetting); }
  ~KeyQueries() override { SetNumericSettingQuery(nullptr); }
  coretest::TestShellHook shell;
};

TEST_F(KeyQueries, EscapeCountsOnlyInTheForegroundAndOncePerPress) {
  KeyStateKeyDown(kVkEscape);
  KeyStateKeyUp(kVkEscape);
  EXPECT_EQ(IsAppInForeground(), 0);
  EXPECT_EQ(WasEscapePressed(), 0);

  SetAppForegroundFlag(true);
  EXPECT_EQ(IsAppInForeground(), 1);
  KeyStateKeyDown(kVkEscape);
  KeyStateKeyUp(kVkEscape);
  EXPECT_EQ(WasEscapePressed(), 1);
  EXPECT_EQ(WasEscapePressed(), 0);

  // Held: the query waits for the release.
  KeyStateKeyDown(kVkEscape);
  shell.onInputEvents = [] { KeyStateKeyUp(kVkEscape); };
  EXPECT_EQ(WasEscapePressed(), 1);
  EXPECT_FALSE(IsKeyDown(kVkEscape));
}

TEST_F(KeyQueries, LeavingTheForegroundReleasesHeldKeys) {
  SetAppForegroundFlag(true);
  KeyStateKeyDown(kVkMenu);
  EXPECT_NE(IsAltDown(), 0);
  SetAppForegroundFlag(false);
  EXPECT_EQ(IsAltDown(), 0);
  // Out-of-range codes are ignored.
  KeyStateKeyDown(-1);
  KeyStateKeyDown(256);
  EXPECT_FALSE(IsKeyDown(256));
  EXPECT_EQ(AsyncKeyState(-1), 0);
}

TEST_F(KeyQueries, HotkeyModifierFollowsSetting130) {
  struct Row {
    int setting;
    std::vector<int> held;
    int expected;
  } rows[] = {
      {16, {}, 0},
      {16, {kVkShift}, 1},
      {16, {kVkControl}, 0},
      {-1, {kVkControl}, 0},
      {-1, {kVkControl, kVkMenu}, 1},
      {255, {kVkControl, kVkMenu}, 1},
      {255, {kVkMenu}, 0},
      {0, {kVkShift, kVkControl, kVkMenu}, 0},
      {300, {kVkShift}, 0},
  };
  for (const Row& row : rows) {
    KeyStateReset();
    g_hotkeySetting = row.setting;
    for (int key : row.held) KeyStateKeyDown(key);
    EXPECT_EQ(IsHotkeyModifierDown(), row.expected) << "setting " << row.setting;
  }
}

}  // namespace
