#include <gtest/gtest.h>

#include <string>

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "platform/base/Profile.h"
#include "record/RecordFlags.h"
#include "tests/kit/TestKit.h"

namespace {

class RecordSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainSettingsFilePath(dir / "corvadyne.ini");
    SetUsageCountersFilePath(dir / "UserInfo.ini");
    ResetMainSettings();
    InstallRecordHooks();
  }
  void TearDown() override {
    settingsHooks() = SettingsHooks{};
    SetMainSettingsFilePath({});
    SetUsageCountersFilePath({});
    ResetMainSettings();
    RecordFlagsWord = RecordOptionFlags = RecordOptionsWord = 0;
    RecordFormatType = 0;
  }
  testkit::TempDir dir;
};

TEST_F(RecordSettings, FlagsWordFollowsTheLoadedFlagsAndRefreshesTheOptionFlags) {
  struct Case {
    const char* flags4;
    const char* flags;
    uint32_t optionsWord;
    uint32_t flagsWord;
    uint32_t optionFlags;
  };
  // The record's other bits (0x100) stay; bits 2 and 4 are set or cleared.
  const Case cases[] = {
      {"64", "16777216", 0, 0x106, 0x4},
      {"0", "16777216", 0, 0x104, 0x4},
      {"64", "0", 0x20, 0x102, 0x0},
      {"0", "0", 0x20, 0x100, 0x0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("Flags4=") + c.flags4 + " Flags=" + c.flags);
    testkit::writeFile(dir / "corvadyne.ini", std::string("[Factors]\r\nIniFileVersion=10017\r\n") +
                                                  "Flags4=" + c.flags4 + "\r\nFlags=" + c.flags +
                                                  "\r\n");
    ResetMainSettings();
    RecordFlagsWord = 0x106;
    RecordOptionFlags = 0x205;
    RecordOptionsWord = c.optionsWord;
    LoadMainSettings(nullptr, nullptr);
    EXPECT_EQ(RecordFlagsWord, c.flagsWord);
    EXPECT_EQ(RecordOptionFlags, 0x1 | c.optionFlags);
  }
}

TEST_F(RecordSettings, FormatTypeIsTakenAtLoadingAndGivenBackAtSaving) {
  testkit::writeFile(dir / "corvadyne.ini",
                     "[Factors]\r\nIniFileVersion=10017\r\nDefaultRecordFormatType=3\r\n");
  LoadMainSettings(nullptr, nullptr);
  EXPECT_EQ(RecordFormatType, 3);
  RecordFormatType = 5;
  ASSERT_TRUE(SaveMainSettings(nullptr, nullptr, nullptr));
  EXPECT_EQ(MainSettings.DefaultRecordFormatType, 5);
  EXPECT_EQ(plat::getProfileString("Factors", "DefaultRecordFormatType", "", dir / "corvadyne.ini"),
            "5");
}

}  // namespace
