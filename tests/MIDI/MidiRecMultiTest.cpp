// Multi-input MIDI recording on arrangements made by GlobalNewProjekt, fed
// with input entries of known time stamps through the input queue: takes
// per track and port, key split, the 130 ms pass-edge rules, dropped takes,
// overdub and punch replace, drift correction, a failing input port, an
// exhausted chunk pool, and a take exported as a Standard MIDI File read
// back by midicsv.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "MIDI/MidiBounce.h"
#include "MIDI/MidiEvents.h"
#include "MIDI/MidiInputQueues.h"
#include "MIDI/MidiPlayback.h"
#include "MIDI/MidiPortTables.h"
#include "MIDI/MidiRecMulti.h"
#include "MIDI/SmfExport.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/WaveProjectInsert.h"
#include "platform/midi/MidiPorts.h"
#include "tests/MIDI/MidiImportFixture.h"
#include "tests/MIDI/MidiTestProject.h"
#include "tests/kit/ScriptedUiHook.h"

namespace {

constexpr uint32_t kT0 = 500000;  // the inputs' start on the system timer

bool isNoteOnMessage(uint32_t m) { return (m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) != 0; }

uint32_t cc(int ch, int controller, int value) {
  return 0xB0u | uint32_t(ch) | uint32_t(controller) << 8 | uint32_t(value) << 16;
}

struct Cleared {
  int track;
  int64_t position, length;
};
std::vector<Cleared> g_cleared;
std::vector<std::pair<int, uint32_t>> g_opened;
int g_failPort = -1;
int g_closeAll = 0;

std::vector<std::string> inputNames() { return {"Keys A", "Keys B", "Pads"}; }
std::vector<std::string> outputNames() { return {"Out"}; }
const MidiDeviceNameSource kNames{&inputNames, &outputNames};

class MidiRecMultiTest : public MidiImportTest {
 protected:
  ProgramSettings saved;
  ProjektInfo* vip = nullptr;
  int rate = 44100;

  void SetUp() override {
    MidiImportTest::SetUp();
    saved = MainSettings;
    MainSettings.MidiRecordMode = 0;
    MainSettings.MidiRecordOffset = 0;
    SetMidiDeviceNameSource(&kNames);
    ScanMidiDevicesAtStart();
    g_cleared.clear();
    g_opened.clear();
    g_failPort = -1;
    g_closeAll = 0;
    MidiRecordServices& s = midiRecordServices();
    s = MidiRecordServices{};
    s.openMidiInDevice = [](int device, void*, uint32_t usage, void*) {
      if (device == g_failPort) return 4;
      g_opened.emplace_back(device, usage);
      return 0;
    };
    s.startMidiInDevice = [](int, int, uint32_t) { return 0; };
    s.stopMidiInDevice = [](int, uint32_t) { return 0; };
    s.closeMidiInDevice = [](int, uint32_t) { return 0; };
    s.closeAllMidiInDevices = [](uint32_t, int) { ++g_closeAll; };
    s.clearRecordRange = [](ProjektInfo*, int track, int, int64_t position, int64_t start,
                            int64_t end, int) {
      g_cleared.push_back({track, position, end - start});
    };
  }
  void TearDown() override {
    if (vip) FinishMidiRecording(vip, false);
    EnableMidiInputQueue(false);
    ResetMidiInputQueues();
    midiRecordServices() = MidiRecordServices{};
    SetMidiDeviceNameSource(nullptr);
    MainSettings = saved;
    MidiImportTest::TearDown();
  }

  // An arrangement whose tracks record from the given ports, with a record
  // range of [from, to) seconds.
  void Make(const std::vector<int>& ports, double from = 0.0, double to = 10.0) {
    vip = NewVip(static_cast<int>(ports.size()));
    ASSERT_NE(vip, nullptr);
    rate = vip->pi_SampleRate;
    for (size_t i = 0; i < ports.size(); ++i) {
      SampleInfo* t = GetVipTrack(vip, static_cast<int>(i));
      ASSERT_NE(t, nullptr);
      t->si_MidiInDevice = ports[i];
      t->si_TrackFlags |= 0x10000000;  // MIDI record-armed
    }
    vip->pi_RangeInfo.ri_Left = std::llround(from * rate);
    vip->pi_RangeInfo.ri_Right = std::llround(to * rate);
  }
  // Inputs started, recording from the record range start; the input time
  // 0 is kT0.
  void Start() {
    ASSERT_EQ(PrepareMidiInputs(vip, kMidiInputsRecord), 1);
    ASSERT_EQ(StartMidiInputs(vip, kMidiInputsRecord), 1);
    MidiRecordState& s = midiRecordState();
    s.startTimeMs = s.referenceTimeMs = s.latencyReferenceMs = kT0;
    s.state = kMidiRecRecording;
    s.takeNumber = 1;
  }
  static void Send(int port, uint32_t message, double ms) {
    ASSERT_TRUE(PushMidiInputEntry(port, message, kT0 + static_cast<uint32_t>(std::lround(ms))));
  }
  bool Step(double ms, int flags = 0) {
    midiRecordState().referenceTimeMs = kT0 + static_cast<uint32_t>(std::lround(ms));
    return ProcessMidiRecording(vip, flags);
  }
  std::vector<PlayListEntry*> Takes(int track) {
    std::vector<PlayListEntry*> out;
    for (PlayListEntry* o : Objects(vip, track))
      if (o->ple_Name && std::string(o->ple_Name).rfind("MIDI Take", 0) == 0) out.push_back(o);
    return out;
  }
  // The take's events as (ms in the arrangement, message).
  std::vector<std::pair<long, uint32_t>> Placed(const PlayListEntry* o) {
    std::vector<std::pair<long, uint32_t>> out;
    const double objectMs = double(o->ple_StartZeit - o->ple_SourceStart) * 1000.0 / rate;
    for (const MidiEvent& e : Events(o->ple_Project))
      if (!IsMidiEventDeleted(e))
        out.emplace_back(std::lround(objectMs + e.time * 1000.0), e.message);
    return out;
  }
};

using Placements = std::vector<std::pair<long, uint32_t>>;

}  // namespace

TEST_F(MidiRecMultiTest, TracksOnDifferentPortsGetTheirOwnTakesAndTracksOnOnePortShareIt) {
  Make({0, 1, 0});
  Start();
  Send(0, NoteOn(0, 60, 100), 100);
  Send(1, NoteOn(1, 40, 90), 150);
  Send(0, NoteOff(0, 60), 400);
  Send(1, NoteOff(1, 40), 450);
  Send(2, NoteOn(0, 70, 100), 460);  // a port no track records from
  Step(200);
  Send(0, cc(0, 7, 100), 600);
  EXPECT_TRUE(Step(2000, kMidiRecFinal));
  const Placements port0{{100, NoteOn(0, 60, 100)}, {400, NoteOff(0, 60)}, {600, cc(0, 7, 100)}};
  const Placements port1{{150, NoteOn(1, 40, 90)}, {450, NoteOff(1, 40)}};
  for (int track : {0, 1, 2}) {
    const auto takes = Takes(track);
    ASSERT_EQ(takes.size(), 1u) << "track " << track;
    EXPECT_STREQ(takes[0]->ple_Name, "MIDI Take1");
    EXPECT_EQ(takes[0]->ple_StartZeit, 0);
    EXPECT_TRUE(IsMidiObject(takes[0]));
    EXPECT_EQ(Placed(takes[0]), track == 1 ? port1 : port0) << "track " << track;
  }
  // The next pass numbers its takes on.
  EXPECT_EQ(midiRecordState().takeNumber, 2);
}

TEST_F(MidiRecMultiTest, KeySplitKeepsKeysFromThePositiveSplitAndBelowTheNegativeOne) {
  struct Row {
    int split;
    std::vector<int> kept;
  };
  for (const Row& row : {Row{60, {60, 72}}, Row{-60, {40, 59}}, Row{0, {40, 59, 60, 72}}}) {
    SCOPED_TRACE(row.split);
    Make({0});
    GetVipTrack(vip, 0)->si_Midi.keySplit = row.split;
    Start();
    double at = 100;
    for (int key : {40, 59, 60, 72}) {
      Send(0, NoteOn(0, key, 100), at);
      Send(0, NoteOff(0, key), at + 50);
      at += 100;
    }
    Step(1000, kMidiRecFinal);
    const auto takes = Takes(0);
    ASSERT_EQ(takes.size(), 1u);
    std::vector<int> keys;
    for (const auto& [ms, m] : Placed(takes[0]))
      if (isNoteOnMessage(m)) keys.push_back(int((m >> 8) & 0x7F));
    EXPECT_EQ(keys, row.kept);
    FinishMidiRecording(vip, false);
    DeleteProjekt(vip);
    projects.pop_back();
    vip = nullptr;
  }
}

TEST_F(MidiRecMultiTest, ANoteOnJustBeforeThePassEndWaitsForTheNextPassWhileAControllerIsRecorded) {
  Make({0}, 0.0, 1.0);  // the pass ends at 1000 ms
  Start();
  Send(0, NoteOn(0, 50, 100), 200);
  Send(0, NoteOff(0, 50), 300);
  Send(0, cc(0, 1, 64), 900);
  Send(0, NoteOn(0, 62, 100), 900);
  Step(1000, kMidiRecPunchOut);
  const auto takes = Takes(0);
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_EQ(Placed(takes[0]),
            (Placements{{200, NoteOn(0, 50, 100)}, {300, NoteOff(0, 50)}, {900, cc(0, 1, 64)}}));
  EXPECT_TRUE(midiRecordState().inputPending);
}

TEST_F(MidiRecMultiTest, EventsJustBeforeThePunchInArePulledBehindIt) {
  // The inputs start at 0; the punch-in is at 1 s.
  Make({0}, 0.0, 10.0);
  Start();
  MidiRecordState& s = midiRecordState();
  s.passStart = rate;
  s.passOffset = rate;
  // A short note played just before the punch-in, and one held over it.
  Send(0, NoteOn(0, 60, 100), 940);
  Send(0, NoteOff(0, 60), 950);
  Send(0, NoteOn(0, 62, 100), 950);
  Send(0, NoteOn(0, 61, 100), 800);  // more than 130 ms early: not recorded
  Send(0, NoteOff(0, 61), 810);
  Send(0, NoteOff(0, 62), 1500);
  Step(2000, kMidiRecFinal);
  const auto takes = Takes(0);
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_EQ(takes[0]->ple_StartZeit, rate);
  std::vector<std::pair<double, uint32_t>> times;
  for (const MidiEvent& e : Events(takes[0]->ple_Project)) times.emplace_back(e.time, e.message);
  const std::vector<std::pair<double, uint32_t>> expected{
      {0.0001, NoteOn(0, 60, 100)},  // punch-in + 0.1 ms
      {0.0001, NoteOn(0, 62, 100)},
      {0.1301, NoteOff(0, 60)},  // punch-in + 130.1 ms
      {0.5, NoteOff(0, 62)}};
  ASSERT_EQ(times.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(times[i].second, expected[i].second) << i;
    EXPECT_NEAR(times[i].first, expected[i].first, 1e-9) << i;
  }
  EXPECT_EQ(Events(takes[0]->ple_Project)[2].milliseconds, 130);
}

TEST_F(MidiRecMultiTest, ATakeOfOnlyNoteOffsAndAftertouchIsDropped) {
  Make({0});
  Start();
  Send(0, NoteOff(0, 60), 100);
  Send(0, 0xA0u | 60u << 8 | 30u << 16, 200);
  Send(0, 0xD0u | 40u << 8, 300);
  Step(200);
  EXPECT_EQ(Takes(0).size(), 1u) << "the take runs while the pass runs";
  EXPECT_FALSE(Step(1000, kMidiRecFinal));
  EXPECT_TRUE(Takes(0).empty());
  EXPECT_EQ(midiRecordState().takeNumber, 1);
}

TEST_F(MidiRecMultiTest, OverdubKeepsTheOldEventsAndPunchReplaceOnlyThoseAtTheWindowEdges) {
  struct Row {
    int mode;
    Placements expected;
  };
  const Placements overdub{{500, NoteOn(0, 50, 90)},   {600, NoteOff(0, 50)},
                           {900, NoteOn(0, 52, 90)},   {1200, cc(0, 7, 10)},
                           {1300, NoteOn(0, 64, 100)}, {1400, NoteOff(0, 64)},
                           {1500, NoteOff(0, 52)},     {2000, cc(0, 7, 20)},
                           {2500, NoteOn(0, 55, 90)},  {2600, NoteOff(0, 55)}};
  // Punch replace: the window 1.0 .. 2.0 s loses the old controller and the
  // old note-off inside it; the note sounding at the punch-in is ended just
  // before it (1 ms); the events at its edges stay.
  const Placements replace{
      {500, NoteOn(0, 50, 90)},  {600, NoteOff(0, 50)},      {900, NoteOn(0, 52, 90)},
      {999, NoteOff(0, 52, 64)}, {1300, NoteOn(0, 64, 100)}, {1400, NoteOff(0, 64)},
      {2000, cc(0, 7, 20)},      {2500, NoteOn(0, 55, 90)},  {2600, NoteOff(0, 55)}};
  for (const Row& row : {Row{1, overdub}, Row{3, replace}}) {
    SCOPED_TRACE(row.mode);
    MainSettings.MidiRecordMode = row.mode;
    Make({0}, 1.0, 2.0);
    // The object recorded into: 0 .. 4 s.
    ProjektInfo* src = CreateMidiSourceProject(vip, 4 * rate, "Old");
    ASSERT_NE(src, nullptr);
    SetMidiSourceFlag(src);
    const std::vector<std::pair<double, uint32_t>> old{
        {0.5, NoteOn(0, 50, 90)}, {0.6, NoteOff(0, 50)}, {0.9, NoteOn(0, 52, 90)},
        {1.2, cc(0, 7, 10)},      {1.5, NoteOff(0, 52)}, {2.0, cc(0, 7, 20)},
        {2.5, NoteOn(0, 55, 90)}, {2.6, NoteOff(0, 55)}};
    ASSERT_TRUE(src->midiEvents.Resize(int(old.size()), 0));
    for (size_t i = 0; i < old.size(); ++i)
      src->midiEvents.events[i] = NoteEvent(old[i].first, old[i].second);
    src->pi_RangeInfo.ri_Left = 0;
    src->pi_RangeInfo.ri_Right = src->pi_Length;
    SysBase->sb_CurrentProjekt = src;
    PlayListEntry* object = InsertWaveProjectObject(vip, 0, 0, 0, 0, 0, "Old", 0, nullptr, 1, 0, 0);
    SysBase->sb_CurrentProjekt = nullptr;
    ASSERT_NE(object, nullptr);
    Start();
    SetTrackMidiTake(GetVipTrack(vip, 0), object);
    Send(0, NoteOn(0, 64, 100), 300);
    Send(0, NoteOff(0, 64), 400);
    Step(1000, kMidiRecPunchOut);
    ASSERT_EQ(Objects(vip, 0).size(), 1u);
    PlayListEntry* o = Objects(vip, 0)[0];
    EXPECT_EQ(o, object);
    EXPECT_NE(o->ple_Project, src) << "the take plays a new source";
    EXPECT_EQ(src->midiEvents.count, int(old.size())) << "the old source keeps its events";
    Placements got = Placed(o);
    EXPECT_EQ(got, row.expected);
    FinishMidiRecording(vip, false);
    DeleteProjekt(vip);
    projects.pop_back();
    vip = nullptr;
  }
}

TEST_F(MidiRecMultiTest, ADriftOutsideFivePercentIsIgnoredAndOneInsideIsApplied) {
  struct Row {
    double drift;
    double factor;
    long placed;
  };
  for (const Row& row : {Row{1.06, 1.0, 500}, Row{1.03, 1.03, 515}, Row{0.94, 1.0, 500}}) {
    SCOPED_TRACE(row.drift);
    Make({0});
    Start();
    MidiRecordState& s = midiRecordState();
    s.driftExpected[0] = 1000;
    s.driftMeasuredEnd[0] = kT0 + 1000 * row.drift;
    EXPECT_NEAR(MidiRecordTimeFactor(), row.factor, 1e-12);
    Send(0, cc(0, 10, 1), 500);
    Step(1000, kMidiRecFinal);
    const auto takes = Takes(0);
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(Placed(takes[0]), (Placements{{row.placed, cc(0, 10, 1)}}));
    FinishMidiRecording(vip, false);
    DeleteProjekt(vip);
    projects.pop_back();
    vip = nullptr;
  }
}

TEST_F(MidiRecMultiTest, APortThatCannotBeOpenedClosesAllInputsAndNamesThePort) {
  Make({0, 1});
  g_failPort = 1;
  testkit::ScriptedUiHook ui;
  midiPlayState().warningCountdown.store(0);
  EXPECT_EQ(PrepareMidiInputs(vip, kMidiInputsRecord), -1);
  EXPECT_EQ(g_closeAll, 1);
  EXPECT_EQ(midiPlayState().warningCountdown.load(), 21);
  const auto records = ui.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text.rfind("MIDI-Device kann nicht geöffnet werden!Keys B", 0), 0u)
      << records[0].text;
  midiPlayState().warningCountdown.store(0);
}

TEST_F(MidiRecMultiTest, AnExhaustedChunkPoolDropsAndCountsTheEntryAndKeepsWhatCame) {
  Make({0});
  Start();
  // The pool holds kMidiRecPoolChunks chunks, and nothing tops it up
  // before the step.
  const int64_t before = MidiInputQueueDrops();
  const int room = MidiInputChunksFree() * kMidiInputChunkEntries;
  for (int i = 0; i < room; ++i)
    ASSERT_TRUE(PushMidiInputEntry(0, cc(0, 1, i & 0x7F), kT0 + 100 + uint32_t(i) / 1000));
  EXPECT_FALSE(PushMidiInputEntry(0, cc(0, 2, 0), kT0 + 200));
  EXPECT_EQ(MidiInputQueueDrops(), before + 1);
  Step(1000, kMidiRecFinal);
  const auto takes = Takes(0);
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_EQ(takes[0]->ple_Project->midiEvents.count, room);
}

// A recorded take written as a Standard MIDI File reads in midicsv with its
// notes within 1 ms of the times they were played.
TEST_F(MidiRecMultiTest, ATakeExportedAsAMidiFileReadsInMidicsvAtThePlayedTimes) {
  TESTKIT_REQUIRE_TOOL("midicsv");
  Make({0});
  Start();
  const std::vector<std::pair<long, uint32_t>> played{
      {0, NoteOn(0, 60, 100)}, {250, NoteOff(0, 60)},     {333, NoteOn(0, 64, 80)},
      {777, NoteOff(0, 64)},   {1234, NoteOn(0, 67, 70)}, {1999, NoteOff(0, 67)}};
  for (const auto& [ms, m] : played) Send(0, m, double(ms));
  Step(1000);
  Step(2500, kMidiRecFinal);
  const auto takes = Takes(0);
  ASSERT_EQ(takes.size(), 1u);
  ProjektInfo* take = takes[0]->ple_Project;
  take->pi_TicksPerQuarter = 500;  // 120 BPM: one tick per millisecond
  const auto path = dir / "take.mid";
  ASSERT_EQ(WriteMidiFile(path.c_str(), nullptr, take, false, 0, 0), 1);
  std::vector<std::pair<long, uint32_t>> read;
  for (const auto& r : MidiCsvRows(path)) {
    if (r.size() < 6) continue;
    const long tick = std::stol(r[1]);
    const uint32_t ch = uint32_t(std::stoul(r[3]));
    const uint32_t key = uint32_t(std::stoul(r[4])) << 8, vel = uint32_t(std::stoul(r[5])) << 16;
    if (r[2] == "Note_on_c") read.emplace_back(tick, 0x90u | ch | key | vel);
    if (r[2] == "Note_off_c") read.emplace_back(tick, 0x80u | ch | key | vel);
  }
  ASSERT_EQ(read.size(), played.size());
  for (size_t i = 0; i < played.size(); ++i) {
    EXPECT_NEAR(read[i].first, played[i].first, 1) << i;
    // A note-off may come back as a note-on of velocity 0.
    const uint32_t a = read[i].second, b = played[i].second;
    const bool same = a == b || ((b & 0xF0) == 0x80 && (a & 0xF0) == 0x90 &&
                                 (a & 0xFF00) == (b & 0xFF00) && (a >> 16) == 0);
    EXPECT_TRUE(same) << i << ": " << std::hex << a << " vs " << b;
  }
}

namespace {

struct Delivered {
  uint32_t message;
  int offset;
  uint8_t routeA;
};
std::vector<Delivered> g_delivered;

InstrumentLiveInput liveInstrument(int port) {
  InstrumentLiveInput inst{};
  inst.bindingCount = 1;
  inst.bindings[0].inputPort = port;
  return inst;
}

}  // namespace

TEST_F(MidiRecMultiTest, LiveInputReachesTheInstrumentAtItsSampleOffsetsInTheBlock) {
  Make({0});
  g_delivered.clear();
  midiRecordServices().deliverInstrumentEvent = [](InstrumentLiveInput*, const MidiOutEvent* e,
                                                   int offset) {
    g_delivered.push_back({e->message, offset, e->routeA});
  };
  ResetMidiInputQueues();
  PrepareMidiInputChunks(4);
  EnableMidiInputQueue(true);
  InstrumentLiveInput inst = liveInstrument(1);
  inst.routingValid = 1;
  inst.routeA = 9;
  // The instrument's block timing: reference time kT0 at sample 10000; the
  // block starts at 10441 and is 512 samples long.
  inst.liveTimeMs = kT0;
  inst.liveSamples = 10000;
  struct Row {
    double ms;
    int offset;
  };
  // (ms x 44.1 + 10000 - 10441): 10 ms -> 0, 15 ms ->
  // 220.5, 21 ms -> 485, 30 ms -> 881: clamped to 511.
  const std::vector<Row> rows{{10, 0}, {15, 221}, {21, 485}, {30, 511}};
  for (size_t i = 0; i < rows.size(); ++i) Send(1, NoteOn(0, 60 + int(i), 100), rows[i].ms);
  Send(0, NoteOn(0, 30, 100), 12);  // another port
  ASSERT_TRUE(PushMidiInputEntry(1, NoteOn(0, 31, 1), kT0 + 12));
  ASSERT_NE(FetchLiveMidiInput(vip, &inst, 512, kLiveFetchSwap | kLiveFetchFeed, 10441), nullptr);
  ASSERT_EQ(g_delivered.size(), rows.size() + 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(g_delivered[i].message, NoteOn(0, 60 + int(i), 100)) << i;
    EXPECT_EQ(g_delivered[i].offset, rows[i].offset) << i;
    EXPECT_EQ(g_delivered[i].routeA, 9) << i;
  }
  // In arrival order, at its own time: 12 ms -> 88.
  EXPECT_EQ(g_delivered.back().message, NoteOn(0, 31, 1));
  EXPECT_EQ(g_delivered.back().offset, 88);
  // Without block timing: 0, 1, 2 ... in arrival order.
  g_delivered.clear();
  inst.liveTimeMs = 0;
  ASSERT_NE(FetchLiveMidiInput(vip, &inst, 512, kLiveFetchFeed | kLiveFetchToRecord, 0), nullptr);
  ASSERT_EQ(g_delivered.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(g_delivered[size_t(i)].offset, i);
}

TEST_F(MidiRecMultiTest, WhileRecordingTheLiveFetchHandsTheInputToTheTakeAndYieldsToTheRecordStep) {
  Make({0});
  Start();
  InstrumentLiveInput inst = liveInstrument(0);
  Send(0, NoteOn(0, 60, 100), 100);
  Send(0, NoteOff(0, 60), 200);
  // The record step holds the queue: the live fetch returns at once and
  // takes nothing.
  midiRecordState().busy.store(1);
  EXPECT_EQ(FetchLiveMidiInput(vip, &inst, 256, kLiveFetchSwap | kLiveFetchToRecord, 0), nullptr);
  EXPECT_EQ(midiRecordState().recordQueue.chunkCount, 0);
  midiRecordState().busy.store(0);
  ASSERT_NE(FetchLiveMidiInput(vip, &inst, 256, kLiveFetchSwap | kLiveFetchToRecord, 0), nullptr);
  EXPECT_EQ(midiRecordState().recordQueue.chunkCount, 1) << "in the record queue";
  Send(0, cc(0, 64, 127), 300);  // still in the layer's buffer: the record step takes it
  // The step right after the live fetch leaves the layer's buffer to it.
  midiRecordState().lastLiveFetchMs.store(kT0 + 900);
  Step(1000);
  const auto takes = Takes(0);
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_EQ(takes[0]->ple_Project->midiRecordEvents.count, 2);
  // A second later without a live fetch, the step fetches by itself.
  Step(2500, kMidiRecFinal);
  EXPECT_EQ(Placed(takes[0]),
            (Placements{{100, NoteOn(0, 60, 100)}, {200, NoteOff(0, 60)}, {300, cc(0, 64, 127)}}));
}

TEST_F(MidiRecMultiTest, AnInjectedEntryWithoutAChunkIsDroppedAndCounted) {
  Make({0});
  Start();
  const MidiInputEntry entry{0, cc(0, 1, 1), kT0 + 10, kMidiEntryValid};
  ASSERT_TRUE(QueueInjectedMidiEvent(nullptr, &entry));
  ASSERT_EQ(midiRecordState().recordQueue.chunkCount, 1);
  EXPECT_EQ(midiRecordState().recordQueue.first->entries[0].entryFlags,
            kMidiEntryValid | kMidiEntryInjected);
  // The pool runs dry: the entry after the last chunk is lost, counted.
  std::vector<MidiInputChunk*> taken;
  while (MidiInputChunk* c = TakeMidiInputChunk()) taken.push_back(c);
  for (int i = 1; i < kMidiInputChunkEntries; ++i)
    ASSERT_TRUE(QueueInjectedMidiEvent(nullptr, &entry));
  const int64_t before = MidiInputQueueDrops();
  EXPECT_FALSE(QueueInjectedMidiEvent(nullptr, &entry));
  EXPECT_EQ(MidiInputQueueDrops(), before + 1);
  for (MidiInputChunk* c : taken) GiveBackMidiInputChunk(c);
  Step(1000, kMidiRecFinal);
  const auto takes = Takes(0);
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_EQ(takes[0]->ple_Project->midiEvents.count, kMidiInputChunkEntries);
}

// Three passes of a loop of 1 s give three takes, each at the loop start
// with its events at the offsets within the loop at which they were played.
TEST_F(MidiRecMultiTest, ThreeLoopPassesGiveThreeTakesAtTheLoopStart) {
  Make({0}, 1.0, 2.0);
  vip->pi_PlayMode |= 0x8;  // loop playback
  Start();                  // the inputs start at the loop start
  const int offsets[] = {200, 400, 600};
  for (int k = 0; k < 3; ++k) {
    Send(0, NoteOn(0, 60 + k, 100), 1000.0 * k + offsets[k]);
    Send(0, NoteOff(0, 60 + k), 1000.0 * k + offsets[k] + 100);
    if (k == 0) Send(0, cc(0, 1, 5), 990);  // just before the first wrap
  }
  Step(500);
  Step(1500);
  Step(2500);
  Step(2800, kMidiRecFinal);
  auto takes = Takes(0);
  ASSERT_EQ(takes.size(), 3u);
  std::sort(takes.begin(), takes.end(), [](const PlayListEntry* a, const PlayListEntry* b) {
    return std::string(a->ple_Name) < std::string(b->ple_Name);
  });
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    char name[16];
    std::snprintf(name, sizeof name, "MIDI Take%d", k + 1);
    EXPECT_STREQ(takes[size_t(k)]->ple_Name, name);
    EXPECT_EQ(takes[size_t(k)]->ple_StartZeit, rate) << "at the loop start";
    Placements expected{{1000 + offsets[k], NoteOn(0, 60 + k, 100)},
                        {1000 + offsets[k] + 100, NoteOff(0, 60 + k)}};
    if (k == 0) expected.push_back({1990, cc(0, 1, 5)});
    EXPECT_EQ(Placed(takes[size_t(k)]), expected);
    EXPECT_EQ(takes[size_t(k)]->ple_State & 0x40u, k == 2 ? 0x40u : 0u) << "the recording mark";
  }
}

TEST_F(MidiRecMultiTest, LearningReturnsTheControllerAfterMoreThanFourEqualControlChanges) {
  Make({1});
  ASSERT_TRUE(OpenLearnMidiInput(vip, GetVipTrack(vip, 0)));
  SysExLearnPattern pattern{};
  for (int v = 0; v < 4; ++v) Send(1, cc(2, 7, 10 + v), 10.0 * v);
  EXPECT_EQ(LearnMidiController(&pattern, false), -1) << "four are not enough";
  Send(1, NoteOn(0, 60, 100), 50);  // restarts the count
  for (int v = 0; v < 4; ++v) Send(1, cc(2, 7, 20 + v), 60.0 + v);
  EXPECT_EQ(LearnMidiController(&pattern, false), -1);
  Send(1, cc(2, 7, 30), 70);
  EXPECT_EQ(LearnMidiController(&pattern, false), 0x07B2);
  EXPECT_TRUE(CloseLearnMidiInput(vip, GetVipTrack(vip, 0)));
}

TEST_F(MidiRecMultiTest, LearningASysExFindsItsVaryingByte) {
  // Five 8-byte messages that differ only in byte 5, in a queue with their
  // bodies.
  std::vector<std::vector<uint8_t>> bodies;
  for (int v = 0; v < 5; ++v)
    bodies.push_back({0xF0, 0x43, 0x10, 0x4C, 0x02, uint8_t(v * 9), 0x00, 0xF7});
  std::vector<SysExEntry> entries(bodies.size());
  MidiInputQueue q{};
  ListInit(&q.sysEx.list, &q.sysEx.count, -2);
  MidiInputChunk chunk{};
  for (size_t i = 0; i < bodies.size(); ++i) {
    entries[i] = SysExEntry{};
    entries[i].id = int32_t(i + 1);
    entries[i].length = int32_t(bodies[i].size());
    entries[i].data = bodies[i].data();
    ListAddTail(&q.sysEx.list, &entries[i].node, &q.sysEx.count, -2);
    chunk.entries[chunk.count++] = {0, 0xF0u | uint32_t(i + 1) << 8, kT0, kMidiEntryValid};
  }
  q.first = q.last = &chunk;
  q.chunkCount = 1;
  ResetMidiLearning();
  SysExLearnPattern pattern{};
  EXPECT_EQ(LearnMidiControllerFromQueue(&q, &pattern, false), kLearnedSysEx);
  EXPECT_EQ(pattern.length, 8);
  EXPECT_EQ(pattern.varying, 5);
  EXPECT_EQ(pattern.flags, 0);
  EXPECT_EQ(std::vector<uint8_t>(pattern.data, pattern.data + 8), bodies[0]);
}

TEST_F(MidiRecMultiTest, ASysExMatchesItsPatternOnlyWithOneVaryingValue) {
  const uint8_t base[8] = {0xF0, 0x41, 0x10, 0x42, 0x00, 0x00, 0x00, 0xF7};
  auto pattern = [&](int flags, int varying) {
    SysExLearnPattern p{};
    p.length = 8;
    p.varying = varying;
    p.flags = flags;
    std::copy(base, base + 8, p.data);
    return p;
  };
  struct Row {
    const char* what;
    std::vector<uint8_t> sample;
    int flags, varying;
    int result, varyingAfter;
  };
  const std::vector<Row> rows{
      {"one byte varies", {0xF0, 0x41, 0x10, 0x42, 0x00, 0x33, 0x00, 0xF7}, 0, -1, 0x33, 5},
      {"at the known byte", {0xF0, 0x41, 0x10, 0x42, 0x00, 0x12, 0x00, 0xF7}, 0, 5, 0x12, 5},
      {"another byte than the known",
       {0xF0, 0x41, 0x10, 0x42, 0x01, 0x00, 0x00, 0xF7},
       0,
       5,
       -1,
       5},
      {"two bytes vary", {0xF0, 0x41, 0x10, 0x42, 0x01, 0x02, 0x00, 0xF7}, 0, -1, -1, -1},
      {"two nibbles 5 and A", {0xF0, 0x41, 0x10, 0x42, 0x05, 0x0A, 0x00, 0xF7}, 1, -1, 0x5A, 4},
      {"two nibbles, not adjacent",
       {0xF0, 0x41, 0x10, 0x05, 0x00, 0x0A, 0x00, 0xF7},
       1,
       -1,
       -1,
       -1},
      {"longer than the pattern",
       {0xF0, 0x41, 0x10, 0x42, 0x00, 0x33, 0x00, 0x00, 0xF7},
       0,
       -1,
       -1,
       -1},
      {"nothing varies yet", {0xF0, 0x41, 0x10, 0x42, 0x00, 0x00, 0x00, 0xF7}, 0, -1, -1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SysExLearnPattern p = pattern(row.flags, row.varying);
    EXPECT_EQ(MatchSysExPattern(row.sample.data(), int(row.sample.size()), &p), row.result);
    if (row.result >= 0) EXPECT_EQ(p.varying, row.varyingAfter);
  }
}

namespace {
int64_t g_punchIn = 0, g_punchOut = -1;
}  // namespace

// The record timer: armed until the punch-in, recording from it (the take
// starts there), and past the punch-out the pass ends and the recording is
// finished.
TEST_F(MidiRecMultiTest, TheRecordTimerRecordsFromThePunchInAndEndsThePassAtThePunchOut) {
  Make({0}, 0.0, 600.0);
  midiRecordServices().punchWindow = [](ProjektInfo*, int64_t* in, int64_t* out) {
    *in = g_punchIn;
    *out = g_punchOut;
    return true;
  };
  g_punchIn = 100 * rate;  // far ahead: armed
  g_punchOut = -1;
  ASSERT_EQ(PrepareMidiInputs(vip, kMidiInputsRecord), 1);
  ASSERT_EQ(StartMidiInputs(vip, kMidiInputsRecord), 1);
  MidiRecordState& s = midiRecordState();
  EXPECT_FALSE(MidiRecordTimer());
  EXPECT_EQ(s.state, kMidiRecArmed);
  // The inputs started two seconds ago; the punch-in was at one second.
  s.startTimeMs = s.latencyReferenceMs = plat::midiClockMs() - 2000;
  const uint32_t t0 = s.startTimeMs;
  g_punchIn = rate;
  ASSERT_TRUE(PushMidiInputEntry(0, NoteOn(0, 60, 100), t0 + 500));  // before the punch-in
  ASSERT_TRUE(PushMidiInputEntry(0, NoteOn(0, 62, 100), t0 + 1200));
  ASSERT_TRUE(PushMidiInputEntry(0, NoteOff(0, 62), t0 + 1300));
  EXPECT_TRUE(MidiRecordTimer());
  EXPECT_EQ(s.state, kMidiRecRecording);
  EXPECT_EQ(s.punchInCount, 1);
  ASSERT_EQ(Takes(0).size(), 1u);
  EXPECT_EQ(Takes(0)[0]->ple_StartZeit, rate) << "at the punch-in";
  EXPECT_EQ(Takes(0)[0]->ple_State & 0x40u, 0x40u);
  EXPECT_EQ(Takes(0)[0]->ple_Project->midiRecordEvents.count, 2);
  // The punch-out lies behind: the pass ends there.
  g_punchOut = rate * 3 / 2;
  EXPECT_FALSE(MidiRecordTimer());
  EXPECT_EQ(s.state, kMidiRecFinished);
  ASSERT_EQ(Takes(0).size(), 1u);
  EXPECT_EQ(Placed(Takes(0)[0]), (Placements{{1200, NoteOn(0, 62, 100)}, {1300, NoteOff(0, 62)}}));
  EXPECT_EQ(s.takeNumber, 2);
}

namespace {
struct Point {
  int port, channel, controller, value;
  int64_t position;
};
std::vector<Point> g_points;
}  // namespace

// Stopping the monitored input with drain turns its control changes into
// automation points of (v - 64) x 512 at the record start plus their time.
TEST_F(MidiRecMultiTest, ADrainedControlChangeBecomesAnAutomationPoint) {
  Make({2}, 1.0, 10.0);
  GetVipTrack(vip, 0)->si_Midi.midiFlags |= kTrackMidiMonitored;
  g_points.clear();
  midiRecordServices().recordControllerPoint = [](ProjektInfo*, int port, int channel,
                                                  int controller, int value, int64_t position,
                                                  const uint8_t*, int) {
    g_points.push_back({port, channel, controller, value, position});
  };
  ASSERT_EQ(PrepareMidiInputs(vip, kMidiInputsMonitor), 1);
  ASSERT_EQ(StartMidiInputs(vip, kMidiInputsMonitor), 1);
  midiRecordState().startTimeMs = kT0;
  Send(2, cc(3, 11, 64), 100);
  Send(2, NoteOn(3, 60, 100), 150);  // not automation
  Send(2, cc(3, 11, 127), 200);
  Send(2, cc(0, 1, 0), 1000);
  EXPECT_TRUE(StopMidiInputs(vip, true));
  ASSERT_EQ(g_points.size(), 3u);
  const std::vector<std::pair<int, int64_t>> expected{
      {0, rate + rate / 10}, {63 * 512, rate + rate / 5}, {-32768, 2 * rate}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(g_points[i].port, 2) << i;
    EXPECT_EQ(g_points[i].value, expected[i].first) << i;
    EXPECT_EQ(g_points[i].position, expected[i].second) << i;
  }
  EXPECT_EQ(g_points[0].channel, 3);
  EXPECT_EQ(g_points[0].controller, 11);
  EXPECT_EQ(g_points[2].controller, 1);
}
