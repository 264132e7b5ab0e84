// Saving a complete VIP into another folder: every source gathered there,
// and the copied project opening from there with no missing source.
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/Vocoder.h"
#include "project/ObjectSources.h"
#include "project/ProjectOpenSave.h"
#include "project/SaveComplete.h"
#include "arranger/model/ObjectPositions.h"
#include "tests/core/ScriptedFileRequester.h"
#include "tests/project/ProjectFileFixture.h"

namespace fs = std::filesystem;

class SaveCompleteTest : public ProjectFileTest {
 protected:
  void SetUp() override {
    ProjectFileTest::SetUp();
    InstallProjectSourceOpener();
    ResetFileRequesterState();
    setFileRequesterHook(&req);
  }
  void TearDown() override {
    CloseAll();
    ProjectFileTest::TearDown();
    ResetFileRequesterState();
  }
  void CloseAll() {
    while (ListNode* n = ListFirst(&SysBase->sb_PLProjekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(n));
    while (ListNode* n = ListFirst(&SysBase->sb_Projekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(n));
    projects.clear();
  }
  ProjektInfo* Wave(const fs::path& file) {
    testkit::WavSpec spec;
    spec.channels = 1;
    spec.frames = 22050;
    testkit::writeWav(file, spec);
    return LoadWaveFileAsProject(file.c_str());
  }
  void Object(ProjektInfo* vip, int track, ProjektInfo* w, int64_t at) {
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0));
    e->ple_Project = w;
    e->ple_Sample = TrackAt(w, 0);
    e->ple_SourceEnd = 22050;
    e->ple_StartZeit = at;
    e->ple_EndZeit = at + 22050;
    LockSample(e->ple_Sample);
    InsertObjectSorted(TrackAt(vip, track), e);
  }
  ScriptedFileRequester req;
};

TEST_F(SaveCompleteTest, EveryFileIsGatheredAndTheCopyOpensWithoutMissingSources) {
  ProjektInfo* kick = Wave(dir / "Song" / "kick.wav");
  ProjektInfo* snare = Wave(dir / "Elsewhere" / "snare.wav");
  ASSERT_TRUE(kick && snare);
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 2;
  r.np_Name = "Song.VIP";
  const std::string folder = (dir / "Song").string();
  r.np_Folder = folder.c_str();
  ProjektInfo* vip = GlobalNewProjekt(&r);
  ASSERT_NE(vip, nullptr);
  Object(vip, 0, kick, 0);
  Object(vip, 1, snare, 1000);
  vip->pi_HasFileName = 1;
  ASSERT_EQ(SaveProject(vip, 0, 0, 1, 0), 1);

  const fs::path target = dir / "Backup";
  fs::create_directories(target);
  ASSERT_EQ(SaveVipWithAllFiles(vip, target.c_str(), 0, 1, 1, 0, 1, 0), 1);
  EXPECT_TRUE(fs::exists(target / "Song.VIP"));
  EXPECT_TRUE(fs::exists(target / "kick.wav"));
  EXPECT_TRUE(fs::exists(target / "snare.wav"));
  EXPECT_EQ(vip->pi_Changes, 0);
  EXPECT_EQ(testkit::readFile(target / "kick.wav"), testkit::readFile(dir / "Song" / "kick.wav"));

  // Moved away from the originals, the copy opens complete from there.
  CloseAll();
  fs::remove_all(dir / "Song");
  fs::remove_all(dir / "Elsewhere");
  const size_t asked = ui.records().size();
  ProjektInfo* back = OpenProjectFile((target / "Song.VIP").c_str(), 0, 0, 0, kOpenQuiet);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(MissingSourceList().empty());
  EXPECT_EQ(ui.records().size(), asked);  // no search for a missing source
  for (int t = 0; t < 2; ++t) {
    auto* e = reinterpret_cast<PlayListEntry*>(ListFirst(&TrackAt(back, t)->si_Objects));
    ASSERT_NE(e, nullptr) << t;
    ASSERT_NE(e->ple_Project, nullptr) << t;
    EXPECT_EQ(fs::path(ProjectAudioFilePath(e->ple_Project)).parent_path(), target);
  }
}

TEST_F(SaveCompleteTest, TheVocodersCarrierGoesIntoTheTargetsVocoderFolder) {
  ProjektInfo* kick = Wave(dir / "Song" / "kick.wav");
  ASSERT_NE(kick, nullptr);
  const fs::path carrier = dir / "Carriers" / "Voice.WAV";
  testkit::WavSpec spec;
  spec.frames = 800;
  testkit::writeWav(carrier, spec);
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 1;
  r.np_Name = "Song.VIP";
  const std::string folder = (dir / "Song").string();
  r.np_Folder = folder.c_str();
  ProjektInfo* vip = GlobalNewProjekt(&r);
  ASSERT_NE(vip, nullptr);
  Object(vip, 0, kick, 0);
  auto* e = reinterpret_cast<PlayListEntry*>(ListFirst(&TrackAt(vip, 0)->si_Objects));
  ASSERT_NE(e, nullptr);
  IAudioEffect* vocoder = CreateAudioEffect(242, nullptr, 0, nullptr);
  ASSERT_NE(vocoder, nullptr);
  vocoder->SetInterfaceBufferText(carrier.c_str(), CVocoder::kCarrierPath, 0);
  IAudioEffect* chains[1] = {vocoder};
  e->ple_EffectChain = chains;
  e->ple_EffectCount = 1;
  vip->pi_HasFileName = 1;

  const fs::path target = dir / "Backup";
  fs::create_directories(target);
  const int saved = SaveVipWithAllFiles(vip, target.c_str(), 0, 1, 0, 0, 1, 0);
  e->ple_EffectChain = nullptr;
  e->ple_EffectCount = 0;
  ASSERT_EQ(saved, 1);
  const fs::path copy = target / "Vocoder" / "Voice_00.wav";
  EXPECT_EQ(testkit::readFile(copy), testkit::readFile(carrier));
  char now[261] = {};
  vocoder->GetInterfaceBufferText(now, CVocoder::kCarrierPath, 260);
  EXPECT_EQ(std::string(now), copy.string());
  vocoder->Release(false);
}

TEST_F(SaveCompleteTest, ExistingFilesAreListedAndCancelStopsTheCopy) {
  EXPECT_EQ(ExistingFilesText({"a", "b"}),
            "Folgende Dateien existieren bereits:\na\nb\nWollen Sie diese Dateien überschreiben?");
  const std::string five = ExistingFilesText({"a", "b", "c", "d", "e"});
  EXPECT_NE(five.find("a\nb\nc\n...\n"), std::string::npos);
  EXPECT_EQ(five.find("d\n"), std::string::npos);

  ProjektInfo* kick = Wave(dir / "Src" / "kick.wav");
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 1;
  r.np_Name = "S.VIP";
  const std::string folder = (dir / "Src").string();
  r.np_Folder = folder.c_str();
  ProjektInfo* vip = GlobalNewProjekt(&r);
  Object(vip, 0, kick, 0);
  testkit::writeFile(dir / "T" / "kick.wav", "keep me");
  ui.queueRequesterAnswer(1);  // "&Abbruch" at the overwrite question
  EXPECT_EQ(SaveVipWithAllFiles(vip, (dir / "T").c_str(), 0, 1, 1, 0, 1, 0), 0);
  EXPECT_EQ(testkit::readFile(dir / "T" / "kick.wav"), "keep me");
  EXPECT_FALSE(fs::exists(dir / "T" / "S.VIP"));
}
