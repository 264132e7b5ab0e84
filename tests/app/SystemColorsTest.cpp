#include <gtest/gtest.h>

#include <filesystem>

#include "app/SystemColors.h"
#include "core/SettingsIni.h"
#include "tests/kit/TestKit.h"

namespace {

class SystemColors : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainSettingsFilePath(dir / "corvadyne.ini");
    ResetSystemColors();
  }
  void TearDown() override {
    ResetSystemColors();
    SetMainSettingsFilePath({});
  }
  testkit::TempDir dir;
};

TEST_F(SystemColors, OwnColoursReplaceTheTableAndTheStoredOnesComeBack) {
  const plat::ColorRef face = plat::GetSysColor(plat::COLOR_BTNFACE);
  const plat::ColorRef window = plat::GetSysColor(plat::COLOR_WINDOW);
  ApplySystemColors(1);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(plat::GetSysColor(kSystemColorElements[i]), kOwnSystemColors[i]) << i;
  EXPECT_EQ(StoredSystemColor(2), face);
  EXPECT_EQ(GetIniInt("Colors", "SysClrChanged", -1), 1);
  EXPECT_EQ(GetIniColor("Colors", "SysClr0", 0), window);
  EXPECT_EQ(ShellColorTable.window, 0xE7D7C6u);
  EXPECT_EQ(ShellColorTable.baseFace, 0xBFAF9Eu);  // the menu colour
  EXPECT_EQ(ShellColorTable.face1, ShellColorTable.baseFace);
  EXPECT_NE(ShellColorTable.faceBrush, nullptr);

  ApplySystemColors(0);
  EXPECT_EQ(plat::GetSysColor(plat::COLOR_BTNFACE), face);
  EXPECT_EQ(plat::GetSysColor(plat::COLOR_WINDOW), window);
  EXPECT_EQ(GetIniInt("Colors", "SysClrChanged", -1), 0);
  EXPECT_EQ(ShellColorTable.menu, 0xA59C95u);
  EXPECT_EQ(ShellColorTable.face2, 0xC0C0C0u);
}

TEST_F(SystemColors, AnEarlierRunsSavedColoursAreTakenWhenTheScreenShowsOurs) {
  testkit::writeFile(dir / "corvadyne.ini",
                     "[Colors]\r\nSysClrChanged=1\r\nSysClr0=10,20,30\r\nSysClr2=1193046\r\n");
  ApplySystemColors(1);
  EXPECT_EQ(StoredSystemColor(0), 0x1E140Au);
  EXPECT_EQ(StoredSystemColor(2), 1193046u);
  ApplySystemColors(0);
  EXPECT_EQ(plat::GetSysColor(plat::COLOR_WINDOW), 0x1E140Au);
  CopyMenuColorToSystemColors();
  EXPECT_EQ(StoredSystemColor(9), plat::GetSysColor(plat::COLOR_MENU));
}

}  // namespace
