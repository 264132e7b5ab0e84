// The effect host's operation table and its access objects: thread
// questions, the fixed answers, help and stop requests through the host
// services, the lazily made and the caller-owned access objects, the
// surround channel order, and the project access with its handles,
// property table, resampling shortcut and the closing of marked projects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AudioEffects/AudioHost.h"
#include "AudioEffects/EffectHostServices.h"
#include "AudioEffects/ProjectAccess.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SystemBase.h"

namespace {

namespace fs = std::filesystem;

struct HostAccess : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    effectHostServices() = {};
  }
  void TearDown() override {
    effectHostServices() = {};
    while (SysBase && ListFirst(&SysBase->sb_PLProjekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_PLProjekts)));
    while (SysBase && ListFirst(&SysBase->sb_Projekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_Projekts)));
    FreeSystemBase();
  }
  static ProjektInfo* Wave(const char* name, int rate = 44100) {
    NewProjektParams r;
    r.np_Kind = kProjektKindWave;
    r.np_Length = 100;
    r.np_SampleFlags = kStorageRam | kSiMono;
    r.np_SampleRate = rate;
    r.np_Name = name;
    r.np_Folder = "/tmp";
    ProjektInfo* p = GlobalNewProjekt(&r);
    if (p) std::snprintf(p->pi_Path, sizeof p->pi_Path, "/tmp/%s", name);
    return p;
  }
  CAudioHost host;
  IProjectAccess* access = host.GetProjectAccess();
};

TEST_F(HostAccess, ThreadQuestionsAndFixedAnswersFollowTheSlotTable) {
  IAudioHost& h = host;
  struct Row {
    int kind;
    bool main, playback, driver, audio;
  } rows[] = {{0, true, false, false, false},
              {1, false, true, false, true},
              {2, false, false, true, true},
              {3, false, false, true, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    EXPECT_EQ(h.IsNotAudioThread(r.kind), r.main);
    EXPECT_EQ(h.IsPlaybackThread(r.kind), r.playback);
    EXPECT_EQ(h.IsDriverThread(r.kind), r.driver);
    EXPECT_EQ(h.IsAudioThread(r.kind), r.audio);
  }
  EXPECT_TRUE(h.IsNotAudioThread(-1)) << "the test runs on a thread of kind 0";
  EXPECT_EQ(h.GetHostBlockSize(), 4096);
  const int fixed[] = {h.Reserved3(), h.NotifyBusy(), h.Reserved9(), h.Reserved10(),
                       h.Reserved25(), h.PlacesEditorWindows() ? 1 : 0, h.Reserved39()};
  const int expected[] = {1, 0, 0, 1, 1, 0, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(fixed[i], expected[i]) << i;
}

TEST_F(HostAccess, HelpStopAndWindowsGoThroughTheHostServices) {
  static std::vector<std::vector<intptr_t>> sent;
  static std::vector<unsigned> stops;
  sent.clear();
  stops.clear();
  effectHostServices().sendToMainWindow = [](unsigned m, uintptr_t w, intptr_t l) -> intptr_t {
    sent.push_back({static_cast<intptr_t>(m), static_cast<intptr_t>(w), l});
    return 5;
  };
  effectHostServices().stopPlayback = [](unsigned flags) { stops.push_back(flags); };
  host.ShowHelp();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (std::vector<intptr_t>{0x0111, 57670, 0}));
  EXPECT_EQ(host.SendToMainWindow(1234, 1, 2), 5);
  host.HostStopPlayback(0);
  host.HostStopPlayback(4);
  EXPECT_EQ(stops, (std::vector<unsigned>{17, 4}));
  // No editor frames: only operation 0 and 4 with flag 0 name the main frame.
  static int frame;
  effectHostServices().mainFrame = [] { return static_cast<void*>(&frame); };
  EXPECT_EQ(host.EffectWindow(0, nullptr, nullptr, 0, 0), &frame);
  EXPECT_EQ(host.EffectWindow(4, nullptr, nullptr, 0, 0), &frame);
  EXPECT_EQ(host.EffectWindow(0, nullptr, nullptr, 0, 1), nullptr);
  EffectWorkArea area;
  EXPECT_EQ(host.GetEditorWorkArea(&area), nullptr) << "no window layer answers";
  void* block = std::malloc(4);
  host.FreeHostMemory(&block);
  EXPECT_EQ(block, nullptr);
}

TEST_F(HostAccess, AccessObjectsAreKeptOrHandedToTheCaller) {
  EXPECT_EQ(host.GetWorkSimpleAccess(), host.GetWorkSimpleAccess());
  EXPECT_EQ(host.GetSurroundAccess(), host.GetSurroundAccess());
  EXPECT_EQ(host.GetSideChainSettings(), host.GetSideChainSettings());
  EXPECT_EQ(host.GetFxVisuDialog(), host.GetFxVisuDialog());
  EXPECT_FALSE(host.GetSideChainSettings()->QuerySideChainTrack(nullptr, 3, 1));
  EXPECT_EQ(host.GetFxVisuDialog()->OpenAnalyzerWindow(nullptr), nullptr);
  IDspNoiseSampleManager* a = host.CreateNoiseSampleManager();
  IDspNoiseSampleManager* b = host.CreateNoiseSampleManager();
  EXPECT_NE(a, b);
  EXPECT_EQ(a->GetSampleRate(), 44100);
  ProjektInfo* p = Wave("n", 48000);
  ASSERT_NE(p, nullptr);
  a->SetProject(p);
  a->SetProject(nullptr);
  EXPECT_EQ(a->GetSampleRate(), 48000) << "a null project is not taken";
  const int locks = p->pi_UseLock;
  a->AddRef();
  EXPECT_EQ(p->pi_UseLock, locks + 1);
  --p->pi_UseLock;
  EXPECT_STREQ(a->GetNoiseSampleName(9), "NoiseSampleExtern");
  EXPECT_STREQ(a->GetNoiseSampleName(8), "NoiseSampleWizard");
  EXPECT_STREQ(a->GetNoiseSampleName(0), "NoiseSampleIntern");
  delete a;
  delete b;
  // A sample cursor needs a track.
  EXPECT_EQ(host.GetSampleAccess()->CreateSamplePointer(nullptr, 0, 0, __FILE__, __LINE__, 1),
            nullptr);
  ProjectAccessTrack none;
  EXPECT_EQ(host.GetSampleAccess()->CreateSamplePointer(&none, 0, 0, __FILE__, __LINE__, 1),
            nullptr);
}

TEST_F(HostAccess, SurroundOrderIsResetWhenAChannelIsMissing) {
  static SurroundSetupRecord setup;
  setup = {};
  setup.channelCounts[0] = 20;
  setup.channelCounts[1] = 20;
  for (int i = 0; i < 32; ++i) setup.order[i] = 31 - i;
  setup.channelWords[32 + 3] = 77;
  std::strcpy(setup.names[2], "Center");
  effectHostServices().surroundSetup = [](ProjektInfo*) { return &setup; };
  ISurroundAccess* s = host.GetSurroundAccess();
  EXPECT_EQ(s->GetChannelCount(nullptr), 32) << "clamped";
  EXPECT_EQ(s->GetChannelWord(nullptr, 3), 77);
  EXPECT_EQ(s->GetChannelWord(nullptr, 32), 0);
  EXPECT_EQ(s->MapChannel(nullptr, 1), 30);
  EXPECT_EQ(s->UnmapChannel(nullptr, 30), 1);
  EXPECT_EQ(s->UnmapChannel(nullptr, 40), 40);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(setup.order[i], i) << i;
  char name[4];
  s->GetChannelName(nullptr, 2, name, sizeof name);
  EXPECT_STREQ(name, "Cen");
  SpeakerLayoutRecord layout;
  EXPECT_FALSE(s->GetSpeakerLayout(&layout)) << "version must be 1000";
  layout.version = 1000;
  EXPECT_TRUE(s->GetSpeakerLayout(&layout));
  EXPECT_EQ(layout.kind, 5);
  EXPECT_EQ(layout.one, 1);
  EXPECT_STREQ(layout.channels[2].name, "Center");
}

TEST_F(HostAccess, ProjectHandlesCarryTheRecordAndNullHandlesAnswerNothing) {
  ProjektInfo* p = Wave("a.wav", 48000);
  ASSERT_NE(p, nullptr);
  ProjectAccessProject h;
  access->MakeProjectHandle(&h, p);
  EXPECT_EQ(h.sampleRate, 48000);
  EXPECT_EQ(h.kind, 1);
  EXPECT_EQ(h.trackCount, 1);
  EXPECT_EQ(h.length, 100);
  EXPECT_EQ(access->GetProjectPointer(h), p);
  ProjectAccessProject none;
  access->MakeProjectHandleInto(&h, nullptr);
  EXPECT_EQ(std::memcmp(&h, &none, sizeof h), 0);
  int64_t value = 5;
  EXPECT_EQ(access->GetProjectProperty(none, 9, &value, nullptr, nullptr, 0), 0);
  EXPECT_FALSE(access->SetProjectProperty(none, 9, 1, 0, nullptr, 0));
  EXPECT_EQ(access->CloseProject(none, 0), 0);
  EXPECT_FALSE(access->IsWaveOrSpecialProject(none));
  ProjectAccessTrack t;
  access->GetFirstTrack(&t, MakeProjectHandleOf(p));
  EXPECT_NE(t.track, nullptr);
  EXPECT_EQ(t.words[0], t.track->si_SampleRate);
  access->GetNextTrack(&t, t);
  EXPECT_EQ(t.track, nullptr);
}

TEST_F(HostAccess, PropertyTableAnswers) {
  ProjektInfo* p = Wave("b.wav");
  ASSERT_NE(p, nullptr);
  const ProjectAccessProject h = MakeProjectHandleOf(p);
  p->pi_RangeInfo.ri_Left = 12;
  p->pi_Changes = 4;
  int64_t value = -1;
  double real = -1;
  EXPECT_EQ(access->GetProjectProperty(h, 20, &value, nullptr, nullptr, 0), 0);
  EXPECT_EQ(value, 12) << "type 20 fills the range start but answers 0";
  EXPECT_EQ(access->GetProjectProperty(h, 17, &value, nullptr, nullptr, 0), 1);
  EXPECT_EQ(access->GetProjectProperty(h, 0, &value, &real, nullptr, 0), 1);
  EXPECT_DOUBLE_EQ(real, 12.0);
  EXPECT_EQ(access->GetProjectProperty(h, 21, &value, nullptr, nullptr, 0), 0);
  EXPECT_FALSE(access->SetProjectProperty(h, 8, 0, 0, nullptr, 0)) << "type 8 answers false";
  EXPECT_EQ(p->pi_Changes, 5);
  EXPECT_TRUE(access->SetProjectProperty(h, 10, 0, 0, "Undo step", 0));
  EXPECT_FALSE(access->SetProjectProperty(h, 10, 0, 0, nullptr, 0));
  char text[5] = "xxxx";
  EXPECT_EQ(access->GetProjectProperty(h, 10, nullptr, nullptr, text, sizeof text), 1);
  EXPECT_STREQ(text, "Undo") << "cut to the size";
  EXPECT_TRUE(access->SetProjectProperty(h, 6, 1, 0, nullptr, 0));
  EXPECT_EQ(p->pi_Options & 0x20000000u, 0x20000000u);
  EXPECT_TRUE(access->SetProjectProperty(h, 6, 0, 0, nullptr, 0));
  EXPECT_EQ(p->pi_Options & 0x20000000u, 0u);
  EXPECT_TRUE(access->SetProjectProperty(h, 1, 0, 40.0, nullptr, 0));
  EXPECT_EQ(p->pi_RangeInfo.ri_Right, 40) << "from the real when the value is 0";
  EXPECT_TRUE(access->SetProjectProperty(h, 9, 0x100000007LL, 0, nullptr, 0));
  EXPECT_EQ(p->pi_Changes, 7) << "the value's low word";
  EXPECT_FALSE(access->SetProjectProperty(h, 3, 1, 0, nullptr, 0));
}

TEST_F(HostAccess, ProjectAtItsOwnRateOpensNothing) {
  static int resamples;
  resamples = 0;
  effectHostServices().resampleEffectSampleProject = [](ProjektInfo*, int, int, int) {
    ++resamples;
    return static_cast<ProjektInfo*>(nullptr);
  };
  ProjektInfo* p = Wave("ir.wav", 44100);
  ASSERT_NE(p, nullptr);
  ProjectAccessProject out;
  for (int rate : {44100, 0, -5}) {
    access->GetProjectAtRate(&out, MakeProjectHandleOf(p), rate, 0, 0);
    EXPECT_EQ(out.project, p) << rate;
  }
  EXPECT_EQ(resamples, 0);
  access->GetProjectAtRate(&out, MakeProjectHandleOf(p), 48000, 0, 0);
  EXPECT_EQ(resamples, 1);
  EXPECT_EQ(out.project, nullptr);
}

TEST_F(HostAccess, ClosingMarkedProjectsKeepsTheGivenOneAndItsSource) {
  ProjektInfo* source = Wave("ir.wav");
  ProjektInfo* copy = Wave("ir#48kHz.wav", 48000);
  ProjektInfo* other = Wave("noise.wav");
  ProjektInfo* unmarked = Wave("keep.wav");
  ASSERT_TRUE(source && copy && other && unmarked);
  host.ClearProjectUsageMarks();
  EXPECT_EQ(other->pi_UsageMark, -1);
  for (ProjektInfo* p : {source, copy, other}) p->pi_UsageMark = 1;
  EXPECT_EQ(access->CloseMarkedProjects(MakeProjectHandleOf(copy)), 1);
  EXPECT_TRUE(IsWaveProject(source));
  EXPECT_TRUE(IsWaveProject(copy));
  EXPECT_TRUE(IsWaveProject(unmarked));
  EXPECT_FALSE(IsWaveProject(other));
}

}  // namespace
