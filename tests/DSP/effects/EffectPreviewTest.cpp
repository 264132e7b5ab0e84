// The effect previews on the null audio device: the rendered preview's
// length, its playing and stopping, a preview of a VIP object, the range
// mapped into a looped object, the live preview's state and end, and the
// previewed project left as it was.
#include <gtest/gtest.h>

#include <vector>

#include "DSP/EffectPreview.h"
#include "AudioEffects/AudioEffChain.h"
#include "DSP/EffectProcessingHooks.h"
#include "DSP/EffectRangeProcessor.h"
#include "DSP/NormalizeLevels.h"
#include "DSP/FadeRange.h"
#include "DSP/ProjectToolHooks.h"
#include "DSP/RangeCommandFrame.h"
#include "DSP/StretchRange.h"
#include "app/EffectProcessingWiring.h"
#include "app/ProjectToolWiring.h"
#include "core/ProjectLifecycle.h"
#include "core/Texts.h"
#include "engine/PlaySpeed.h"
#include "engine/PlayUnit.h"
#include "project/ObjectSources.h"
#include "formats/SampleLookup.h"
#include "tests/DSP/RangeProjects.h"
#include "tests/engine/PlaybackFixture.h"

namespace {

using rangetest::channelValues;
using rangetest::makeProject;
using rangetest::projectData;
using rangetest::values16;

int UnitState() { return std::atomic_ref<int32_t>(PlayUnits[0].state).load(); }

// The stops of the main unit the previews asked for.
std::vector<unsigned>& unitStops() {
  static std::vector<unsigned> stops;
  return stops;
}

// A selected object for the VIP previews.
PlayListEntry* selected = nullptr;

class EffectPreview : public enginetest::PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    InstallProjectToolHooks();
    InstallEffectProcessingHooks();
    effectProcessingHooks().stopAudioOutUnits = [](unsigned flags) {
      unitStops().push_back(flags);
      return StopAudioOutUnits(flags);
    };
    effectProcessingHooks().findSelectedObject = [](ProjektInfo*, SampleInfo**) {
      return selected;
    };
    unitStops().clear();
    selected = nullptr;
    sharedStretchValues() = SharedStretchValues{};
    LivePreviewState.store(0);
  }
  void TearDown() override {
    effectProcessingHooks() = EffectProcessingHooks{};
    projectToolHooks() = ProjectToolHooks{};
    sharedStretchValues() = SharedStretchValues{};
    SetActiveProject(nullptr);
    LivePreviewState.store(0);
    PlaybackTest::TearDown();
  }
  // A mono 16-bit project of `seconds` seconds: sample i holds i mod 30000.
  ProjektInfo* ramp(double seconds, const char* name = "Take") {
    std::vector<double> v(static_cast<size_t>(44100 * seconds));
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i % 30000);
    return makeProject(values16(v), false, name);
  }
};

TEST_F(EffectPreview, ATenSecondRangeRendersTheLongestPreviewAndPlaysIt) {
  MainSettings.PreViewTime = 4.0f;
  ProjektInfo* p = ramp(10);
  ASSERT_NE(p, nullptr);
  rangetest::setRange(p, 1000, 1000 + 10 * 44100 - 2000);
  const std::vector<double> before = channelValues(rangetest::channel(p, 0));
  const int undo = p->pi_UndoCount, waveUndo = p->pi_WaveUndoCount;

  ASSERT_EQ(StartEffectPreview(p, 21, nullptr), 1);
  ProjektInfo* preview = GetPreviewProject();
  ASSERT_NE(preview, nullptr);
  EXPECT_NE(preview, p);
  EXPECT_EQ(preview->pi_Length, 4 * 44100);
  const std::vector<double> rendered = channelValues(rangetest::channel(preview, 0));
  ASSERT_EQ(rendered.size(), size_t{4 * 44100});
  for (size_t i = 0; i < rendered.size(); i += 97) ASSERT_EQ(rendered[i], before[1000 + i]) << i;

  // The preview plays on the null device.
  EXPECT_EQ(GetPlayProject(), preview);
  EXPECT_EQ(PlaybackRunning.load(), 1);
  EXPECT_EQ(UnitState(), kUnitStarted);

  // The previewed project is as it was: samples and undo history.
  EXPECT_EQ(channelValues(rangetest::channel(p, 0)), before);
  EXPECT_EQ(p->pi_UndoCount, undo);
  EXPECT_EQ(p->pi_WaveUndoCount, waveUndo);

  // Asked again while the preview plays: the preview stops.
  EXPECT_EQ(StartEffectPreview(p, 21, nullptr), 0);
  EXPECT_EQ(PlaybackRunning.load(), 0);
  // The plain preview plays it again, and a second toggle stops it.
  TogglePlainPreview();
  EXPECT_EQ(PlaybackRunning.load(), 1);
  EXPECT_EQ(GetPlayProject(), preview);
  TogglePlainPreview();
  EXPECT_EQ(PlaybackRunning.load(), 0);
}

TEST_F(EffectPreview, AShortRangeRendersWhole) {
  MainSettings.PreViewTime = 4.0f;
  ProjektInfo* p = ramp(2);
  rangetest::setRange(p, 44100, 500);  // unordered
  ASSERT_EQ(StartEffectPreview(p, 21, nullptr), 1);
  ASSERT_NE(GetPreviewProject(), nullptr);
  EXPECT_EQ(GetPreviewProject()->pi_Length, 44100 - 500);
  EXPECT_EQ(channelValues(rangetest::channel(GetPreviewProject(), 0)).front(), 500);
}

TEST_F(EffectPreview, ATimeStretchByTwoSizesThePreviewTwiceAsLong) {
  MainSettings.PreViewTime = 1.0f;
  ProjektInfo* p = ramp(3);
  rangetest::setRange(p, 0, 3 * 44100);
  const std::vector<double> before = channelValues(rangetest::channel(p, 0));
  // The dialog's factor applies (mode 2): one second becomes two, resampled
  // by the stretch engine's least form, and plays.
  sharedStretchValues().mode = 2;
  SharedStretchFactor() = 2.0;
  EXPECT_EQ(StartEffectPreview(p, 15, nullptr), 1);
  ProjektInfo* preview = GetPreviewProject();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->pi_Length, 2 * 44100);
  EXPECT_EQ(PlaybackRunning.load(), 1);
  EXPECT_EQ(GetPlayProject(), preview);
  // The ramp (sample i holds i below 30000) stretched: output frame j lies
  // at source position j x 44099 / 88199.
  const std::vector<double> out = channelValues(rangetest::channel(preview, 0));
  ASSERT_EQ(out.size(), size_t{2 * 44100});
  for (size_t j = 0; j < 59000; j += 7)
    ASSERT_NEAR(out[j], static_cast<double>(j) * 44099.0 / 88199.0, 0.5) << j;
  EXPECT_EQ(channelValues(rangetest::channel(p, 0)), before);
  StopPlayback(17);
  // Without mode 2 the engine's own factor sizes it.
  sharedStretchValues().mode = 0;
  sharedStretchValues().engineFactor = 0.5;
  EXPECT_EQ(StartEffectPreview(p, 17, nullptr), 1);
  ASSERT_NE(GetPreviewProject(), nullptr);
  EXPECT_EQ(GetPreviewProject()->pi_Length, 44100 / 2);
  EXPECT_EQ(channelValues(rangetest::channel(GetPreviewProject(), 0)).back(), 44099 % 30000);
}

TEST_F(EffectPreview, ThePlainPreviewMakesAMissingPreviewFromTheActiveProject) {
  MainSettings.PreViewTime = 1.0f;
  // No active project: nothing to make, nothing plays.
  SetActiveProject(nullptr);
  TogglePlainPreview();
  EXPECT_EQ(GetPreviewProject(), nullptr);
  EXPECT_EQ(PlaybackRunning.load(), 0);

  ProjektInfo* p = ramp(3);
  rangetest::setRange(p, 2000, 3 * 44100);
  const std::vector<double> before = channelValues(rangetest::channel(p, 0));
  const int undo = p->pi_UndoCount, waveUndo = p->pi_WaveUndoCount;
  SetActiveProject(p);
  TogglePlainPreview();
  ProjektInfo* preview = GetPreviewProject();
  ASSERT_NE(preview, nullptr);
  EXPECT_NE(preview, p);
  // The marked range, at most "PreViewTime" seconds, unprocessed.
  const std::vector<double> out = channelValues(rangetest::channel(preview, 0));
  ASSERT_EQ(out.size(), size_t{44100});
  for (size_t i = 0; i < out.size(); i += 101) ASSERT_EQ(out[i], before[2000 + i]) << i;
  EXPECT_EQ(PlaybackRunning.load(), 1);
  EXPECT_EQ(GetPlayProject(), preview);
  TogglePlainPreview();
  EXPECT_EQ(PlaybackRunning.load(), 0);
  // The second toggle played the one it found and made no other.
  TogglePlainPreview();
  EXPECT_EQ(GetPreviewProject(), preview);
  EXPECT_EQ(PlaybackRunning.load(), 1);
  StopPlayback(17);
  EXPECT_EQ(channelValues(rangetest::channel(p, 0)), before);
  EXPECT_EQ(p->pi_UndoCount, undo);
  EXPECT_EQ(p->pi_WaveUndoCount, waveUndo);
  SetActiveProject(nullptr);
}

TEST_F(EffectPreview, AnOldPreviewThatCannotCloseEndsTheNewOne) {
  ProjektInfo* p = ramp(1);
  rangetest::setRange(p, 0, 1000);
  ASSERT_EQ(StartEffectPreview(p, 21, nullptr), 1);
  StopPlayback(17);
  ProjektInfo* preview = GetPreviewProject();
  ASSERT_NE(preview, nullptr);
  const std::vector<double> rendered = channelValues(rangetest::channel(preview, 0));
  const std::vector<double> before = channelValues(rangetest::channel(p, 0));
  // Something still uses the old preview's channel: it stays open.
  SampleInfo* held = rangetest::channel(preview, 0);
  ++held->si_Users;
  rangetest::setRange(p, 0, 500);
  EXPECT_EQ(StartEffectPreview(p, 21, nullptr), 0);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back(), LoadTextById(21398, "Altes Clip kann nicht geschlossen werden!"));
  EXPECT_EQ(PlaybackRunning.load(), 0);
  EXPECT_EQ(GetPreviewProject(), preview);
  EXPECT_EQ(channelValues(rangetest::channel(preview, 0)), rendered);
  EXPECT_EQ(channelValues(rangetest::channel(p, 0)), before);
  --held->si_Users;
  // Let go, the next preview replaces it.
  EXPECT_EQ(StartEffectPreview(p, 21, nullptr), 1);
  ASSERT_NE(GetPreviewProject(), nullptr);
  EXPECT_EQ(GetPreviewProject()->pi_Length, 500);
}

TEST_F(EffectPreview, AVipRangeOutsideTheSelectedObjectPreviewsFromTheObjectsStart) {
  MainSettings.PreViewTime = 1.0f;
  ProjektInfo* wave = ramp(3, "Source");
  PlayListEntry object{};
  object.ple_Project = wave;
  object.ple_Sample = rangetest::channel(wave, 0);
  object.ple_StartZeit = 88200;
  object.ple_EndZeit = 88200 + 44100;
  object.ple_SourceStart = 5000;
  object.ple_SourceEnd = 5000 + 44100;
  object.ple_RateFactor = 1.0f;
  selected = &object;
  ProjektInfo vip{};
  vip.pi_Kind = 2;
  vip.pi_RangeInfo.ri_Left = 100;  // before the object
  vip.pi_RangeInfo.ri_Right = 200;
  vip.pi_SampleRate = 44100;
  ASSERT_EQ(StartEffectPreview(&vip, 21, nullptr), 1);
  ProjektInfo* preview = GetPreviewProject();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->pi_Length, 44100);
  EXPECT_EQ(channelValues(rangetest::channel(preview, 0)).front(), 5000);
  StopPlayback(17);

  // Without a selected object nothing is previewed.
  selected = nullptr;
  EXPECT_EQ(StartEffectPreview(&vip, 21, nullptr), 0);
  EXPECT_EQ(EndEffectDialogPreview(&vip, 21), 0);
}

TEST_F(EffectPreview, TheRangeMapsIntoTheObjectsSourceAndItsLoop) {
  // Object at 1000..9000 of the VIP, source from 100; loop 100..1100 in
  // source positions where looped.
  struct Row {
    const char* name;
    int64_t left, right;
    bool loop;
    float speed;
    int64_t wantLeft, wantRight;
  } rows[] = {
      {"inside", 2000, 3000, false, 1.0f, 1100, 2100},
      {"unordered", 3000, 2000, false, 1.0f, 1100, 2100},
      {"reaching outside takes the whole object", 500, 3000, false, 1.0f, 100, 8100},
      {"empty runs to the object's end", 2000, 2000, false, 1.0f, 1100, 8100},
      {"looped: back by the loops passed", 3500, 3700, true, 1.0f, 600, 800},
      {"looped: the end cut to the loop end", 3500, 4800, true, 1.0f, 600, 1100},
      {"play speed scales both ends", 2000, 3000, false, 2.0f, 2200, 4200},
  };
  ProjektInfo* wave = ramp(1, "Source");
  ProjektInfo vip{};
  vip.pi_Kind = 2;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PlayListEntry o{};
    o.ple_StartZeit = 1000;
    o.ple_EndZeit = 9000;
    o.ple_SourceStart = 100;
    o.ple_SourceEnd = 8100;
    o.ple_RateFactor = r.speed;
    if (r.loop) {
      o.ple_Flags |= 0x40;
      o.ple_LoopStart = 100;
      o.ple_LoopEnd = 1100;
    }
    vip.pi_RangeInfo.ri_Left = r.left;
    vip.pi_RangeInfo.ri_Right = r.right;
    MapRangeToObjectWave(wave, &o, &vip);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Left, r.wantLeft);
    EXPECT_EQ(wave->pi_RangeInfo.ri_Right, r.wantRight);
  }
}

TEST_F(EffectPreview, ALivePreviewRunsUntilTheDialogEnds) {
  ProjektInfo* p = makeProject(values16(std::vector<double>(2 * 44100, 100), 2), false, "Live");
  ASSERT_NE(p, nullptr);
  const std::vector<double> before = projectData(p).v;
  EXPECT_EQ(StartLiveEffectPreview(p, nullptr, 36, -1), 0);
  EXPECT_EQ(LivePreviewState.load(), 1);
  EXPECT_EQ(PlayUnits[0].channels, 2);  // derived for code 36
  EXPECT_EQ(EndEffectDialogPreview(p, 36), 0);
  EXPECT_EQ(unitStops(), (std::vector<unsigned>{1}));
  EXPECT_EQ(LivePreviewState.load(), 0);
  // Nothing plays any more: the dialog's end resets the play mode.
  p->pi_PlayMode = 0x48;
  EXPECT_EQ(EndEffectDialogPreview(p, 30), 1);
  EXPECT_EQ(p->pi_PlayMode, 0x8u);
  EXPECT_EQ(EndEffectDialogPreview(p, 38), 1);
  EXPECT_EQ(p->pi_PlayMode, 0u);
  // A preview the engine stopped itself is only forgotten.
  LivePreviewState.store(2);
  EXPECT_EQ(EndEffectDialogPreview(p, 36), 0);
  EXPECT_EQ(LivePreviewState.load(), 0);
  EXPECT_EQ(unitStops().size(), 1u);
  EXPECT_EQ(projectData(p).v, before);
}

TEST_F(EffectPreview, ThePreviewIsNeverPreviewedIntoItself) {
  ProjektInfo* p = ramp(1);
  rangetest::setRange(p, 0, 1000);
  ASSERT_EQ(StartEffectPreview(p, 21, nullptr), 1);
  StopPlayback(17);
  ProjektInfo* preview = GetPreviewProject();
  ASSERT_NE(preview, nullptr);
  const std::vector<double> rendered = channelValues(rangetest::channel(preview, 0));
  rangetest::setRange(preview, 0, 500);
  EXPECT_EQ(StartEffectPreview(preview, 21, nullptr), 0);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back(), LoadTextById(kTextCannotCopyIntoItself));
  EXPECT_EQ(GetPreviewProject(), preview);
  EXPECT_EQ(channelValues(rangetest::channel(preview, 0)), rendered);
  // A VIP is no preview source.
  ProjektInfo vip{};
  vip.pi_Kind = 2;
  EXPECT_EQ(CreatePreviewCopy(&vip, 1, 0, 10), nullptr);
}

}  // namespace

namespace {

TEST_F(EffectPreview, TheRestorationPreviewStartsBehindThePluginDelayWithShortFades) {
  MainSettings.PreViewTime = 1.0f;
  MainSettings.AlgorithmixDescratcherLatency = 1000;
  std::vector<double> v(20000, 8000.0);
  ProjektInfo* p = makeProject(values16(v), false, "Scratch");
  rangetest::setRange(p, 2000, 4000);
  SetFadeParameters(70, 30, 10);
  const FadeParameters fade = CurrentFadeParameters();
  // No restoration plug-in in this build: the preview is made but not played.
  EXPECT_EQ(StartEffectPreview(p, 20, nullptr), 0);
  ProjektInfo* preview = GetPreviewProject();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->pi_Length, 3000);  // the range and the delay
  EXPECT_EQ(preview->pi_RangeInfo.ri_Left, 1000);
  const std::vector<double> out = channelValues(rangetest::channel(preview, 0));
  ASSERT_EQ(out.size(), 3000u);
  EXPECT_EQ(out[999], 8000);  // before the delay: as copied
  EXPECT_EQ(out[1000], 0);    // fades in from nothing
  EXPECT_LT(out[1250], 8000);
  EXPECT_GT(out[1250], 0);
  EXPECT_EQ(out[1500], 8000);
  EXPECT_EQ(out[2499], 8000);
  EXPECT_LT(out[2999], 100);  // fades out to nothing
  // The fade settings are as they were.
  EXPECT_EQ(CurrentFadeParameters().startLevel, fade.startLevel);
  EXPECT_EQ(CurrentFadeParameters().endLevel, fade.endLevel);
  EXPECT_EQ(CurrentFadeParameters().shape, fade.shape);
  EXPECT_EQ(channelValues(rangetest::channel(p, 0)), v);
}

}  // namespace

namespace {

TEST_F(EffectPreview, AFileOpenedInPlaceStaysByteForByteThroughPreviewsAndRenders) {
  const std::filesystem::path file = dir.path() / "take.wav";
  testkit::expectTool({"sox", "-r", "44100", "-n", "-c", "2", "-b", "16", file.string(), "synth",
                       "3", "sine", "300", "sine", "500", "vol", "0.5"});
  const std::string bytes = testkit::readFile(file);
  ProjektInfo* p = LoadWaveFileAsProject(file.c_str());
  ASSERT_NE(p, nullptr);
  MainSettings.PreViewTime = 1.0f;
  rangetest::setRange(p, 10000, 100000);
  MeasuredPeakLevel = 8000.0L;
  // A preview on a copy (normalize), one read from the file (copy), a
  // framework effect rendered elsewhere, and the live preview's end.
  EXPECT_EQ(StartEffectPreview(p, 28, nullptr), 1);
  StopPlayback(17);
  EXPECT_EQ(StartEffectPreview(p, 21, nullptr), 1);
  EXPECT_EQ(EndEffectDialogPreview(p, 32), 0);  // stops the playing preview
  EXPECT_EQ(unitStops(), (std::vector<unsigned>{0}));
  int type = 101;
  IAudioEffect* chain = effectProcessingHooks().createEffectChain(&type, 1, 44100);
  ASSERT_NE(chain, nullptr);
  for (IAudioEffect* m : ChainMembers(chain)) m->SetPowerOn(true, 0, false);
  ProjektInfo* out = makeProject(values16(std::vector<double>(2 * 3 * 44100, 0), 2), false, "Out");
  double factor = 1.0;
  EXPECT_EQ(ProcessEffectRange(out, p, nullptr, nullptr, 200, 101, 0, 3 * 44100, 0, 0, 1, &factor,
                               kModeCopyFile, 0, chain, 0),
            1);
  chain->Release(false);
  EXPECT_EQ(testkit::readFile(file), bytes);
  DeleteProjekt(p);
  EXPECT_EQ(testkit::readFile(file), bytes);
  EXPECT_EQ(testkit::expectTool({"soxi", "-s", file.string()}), "132300\n");
}

TEST_F(EffectPreview, APreviewPlaybackOfAProjectStartsAtNormalSpeed) {
  ProjektInfo* p = ramp(2);
  SetPlaySpeed(-2.0);
  StartProjectPreviewPlayback(p);
  EXPECT_EQ(GetPlayProject(), p);
  EXPECT_TRUE(p->pi_PlayMode & 4);
  EXPECT_EQ(PlaybackRunning.load(), 1);
  StopPlayback(17);
  SetPlaySpeed(1.0);
}

TEST_F(EffectPreview, TheLivePreviewOfAVipPlaysTheSelectedObjectsSourceWithTheVipsLocks) {
  ProjektInfo* wave = makeProject(values16(std::vector<double>(2 * 44100, 100), 2), false, "Src");
  PlayListEntry object{};
  object.ple_Project = wave;
  object.ple_Sample = rangetest::channel(wave, 0);
  object.ple_EndZeit = object.ple_SourceEnd = 44100;
  selected = &object;
  ProjektInfo vip{};
  vip.pi_Kind = 2;
  vip.pi_Flags3 = kPiLockRight;
  EXPECT_EQ(StartLiveEffectPreview(&vip, nullptr, 31, -1), 0);
  EXPECT_EQ(LivePreviewState.load(), 1);
  EXPECT_EQ(PlayUnits[0].project, wave);
  EXPECT_EQ(PlayUnits[0].channels, 1);  // the convolution previews one channel
  EXPECT_TRUE(wave->pi_Flags3 & kPiLockRight);
  EXPECT_EQ(EndEffectDialogPreview(&vip, 31), 0);
  EXPECT_EQ(unitStops(), (std::vector<unsigned>{1}));
}

}  // namespace
