#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "platform/base/FileSystem.h"
#include "tests/kit/TestKit.h"
#include "platform/base/Profile.h"

namespace {

std::filesystem::path fixture(const char* name) {
  return std::filesystem::path(CORVADYNE_TEST_DATA_DIR) / "settings" / name;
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

// ---- A line diff of a saved settings file against the file it was loaded
// from. Every original line must come back byte for byte, or, when it holds
// a key the saver may write, as the same key with its new value in the same
// place; every other saved line must be a key the saver may write that the
// original's section did not hold, or the header of a section the original
// did not have.

using KeyFilter = std::function<bool(const std::string& section, const std::string& key)>;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    out.push_back(text.substr(at, end - at));
  out.push_back(text.substr(at));  // after the last line break, usually empty
  return out;
}

bool isHeader(const std::string& line) {
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}
std::string headerName(const std::string& line) { return line.substr(1, line.size() - 2); }
std::string keyOf(const std::string& line) {
  const size_t eq = line.find('=');
  return eq == std::string::npos || isHeader(line) ? std::string() : line.substr(0, eq);
}

// The first edit the saver had no business making, or "" when there is none.
std::string unexpectedEdit(const std::string& originalText, const std::string& savedText,
                           const KeyFilter& mayWrite) {
  const std::vector<std::string> original = splitLines(originalText);
  const std::vector<std::string> saved = splitLines(savedText);
  std::set<std::string> originalSections;
  std::set<std::pair<std::string, std::string>> originalKeys;
  std::string section;
  for (const std::string& line : original) {
    if (isHeader(line)) originalSections.insert(lower(section = headerName(line)));
    if (!keyOf(line).empty()) originalKeys.emplace(lower(section), lower(keyOf(line)));
  }
  size_t o = 0;
  size_t lastOriginalAt = 0;  // where the original's last line came back
  section.clear();
  for (size_t n = 0; n < saved.size(); ++n) {
    const std::string& line = saved[n];
    const std::string where = "saved line " + std::to_string(n + 1) + " \"" + line + "\"";
    if (o < original.size() && original[o] == line) {
      if (isHeader(line)) section = headerName(line);
      if (++o == original.size()) lastOriginalAt = n;
      continue;
    }
    // An original that ends without a line break gets one before the lines
    // appended after it.
    if (line.empty() && n + 1 == saved.size() && o == original.size() && !original.back().empty() &&
        n > lastOriginalAt + 1)
      continue;
    const std::string key = keyOf(line);
    if (o < original.size() && !key.empty() && lower(keyOf(original[o])) == lower(key)) {
      if (!mayWrite(section, key)) return where + " rewrites a key the saver may not write";
      if (++o == original.size()) lastOriginalAt = n;
      continue;
    }
    if (isHeader(line)) {
      section = headerName(line);
      if (originalSections.count(lower(section))) return where + " repeats a section";
      continue;
    }
    if (key.empty()) return where + " is not in the original";
    if (!mayWrite(section, key)) return where + " adds a key the saver may not write";
    if (originalKeys.count({lower(section), lower(key)})) return where + " repeats a key";
  }
  if (o < original.size())
    return "original line " + std::to_string(o + 1) + " \"" + original[o] + "\" is lost";
  return "";
}

// The keys every save writes.
bool alwaysWritten(const std::string& section, const std::string& key) {
  static const std::set<std::pair<std::string, std::string>> keys = {
      {"factors", "inifileversion"},
      {"factors", "lastusedasiobuffer"},
      {"paths", "tempfilepath"},
      {"special", "asiodrivername"},
      {"sync", "syncsmpteoffsetsynconly2"},
      {"sync", "syncmediain"},
      {"factors", "cursorthresholdfactor0"},
      {"factors", "cursorthresholdfactor1"},
      {"factors", "cursorthresholdfactor2"},
      {"factors", "cursorthresholdfactor3"},
      {"factors", "cdmarkermanager_filterflags"},
      {"special", "enable_cm"},
      {"setup", "easysetup"},
      {"startup", "firstrunwizardshown"},
      {"newsfeedcontrol", "itemcount"},
      {"newsfeedcontrol", "settings"},
      {"effects", "removedcthreshold"},
      {"effects", "removedcstereoseparate"},
      {"factors", "automationflags"},
      {"effects", "rmsnormalizetargetvalue"},
      {"effects", "rmsnormalizevelocity"},
      {"factors", "volumeautomationzoom"},
      {"effects", "mbadvdynnewstyle"},
  };
  const std::string s = lower(section), k = lower(key);
  if (keys.count({s, k})) return true;
  // Every field of the analyzer window records, in the sections of their
  // slots: base name, "_", P or R, slot number.
  const size_t bar = s.rfind('_');
  if (bar == std::string::npos || bar + 2 >= s.size()) return false;
  const std::string base = s.substr(0, bar), slot = s.substr(bar + 2);
  return (base == "factors" || base == "colors" || base == "ranges" || base == "fftstuff" ||
          base == "window") &&
         (s[bar + 1] == 'p' || s[bar + 1] == 'r') &&
         slot.find_first_not_of("0123456789") == std::string::npos;
}

TEST(SettingsFileDiff, FindsEveryEditTheSaverMayNotMake) {
  const std::string original = "[A]\r\nx=1\r\n; note\r\n[B]\r\ny=2\r\n";
  const KeyFilter mayWrite = [](const std::string& section, const std::string& key) {
    return (section == "A" && key == "x") || (section == "B" && key == "new") ||
           (section == "C" && key == "z");
  };
  struct Case {
    const char* saved;
    bool clean;
  };
  const Case cases[] = {
      {"[A]\r\nx=1\r\n; note\r\n[B]\r\ny=2\r\n", true},
      {"[A]\r\nx=7\r\n; note\r\n[B]\r\ny=2\r\nnew=1\r\n[C]\r\nz=0\r\n", true},
      {"[A]\r\nx=1\r\n; note\r\n[B]\r\ny=3\r\n", false},             // a value of another key
      {"[A]\r\nx=1\r\n;note\r\n[B]\r\ny=2\r\n", false},              // a comment
      {"[A]\r\nx=1\r\n[B]\r\ny=2\r\n", false},                       // a lost line
      {"[A]\r\nx=1\r\n; note\r\n[B]\r\ny=2\r\nother=1\r\n", false},  // a key it may not add
      {"[A]\r\nx=1\r\n; note\r\n[B]\r\ny=2", false},                 // the last line break
      {"[A]\r\nx=1\r\nx=2\r\n; note\r\n[B]\r\ny=2\r\n", false},      // a repeated key
  };
  for (const Case& c : cases)
    EXPECT_EQ(unexpectedEdit(original, c.saved, mayWrite).empty(), c.clean) << c.saved;
  // Without a final line break, one comes only before appended lines.
  EXPECT_EQ(unexpectedEdit("[C]\r\nw=1", "[C]\r\nw=1\r\nz=0\r\n", mayWrite), "");
  EXPECT_NE(unexpectedEdit("[C]\r\nw=1", "[C]\r\nw=1\r\n", mayWrite), "");
}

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

  // Two values change during the run: a switch the file holds and a key it
  // does not. "Flags" changes too: its start value has the transport console
  // open, and here it is closed.
  SetIniValue(11, 512);
  MainSettings.MixerShowCommand = 2;
  LOGFONT loaded = font;
  SaveMainSettings("Font", &font, &loaded);
  const std::string saved = testkit::readFile(dir / "corvadyne.ini");
  EXPECT_EQ(ini("Factors", "IniFileVersion"), "10017");
  EXPECT_EQ(ini("Factors", "VSTAutoBufferSize"), "512");
  EXPECT_EQ(ini("Factors", "MixerShowCommand"), "2");
  EXPECT_EQ(ini("Effects", "RmsNormalizeVelocity"), "75.000000");
  EXPECT_EQ(ini("Special", "AsioDriverName"), "None");
  // Clamped and upgraded values equal their snapshot and stay as the user
  // wrote them; so do every other line of the original, byte for byte.
  const KeyFilter mayWrite = [](const std::string& section, const std::string& key) {
    return alwaysWritten(section, key) ||
           (lower(section) == "factors" &&
            (lower(key) == "vstautobuffersize" || lower(key) == "mixershowcommand" ||
             lower(key) == "flags"));
  };
  EXPECT_EQ(unexpectedEdit(original, saved, mayWrite), "");
  EXPECT_NE(saved.find("[Factors]\r\nIniFileVersion=10017\r\nFlags4=0\r\n"), std::string::npos);
  EXPECT_EQ(plat::getProfileString("UserInfo", "ClicksL", "", dir / "UserInfo.ini"), "0");

  // A second run that changes nothing writes nothing new.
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
  // Give every writable numeric field a new value and every text field a new
  // text, the rows with loading rules too.
  for (const SettingRow& r : table) {
    if (r.section == nullptr || (r.flags & (RowReadOnly | RowWriteOnly))) continue;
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
  // The rows with loading rules (clamps, upgrades, floors, hooks) take their
  // values through those rules; a second round trip must then change none of
  // them (their own cases are in the edge-case tests).
  const ProgramSettings loaded = MainSettings;
  SaveMainSettings(nullptr, nullptr, nullptr);
  ResetMainSettings();
  LoadMainSettings(nullptr, nullptr);
  for (const SettingRow& r : table) {
    if (r.section == nullptr || (r.flags & (RowReadOnly | RowWriteOnly)) || !(r.before || r.after))
      continue;
    const int n = r.count > 0 ? r.count : 1;
    for (int i = 0; i < n; ++i) {
      const char* a = reinterpret_cast<const char*>(&MainSettings) + r.offset + r.stride * i;
      const char* b = reinterpret_cast<const char*>(&loaded) + r.offset + r.stride * i;
      EXPECT_EQ(std::memcmp(a, b, r.stride), 0)
          << "rule row " << r.section << " " << SettingRowKey(r, i);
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

TEST_F(SettingsFile, SavingIntoAFileThatCannotBeWrittenReportsFailure) {
  testkit::writeFile(dir / "plain", "not a folder");
  SetMainSettingsFilePath(dir / "plain" / "corvadyne.ini");
  LoadMainSettings(nullptr, nullptr);
  EXPECT_FALSE(SaveMainSettings(nullptr, nullptr, nullptr));
  EXPECT_EQ(testkit::readFile(dir / "plain"), "not a folder");
}

TEST_F(SettingsFile, CrossFadePresetNumberOutsideThePresetsLeavesItsFlagsBit) {
  LoadMainSettings(nullptr, nullptr);
  for (const int preset : {-1, CrossFadePresetCount, 1 << 24}) {
    SCOPED_TRACE(preset);
    MainSettings.CrossFade[0].CrossFadeFlags = 0;
    MainSettings.Flags2 |= 0x4000000;
    MainSettings.CurrentCrossFadePreset = preset;
    EXPECT_TRUE(SaveMainSettings(nullptr, nullptr, nullptr));
    EXPECT_NE(MainSettings.Flags2 & 0x4000000, 0);
  }
  MainSettings.CurrentCrossFadePreset = 0;
  EXPECT_TRUE(SaveMainSettings(nullptr, nullptr, nullptr));
  EXPECT_EQ(MainSettings.Flags2 & 0x4000000, 0);
}

namespace {

// The device, MIDI and sync clamps, the threshold floor and the driver name
// against device counts the device layers give.
TEST_F(SettingsFile, DeviceClampsThresholdFloorAndDriverNameLoadAsTheSystemAllows) {
  std::string thresholdKey;
  for (const SettingRow& r : SettingsCatalogue())
    if (r.key && std::string(r.key) == "CursorThresholdFactor") thresholdKey = SettingRowKey(r, 2);
  ASSERT_FALSE(thresholdKey.empty());
  const std::string file = "[Factors]\r\nIniFileVersion=10017\r\n" + thresholdKey +
                           "=0.05\r\n[Special]\r\nRecordDevice=5\r\nMidiRecordMode=2\r\n"
                           "AsioDriverName=None\r\n[Sync]\r\nSyncMidiIn=3\r\n";
  static int inputs = 0;
  settingsHooks().midiInCount = [] { return 2; };
  settingsHooks().midiOutCount = [] { return 2; };
  settingsHooks().waveInCount = [] { return inputs; };
  settingsHooks().waveOutCount = [] { return 2; };
  const struct {
    int inputs;
    int recordDevice;
  } cases[] = {{2, 1}, {0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inputs);
    testkit::writeFile(dir / "corvadyne.ini", file);
    inputs = c.inputs;
    ResetMainSettings();
    LoadMainSettings(nullptr, nullptr);
    EXPECT_EQ(MainSettings.RecordDevice, c.recordDevice);
    EXPECT_EQ(MainSettings.MidiRecordMode, 1);
    EXPECT_EQ(MainSettings.SyncMidiIn, 0);
    EXPECT_FLOAT_EQ(MainSettings.CursorThresholdFactor[2], 2.5f);
    EXPECT_EQ(MainSettings.AsioDriverName[0], '\0');
    ASSERT_TRUE(SaveMainSettings(nullptr, nullptr, nullptr));
    // Unchanged since loading: the stored 2 stays; always-written keys are
    // written with the loaded values.
    EXPECT_EQ(ini("Special", "MidiRecordMode"), "2");
    EXPECT_EQ(ini("Factors", thresholdKey.c_str()), "2.500000");
    EXPECT_EQ(ini("Special", "AsioDriverName"), "None");
    // Changed again: written.
    MainSettings.MidiRecordMode = 0;
    ASSERT_TRUE(SaveMainSettings(nullptr, nullptr, nullptr));
    EXPECT_EQ(ini("Special", "MidiRecordMode"), "0");
  }
  settingsHooks() = SettingsHooks{};
}

}  // namespace

// The default play device of the options is the device the engine plays
// through (the root record's output device), clamped to the devices there
// are.
TEST_F(SettingsFile, ThePlayDeviceBecomesTheEnginesOutputDevice) {
  ASSERT_TRUE(StartupDefaults());
  settingsHooks().waveOutCount = [] { return 4; };
  struct Case {
    const char* stored;
    int device;
  } cases[] = {{"2", 2}, {"9", 3}, {"0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    testkit::writeFile(dir / "corvadyne.ini",
                       std::string("[Special]\r\nPlayDevice=") + c.stored + "\r\n");
    SysBase->sb_OutputDevice = 1;
    ResetMainSettings();
    LoadMainSettings(nullptr, nullptr);
    EXPECT_EQ(MainSettings.PlayDevice, c.device);
    EXPECT_EQ(SysBase->sb_OutputDevice, c.device);
  }
  settingsHooks().waveOutCount = nullptr;
  FreeSystemBase();
}
