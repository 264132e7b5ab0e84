// MIDI bounce on arrangements made by GlobalNewProjekt: the block loop and
// what it renders, the commands that place the result, the guards of a
// bounce while playback runs, and a bounced range read back by midicsv
// against what playback sends for the same range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "MIDI/MidiBounce.h"
#include "MIDI/MidiEvents.h"
#include "MIDI/MidiPlayback.h"
#include "MIDI/MidiPortTables.h"
#include "MIDI/MidiTrackState.h"
#include "MIDI/SmfExport.h"
#include "core/Memory.h"
#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/WaveProjectInsert.h"
#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectChainRelease.h"
#include "arranger/model/ObjectStretch.h"
#include "arranger/model/TrackObjectCopy.h"
#include "project/RubberCurves.h"
#include "platform/midi/MidiEngine.h"
#include "platform/midi/MidiPorts.h"
#include "tests/MIDI/MidiImportFixture.h"
#include "tests/MIDI/MidiTestProject.h"

namespace {

constexpr int kRate = 44100;

struct SentEvent {
  uint32_t ms;
  uint32_t message;
};
std::mutex g_sentMutex;
std::vector<SentEvent> g_sent;

int captureJob(int count, int, const plat::MidiEngineEvent* events, int) {
  std::lock_guard lock(g_sentMutex);
  for (int i = 0; i < count; ++i)
    g_sent.push_back({plat::midiEventTimeMs(events[i]), events[i].message});
  return 0;
}

int g_renderedJobs = 0;
bool countJob(const PlayListEntry*, const SampleInfo*) {
  ++g_renderedJobs;
  return false;
}

uint32_t cc(int ch, int controller, int value) {
  return 0xB0u | uint32_t(ch) | uint32_t(controller) << 8 | uint32_t(value) << 16;
}

int64_t positionOf(const MidiEvent& e) { return std::llround(e.time * kRate); }

class MidiBounceTest : public MidiImportTest {
 protected:
  ProgramSettings saved;
  void SetUp() override {
    MidiImportTest::SetUp();
    saved = MainSettings;
    SetMidiDeviceNameSource(nullptr);
    plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
    ScanMidiDevicesAtStart();
    SetMidiJobStarterForTesting(captureJob);
    midiPlaybackServices() = MidiPlaybackServices{};
    midiBounceServices() = MidiBounceServices{};
    InstallMidiPlaybackClock();
    g_sent.clear();
    g_renderedJobs = 0;
  }
  void TearDown() override {
    SetMidiJobStarterForTesting(nullptr);
    midiPlaybackServices() = MidiPlaybackServices{};
    midiBounceServices() = MidiBounceServices{};
    MainSettings = saved;
    MidiImportTest::TearDown();
  }

  // A MIDI object of `length` samples at `at` on track index `track`, with
  // events at source sample positions.
  PlayListEntry* AddMidi(ProjektInfo* vip, int track, int64_t at, int64_t length,
                         const std::vector<std::pair<int64_t, uint32_t>>& events) {
    ProjektInfo* src = CreateMidiSourceProject(vip, static_cast<int32_t>(length), "Take");
    if (!src) return nullptr;
    SetMidiSourceFlag(src);
    MidiEventArray& a = src->midiEvents;
    if (!a.Resize(static_cast<int>(events.size()), 0)) return nullptr;
    for (size_t i = 0; i < events.size(); ++i)
      a.events[i] = NoteEvent(double(events[i].first) / kRate, events[i].second);
    src->pi_RangeInfo.ri_Left = 0;
    src->pi_RangeInfo.ri_Right = length;
    SysBase->sb_CurrentProjekt = src;
    PlayListEntry* o =
        InsertWaveProjectObject(vip, at, track, 0, 0, 0, "Take", 0, nullptr, 1, 0, 0);
    SysBase->sb_CurrentProjekt = nullptr;
    return o;
  }
  static std::vector<std::pair<int64_t, uint32_t>> Placed(const ProjektInfo* p) {
    std::vector<std::pair<int64_t, uint32_t>> out;
    for (const MidiEvent& e : Events(p)) out.emplace_back(positionOf(e), e.message);
    return out;
  }
};

using Placements = std::vector<std::pair<int64_t, uint32_t>>;

}  // namespace

TEST_F(MidiBounceTest, AnEmptyTrackGivesASourceWithNoEventsOverTheWholeSpan) {
  ProjektInfo* vip = NewVip(2);
  ASSERT_NE(vip, nullptr);
  ASSERT_EQ(vip->pi_SampleRate, kRate);
  ASSERT_NE(AddMidi(vip, 0, 0, 44100, {{100, NoteOn(0, 60, 90)}, {200, NoteOff(0, 60)}}), nullptr);
  ProjektInfo* bounced = BounceMidiRange(vip, 1, 1000, 51000);
  ASSERT_NE(bounced, nullptr);
  EXPECT_EQ(bounced->midiEvents.count, 0);
  EXPECT_EQ(bounced->pi_Length, 50000);
  EXPECT_STREQ(bounced->pi_Name, kMidiBounceSourceName);
  EXPECT_TRUE(HasMidiSourceFlag(bounced));
  // A wave project is no arrangement: nothing is made.
  EXPECT_EQ(BounceMidiRange(bounced, -1, 0, 100), nullptr);
}

// Blocks of 8000, 8000 and 4000 samples: one job per block, and events at
// the block edges land once each, at their places relative to the span.
TEST_F(MidiBounceTest, ASpanOf20000SamplesRendersInThreeBlocksWithEveryEdgeEventOnce) {
  ProjektInfo* vip = NewVip(1);
  ASSERT_NE(vip, nullptr);
  const Placements events = {{0, cc(0, 7, 1)},     {7999, cc(0, 7, 2)},  {8000, cc(0, 7, 3)},
                             {15999, cc(0, 7, 4)}, {16000, cc(0, 7, 5)}, {19999, cc(0, 7, 6)},
                             {20000, cc(0, 7, 7)}};
  ASSERT_NE(AddMidi(vip, 0, 1000, 30000, events), nullptr);
  midiPlaybackServices().objectMuted = countJob;
  ProjektInfo* bounced = BounceMidiRange(vip, 0, 1000, 21000);
  ASSERT_NE(bounced, nullptr);
  EXPECT_EQ(g_renderedJobs, 3);
  const Placements expected(events.begin(), events.end() - 1);
  EXPECT_EQ(Placed(bounced), expected);
  EXPECT_EQ(bounced->pi_Length, 20000);
}

TEST_F(MidiBounceTest, TheTracksProgramAndBankComeFirst) {
  ProjektInfo* vip = NewVip(1);
  ASSERT_NE(vip, nullptr);
  SampleInfo* t = GetVipTrack(vip, 0);
  t->si_Midi.program = 12;
  t->si_Midi.bankMsb = 1;
  t->si_Midi.bankLsb = 2;
  t->si_Midi.channel = 3;
  ASSERT_NE(AddMidi(vip, 0, 500, 10000, {{0, NoteOn(0, 60, 100)}, {900, NoteOff(0, 60)}}), nullptr);
  ProjektInfo* bounced = BounceMidiRange(vip, 0, 0, 10500);
  ASSERT_NE(bounced, nullptr);
  const Placements placed = Placed(bounced);
  ASSERT_GE(placed.size(), 5u);
  EXPECT_EQ(placed[0], std::make_pair(int64_t{0}, cc(3, 0, 1)));
  EXPECT_EQ(placed[1], std::make_pair(int64_t{0}, cc(3, 32, 2)));
  EXPECT_EQ(placed[2], std::make_pair(int64_t{0}, 0xC3u | 12u << 8));
  // The notes follow on the track's channel at their arrangement places.
  EXPECT_EQ(placed[3], std::make_pair(int64_t{500}, NoteOn(3, 60, 100)));
  EXPECT_EQ(placed[4].first, 1400);
  EXPECT_EQ(placed[4].second & 0xFFFF, NoteOff(3, 60) & 0xFFFF);
}

TEST_F(MidiBounceTest, TwoOverlappingObjectsMergeIntoOneObjectSortedByTime) {
  ProjektInfo* vip = NewVip(1);
  ASSERT_NE(vip, nullptr);
  PlayListEntry* a = AddMidi(vip, 0, 0, 20000,
                             {{1000, NoteOn(0, 60, 100)},
                              {3000, NoteOff(0, 60)},
                              {15000, NoteOn(0, 62, 100)},
                              {17000, NoteOff(0, 62)}});
  PlayListEntry* b = AddMidi(vip, 0, 10000, 20000,
                             {{0, NoteOn(1, 64, 90)}, {2000, NoteOff(1, 64)}, {9000, cc(1, 1, 5)}});
  ASSERT_TRUE(a && b);
  a->ple_Flags |= 1;
  b->ple_Flags |= 1;
  a->ple_FadeIn = 111;
  b->ple_FadeOut = 222;
  std::snprintf(a->ple_ShortName, sizeof a->ple_ShortName, "%s", "Verse");
  b->ple_Flags |= kObjectNotCutByPrevious;
  bool removedOpen = true;
  PlayListEntry* merged = MergeTrackMidiObjects(vip, &removedOpen, 0, nullptr, 0, 0);
  ASSERT_NE(merged, nullptr);
  EXPECT_FALSE(removedOpen);
  const std::vector<PlayListEntry*> objects = Objects(vip, 0);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0], merged);
  EXPECT_EQ(merged->ple_StartZeit, 0);
  EXPECT_EQ(merged->ple_EndZeit, 30000);
  EXPECT_STREQ(merged->ple_Name, "Verse");
  EXPECT_EQ(merged->ple_FadeIn, 111);
  EXPECT_EQ(merged->ple_FadeOut, 222);  // the last object's own
  const Placements placed = Placed(merged->ple_Project);
  const Placements expected = {{1000, NoteOn(0, 60, 100)},  {3000, NoteOff(0, 60, 0)},
                               {10000, NoteOn(1, 64, 90)},  {12000, NoteOff(1, 64, 0)},
                               {15000, NoteOn(0, 62, 100)}, {17000, NoteOff(0, 62, 0)},
                               {19000, cc(1, 1, 5)}};
  ASSERT_EQ(placed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(placed[i].first, expected[i].first) << "event " << i;
    EXPECT_EQ(placed[i].second & 0xFFFF, expected[i].second & 0xFFFF) << "event " << i;
  }
}

// replaceAll: one "MIDI Bounce" object at 0 with an undo step; the muted
// track's object stays out of the bounce, stays on its track and carries no
// mark afterwards, so a later bounce hears it once the track plays again.
TEST_F(MidiBounceTest, ReplaceAllLeavesOneObjectAndTheMutedTracksObjectsUnmarked) {
  ProjektInfo* vip = NewVip(2);
  ASSERT_NE(vip, nullptr);
  ASSERT_NE(AddMidi(vip, 0, 4410, 10000, {{0, NoteOn(0, 60, 100)}, {100, NoteOff(0, 60)}}),
            nullptr);
  ASSERT_NE(AddMidi(vip, 0, 30000, 10000, {{0, NoteOn(0, 62, 100)}, {100, NoteOff(0, 62)}}),
            nullptr);
  PlayListEntry* muted =
      AddMidi(vip, 1, 0, 10000, {{50, NoteOn(2, 70, 100)}, {60, NoteOff(2, 70)}});
  ASSERT_NE(muted, nullptr);
  GetVipTrack(vip, 1)->si_TrackFlags |= 0x1;
  vip->pi_CurrentTrack = 0;
  InstallArrangerModelServices();
  MainSettings.UndoFlags |= 1;
  const int undoBefore = vip->pi_UndoCount;

  ProjektInfo* result = BounceMidiToNewObject(vip, true);
  ASSERT_NE(result, nullptr);
  const std::vector<PlayListEntry*> objects = Objects(vip, 0);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_STREQ(objects[0]->ple_Name, kMidiBounceObjectName);
  EXPECT_EQ(objects[0]->ple_StartZeit, 0);
  EXPECT_EQ(objects[0]->ple_Project, result);
  EXPECT_EQ(objects[0]->ple_EndZeit, 40000);
  const Placements placed = Placed(result);
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_EQ(placed[0], std::make_pair(int64_t{4410}, NoteOn(0, 60, 100)));
  EXPECT_EQ(placed[2].first, 30000);
  ASSERT_EQ(vip->pi_UndoCount, undoBefore + 1);
  auto* step = reinterpret_cast<ProjektInfo*>(ListFirst(&vip->pi_UndoList));
  EXPECT_EQ(std::string(step->pi_UndoName).rfind(MidiBounceUndoText(), 0), 0u) << step->pi_UndoName;

  const std::vector<PlayListEntry*> mutedTrack = Objects(vip, 1);
  ASSERT_EQ(mutedTrack.size(), 1u);
  EXPECT_EQ(mutedTrack[0], muted);
  EXPECT_EQ(muted->ple_State & kObjectBounceExcluded, 0u);
  GetVipTrack(vip, 1)->si_TrackFlags &= ~0x1u;
  ProjektInfo* again = BounceMidiRange(vip, 1, 0, 10000);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->midiEvents.count, 2);
}

TEST_F(MidiBounceTest, OnlySelectedObjectsSoundInARangeBounceAndTheirMarksGoAfterwards) {
  ProjektInfo* vip = NewVip(1);
  ASSERT_NE(vip, nullptr);
  PlayListEntry* chosen =
      AddMidi(vip, 0, 0, 10000, {{10, NoteOn(0, 60, 100)}, {20, NoteOff(0, 60)}});
  PlayListEntry* other =
      AddMidi(vip, 0, 20000, 10000, {{10, NoteOn(0, 61, 100)}, {20, NoteOff(0, 61)}});
  ASSERT_TRUE(chosen && other);
  chosen->ple_Flags |= 1;
  vip->pi_RangeInfo.ri_Left = 0;
  vip->pi_RangeInfo.ri_Right = 40000;
  ProjektInfo* result = BounceMidiRangeToNewObject(vip, false, true);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->midiEvents.count, 2);
  EXPECT_EQ(result->midiEvents.events[0].message & 0xFFFF, NoteOn(0, 60, 0) & 0xFFFF);
  EXPECT_EQ(other->ple_State & kObjectBounceExcluded, 0u);
  // An empty range does nothing.
  vip->pi_RangeInfo.ri_Right = 0;
  EXPECT_EQ(BounceMidiRangeToNewObject(vip, true, false), nullptr);
  EXPECT_EQ(Objects(vip, 0).size(), 2u);
}

// An object that played at another factor is consolidated at arrangement
// time: its effect chain (with the tempo/pitch effect) and its curves go, and
// it plays at factor 1.0. At factor 1.0 they stay.
TEST_F(MidiBounceTest, ConsolidatingAtAnotherFactorResetsTheObjectsEffectsAndCurves) {
  SetObjectEffectsRelease(&ReleaseObjectAudioFX);
  struct Case {
    float factor;
    bool reset;
    Placements placed;
  };
  const Case cases[] = {
      {2.0f, true, {{2000, NoteOn(0, 60, 100)}, {8000, NoteOn(0, 64, 100)}}},
      {1.0f, false, {{4000, NoteOn(0, 60, 100)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    ProjektInfo* vip = NewVip(1);
    ASSERT_NE(vip, nullptr);
    PlayListEntry* o = AddMidi(vip, 0, 10000, 20000,
                               {{4000, NoteOn(0, 60, 100)},
                                {4100, NoteOff(0, 60)},
                                {16000, NoteOn(0, 64, 100)},
                                {16100, NoteOff(0, 64)}});
    ASSERT_NE(o, nullptr);
    // The object's 10000 samples play the source's first 10000 x factor.
    o->ple_EndZeit = 20000;
    o->ple_RateFactor = c.factor;
    o->ple_SourceEnd = o->ple_SourceStart + static_cast<int64_t>(10000 * c.factor);
    auto** chains = static_cast<IAudioEffect**>(std::calloc(1, sizeof(IAudioEffect*)));
    chains[0] = new CAudioEffChain(0, 3);
    o->ple_EffectChain = chains;
    o->ple_EffectCount = 1;
    ASSERT_NE(CreateObjectCurve(o, 0), nullptr);
    ConsolidateMidiObject(vip, GetVipTrack(vip, 0), o);
    EXPECT_FLOAT_EQ(o->ple_RateFactor, 1.0f);
    EXPECT_EQ(o->ple_SourceStart, 0);
    EXPECT_EQ(o->ple_SourceEnd, 10000);
    EXPECT_EQ(o->ple_EffectChain == nullptr, c.reset);
    EXPECT_EQ(o->ple_EffectCount, c.reset ? 0 : 1);
    EXPECT_EQ(FindObjectCurve(o, 0, 0) == nullptr, c.reset);
    Placements notesOn;
    for (const auto& e : Placed(o->ple_Project))
      if ((e.second & 0xF0) == 0x90 && ((e.second >> 16) & 0xFF)) notesOn.push_back(e);
    EXPECT_EQ(notesOn, c.placed);
    ReleaseObjectAudioFX(o);
  }
  SetObjectEffectsRelease(nullptr);
}

TEST_F(MidiBounceTest, AConsolidatedObjectStartsItsSourceAtZeroAndPlaysAtFactorOne) {
  ProjektInfo* vip = NewVip(1);
  ASSERT_NE(vip, nullptr);
  PlayListEntry* o = AddMidi(vip, 0, 10000, 30000,
                             {{5000, NoteOn(0, 60, 100)},
                              {6000, NoteOff(0, 60)},
                              {25000, NoteOn(0, 64, 100)},
                              {26000, NoteOff(0, 64)}});
  ASSERT_NE(o, nullptr);
  // The object plays the source's second half, recorded in this pass.
  o->ple_SourceStart = 20000;
  o->ple_SourceEnd = 30000;
  o->ple_EndZeit = 20000;
  o->ple_State |= kObjectRecordingTake | kObjectRecordedInPass;
  ProjektInfo* old = o->ple_Project;
  old->midiSourceNumber = 17;
  SampleInfo* t = GetVipTrack(vip, 0);
  ConsolidateMidiObject(vip, t, o);
  ASSERT_NE(o->ple_Project, old);
  EXPECT_EQ(o->ple_SourceStart, 0);
  EXPECT_EQ(o->ple_SourceEnd, 10000);
  EXPECT_FLOAT_EQ(o->ple_RateFactor, 1.0f);
  EXPECT_EQ(o->ple_State & kObjectRecordingTake, 0u);
  EXPECT_EQ(o->ple_Project->midiSourceNumber, 17);
  const Placements placed = Placed(o->ple_Project);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0], std::make_pair(int64_t{5000}, NoteOn(0, 64, 100)));
}

// The span goes in again as the import inserts: on a new track at the
// track's place, at the bar, named after the span's first object.
TEST_F(MidiBounceTest, ReinsertingTheSelectedSpanInsertsItAsTheImportDoes) {
  ProjektInfo* vip = NewVip(1);
  ASSERT_NE(vip, nullptr);
  PlayListEntry* a = AddMidi(vip, 0, 1000, 4000, {{0, NoteOn(0, 60, 100)}, {500, NoteOff(0, 60)}});
  PlayListEntry* b = AddMidi(vip, 0, 8000, 4000, {{0, NoteOn(0, 62, 100)}, {500, NoteOff(0, 62)}});
  ASSERT_TRUE(a && b);
  a->ple_Flags |= 1;
  b->ple_Flags |= 1;
  std::snprintf(a->ple_ShortName, sizeof a->ple_ShortName, "%s", "Chorus");
  EXPECT_EQ(ReinsertSelectedMidiPerTrack(vip), 0);
  const std::vector<PlayListEntry*> inserted = Objects(vip, 0);
  ASSERT_EQ(inserted.size(), 1u);
  PlayListEntry* o = inserted[0];
  EXPECT_EQ(o->ple_StartZeit, 0);
  EXPECT_EQ(o->ple_EndZeit - o->ple_StartZeit, 11000);
  ASSERT_NE(o->ple_Project, nullptr);
  EXPECT_EQ(std::string(o->ple_Name).rfind("Chorus", 0), 0u) << o->ple_Name;
  const Placements placed = Placed(o->ple_Project);
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_EQ(placed[0].first, 0);
  EXPECT_EQ(placed[2].first, 7000);
  // The span's own objects stay on their track, now the next one.
  EXPECT_EQ(Objects(vip, 1), (std::vector<PlayListEntry*>{a, b}));
}

// While playback runs: the bounce leaves the running playback's state as
// it was. The note that sounds keeps sounding (no note-off goes out while
// the bounce renders it), and playback ends it at its own time afterwards.
TEST_F(MidiBounceTest, ABounceWhilePlaybackRunsLeavesTheSoundingNotesAlone) {
  ProjektInfo* vip = NewVip(1);
  ASSERT_NE(vip, nullptr);
  SampleInfo* t = GetVipTrack(vip, 0);
  t->si_MidiOutDevice = 0;
  PlayListEntry* o =
      AddMidi(vip, 0, 0, 44100, {{100, NoteOn(0, 60, 100)}, {30000, NoteOff(0, 60)}});
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(PrepareMidiPlayback(vip, 0), 1);
  t->si_Midi.portOpen = 1;
  SetMidiWindowStart(nullptr, 0);
  for (int b = 0; b < 8; ++b) {
    PlayMidiObjectBlock(vip, nullptr, o, t, 512, nullptr);
    AdvanceMidiWindow(vip, 512);
  }
  auto* state = static_cast<MidiTrackState*>(t->si_Midi.state);
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(state->noteCount[0][60].load(), 1);
  ObjectMidiMap* map = o->ple_MidiMap;
  const uint8_t mapFlags = map->mapFlags;
  const int32_t chase = t->si_Midi.chasePosition;
  g_sent.clear();

  midiBounceServices().playbackRunning = [] { return true; };
  ProjektInfo* bounced = BounceMidiRange(vip, 0, 0, 44100);
  ASSERT_NE(bounced, nullptr);
  EXPECT_EQ(bounced->midiEvents.count, 2);
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(t->si_Midi.state, state);
  EXPECT_EQ(state->noteCount[0][60].load(), 1);
  EXPECT_EQ(o->ple_MidiMap, map);
  EXPECT_EQ(map->mapFlags, mapFlags);
  EXPECT_EQ(t->si_Midi.chasePosition, chase);

  // Playback goes on and ends the note at its place, once.
  for (int b = 8; b < 64; ++b) {
    PlayMidiObjectBlock(vip, nullptr, o, t, 512, nullptr);
    AdvanceMidiWindow(vip, 512);
  }
  int offs = 0, ons = 0;
  for (const SentEvent& e : g_sent) {
    if ((e.message & 0xFFFF) == (NoteOff(0, 60) & 0xFFFF)) ++offs;
    if ((e.message & 0xFF) == 0x90 && ((e.message >> 16) & 0x7F)) ++ons;
  }
  EXPECT_EQ(offs, 1);
  EXPECT_EQ(ons, 0);
  StopMidiPlayback(vip);
}

// A bounced range written as a Standard MIDI File holds, for midicsv,
// exactly the events that playback sends for that range.
TEST_F(MidiBounceTest, ABouncedRangeExportedReadsInMidicsvAsPlaybackSentIt) {
  TESTKIT_REQUIRE_TOOL("midicsv");
  ProjektInfo* vip = NewVip(2);
  ASSERT_NE(vip, nullptr);
  SampleInfo* t0 = GetVipTrack(vip, 0);
  SampleInfo* t1 = GetVipTrack(vip, 1);
  t0->si_MidiOutDevice = 0;
  t1->si_MidiOutDevice = 0;
  t1->si_Midi.transpose = 12;  // playback's mapping belongs to the bounce too
  PlayListEntry* a = AddMidi(vip, 0, 0, 88200,
                             {{0, NoteOn(0, 60, 100)},
                              {11025, NoteOff(0, 60)},
                              {22050, cc(0, 10, 40)},
                              {44100, NoteOn(0, 67, 80)},
                              {55125, NoteOff(0, 67)}});
  PlayListEntry* b =
      AddMidi(vip, 1, 22050, 44100, {{0, NoteOn(1, 48, 70)}, {22050, NoteOff(1, 48)}});
  ASSERT_TRUE(a && b);

  // Playback of the range, as the engine drives it: its jobs are captured
  // where they leave for the MIDI engine.
  ASSERT_EQ(PrepareMidiPlayback(vip, 0), 1);
  t0->si_Midi.portOpen = t1->si_Midi.portOpen = 1;
  ASSERT_TRUE(StartMidiClock(vip));
  const double clock0 = midiPlayState().clockMs;
  SetMidiWindowStart(nullptr, 0);
  for (int64_t at = 0; at < 88200; at += 441) {
    PlayMidiObjectBlock(vip, nullptr, a, t0, 441, nullptr);
    PlayMidiObjectBlock(vip, nullptr, b, t1, 441, nullptr);
    AdvanceMidiWindow(vip, 441);
  }
  StopMidiPlayback(vip);
  std::vector<std::pair<long, uint32_t>> played;
  for (const SentEvent& e : g_sent)
    if ((e.message & 0xF0) >= 0x80 && (e.message & 0xF0) < 0xF0)
      played.emplace_back(std::lround(e.ms - clock0), e.message & 0xFFFFFF);

  ProjektInfo* bounced = BounceMidiRange(vip, -1, 0, 88200);
  ASSERT_NE(bounced, nullptr);
  bounced->pi_TicksPerQuarter = 500;  // 120 BPM: one tick per millisecond
  const auto path = dir / "bounce.mid";
  ASSERT_EQ(WriteMidiFile(path.c_str(), nullptr, bounced, false, 0, 0), 1);
  std::vector<std::pair<long, uint32_t>> read;
  for (const auto& r : MidiCsvRows(path)) {
    if (r.size() < 6) continue;
    const long tick = std::stol(r[1]);
    const uint32_t ch = uint32_t(std::stoul(r[3]));
    if (r[2] == "Note_on_c")
      read.emplace_back(
          tick, 0x90u | ch | uint32_t(std::stoul(r[4])) << 8 | uint32_t(std::stoul(r[5])) << 16);
    else if (r[2] == "Note_off_c")
      read.emplace_back(
          tick, 0x80u | ch | uint32_t(std::stoul(r[4])) << 8 | uint32_t(std::stoul(r[5])) << 16);
    else if (r[2] == "Control_c")
      read.emplace_back(tick, cc(int(ch), std::stoi(r[4]), std::stoi(r[5])));
  }
  auto byTime = [](auto& v) {
    std::stable_sort(v.begin(), v.end(), [](auto& x, auto& y) { return x.first < y.first; });
  };
  byTime(played);
  byTime(read);
  EXPECT_EQ(read, played);
  EXPECT_EQ(read.size(), 7u);
}

// A destination that cannot be made: every command answers null and the
// arrangement keeps all it had.
TEST_F(MidiBounceTest, WithoutADestinationNothingOfTheArrangementChanges) {
  ProjektInfo* vip = NewVip(1);
  ASSERT_NE(vip, nullptr);
  PlayListEntry* o = AddMidi(vip, 0, 0, 10000, {{10, NoteOn(0, 60, 100)}, {20, NoteOff(0, 60)}});
  ASSERT_NE(o, nullptr);
  o->ple_Flags |= 1;
  ProjektInfo* source = o->ple_Project;
  midiFileServices().newProject = [](NewProjektParams*) -> ProjektInfo* { return nullptr; };
  EXPECT_EQ(BounceMidiRange(vip, -1, 0, 10000), nullptr);
  EXPECT_EQ(BounceMidiToNewObject(vip, true), nullptr);
  bool removed = false;
  EXPECT_EQ(MergeTrackMidiObjects(vip, &removed, 0, nullptr, 0, 0), nullptr);
  RebounceMidiObject(vip, GetVipTrack(vip, 0), o);
  EXPECT_EQ(Objects(vip, 0), std::vector<PlayListEntry*>{o});
  EXPECT_EQ(o->ple_Project, source);
  EXPECT_EQ(source->midiEvents.count, 2);
  EXPECT_EQ(o->ple_State & kObjectBounceExcluded, 0u);
  // An arrangement without tracks bounces to an empty source.
  midiFileServices().newProject = nullptr;
  ProjektInfo* empty = NewVip(0);
  ASSERT_NE(empty, nullptr);
  ProjektInfo* none = BounceMidiToNewObject(empty, false);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->midiEvents.count, 0);
}

// Mode 1: from the object that holds `from` to the later of `to` and the
// end of the first object in the span; the objects inside go, the one
// reaching beyond stays.
TEST_F(MidiBounceTest, MergingASpanKeepsTheObjectsBeyondIt) {
  ProjektInfo* vip = NewVip(1);
  ASSERT_NE(vip, nullptr);
  PlayListEntry* a = AddMidi(vip, 0, 0, 10000, {{100, NoteOn(0, 60, 100)}, {200, NoteOff(0, 60)}});
  PlayListEntry* b =
      AddMidi(vip, 0, 12000, 4000, {{100, NoteOn(0, 62, 100)}, {200, NoteOff(0, 62)}});
  PlayListEntry* c =
      AddMidi(vip, 0, 30000, 20000, {{100, NoteOn(0, 64, 100)}, {200, NoteOff(0, 64)}});
  ASSERT_TRUE(a && b && c);
  a->ple_FadeOut = 77;
  ObjectMidiMap* map = GetObjectMidiMap(a, 1);
  map->transpose[0] = 2;
  map->editValue[0] = 9;
  PlayListEntry* merged = MergeTrackMidiObjects(vip, nullptr, 1, nullptr, 5000, 20000);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->ple_StartZeit, 0);
  EXPECT_EQ(merged->ple_EndZeit, 20000);
  EXPECT_EQ(merged->ple_FadeOut, 0);
  EXPECT_EQ(Objects(vip, 0), (std::vector<PlayListEntry*>{merged, c}));
  const Placements placed = Placed(merged->ple_Project);
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_EQ(placed[2].first, 12100);
  // The first object's transposition is in the events, once.
  EXPECT_EQ(placed[0].second & 0xFFFF, NoteOn(0, 62, 0) & 0xFFFF);
  ASSERT_NE(merged->ple_MidiMap, nullptr);
  EXPECT_EQ(merged->ple_MidiMap->transpose[0], 0);
  EXPECT_EQ(merged->ple_MidiMap->editValue[0], 9);
}

// A span that ends inside a note: without playback nothing the bounce
// counted stays behind for a later release to send.
TEST_F(MidiBounceTest, ABounceWithoutPlaybackLeavesNoNoteToRelease) {
  ProjektInfo* vip = NewVip(1);
  ASSERT_NE(vip, nullptr);
  ASSERT_NE(AddMidi(vip, 0, 0, 20000, {{100, NoteOn(0, 60, 100)}, {15000, NoteOff(0, 60)}}),
            nullptr);
  ASSERT_NE(BounceMidiRange(vip, 0, 0, 5000), nullptr);
  auto* state = static_cast<MidiTrackState*>(GetVipTrack(vip, 0)->si_Midi.state);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->noteCount[0][60].load(), 0);
}

namespace {
// The heap refuses the bounce's event store (blocks of 1024 events) only.
void* refuseEventStore(size_t bytes) {
  const size_t store = 1024 * sizeof(MidiEvent);
  if (bytes >= store && bytes < store + 4096) return nullptr;
  return std::malloc(bytes);
}
std::string g_report;
}  // namespace

// Events that cannot be stored are counted, and the count is reported
// after the bounce; the bounce itself goes on.
TEST_F(MidiBounceTest, EventsThatCannotBeStoredAreCountedAndReported) {
  ProjektInfo* vip = NewVip(1);
  ASSERT_NE(vip, nullptr);
  Placements events;
  for (int i = 0; i < 5; ++i) {
    events.push_back({1000 * i, NoteOn(0, 60 + i, 100)});
    events.push_back({1000 * i + 500, NoteOff(0, 60 + i)});
  }
  ASSERT_NE(AddMidi(vip, 0, 0, 10000, events), nullptr);
  g_report.clear();
  midiBounceServices().report = [](const char* text) { g_report = text; };
  SetHeapAllocForTesting(refuseEventStore);
  ProjektInfo* result = BounceMidiToNewObject(vip, false);
  SetHeapAllocForTesting(nullptr);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->midiEvents.count, 0);
  EXPECT_EQ(LastMidiBounceDropped(), 10);
  EXPECT_NE(g_report.find("10 event"), std::string::npos) << g_report;
  // With memory the same bounce keeps them all and says nothing.
  g_report.clear();
  ProjektInfo* again = BounceMidiToNewObject(vip, false);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->midiEvents.count, 10);
  EXPECT_EQ(LastMidiBounceDropped(), 0);
  EXPECT_TRUE(g_report.empty());
}
