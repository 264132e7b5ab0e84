// The names of takes: the record project's name from the track's name and
// format, the take numbers when a name is in use or every take gets a file,
// the take numbers found in a project, and the unique take file name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "arranger/model/ObjectSplit.h"
#include "core/Memory.h"
#include "core/PathTable.h"
#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/StartupDefaults.h"
#include "core/SystemBase.h"
#include "core/WaveProjectServices.h"
#include "record/RecordState.h"
#include "record/TakeNames.h"

namespace {

namespace fs = std::filesystem;

class TakeNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    InstallWaveProjectServices();
    char tmpl[] = "/tmp/corva_takenames_XXXXXX";
    dir = ::mkdtemp(tmpl);
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 2;
    r.np_Name = "Song.VIP";
    vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
    SetPathById(43, vip, (dir.string() + "/").c_str());
    RecordSampleFormat = 0;
    flags4 = MainSettings.Flags4;
    MainSettings.Flags4 &= ~static_cast<int32_t>(kFlags4EveryTakeNewFile);
  }
  void TearDown() override {
    MainSettings.Flags4 = flags4;
    RecordSampleFormat = 0;
    for (ProjektInfo* p : extra) DeleteProjekt(p);
    DeleteProjekt(vip);
    waveProjectServices() = WaveProjectServices{};
    FreeSystemBase();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void name(int track, const char* text) {
    std::snprintf(GetVipTrack(vip, track)->si_Name, kPathBytes, "%s", text);
  }
  std::string take(int track, int stereo, int mode, uint32_t flags = 0x2) {
    char out[kPathBytes] = "unchanged";
    if (!MakeTakeFileName(vip, out, track, flags, stereo, mode)) return "<refused>";
    return out;
  }
  void touch(const std::string& file) { std::ofstream(dir / file) << "x"; }
  // An open wave project carrying that name (as the take projects are).
  void openWave(const char* fileName, const char* folder) {
    NewProjektParams r;
    r.np_Kind = kProjektKindWave;
    r.np_Length = 1000;
    r.np_SampleFlags = kStorageRam | kSiMono;
    r.np_Name = fileName;
    r.np_Folder = folder;
    ProjektInfo* p = GlobalNewProjekt(&r);
    ASSERT_NE(p, nullptr);
    extra.push_back(p);
  }
  void addMarkerNamed(const char* text) {
    MarkerListEntry* m = CreateMarkerListEntry(__FILE__, __LINE__);
    SetMarkerName(m, text);
    ListAddTail(&vip->pi_Markers[0], &m->mle_Node, &vip->pi_MarkerCount[0], -2);
  }
  fs::path dir;
  ProjektInfo* vip = nullptr;
  std::vector<ProjektInfo*> extra;
  int32_t flags4 = 0;
};

TEST_F(TakeNamesTest, TheNameFollowsTheTrackTheFormatAndTheStorage) {
  struct Row {
    const char* track;
    uint32_t format;  // RecordSampleFormat
    int stereo;
    uint32_t flags;
    const char* expected;
  } rows[] = {
      {"Guitar", 0x2, 0, 0x2, "Guitar_M24.HDP"},
      {"Bass", 0x2, 1, 0x2, "Bass_24.HDP"},
      {"Keys", 0, 0, 0x2, "KeysM.HDP"},
      {"Keys", 0, 1, 0x2, "Keys.HDP"},
      {"Pad", 0x4, 0, 0x2, "Pad_M32.HDP"},
      {"Pad", 0x4, 1, 0x2, "Pad_32.HDP"},
      {"Voc.2", 0, 1, 0x2, "Voc2.HDP"},
      {"Ram", 0, 1, 0x1, "Ram.rap"},
      // Track names are user text: separators and dots go, the name stays
      // in the record folder.
      {"a/../b", 0, 1, 0x2, "ab.HDP"},
      {"..\\..\\x", 0, 1, 0x2, "x.HDP"},
      {"C:/etc/passwd", 0, 1, 0x2, "Cetcpasswd.HDP"},
  };
  for (const Row& row : rows) {
    name(0, row.track);
    RecordSampleFormat = row.format;
    EXPECT_EQ(take(0, row.stereo, kTakeNameNewRecording, row.flags), row.expected) << row.track;
    EXPECT_EQ(take(0, row.stereo, kTakeNameLookup, row.flags), row.expected) << row.track;
  }
  char out[kPathBytes] = "unchanged";
  EXPECT_EQ(MakeTakeFileName(vip, out, 5, 0x2, 0, 1), 0) << "no such track";
  EXPECT_EQ(MakeTakeFileName(nullptr, out, 0, 0x2, 0, 1), 0);
}

TEST_F(TakeNamesTest, AUsedNameGetsTheTakeAfterTheHighestInTheProject) {
  name(0, "Guitar");
  RecordSampleFormat = 0x2;
  addMarkerNamed("Take4");
  EXPECT_EQ(take(0, 0, kTakeNameNewRecording), "Guitar_M24.HDP") << "free: the plain name";
  EXPECT_EQ(vip->pi_TakeCounter, 5);
  touch("Guitar_M24.wav");
  EXPECT_EQ(take(0, 0, kTakeNameNewRecording), "Guitar_M24_T005.HDP");
  touch("Guitar_M24_T005.wav");
  EXPECT_EQ(take(0, 0, kTakeNameNewRecording), "Guitar_M24_T006.HDP");
  // An open project of the name in the record folder counts as used too.
  vip->pi_TakeCounter = 0;
  std::error_code ec;
  fs::remove(dir / "Guitar_M24.wav", ec);
  openWave("Guitar_M24.HDP", (dir.string() + "/").c_str());
  EXPECT_EQ(take(0, 0, kTakeNameNewRecording), "Guitar_M24_T006.HDP") << "take 5's file is on disk";
  // Sub-takes of a name in use.
  EXPECT_EQ(take(0, 0, kTakeNameSubTake), "Guitar_M24_00.HDP");
  touch("Guitar_M24_00.wav");
  EXPECT_EQ(take(0, 0, kTakeNameSubTake), "Guitar_M24_01.HDP");
}

TEST_F(TakeNamesTest, EveryTakeInANewFileTakesTheFirstFreeNumber) {
  MainSettings.Flags4 |= static_cast<int32_t>(kFlags4EveryTakeNewFile);
  name(0, "Guitar");
  RecordSampleFormat = 0x2;
  EXPECT_EQ(take(0, 0, kTakeNameNewRecording), "Guitar_M24_T001.HDP");
  for (const char* f : {"Guitar_M24_T001.wav", "Guitar_M24_T002.wav", "Guitar_M24_T003.wav"})
    touch(f);
  for (const char* highest : {"", "Take3"}) {
    vip->pi_TakeCounter = 0;
    if (*highest) addMarkerNamed(highest);
    EXPECT_EQ(take(0, 0, kTakeNameNewRecording), "Guitar_M24_T004.HDP") << highest;
    EXPECT_EQ(vip->pi_TakeCounter, 4);
  }
  EXPECT_EQ(take(0, 0, kTakeNameLookup), "Guitar_M24_T004.HDP") << "lookup numbers too";
}

TEST_F(TakeNamesTest, TakeNumbersAreReadFromMarkersRangesAndObjects) {
  EXPECT_EQ(GetTakeNumberOfName("Take12"), 12);
  EXPECT_EQ(GetTakeNumberOfName("take 7"), 7);
  EXPECT_EQ(GetTakeNumberOfName("Take"), 0);
  EXPECT_EQ(GetTakeNumberOfName("Retake 9"), 0);
  EXPECT_EQ(GetTakeNumberOfName(nullptr), 0);
  EXPECT_EQ(GetHighestTakeNumber(vip, 1), 0);
  addMarkerNamed("Take2");
  auto* object = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  object->ple_Name = static_cast<char*>(MyMalloc(16, __FILE__, __LINE__));
  std::strcpy(object->ple_Name, "Take9");
  object->ple_RefCount = 1;
  SampleInfo* t = GetVipTrack(vip, 1);
  ListAddTail(&t->si_Objects, &object->ple_Node, &t->si_ObjectCount, -2);
  EXPECT_EQ(GetHighestTakeNumber(vip, 0), 9);
}

TEST_F(TakeNamesTest, TheUniqueTakeNameCountsPastNamesInUse) {
  const std::string folder = dir.string() + "/";
  openWave("Vocal.HDP", folder.c_str());
  std::snprintf(TakeFileName, sizeof TakeFileName, "%sVocal.HDP", folder.c_str());
  MakeUniqueTakeName(0);
  EXPECT_EQ(std::string(TakeFileName), folder + "Vocal00.HDP");
  openWave("Vocal00.HDP", folder.c_str());
  std::snprintf(TakeFileName, sizeof TakeFileName, "%sVocal.HDP", folder.c_str());
  MakeUniqueTakeName(0);
  EXPECT_EQ(std::string(TakeFileName), folder + "Vocal01.HDP");
  // Two trailing digits give way to the counter.
  openWave("Song07.HDP", folder.c_str());
  std::snprintf(TakeFileName, sizeof TakeFileName, "%sSong07.HDP", folder.c_str());
  MakeUniqueTakeName(0);
  EXPECT_EQ(std::string(TakeFileName), folder + "Song00.HDP");
  // A free name stays unless forced.
  std::snprintf(TakeFileName, sizeof TakeFileName, "%sFree.HDP", folder.c_str());
  MakeUniqueTakeName(0);
  EXPECT_EQ(std::string(TakeFileName), folder + "Free.HDP");
  MakeUniqueTakeName(1);
  EXPECT_EQ(std::string(TakeFileName), folder + "Free00.HDP");
}

}  // namespace
