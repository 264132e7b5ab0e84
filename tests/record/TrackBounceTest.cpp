#include "record/TrackBounce.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/SettingsSwitches.h"
#include "core/FileRequester.h"
#include "core/Lists.h"
#include "core/SampleCursor.h"
#include "project/ProjectFileReader.h"
#include "project/ProjectOpenSave.h"
#include "record/BounceMarks.h"
#include "record/TrackUnfreeze.h"
#include "record/Bouncing.h"
#include "tests/record/TrackBounceSupport.h"

using namespace bouncetest;

namespace {

// The dialog step of the tests: an edit of the options and the answer.
std::function<int(BounceOptionSet&)> g_dialog;
int ScriptedDialog(BounceOptionSet& o) { return g_dialog ? g_dialog(o) : 1; }

class TrackBounceCommand : public TrackBounceTest {
 protected:
  void SetUp() override {
    TrackBounceTest::SetUp();
    SetBounceOptionsDialog(&ScriptedDialog);
  }
  void TearDown() override {
    g_dialog = nullptr;
    TrackBounceTest::TearDown();
  }
  // The level report shown last ("" none).
  std::string levelReport(const testkit::ScriptedUiHook& ui) {
    std::string text;
    for (const auto& r : ui.records())
      if (r.kind == testkit::ScriptedUiHook::Record::Kind::MessageBox &&
          r.text.find("maximale Pegel") != std::string::npos)
        text = r.text;
    return text;
  }
};

TEST(TrackBounceNames, MultitrackFileNamesFollowTrackNumberUseAndName) {
  struct Row {
    int index, uses;
    const char* track;
    const char* expected;
  } rows[] = {
      {0, 0, "Guitar", "/b/base01_Guitar.wav"},
      {2, 0, "Keys", "/b/base03_Keys.wav"},
      // The second use of a number in one run.
      {2, 1, "Keys", "/b/base032_Keys.wav"},
      {2, 2, "Keys", "/b/base033_Keys.wav"},
      // A sub-mix name adds nothing; a slash is dropped from the name.
      {3, 0, "S: Drums", "/b/base04.wav"},
      {4, 0, "Lead/Back", "/b/base05_LeadBack.wav"},
      {5, 0, "", "/b/base06.wav"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(MultitrackFileName("/b/base", r.index, r.uses, r.track, ".wav"), r.expected)
        << r.track << " " << r.uses;
  // A name that cannot fit is cut to the 255 characters.
  const std::string name = MultitrackFileName("/b/x", 0, 0, std::string(300, 'a').c_str(), ".wav");
  EXPECT_EQ(name.size(), 255u);
  EXPECT_EQ(name.substr(0, 8), "/b/x01_a");
}

TEST(TrackBounceNames, TheLevelReportHasOneLinePerFileAndWarnsAboveFullScale) {
  const std::string full = TrackBounceLevelReport({{1, 32768, "Guitar"}, {3, 16384, "Bass"}});
  EXPECT_EQ(full,
            "Der maximale Pegel beträgt 0.00 dB.\n"
            "\nTrack 1:\t0.00 dB    \t[Guitar]"
            "\nTrack 3:\t-6.02 dB    \t[Bass]");
  const std::string over = TrackBounceLevelReport({{2, 40000, ""}});
  EXPECT_NE(over.find("1.73 dB.  ( > 0 dB !)\n"), std::string::npos) << over;
  EXPECT_NE(over.find("\nTrack 2:\t1.73 dB    \t[]"), std::string::npos) << over;
  EXPECT_EQ(TrackBounceLevelReport({{1, 0, "x"}}), "");
}

TEST(TrackBounceNames, TheEngineFlagsFollowTheOptions) {
  BounceOptionSet o;
  o.skipTrackEffects = 1;
  o.rf64 = 1;
  EXPECT_EQ(BounceEngineFlags(o, 0, 0, 0), 0u);
  o.bits24 = 1;
  o.ditherChoice = 3;
  o.skipTrackEffects = 0;
  o.rf64 = 0;
  EXPECT_EQ(BounceEngineFlags(o, 1, 1, 0x80),
            0x2u | 0x100 | 0x20 | 0x80 | 0x1000 | 0x4000 | 0x20000000u);
}

TEST_F(TrackBounceCommand, AMultitrackBounceWritesOneNamedFilePerTrackAndReportsTheirLevels) {
  auto& a = song({"Guitar", "Bass", "S: x", "Voc/al"}, 6000);
  g_dialog = [](BounceOptionSet& o) {
    o.multitrackBounce = 1;
    o.calcMaxLevel = 1;
    o.rangeMode = 1;
    return 1;
  };
  testkit::ScriptedUiHook ui;
  ui.queueFileAnswer({dir / "base.wav"});
  ProjektInfo* last = TrackBounce(a.vip, 0);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(files(".wav"), (std::vector<std::string>{"base01_Guitar.wav", "base02_Bass.wav",
                                                     "base03.wav", "base04_Vocal.wav"}));
  TESTKIT_REQUIRE_TOOL("soxi");
  for (const std::string& f : files(".wav")) {
    EXPECT_EQ(Soxi("-c", dir / f), "2") << f;
    EXPECT_EQ(Soxi("-s", dir / f), "7000") << f;  // project start to the last object
  }
  // One line per file, with the track's number and name.
  const std::string report = levelReport(ui);
  ASSERT_FALSE(report.empty());
  int lines = 0;
  for (size_t at = report.find("\nTrack "); at != std::string::npos;
       at = report.find("\nTrack ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 4);
  EXPECT_NE(report.find("\nTrack 1:\t"), std::string::npos);
  EXPECT_NE(report.find("\t[Voc/al]"), std::string::npos);
  // The choices are remembered.
  EXPECT_TRUE(MainSettings.Flags4 & 0x8000);
  EXPECT_TRUE(MainSettings.Flags2 & 0x400000);
  EXPECT_TRUE(MainSettings.Flags & 0x10);
}

TEST_F(TrackBounceCommand, OnlySelectedTracksWithoutARangeBouncesTheCurrentTrack) {
  auto& a = song({"One", "Two", "Three"}, 4000);
  a.vip->pi_CurrentTrack = 1;
  g_dialog = [](BounceOptionSet& o) {
    o.multitrackBounce = 1;
    o.onlySelectedTracks = 1;
    o.rangeMode = 1;
    return 1;
  };
  testkit::ScriptedUiHook ui;
  ui.queueFileAnswer({dir / "sel.wav"});
  ASSERT_NE(TrackBounce(a.vip, 0), nullptr);
  EXPECT_EQ(files(".wav"), std::vector<std::string>{"sel02_Two.wav"});
  // The marks are gone after the run.
  for (SampleInfo* t : a.tracks) EXPECT_EQ(t->si_State & 0x400u, 0u);
}

TEST_F(TrackBounceCommand, ACancelledDialogStillWritesTheFreezeSettingsBack) {
  auto& a = song({"One"}, 4000);
  SetIniValue(kFreezeMonoToMonoId, 0);
  SetIniValue(kFreezeFormatId, 16);
  g_dialog = [](BounceOptionSet& o) {
    EXPECT_EQ(o.freezeWidth, 16);
    o.freezeWithoutObjectVolume = 1;
    o.freezeMonoToMono = 1;
    o.freezeWithHandleLength = 1;
    o.freezeWidth = 24;
    o.multitrackBounce = 1;
    return 0;
  };
  testkit::ScriptedUiHook ui;
  EXPECT_EQ(TrackBounce(a.vip, 0), nullptr);
  EXPECT_EQ(GetIniValue(kFreezeWithoutObjectVolumeId), 1);
  EXPECT_EQ(GetIniValue(kFreezeMonoToMonoId), 1);
  EXPECT_EQ(GetIniValue(kFreezeWithHandleLengthId), 1);
  EXPECT_EQ(GetIniValue(kFreezeFormatId), 24);
  // Nothing else is remembered and nothing rendered.
  EXPECT_FALSE(MainSettings.Flags4 & 0x8000);
  EXPECT_TRUE(files(".wav").empty());
}

TEST_F(TrackBounceCommand, WriteBackReplacesTheSourceOnlyAfterACompleteRender) {
  auto& a = song({"One", "Two"}, 150000);
  // The source file the project was made from: a bounce of the first track.
  a.vip->pi_RangeInfo.ri_Left = 0;
  a.vip->pi_RangeInfo.ri_Right = 160000;
  MarkTracksForBounce(a.vip, 0, 0);
  const std::string source = (dir / "Song.wav").string();
  ProjektInfo* first = BouncingIntern(a.vip, 0, 0, 1, 0, 0, source.c_str(), 0, nullptr, 0, nullptr,
                                      0, 0, 0, -1, nullptr, nullptr);
  ClearBounceTrackMarks(a.vip);
  ASSERT_NE(first, nullptr);
  DeleteProjekt(first);
  ASSERT_EQ(WriteBackSourcePath(a.vip), source);
  const std::string before = ReadAll(source);
  const std::string beforeData = DataChunk(source);
  a.vip->pi_Flags2 |= 0x400000;
  a.vip->pi_SecondRange[0] = 0;
  a.vip->pi_SecondRange[1] = 160000;
  a.vip->pi_RangeInfo.ri_Left = a.vip->pi_RangeInfo.ri_Right = 0;
  g_dialog = [](BounceOptionSet& o) {
    EXPECT_EQ(o.writeBack, 1);
    return 1;
  };
  SetAppForegroundFlag(true);
  {
    EscapeAtHalf ui;
    ui.queueRequesterAnswer(0);  // "&Abbrechen"
    TrackBounce(a.vip, 0);
    EXPECT_TRUE(ui.pressed);
  }
  EXPECT_TRUE(ReadAll(source) == before);
  // The empty range took the source span.
  EXPECT_EQ(a.vip->pi_RangeInfo.ri_Right, 160000);
  {
    testkit::ScriptedUiHook ui;
    TrackBounce(a.vip, 0);
  }
  const std::string after = DataChunk(source);
  EXPECT_EQ(after.size(), 160000u * 4);
  // Both tracks now: the data changed.
  EXPECT_FALSE(after == beforeData);
  EXPECT_FALSE(ReadAll(source) == before);
  TESTKIT_REQUIRE_TOOL("soxi");
  EXPECT_EQ(Soxi("-s", source), "160000");
  // No temporary file is left beside it.
  for (const std::string& f : files("")) EXPECT_TRUE(f.find(".bounce-") == std::string::npos) << f;
}

TEST_F(TrackBounceCommand, EachSelectedObjectIsBouncedIntoAFileNamedAfterIt) {
  auto& a = song({"One", "Two"}, 4000);
  std::vector<PlayListEntry*> chosen;
  for (int t = 0; t < 2; ++t) {
    PlayListEntry* o = reinterpret_cast<PlayListEntry*>(ListFirst(&a.tracks[t]->si_Objects));
    SetPlayListEntryName(o, t == 0 ? "Kick" : "Snare");
    o->ple_Flags |= 1;  // selected
    chosen.push_back(o);
  }
  struct Row {
    int generate;
    size_t objectsOnTrack;  // the object and, separately, its bounce
  } rows[] = {{1, 2}, {0, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.generate);
    for (const std::string& f : files(".wav")) DeleteSoundFileAndCompanions((dir / f).c_str());
    g_dialog = [&](BounceOptionSet& o) {
      o.rangeMode = 3;
      o.generateMode = r.generate;
      return 1;
    };
    testkit::ScriptedUiHook ui;
    ui.queueFileAnswer({dir / "Kick.wav"});  // the proposed name
    ASSERT_EQ(TrackBounce(a.vip, 0), a.vip);
    EXPECT_EQ(files(".wav"), (std::vector<std::string>{"Kick.wav", "Snare.wav"}));
    // The undo step of the bounce holds its objects; it goes with them.
    DeleteAllUndoCopies(a.vip);
    for (int t = 0; t < 2; ++t) {
      std::vector<PlayListEntry*> others;
      bool kept = false;
      for (ListNode* n = ListFirst(&a.tracks[t]->si_Objects); n; n = ListNext(n)) {
        auto* o = reinterpret_cast<PlayListEntry*>(n);
        if (o == chosen[t])
          kept = true;
        else
          others.push_back(o);
      }
      EXPECT_EQ(others.size() + 1, r.objectsOnTrack) << t;
      // The bounced object itself stays as it was.
      EXPECT_TRUE(kept);
      EXPECT_EQ(chosen[t]->ple_StartZeit, 1000);
      EXPECT_EQ(chosen[t]->ple_EndZeit, 5000);
      // Generate mode 1 left the bounce as an object beside the original:
      // it goes for the next row.
      for (PlayListEntry* o : others) {
        ProjektInfo* w = o->ple_Project;
        EXPECT_EQ(o->ple_StartZeit, 1000);
        EXPECT_EQ(o->ple_EndZeit, 5000);
        RemovePlayListEntry(a.vip, a.tracks[t], o);
        if (IsProjectLoaded(w)) DeleteProjekt(w);
      }
    }
  }
  TESTKIT_REQUIRE_TOOL("soxi");
  EXPECT_EQ(Soxi("-s", dir / "Snare.wav"), "4000");
  // Without a selected object: text 21250.
  for (PlayListEntry* o : chosen) o->ple_Flags &= ~1u;
  testkit::ScriptedUiHook ui;
  EXPECT_EQ(TrackBounce(a.vip, 0), nullptr);
  ASSERT_FALSE(ui.records().empty());
  EXPECT_EQ(ui.records().back().text, "Es sind keine Objekte markiert!");
}

TEST_F(TrackBounceCommand, SavingAWriteBackProjectOffersTheTrackBounceOnce) {
  auto& a = song({"One"}, 4000);
  a.vip->pi_Flags2 |= 0x400000;
  a.vip->pi_HasFileName = 1;
  const std::string source = (dir / "Song.wav").string();
  InstallFreezeHooks();
  int runs = 0;
  g_dialog = [&](BounceOptionSet& o) {
    ++runs;
    EXPECT_EQ(o.writeBack, 1);
    return 0;
  };
  const uint32_t savedRunTime = ProgramRunTimeFlags;
  {
    testkit::ScriptedUiHook ui;
    ui.queueRequesterAnswer(0);  // "Trackbouncing"
    ASSERT_EQ(SaveProject(a.vip, 0, 0, 0, 0), 1);
    EXPECT_EQ(runs, 1);
    ASSERT_FALSE(ui.records().empty());
    EXPECT_NE(ui.records()[0].text.find(source), std::string::npos) << ui.records()[0].text;
  }
  {
    testkit::ScriptedUiHook ui;
    ui.queueRequesterAnswer(1);  // "&Abbruch"
    ASSERT_EQ(SaveProject(a.vip, 0, 0, 0, 0), 1);
    EXPECT_EQ(runs, 1);
  }
  ProgramRunTimeFlags = savedRunTime;
  projectOpenSaveHooks().writeBackVipToWaveFile = nullptr;
  projectOpenSaveHooks().offerTrackBounceWriteBack = nullptr;
  projectFileReadHooks().freezeStoreSource = nullptr;
  projectFileReadHooks().restorePendingFreeze = nullptr;
}

TEST_F(TrackBounceCommand, TheDiscHandOffDescribesTheResultForTheExternalProgram) {
  auto& a = song({"One"}, 4000);
  a.vip->pi_RangeInfo.ri_Left = 1000;
  a.vip->pi_RangeInfo.ri_Right = 5000;
  // The program copies the description file it is handed.
  const fs::path program = dir / "tools" / "author";
  fs::create_directories(program.parent_path());
  testkit::writeFile(program, "#!/bin/sh\ncat \"$1\" > seen.txt\n");
  fs::permissions(program, fs::perms::owner_all);
  TrackBounceExternalProgram() = program.string();
  MainSettings.Flags7 |= 2;
  testkit::ScriptedUiHook ui;
  ui.queueFileAnswer({dir / "Disc.wav"});
  EXPECT_EQ(TrackBounce(a.vip, 0), nullptr);  // the result went to the program
  TrackBounceExternalProgram().clear();
  const std::string wx = ReadAll(dir / "Disc.WX");
  EXPECT_NE(wx.find("[Files]"), std::string::npos) << wx;
  EXPECT_NE(wx.find("SampleRate=48000"), std::string::npos) << wx;
  EXPECT_NE(wx.find("BitDepth=16"), std::string::npos) << wx;
  EXPECT_NE(wx.find("Stereo=" + (dir / "Disc.wav").string()), std::string::npos) << wx;
  // Run in its own folder with the description's path.
  EXPECT_EQ(ReadAll(program.parent_path() / "seen.txt"), wx);
  TESTKIT_REQUIRE_TOOL("soxi");
  EXPECT_EQ(Soxi("-s", dir / "Disc.wav"), "4000");
}

TEST_F(TrackBounceCommand, AsARamWaveProjectTheResultKeepsItsAudioAndItsFileGoes) {
  auto& a = song({"One"}, 4000);
  a.vip->pi_RangeInfo.ri_Left = 1000;
  a.vip->pi_RangeInfo.ri_Right = 5000;
  g_dialog = [](BounceOptionSet& o) {
    o.asRamWaveProject = 1;
    return 1;
  };
  // The reference: the same bounce as a file.
  const std::string plainPath = (dir / "Plain.wav").string();
  ProjektInfo* plain = BouncingIntern(a.vip, 0, 0, 1, 0, 0, plainPath.c_str(), 0, nullptr, 0,
                                      nullptr, 0, 0x20001000, 0, -1, nullptr, nullptr);
  ASSERT_NE(plain, nullptr);
  results.push_back(plain);
  testkit::ScriptedUiHook ui;
  ui.queueFileAnswer({dir / "Ram.wav"});
  ProjektInfo* ram = TrackBounce(a.vip, 0);
  ASSERT_NE(ram, nullptr);
  results.push_back(ram);
  EXPECT_STREQ(ram->pi_Name, "Ram.rap");
  EXPECT_FALSE(fs::exists(dir / "Ram.wav"));
  EXPECT_FALSE(fs::exists(dir / "Ram.HDP"));
  ASSERT_EQ(ram->pi_Length, 4000);
  SampleInfo* from = reinterpret_cast<SampleInfo*>(ListFirst(&plain->pi_Samples));
  SampleInfo* to = reinterpret_cast<SampleInfo*>(ListFirst(&ram->pi_Samples));
  VPointer* p = CreateSamplePointer(from, 0, kVpRead, __FILE__, __LINE__, 0);
  VPointer* q = CreateSamplePointer(to, 0, kVpRead, __FILE__, __LINE__, 0);
  int differ = 0, nonzero = 0;
  for (int i = 0; i < 2 * 4000; ++i) {
    const int x = GetNextSample(p), y = GetNextSample(q);
    differ += x != y;
    nonzero += x != 0;
  }
  FreeVPointer(p, __FILE__, __LINE__);
  FreeVPointer(q, __FILE__, __LINE__);
  EXPECT_EQ(differ, 0);
  EXPECT_GT(nonzero, 1000);
}

TEST_F(TrackBounceCommand, TheExternalProgramGetsItsArgumentsAsTheyStandWithoutAShell) {
  const fs::path marker = dir / "a b;touch pwned";
  ASSERT_EQ(RunExternalProgram("/usr/bin/touch", {marker.string()}, dir.path().string()), 1);
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_EQ(RunExternalProgram((dir / "none").string(), {}, ""), 0);
  // The disc hand-off with a stored program that is gone: text 151, nothing
  // rendered.
  auto& a = song({"One"}, 4000);
  MainSettings.Flags7 |= 2;
  TrackBounceExternalProgram() = (dir / "gone.exe").string();
  testkit::ScriptedUiHook ui;
  EXPECT_EQ(TrackBounce(a.vip, 0), nullptr);
  TrackBounceExternalProgram().clear();
  bool shown = false;
  for (const auto& r : ui.records())
    shown =
        shown || r.text.find("Externes Programm kann nicht gestartet werden") != std::string::npos;
  EXPECT_TRUE(shown);
  EXPECT_TRUE(files(".wav").empty());
}

}  // namespace
