// The tempo map: lookups, the recomputation, conversions through ramps,
// objects and MIDI events that follow a change, and the snapshots that
// other threads read while the map is recomputed.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "MIDI/Midi1.h"
#include "MIDI/MidiHooks.h"
#include "MIDI/MidiEvents.h"
#include "MIDI/TempoMap.h"
#include "arranger/model/MarkerEntries.h"
#include "core/MusicalTimeHook.h"
#include "core/Settings.h"
#include "project/MarkerLists.h"
#include "tests/MIDI/MidiTestProject.h"

namespace {

constexpr int64_t kSecond = 44100;

MarkerListEntry* AddTempo(ProjektInfo* p, int64_t position, double bpm, uint32_t mode = 0) {
  MarkerListEntry* m = InsertTempoMarker(p, position, 0, bpm);
  EXPECT_NE(m, nullptr);
  if (m) m->mle_TempoFlags |= mode;
  return m;
}

double Quarters(ProjektInfo* p, double samples) {
  return SamplesToMusicalTime(p, samples, nullptr, kMusicalQuarters, 0);
}

}  // namespace

TEST(TempoMap, WithoutMarkersEveryLookupGivesTheProjectTempo) {
  MidiVip v;
  v.vip->pi_Tempo = 97.0;
  MarkerListEntry* base = BaseTempo(v.vip);
  for (const int64_t position : {int64_t{-5}, int64_t{0}, int64_t{1}, 1000 * kSecond}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(TempoMarkerAt(v.vip, position), base);
    EXPECT_DOUBLE_EQ(TempoAt(v.vip, position, nullptr), 97.0);
  }
  EXPECT_DOUBLE_EQ(Quarters(v.vip, 60 * kSecond), 97.0);
  EXPECT_DOUBLE_EQ(SamplesToMusicalTime(v.vip, 60 * kSecond, nullptr, 0, 0), 97.0 / 4);

  // Markers of a map that is switched off change nothing either.
  AddTempo(v.vip, kSecond, 150.0);
  v.vip->pi_TempoFlags |= kTempoMapOff;
  TempoRecalcMap(v.vip, 0, nullptr);
  EXPECT_DOUBLE_EQ(TempoAt(v.vip, 2 * kSecond, nullptr), 97.0);
  EXPECT_EQ(FindNextTempoMarker(v.vip, 0, nullptr), nullptr);
}

TEST(TempoMap, AMarkerIsInForceFromOneSampleAfterItsPosition) {
  MidiVip v;
  MarkerListEntry* m = AddTempo(v.vip, kSecond, 140.0);
  TempoRecalcMap(v.vip, 0, nullptr);
  EXPECT_EQ(BaseTempo(v.vip)->mle_NextTempoPosition, kSecond);
  EXPECT_EQ(TempoMarkerAt(v.vip, kSecond), BaseTempo(v.vip));
  EXPECT_EQ(TempoMarkerAt(v.vip, kSecond + 1), m);
  EXPECT_DOUBLE_EQ(TempoAt(v.vip, kSecond, nullptr), 120.0);
  EXPECT_DOUBLE_EQ(TempoAt(v.vip, kSecond + 1, nullptr), 140.0);
  EXPECT_DOUBLE_EQ(m->mle_QuarterPosition, 2.0);
  EXPECT_DOUBLE_EQ(m->mle_BarPosition, 0.5);
  EXPECT_EQ(FindNextTempoMarker(v.vip, 0, nullptr), m);
  EXPECT_EQ(FindNextTempoMarker(v.vip, kSecond + 1, nullptr), nullptr);
  // Moving it past no other marker is allowed.
  EXPECT_TRUE(CanMoveTempoMarker(v.vip, m, 5 * kSecond));
  MarkerListEntry* later = AddTempo(v.vip, 3 * kSecond, 90.0);
  TempoRecalcMap(v.vip, 0, nullptr);
  EXPECT_FALSE(CanMoveTempoMarker(v.vip, m, 3 * kSecond));
  EXPECT_FALSE(CanMoveTempoMarker(v.vip, later, kSecond / 2));
  // Two beats at 120, then 4 s at 140: the hint walk agrees with the full one.
  MarkerListEntry* hint = BaseTempo(v.vip);
  for (int64_t s = 0; s < 5 * kSecond; s += 12345) {
    EXPECT_EQ(FindTempoMarkerFrom(v.vip, s, hint, 1000), TempoMarkerAt(v.vip, s)) << s;
    hint = TempoMarkerAt(v.vip, s);
  }
}

TEST(TempoMap, ARampFrom120To140Over10SecondsHasSlope2AndConvertsBackWithinHalfASample) {
  MidiVip v;
  AddTempo(v.vip, 10 * kSecond, 140.0, kTempoInterpolate);
  TempoRecalcMap(v.vip, 0, nullptr);
  MarkerListEntry* base = BaseTempo(v.vip);
  EXPECT_NEAR(base->mle_TempoSlope, 2.0, 1e-12);
  EXPECT_NEAR(TempoAt(v.vip, 5 * kSecond, nullptr), 130.0, 1e-9);
  // (120 * 10 + 2 * 10 * 10 / 2) / 60 quarters up to the marker.
  EXPECT_NEAR(Quarters(v.vip, 10 * kSecond), 1300.0 / 60, 1e-9);
  EXPECT_NEAR(TempoMarkerAt(v.vip, 11 * kSecond)->mle_QuarterPosition, 1300.0 / 60, 1e-9);

  MarkerListEntry* hint = nullptr;
  double worst = 0;
  for (double s = -1000; s < 20 * kSecond; s += 7919.5) {
    const double q = SamplesToMusicalTime(v.vip, s, &hint, kMusicalQuarters | kMusicalFromHint, 0);
    const double back = MusicalTimeToSamples(v.vip, q, nullptr, kMusicalQuarters);
    worst = std::max(worst, std::fabs(back - s));
    const double bars = SamplesToMusicalTime(v.vip, s, nullptr, 0, 0);
    worst = std::max(worst, std::fabs(MusicalTimeToSamples(v.vip, bars, nullptr, 0) - s));
  }
  EXPECT_LT(worst, 0.5);
}

TEST(TempoMap, ABarLockedMarkerOnThePreviousOneIsDisabledUntilItMovesAway) {
  MidiVip v;
  MarkerListEntry* a = AddTempo(v.vip, 2 * kSecond, 120.0);
  MarkerListEntry* b = InsertTempoMarker(v.vip, 4 * kSecond, 0x10, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_DOUBLE_EQ(b->mle_BarPosition, 2.0);
  MarkerListEntry* user = AddTempo(v.vip, 8 * kSecond, 100.0, kTempoBypassed);
  TempoRecalcMap(v.vip, 0, nullptr);
  EXPECT_TRUE(IsEnabledTempoMarker(b));
  EXPECT_EQ(TempoMarkerAt(v.vip, 5 * kSecond), b);

  b->mle_Start = a->mle_Start;
  TempoRecalcMap(v.vip, 0, nullptr);
  EXPECT_FALSE(IsEnabledTempoMarker(b));
  EXPECT_EQ(TempoMarkerAt(v.vip, 5 * kSecond), a);

  b->mle_Start = 3 * kSecond;  // bar 2 now comes after 3 s: a faster ramp
  TempoRecalcMap(v.vip, 0, nullptr);
  EXPECT_TRUE(IsEnabledTempoMarker(b));
  EXPECT_EQ(TempoMarkerAt(v.vip, 5 * kSecond), b);
  EXPECT_DOUBLE_EQ(b->mle_BarPosition, 2.0);
  // Bar 1 to bar 2 in one second after a plain marker: a ramp from 120 to
  // 360 BPM (a mean of 240) reaches it.
  EXPECT_NEAR(Quarters(v.vip, 3 * kSecond), 8.0, 1e-9);
  EXPECT_NEAR(b->mle_Tempo, 360.0, 1e-9);
  EXPECT_NEAR(a->mle_TempoSlope, 240.0, 1e-9);
  // The marker the user switched off stays off.
  EXPECT_FALSE(IsEnabledTempoMarker(user));
  EXPECT_EQ(TempoMarkerAt(v.vip, 9 * kSecond), b);
}

TEST(TempoMap, AReTimingMarkerKeepsMidiEventsAtTheirQuarterPositions) {
  ResetMainSettings();
  MidiVip v;
  MidiSource source;
  source.set({NoteEvent(1.0, NoteOn(0, 60, 100)), NoteEvent(2.0, NoteOff(0, 60)),
              NoteEvent(3.0, NoteOn(0, 62, 100))});
  PlayListEntry* o = v.add(0, source.p, kSecond, 11 * kSecond);
  double origin = 0;
  TempoStoreObjectMusicalPositions(v.vip, o, 0, &origin, nullptr);
  EXPECT_DOUBLE_EQ(origin, 2.0);
  MarkerListEntry* hint = nullptr;
  for (int i = 0; i < source.p->midiEvents.count; ++i) {
    MidiEvent& e = source.p->midiEvents.events[i];
    SetMidiEventTime(v.vip, o, &e, e.time, kMidiTimeSeconds, &hint, &origin);
  }
  EXPECT_DOUBLE_EQ(source.p->midiEvents.events[2].quarterPos, 6.0);

  // 60 BPM from the object's start on: its events take twice as long.
  ASSERT_NE(InsertTempoMarker(v.vip, kSecond, 0x200 | 1, 60.0), nullptr);
  const std::vector<MidiEvent> e = source.events();
  const double quarters[] = {2.0, 4.0, 6.0};
  for (size_t i = 0; i < e.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(e[i].quarterPos, quarters[i]);
    EXPECT_NEAR(e[i].time, 2.0 * (static_cast<double>(i) + 1), 1e-6);
  }
  EXPECT_EQ(e[2].seconds, 6);
  EXPECT_EQ(o->ple_StartZeit, kSecond);
  EXPECT_EQ(o->ple_EndZeit, 21 * kSecond);  // 20 quarters at 60 BPM
}

TEST(TempoSnapshots, AReaderSeesOnlyWholeMapsWhileTheMapIsRecomputed) {
  MidiVip v;
  MarkerListEntry* first = AddTempo(v.vip, 10000, 100.0);
  TempoRecalcMap(v.vip, 0, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0}, torn{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const TempoSnapshot* s = AcquireTempoSnapshot(1);
      if (s) {
        const double tempo = SnapshotTempoAt(s, 15000);
        // One marker at 100 BPM, or two at 150 and 200 BPM: never a mix.
        const bool whole = (s->count == 2 && s->records[1].mle_Tempo == 100.0 && tempo == 100.0) ||
                           (s->count == 3 && s->records[1].mle_Tempo == 150.0 &&
                            s->records[2].mle_Tempo == 200.0 && tempo == 150.0 &&
                            SnapshotTempoAt(s, 25000) == 200.0);
        if (!whole) torn.fetch_add(1);
        reads.fetch_add(1);
      }
      ReleaseTempoSnapshot(1);
    }
  });
  MarkerListEntry* second = nullptr;
  for (int round = 0; round < 400; ++round) {
    if (round % 2 == 0) {
      first->mle_Tempo = 150.0;
      second = AddTempo(v.vip, 20000, 200.0);
    } else {
      first->mle_Tempo = 100.0;
      ListRemove(&second->mle_Node, &v.vip->pi_MarkerCount[0], -2);
      FreeMarkerListEntry(second);
    }
    TempoRecalcMap(v.vip, 0, nullptr);
    if (round % 50 == 0) std::this_thread::yield();
  }
  while (reads.load() < 1000) std::this_thread::yield();
  stop.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GE(reads.load(), 1000);
  FreeTempoSnapshots();
}

TEST(TempoMap, AMarkerBelowOneBeatPerMinuteIsDisabledAndTheMapStaysUsable) {
  MidiVip v;
  MarkerListEntry* slow = AddTempo(v.vip, kSecond, 0.5);
  TempoRecalcMap(v.vip, 0, nullptr);
  EXPECT_FALSE(IsEnabledTempoMarker(slow));
  EXPECT_DOUBLE_EQ(TempoAt(v.vip, 2 * kSecond, nullptr), 120.0);
  EXPECT_DOUBLE_EQ(Quarters(v.vip, 3 * kSecond), 6.0);
  slow->mle_Tempo = 60.0;  // mended: in force again at the next recomputation
  TempoRecalcMap(v.vip, 0, nullptr);
  EXPECT_TRUE(IsEnabledTempoMarker(slow));
  EXPECT_DOUBLE_EQ(TempoAt(v.vip, 2 * kSecond, nullptr), 60.0);
}

TEST(TempoMap, TheStartUpHooksConvertThroughTheMap) {
  InstallMidiHooks();
  MidiVip v;
  AddTempo(v.vip, kSecond, 60.0);
  RecalcTempoMap(v.vip, 0, nullptr);  // the marker list's call
  EXPECT_EQ(FindTempoMarkerAt(v.vip, 2 * kSecond), TempoMarkerAt(v.vip, 2 * kSecond));
  ASSERT_NE(musicalTimeHook(), nullptr);
  EXPECT_DOUBLE_EQ(
      musicalTimeHook()->SamplesToMusicalTime(v.vip, 2 * kSecond, kMusicalTimeQuarterNotes), 3.0);
  EXPECT_DOUBLE_EQ(musicalTimeHook()->MusicalTimeToSamples(v.vip, 3.0, kMusicalTimeQuarterNotes),
                   2.0 * kSecond);
  markerServiceHooks() = MarkerServiceHooks{};
  setMusicalTimeHook(nullptr);
}
