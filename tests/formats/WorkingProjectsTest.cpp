// The clipboard, preview and noise sample projects made from a source, the
// closing of such a project while it plays, and the repainting of the
// arrangements that use a wave project.
#include <cstdio>
#include <vector>
#include <filesystem>
#include <string>

#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/PathTable.h"
#include "engine/PlayUnit.h"
#include "formats/SampleLookup.h"
#include "project/ProjectOpenSave.h"
#include "tests/core/UserFolders.h"
#include "tests/formats/FormatsFixture.h"

using namespace formatstest;
namespace fs = std::filesystem;

namespace {

class WorkingProjects : public FormatsTest {
 protected:
  void TearDown() override {
    sampleLookupHooks() = SampleLookupHooks{};
    SetPlayProject(nullptr);
    SetActiveProject(nullptr);
    // Arrangements go before the wave projects their objects use.
    for (ProjektInfo* p : made_)
      if (IsVIPProject(p)) DeleteProjekt(p);
    for (ProjektInfo* p : made_)
      if (IsWaveProject(p)) DeleteProjekt(p);
    // A closed arrangement takes the wave projects only it used with it.
    std::erase_if(projects_, [](ProjektInfo* p) { return !IsWaveProject(p); });
    FormatsTest::TearDown();
  }
  ProjektInfo* source() {
    ProjektInfo* s = make("source", 2, 24, 500, false, false, 48000);
    s->pi_Tempo = 98.0;
    s->pi_OptionSet = 3;
    s->pi_DisplayScale[0] = 1000.0f;
    return s;
  }
  // Projects the functions under test made; only those still open are
  // deleted at the end.
  ProjektInfo* keep(ProjektInfo* p) {
    if (p) made_.push_back(p);
    return p;
  }
  static int tracks(ProjektInfo* p) {
    int n = 0;
    for (ListNode* t = ListFirst(&p->pi_Samples); t; t = ListNext(t)) ++n;
    return n;
  }
  size_t messagesWith(const std::string& text) const {
    size_t n = 0;
    for (const auto& r : ui.records())
      if (r.kind == testkit::ScriptedUiHook::Record::Kind::MessageBox &&
          r.text.find(text) != std::string::npos)
        ++n;
    return n;
  }
  std::vector<ProjektInfo*> made_;
};

TEST_F(WorkingProjects, PreviewAndClipTakeTheSourcesShapeInTheTemporaryFolder) {
  ProjektInfo* src = source();
  ASSERT_NE(src, nullptr);
  const std::string temp = GetTempFilesFolder();
  struct Case {
    const char* name;
    ProjektInfo* (*create)(ProjektInfo*);
    ProjektInfo* (*find)();
  };
  const Case cases[] = {
      {"Preview", [](ProjektInfo* s) { return CreatePreviewProject(s, 300); },
       [] { return GetPreviewProject(); }},
      {"Clip", [](ProjektInfo* s) { return CreateClipboardProject(s, 300, 0); },
       [] { return FindClipboardSample(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjektInfo* p = keep(c.create(src));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->pi_Name, c.name);
    EXPECT_EQ(std::string(p->pi_Path), temp);
    EXPECT_EQ(p->pi_Kind, kProjektKindWave);
    EXPECT_EQ(tracks(p), 2);
    EXPECT_EQ(Track(p, 0)->si_Bits, 24);
    EXPECT_EQ(p->pi_SampleRate, 48000);
    EXPECT_EQ(p->pi_Tempo, 98.0);
    EXPECT_EQ(p->pi_OptionSet, 3);
    EXPECT_EQ(p->pi_DisplayScale[0], 1000.0f);
    EXPECT_EQ(p->pi_Displays, 1);
    EXPECT_EQ(c.find(), p);
  }
}

TEST_F(WorkingProjects, TheVirtualClipTakesTheAskedTrackCountInItsFolder) {
  std::string folder = dir.path().string() + "/";
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 2;
  r.np_Name = "song.VIP";
  r.np_Folder = folder.c_str();
  r.np_SampleRate = 96000;
  ProjektInfo* vip = keep(GlobalNewProjekt(&r));
  ASSERT_NE(vip, nullptr);
  const std::string clipFolder = GetPathByIdStatic(37);
  for (int asked : {3, 0}) {
    SCOPED_TRACE(asked);
    ProjektInfo* clip = keep(CreateClipboardProject(vip, 1000, asked));
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->pi_Name, "VirtClip");
    EXPECT_EQ(clip->pi_Kind, kProjektKindVip);
    EXPECT_EQ(std::string(clip->pi_Path), clipFolder);
    EXPECT_EQ(tracks(clip), asked > 0 ? asked : tracks(vip));
    EXPECT_EQ(clip->pi_SampleRate, 96000);
    EXPECT_EQ(FindClipboardSample(2), clip);
    EXPECT_EQ(IsClipboardSample(clip), 1);
  }
  int clips = 0;
  for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n; n = ListNext(n))
    clips += std::string("VirtClip") == reinterpret_cast<ProjektInfo*>(n)->pi_Name;
  EXPECT_EQ(clips, 1);
}

TEST_F(WorkingProjects, TheWaveClipIsStoredWhereTheClipStorageSettingSays) {
  const fs::path clipFolder = dir / "clips";
  fs::create_directories(clipFolder);
  const std::string savedFolder = GetPathByIdStatic(21);
  SetPathById(21, nullptr, (clipFolder.string() + "/").c_str());
  ProjektInfo* src = make("source16", 2, 16, 500, false, false);
  ASSERT_NE(src, nullptr);
  struct Case {
    int setting;
    std::string folder;
    uint32_t storage;
  };
  const Case cases[] = {
      {0, GetTempFilesFolder(), kSiRam},  // the RAM source's own storage
      {1, clipFolder.string() + "/", kSiDisk},
      {2, clipFolder.string() + "/", kSiRam},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ClipStorageSetting = c.setting;
    ProjektInfo* clip = keep(CreateClipboardProject(src, 300, 0));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(std::string(clip->pi_Path), c.folder);
    EXPECT_EQ(clip->pi_Flags & (kSiRam | kSiDisk), c.storage);
    EXPECT_EQ(tracks(clip), 2);
    EXPECT_EQ(Track(clip, 0)->si_Bits, 16);
    EXPECT_EQ(Track(clip, 0)->si_Channels, 1);
    EXPECT_NE(clip->pi_Flags3 & kPiFlags3ClipMark, 0u);
    EXPECT_EQ(FindClipboardSample(1), clip);
  }
  ClipStorageSetting = 0;
  SetPathById(21, nullptr, savedFolder.c_str());
  // Other working projects carry no clip mark.
  ProjektInfo* preview = keep(CreatePreviewProject(src, 100));
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->pi_Flags3 & kPiFlags3ClipMark, 0u);
}

TEST_F(WorkingProjects, AVirtualClipOfTheSameShapeKeepsItsPositionPair) {
  std::string folder = dir.path().string() + "/";
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 2;
  r.np_Name = "shape.VIP";
  r.np_Folder = folder.c_str();
  r.np_SampleRate = 96000;
  ProjektInfo* vip = keep(GlobalNewProjekt(&r));
  ASSERT_NE(vip, nullptr);
  vip->pi_Options = 0x2000000;
  const int own = tracks(vip);
  ProjektInfo* first = keep(CreateClipboardProject(vip, 1000, own));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->pi_Options, 0x2000000u);
  EXPECT_NE(first->pi_Flags3 & kPiFlags3ClipMark, 0u);
  first->pi_SecondRange[0] = 111;
  first->pi_SecondRange[1] = 222;
  ProjektInfo* same = keep(CreateClipboardProject(vip, 1000, own));
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->pi_SecondRange[0], 111);
  EXPECT_EQ(same->pi_SecondRange[1], 222);
  // Another track count, or another rate, starts afresh.
  ProjektInfo* wider = keep(CreateClipboardProject(vip, 1000, own + 1));
  ASSERT_NE(wider, nullptr);
  EXPECT_EQ(wider->pi_SecondRange[0], 0);
  wider->pi_SecondRange[0] = 333;
  vip->pi_SampleRate = 48000;
  ProjektInfo* otherRate = keep(CreateClipboardProject(vip, 1000, own));
  ASSERT_NE(otherRate, nullptr);
  EXPECT_EQ(otherRate->pi_SecondRange[0], 0);
  EXPECT_EQ(otherRate->pi_SampleRate, 48000);
}

std::vector<ProjektInfo*> g_reset;

TEST_F(WorkingProjects, NewWorkingProjectsHaveTheirViewsReset) {
  ProjektInfo* src = source();
  ASSERT_NE(src, nullptr);
  g_reset.clear();
  sampleLookupHooks().resetProjectView = [](ProjektInfo* p) { g_reset.push_back(p); };
  ProjektInfo* preview = keep(CreatePreviewProject(src, 100));
  ProjektInfo* clip = keep(CreateClipboardProject(src, 100, 0));
  ProjektInfo* noise = keep(CreateNoiseSampleProject(src, 100, 0));
  ASSERT_TRUE(preview && clip && noise);
  EXPECT_EQ(g_reset, (std::vector<ProjektInfo*>{preview, clip, noise}));
}

TEST_F(WorkingProjects, AnOpenProjectOfTheSameNameIsClosedFirst) {
  ProjektInfo* src = source();
  ASSERT_NE(src, nullptr);
  ProjektInfo* (*const creators[])(ProjektInfo*) = {
      [](ProjektInfo* s) { return CreatePreviewProject(s, 100); },
      [](ProjektInfo* s) { return CreateClipboardProject(s, 100, 0); },
      [](ProjektInfo* s) { return CreateNoiseSampleProject(s, 100, 0); },
  };
  for (auto create : creators) {
    ProjektInfo* first = create(src);
    ASSERT_NE(first, nullptr);
    const std::string name = first->pi_Name;
    first->pi_Changes = 4242;  // tells the old record from a new one at its address
    ProjektInfo* second = keep(create(src));
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->pi_Name, name.c_str());
    int sameName = 0, old = 0;
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
      sameName += name == reinterpret_cast<ProjektInfo*>(n)->pi_Name;
      old += reinterpret_cast<ProjektInfo*>(n)->pi_Changes == 4242;
    }
    EXPECT_EQ(sameName, 1) << name;
    EXPECT_EQ(old, 0) << name;
  }
  EXPECT_EQ(messagesWith("Altes Clip"), 0u);
}

TEST_F(WorkingProjects, AProjectInUseStopsItsSuccessor) {
  ProjektInfo* src = source();
  ProjektInfo* old = keep(CreatePreviewProject(src, 100));
  ASSERT_NE(old, nullptr);
  Track(old, 0)->si_Users = 1;
  EXPECT_EQ(CreatePreviewProject(src, 100), nullptr);
  EXPECT_EQ(IsProjectLoaded(old), 1);
  EXPECT_EQ(GetPreviewProject(), old);
  EXPECT_EQ(messagesWith("Altes Clip kann nicht geschlossen werden!"), 1u);
  Track(old, 0)->si_Users = 0;
}

TEST_F(WorkingProjects, NoiseSamplesGoBelowThePresetFolderOrBesideTheSource) {
  testkit::UserFolders folders;
  ProjektInfo* src = source();
  ASSERT_NE(src, nullptr);
  const std::string presets = GetPathByIdStatic(81);
  const std::string noiseFolder = presets + "NoisePrintSamples/TEMP/";
  ASSERT_FALSE(fs::exists(noiseFolder));
  struct Case {
    unsigned flags;
    const char* name;
    std::string folder;
  };
  const Case cases[] = {
      {4, "NoiseSampleIntern", noiseFolder},
      {1, "NoiseSampleExtern", noiseFolder},
      {8, "NoiseSampleWizard", dir.path().string() + "/"},
      {0, "NoiseSampleIntern", dir.path().string() + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ProjektInfo* p = keep(CreateNoiseSampleProject(src, 200, c.flags));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->pi_Name, c.name);
    EXPECT_EQ(std::string(p->pi_Path), c.folder);
    EXPECT_EQ(FindNoiseSampleProject(c.flags), p);
  }
  EXPECT_TRUE(fs::is_directory(noiseFolder));
}

TEST_F(WorkingProjects, ANoiseFolderThatCannotBeMadeGivesTheWarning) {
  testkit::UserFolders folders;
  ProjektInfo* src = source();
  const fs::path presets = GetPathByIdStatic(81);
  fs::create_directories(presets);
  testkit::writeFile(presets / "NoisePrintSamples", "not a folder");
  EXPECT_EQ(CreateNoiseSampleProject(src, 200, 4), nullptr);
  EXPECT_EQ(messagesWith("Couldn't create necessary directory."), 1u);
  EXPECT_EQ(FindNoiseSampleProject(4), nullptr);
  EXPECT_EQ(testkit::readFile(presets / "NoisePrintSamples"), "not a folder");
}

ProjektInfo* g_mixer = nullptr;

TEST_F(WorkingProjects, ClosingThePlayedProjectHandsPlaybackToTheMixersProject) {
  ProjektInfo* src = source();
  ProjektInfo* preview = CreatePreviewProject(src, 100);
  ASSERT_NE(preview, nullptr);
  SetActiveProject(preview);
  SetPlayProject(preview);
  // Without the main frame the play project is left as it is.
  g_mixer = src;
  sampleLookupHooks().mixerProject = [] { return g_mixer; };
  EXPECT_EQ(CloseAuxiliaryProject(preview), 1);
  EXPECT_EQ(GetPreviewProject(), nullptr);
  EXPECT_EQ(GetPlayProject(), src);

  ProjektInfo* other = CreatePreviewProject(src, 100);
  ASSERT_NE(other, nullptr);
  SetPlayProject(nullptr);
  SetActiveProject(src);  // not the one being closed
  EXPECT_EQ(CloseAuxiliaryProject(other), 1);
  EXPECT_EQ(GetPlayProject(), nullptr);
  EXPECT_EQ(GetPreviewProject(), nullptr);
}

TEST_F(WorkingProjects, UnsetMixerHookLeavesThePlayProject) {
  ProjektInfo* src = source();
  ProjektInfo* preview = CreatePreviewProject(src, 100);
  ASSERT_NE(preview, nullptr);
  SetActiveProject(preview);
  SetPlayProject(src);
  EXPECT_EQ(CloseAuxiliaryProject(preview), 1);
  EXPECT_EQ(GetPlayProject(), src);
  EXPECT_EQ(IsProjectLoaded(preview), 0);
}

std::vector<ProjektInfo*> g_painted;

TEST_F(WorkingProjects, ArrangementsUsingASampleAreRepaintedAndCounted) {
  ProjektInfo* wave = make("used", 1, 16, 100, false, false);
  ProjektInfo* unused = make("unused", 1, 16, 100, false, false);
  ASSERT_TRUE(wave && unused);
  std::string folder = dir.path().string() + "/";
  auto vipNamed = [&](const char* name) {
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 1;
    r.np_Name = name;
    r.np_Folder = folder.c_str();
    return keep(GlobalNewProjekt(&r));
  };
  ProjektInfo* user = vipNamed("user.VIP");
  ProjektInfo* bystander = vipNamed("other.VIP");
  ASSERT_TRUE(user && bystander);
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0));
  ASSERT_NE(e, nullptr);
  e->ple_Project = wave;
  e->ple_Sample = Track(wave, 0);
  e->ple_SourceEnd = 100;
  e->ple_EndZeit = 100;
  LockSample(e->ple_Sample);
  SampleInfo* track = Track(user, 0);
  ListAddTail(&track->si_Objects, &e->ple_Node, &track->si_ObjectCount, 0);
  EXPECT_EQ(ProjectUsesSample(user, wave), 1);
  EXPECT_EQ(ProjectUsesSample(bystander, wave), 0);

  g_painted.clear();
  sampleLookupHooks().paintProjectTracks = [](ProjektInfo* vip) { g_painted.push_back(vip); };
  struct Case {
    ProjektInfo* sample;
    int countChange;
    int result;
    int userChanges;
    size_t painted;
  };
  const int base = user->pi_Changes;
  const int other = bystander->pi_Changes;
  const Case cases[] = {
      {wave, 0, 1, base, 1},        {wave, 1, 1, base + 1, 2},
      {unused, 1, 1, base + 1, 2},  {user, 1, 0, base + 1, 2},  // not a wave project
      {nullptr, 1, 0, base + 1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RedrawProjectsUsingSample(c.sample, c.countChange), c.result);
    EXPECT_EQ(user->pi_Changes, c.userChanges);
    EXPECT_EQ(g_painted.size(), c.painted);
  }
  EXPECT_EQ(bystander->pi_Changes, other);
  for (ProjektInfo* p : g_painted) EXPECT_EQ(p, user);

  // Without the arranger views the count still changes.
  sampleLookupHooks().paintProjectTracks = nullptr;
  EXPECT_EQ(RedrawProjectsUsingSample(wave, 1), 1);
  EXPECT_EQ(user->pi_Changes, base + 2);
}

}  // namespace
