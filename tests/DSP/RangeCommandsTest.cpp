// The in-place range commands on wave projects loaded from sox fixtures and
// from small written files: amplitude, phase, difference, reverse, the
// checks before a command, cancelling midway and undoing.
#include <gtest/gtest.h>

#include "DSP/RangeCommandFrame.h"
#include "DSP/RangeCommandHooks.h"
#include "DSP/RangeCommands.h"
#include "arranger/model/RangeEditServices.h"
#include "core/Progress.h"
#include "core/SampleStoreHooks.h"
#include "core/Texts.h"
#include "tests/DSP/RangeProjects.h"

namespace {

using namespace rangetest;

class RangeCommands : public RangeCommandTest {};

enum class Op { Double, Halve, InvertBoth };

void run(ProjektInfo* p, Op op) {
  switch (op) {
    case Op::Double:
      ScaleAmplitudeCommand(p, 1);
      break;
    case Op::Halve:
      ScaleAmplitudeCommand(p, -1);
      break;
    case Op::InvertBoth:
      InvertPhaseCommand(p, kInvertBoth);
      break;
  }
}

TEST_F(RangeCommands, AmplitudeAndInversionGiveTheStatedValuesInEveryWidth) {
  struct Row {
    const char* name;
    Op op;
    WavData in;
    std::vector<double> out;
  } rows[] = {
      {"invert saturates the smallest value",
       Op::InvertBoth,
       values16({-32768, 32767, 1, 0, -5}),
       {32767, -32767, -1, 0, 5}},
      {"halving shifts arithmetically",
       Op::Halve,
       values16({-1, 1, -3, 3, 32767}),
       {-1, 0, -2, 1, 16383}},
      {"doubling clamps",
       Op::Double,
       values16({20000, -20000, 7, -32768}),
       {32767, -32768, 14, -32768}},
      {"float doubling does not clamp", Op::Double, valuesFloat({0.7, -0.6}), {1.4, -1.2}},
      {"float halving", Op::Halve, valuesFloat({0.5, -1.0}), {0.25, -0.5}},
      {"float invert", Op::InvertBoth, valuesFloat({-1.0, 0.25}), {1.0, -0.25}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProjektInfo* p = makeProject(row.in);
    ASSERT_NE(p, nullptr);
    run(p, row.op);  // empty range: the whole project
    writeWav(dir / "out.wav", projectData(p));
    const WavData back = readWav(dir / "out.wav");
    ASSERT_EQ(back.v.size(), row.out.size());
    for (size_t i = 0; i < row.out.size(); ++i) EXPECT_NEAR(back.v[i], row.out[i], 1e-6) << i;
    DeleteProjekt(p);
  }
}

TEST_F(RangeCommands, RightChannelInversionTouchesOnlyTheRightChannel) {
  const WavData stereo = values16({100, 200, -300, 400, 500, -600}, 2);
  for (bool separate : {true, false}) {
    SCOPED_TRACE(separate ? "two one-channel samples" : "interleaved");
    ProjektInfo* p = makeProject(stereo, separate);
    InvertPhaseCommand(p, kInvertRight);
    EXPECT_EQ(projectData(p).v, (std::vector<double>{100, -200, -300, -400, 500, 600}));
    InvertPhaseCommand(p, kInvertLeft);
    EXPECT_EQ(projectData(p).v, (std::vector<double>{-100, -200, 300, -400, -500, 600}));
    DeleteProjekt(p);
  }
  // A mono project has no right channel: nothing changes.
  ProjektInfo* mono = makeProject(values16({1, 2, 3}));
  InvertPhaseCommand(mono, kInvertRight);
  EXPECT_EQ(projectData(mono).v, (std::vector<double>{1, 2, 3}));
}

TEST_F(RangeCommands, OnlyTheMarkedRangeChanges) {
  ProjektInfo* p = makeProject(values16({10, 20, 30, 40, 50}));
  setRange(p, 3, 1);  // ends in either order
  ScaleAmplitudeCommand(p, 1);
  EXPECT_EQ(projectData(p).v, (std::vector<double>{10, 40, 60, 40, 50}));
  EXPECT_EQ(p->pi_Changes, 1);
  EXPECT_EQ(KeepGoingFlag().load(), 1);
}

TEST_F(RangeCommands, DifferenceNeedsARangeAndStartsAtZero) {
  ProjektInfo* p = makeProject(values16({5, 8, 4, 32767, -32768, 0}));
  DifferenceCommand(p);
  ASSERT_EQ(shownTexts().size(), 1u);
  EXPECT_EQ(shownTexts()[0], LoadTextById(kTextNeedsRange));
  EXPECT_EQ(projectData(p).v, (std::vector<double>{5, 8, 4, 32767, -32768, 0}));
  EXPECT_EQ(WaveUndoCopyCount(p), 0);

  setRange(p, 1, 6);
  DifferenceCommand(p);
  EXPECT_EQ(projectData(p).v, (std::vector<double>{5, 0, -4, 32763, -32768, 32767}));
  EXPECT_EQ(NewestWaveUndoKind(p), kUndoDifference);
  // Interleaved channels are differenced each against its own samples.
  ProjektInfo* s = makeProject(values16({1, 100, 3, 90, 6, 70}, 2));
  setRange(s, 0, 3);
  DifferenceCommand(s);
  EXPECT_EQ(projectData(s).v, (std::vector<double>{0, 0, 2, -10, 3, -20}));
}

TEST_F(RangeCommands, ReversingARangeMatchesSox) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto in = sox("in.wav", {"-n", "-r", "44100", "-b", "16", "-c", "2", "@", "synth", "0.5",
                                 "sine", "300", "sine", "700", "remix", "1", "2"});
  const WavData original = readWav(in);
  ASSERT_EQ(original.channels, 2);
  ProjektInfo* p = makeProject(original);
  const int64_t start = 1234, length = 5001;  // odd: the middle frame stays
  ReverseProjectRange(p, start, length);
  writeWav(dir / "ours.wav", projectData(p));
  testkit::expectTool({"sox", in.string(), (dir / "ref.wav").string(), "trim",
                       std::to_string(start) + "s", std::to_string(length) + "s", "reverse"});
  const WavData ours = readWav(dir / "ours.wav");
  const WavData ref = readWav(dir / "ref.wav");
  ASSERT_EQ(ref.frames(), length);
  for (int64_t i = 0; i < length * 2; ++i)
    ASSERT_EQ(ours.v[start * 2 + i], ref.v[i]) << "element " << i;
  for (int64_t i = 0; i < start * 2; ++i) ASSERT_EQ(ours.v[i], original.v[i]);
}

TEST_F(RangeCommands, DoublingTheAmplitudeMatchesSoxVolume) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto in = sox("noise.wav", {"-n", "-r", "44100", "-b", "16", "-c", "1", "@", "synth", "0.3",
                                    "whitenoise", "vol", "0.8"});
  testkit::expectTool({"sox", "-D", in.string(), (dir / "ref.wav").string(), "vol", "2"});
  ProjektInfo* p = makeProject(readWav(in));
  ScaleAmplitudeCommand(p, 1);
  writeWav(dir / "ours.wav", projectData(p));
  const WavData ours = readWav(dir / "ours.wav"), ref = readWav(dir / "ref.wav");
  ASSERT_EQ(ours.v.size(), ref.v.size());
  for (size_t i = 0; i < ref.v.size(); ++i) ASSERT_EQ(ours.v[i], ref.v[i]) << i;
}

TEST_F(RangeCommands, UndoRestoresTheOriginalSampleForSample) {
  TESTKIT_REQUIRE_TOOL("sox");
  const auto in = sox("in.wav", {"-n", "-r", "22050", "-b", "16", "-c", "2", "@", "synth", "0.2",
                                 "sine", "440", "vol", "0.9"});
  const WavData original = readWav(in);
  ProjektInfo* p = makeProject(original);
  setRange(p, 100, 3000);
  InvertPhaseCommand(p, kInvertBoth);
  ASSERT_NE(projectData(p).v, original.v);
  ASSERT_EQ(WaveUndoCopyCount(p), 1);
  EXPECT_EQ(NewestWaveUndoKind(p), kUndoInvert);
  ASSERT_EQ(RestoreWaveUndoCopy(p), 1);
  EXPECT_EQ(projectData(p).v, original.v);
  EXPECT_EQ(RestoreWaveUndoCopy(p), 0);  // nothing left to undo
}

TEST_F(RangeCommands, AnUndoThatCannotBeWrittenWholeKeepsItsCopy) {
  ProjektInfo* p = makeProject(values16(std::vector<double>(4000, 100.0)));
  setRange(p, 100, 3000);
  InvertPhaseCommand(p, kInvertBoth);
  ASSERT_EQ(WaveUndoCopyCount(p), 1);
  ASSERT_LT(projectData(p).v[100], 0);
  // The channels lose their end behind the undo's back: the copy no longer
  // fits, so the undo reports failure and keeps what it would restore.
  RestoreChannelSizes(p, 2000);
  EXPECT_EQ(RestoreWaveUndoCopy(p), 0);
  EXPECT_EQ(WaveUndoCopyCount(p), 1);
  RestoreChannelSizes(p, 4000);
  ASSERT_EQ(RestoreWaveUndoCopy(p), 1);
  const auto v = projectData(p).v;
  EXPECT_EQ(v[100], 100);
  EXPECT_EQ(v[2999], 100);
  EXPECT_EQ(WaveUndoCopyCount(p), 0);
}

int g_deleted = 0;

TEST_F(RangeCommands, DeletingAProjectDeletesItsWaveUndoCopies) {
  InstallWaveUndoHooks();
  ProjektInfo* p = makeProject(values16(std::vector<double>(4000, 100.0)));
  InvertPhaseCommand(p, kInvertBoth);
  ASSERT_EQ(WaveUndoCopyCount(p), 1);
  // Every deleted project announces itself once.
  g_deleted = 0;
  SampleStoreHooks& hooks = sampleStoreHooks();
  const SampleStoreHooks saved = hooks;
  hooks.broadcastProjectEvent = [](ProjektInfo*, int event) { g_deleted += event == 2; };
  DeleteProjekt(p);
  hooks = saved;
  EXPECT_EQ(g_deleted, 2) << "the project and its undo copy";
}

uint32_t g_now = 0;
uint32_t fastClock() { return g_now += 1000; }

TEST_F(RangeCommands, ACancelMidwayKeepsThePartDoneAndUndoHoldsTheOld) {
  SetProgressClock(fastClock);
  std::vector<double> v(40000, 100.0);
  ProjektInfo* p = makeProject(values16(v));
  ui.cancelProgressAfter(2);
  ScaleAmplitudeCommand(p, 1);
  SetProgressClock(nullptr);
  const auto after = projectData(p).v;
  EXPECT_EQ(after.front(), 200);
  EXPECT_EQ(after.back(), 100);  // not reached
  EXPECT_EQ(KeepGoingFlag().load(), 1);
  ASSERT_EQ(RestoreWaveUndoCopy(p), 1);
  EXPECT_EQ(projectData(p).v, v);
}

TEST_F(RangeCommands, TheChecksRefuseWhatCannotBeProcessed) {
  ProjektInfo* p = makeProject(values16({1, 2}));
  EXPECT_EQ(CheckWaveProcessingAllowed(p, 0), 1);
  EXPECT_EQ(CheckWaveProcessingAllowed(nullptr, 1), 0);
  p->pi_Flags3 |= kPiReadOnlyFiles;
  EXPECT_EQ(CheckWaveProcessingAllowed(p, 0), 0);
  p->pi_Flags3 |= kPiMayReopen;
  EXPECT_EQ(CheckWaveProcessingAllowed(p, 0), 1);
  p->pi_Flags3 &= ~(kPiReadOnlyFiles | kPiMayReopen);
  p->pi_Flags |= 8;  // a MIDI project
  EXPECT_EQ(CheckWaveProcessingAllowed(p, 1), 0);
  NewProjektParams v;
  v.np_Kind = kProjektKindVip;
  v.np_Name = "Song.VIP";
  v.np_Folder = dir.path().c_str();
  ProjektInfo* vip = GlobalNewProjekt(&v);
  ASSERT_NE(vip, nullptr);
  EXPECT_EQ(CheckWaveProcessingAllowed(vip, 1), 0);
  EXPECT_EQ(shownTexts(), (std::vector<std::string>{LoadTextById(kTextReadOnlyProject),
                                                    LoadTextById(kTextMidiProject),
                                                    LoadTextById(kTextNeedsWaveProject)}));
  EXPECT_NE(shownTexts()[2].find("destruktiven Wave-Projekten"), std::string::npos);
}

TEST_F(RangeCommands, ReadOnlyFilesThatCannotBeReopenedStayUntouched) {
  ProjektInfo* p = makeProject(values16({1, 2, 3}));
  p->pi_Flags3 |= kPiReadOnlyFiles;  // without the reopen flag
  ScaleAmplitudeCommand(p, 1);
  EXPECT_EQ(projectData(p).v, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(WaveUndoCopyCount(p), 0);
  // With the reopen flag a RAM project has no file to reopen: it goes on and
  // the read-only bits are cleared.
  p->pi_Flags3 |= kPiMayReopen;
  ScaleAmplitudeCommand(p, 1);
  EXPECT_EQ(projectData(p).v, (std::vector<double>{2, 4, 6}));
  EXPECT_EQ(p->pi_Flags3 & kPiReadOnlyBits, 0u);
}

TEST_F(RangeCommands, MixingAndAveragingChannels) {
  ProjektInfo* a = makeProject(values16({100, -3, 32000, 7}));
  ProjektInfo* b = makeProject(values16({51, -4, 32000, -8}));
  AverageTrackIntoTrack(channel(b, 0), channel(a, 0), 0, a->pi_Length);
  EXPECT_EQ(projectData(a).v, (std::vector<double>{75, -4, 32000, -1}));
  // Only two of the ten elements fit; the sum is clipped.
  MixClipIntoTrack(channel(b, 0), channel(a, 0), 2, 2, 10);
  EXPECT_EQ(projectData(a).v, (std::vector<double>{75, -4, 32767, -9}));
  AddOffsetToTrack(channel(a, 0), 1, 2, -10.0f, 0, 1, 2, nullptr);  // elements 1 and 3
  EXPECT_EQ(projectData(a).v, (std::vector<double>{75, -14, 32767, -19}));
}

}  // namespace
