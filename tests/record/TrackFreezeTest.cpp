#include "record/TrackFreeze.h"

#include <gtest/gtest.h>

#include <cctype>

#include "AudioEffects/ChannelSettings.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/Requesters.h"
#include "record/BounceMarks.h"
#include "record/Bouncing.h"
#include "formats/AudioInterfaces.h"
#include "formats/FormatsHooks.h"
#include "tests/formats/WaveFileChecks.h"
#include "tests/record/TrackBounceSupport.h"

using namespace bouncetest;

namespace {

// Whether text is prefix + a pattern where '9' stands for any digit.
bool Matches(const std::string& text, const std::string& prefix, const std::string& pattern) {
  if (text.size() != prefix.size() + pattern.size() || text.compare(0, prefix.size(), prefix))
    return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = text[prefix.size() + i];
    if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(c)) : c != pattern[i])
      return false;
  }
  return true;
}

uint32_t UndoClock() {
  static uint32_t now = 0;
  return now += 60000;
}

class TrackFreeze : public TrackBounceTest {
 protected:
  void SetUp() override {
    TrackBounceTest::SetUp();
    SetUndoClockForTesting(&UndoClock);
    InstallMixerModelHooks();
  }
  void TearDown() override {
    for (ProjektInfo* w : waves())
      if (IsProjectLoaded(w)) results.push_back(w);
    SetUndoClockForTesting(nullptr);
    TrackBounceTest::TearDown();
  }
  // The wave projects the objects of the arrangement play that no source
  // of the fixture owns (the freeze results).
  std::vector<ProjektInfo*> waves() {
    std::vector<ProjektInfo*> out;
    if (!arrangement) return out;
    for (SampleInfo* t : arrangement->tracks)
      for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n)) {
        ProjektInfo* w = reinterpret_cast<PlayListEntry*>(n)->ple_Project;
        if (w && std::find(sources.begin(), sources.end(), w) == sources.end() &&
            std::find(out.begin(), out.end(), w) == out.end())
          out.push_back(w);
      }
    return out;
  }
  std::vector<PlayListEntry*> objects(int track) {
    std::vector<PlayListEntry*> out;
    for (ListNode* n = ListFirst(&arrangement->tracks[track]->si_Objects); n; n = ListNext(n))
      out.push_back(reinterpret_cast<PlayListEntry*>(n));
    return out;
  }
  std::vector<std::string> freezeFiles(const char* suffix) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "FreezeData", ec)) {
      const std::string n = e.path().filename().string();
      if (n.size() > std::strlen(suffix) &&
          n.compare(n.size() - std::strlen(suffix), std::string::npos, suffix) == 0)
        out.push_back(n);
    }
    return out;
  }
  // A mono RAM source of `frames` frames.
  ProjektInfo* monoSource(int frames, int level) {
    std::vector<int16_t> v;
    for (int i = 0; i < frames; ++i) v.push_back(static_cast<int16_t>(level * (1 + i % 53)));
    char name[32];
    std::snprintf(name, sizeof name, "mono%zu.wav", sources.size());
    ProjektInfo* p = enginetest::RamWaveProject(dir.path().c_str(), name, v, 1);
    sources.push_back(p);
    return p;
  }
};

TEST(FreezeNames, TheFileTitleCarriesTrackObjectAndTheDateInTheLanguagesOrder) {
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 2;  // March
  when.tm_mday = 7;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 3;
  PlayListEntry object{};
  object.ple_Id = 42;
  EXPECT_EQ(FreezeFileTitle("Song", 0, nullptr, when, false), "Song01_03-07-2026_09-05-03");
  EXPECT_EQ(FreezeFileTitle("Song", 0, nullptr, when, true), "Song01_07-03-2026_09-05-03");
  EXPECT_EQ(FreezeFileTitle("Take", 11, &object, when, true), "Take12_0042_07-03-2026_09-05-03");
}

TEST(FreezeNames, AFreezeFolderIsRecognisedWhateverItsCaseAndSeparators) {
  struct Row {
    const char* path;
    int expected;
  } rows[] = {
      {"/p/Song/FreezeData", 1},   {"/p/Song/FreezeData/", 1},
      {"/p/Song/freezedata", 1},   {"C:\\Song\\FreezeData\\", 1},
      {"/p/Song/FreezeData/x", 0}, {"/p/MyFreezeData", 0},
      {"FreezeData", 0},           {"", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(IsFreezeDataFolder(r.path), r.expected) << r.path;
}

TEST_F(TrackFreeze, FreezeFileNamesComeFromTheProjectWithoutDotsOrFromANamedObject) {
  auto& a = song({"One"}, 1000);
  std::snprintf(a.vip->pi_Name, kPathBytes, "%s", "My.Song.VIP");
  char path[kPathBytes];
  ASSERT_EQ(MakeFreezeFileName(a.vip, 2, path, nullptr, 1), 1);
  EXPECT_TRUE(fs::is_directory(dir / "FreezeData"));
  const std::string folder = (dir / "FreezeData").string() + "/";
  EXPECT_TRUE(Matches(path, folder + "MySong03_", "99-99-9999_99-99-99")) << path;
  PlayListEntry* o = objects(0).front();
  o->ple_Id = 7;
  SetPlayListEntryName(o, "Lead: take?");
  ASSERT_EQ(MakeFreezeFileName(a.vip, 0, path, o, 0), 1);
  EXPECT_TRUE(Matches(path, folder + "Lead take01_0007_", "99-99-9999_99-99-99")) << path;
}

TEST_F(TrackFreeze, FreezingATrackRendersItIntoFreezeDataAndNeutralisesItsStrip) {
  auto& a = song({"Guitar", "Bass"}, 6000);
  channel(0)->volume = 20000;
  channel(0)->pan = -5000;
  channel(0)->gain = 30000;
  // The plain bounce of the track that the freeze must equal.
  a.vip->pi_RangeInfo.ri_Left = 1000;
  a.vip->pi_RangeInfo.ri_Right = 7000;
  MarkTracksForBounce(a.vip, 0, 0);
  const std::string plainPath = (dir / "plain.wav").string();
  ProjektInfo* plain = BouncingIntern(a.vip, 0, 0, 1, 0, 1, plainPath.c_str(), 0, nullptr, 0,
                                      nullptr, 0, 0xCA00, 0, -1, nullptr, nullptr);
  ClearBounceTrackMarks(a.vip);
  ASSERT_NE(plain, nullptr);
  DeleteProjekt(plain);
  a.vip->pi_RangeInfo.ri_Left = a.vip->pi_RangeInfo.ri_Right = 0;
  CreateUndoProjekt(a.vip, 0, 0, 0, nullptr);  // the state before
  const int undoSteps = a.vip->pi_UndoCount;

  testkit::ScriptedUiHook ui;
  PlayListEntry* frozen = nullptr;
  ASSERT_EQ(FreezeTrackCore(a.vip, 0, 0, nullptr, nullptr, nullptr, 0, &frozen), 1);
  ASSERT_NE(frozen, nullptr);
  const auto waves = freezeFiles(".wav");
  ASSERT_EQ(waves.size(), 1u);
  EXPECT_TRUE(Matches(waves[0], "Song01_", "99-99-9999_99-99-99.wav")) << waves[0];
  const fs::path wav = dir / "FreezeData" / waves[0];
  EXPECT_TRUE(fs::exists(fs::path(wav).replace_extension(".VIP")));
  EXPECT_TRUE(DataChunk(wav) == DataChunk(plainPath));
  TESTKIT_REQUIRE_TOOL("soxi");
  EXPECT_EQ(Soxi("-s", wav), "6000");

  // One locked, coloured, marked object in place of the track's objects.
  ASSERT_EQ(objects(0), std::vector<PlayListEntry*>{frozen});
  EXPECT_EQ(frozen->ple_StartZeit, 1000);
  EXPECT_EQ(frozen->ple_EndZeit, 7000);
  EXPECT_TRUE(frozen->ple_Flags & kPleLocked);
  EXPECT_EQ(frozen->ple_Colour, kFreezeColour);
  EXPECT_EQ(frozen->ple_Colour2, kFreezeColour2);
  EXPECT_TRUE(frozen->ple_Flags2 & kPleFrozenTrack);
  // A single unnamed object names the new one after the track's number.
  EXPECT_STREQ(frozen->ple_Name, "Track01");
  EXPECT_EQ(channel(0)->volume, 32767);
  EXPECT_EQ(channel(0)->gain, 32767);
  EXPECT_EQ(channel(0)->pan, 0);
  // The other track is untouched.
  EXPECT_EQ(objects(1).size(), 1u);
  // The record names the freeze project.
  std::string path;
  FreezeRecord record;
  ASSERT_EQ(FindFreezeRecord(a.vip, frozen, &path, &record), 1);
  EXPECT_EQ(fs::path(path), fs::path(wav).replace_extension(".VIP"));
  EXPECT_EQ(record.sourcePosition, 0);
  EXPECT_EQ(TrackHasFreezeData(a.vip, 0), 1);
  EXPECT_EQ(TrackHasFreezeData(a.vip, 1), 0);

  // Undo brings the track's object back.
  EXPECT_EQ(a.vip->pi_UndoCount, undoSteps + 1);
  UndoProjectStep(a.vip, 0);
  const auto back = objects(0);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_NE(back[0]->ple_Project, frozen->ple_Project);
  EXPECT_EQ(back[0]->ple_StartZeit, 1000);
  EXPECT_FALSE(back[0]->ple_Flags2 & kPleFrozenTrack);
}

TEST_F(TrackFreeze, MonoToMonoRendersACentredMonoTrackMonoAndAPannedOneStereo) {
  SetIniValue(kFreezeMonoToMonoId, 1);
  SetIniValue(kFreezeFormatId, 16);
  struct Row {
    int pan;
    const char* channels;
    int trackPan;
  } rows[] = {{0, "1", 0}, {-16384, "2", 0}, {-32768, "1", -32768}};
  TESTKIT_REQUIRE_TOOL("soxi");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pan);
    auto& a = make(1, 50000);
    // A project of its own each: the file names differ in the same second.
    std::snprintf(a.vip->pi_Name, kPathBytes, "Mono%d.VIP", r.pan);
    std::snprintf(a.vip->pi_Path, kPathBytes, "%s/", dir.path().c_str());
    ProjektInfo* s = monoSource(20000, 60);
    add(0, 2000, 8000, s);
    channel(0)->pan = r.pan;
    PlayListEntry* frozen = nullptr;
    ASSERT_EQ(FreezeTrackCore(a.vip, 0, 0, nullptr, nullptr, nullptr, 0, &frozen), 1);
    ASSERT_NE(frozen, nullptr);
    ASSERT_NE(frozen->ple_Project, nullptr);
    const fs::path wav = audioOf(frozen->ple_Project);
    EXPECT_EQ(Soxi("-c", wav), r.channels);
    EXPECT_EQ(Soxi("-b", wav), "16");
    EXPECT_EQ(channel(0)->pan, r.trackPan);
    for (ProjektInfo* w : waves()) results.push_back(w);
    DeleteAllUndoCopies(a.vip);
    ReleaseBounceUnit(a.vip);
    FreeMixerChannel(a.tracks[0]);
    FreeMasterSection(a.vip);
    arrangement.reset();
  }
}

TEST_F(TrackFreeze, AHandleIsCutToTheMaterialBeforeTheFirstObject) {
  SetIniValue(kFreezeWithHandleLengthId, 1);
  SetIniValue(kObjectAddSamplesId, 5000);
  auto& a = song({"One"}, 6000);  // the object plays its source from 5000
  PlayListEntry* o = objects(0).front();
  o->ple_SourceStart = 300;
  o->ple_SourceEnd = 6300;
  PlayListEntry* frozen = nullptr;
  ASSERT_EQ(FreezeTrackCore(a.vip, 0, 0, nullptr, nullptr, nullptr, 0, &frozen), 1);
  // 300 frames before, 5000 after (the source holds 26000).
  EXPECT_EQ(frozen->ple_SourceStart, 300);
  EXPECT_EQ(frozen->ple_StartZeit, 1000);
  EXPECT_EQ(frozen->ple_EndZeit, 7000);
  EXPECT_EQ(frozen->ple_Project->pi_Length, 300 + 6000 + 5000);
  (void)a;
}

TEST_F(TrackFreeze, ASingleFrozenObjectKeepsBothFadesAndIsMarkedAsAFrozenObject) {
  auto& a = song({"One"}, 6000);
  PlayListEntry* o = objects(0).front();
  o->ple_FadeIn = 500;
  o->ple_FadeOut = 800;
  o->ple_Flags |= kPleSelected;
  o->ple_Group = 9;
  testkit::ScriptedUiHook ui;
  PlayListEntry* frozen = nullptr;
  ASSERT_EQ(FreezeTrackCore(a.vip, 0, 1, o, nullptr, nullptr, 0, &frozen), 1);
  ASSERT_EQ(objects(0), std::vector<PlayListEntry*>{frozen});
  EXPECT_EQ(frozen->ple_FadeIn, 500);
  EXPECT_EQ(frozen->ple_FadeOut, 800);
  EXPECT_TRUE(frozen->ple_Flags2 & kPleFrozenObject);
  EXPECT_FALSE(frozen->ple_Flags2 & kPleFrozenTrack);
  EXPECT_EQ(frozen->ple_Colour, kFreezeColour);
  EXPECT_EQ(frozen->ple_Group, 9);
  EXPECT_EQ(ui.records().size(), 0u);
  int state = -1;
  EXPECT_EQ(GetSelectedFreezeState(a.vip, &state), 1);
  EXPECT_EQ(state, 1);
}

TEST(FreezeFades, FadesThatPassTheObjectAreShortenedWithOneWarning) {
  testkit::ScriptedUiHook ui;
  PlayListEntry target{}, source{};
  target.ple_StartZeit = 0;
  target.ple_EndZeit = 1000;
  target.ple_FadeOut = 600;
  source.ple_FadeIn = 700;
  source.ple_FadeOut = 600;
  source.ple_Flags = 0x2000000 | 0x4000000;
  CopyObjectFades(&target, &source, 4);
  EXPECT_EQ(target.ple_FadeIn, 400);
  EXPECT_TRUE(target.ple_Flags & 0x2000000);
  CopyObjectFades(&target, &source, 8);
  EXPECT_EQ(target.ple_FadeOut, 600);
  EXPECT_TRUE(target.ple_Flags & 0x4000000);
  ASSERT_EQ(ui.records().size(), 1u);
  EXPECT_EQ(ui.records()[0].text, "Problems with FadeIn!");
}

// A bus track is the destination of its own object freeze's result: it is
// still mixed into that render (the file holds its object, not silence).
TEST_F(TrackFreeze, AnObjectFrozenOnABusRendersItsMaterial) {
  TESTKIT_REQUIRE_TOOL("sox");
  auto& a = song({"One", "Bus"}, 6000);
  a.tracks[1]->si_TrackKind |= kTrackKindBus;
  channel(1)->typeWord = kChannelAuxBus;
  auto* o = reinterpret_cast<PlayListEntry*>(ListFirst(&a.tracks[1]->si_Objects));
  ASSERT_NE(o, nullptr);
  testkit::ScriptedUiHook ui;
  PlayListEntry* frozen = nullptr;
  ASSERT_EQ(FreezeTrackCore(a.vip, 1, 1, o, nullptr, nullptr, 0, &frozen), 1);
  ASSERT_NE(frozen, nullptr);
  const auto waves = freezeFiles(".wav");
  ASSERT_EQ(waves.size(), 1u);
  EXPECT_GT(formatstest::SoxMaxAmplitude((dir / "FreezeData" / waves[0]).string()), 0.001);
  EXPECT_FALSE(a.tracks[1]->si_State & 0x200u);
}

// The track freeze resets the strip: a bus keeps its routing mark through
// it, another track loses it; the mixer is told.
TEST_F(TrackFreeze, ABusKeepsItsRoutingMarkThroughTheReset) {
  struct Row {
    bool bus, mark, kept;
  } rows[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  ProjectNotificationHooks& hooks = projectNotificationHooks();
  const ProjectNotificationHooks savedHooks = hooks;
  static std::vector<std::pair<SampleInfo*, int>> hints;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.bus << " " << r.mark);
    auto& a = song({"One", "Two"}, 6000);
    // A project of its own each: the file names differ in the same second.
    std::snprintf(a.vip->pi_Name, kPathBytes, "Bus%d.VIP", static_cast<int>(&r - rows));
    SampleInfo* t = a.tracks[1];
    if (r.bus) {
      t->si_TrackKind |= kTrackKindBus;
      channel(1)->typeWord = kChannelAuxBus;
    }
    if (r.mark) t->si_TrackKind |= kTrackKindBusRoutingMark;
    channel(1)->volume = 12000;
    hints.clear();
    hooks.trackChanged = [](ProjektInfo*, SampleInfo* track, int hint) {
      hints.emplace_back(track, hint);
      return 0;
    };
    testkit::ScriptedUiHook ui;
    PlayListEntry* frozen = nullptr;
    const int done = FreezeTrackCore(a.vip, 1, 0, nullptr, nullptr, nullptr, 0, &frozen);
    hooks = savedHooks;
    ASSERT_EQ(done, 1);
    EXPECT_EQ((t->si_TrackKind & kTrackKindBusRoutingMark) != 0, r.kept);
    EXPECT_EQ((t->si_TrackKind & kTrackKindBus) != 0, r.bus);
    EXPECT_EQ(channel(1)->volume, 32767);
    EXPECT_NE(std::find(hints.begin(), hints.end(), std::make_pair(t, kHintMixerStrip)),
              hints.end());
    DeleteAllUndoCopies(arrangement->vip);
    for (ProjektInfo* w : waves())
      if (IsProjectLoaded(w)) results.push_back(w);
    ReleaseBounceUnit(arrangement->vip);
    for (SampleInfo* s : arrangement->tracks) FreeMixerChannel(s);
    FreeMasterSection(arrangement->vip);
    arrangement.reset();
    fs::remove_all(dir / "FreezeData");
  }
}

TEST_F(TrackFreeze, AnEmptyAuxBusIsFrozenAPlainEmptyTrackIsNot) {
  auto& a = song({"One", "Bus", "Empty"}, 6000);
  ListNode* n = ListFirst(&a.tracks[1]->si_Objects);
  ListRemove(n, &a.tracks[1]->si_ObjectCount, 0);
  FreePlayListEntry(n, 0);
  n = ListFirst(&a.tracks[2]->si_Objects);
  ListRemove(n, &a.tracks[2]->si_ObjectCount, 0);
  FreePlayListEntry(n, 0);
  a.tracks[1]->si_TrackKind |= kTrackKindBus;
  channel(1)->typeWord = kChannelAuxBus;
  EXPECT_EQ(FreezeTrackCore(a.vip, 2, 0, nullptr, nullptr, nullptr, 0, nullptr), 0);
  EXPECT_TRUE(objects(2).empty());
  PlayListEntry* frozen = nullptr;
  EXPECT_EQ(FreezeTrackCore(a.vip, 1, 0, nullptr, nullptr, nullptr, 0, &frozen), 1);
  ASSERT_EQ(objects(1), std::vector<PlayListEntry*>{frozen});
  EXPECT_TRUE(frozen->ple_Flags2 & kPleFrozenTrack);
}

TEST_F(TrackFreeze, NoRenderResultLeavesTheTrackAsItWasWithoutAnUndoStep) {
  auto& a = song({"One"}, 6000);
  channel(0)->volume = 20000;
  // A file where the freeze folder should be: nothing can be rendered.
  testkit::writeFile(dir / "FreezeData", "x");
  const int undoSteps = a.vip->pi_UndoCount;
  PlayListEntry* o = objects(0).front();
  const PlayListEntry before = *o;
  testkit::ScriptedUiHook ui;
  EXPECT_EQ(FreezeTrackCore(a.vip, 0, 0, nullptr, nullptr, nullptr, 0, nullptr), 0);
  EXPECT_EQ(a.vip->pi_UndoCount, undoSteps);
  ASSERT_EQ(objects(0), std::vector<PlayListEntry*>{o});
  EXPECT_EQ(o->ple_StartZeit, before.ple_StartZeit);
  EXPECT_EQ(o->ple_SourceStart, before.ple_SourceStart);
  EXPECT_EQ(o->ple_EndZeit, before.ple_EndZeit);
  EXPECT_EQ(channel(0)->volume, 20000);
  EXPECT_EQ(FreezeContinueFlag(), 0);
  EXPECT_EQ(ReadAll(dir / "FreezeData"), "x");
}

}  // namespace

namespace {

// Bounce options hand the freeze their exporter (the bounce dialog's
// replace mode): the file is written by it, checked by ffprobe, and the
// new object plays the reopened file, whose take range names the source.
TEST_F(TrackFreeze, WithBounceOptionsTheRenderGoesThroughTheirExporter) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  auto& a = song({"Guitar"}, 6000);
  InstallFormatsHooks();
  BounceOptionSet options;
  options.float32 = 0;
  options.sampleRate = a.vip->pi_SampleRate;
  options.generateMode = 2;  // replace the objects
  options.formatKind = kExportMp3;
  options.exporter = CreateVideoExport(kExportMp3);
  ASSERT_NE(options.exporter, nullptr);
  testkit::ScriptedUiHook ui;
  PlayListEntry* object = nullptr;
  ASSERT_EQ(FreezeTrackCore(a.vip, 0, 0, nullptr, &options, nullptr, 0, &object), 1);
  ASSERT_NE(object, nullptr);
  const auto files = freezeFiles(".mp3");
  ASSERT_EQ(files.size(), 1u);
  const fs::path mp3 = dir / "FreezeData" / files[0];
  EXPECT_EQ(formatstest::FfprobeField(mp3.string(), "codec_name"), "mp3");
  EXPECT_TRUE(freezeFiles(".wav").empty());
  EXPECT_EQ(objects(0), std::vector<PlayListEntry*>{object});
  EXPECT_EQ(object->ple_StartZeit, 1000);
  EXPECT_EQ(object->ple_EndZeit, 7000);
  ASSERT_NE(object->ple_Project, nullptr);
  EXPECT_GE(object->ple_Project->pi_Length, 6000);
  FreezeRecord take;
  ASSERT_EQ(FindFreezeRecord(a.vip, object, nullptr, &take), 1);
  EXPECT_EQ(fs::path(take.path), dir / "Song.VIP");
}

}  // namespace
