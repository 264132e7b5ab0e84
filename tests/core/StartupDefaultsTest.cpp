// The start values that StartupDefaults gives the editing, CD wizard,
// controller-curve and colour settings, and the colours of a skin's vip.ini.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/StartupDefaults.h"
#include "core/SystemBase.h"
#include "tests/kit/TestKit.h"

namespace {

int g_arrangerDefaults = 0;
void countArrangerDefaults() { ++g_arrangerDefaults; }

class StartupValues : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("CORVADYNE_RESOURCES", program.path().c_str(), 1);
    ResetMainSettings();
  }
  void TearDown() override {
    FreeSystemBase();
    sampleStoreHooks().setArrangerDefaults = nullptr;
    unsetenv("CORVADYNE_RESOURCES");
    ResetMainSettings();
  }
  testkit::TempDir program;
};

TEST_F(StartupValues, EditingWizardCurveAndColourDefaultsArePresent) {
  const ProgramSettings start{};
  ProgramSettings& s = MainSettings;
  s.StatusStoreFlags = 1;
  s.ZoomStatusStoreFlags = 2;
  s.ssb_ObjectMoveTimeInSamples[3] = 7;
  s.CursorMinPauseLengthInMilliSeconds[2] = 1;
  s.CursorMaxTresholdInDB[0] = 0;
  s.CursorThresholdInDB[3] = 0;
  s.CursorThresholdFactor[1] = 9.0f;
  s.Colors.Grid = 0x123456;
  ControllerCurveDefault = 5;
  sampleStoreHooks().setArrangerDefaults = &countArrangerDefaults;
  g_arrangerDefaults = 0;

  ASSERT_TRUE(StartupDefaults());
  EXPECT_EQ(s.StatusStoreFlags, 0xF000);
  EXPECT_EQ(s.ZoomStatusStoreFlags, 0x1000);
  const int32_t steps[10] = {4410, 8820, 22050, 44100, 44, 88, 441, 882, 1000, 2000};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(s.ssb_ObjectMoveTimeInSamples[i], steps[i]) << i;
  EXPECT_EQ(s.CursorMinPauseLengthInMilliSeconds[2], 1200);
  EXPECT_EQ(s.CursorMaxTresholdInDB[0], -30);
  EXPECT_EQ(s.CursorThresholdInDB[3], -34);
  EXPECT_FLOAT_EQ(s.CursorThresholdFactor[1], 2.5f);
  EXPECT_EQ(ControllerCurveDefault, 128);
  EXPECT_EQ(g_arrangerDefaults, 1);
  // No vip.ini in the program's bitmaps folder: the start colours.
  EXPECT_EQ(s.Colors.Grid, start.Colors.Grid);
  EXPECT_EQ(s.Colors.ForeGround, 0x41B5F3u);
}

TEST_F(StartupValues, TrackDivisionPresetsResetOneOrAll) {
  ProgramSettings& s = MainSettings;
  for (int i = 0; i < 4; ++i) s.CursorMinTrackLengthInMilliSeconds[i] = 1;
  InitTrackDivisionPresets(1);
  EXPECT_EQ(s.CursorMinTrackLengthInMilliSeconds[0], 1);
  EXPECT_EQ(s.CursorMinTrackLengthInMilliSeconds[1], 20000);
  InitTrackDivisionPresets(4);  // no such preset
  EXPECT_EQ(s.CursorMinTrackLengthInMilliSeconds[2], 1);
  InitTrackDivisionPresets(-1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.CursorMinTrackLengthInMilliSeconds[i], 20000) << i;
}

TEST_F(StartupValues, SkinColoursAreReadAndDamagedEntriesKeepTheirDefaults) {
  testkit::writeFile(program / "Bitmaps/VIP.ini",
                     "[Colors]\r\n"
                     "ForeGround=255,128,0\r\n"  // r,g,b
                     "RubberBands=4660\r\n"      // a plain number
                     "Grid=dark grey\r\n"        // no number: default
                     "BackGround=12,34\r\n"      // two of three: default
                     "BackGround2=,,\r\n"        // commas only: default
                     "DlgBackGround=\r\n"        // empty: default
                     "Window=1\r\n"              // not a read key
                     "SelectedObjectEnvelope=-1\r\n"
                     "[Colors_P0]\r\n"
                     "OsciWaveColor=0,0,255\r\n");
  const ProgramSettings start{};
  ASSERT_TRUE(StartupDefaults());
  const ColorSettings& c = MainSettings.Colors;
  EXPECT_EQ(c.ForeGround, 0x0080FFu);
  EXPECT_EQ(c.RubberBands, 4660u);
  EXPECT_EQ(c.Grid, start.Colors.Grid);
  EXPECT_EQ(c.BackGround, start.Colors.BackGround);
  EXPECT_EQ(c.BackGround2, start.Colors.BackGround2);
  EXPECT_EQ(c.DlgBackGround, start.Colors.DlgBackGround);
  EXPECT_EQ(c.Window, start.Colors.Window);
  EXPECT_EQ(c.SelectedObjectEnvelope, 0xFFFFFFFFu);
  EXPECT_EQ(c.OsciWaveColor, 0xFF0000u);

  // Loading again over changed colours starts from the built-in defaults.
  MainSettings.Colors.Grid = 1;
  FreeSystemBase();
  ASSERT_TRUE(StartupDefaults());
  EXPECT_EQ(MainSettings.Colors.Grid, start.Colors.Grid);
}

TEST_F(StartupValues, ColourFileReadDirectlyFallsBackOnDamage) {
  const std::string file = (program / "scheme.ini").string();
  testkit::writeFile(file,
                     "[Colors]\r\nEnvelopes=1,2,3\r\nGrid=0x10\r\n"
                     "TimeWindowBack=7,8,x\r\n");
  ProgramSettings s;
  s.Colors.TimeWindowBack = 0xABCDEF;
  LoadColorSettings(&s, file.c_str());
  EXPECT_EQ(s.Colors.Envelopes, 0x030201u);
  EXPECT_EQ(s.Colors.TimeWindowBack, 0xABCDEFu);  // the current value stands
  EXPECT_EQ(s.Colors.Grid, 0u);                   // "%ld" reads the leading 0
  LoadColorSettings(nullptr, file.c_str());       // no record: nothing happens
}

}  // namespace
