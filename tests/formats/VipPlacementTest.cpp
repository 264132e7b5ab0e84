// Placing loaded wave projects into a virtual project: CD mode with its
// pause, the time stamp that cuts a file's beginning, a stereo file on a
// mono track, rate and tempo conversion, and the append mode.
#include <gtest/gtest.h>

#include <cmath>

#include "AudioEffects/AudioEffectsHooks.h"
#include "arranger/model/MarkerCdMarks.h"
#include "arranger/model/ObjectStretch.h"
#include "core/Settings.h"
#include "formats/SoundFileImport.h"
#include "project/ProjectFileSetups.h"
#include "project/ProjectFileWriter.h"
#include "formats/VipPlacement.h"
#include "MIDI/SmfImport.h"
#include "tests/formats/FormatsFixture.h"

namespace {

using formatstest::FormatsTest;

int64_t g_stamp = -1;
int64_t mapStamp(ProjektInfo*, ProjektInfo*, int* outside) {
  *outside = 0;
  return g_stamp;
}
ProjektInfo* g_shown = nullptr;
void showWindow(ProjektInfo* wave) { g_shown = wave; }

class VipPlacementTest : public FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    flags5 = MainSettings.Flags5;
    MainSettings.Flags5 &= ~0xD0;  // no time stamps, track search, object option
    pause = MainSettings.CDPauseInSamples;
    vipPlacementHooks() = VipPlacementHooks{};
    PendingInsertPosition = -1;
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 2;
    r.np_Name = "Place.VIP";
    vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
    vip->pi_SampleRate = 44100;
    vip->pi_Tempo = 120.0;
  }
  void TearDown() override {
    MainSettings.Flags5 = flags5;
    MainSettings.CDPauseInSamples = pause;
    vipPlacementHooks() = VipPlacementHooks{};
    PendingInsertPosition = -1;
    DeleteProjekt(vip);  // closes the wave projects only it used
    std::vector<ProjektInfo*> open;
    for (ProjektInfo* p : projects_)
      for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
        if (reinterpret_cast<ProjektInfo*>(n) == p) open.push_back(p);
    projects_ = open;
    FormatsTest::TearDown();
  }
  ProjektInfo* wave(int64_t frames, int rate = 44100, bool stereo = false) {
    static int n = 0;
    const std::string name = "w" + std::to_string(++n);
    return make(name.c_str(), 1, 16, frames, stereo, false, rate);
  }
  ProjektInfo* vip = nullptr;
  int32_t flags5 = 0, pause = 0;
};

TEST_F(VipPlacementTest, CdModeStartsAtZeroAndPausesBetweenFiles) {
  vip->pi_Flags |= kPiFlagCdMode;
  MainSettings.CDPauseInSamples = 88200;
  ProjektInfo* a = wave(100000);
  ProjektInfo* b = wave(50000);
  PlayListEntry* first = InsertSampleIntoVip(a, vip, 0, 40, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ple_StartZeit, 0);
  EXPECT_EQ(first->ple_EndZeit - first->ple_StartZeit, 100000) << "every sample kept";
  PlayListEntry* second = InsertSampleIntoVip(b, vip, 0, 40, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->ple_StartZeit, 100000 + 88200);
}

TEST_F(VipPlacementTest, ATimeStampBeforeTheStartCutsTheBeginning) {
  MainSettings.Flags5 |= 0x40 | 0x10;
  vipPlacementHooks().mapPosByTimeStamp = &mapStamp;
  g_stamp = -10 * 44100;
  PlayListEntry* o = InsertSampleIntoVip(wave(30 * 44100), vip, 0, 40, 0);
  g_stamp = -1;
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->ple_StartZeit, 0);
  EXPECT_EQ(o->ple_SourceStart, 10 * 44100);
  EXPECT_EQ(o->ple_EndZeit - o->ple_StartZeit, 20 * 44100);
}

TEST_F(VipPlacementTest, AStereoFileForAMonoTrackOpensInItsOwnWindow) {
  vipPlacementHooks().showProjectWindow = &showWindow;
  g_shown = nullptr;
  ProjektInfo* w = wave(1000, 44100, true);
  EXPECT_EQ(InsertSampleIntoVip(w, vip, 1, 40, 0), nullptr);
  EXPECT_EQ(g_shown, w);
}

TEST_F(VipPlacementTest, RatesAndTemposConvertTheObject) {
  PlayListEntry* o = InsertSampleIntoVip(wave(48000 * 3, 48000), vip, 0, 40, 0x10);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->ple_EndZeit - o->ple_StartZeit, 44100 * 3) << "length x 44100 / 48000";

  vip->pi_Tempo = 100.0;
  ProjektInfo* loop = wave(88200);
  loop->pi_Tempo = 120.0;
  vip->pi_RangeInfo.ri_Left = 10 * 44100;
  PlayListEntry* s = InsertSampleIntoVip(loop, vip, 0, 40, kPlaceSnapAndStretch | 0x10);
  ASSERT_NE(s, nullptr);
  EXPECT_NEAR(s->ple_RateFactor, 100.0 / 120.0, 1e-6);
  EXPECT_NE(s->ple_State & kObjectStretchByFactor, 0u);
  EXPECT_EQ(s->ple_EndZeit - s->ple_StartZeit, std::llround(88200 * 120.0 / 100.0));
}

TEST_F(VipPlacementTest, AppendModeLaysFilesEndToEnd) {
  vip->pi_Flags2 |= 0x10;
  vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = 0;
  PlayListEntry* a = InsertSampleIntoVip(wave(30000), vip, 0, 40, 0x10);
  PlayListEntry* b = InsertSampleIntoVip(wave(20000), vip, 0, 40, 0x10);
  PlayListEntry* c = InsertSampleIntoVip(wave(10000), vip, 0, 40, 0x10);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->ple_StartZeit, 0);
  EXPECT_EQ(b->ple_StartZeit, 30000);
  EXPECT_EQ(c->ple_StartZeit, 50000);
}

TEST_F(VipPlacementTest, MidiDataGoesToTheImportsMusicalPosition) {
  vip->pi_RangeInfo.ri_Left = 1000;
  const double kept = MidiImportPosition();
  struct Row {
    double bars;
    int64_t start;  // 120 BPM in 4/4: two seconds a bar
  };
  for (const Row& r : {Row{2.0, 4 * 44100}, Row{1.25, 110250}}) {
    MidiImportPosition() = r.bars;
    ProjektInfo* midi = wave(5000);
    midi->pi_Flags |= 0x8;  // MIDI data
    PlayListEntry* o = InsertSampleIntoVip(midi, vip, 0, 40, 0x10);
    ASSERT_NE(o, nullptr) << r.bars;
    EXPECT_EQ(o->ple_StartZeit, r.start) << r.bars;
  }
  // A sound file at the same call goes to the range start.
  PlayListEntry* plain = InsertSampleIntoVip(wave(5000), vip, 0, 40, 0x10);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->ple_StartZeit, 1000);
  MidiImportPosition() = kept;
}

TEST_F(VipPlacementTest, RefusalsChangeNothing) {
  ProjektInfo* empty = wave(0);
  EXPECT_EQ(InsertSampleIntoVip(empty, vip, 0, 40, 0), nullptr);
  EXPECT_EQ(InsertSampleIntoVip(wave(100), nullptr, 0, 40, 0), nullptr);
  vip->pi_Flags |= 0x4000000;
  EXPECT_EQ(InsertSampleIntoVip(wave(100), vip, 0, 40, 0), nullptr);
  vip->pi_Flags &= ~0x4000000u;
}

// The starts of the objects of every track of the VIP made from source.
std::vector<int64_t> objectStarts(ProjektInfo* vip, ProjektInfo* source) {
  std::vector<int64_t> out;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
    for (ListNode* o = ListFirst(&reinterpret_cast<SampleInfo*>(t)->si_Objects); o; o = ListNext(o))
      if (reinterpret_cast<PlayListEntry*>(o)->ple_Project == source)
        out.push_back(reinterpret_cast<PlayListEntry*>(o)->ple_StartZeit);
  return out;
}

bool g_playing = false;
bool isPlaying(ProjektInfo*) { return g_playing; }
int64_t playPosition(ProjektInfo*) { return 22222; }
int64_t snapDown3000(ProjektInfo*, int64_t pos) { return pos / 3000 * 3000; }

TEST_F(VipPlacementTest, AnObjectFileGoesIntoTheVipAtItsInsertPosition) {
  // A VIP read from a file gets its master effect chain, released with it.
  InstallAudioEffectsHooks();
  // The object file: one selected 700-frame object of clip.
  ProjektInfo* clip = wave(700);
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 1;
  r.np_Name = "Writer.VIP";
  ProjektInfo* writer = GlobalNewProjekt(&r);
  ASSERT_NE(writer, nullptr);
  writer->pi_SampleRate = 44100;
  PlayListEntry* o = InsertSampleIntoVip(clip, writer, 0, 40, kPlacePlain);
  ASSERT_NE(o, nullptr);
  o->ple_Flags |= 1;
  const auto path = dir / "Clip.OBJ";
  ASSERT_EQ(WriteThroughTemporaryFile(path.c_str(), 0,
                                      [&](ProjectFileOut& out) {
                                        return WriteObjectFile(writer, path.c_str(), out, nullptr);
                                      }),
            1);
  const std::string written = testkit::readFile(path);

  struct Case {
    const char* what;
    unsigned insertFlags;
    int64_t pending;
    bool playing, occupied, append;
    int64_t at;
  } cases[] = {
      {"the range start", 0, -1, false, false, false, 5000},
      {"the pending position", kPlaceAtPending, 12345, false, false, false, 12345},
      {"0x800: the range start on the grid", kPlaceSnapAndStretch, -1, false, false, false, 3000},
      {"0x800 and 8 while playing: the play position on the grid",
       kPlaceSnapAndStretch | kPlaceAtPlayPosition, -1, true, false, false, 21000},
      {"0x800 and 8 while stopped: the range start on the grid",
       kPlaceSnapAndStretch | kPlaceAtPlayPosition, -1, false, false, false, 3000},
      {"0x800 behind the current track's content", kPlaceSnapAndStretch, -1, false, true, false,
       99000},
      {"append mode moves the range on", 0, -1, false, false, true, 5000},
  };
  vipPlacementHooks().isPlaying = &isPlaying;
  vipPlacementHooks().playPosition = &playPosition;
  vipPlacementHooks().snapToGrid = &snapDown3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewProjektParams v;
    v.np_Kind = kProjektKindVip;
    v.np_Tracks = 2;
    v.np_Name = "Into.VIP";
    ProjektInfo* into = GlobalNewProjekt(&v);
    ASSERT_NE(into, nullptr);
    into->pi_SampleRate = 44100;
    into->pi_Length = 200000;
    ProjektInfo* big = nullptr;
    if (c.occupied) {
      big = wave(100000);
      ASSERT_NE(InsertSampleIntoVip(big, into, 0, 40, kPlacePlain), nullptr);
    }
    into->pi_RangeInfo.ri_Left = into->pi_RangeInfo.ri_Right = 5000;
    into->pi_CurrentTrack = 0;
    if (c.append) into->pi_Flags2 |= 0x10;
    PendingInsertPosition = c.pending;
    g_playing = c.playing;
    char buffer[kPathBytes];
    std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
    EXPECT_EQ(LoadSoundFile(buffer, 0, kLoadHdAndSoundFiles, 1, nullptr, into, nullptr, 1,
                            c.insertFlags, 0),
              into);
    EXPECT_EQ(objectStarts(into, clip), std::vector<int64_t>{c.at});
    EXPECT_EQ(into->pi_RangeInfo.ri_Left, c.append ? 5700 : 5000);
    DeleteProjekt(into);
  }
  g_playing = false;
  // Without a VIP an object file is the wrong kind of file.
  char buffer[kPathBytes];
  std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
  EXPECT_EQ(LoadSoundFile(buffer, 0, kLoadHdAndSoundFiles, 1, nullptr, nullptr, nullptr, 1, 0, 0),
            nullptr);
  ASSERT_FALSE(ui.records().empty());
  EXPECT_EQ(ui.records().back().text, "Falsches Datei-Format!");
  EXPECT_EQ(testkit::readFile(path), written);
  DeleteProjekt(writer);
}

}  // namespace
