#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "platform/base/FileSystem.h"
#include "tests/kit/TestKit.h"
#include "platform/base/Profile.h"

namespace {

std::filesystem::path fixture(const char* name) {
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "data/settings" / name;
}

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainSettingsFilePath(dir / "corvadyne.ini");
    SetUsageCountersFilePath(dir / "UserInfo.ini");
    ResetMainSettings();
  }
  void TearDown() override {
    SetMainSettingsFilePath({});
    SetUsageCountersFilePath({});
    ResetMainSettings();
  }
  std::string ini(const char* section, const char* key) {
    return plat::getProfileString(section, key, "<none>", dir / "corvadyne.ini");
  }
  testkit::TempDir dir;
};

TEST_F(SettingsFile, HandEditedFileLoadsWithClampsAndUpgradesAndSavesOnlyWhatItMust) {
  const std::string original = testkit::readFile(fixture("handEdited.ini"));
  testkit::writeFile(dir / "corvadyne.ini", original);
  LOGFONT font;
  LoadMainSettings("Font", &font);
  EXPECT_EQ(MainSettings.BufferNumber, 10);
  EXPECT_EQ(static_cast<uint32_t>(MainSettings.Flags4), 0x80100000u);
  EXPECT_EQ(MainSettings.ScrubbingMode, 3);  // version 8904 needs no scrubbing upgrade
  EXPECT_FLOAT_EQ(MainSettings.MidiEditorYZoom, 127.0f);
  EXPECT_FLOAT_EQ(MainSettings.ScorePageWidth, 1000.0f);
  EXPECT_EQ(MainSettings.MidiEditorTool, 0);  // text where a number belongs: the default
  EXPECT_FLOAT_EQ(RmsNormalizeVelocity, 75.0f);
  EXPECT_EQ(MainSettings.ObjectDef1, 0x400);
  EXPECT_EQ(MainSettings.AsioDriverName[0], '\0');
  EXPECT_EQ(MainSettings.Colors.ForeGround, 0x0080FFu);
  EXPECT_EQ(GetIniValue(0), 1);
  EXPECT_EQ(GetIniValue(119), 4000);
  EXPECT_EQ(GetIniValue(170), 0);

  LOGFONT loaded = font;
  SaveMainSettings("Font", &font, &loaded);
  const std::string saved = testkit::readFile(dir / "corvadyne.ini");
  EXPECT_EQ(ini("Factors", "IniFileVersion"), "10017");
  EXPECT_EQ(ini("Factors", "ScrubbingMode"), "3");
  EXPECT_EQ(ini("Factors", "UnknownKey"), "keep me");
  EXPECT_EQ(ini("Effects", "RmsNormalizeVelocity"), "75.000000");
  EXPECT_EQ(ini("Special", "AsioDriverName"), "None");
  // Clamped values equal their snapshot and stay as the user wrote them.
  EXPECT_EQ(ini("Factors", "BufferNumber"), "-3");
  EXPECT_EQ(ini("Special", "ObjectDef1"), "0");
  EXPECT_EQ(ini("Colors", "ForeGround"), "255,128,0");
  // Every line of the original that the saver has no business with is kept
  // byte for byte, in order.
  for (const char* line :
       {"; a hand comment\r\n", "BufferNumber=-3\r\n", "UnknownKey=keep me\r\n",
        "[Midi]\r\nMidiEditorYZoom=200\r\nScorePageWidth=-1\r\nMidiEditorTool=abc\r\n",
        "[Truncated\r\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line;
  EXPECT_EQ(plat::getProfileString("UserInfo", "ClicksL", "", dir / "UserInfo.ini"), "0");

  // A second run that changes nothing writes nothing new: a byte diff.
  ResetMainSettings();
  LoadMainSettings("Font", &font);
  loaded = font;
  SaveMainSettings("Font", &font, &loaded);
  EXPECT_EQ(testkit::readFile(dir / "corvadyne.ini"), saved);
}

TEST_F(SettingsFile, EveryCatalogueKeyRoundTrips) {
  const auto& table = SettingsCatalogue();
  settingsHooks().midiInCount = [] { return 0x404; };
  settingsHooks().midiOutCount = [] { return 0x404; };
  settingsHooks().waveInCount = [] { return 0x404; };
  settingsHooks().waveOutCount = [] { return 0x404; };
  LoadMainSettings(nullptr, nullptr);
  // Give every writable numeric field a new value and every text field a new text.
  for (const SettingRow& r : table) {
    if (r.section == nullptr || (r.flags & (RowReadOnly | RowWriteOnly)) || r.before || r.after)
      continue;
    const int n = r.count > 0 ? r.count : 1;
    for (int i = 0; i < n; ++i) {
      char* p = reinterpret_cast<char*>(&MainSettings) + r.offset + r.stride * i;
      const double v = r.lo < r.hi ? (std::isfinite(r.lo) ? r.lo + 1 : r.hi - 1)
                                   : 0x403;  // keeps bits that loading sets
      switch (r.kind) {
        case SettingKind::Text:
          std::strcpy(p, "Text x");
          break;
        case SettingKind::Float:
        case SettingKind::FloatWhole:
          *reinterpret_cast<float*>(p) = static_cast<float>(v);
          break;
        case SettingKind::Double:
          *reinterpret_cast<double*>(p) = 3.5;
          break;
        case SettingKind::Bool:
          *reinterpret_cast<bool*>(p) = !*reinterpret_cast<bool*>(p);
          break;
        case SettingKind::Byte:
        case SettingKind::ByteReal:
          *reinterpret_cast<uint8_t*>(p) = 3;
          break;
        case SettingKind::Short:
          *reinterpret_cast<int16_t*>(p) = 0;
          break;
        default:
          *reinterpret_cast<int32_t*>(p) = static_cast<int32_t>(v);
          break;
      }
    }
  }
  const ProgramSettings written = MainSettings;
  SaveMainSettings(nullptr, nullptr, nullptr);
  ResetMainSettings();
  LoadMainSettings(nullptr, nullptr);
  for (const SettingRow& r : table) {
    if (r.section == nullptr || (r.flags & (RowReadOnly | RowWriteOnly)) || r.before || r.after)
      continue;
    const int n = r.count > 0 ? r.count : 1;
    for (int i = 0; i < n; ++i) {
      const char* a = reinterpret_cast<const char*>(&MainSettings) + r.offset + r.stride * i;
      const char* b = reinterpret_cast<const char*>(&written) + r.offset + r.stride * i;
      EXPECT_EQ(std::memcmp(a, b, r.stride), 0) << r.section << " " << SettingRowKey(r, i);
    }
  }
  settingsHooks() = SettingsHooks{};
}

TEST_F(SettingsFile, MissingFileGetsTheScrubbingUpgradeAndWritesIt) {
  LoadMainSettings(nullptr, nullptr);
  EXPECT_EQ(MainSettings.ScrubbingMode, 7);
  EXPECT_FLOAT_EQ(MainSettings.ScrubbingSpeed, 0.25f);
  SaveMainSettings(nullptr, nullptr, nullptr);
  EXPECT_EQ(ini("Factors", "ScrubbingMode"), "7");
  EXPECT_EQ(ini("Factors", "IniFileVersion"), "10017");
}

TEST_F(SettingsFile, SwitchesWriteBackOnlyWhenMarked) {
  testkit::writeFile(dir / "corvadyne.ini",
                     "[Factors]\r\nIniFileVersion=10017\r\nHWControllerScrubbPlaySpeed=7\r\n");
  EXPECT_EQ(GetIniValue(119), 4000);
  LoadMainSettings(nullptr, nullptr);
  EXPECT_EQ(SetIniValue(31, 500), 500);
  EXPECT_EQ(SetIniValue(11, 512), 512);
  EXPECT_EQ(SetIniValue(163, 1), 0);
  SaveMainSettings(nullptr, nullptr, nullptr);
  EXPECT_EQ(ini("Factors", "HWControllerScrubbPlaySpeed"), "7");
  EXPECT_EQ(ini("Factors", "VSTAutoBufferSize"), "512");
  EXPECT_EQ(ini("Factors", "PlaySpeed00"), "<none>");
}

TEST(SettingsText, StoredLineBreakBecomesCrLfAndBack) {
  testkit::TempDir dir;
  const std::string file = (dir / "x.ini").string();
  testkit::writeFile(file,
                     "[S]\r\nK=a\x8D\x8A"
                     "b\r\n");
  EXPECT_EQ(GetIniString("S", "K", "", file.c_str()), "a\r\nb");
  ASSERT_TRUE(WriteIniStringToFile("S", "K", "c\r\nd", file.c_str()));
  EXPECT_EQ(testkit::readFile(file),
            "[S]\r\nK=c\x8D\x8A"
            "d\r\n");
}

TEST(SettingsGroupsTest, CrossFadePresetsDeriveFromPresetZero) {
  testkit::TempDir dir;
  SetMainSettingsFilePath(dir / "m.ini");
  testkit::writeFile(dir / "m.ini", "[CrossFade]\r\nCrossFadeTime=50\r\n");
  ProgramSettings s;
  s.Flags2 = 0x4000000;
  InitCrossFadePresets(&s);
  EXPECT_EQ(s.CrossFade[0].CrossFadeOutTime, 50);
  EXPECT_EQ(s.CrossFade[1].CrossFadeTime, 100);
  EXPECT_EQ(s.CrossFade[5].CrossFadeOutTime, 10000);
  EXPECT_EQ(s.CrossFade[0].CrossFadeFlags, 1);
  EXPECT_EQ(s.CrossFade[4].CrossFadeFlags, 0);
  SetMainSettingsFilePath({});
}

TEST(SettingsGroupsTest, AnalyzerSlotsUseTheirSectionsAndClamp) {
  testkit::TempDir dir;
  const std::string file = (dir / "a.ini").string();
  testkit::writeFile(file,
                     "[Colors_P3]\r\nOsciWaveColor=5\r\n[Ranges_P3]\r\nOsciRangeYEnd=1.7\r\n"
                     "ColorBorderPeaks1=-120\r\n");
  AnalyzerSettings& r = AnalyzerTables.P[2];
  const AnalyzerSettings before = r;
  EXPECT_TRUE(LoadAnalyzerSettings(&r, file.c_str(), -1, 4));
  EXPECT_EQ(r.OsciWaveColor, 5u);
  EXPECT_FLOAT_EQ(r.OsciRange[3], 1.0f);
  EXPECT_FLOAT_EQ(r.ColorBorderPeaks[1], -90.0f);
  const std::string bytes = testkit::readFile(file);
  SaveAnalyzerSettings(&r, &r, file.c_str(), 0, 0);
  EXPECT_EQ(testkit::readFile(file), bytes);
  r = before;
}

}  // namespace

TEST_F(SettingsFile, ReadOnlyFileIsMadeWritableUnlessWriteProtectionIsRespected) {
  const auto file = dir / "corvadyne.ini";
  testkit::writeFile(file, "[Factors]\r\nIniFileVersion=8904\r\n");
  LoadMainSettings(nullptr, nullptr);
  ASSERT_TRUE(plat::setReadOnly(file, true));

  SetProgramOptionBits(kOptionRespectWriteProtection);
  EXPECT_FALSE(SaveMainSettings(nullptr, nullptr, nullptr));
  ClearProgramOptionBits(kOptionRespectWriteProtection);
  EXPECT_TRUE(plat::isReadOnly(file));
  EXPECT_EQ(testkit::readFile(file), "[Factors]\r\nIniFileVersion=8904\r\n");

  EXPECT_TRUE(SaveMainSettings(nullptr, nullptr, nullptr));
  EXPECT_FALSE(plat::isReadOnly(file));
  EXPECT_EQ(ini("Factors", "IniFileVersion"), "10017");
}
