#include <gtest/gtest.h>

#include <string>

#include "core/MemIniInterface.h"
#include "tests/kit/TestKit.h"

namespace {

const char* kSurface =
    "; skin surface\r\n"
    "[Main]\r\n"
    "Left = 10\r\n"
    "Top=20\t \r\n"
    "Width=300\r\n"
    "Name=  Big Fader  \r\n"
    "Scale=1.25\r\n"
    "\r\n"
    "[Other]\r\n"
    "Left=99\r\n"
    "[Broken\r\n"
    "Key=inside\r\n";

class MemIni : public ::testing::Test {
 protected:
  void SetUp() override { testkit::writeFile(dir / "Surface.ini", kSurface); }
  std::string path() const { return (dir / "Surface.ini").string(); }
  testkit::TempDir dir;
};

TEST_F(MemIni, KeysInFileOrderAndThenOneBeforeThemAreFound) {
  for (int remember : {1, 0}) {
    CMemIniInterface ini(path().c_str(), 0, remember);
    char out[64];
    EXPECT_EQ(ini.GetInt("Main", "Left", -1), 10) << remember;
    EXPECT_EQ(ini.GetInt("Main", "Top", -1), 20) << remember;
    EXPECT_EQ(ini.GetInt("Main", "Width", -1), 300) << remember;
    EXPECT_EQ(ini.GetString("Main", "Name", "x", out, sizeof out), 9) << remember;
    EXPECT_STREQ(out, "Big Fader");
    EXPECT_EQ(ini.GetInt("Main", "Top", -1), 20) << remember;  // behind the remembered place
    EXPECT_EQ(ini.GetInt("Other", "Left", -1), 99) << remember;
    EXPECT_EQ(ini.GetInt("MAIN", "left", -1), 10) << remember;  // without case, wraps around
    EXPECT_DOUBLE_EQ(ini.GetDouble("Main", "Scale", 0.0), 1.25);
    EXPECT_EQ(ini.GetInt("Main", "Missing", -7), -7);
    EXPECT_EQ(ini.GetInt("Main", "Name", -7), -7);  // not a number
    EXPECT_EQ(ini.GetString("Nowhere", "Left", nullptr, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
  }
}

TEST_F(MemIni, UnclosedHeaderNamesItsSectionAndTrailingBlanksMatchAPrefix) {
  CMemIniInterface ini(path().c_str(), 0, 1);
  char out[16];
  EXPECT_EQ(ini.GetString("Broken", "Key", "", out, sizeof out), 6);
  EXPECT_STREQ(out, "inside");
  EXPECT_EQ(ini.GetInt("Main", "Wid  ", -1), 300);          // "Wid" + blanks matches "Width"
  EXPECT_EQ(ini.GetString("Main", "Name", "", out, 4), 3);  // cut to the buffer
  EXPECT_STREQ(out, "Big");
}

TEST_F(MemIni, MissingFileAndByteLimitGiveDefaults) {
  CMemIniInterface none((dir / "none.ini").c_str(), 0, 1);
  EXPECT_EQ(none.ByteCount(), 0u);
  EXPECT_EQ(none.GetInt("Main", "Left", 5), 5);
  CMemIniInterface cut(path().c_str(), 40, 1);  // up to the middle of "Top"
  EXPECT_EQ(cut.ByteCount(), 40u);
  EXPECT_EQ(cut.GetInt("Main", "Left", -1), 10);
  EXPECT_EQ(cut.GetInt("Main", "Width", -1), -1);
  CMemIniInterface null(nullptr, 0, 1);
  EXPECT_EQ(null.GetInt("Main", "Left", 3), 3);
}

}  // namespace
