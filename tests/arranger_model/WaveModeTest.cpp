// Wave mode with the arranger model's object operations installed: a wave
// project linked into a VIP, destructive-edit preparation, writing the
// arrangement back into the sound file, and leaving wave mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "arranger/model/ObjectSplit.h"
#include "core/FileOperations.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleCursor.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/WaveMetadata.h"
#include "core/WaveMode.h"
#include "core/WaveProjectFiles.h"
#include "core/WaveProjectInsert.h"
#include "core/WaveProjectServices.h"
#include "tests/core/CoreTestHooks.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;
using Files = std::set<std::string>;

constexpr int64_t kFrames = 4410;

class WaveMode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    InstallWaveProjectServices();
    // The test folder lies in the system's temporary folder, where every
    // file counts as the program's own: the program's temporary folder is
    // put elsewhere, so only the files' names decide.
    std::snprintf(SysBase->sb_TempPath, sizeof SysBase->sb_TempPath, "%s",
                  (central.path() / "temp/").c_str());
    std::snprintf(MainSettings.HDDirectory, sizeof MainSettings.HDDirectory, "%s",
                  (central.path() / "").c_str());
    spec.channels = 1;
    spec.frames = kFrames;
    spec.frequency = 441.0;
    testkit::writeWav(dir / "Take.wav", spec);
    original = testkit::readFile(dir / "Take.wav");
    testkit::writeFile(dir / "Take_backup.wav", "the user's own file");
  }
  void TearDown() override {
    while (SysBase && ListFirst(&SysBase->sb_PLProjekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_PLProjekts)));
    while (SysBase && ListFirst(&SysBase->sb_Projekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_Projekts)));
    waveProjectServices() = {};
    sampleStoreHooks().buildSubSample = nullptr;
    sampleStoreHooks().linkedWaveProject = nullptr;
    sampleStoreHooks().handBackWaveMode = nullptr;
    sampleStoreHooks().releaseLinkedWaveProject = nullptr;
    FreeSystemBase();
    ResetMainSettings();
  }
  ProjektInfo* loadTake() {
    NewProjektParams r;
    r.np_Kind = kProjektKindWave;
    r.np_Length = kFrames;
    r.np_SampleFlags = kStorageExistingFile | kSiWaveFile | kSiMono;
    std::strcpy(r.np_SourceName, "Take.wav");
    r.np_Name = "Take.wav";
    r.np_Folder = dir.path().c_str();
    return GlobalNewProjekt(&r);
  }
  static SampleInfo* track0(ProjektInfo* vip) { return GetVipTrack(vip, 0); }
  static PlayListEntry* object(ProjektInfo* vip, int index) {
    ListNode* n = ListFirst(&track0(vip)->si_Objects);
    for (int i = 0; i < index && n; ++i) n = ListNext(n);
    return reinterpret_cast<PlayListEntry*>(n);
  }
  int16_t expected(int64_t i) const {
    return static_cast<int16_t>(std::llround(testkit::generateSamples(spec)[i] * 32767.0));
  }
  Files files() const {
    Files f;
    for (const auto& e : fs::directory_iterator(dir.path())) f.insert(e.path().filename().string());
    return f;
  }

  testkit::TempDir dir;
  testkit::TempDir central;
  testkit::WavSpec spec;
  std::string original;
  coretest::TestShellHook shell;
  testkit::ScriptedUiHook ui;
};

TEST_F(WaveMode, AWaveProjectBecomesTheOneObjectOfALinkedVip) {
  ProjektInfo* w = loadTake();
  ASSERT_NE(w, nullptr);
  ProjektInfo* vip = CreateVIPForWaveProject(w, nullptr, 1);
  ASSERT_NE(vip, nullptr);
  EXPECT_EQ(GetLinkedWaveProject(vip), w);
  EXPECT_EQ(FindVIPOfWaveProject(w), vip);
  EXPECT_TRUE(vip->pi_State & kPiStateWaveMode);
  EXPECT_TRUE(w->pi_State & kPiStateWaveMode);
  EXPECT_EQ(vip->pi_Changes, 0);
  ASSERT_EQ(track0(vip)->si_ObjectCount, 1);
  EXPECT_EQ(object(vip, 0)->ple_EndZeit, kFrames);
  EXPECT_EQ(object(vip, 0)->ple_Project, w);
  char path[kPathBytes];
  ASSERT_EQ(GetWaveModeVipPath(vip, path), 1);
  EXPECT_EQ(fs::path(path).parent_path(), central.path());
  EXPECT_NE(std::string(path).find("_Take.VIP"), std::string::npos);
  WaveFormat format;
  ASSERT_EQ(CopyLinkedWaveFormat(vip, &format), 1);
  EXPECT_EQ(format.nChannels, 1);
  EXPECT_EQ(format.wBitsPerSample, 16);
  EXPECT_EQ(format.nSamplesPerSec, 44100u);
  // A RAM project has no sound file to edit in wave mode.
  NewProjektParams ram;
  ram.np_Kind = kProjektKindWave;
  ram.np_Length = 10;
  ram.np_SampleFlags = kStorageRam | kSiMono;
  ram.np_Name = "Ram.wav";
  ram.np_Folder = dir.path().c_str();
  EXPECT_EQ(CreateVIPForWaveProject(GlobalNewProjekt(&ram), nullptr, 1), nullptr);
}

TEST_F(WaveMode, DeletingTheVipHandsMarkersBackAndUnlinksTheWave) {
  InstallWaveModeHooks();
  ProjektInfo* w = loadTake();
  ASSERT_NE(w, nullptr);
  ProjektInfo* vip = CreateVIPForWaveProject(w, nullptr, 1);
  ASSERT_NE(vip, nullptr);
  MarkerListEntry* m = CreateMarkerListEntry(__FILE__, __LINE__);
  ASSERT_NE(m, nullptr);
  m->mle_Start = m->mle_End = 1000;
  ListAddTail(&vip->pi_Markers[0], &m->mle_Node, &vip->pi_MarkerCount[0], 0);
  const int before = w->pi_MarkerCount[0];
  DeleteProjekt(vip);
  ASSERT_TRUE(IsProjectLoaded(w));
  EXPECT_FALSE(w->pi_State & kPiStateWaveMode);
  EXPECT_EQ(FindVIPOfWaveProject(w), nullptr);
  EXPECT_EQ(w->pi_MarkerCount[0], before + 1);
  EXPECT_EQ(testkit::readFile(dir / "Take.wav"), original);
}

TEST_F(WaveMode, ScalingVolumesSplitsAtTheRangeAndScalesOnlyInside) {
  ProjektInfo* w = loadTake();
  ASSERT_NE(w, nullptr);
  ProjektInfo* vip = CreateVIPForWaveProject(w, nullptr, 1);
  ASSERT_NE(vip, nullptr);
  EXPECT_EQ(ScaleObjectVolumesInRange(vip, 1000, 2000, 0.5f), 1);
  ASSERT_EQ(track0(vip)->si_ObjectCount, 3);
  EXPECT_EQ(object(vip, 0)->ple_EndZeit, 1000);
  EXPECT_EQ(object(vip, 0)->ple_Volume, 65535);
  EXPECT_EQ(object(vip, 1)->ple_StartZeit, 1000);
  EXPECT_EQ(object(vip, 1)->ple_EndZeit, 2000);
  EXPECT_EQ(object(vip, 1)->ple_Volume, 32768);
  EXPECT_EQ(object(vip, 2)->ple_Volume, 65535);
  EXPECT_EQ(ScaleObjectVolumesInRange(vip, 5, 5, 2.0f), 0);
}

TEST_F(WaveMode, WritingBackRendersTheArrangementIntoTheSoundFile) {
  // An overview builder that counts the overviews it is asked to make.
  static int builds;
  builds = 0;
  sampleStoreHooks().buildSubSample = [](SampleInfo*) { return ++builds, 1; };
  ProjektInfo* w = loadTake();
  ASSERT_EQ(builds, 1);
  ProjektInfo* vip = CreateVIPForWaveProject(w, nullptr, 1);
  ASSERT_NE(vip, nullptr);
  object(vip, 0)->ple_FadeIn = 2205;
  AddMarker(vip, 1234, "Cue");
  ASSERT_EQ(WriteBackWaveModeVip(vip, nullptr, 0), 1);
  EXPECT_EQ(files().count("Take~.wav"), 0u);
  EXPECT_EQ(files().count("Take_backup.wav"), 1u);

  ProjektInfo* fresh = GetLinkedWaveProject(vip);
  ASSERT_NE(fresh, nullptr);
  // The old file's overview is not taken for the new file: a new one is made.
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(fresh->pi_MarkerCount[0], 1);
  ASSERT_EQ(track0(vip)->si_ObjectCount, 1);
  EXPECT_EQ(object(vip, 0)->ple_Project, fresh);
  auto* channel = reinterpret_cast<SampleInfo*>(ListFirst(&fresh->pi_Samples));
  VPointer* r = CreateShortPointer(channel, 0, kVpRead, __FILE__, __LINE__, 0);
  ASSERT_NE(r, nullptr);
  for (int64_t i = 0; i < kFrames; ++i) {
    const double gain = i < 2205 ? double(i) / 2205 : 1.0;
    const double value = GetNextSample(r);
    ASSERT_NEAR(value, expected(i) * gain, 1.0) << i;
  }
  FreeVPointer(r, __FILE__, __LINE__);

  if (testkit::toolAvailable("soxi")) {
    const std::string path = (dir / "Take.wav").string();
    EXPECT_EQ(testkit::expectTool({"soxi", "-s", path}), std::to_string(kFrames) + "\n");
    EXPECT_EQ(testkit::expectTool({"soxi", "-c", path}), "1\n");
    EXPECT_EQ(testkit::expectTool({"soxi", "-r", path}), "44100\n");
    EXPECT_EQ(testkit::expectTool({"soxi", "-b", path}), "16\n");
  }
}

TEST_F(WaveMode, WritingBackWithoutARendererChangesNothing) {
  ProjektInfo* w = loadTake();
  ProjektInfo* vip = CreateVIPForWaveProject(w, nullptr, 1);
  ASSERT_NE(vip, nullptr);
  waveProjectServices().renderTrack = nullptr;
  EXPECT_EQ(WriteBackWaveModeVip(vip, nullptr, 0), 0);
  EXPECT_EQ(GetLinkedWaveProject(vip), w);
  EXPECT_EQ(track0(vip)->si_ObjectCount, 1);
  EXPECT_EQ(files().count("Take~.wav"), 0u);
  EXPECT_EQ(testkit::readFile(dir / "Take.wav"), original);
}

TEST_F(WaveMode, SavingAChangedVipWritesBackOnlyWhenTheUserSaysSo) {
  ProjektInfo* w = loadTake();
  ProjektInfo* vip = CreateVIPForWaveProject(w, nullptr, 1);
  ASSERT_NE(vip, nullptr);
  object(vip, 0)->ple_FadeIn = 1000;
  ui.queueRequesterAnswer(1);  // "&Abbruch"
  EXPECT_EQ(AskSaveWaveModeProject(vip, 0), 0);
  EXPECT_EQ(testkit::readFile(dir / "Take.wav"), original);
  ui.queueRequesterAnswer(2);  // "Speichern &unter": no project file code here
  EXPECT_EQ(AskSaveWaveModeProject(vip, 1), 0);
  EXPECT_EQ(SaveWaveModeVipFile(vip), 0);
  EXPECT_EQ(testkit::readFile(dir / "Take.wav"), original);
  ui.queueRequesterAnswer(0);  // "Projekt &speichern"
  EXPECT_EQ(AskSaveWaveModeProject(vip, 0), 1);
  EXPECT_NE(testkit::readFile(dir / "Take.wav"), original);
  EXPECT_EQ(ui.records().size(), 3u);
}

TEST_F(WaveMode, SwitchingIntoWaveModeAndBackKeepsTheSoundFile) {
  ProjektInfo* w = loadTake();
  ASSERT_NE(w, nullptr);
  ProjektInfo* vip = nullptr;
  ASSERT_EQ(OpenWaveProjectInVIP(w, 1, &vip, 0), 1);
  ASSERT_NE(vip, nullptr);
  ProjektInfo* again = nullptr;
  ASSERT_EQ(OpenWaveProjectInVIP(w, 1, &again, 0), 1);
  EXPECT_EQ(again, vip);
  ProjektInfo* back = nullptr;
  ASSERT_EQ(OpenWaveProjectInVIP(vip, 0, &back, 0), 1);
  EXPECT_EQ(back, w);
  EXPECT_EQ(IsVIPProject(vip), 0);
  EXPECT_FALSE(w->pi_State & kPiStateWaveMode);
  EXPECT_EQ(testkit::readFile(dir / "Take.wav"), original);
  // Two channel records (two mono files) are refused without a message.
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Tracks = 2;
  r.np_Length = 100;
  r.np_SampleFlags = kStorageRam | kSiMono;
  r.np_Name = "Two.wav";
  r.np_Folder = dir.path().c_str();
  EXPECT_EQ(OpenWaveProjectInVIP(GlobalNewProjekt(&r), 1, &back, 0), 0);
  EXPECT_TRUE(ui.records().empty());
}

TEST_F(WaveMode, AReadOnlySoundFileIsNotWrittenBack) {
  ProjektInfo* w = loadTake();
  ProjektInfo* vip = CreateVIPForWaveProject(w, nullptr, 1);
  ASSERT_NE(vip, nullptr);
  const std::string path = (dir / "Take.wav").string();
  ASSERT_EQ(SetFileAttributesChecked(path.c_str(), kFileAttributeReadOnly), 0);
  EXPECT_EQ(IsProjectReadOnly(vip), 1);
  EXPECT_EQ(WriteBackWaveModeVip(vip, nullptr, 0), 0);
  ASSERT_EQ(ui.records().size(), 1u);
  EXPECT_EQ(ui.records()[0].text, LoadTextById(21369));
  EXPECT_EQ(GetLinkedWaveProject(vip), w);
  EXPECT_EQ(files().count("Take~.wav"), 0u);
  SetFileAttributesChecked(path.c_str(), 0);
  EXPECT_EQ(testkit::readFile(dir / "Take.wav"), original);
}

TEST_F(WaveMode, AnEditInsideOneObjectSplitsItAndOneOverTwoRendersAnEditFile) {
  ProjektInfo* w = loadTake();
  ProjektInfo* vip = CreateVIPForWaveProject(w, nullptr, 1);
  ASSERT_NE(vip, nullptr);
  ProjektInfo* source = nullptr;
  int64_t start = 0, end = 0;
  PlayListEntry* chosen = nullptr;
  ASSERT_EQ(ResolveObjectForWaveEdit(vip, 0, &source, &start, &end, &chosen, 1000, 2000), 1);
  EXPECT_EQ(track0(vip)->si_ObjectCount, 3);
  EXPECT_EQ(chosen, object(vip, 1));
  EXPECT_EQ(source, w);
  EXPECT_EQ(start, 1000);
  EXPECT_EQ(end, 2000);
  EXPECT_TRUE(chosen->ple_Flags & 1);
  EXPECT_EQ(files().count("Take_FX000.WAV"), 0u);

  // [500, 1500) now covers two objects: it is rendered into an edit file.
  ASSERT_EQ(ResolveObjectForWaveEdit(vip, 0, &source, &start, &end, &chosen, 500, 1500), 1);
  ASSERT_NE(source, nullptr);
  EXPECT_NE(source, w);
  EXPECT_EQ(files().count("Take_FX000.WAV"), 1u);
  EXPECT_EQ(chosen->ple_StartZeit, 500);
  EXPECT_EQ(chosen->ple_EndZeit, 1500);
  auto* channel = reinterpret_cast<SampleInfo*>(ListFirst(&source->pi_Samples));
  VPointer* r = CreateShortPointer(channel, 0, kVpRead, __FILE__, __LINE__, 0);
  for (int64_t i = 500; i < 1500; ++i) ASSERT_NEAR(GetNextSample(r), expected(i), 1.0) << i;
  FreeVPointer(r, __FILE__, __LINE__);

  // Leaving wave mode removes the objects; the edit file is the program's
  // own and goes, the sound file and the user's other files stay.
  LeaveWaveMode(vip);
  EXPECT_EQ(track0(vip)->si_ObjectCount, 0);
  const Files left = files();
  EXPECT_EQ(left.count("Take_FX000.WAV"), 0u);
  EXPECT_EQ(left.count("Take.wav"), 1u);
  EXPECT_EQ(left.count("Take_backup.wav"), 1u);
  EXPECT_EQ(testkit::readFile(dir / "Take.wav"), original);
  EXPECT_EQ(IsWaveProject(w), 1);
  DeleteWaveModeFiles(vip);
  EXPECT_EQ(IsWaveProject(w), 0);
  EXPECT_EQ(testkit::readFile(dir / "Take.wav"), original);
}

TEST_F(WaveMode, ObjectsAreTrimmedToAShortenedWave) {
  NewProjektParams w;
  w.np_Kind = kProjektKindWave;
  w.np_Length = 1000;
  w.np_SampleFlags = kStorageRam | kSiMono;
  w.np_Name = "Short.wav";
  w.np_Folder = dir.path().c_str();
  ProjektInfo* wave = GlobalNewProjekt(&w);
  NewProjektParams v;
  v.np_Kind = kProjektKindVip;
  v.np_Name = "Song.VIP";
  v.np_Folder = dir.path().c_str();
  ProjektInfo* vip = GlobalNewProjekt(&v);
  ASSERT_TRUE(wave && vip);
  SysBase->sb_CurrentProjekt = wave;
  PlayListEntry* e = InsertWaveProjectObject(vip, 100, 0, 0, 0, 0, "", 0, nullptr, 1, 0, 0);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(SplitPlayListEntry(vip, track0(vip), e, 700, 0, 0), nullptr);  // source 600..1000
  wave->pi_Length = 500;
  TrimObjectsInAllVIPs(wave);
  ASSERT_EQ(track0(vip)->si_ObjectCount, 1);
  EXPECT_EQ(object(vip, 0), e);
  EXPECT_EQ(e->ple_SourceEnd, 500);
  EXPECT_EQ(e->ple_EndZeit, 600);
  EXPECT_EQ(reinterpret_cast<SampleInfo*>(ListFirst(&wave->pi_Samples))->si_Users, 1);
}

TEST_F(WaveMode, InsertingSilenceMovesTheRestBackAndWritesBackLonger) {
  ProjektInfo* w = loadTake();
  ProjektInfo* vip = CreateVIPForWaveProject(w, nullptr, 1);
  ASSERT_NE(vip, nullptr);
  ASSERT_EQ(InsertWaveRegion(vip, 1000, 500, 0, 0), 1);
  ASSERT_EQ(track0(vip)->si_ObjectCount, 3);
  EXPECT_EQ(object(vip, 1)->ple_StartZeit, 1000);
  EXPECT_EQ(object(vip, 1)->ple_EndZeit, 1500);
  EXPECT_EQ(object(vip, 2)->ple_StartZeit, 1500);
  EXPECT_EQ(object(vip, 2)->ple_EndZeit, kFrames + 500);
  EXPECT_EQ(files().count("Take_FX000.WAV"), 1u);
  // A second insert grows the same edit file.
  ASSERT_EQ(InsertWaveRegion(vip, 0, 100, 0, 0), 1);
  EXPECT_EQ(track0(vip)->si_ObjectCount, 4);
  ASSERT_EQ(WriteBackWaveModeVip(vip, nullptr, 0), 1);
  EXPECT_EQ(files().count("Take_FX000.WAV"), 0u);
  ProjektInfo* fresh = GetLinkedWaveProject(vip);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->pi_Length, kFrames + 600);
  auto* channel = reinterpret_cast<SampleInfo*>(ListFirst(&fresh->pi_Samples));
  VPointer* r = CreateShortPointer(channel, 0, kVpRead, __FILE__, __LINE__, 0);
  for (int64_t i = 0; i < kFrames + 600; ++i) {
    const double want = i < 100    ? 0
                        : i < 1100 ? expected(i - 100)
                        : i < 1600 ? 0
                                   : expected(i - 600);
    ASSERT_NEAR(GetNextSample(r), want, 1.0) << i;
  }
  FreeVPointer(r, __FILE__, __LINE__);
}

TEST(ObjectSplit, SplitsOnlyInsideAndKeepsTheSourceInStep) {
  ASSERT_TRUE(StartupDefaults());
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Name = "Song.VIP";
  ProjektInfo* vip = GlobalNewProjekt(&r);
  ASSERT_NE(vip, nullptr);
  SampleInfo* track = GetVipTrack(vip, 0);
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  e->ple_StartZeit = 100;
  e->ple_EndZeit = 1100;
  e->ple_SourceStart = 50;
  e->ple_SourceEnd = 1050;
  e->ple_FadeIn = 300;
  e->ple_FadeOut = 400;
  ListAddTail(&track->si_Objects, &e->ple_Node, &track->si_ObjectCount, 0);
  for (int64_t outside : {100, 1100, 50, 2000})
    EXPECT_EQ(SplitPlayListEntry(vip, track, e, outside, 0, 0), nullptr) << outside;
  PlayListEntry* right = SplitPlayListEntry(vip, track, e, 600, 0, 0);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(track->si_ObjectCount, 2);
  EXPECT_EQ(reinterpret_cast<PlayListEntry*>(ListNext(&e->ple_Node)), right);
  EXPECT_EQ(e->ple_EndZeit, 600);
  EXPECT_EQ(e->ple_SourceEnd, 550);
  EXPECT_EQ(right->ple_SourceStart, 550);
  EXPECT_EQ(right->ple_SourceEnd, 1050);
  EXPECT_EQ(e->ple_FadeIn, 300);
  EXPECT_EQ(e->ple_FadeOut, 0);
  EXPECT_EQ(right->ple_FadeIn, 0);
  EXPECT_EQ(right->ple_FadeOut, 400);
  EXPECT_EQ(IsTrackFreeInRange(vip, 0, 0, 100), 1);
  EXPECT_EQ(IsTrackFreeInRange(vip, 0, 1099, 5), 0);
  EXPECT_EQ(RemovePlayListEntry(vip, track, right), 1);
  EXPECT_EQ(RemovePlayListEntry(vip, track, nullptr), 0);
  EXPECT_EQ(track->si_ObjectCount, 1);
  DeleteProjekt(vip);
  FreeSystemBase();
}

TEST_F(WaveMode, SplittingTheStereoProjectsOfAVipRepointsTheSecondChannelsObjects) {
  NewProjektParams w;
  w.np_Kind = kProjektKindWave;
  w.np_Tracks = 2;
  w.np_Length = 500;
  w.np_SampleFlags = kStorageRam | kSiMono;
  w.np_Name = "Duo.wav";
  w.np_Folder = dir.path().c_str();
  ProjektInfo* stereo = GlobalNewProjekt(&w);
  NewProjektParams v;
  v.np_Kind = kProjektKindVip;
  v.np_Tracks = 2;
  v.np_Name = "Song.VIP";
  v.np_Folder = dir.path().c_str();
  ProjektInfo* vip = GlobalNewProjekt(&v);
  ASSERT_TRUE(stereo && vip);
  SysBase->sb_CurrentProjekt = stereo;
  ASSERT_NE(InsertWaveProjectObject(vip, 0, 0, 0, 0, 0, "", 0, nullptr, 1, 0, 0), nullptr);
  SplitStereoProjectsOfVip(vip);
  auto* second = reinterpret_cast<PlayListEntry*>(ListFirst(&GetVipTrack(vip, 1)->si_Objects));
  auto* first = reinterpret_cast<PlayListEntry*>(ListFirst(&GetVipTrack(vip, 0)->si_Objects));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->ple_Project, stereo);
  ASSERT_NE(second->ple_Project, stereo);
  EXPECT_EQ(stereo->pi_Mode, 1);
  EXPECT_EQ(second->ple_Project->pi_Mode, 1);
  EXPECT_STREQ(stereo->pi_Name, "Duo1.wav");
  EXPECT_STREQ(second->ple_Project->pi_Name, "Duo2.wav");
  EXPECT_EQ(second->ple_Sample,
            reinterpret_cast<SampleInfo*>(ListFirst(&second->ple_Project->pi_Samples)));
  EXPECT_EQ(second->ple_Sample->si_Users, 1);
}

}  // namespace
