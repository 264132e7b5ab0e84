// The program's open-by-type command on wave project files: a plain wave
// file made by sox becomes an HD wave project, an older RAM project file a
// RAM project holding its samples; neither file changes. And what the
// transport does for the imports, as start-up installs it: a file placed
// at the play position while its virtual project plays, the play cursor
// moved, playback stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "app/SoundFileLoading.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleStore.h"
#include "core/SystemBase.h"
#include "engine/OutputUnits.h"
#include "engine/PlayPosition.h"
#include "engine/PlayUnit.h"
#include "formats/FileListImport.h"
#include "formats/VipPlacement.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"

namespace {

void put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}

TEST(SoundFileLoading, OpenFileByTypeOpensWaveFilesAndOlderRamProjects) {
  TESTKIT_REQUIRE_TOOL("sox");
  ASSERT_TRUE(StartupDefaults());
  testkit::ScriptedUiHook ui;
  testkit::TempDir dir;
  const auto wav = dir / "take.wav";
  testkit::expectTool({"sox", "-r", "22050", "-n", "-b", "16", "-c", "1", wav.string(), "synth",
                       "3000s", "sine", "300"});
  const auto raw = dir / "take.raw";
  testkit::expectTool({"sox", wav.string(), "-t", "raw", raw.string()});
  // An older RAM project file: "KPRX" "CORR", the 28-byte header (kind,
  // bits, bytes, channels, frames, rate, format flags), the samples and
  // empty range, skipped and cursor tables.
  std::string rap = "KPRXCORR";
  for (uint32_t v : {37u, 16u, 2u, 1u, 3000u, 22050u, 0x40u}) put32(&rap, v);
  rap += testkit::readFile(raw);
  for (int table = 0; table < 3; ++table) put32(&rap, 0);
  const auto older = dir / "take.RAP";
  {
    FILE* f = std::fopen(older.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(rap.data(), 1, rap.size(), f);
    std::fclose(f);
  }
  const std::string waveBefore = testkit::readFile(wav);
  struct Case {
    std::filesystem::path file;
    uint32_t storage;  // kSiDisk: over the file, kSiRam: in memory
  } cases[] = {{wav, kSiDisk}, {older, kSiRam}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    ProjektInfo* p = OpenFileByType(c.file.c_str(), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pi_Length, 3000);
    auto* s = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->si_Flags & (kSiRam | kSiDisk), c.storage);
    DeleteProjekt(p);
  }
  EXPECT_EQ(testkit::readFile(wav), waveBefore);
  EXPECT_EQ(testkit::readFile(older), rap);
  FreeSystemBase();
}

TEST(SoundFileLoading, TheImportsPlaceAtTheHeardPositionWhileTheirProjectPlays) {
  ASSERT_TRUE(StartupDefaults());
  testkit::ScriptedUiHook ui;
  vipPlacementHooks() = VipPlacementHooks{};
  fileImportHooks() = FileImportHooks{};
  InstallSoundFileLoadingHooks();
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 1;
  r.np_Name = "Play.VIP";
  ProjektInfo* vip = GlobalNewProjekt(&r);
  ASSERT_NE(vip, nullptr);
  vip->pi_SampleRate = 44100;
  vip->pi_Length = 10 * 44100;
  NewProjektParams w;
  w.np_Kind = kProjektKindWave;
  w.np_Tracks = 1;
  w.np_Length = 1000;
  w.np_Bits = 16;
  w.np_SampleRate = 44100;
  w.np_SampleFlags = kStorageRam | kSiMono;
  w.np_Name = "w";
  ProjektInfo* wave = GlobalNewProjekt(&w);
  ASSERT_NE(wave, nullptr);
  wave->pi_SampleRate = 44100;

  // The cue sheet's cursor move: the range collapses to the position.
  ASSERT_NE(fileImportHooks().setPlayCursor, nullptr);
  fileImportHooks().setPlayCursor(vip, 20000);
  EXPECT_EQ(GetPlayCursor(vip), 20000);
  EXPECT_EQ(vip->pi_RangeInfo.ri_Right, 20000);

  // Playing: the file goes where the play is heard, not to the range.
  ASSERT_NE(vipPlacementHooks().isPlaying, nullptr);
  EXPECT_FALSE(vipPlacementHooks().isPlaying(vip));
  PlayProject.store(vip);
  PlaybackRunning.store(1);
  std::atomic_ref<int64_t>(PlayUnits[0].heardPosition).store(66150);
  EXPECT_TRUE(vipPlacementHooks().isPlaying(vip));
  EXPECT_FALSE(vipPlacementHooks().isPlaying(wave)) << "another project plays";
  PlayListEntry* playing = InsertSampleIntoVip(wave, vip, 0, 45, kPlaceAtPlayPosition);
  PlaybackRunning.store(0);
  PlayProject.store(nullptr);
  std::atomic_ref<int64_t>(PlayUnits[0].heardPosition).store(-1);
  ASSERT_NE(playing, nullptr);
  EXPECT_EQ(playing->ple_StartZeit, 66150);
  // Stopped: the same request takes the range start.
  PlayListEntry* still = InsertSampleIntoVip(wave, vip, 0, 45, kPlaceAtPlayPosition);
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->ple_StartZeit, 20000);

  // The cue sheet's stop ends the play toggle even when nothing plays.
  ASSERT_NE(fileImportHooks().stopPlayback, nullptr);
  PlayToggleState.store(1);
  fileImportHooks().stopPlayback();
  EXPECT_EQ(PlayToggleState.load(), 0);

  vipPlacementHooks() = VipPlacementHooks{};
  fileImportHooks() = FileImportHooks{};
  DeleteProjekt(vip);
  FreeSystemBase();
}

}  // namespace
