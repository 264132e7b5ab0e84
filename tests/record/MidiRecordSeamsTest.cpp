// The MIDI record seams of the record start and stop as the program
// installs them: a MIDI track on the loopback input records what is played
// into the loopback output through the input device, its callback and the
// chunked input queue into a take "MIDI Take1"; an input that is not there
// fails the open with nothing left open.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "MIDI/Midi1.h"
#include "MIDI/MidiBounce.h"
#include "MIDI/MidiPortTables.h"
#include "MIDI/MidiRecMulti.h"
#include "MIDI/MidiSourceProjects.h"
#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/StartupDefaults.h"
#include "core/SystemBase.h"
#include "arranger/model/ObjectSplit.h"
#include "core/WaveProjectServices.h"
#include "engine/MidiDevices.h"
#include "platform/midi/MidiPorts.h"
#include "record/MidiRecordLink.h"
#include "record/RecordStart.h"
#include "record/TakeNames.h"
#include "tests/kit/ScriptedUiHook.h"

namespace {

uint32_t note(int status, int key, int velocity) {
  return uint32_t(status) | uint32_t(key) << 8 | uint32_t(velocity) << 16;
}

class MidiRecordSeamsTest : public ::testing::Test {
 protected:
  ProjektInfo* vip = nullptr;
  std::unique_ptr<plat::MidiOutPort> cable;
  int in = -1;

  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    InstallWaveProjectServices();
    SetMidiDeviceNameSource(nullptr);
    plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
    ScanMidiDevicesAtStart();
    ASSERT_EQ(InitMidiIo(), 1);
    in = plat::findMidiInDevice(plat::kLoopbackInName);
    const int out = plat::findMidiOutDevice(plat::kLoopbackOutName);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    cable = plat::midiDevices().openOutput(static_cast<size_t>(out));
    ASSERT_TRUE(cable);
    InstallRecordStartHooks();
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 2;
    r.np_Name = "Song.VIP";
    vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
    vip->pi_RangeInfo.ri_Left = 0;
    vip->pi_RangeInfo.ri_Right = 600 * vip->pi_SampleRate;
  }
  void TearDown() override {
    cable.reset();
    recordStartHooks() = RecordStartHooks{};
    midiRecordServices() = MidiRecordServices{};
    FreeMidiIo();
    if (vip) DeleteProjekt(vip);
    FreeSystemBase();
  }
  std::vector<PlayListEntry*> objects(int track) {
    std::vector<PlayListEntry*> out;
    for (ListNode* n = ListFirst(&GetVipTrack(vip, track)->si_Objects); n; n = ListNext(n))
      out.push_back(reinterpret_cast<PlayListEntry*>(n));
    return out;
  }
};

}  // namespace

TEST_F(MidiRecordSeamsTest, WhatIsPlayedIntoTheLoopbackBecomesTheTakeOfTheArmedTrack) {
  EXPECT_TRUE(MidiRecordServicesInstalled());
  SampleInfo* t = GetVipTrack(vip, 1);
  t->si_MidiInDevice = FindInputPortOfDevice(in);
  t->si_TrackFlags |= kTrackMidiRecordArmed;
  RecordStartHooks& h = recordStartHooks();
  ASSERT_EQ(OpenMidiRecordInputs(vip, 16), 1);
  ASSERT_EQ(BeginMidiRecording(vip, 16), 1);
  EXPECT_EQ(midiRecordState().state, kMidiRecArmed);
  // The record start's punch range: in at 0, no punch-out.
  RecordPunchIn.store(0);
  RecordPunchOut.store(-1);
  const std::vector<uint32_t> played{note(0x90, 60, 100), note(0xB0, 7, 90), note(0x80, 60, 0),
                                     note(0x91, 48, 70), note(0x81, 48, 0)};
  // Played a little after the start (what comes at the pass start itself
  // is pulled behind it).
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (size_t i = 0; i < 3; ++i) ASSERT_TRUE(cable->sendShortMessage(played[i]));
  // The record timer's step takes what came so far.
  RefreshMidiRecordTimer(vip, 0);
  EXPECT_EQ(midiRecordState().state, kMidiRecRecording);
  for (size_t i = 3; i < played.size(); ++i) ASSERT_TRUE(cable->sendShortMessage(played[i]));
  // A note-on less than 130 ms before the end of a pass belongs to the
  // next one: the stop comes a little later.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(EndMidiRecording(vip, 0), 1);
  cable->sendShortMessage(note(0x92, 30, 1));  // after the stop: not recorded
  ASSERT_NE(h.finishMidiRecording, nullptr);
  EXPECT_EQ(h.finishMidiRecording(vip, 1), 1);
  EXPECT_EQ(CloseMidiRecordInputs(vip), 1);
  EXPECT_TRUE(objects(0).empty());
  const auto takes = objects(1);
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_STREQ(takes[0]->ple_Name, "MIDI Take1");
  EXPECT_EQ(takes[0]->ple_State & kObjectRecordingTake, 0u) << "the recording mark went";
  ProjektInfo* src = takes[0]->ple_Project;
  ASSERT_NE(src, nullptr);
  std::vector<uint32_t> got;
  double last = 0;
  for (int i = 0; i < src->midiEvents.count; ++i) {
    const MidiEvent& e = src->midiEvents.events[i];
    got.push_back(e.message);
    EXPECT_GE(e.time, last) << i;
    last = e.time;
  }
  EXPECT_EQ(got, played);
  EXPECT_EQ(midiRecordState().state, kMidiRecIdle);
}

TEST_F(MidiRecordSeamsTest, AnInputThatIsNotThereFailsTheOpen) {
  SampleInfo* t = GetVipTrack(vip, 0);
  t->si_MidiInDevice = 7;  // no such port
  t->si_TrackFlags |= kTrackMidiRecordArmed;
  testkit::ScriptedUiHook ui;
  EXPECT_EQ(OpenMidiRecordInputs(vip, 16), -1);
  EXPECT_EQ(BeginMidiRecording(vip, 16), 0) << "nothing was opened to start";
  EXPECT_TRUE(objects(0).empty());
}

TEST_F(MidiRecordSeamsTest, ASysExPlayedIntoTheLoopbackIsRecordedWithItsBody) {
  const int dontUseSysEx = midiIoSettings().midiInDontUseSysex;
  midiIoSettings().midiInDontUseSysex = 0;
  SampleInfo* t = GetVipTrack(vip, 0);
  t->si_MidiInDevice = FindInputPortOfDevice(in);
  t->si_TrackFlags |= kTrackMidiRecordArmed;
  ASSERT_EQ(OpenMidiRecordInputs(vip, 16), 1);
  ASSERT_EQ(BeginMidiRecording(vip, 16), 1);
  RecordPunchIn.store(0);
  RecordPunchOut.store(-1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<uint8_t> sysEx{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
  ASSERT_TRUE(cable->sendShortMessage(note(0xB0, 10, 64)));
  ASSERT_TRUE(cable->sendBytes(sysEx.data(), sysEx.size()));
  RefreshMidiRecordTimer(vip, 0);
  ASSERT_TRUE(cable->sendShortMessage(note(0xB0, 10, 65)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(EndMidiRecording(vip, 0), 1);
  EXPECT_EQ(recordStartHooks().finishMidiRecording(vip, 1), 1);
  EXPECT_EQ(CloseMidiRecordInputs(vip), 1);
  midiIoSettings().midiInDontUseSysex = dontUseSysEx;
  const auto takes = objects(0);
  ASSERT_EQ(takes.size(), 1u);
  ProjektInfo* src = takes[0]->ple_Project;
  ASSERT_NE(src, nullptr);
  ASSERT_EQ(src->midiEvents.count, 3);
  EXPECT_EQ(src->midiEvents.events[0].message, note(0xB0, 10, 64));
  const uint32_t m = src->midiEvents.events[1].message;
  ASSERT_EQ(m & 0xFF, 0xF0u);
  EXPECT_EQ(src->midiEvents.events[2].message, note(0xB0, 10, 65));
  const SysExEntry* body = FindSysEx(&src->sysExList, static_cast<int32_t>(m >> 8));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(body->data, body->data + body->length), sysEx);
}
