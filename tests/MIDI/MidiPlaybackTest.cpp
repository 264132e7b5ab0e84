// MIDI playback of virtual projects block by block: the chase and start
// state, loops, jumps, overlaps, the recording guard, the job core's
// mapping, scaling, quantisation and job sizes, the stop's drain waits and
// the MIDI wave project's play. The block loop is driven here as the audio
// engine drives it (window start, one call per object, window advance);
// the jobs are read where they leave for the MIDI engine, with their ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstring>
#include <mutex>
#include <vector>

#include "MIDI/DrumMaps.h"
#include "MIDI/MidiClock.h"
#include "MIDI/MidiEvents.h"
#include "MIDI/MidiJobCore.h"
#include "MIDI/MidiPlayback.h"
#include "MIDI/MidiPortTables.h"
#include "MIDI/MidiTrackState.h"
#include "core/MidiRecords.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "platform/midi/MidiEngine.h"
#include "platform/midi/MidiIn.h"
#include "platform/midi/MidiPorts.h"
#include "tests/MIDI/MidiTestProject.h"

namespace {

constexpr int kRate = 44100;
constexpr int64_t at(double seconds) { return static_cast<int64_t>(seconds * kRate); }

struct Sent {
  uint32_t ms;
  uint32_t message;
};
struct Job {
  int port;
  std::vector<Sent> events;
};
std::mutex g_mutex;
std::vector<Job> g_jobs;
int g_jobResult = 0;
std::vector<int> g_sleeps;

int captureJob(int count, int, const plat::MidiEngineEvent* events, int port) {
  std::lock_guard lock(g_mutex);
  Job job{port, {}};
  for (int i = 0; i < count; ++i)
    job.events.push_back({plat::midiEventTimeMs(events[i]), events[i].message});
  g_jobs.push_back(std::move(job));
  return g_jobResult;
}
void recordSleep(int ms) { g_sleeps.push_back(ms); }

uint32_t cc(int ch, int controller, int value) {
  return 0xB0u | ch | uint32_t(controller) << 8 | uint32_t(value) << 16;
}
uint32_t program(int ch, int p) { return 0xC0u | ch | uint32_t(p) << 8; }

class MidiPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMidiDeviceNameSource(nullptr);
    plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
    ScanMidiDevicesAtStart();
    ASSERT_EQ(plat::findMidiOutDevice(plat::kLoopbackOutName), 0);
    SetMidiJobStarterForTesting(captureJob);
    SetMidiStopSleepForTesting(recordSleep);
    midiPlaybackServices() = MidiPlaybackServices{};
    InstallMidiPlaybackClock();
    g_jobs.clear();
    g_sleeps.clear();
    g_jobResult = 0;
    saved = MainSettings;
    SetMidiSourceFlag(source.p);
    track = vip.tracks[0];
    track->si_MidiOutDevice = 0;
  }
  void TearDown() override {
    StopMidiPlayback(vip.vip);
    SetMidiJobStarterForTesting(nullptr);
    SetMidiStopSleepForTesting(nullptr);
    midiPlaybackServices() = MidiPlaybackServices{};
    midiPlayClock() = MidiPlayClock{};
    MainSettings = saved;
    EXPECT_EQ(plat::midiEngine().deviceUsers(0), 0);  // the stop closed what playback opened
  }

  PlayListEntry* object(double start, double end, double sourceStart = 0, int trackIndex = 0,
                        MidiSource* src = nullptr) {
    return vip.add(trackIndex, (src ? src : &source)->p, at(start), at(end), at(sourceStart));
  }
  // Prepares from `from` seconds and clears what preparation sent.
  void prepare(double from) {
    vip.vip->pi_RangeInfo.ri_Left = at(from);
    ASSERT_EQ(PrepareMidiPlayback(vip.vip, 0), 1);
    ASSERT_TRUE(midiPlayState().midiRunning);
    ASSERT_EQ(midiPlayState().windowStart, at(from));
    g_jobs.clear();
  }
  // Renders blocks of `frames` as the arrangement renderer does.
  void play(int blocks, int frames, MidiPlayUnit* unit = nullptr) {
    for (int b = 0; b < blocks; ++b) {
      for (SampleInfo* t : vip.tracks)
        for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n))
          PlayMidiObjectBlock(vip.vip, unit, reinterpret_cast<PlayListEntry*>(n), t, frames,
                              nullptr);
      AdvanceMidiWindow(vip.vip, frames);
    }
  }
  std::vector<Sent> sent() const {
    std::vector<Sent> all;
    for (const Job& j : g_jobs) all.insert(all.end(), j.events.begin(), j.events.end());
    return all;
  }
  std::vector<uint32_t> messages() const {
    std::vector<uint32_t> m;
    for (const Sent& s : sent()) m.push_back(s.message);
    return m;
  }

  MidiVip vip{2};
  MidiSource source;
  SampleInfo* track = nullptr;
  ProgramSettings saved;
};

TEST_F(MidiPlayback, StartMidSongSendsTheChasedStateFirstAtTheJobStart) {
  MainSettings.MidiFlags |= 0x4;  // held notes too
  source.set({NoteEvent(1.0, cc(0, 0, 3)), NoteEvent(1.0, cc(0, 32, 4)),
              NoteEvent(1.5, program(0, 9)), NoteEvent(2.0, cc(0, 7, 80)),
              NoteEvent(3.0, 0xE0u | 0x05u << 8 | 0x40u << 16), NoteEvent(3.0, 0xD0u | 70u << 8),
              NoteEvent(4.0, cc(0, 10, 20)), NoteEvent(5.0, NoteOn(0, 60, 90)),
              NoteEvent(6.0, NoteOn(0, 61, 90)), NoteEvent(6.5, NoteOff(0, 61)),
              NoteEvent(11.0, NoteOn(0, 62, 90))});
  object(0, 20);
  prepare(10.0);
  play(1, at(2.0));
  const std::vector<uint32_t> want = {
      cc(0, 0, 3),      cc(0, 32, 4), program(0, 9), 0xE0u | 0x05u << 8 | 0x40u << 16,
      0xD0u | 70u << 8, cc(0, 7, 80), cc(0, 10, 20), NoteOn(0, 60, 90),
      NoteOn(0, 62, 90)};
  const std::vector<Sent> got = sent();
  ASSERT_EQ(messages(), want);
  for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].ms, 0u) << i;
  EXPECT_EQ(got.back().ms, 1000u);  // 11 s, one second after the start at 10 s
}

TEST_F(MidiPlayback, ChaseKeepsTheLatestValueAndScalesDrumVelocities) {
  MainSettings.MidiFlags |= 0x4;
  MidiSource later;
  SetMidiSourceFlag(later.p);
  DrumMap* drums = CreateDrumMap(vip.vip);
  ASSERT_NE(drums, nullptr);
  drums->entries[36]->velocityFactor = 0.5f;
  track->drumMapId = drums->id;
  // The earlier object sets volume 100 at 10 s; the later one 30 at 5 s.
  source.set({NoteEvent(10.0, cc(0, 7, 100)), NoteEvent(10.5, NoteOn(0, 36, 100)),
              NoteEvent(10.6, cc(0, 7, 1), plat::kMidiEventDeletedTag)});
  later.set({NoteEvent(1.0, cc(0, 7, 30))});
  object(0, 30);
  object(4, 30, 0, 0, &later)->ple_Flags |= kObjectNotCutByPrevious;
  prepare(12.0);
  play(1, 1024);
  const std::vector<uint32_t> m = messages();
  EXPECT_EQ(std::count(m.begin(), m.end(), cc(0, 7, 100)), 1);
  EXPECT_EQ(std::count(m.begin(), m.end(), cc(0, 7, 30)), 0);
  EXPECT_EQ(std::count(m.begin(), m.end(), cc(0, 7, 1)), 0);  // deleted: never chased
  EXPECT_EQ(std::count(m.begin(), m.end(), NoteOn(0, 36, 50)), 1);
}

TEST_F(MidiPlayback, LoopedObjectRepeatsWithinOneBlockAndReleasesAtEachLoopEnd) {
  source.set({NoteEvent(0.1, NoteOn(0, 60, 100))});  // held to the loop end
  PlayListEntry* o = object(1.0, 3.0);
  o->ple_Flags |= kObjectLooped;
  o->ple_LoopStart = 0;
  o->ple_LoopEnd = at(0.5);
  prepare(0.0);
  g_jobs.clear();
  play(1, at(3.0));
  std::vector<uint32_t> onsMs, offsMs;
  for (const Sent& s : sent()) {
    if (s.message == NoteOn(0, 60, 100)) onsMs.push_back(s.ms);
    if ((s.message & 0xFFFF) == (NoteOff(0, 60) & 0xFFFF)) offsMs.push_back(s.ms);
  }
  EXPECT_EQ(onsMs, (std::vector<uint32_t>{1100, 1600, 2100, 2600}));
  ASSERT_EQ(offsMs.size(), 4u);
  for (size_t i = 0; i < offsMs.size(); ++i) {
    EXPECT_GE(offsMs[i], 1498u + 500u * i) << i;  // a release lands just before its loop end
    EXPECT_LE(offsMs[i], 1500u + 500u * i) << i;
  }
}

TEST_F(MidiPlayback, JumpBackReChasesAndResendsTheStartState) {
  source.set({NoteEvent(1.0, program(0, 7)), NoteEvent(8.0, NoteOn(0, 60, 100))});
  object(0, 20);
  prepare(5.0);
  play(2, 4410);
  const std::vector<uint32_t> first = messages();
  EXPECT_EQ(std::count(first.begin(), first.end(), program(0, 7)), 1);
  g_jobs.clear();
  SetMidiWindowStart(nullptr, at(5.0));  // the transport loops back
  play(1, 4410);
  EXPECT_EQ(messages(), std::vector<uint32_t>{program(0, 7)});
}

TEST_F(MidiPlayback, LoopWrapReChasesAProgramSetAtTheStart) {
  // Program 7 at 0 s is chased and sent at the start; program 9 plays
  // inside the loop; the wrap must bring program 7 back.
  source.set({NoteEvent(0.0, program(0, 7)), NoteEvent(1.0, program(0, 9))});
  object(0, 20);
  prepare(0.5);
  play(2, 22050);
  const std::vector<uint32_t> first = messages();
  EXPECT_EQ(first, (std::vector<uint32_t>{program(0, 7), program(0, 9)}));
  g_jobs.clear();
  SetMidiWindowStart(nullptr, at(0.5));
  play(1, 4410);
  EXPECT_EQ(messages(), std::vector<uint32_t>{program(0, 7)});
}

TEST_F(MidiPlayback, EachOutputOpensOncePerRunAndTheStopClosesIt) {
  constexpr int32_t kSyncClockOut = 0x100, kSyncClockOutOn = 0x2000000;
  MainSettings.SyncFlags |= kSyncClockOut | kSyncClockOutOn;  // the clock goes to device 0 too
  MainSettings.SyncMidiOut = 0;
  source.set({NoteEvent(1.0, NoteOn(0, 60, 100))});
  object(0, 20, 0, 0);
  object(0, 20, 0, 1);
  vip.tracks[1]->si_MidiOutDevice = 0;
  for (int run = 0; run < 2; ++run) {
    prepare(0.0);
    EXPECT_EQ(plat::midiEngine().deviceUsers(0), 1) << run;
    ASSERT_EQ(PrepareMidiPlayback(vip.vip, 0), 1);  // prepared again without a stop
    EXPECT_EQ(plat::midiEngine().deviceUsers(0), 1) << run;
    StopMidiPlayback(vip.vip);
    EXPECT_EQ(plat::midiEngine().deviceUsers(0), 0) << run;
  }
  EXPECT_EQ(PlayMidiObjectFromPosition(source.p, 0, 0), 0);
  EXPECT_EQ(plat::midiEngine().deviceUsers(0), 1);
  StopMidiPlayback(source.p);
  EXPECT_EQ(plat::midiEngine().deviceUsers(0), 0);
}

TEST_F(MidiPlayback, EventAtTheWindowStartOfTheFirstJobPlays) {
  // One sample before the start: rounding puts notes there that belong to
  // the window start; the first job takes them (not note-offs of notes
  // that started before).
  const double t = (at(2.0) - 1) / double(kRate);
  source.set({NoteEvent(t, NoteOff(0, 59)), NoteEvent(t, NoteOn(0, 60, 100))});
  object(0, 20);
  prepare(2.0);
  play(1, 1024);
  EXPECT_EQ(messages(), std::vector<uint32_t>{NoteOn(0, 60, 100)});
}

TEST_F(MidiPlayback, OverlappedObjectStopsAtTheNextStartUnlessThatCarriesFlag0x100) {
  for (bool notCut : {false, true}) {
    MidiVip v{1};
    MidiSource a, b;
    SetMidiSourceFlag(a.p);
    SetMidiSourceFlag(b.p);
    a.set({NoteEvent(0.5, NoteOn(0, 60, 100)), NoteEvent(1.5, NoteOn(0, 61, 100))});
    b.set({NoteEvent(0.5, NoteOn(0, 70, 100))});
    v.tracks[0]->si_MidiOutDevice = 0;
    v.add(0, a.p, 0, at(4.0));
    PlayListEntry* second = v.add(0, b.p, at(1.0), at(4.0));
    if (notCut) second->ple_Flags |= kObjectNotCutByPrevious;
    v.vip->pi_RangeInfo.ri_Left = 0;
    ASSERT_EQ(PrepareMidiPlayback(v.vip, 0), 1);
    g_jobs.clear();
    for (ListNode* n = ListFirst(&v.tracks[0]->si_Objects); n; n = ListNext(n))
      PlayMidiObjectBlock(v.vip, nullptr, reinterpret_cast<PlayListEntry*>(n), v.tracks[0],
                          static_cast<int>(at(3.0)), nullptr);
    const std::vector<uint32_t> m = messages();
    EXPECT_EQ(std::count(m.begin(), m.end(), NoteOn(0, 61, 100)), notCut ? 1 : 0) << notCut;
    EXPECT_EQ(std::count(m.begin(), m.end(), NoteOn(0, 70, 100)), 1) << notCut;
    StopMidiPlayback(v.vip);
  }
}

TEST_F(MidiPlayback, PunchRecordingSilencesOnlyBlocksCrossingOrInsideThePunchRange) {
  bool recording = true;
  static bool* flag;
  flag = &recording;
  midiPlaybackServices().recordingRunning = [](ProjektInfo*) { return *flag; };
  MainSettings.Flags |= 0x4;
  MainSettings.MidiRecordMode = 0;
  track->si_TrackFlags |= kTrackArmedForRecording;
  std::vector<MidiEvent> events;
  for (int i = 0; i < 40; ++i) events.push_back(NoteEvent(i * 0.5 + 0.25, NoteOn(0, 60, 100)));
  source.set(events);
  object(0, 30);
  prepare(0.0);
  vip.vip->pi_RangeInfo = RangeInfo{at(10.0), at(15.0), 0, 0, 0, 0};
  struct Row {
    double from;
    bool plays;
  };
  const Row rows[] = {{8.0, true}, {9.5, false}, {12.0, false}, {15.0, true}};
  for (const Row& row : rows) {
    g_jobs.clear();
    SetMidiWindowStart(nullptr, at(row.from));
    play(1, static_cast<int>(at(1.0)));
    const std::vector<uint32_t> m = messages();
    EXPECT_EQ(std::count(m.begin(), m.end(), NoteOn(0, 60, 100)), row.plays ? 2 : 0) << row.from;
  }
}

TEST_F(MidiPlayback, StopReleasesAtMost64PerKeyAndWaitsForTheEngineToDrain) {
  std::vector<MidiEvent> events;
  for (int i = 0; i < 100; ++i) events.push_back(NoteEvent(0.001 * i, NoteOn(0, 60, 100)));
  for (int k = 0; k < 30; ++k) events.push_back(NoteEvent(0.2, NoteOn(1, 30 + k, 100)));
  std::sort(events.begin(), events.end(),
            [](const MidiEvent& a, const MidiEvent& b) { return a.time < b.time; });
  source.set(events);
  object(0, 20);
  prepare(0.0);
  play(1, 1024);
  const int lastJob = midiPlayState().lastJobEvents;
  play(1, static_cast<int>(at(0.5)));
  ASSERT_EQ(midiPlayState().lastJobEvents, 30 + 100 - lastJob);
  const int last = midiPlayState().lastJobEvents;
  g_jobs.clear();
  g_sleeps.clear();
  ASSERT_EQ(StopMidiPlayback(vip.vip), 1);
  const std::vector<uint32_t> m = messages();
  EXPECT_EQ(std::count(m.begin(), m.end(), NoteOff(0, 60)), 64);
  const int releases = static_cast<int>(m.size());
  EXPECT_EQ(releases, 64 + 30);
  ASSERT_EQ(g_sleeps.size(), 1u);
  EXPECT_EQ(g_sleeps[0], 100 + (last > 50 ? 2 * last : 0) + 2 * releases);
  EXPECT_FALSE(midiPlayState().midiRunning);
}

TEST_F(MidiPlayback, GoneDeviceOrSpeedZeroPlaysNothingAndWarns) {
  source.set({NoteEvent(0.5, NoteOn(0, 60, 100))});
  object(0, 20);
  track->si_MidiOutDevice = 57;  // no such port
  vip.tracks[1]->si_MidiOutDevice = 57;
  vip.vip->pi_RangeInfo.ri_Left = 0;
  EXPECT_EQ(PrepareMidiPlayback(vip.vip, 0), 1);  // audio goes on
  EXPECT_FALSE(midiPlayState().midiRunning);
  EXPECT_EQ(midiPlayState().warningCountdown.load(), kMidiWarningTicks);
  EXPECT_STREQ(TickMidiWarningCountdown(), "Midi-Device not available !");
  play(1, static_cast<int>(at(1.0)));
  EXPECT_TRUE(g_jobs.empty());

  track->si_MidiOutDevice = 0;
  prepare(0.0);
  static double speed;
  speed = 0;
  midiPlaybackServices().playSpeed = [] { return speed; };
  const double clock = midiPlayState().clockMs;
  play(1, static_cast<int>(at(1.0)));
  EXPECT_EQ(midiPlayState().clockMs, clock);
  EXPECT_TRUE(g_jobs.empty());
}

// --- The job core ---------------------------------------------------------------

TEST_F(MidiPlayback, JobsHoldAtMost1024Events) {
  std::vector<MidiEvent> events;
  for (int i = 0; i < 2500; ++i) events.push_back(NoteEvent(0.5 + i * 0.0001, cc(0, 1, i % 128)));
  source.set(events);
  object(0, 20);
  prepare(0.0);
  play(1, static_cast<int>(at(1.0)));
  ASSERT_EQ(g_jobs.size(), 3u);
  EXPECT_EQ(g_jobs[0].events.size(), 1024u);
  EXPECT_EQ(g_jobs[1].events.size(), 1024u);
  EXPECT_EQ(g_jobs[2].events.size(), 452u);
}

TEST_F(MidiPlayback, ClipEndDropsALastNoteOnAndKeepsItsNoteOff) {
  source.set({NoteEvent(0.5, NoteOn(0, 60, 100)), NoteEvent(1.9995, NoteOn(0, 61, 100)),
              NoteEvent(1.9996, NoteOff(0, 60))});
  object(0, 2.0);
  prepare(0.0);
  play(1, static_cast<int>(at(3.0)));
  const std::vector<uint32_t> m = messages();
  EXPECT_EQ(std::count(m.begin(), m.end(), NoteOn(0, 60, 100)), 1);
  EXPECT_EQ(std::count(m.begin(), m.end(), NoteOn(0, 61, 100)), 0);
  EXPECT_EQ(std::count(m.begin(), m.end(), NoteOff(0, 60)), 1);
}

TEST_F(MidiPlayback, QuantisationMovesNotesToTheGridAndKeepsTheirLength) {
  vip.vip->pi_BeatsPerBar = 4;
  source.set({NoteEvent(0.74, NoteOn(0, 60, 100)), NoteEvent(0.94, NoteOff(0, 60))});
  object(0, 20);
  GetObjectMidiMap(reinterpret_cast<PlayListEntry*>(ListFirst(&track->si_Objects)), 1)
      ->quantizeDivisions = 4;
  prepare(0.0);
  play(1, static_cast<int>(at(2.0)));
  const std::vector<Sent> s = sent();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].message, NoteOn(0, 60, 100));
  EXPECT_EQ(s[0].ms, 500u);
  EXPECT_EQ(s[1].ms, 700u);
}

TEST_F(MidiPlayback, VelocitiesScaleByTrackVolumeAndFadeAndStayAtLeast1) {
  struct Row {
    int volume;
    int fadeIn;       // samples
    double noteTime;  // seconds
    int velocity;
    int expected;
  };
  const Row rows[] = {
      {0, 0, 0.5, 100, 50},                                   // (0 + 32768) / 65535
      {kTrackMidiUnityVolume, 1000, 250.0 / kRate, 100, 25},  // sample 250 of 1000
      {kTrackMidiUnityVolume, 1000, 1.0 / kRate, 20, 1},      // never below 1
  };
  for (const Row& row : rows) {
    MidiVip v{1};
    MidiSource s;
    SetMidiSourceFlag(s.p);
    s.set({NoteEvent(row.noteTime, NoteOn(0, 60, row.velocity))});
    v.tracks[0]->si_MidiOutDevice = 0;
    v.tracks[0]->si_Midi.volume = row.volume;
    PlayListEntry* o = v.add(0, s.p, 0, at(10));
    o->ple_FadeIn = row.fadeIn;
    v.vip->pi_RangeInfo.ri_Left = 0;
    ASSERT_EQ(PrepareMidiPlayback(v.vip, 0), 1);
    g_jobs.clear();
    PlayMidiObjectBlock(v.vip, nullptr, o, v.tracks[0], static_cast<int>(at(1.0)), nullptr);
    EXPECT_EQ(messages(), std::vector<uint32_t>{NoteOn(0, 60, row.expected)}) << row.expected;
    StopMidiPlayback(v.vip);
  }
}

TEST_F(MidiPlayback, TransposedKeysClampAndSpeedDividesJobTimes) {
  source.set({NoteEvent(1.0, NoteOn(0, 120, 100))});
  PlayListEntry* o = object(0, 20);
  GetObjectMidiMap(o, 1)->transpose[0] = 12;
  for (double speed : {1.0, 2.0, -2.0}) {
    static double s;
    s = speed;
    midiPlaybackServices().playSpeed = [] { return s; };
    prepare(0.0);
    play(1, static_cast<int>(at(2.0)));
    const std::vector<Sent> got = sent();
    ASSERT_EQ(got.size(), 1u) << speed;
    EXPECT_EQ(got[0].message, NoteOn(0, 127, 100)) << speed;
    EXPECT_EQ(got[0].ms, speed == 1.0 ? 1000u : 500u) << speed;
    StopMidiPlayback(vip.vip);
  }
}

TEST_F(MidiPlayback, RawModeKeepsEventsAsTheyAreAndIncludesFlaggedOnes) {
  MidiSource destination;
  MidiEvent flagged = NoteEvent(0.3, NoteOn(3, 40, 33));
  flagged.eventFlags = kMidiEventSkip;
  source.set({NoteEvent(0.2, NoteOn(2, 120, 99)), flagged});
  PlayListEntry* o = object(0, 20);
  ObjectMidiMap* map = GetObjectMidiMap(o, 1);
  map->transpose[2] = 12;
  map->channelMap[2] = 5;
  track->si_Midi.volume = 0;
  track->si_Midi.channel = 9;
  prepare(0.0);
  BounceContext raw{destination.p, 0, 0, 0};
  raw.rawEvents = 1;
  PlayMidiObjectBlock(vip.vip, nullptr, o, track, static_cast<int>(at(1.0)), &raw);
  const std::vector<MidiEvent> got = destination.events();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, NoteOn(2, 120, 99));
  EXPECT_EQ(got[1].message, NoteOn(3, 40, 33));
  EXPECT_TRUE(g_jobs.empty());
}

TEST(MidiJobCore, SortOrdersFullyAndKeepsEqualKeysInOrder) {
  struct Row {
    std::vector<double> keys;
    std::vector<uint32_t> order;  // message ids after the sort
  };
  const Row rows[] = {{{3, 2, 1}, {2, 1, 0}},
                      {{2, 1}, {1, 0}},
                      {{1, 1, 0, 1}, {2, 0, 1, 3}},
                      {{5, 4, 3, 2, 1, 0}, {5, 4, 3, 2, 1, 0}}};
  for (const Row& row : rows) {
    std::vector<double> keys = row.keys;
    std::vector<MidiOutEvent> events(keys.size());
    for (size_t i = 0; i < events.size(); ++i) events[i].message = static_cast<uint32_t>(i);
    SortJobEvents(static_cast<int>(keys.size()), keys.data(), events.data());
    std::vector<uint32_t> order;
    for (const MidiOutEvent& e : events) order.push_back(e.message);
    EXPECT_EQ(order, row.order) << row.keys.size();
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  }
}

TEST_F(MidiPlayback, EngineOverloadIsReportedOncePerRun) {
  std::vector<MidiEvent> events;
  for (int i = 0; i < 3000; ++i) events.push_back(NoteEvent(0.1 + i * 0.0001, cc(0, 1, 1)));
  source.set(events);
  object(0, 20);
  prepare(0.0);
  const int before = midiPlayState().overloadMessages.load();
  g_jobResult = -1;
  play(1, static_cast<int>(at(1.0)));
  EXPECT_GE(g_jobs.size(), 3u);
  EXPECT_EQ(midiPlayState().overloadMessages.load(), before + 1);
  StopMidiPlayback(vip.vip);
  prepare(0.0);  // a new run may report again
  play(1, static_cast<int>(at(1.0)));
  EXPECT_EQ(midiPlayState().overloadMessages.load(), before + 2);
}

// --- MIDI wave projects ------------------------------------------------------------

TEST_F(MidiPlayback, WaveProjectFromZeroSendsNoChaseAndFromLaterChasesFirst) {
  source.set({NoteEvent(0.5, cc(1, 7, 90)), NoteEvent(1.0, program(1, 4)),
              NoteEvent(3.0, NoteOn(1, 60, 100))});
  struct Row {
    double from;
    std::vector<uint32_t> want;
    uint32_t noteMs;
  };
  const Row rows[] = {{0.0, {cc(1, 7, 90), program(1, 4), NoteOn(1, 60, 100)}, 3000},
                      {2.0, {cc(1, 7, 90), program(1, 4), NoteOn(1, 60, 100)}, 1000}};
  for (const Row& row : rows) {
    g_jobs.clear();
    EXPECT_EQ(PlayMidiObjectFromPosition(source.p, static_cast<int>(at(row.from)), 0), 0);
    EXPECT_EQ(messages(), row.want) << row.from;
    // From 0 one job of the list; from later the chase job comes first.
    EXPECT_EQ(g_jobs.size(), row.from > 0 ? 2u : 1u) << row.from;
    EXPECT_EQ(sent().back().ms, row.noteMs) << row.from;
    if (row.from > 0) {
      EXPECT_EQ(g_jobs[0].events[0].ms, 0u);
    }
    StopMidiPlayback(source.p);
  }
}

TEST_F(MidiPlayback, WaveProjectChaseForgetsWhatAnEarlierPlayFound) {
  source.set({NoteEvent(0.5, cc(1, 7, 90)), NoteEvent(5.0, program(1, 4)),
              NoteEvent(12.0, NoteOn(1, 60, 100))});
  EXPECT_EQ(PlayMidiObjectFromPosition(source.p, static_cast<int>(at(10.0)), 0), 0);
  ASSERT_FALSE(g_jobs.empty());
  EXPECT_EQ(g_jobs[0].events.size(), 2u);  // controller 7 and program 4
  StopMidiPlayback(source.p);
  g_jobs.clear();
  EXPECT_EQ(PlayMidiObjectFromPosition(source.p, static_cast<int>(at(0.7)), 0), 0);
  ASSERT_FALSE(g_jobs.empty());
  ASSERT_EQ(g_jobs[0].events.size(), 1u);
  EXPECT_EQ(g_jobs[0].events[0].message, cc(1, 7, 90));
  StopMidiPlayback(source.p);
}

TEST(MidiSync, StatusTextNamesTheDriftAndLostSync) {
  struct Row {
    int result, us;
    const char* text;
  };
  const Row rows[] = {{5, 120, "MidiSynch +5% / 120 us"},
                      {-3, -40, "MidiSynch -3% / -40 us"},
                      {0, 0, "MidiSynch  0% / 0 us"},
                      {-1, 0, "Lost Synch"}};
  for (const Row& row : rows) {
    SetMidiSyncStatusText(row.result, row.us);
    EXPECT_STREQ(midiPlayState().statusText, row.text) << row.result;
  }
}

}  // namespace

// --- At the loopback input ----------------------------------------------------------

namespace {

// Arrival times on the MIDI engine's own clock (ms since its start), which
// the jobs are timed against (the audio sync may move it off the wall clock).
struct Arrivals {
  std::mutex mutex;
  std::vector<std::pair<uint32_t, uint32_t>> notes;
};

void onLoopbackInput(plat::HMIDIIN, uint32_t message, uintptr_t instance, uintptr_t param1,
                     uintptr_t) {
  if (message != plat::MIM_DATA) return;
  auto* a = reinterpret_cast<Arrivals*>(instance);
  std::lock_guard lock(a->mutex);
  a->notes.emplace_back(static_cast<uint32_t>(param1), plat::midiEngine().positionMs());
}

}  // namespace

// The whole path: blocks rendered ahead, the engine's timer plays the jobs
// and the notes arrive at the loopback input at their arrangement times
// (relative to the clock start).
TEST(MidiPlaybackTiming, NotesArriveAtTheLoopbackInputAtTheirArrangementTimes) {
  SetMidiDeviceNameSource(nullptr);
  plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
  ScanMidiDevicesAtStart();
  SetMidiJobStarterForTesting(nullptr);
  SetMidiStopSleepForTesting(recordSleep);
  midiPlaybackServices() = MidiPlaybackServices{};
  Arrivals arrivals;
  plat::HMIDIIN in = nullptr;
  ASSERT_EQ(plat::midiInOpen(
                &in, static_cast<uint32_t>(plat::findMidiInDevice(plat::kLoopbackInName)),
                &onLoopbackInput, reinterpret_cast<uintptr_t>(&arrivals), plat::CALLBACK_FUNCTION),
            plat::MMSYSERR_NOERROR);
  ASSERT_EQ(plat::midiInStart(in), plat::MMSYSERR_NOERROR);
  MidiVip vip{1};
  MidiSource source;
  SetMidiSourceFlag(source.p);
  std::vector<MidiEvent> events;
  for (int i = 0; i < 8; ++i) {
    events.push_back(NoteEvent(1.05 + 0.05 * i, NoteOn(0, 60 + i, 100)));
    events.push_back(NoteEvent(1.07 + 0.05 * i, NoteOff(0, 60 + i)));
  }
  source.set(events);
  vip.tracks[0]->si_MidiOutDevice = 0;
  PlayListEntry* o = vip.add(0, source.p, 0, at(5.0));
  vip.vip->pi_RangeInfo.ri_Left = at(1.0);  // the first note 50 ms after the start
  ASSERT_EQ(PrepareMidiPlayback(vip.vip, 0), 1);
  ASSERT_TRUE(StartMidiClock(vip.vip));
  for (int b = 0; b < 120; ++b) {  // 0.7 s in blocks of 256
    PlayMidiObjectBlock(vip.vip, nullptr, o, vip.tracks[0], 256, nullptr);
    AdvanceMidiWindow(vip.vip, 256);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  StopMidiPlayback(vip.vip);
  plat::midiInReset(in);
  plat::midiInClose(in);
  plat::closeMidiDevice(0, 0);
  SetMidiStopSleepForTesting(nullptr);

  std::vector<double> errors;
  std::lock_guard lock(arrivals.mutex);
  for (const auto& [message, when] : arrivals.notes) {
    if ((message & 0xF0) != 0x90 || !((message >> 16) & 0x7F)) continue;
    const int i = static_cast<int>((message >> 8) & 0x7F) - 60;
    const double due = 50.0 + 50.0 * i;
    errors.push_back(static_cast<double>(when) - due);
  }
  ASSERT_EQ(errors.size(), 8u);
  std::vector<double> sorted = errors;
  std::sort(sorted.begin(), sorted.end());
  // The median within 2 ms; a loaded machine may hold one back longer.
  EXPECT_LE(std::fabs(sorted[4]), 2.0);
  for (double e : errors) {
    EXPECT_GT(e, -2.0);
    EXPECT_LT(e, 25.0);
  }
}
