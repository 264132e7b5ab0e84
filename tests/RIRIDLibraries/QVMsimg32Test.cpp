// The blend library's switch and the Windows-version class.
#include <gtest/gtest.h>

#include "tests/RIRIDLibraries/DrawingKit.h"

TEST(QVMsimg32Test, TheProgramOptionSwitchesTheEntryPointsOffAndOn) {
  drawkit::Msimg32Guard guard;
  EXPECT_NE(GetAlphaBlendProc(), nullptr);
  EXPECT_NE(GetTransparentBltProc(), nullptr);
  SetMsimg32Enabled(0);
  EXPECT_EQ(GetAlphaBlendProc(), nullptr);
  EXPECT_EQ(GetTransparentBltProc(), nullptr);
  SetMsimg32Enabled(1);
  EXPECT_NE(GetAlphaBlendProc(), nullptr);
  EXPECT_NE(GetTransparentBltProc(), nullptr);
}

TEST(QVMsimg32Test, AFailedLoadIsFinal) {
  drawkit::Msimg32Guard guard;
  drawkit::Msimg32Guard::absent();
  EXPECT_EQ(GetAlphaBlendProc(), nullptr);
  plat::setMsimg32PresentForTesting(true);
  SetMsimg32Enabled(1);
  EXPECT_EQ(GetAlphaBlendProc(), nullptr);
  EXPECT_EQ(GetTransparentBltProc(), nullptr);
}

TEST(QVMsimg32Test, FreeingAtExitLeavesNoEntryPoints) {
  drawkit::Msimg32Guard guard;
  EXPECT_NE(GetAlphaBlendProc(), nullptr);
  FreeMsimg32();
  SetMsimg32Enabled(1);
  EXPECT_EQ(GetAlphaBlendProc(), nullptr);
}

TEST(QVMsimg32Test, VersionsAreClassified) {
  struct Row {
    bool known;
    unsigned major, minor;
    int expected;
  };
  const Row rows[] = {{true, 4, 0, 0}, {true, 4, 10, 0}, {true, 4, 90, 0}, {false, 5, 1, 0},
                      {true, 5, 0, 2}, {true, 5, 1, 1},  {true, 5, 2, 1},  {true, 6, 0, 3},
                      {true, 6, 1, 1}, {true, 4, 1, 1},  {true, 10, 0, 1}};
  for (const Row& r : rows)
    EXPECT_EQ(ClassifyWindowsVersion(r.known, r.major, r.minor), r.expected)
        << r.major << "." << r.minor;
}

TEST(QVMsimg32Test, ThisSystemIsNeitherVersion4NorVista) {
  drawkit::Msimg32Guard guard;
  EXPECT_EQ(GetWindowsVersionClass(), 1);
  EXPECT_FALSE(IsWindowsVersion4x());
  EXPECT_FALSE(IsWindows2000());
  EXPECT_FALSE(IsWindowsVista());
  SetWindowsVersionClassForTesting(0);
  EXPECT_TRUE(IsWindowsVersion4x());
}
