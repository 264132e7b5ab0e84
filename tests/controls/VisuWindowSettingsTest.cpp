#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "controls/VisuWindowSettings.h"
#include "core/SettingsIni.h"
#include "tests/kit/TestKit.h"

namespace {

class VisuWindowSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override { SetMainSettingsFilePath(dir.path() / "corvadyne.ini"); }
  void TearDown() override { SetMainSettingsFilePath({}); }
  std::string file() const { return (dir.path() / "corvadyne_TB.ini").string(); }
  testkit::TempDir dir;
};

VisuWindowSettings sample() {
  VisuWindowSettings s;
  s.OsciType = 4;
  s.OsciFlags = 27;
  s.OsciPeakDecay = 120;
  s.OsciPeakMax = -3;
  s.OsciPeakMin = -72;
  s.OsciPeakHold = 1500;
  s.OsciPeakHoldDownDecay = 400;
  s.OsciAnalyzerBands = 31;
  s.OsciGridColor = 0x404040;
  s.OsciWaveColor = 0x10E0F0;
  s.OsciBackColor = 0x101010;
  s.OsciPeakColor[0] = 0x00FF10;
  s.OsciPeakColor[1] = 0x10FFFF;
  s.OsciPeakColor[2] = 0x1010FF;
  s.ColorBorderPeaks[0] = -1.25f;
  s.ColorBorderPeaks[1] = -12.5f;
  s.OsciRmsColor = 0xEEEEEE;
  s.Left = 11;
  s.Top = 22;
  s.Right = 333;
  s.Bottom = 444;
  s.OsciFftSize = 8192;
  s.OsciFftOverlap = 2;
  s.OsciFftSmoothingId = 3;
  std::snprintf(s.OsciPalette, sizeof s.OsciPalette, "%s", "Fire");
  s.OsciRange[0] = 0.125f;
  s.OsciRange[1] = 0.875f;
  s.OsciRange[2] = 0.1234567f;
  s.OsciRange[3] = 0.5f;
  s.OsciReferencePeak = -2.5f;
  return s;
}

TEST_F(VisuWindowSettingsFile, WrittenRecordReadsBackThroughTheSamePrefix) {
  const VisuWindowSettings in = sample();
  WriteVisuWindowSettings(&in, file().c_str(), "W0", "Entry3");
  const std::string text = testkit::readFile(file());
  EXPECT_NE(text.find("Entry3_FftStuff_OsciFftSize=8192"), std::string::npos) << text;
  EXPECT_NE(text.find("Entry3_Ranges_OsciRangeYStart=0.123457"), std::string::npos) << text;
  VisuWindowSettings out = DefaultDockedVisuSettings();
  EXPECT_TRUE(ReadVisuWindowSettings(&out, file().c_str(), -1, "W0", "Entry3"));
  EXPECT_EQ(out.OsciType, 4);
  EXPECT_EQ(out.OsciFlags, 27);
  EXPECT_EQ(out.OsciPeakDecay, 120);
  EXPECT_EQ(out.OsciPeakMax, -3);
  EXPECT_EQ(out.OsciPeakMin, -72);
  EXPECT_EQ(out.OsciPeakHold, 1500);
  EXPECT_EQ(out.OsciPeakHoldDownDecay, 400);
  EXPECT_EQ(out.OsciAnalyzerBands, 31);
  EXPECT_EQ(out.OsciGridColor, 0x404040u);
  EXPECT_EQ(out.OsciWaveColor, 0x10E0F0u);
  EXPECT_EQ(out.OsciBackColor, 0x101010u);
  EXPECT_EQ(out.OsciPeakColor[0], 0x00FF10u);
  EXPECT_EQ(out.OsciPeakColor[1], 0x10FFFFu);
  EXPECT_EQ(out.OsciPeakColor[2], 0x1010FFu);
  EXPECT_EQ(out.OsciRmsColor, 0xEEEEEEu);
  EXPECT_EQ(out.OsciFftSize, 8192);
  EXPECT_EQ(out.OsciFftOverlap, 2);
  EXPECT_EQ(out.OsciFftSmoothingId, 3);
  EXPECT_STREQ(out.OsciPalette, "Fire");
  EXPECT_NEAR(out.ColorBorderPeaks[0], -1.25f, 1e-6);
  EXPECT_NEAR(out.ColorBorderPeaks[1], -12.5f, 1e-6);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out.OsciRange[i], in.OsciRange[i], 5e-7) << i;
  EXPECT_NEAR(out.OsciReferencePeak, -2.5f, 1e-6);
  // The rectangle is not stored.
  EXPECT_EQ(out.Left, 0);
  EXPECT_EQ(out.Top, 0);
  EXPECT_EQ(out.Right, 100);
  EXPECT_EQ(out.Bottom, 100);
  // The wanted type decides the answer.
  EXPECT_TRUE(ReadVisuWindowSettings(&out, file().c_str(), 4, "W0", "Entry3"));
  EXPECT_FALSE(ReadVisuWindowSettings(&out, file().c_str(), 2, "W0", "Entry3"));
  EXPECT_FALSE(ReadVisuWindowSettings(nullptr, file().c_str(), -1, "W0", "Entry3"));
}

TEST_F(VisuWindowSettingsFile, MissingKeysTakeDefaultsAndFloatsAreClamped) {
  testkit::writeFile(file(),
                     "[W1]\r\nEntry0_Ranges_ColorBorderPeaks1=-120\r\n"
                     "Entry0_Ranges_ColorBorderPeaks0=9.5\r\n"
                     "Entry0_Ranges_OsciRangeXStart=abc\r\n"
                     "Entry0_Ranges_OsciRangeXEnd=1.5\r\n"
                     "Entry0_Factors_OsciType=7\r\n");
  VisuWindowSettings out = DefaultDockedVisuSettings();
  EXPECT_FALSE(ReadVisuWindowSettings(&out, file().c_str(), 2, "W1", "Entry0"));
  EXPECT_EQ(out.OsciType, 7);
  EXPECT_FLOAT_EQ(out.ColorBorderPeaks[1], -90.0f);
  EXPECT_FLOAT_EQ(out.ColorBorderPeaks[0], 6.0f);
  EXPECT_FLOAT_EQ(out.OsciRange[0], 0.0f);  // not a number: the lower limit
  EXPECT_FLOAT_EQ(out.OsciRange[1], 1.0f);
  EXPECT_FLOAT_EQ(out.OsciRange[3], 0.45f);  // missing
  EXPECT_EQ(out.OsciFlags, 26);
  EXPECT_EQ(out.OsciPeakMin, -60);
  EXPECT_EQ(out.OsciFftSize, 2048);
  EXPECT_EQ(out.OsciFftSmoothingId, -1);
  EXPECT_EQ(out.OsciWaveColor, 0x00FF00u);
  EXPECT_EQ(out.OsciRmsColor, 0xFFFFFFu);
  // A fresh docking record has 1.0 there.
  EXPECT_FLOAT_EQ(DefaultDockedVisuSettings().OsciRange[3], 1.0f);
  EXPECT_EQ(DefaultDockedVisuSettings().OsciType, -1);
}

TEST_F(VisuWindowSettingsFile, FloatsAreWrittenWithAPointWhateverTheLocale) {
  // A locale whose decimal separator is a comma, when the system has one.
  const std::string old = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  VisuWindowSettings in = sample();
  WriteVisuWindowSettings(&in, file().c_str(), "W0", "Entry0");
  VisuWindowSettings out = DefaultDockedVisuSettings();
  ReadVisuWindowSettings(&out, file().c_str(), -1, "W0", "Entry0");
  std::setlocale(LC_NUMERIC, old.c_str());
  const std::string text = testkit::readFile(file());
  EXPECT_NE(text.find("Entry0_Ranges_OsciRangeXStart=0.125000"), std::string::npos) << text;
  EXPECT_NEAR(out.OsciRange[1], 0.875f, 1e-6);
}

TEST_F(VisuWindowSettingsFile, NullRecordWritesNothing) {
  WriteVisuWindowSettings(nullptr, file().c_str(), "W0", "Entry0");
  EXPECT_FALSE(std::filesystem::exists(file()));
}

}  // namespace
