// Hanging notes released, program and bank sent, and the panic, read at the
// loopback input.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <cstring>
#include <mutex>
#include <vector>

#include "MIDI/Midi1.h"
#include "MIDI/MidiEvents.h"
#include "MIDI/MidiPortTables.h"
#include "MIDI/MidiTrackState.h"
#include "core/KeyState.h"
#include "core/ProjectRecords.h"
#include "platform/base/Thread.h"
#include "platform/midi/MidiEngine.h"
#include "platform/midi/MidiIn.h"
#include "tests/MIDI/MidiTestProject.h"

namespace {

struct Capture {
  std::mutex mutex;
  std::vector<uint32_t> messages;
  std::vector<uint8_t> sysEx;
};

void onInput(plat::HMIDIIN handle, uint32_t message, uintptr_t instance, uintptr_t param1,
             uintptr_t) {
  auto* c = reinterpret_cast<Capture*>(instance);
  std::lock_guard lock(c->mutex);
  if (message == plat::MIM_DATA) c->messages.push_back(static_cast<uint32_t>(param1));
  if (message == plat::MIM_LONGDATA) {
    auto* h = reinterpret_cast<plat::MidiHeader*>(param1);
    c->sysEx.insert(c->sysEx.end(), h->data, h->data + h->bytesRecorded);
    if (h->bytesRecorded) plat::midiInAddBuffer(handle, h, sizeof *h);
  }
}

// The loopback pair as the only device, its output on port 0 and opened in
// the engine as playback opens it.
class LoopbackOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMidiDeviceNameSource(nullptr);
    plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
    ScanMidiDevicesAtStart();
    device = plat::findMidiOutDevice(plat::kLoopbackOutName);
    ASSERT_EQ(device, 0);
    ASSERT_EQ(
        plat::midiInOpen(&in, static_cast<uint32_t>(plat::findMidiInDevice(plat::kLoopbackInName)),
                         &onInput, reinterpret_cast<uintptr_t>(&capture), plat::CALLBACK_FUNCTION),
        plat::MMSYSERR_NOERROR);
    for (size_t i = 0; i < headers.size(); ++i) {
      headers[i].data = buffers[i].data();
      headers[i].bufferLength = plat::kMidiSysExBlockSize;
      plat::midiInPrepareHeader(in, &headers[i], sizeof headers[i]);
      plat::midiInAddBuffer(in, &headers[i], sizeof headers[i]);
    }
    ASSERT_EQ(plat::midiInStart(in), plat::MMSYSERR_NOERROR);
    ASSERT_EQ(plat::initMidiDevice(device, 0), 0);
    track = vip.tracks[0];
    track->si_MidiOutDevice = 0;
    ASSERT_NE(InitMidiTrackState(track), nullptr);
    state = GetMidiTrackState(track, false);
  }
  void TearDown() override {
    plat::closeMidiDevice(device, 0);
    plat::midiInReset(in);
    plat::midiInClose(in);
  }
  std::vector<uint32_t> received() {
    std::lock_guard lock(capture.mutex);
    return capture.messages;
  }
  static size_t countOf(const std::vector<uint32_t>& m, uint32_t message) {
    return static_cast<size_t>(std::count(m.begin(), m.end(), message));
  }

  int device = -1;
  plat::HMIDIIN in = nullptr;
  Capture capture;
  std::array<plat::MidiHeader, 2> headers{};
  std::array<std::array<char, plat::kMidiSysExBlockSize>, 2> buffers{};
  MidiVip vip{2};
  SampleInfo* track = nullptr;
  MidiTrackState* state = nullptr;
};

TEST_F(LoopbackOutput, EachCountedNoteGetsOneNoteOffAtMost64) {
  struct Row {
    int channel;  // the track's channel
    int noteChannel, key, count;
    size_t expected;
  };
  const Row rows[] = {{0, 0, 60, 3, 3}, {0, 0, 61, 100, 64}, {5, 5, 62, 1, 1}};
  for (const Row& row : rows) {
    capture.messages.clear();
    track->si_Midi.channel = static_cast<uint8_t>(row.channel);
    SetTrackNotePlayed(state, row.noteChannel, row.key);
    for (int i = 0; i < row.count; ++i) CountTrackNote(state, row.noteChannel, row.key, true);
    ReleaseTrackNotes(vip.vip, track, nullptr);
    const auto got = received();
    EXPECT_EQ(got.size(), row.expected) << row.key;
    EXPECT_EQ(countOf(got, NoteOff(row.noteChannel, row.key)), row.expected) << row.key;
    EXPECT_EQ(state->noteCount[row.noteChannel][row.key].load(), 0) << row.key;
  }
}

TEST_F(LoopbackOutput, TrackOnAllChannelsReleasesOnEachAndEndsHeldSustain) {
  track->si_Midi.channel = kTrackMidiAllChannels;
  for (int c = 0; c < 16; ++c) {
    SetTrackNotePlayed(state, c, 40 + c);
    CountTrackNote(state, c, 40 + c, true);
  }
  SetTrackSustain(state, 2, true);
  SetTrackSustain(state, 9, true);
  CountTrackNote(state, 3, 90, true);
  CountTrackNote(state, 3, 90, false);  // released by playback: nothing to send
  ReleaseTrackNotes(vip.vip, track, nullptr);
  const auto got = received();
  for (int c = 0; c < 16; ++c) EXPECT_EQ(countOf(got, NoteOff(c, 40 + c)), 1u) << c;
  EXPECT_EQ(countOf(got, 0x0040B2u), 1u);
  EXPECT_EQ(countOf(got, 0x0040B9u), 1u);
  EXPECT_EQ(got.size(), 18u);
  EXPECT_EQ(state->stateFlags.load(), 0u);
}

TEST_F(LoopbackOutput, OnlyPlayedChannelsAndKeysAreReleasedWithoutAMask) {
  // A count on a key that carries no mark is left to the stop's full release.
  SetTrackMidiChannelFlag(track, 1);
  CountTrackNote(state, 1, 50, true);
  CountTrackNote(state, 4, 51, true);  // channel 4 not used
  track->si_Midi.usedChannels |= 1 << 4;
  ReleaseTrackAllNotes(vip.vip, track, nullptr);
  EXPECT_EQ(received(), (std::vector<uint32_t>{NoteOff(1, 50)}));
  EXPECT_EQ(track->si_Midi.usedChannels, 0);  // the marks were cleared
  capture.messages.clear();
  // The stop releases everything still counted and disables the state.
  CountTrackNote(state, 7, 70, true);
  SetTrackSustain(state, 7, true);
  track->si_MidiOutDevice = 0;
  vip.tracks[1]->si_MidiOutDevice = 5;  // no such port: nothing, no crash
  InitMidiTrackState(vip.tracks[1]);
  CountTrackNote(GetMidiTrackState(vip.tracks[1], false), 0, 1, true);
  const plat::MidiTimerParam param;
  plat::resetMidiSynch();
  ASSERT_EQ(plat::startMidiTimer(&param), 0);
  EXPECT_EQ(ReleaseAllHangingNotes(vip.vip), 3);  // 51 on ch 4, 70 on ch 7, sustain
  for (int i = 0; i < 300 && received().size() < 3; ++i) plat::sleepMs(5);
  plat::stopMidi();
  const auto got = received();
  EXPECT_EQ(countOf(got, NoteOff(4, 51)), 1u);
  EXPECT_EQ(countOf(got, NoteOff(7, 70)), 1u);
  EXPECT_EQ(countOf(got, 0x0040B7u), 1u);
  EXPECT_EQ(state->enabled, 0);
  capture.messages.clear();
  CountTrackNote(state, 0, 1, true);
  ReleaseTrackNotes(vip.vip, track, nullptr);  // a disabled state sends nothing
  EXPECT_TRUE(received().empty());
}

TEST_F(LoopbackOutput, ProgramGoesWithBankOnlyWhenBothBankBytesAreSet) {
  struct Row {
    uint8_t channel, program, msb, lsb;
    std::vector<uint32_t> expected;
  };
  const Row rows[] = {
      {3, 5, 1, 255, {0x05C3}},
      {3, 5, 255, 2, {0x05C3}},
      {3, 5, 1, 2, {0x0100B3, 0x0220B3, 0x05C3}},
      {255, 9, 255, 255, {0x09C0}},  // all channels: channel 0
      {20, 9, 255, 255, {0x09CF}},   // above 15: 15
      {3, 255, 1, 2, {}},            // no program: nothing
  };
  for (const Row& row : rows) {
    capture.messages.clear();
    track->si_Midi.channel = row.channel;
    track->si_Midi.program = row.program;
    track->si_Midi.bankMsb = row.msb;
    track->si_Midi.bankLsb = row.lsb;
    SendTrackProgramAndBank(track, false, nullptr);
    EXPECT_EQ(received(), row.expected) << int(row.program) << " " << int(row.msb);
  }
  capture.messages.clear();
  track->si_Midi.program = 5;
  SendTrackProgramAndBank(track, true, nullptr);  // live without a route
  EXPECT_TRUE(received().empty());
}

TEST_F(LoopbackOutput, SysExEventsOfAJobPlayTheBodiesOfTheSourceList) {
  SysExList list{};
  ClearSysExList(&list);
  SysExEntry* a = AddSysEx(&list, 5, 11, 0);
  SysExEntry* b = AddSysEx(&list, 4, 12, 0);
  ASSERT_TRUE(a && b);
  const uint8_t bodyA[] = {0xF0, 0x41, 0x10, 0x42, 0xF7}, bodyB[] = {0xF0, 0x7E, 0x09, 0xF7};
  std::memcpy(a->data, bodyA, 5);
  std::memcpy(b->data, bodyB, 4);
  std::vector<MidiEvent> events = {NoteEvent(0, 0xF0 | 12 << 8), NoteEvent(0, NoteOn(0, 60, 100)),
                                   NoteEvent(0, 0xF0 | 11 << 8)};
  for (MidiEvent& e : events) e.milliseconds = plat::kMidiEventNowMs;
  EXPECT_EQ(SendMidiJobEx(3, 0, events.data(), device, &list), 0);
  FreeSysExList(&list);
  std::lock_guard lock(capture.mutex);
  EXPECT_EQ(capture.messages, (std::vector<uint32_t>{NoteOn(0, 60, 100)}));
  EXPECT_EQ(capture.sysEx,
            (std::vector<uint8_t>{0xF0, 0x7E, 0x09, 0xF7, 0xF0, 0x41, 0x10, 0x42, 0xF7}));
}

TEST_F(LoopbackOutput, PanicResetsEveryChannelOfEachPortAndStopsOnEscape) {
  MidiPortTable& out = MidiOutputPorts();
  out.map[1] = 0;  // two ports on the one device
  out.portCount = 2;
  auto expectedPort = [](std::vector<uint32_t>& e, bool final) {
    for (uint32_t c = 0; c < 16; ++c) {
      e.push_back(0xB0 | c | 123 << 8);
      e.push_back(0xB0 | c | 64 << 8);
      e.push_back(0xB0 | c | 1 << 8);
      e.push_back(0xE0 | c | 64 << 16);
    }
    if (final) e.push_back(0xFF);
  };
  std::vector<uint32_t> both;
  expectedPort(both, true);
  expectedPort(both, true);
  EXPECT_EQ(MidiPanicAllPorts(vip.vip, -1, false), 1);
  EXPECT_EQ(received(), both);

  capture.messages.clear();
  KeyStateKeyDown(kVkEscape);
  EXPECT_EQ(MidiPanicAllPorts(vip.vip, -1, false), 0);
  KeyStateKeyUp(kVkEscape);
  KeyStateReset();
  std::vector<uint32_t> first;
  expectedPort(first, false);
  EXPECT_EQ(received(), first);

  capture.messages.clear();
  out.entries[0].portFlags = kMidiPortOff;
  EXPECT_EQ(MidiPanicAllPorts(vip.vip, -1, false), 1);
  EXPECT_TRUE(received().empty());
  out.entries[0].portFlags = 0;
  capture.messages.clear();
  MidiPanicAllPorts(vip.vip, 1, true);  // one port, note-offs for every key
  const auto got = received();
  ASSERT_EQ(got.size(), 16u * (128 + 3) + 1);
  EXPECT_EQ(got[0], NoteOff(0, 0, 64));
  EXPECT_EQ(got[127], NoteOff(0, 127, 64));
  EXPECT_EQ(got.back(), 0xFFu);
}

}  // namespace

namespace {

std::vector<plat::MidiEngineEvent> gJobs;
std::vector<int> gJobPorts;
int captureJob(int count, int, const plat::MidiEngineEvent* events, int port) {
  gJobs.insert(gJobs.end(), events, events + count);
  gJobPorts.push_back(port);
  return 0;
}

// Releases at arrangement positions while playing, with a scripted play
// clock and the jobs caught before the engine.
class PositionRelease : public ::testing::Test {
 protected:
  void SetUp() override {
    gJobs.clear();
    gJobPorts.clear();
    SetMidiJobStarterForTesting(&captureJob);
    SetMidiDeviceNameSource(nullptr);
    plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
    ScanMidiDevicesAtStart();
    MidiPlayClock& c = midiPlayClock();
    c.playing = [] { return true; };
    c.currentMs = [] { return uint32_t{2500}; };
    c.playStart = [](ProjektInfo*) { return int64_t{44100}; };
    c.timeOffsetMs = [] { return int32_t{20}; };
    for (SampleInfo* t : vip.tracks) {
      t->si_MidiOutDevice = 0;
      t->si_Midi.channel = 1;
      MidiTrackState* s = InitMidiTrackState(t);
      SetTrackNotePlayed(s, 1, 60);
      CountTrackNote(s, 1, 60, true);
    }
  }
  void TearDown() override {
    SetMidiJobStarterForTesting(nullptr);
    midiPlayClock() = MidiPlayClock{};
  }
  MidiVip vip{3};
};

TEST_F(PositionRelease, PositionsBecomeEngineTimesFromThePlayStart) {
  struct Row {
    int64_t position;
    uint32_t ms;  // (position - start) in ms, + offset, - 1
  };
  const Row rows[] = {{88200, 1019}, {44100, 19}, {0, 19}, {44100 + 441, 29}};
  bool first = true;  // the first row releases the note counted at set-up
  for (const Row& row : rows) {
    gJobs.clear();
    if (!first) CountTrackNote(GetMidiTrackState(vip.tracks[0], false), 1, 60, true);
    first = false;
    ReleaseTrackNotesAt(vip.vip, row.position, vip.tracks[0], 0, 0x2, nullptr);
    ASSERT_EQ(gJobs.size(), 1u) << row.position;
    EXPECT_EQ(plat::midiEventTimeMs(gJobs[0]), row.ms) << row.position;
    EXPECT_EQ(gJobs[0].message, NoteOff(1, 60));
  }
  // While playing, a plain release goes at the current MIDI time.
  gJobs.clear();
  ReleaseTrackNotes(vip.vip, vip.tracks[1], nullptr);
  ASSERT_EQ(gJobs.size(), 1u);
  EXPECT_EQ(plat::midiEventTimeMs(gJobs[0]), 2500u);
}

TEST_F(PositionRelease, ObjectEndReleasesOnlyInsideTheObjectOrForWholeMaps) {
  PlayListEntry* object = vip.add(0, nullptr, 1000, 2000);
  struct Row {
    int64_t position;
    bool wholeMap;
    bool released;
  };
  const Row rows[] = {{1500, false, true}, {1000, false, true},  {999, false, false},
                      {999, true, true},   {2000, false, false}, {2000, true, false}};
  for (const Row& row : rows) {
    if (row.wholeMap)
      GetObjectMidiMap(object, 1)->mapFlags |= kMidiMapNotesSounding;
    else if (object->ple_MidiMap)
      object->ple_MidiMap->mapFlags &= ~kMidiMapNotesSounding;
    MidiTrackState* s = GetMidiTrackState(vip.tracks[0], false);
    SetTrackNotePlayed(s, 1, 60);  // a release clears the marks
    CountTrackNote(s, 1, 60, true);
    gJobs.clear();
    EXPECT_EQ(ReleaseNotesAtObjectEnd(vip.vip, vip.tracks[0], object, row.position, 1000, 2000, 0,
                                      nullptr),
              row.released)
        << row.position << row.wholeMap;
    EXPECT_EQ(gJobs.empty(), !row.released) << row.position;
  }
}

TEST_F(PositionRelease, OtherTracksAreReleasedOrOnlyMarked) {
  EXPECT_EQ(ReleaseNotesOfOtherTracks(vip.vip, 88200, 0, true, 1), 2);
  EXPECT_TRUE(gJobs.empty());
  EXPECT_EQ(vip.tracks[0]->si_Midi.usedChannels & 0x2, 0x2);
  EXPECT_EQ(vip.tracks[1]->si_Midi.usedChannels & 0x2, 0x2);  // its own note mark
  EXPECT_EQ(ReleaseNotesOfOtherTracks(vip.vip, 88200, 0x2, false, 1), 2);
  EXPECT_EQ(gJobs.size(), 2u);
  EXPECT_EQ(GetMidiTrackState(vip.tracks[1], false)->noteCount[1][60].load(), 1);
  midiPlayClock().playing = [] { return false; };
  EXPECT_EQ(ReleaseNotesOfOtherTracks(vip.vip, 88200, 0x2, false, 1), 0);
}

}  // namespace

namespace {

// With the ALSA sequencer: the released notes as aseqdump (alsa-utils) reads
// them from its own port.
TEST(ReleaseOverAlsa, AseqdumpReadsOneNoteOffPerCountedNote) {
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) GTEST_SKIP() << "no ALSA sequencer";
  const std::string out = ::testing::TempDir() + "/aseqdump-" + std::to_string(getpid()) + ".txt";
  const pid_t dump = fork();
  if (dump == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    execlp("aseqdump", "aseqdump", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(dump, 0);
  const uint32_t backends = static_cast<uint32_t>(plat::MidiBackend::Loopback) |
                            static_cast<uint32_t>(plat::MidiBackend::Alsa);
  int device = -1;
  for (int i = 0; i < 50 && device < 0; ++i) {
    plat::sleepMs(100);
    plat::midiDevices().scan(backends);
    const auto& outputs = plat::midiDevices().outputs();
    for (size_t d = 0; d < outputs.size(); ++d)
      if (outputs[d].name.find("aseqdump") != std::string::npos) device = static_cast<int>(d);
  }
  if (device < 0) {
    kill(dump, SIGKILL);
    waitpid(dump, nullptr, 0);
    GTEST_SKIP() << "aseqdump did not come up";
  }
  SetMidiDeviceNameSource(nullptr);
  ScanMidiDevicesAtStart();
  ASSERT_EQ(plat::initMidiDevice(device, 0), 0);
  MidiVip vip{1};
  SampleInfo* t = vip.tracks[0];
  t->si_MidiOutDevice = device;  // the identity map: port n is device n
  t->si_Midi.channel = 2;
  MidiTrackState* s = InitMidiTrackState(t);
  SetTrackNotePlayed(s, 2, 64);
  for (int i = 0; i < 3; ++i) CountTrackNote(s, 2, 64, true);
  ReleaseTrackNotes(vip.vip, t, nullptr);
  plat::sleepMs(300);
  plat::closeMidiDevice(device, 0);
  kill(dump, SIGTERM);
  waitpid(dump, nullptr, 0);
  std::ifstream in(out);
  int noteOffs = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("Note off") != std::string::npos && line.find("note 64") != std::string::npos)
      ++noteOffs;
  std::remove(out.c_str());
  plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
  EXPECT_EQ(noteOffs, 3);
}

}  // namespace
