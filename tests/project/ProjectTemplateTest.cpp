// New projects and the template: the template made when missing, new
// projects taking its settings, names, lengths and the template copy.
#include "core/Settings.h"
#include "core/WaveProjectInsert.h"
#include "project/ProjectFileInfo.h"
#include "project/ProjectOpenSave.h"
#include "project/ProjectTemplate.h"
#include "tests/project/ProjectFileFixture.h"

namespace fs = std::filesystem;

class ProjectTemplateTest : public ProjectFileTest {
 protected:
  void SetUp() override {
    ProjectFileTest::SetUp();
    ResetMainSettings();
    SetProjectTemplateFolder((dir / "Templates").c_str());
    std::snprintf(MainSettings.NewVIPBaseDirectory, sizeof MainSettings.NewVIPBaseDirectory, "%s",
                  (dir / "Base").c_str());
  }
  void TearDown() override {
    ForgetProjectTemplate();
    SetProjectTemplateFolder(nullptr);
    for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n;) {
      ListNode* next = ListNext(n);
      auto* p = reinterpret_cast<ProjektInfo*>(n);
      if (std::find(projects.begin(), projects.end(), p) == projects.end()) projects.push_back(p);
      n = next;
    }
    ProjectFileTest::TearDown();
    ResetMainSettings();
  }
};

TEST_F(ProjectTemplateTest, TemplateIsMadeWhenMissingAndNewProjectsCopyIt) {
  EXPECT_EQ(GetProjectTemplate(0), nullptr);
  EXPECT_EQ(GetProjectTemplate(-1), nullptr);  // no file, not made
  ProjektInfo* t = GetProjectTemplate(1);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(fs::exists(dir / "Templates" / "Template.VIP"));
  EXPECT_EQ(CountVipTracks(t), 2);  // layout 5: two stereo tracks
  EXPECT_EQ(GetProjectTemplate(0), t);

  t->pi_Tempo = 96.0;
  t->pi_BeatsPerBar = 3;
  t->pi_TimeFormat = 11;
  t->pi_State |= 0x1000;
  ASSERT_EQ(SaveProjectTemplate(), 1);
  ProjektInfo* fresh = CreateDefaultVip(1, 0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->pi_Tempo, 96.0);
  EXPECT_EQ(fresh->pi_BeatsPerBar, 3);
  EXPECT_EQ(fresh->pi_TimeFormat, 11);
  EXPECT_TRUE(fresh->pi_State & 0x1000);
  EXPECT_EQ(fresh->pi_HasFileName, 0);
  EXPECT_EQ(GetDefaultTimeFormat(), 11);

  // A later run reads the written template back.
  ForgetProjectTemplate();
  ProjektInfo* again = GetProjectTemplate(-1);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, t);
  EXPECT_EQ(again->pi_Tempo, 96.0);
  EXPECT_EQ(again->pi_TimeFormat, 11);
}

TEST_F(ProjectTemplateTest, OptionsWordWithoutTemplate) {
  MainSettings.NewVipFlags = 0x4000 | 0x10000 | 0x20;
  ProjektInfo* p = CreateDefaultVip(5, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pi_TimeFormat, 6);
  EXPECT_TRUE(p->pi_State & 0x1000);
  EXPECT_EQ(p->pi_AutoFade, 1);
  auto* first = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
  EXPECT_TRUE(first->si_Flags2 & 0x100);  // the first track is armed
  for (auto [choice, layout] : {std::pair{0, 4}, {1, 5}, {2, 6}, {3, 7}, {4, 9}, {7, 0}})
    EXPECT_EQ(MapLayoutChoice(choice), layout);
  MainSettings.NewVipFlags = 0;
  EXPECT_EQ(GetDefaultTimeFormat(), 7);
}

TEST_F(ProjectTemplateTest, NamesLengthsAndTheTemplateCopy) {
  const fs::path base = dir / "Base";
  testkit::writeFile(base / "NEW" / "NEW.VIP", "x");
  testkit::writeFile(base / "NEW1" / "NEW1.VIP", "x");
  EXPECT_EQ(ProposeNewProjectName(base.string()), "NEW2");
  int minutes = 20000;
  EXPECT_EQ(NewProjectLength(3, &minutes, 48000), 9261LL * 60 * 48000);
  EXPECT_EQ(minutes, 9261);
  EXPECT_LE(NewProjectLength(3, &minutes, 48000), kMaxNewProjectSamples);

  // Without a dialog the defaults are confirmed: the automatic name asks
  // for a name at the first save, a chosen one does not.
  char name[kPathBytes] = "";
  ProjektInfo* automatic = NewVirtualProject(0, 0, name, nullptr);
  ASSERT_NE(automatic, nullptr);
  EXPECT_STREQ(name, "NEW2");
  EXPECT_EQ(automatic->pi_HasFileName, 0);
  char chosen[kPathBytes] = "Mine";
  ProjektInfo* mine = NewVirtualProject(48000, 0, chosen, nullptr);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->pi_HasFileName, 1);
  EXPECT_EQ(mine->pi_SampleRate, 48000);

  // A template chosen in the dialog: its tracks, the new name and rate.
  ProjektInfo* song = NewVip(3, 0, "Band.VIP");
  fs::create_directories(dir / "Templates");
  std::snprintf(song->pi_Path, sizeof song->pi_Path, "%s/", (dir / "Templates").c_str());
  song->pi_HasFileName = 1;
  ASSERT_EQ(SaveProject(song, 0, 0, 1, 0), 1);
  newProjectDialogHook().run = [](NewProjectDialogState& d) {
    d.templateName = "Band";
    d.projectName = "Gig";
    d.sampleRate = 96000;
    return true;
  };
  ProjektInfo* gig = NewVirtualProject(0, 0, nullptr, nullptr);
  newProjectDialogHook().run = nullptr;
  ASSERT_NE(gig, nullptr);
  EXPECT_EQ(CountVipTracks(gig), 3);
  EXPECT_STREQ(gig->pi_Name, "Gig.VIP");
  EXPECT_EQ(gig->pi_SampleRate, 96000);
  auto* t0 = reinterpret_cast<SampleInfo*>(ListFirst(&gig->pi_Samples));
  EXPECT_EQ(fs::path(t0->si_Name).filename().string(), "Gig01.HDP");
}

// The disk space of offset 1496 is left out for the template: its sources
// belong to no project. The same project, once no longer the template,
// writes it.
TEST_F(ProjectTemplateTest, TheTemplateStoresNoDiskSpace) {
  NewProjektParams r;
  r.np_Length = 1000;
  r.np_Bits = 16;
  r.np_SampleFlags = kSiRam | kSiMono;
  r.np_Name = "Used.rap";
  r.np_Folder = dir.path().c_str();
  ProjektInfo* wave = GlobalNewProjekt(&r);
  ASSERT_NE(wave, nullptr);
  projects.push_back(wave);
  testkit::writeFile(dir / "Used.rap", std::string(12345, 'x'));
  ProjektInfo* t = GetProjectTemplate(1);
  ASSERT_NE(t, nullptr);
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  e->ple_Project = wave;
  e->ple_Sample = TrackAt(wave, 0);
  SampleInfo* track = TrackAt(t, 0);
  ListAddTail(&track->si_Objects, &e->ple_Node, &track->si_ObjectCount, -2);
  uint8_t out[kProiBytes];
  PackProjectInfo(t, out);
  EXPECT_EQ(GetI64(out, 1496), 0);
  ForgetProjectTemplate();
  PackProjectInfo(t, out);
  EXPECT_EQ(GetI64(out, 1496), 12345);
  ListRemove(&e->ple_Node, &track->si_ObjectCount, -2);
  e->ple_Project = nullptr;
  e->ple_Sample = nullptr;
  FreePlayListEntry(e, 0);
}
