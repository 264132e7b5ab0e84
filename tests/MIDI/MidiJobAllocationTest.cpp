// The way of a playback job to the MIDI engine allocates nothing unless
// the job carries SysEx bodies (which the engine copies): jobs are sent
// from the render thread.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MIDI/Midi1.h"
#include "MIDI/MidiEvents.h"
#include "platform/midi/MidiEngine.h"
#include "platform/midi/MidiPorts.h"
#include "tests/MIDI/MidiTestProject.h"
#include "tests/kit/CountedAllocations.h"

namespace {

TEST(MidiJobAllocations, OnlyAJobWithSysExBodiesAllocates) {
  plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
  const int out = plat::findMidiOutDevice(plat::kLoopbackOutName);
  ASSERT_GE(out, 0);
  ASSERT_EQ(plat::initMidiDevice(out, 0), 0);
  SetMidiJobStarterForTesting(nullptr);

  MidiSource source;
  SysExEntry* body = AddSysEx(&source.p->sysExList, 3, NewSysExId(), 0);
  ASSERT_NE(body, nullptr);
  const uint8_t bytes[] = {0xF0, 0x7E, 0xF7};
  std::memcpy(body->data, bytes, 3);

  std::vector<MidiOutEvent> notes(kMidiJobMaxEvents + 10);  // two jobs
  for (size_t i = 0; i < notes.size(); ++i)
    static_cast<plat::MidiEngineEvent&>(notes[i]) =
        plat::makeMidiEngineEvent(60'000 + static_cast<uint32_t>(i), 0x90u | 60u << 8 | 1u << 16);
  std::vector<MidiOutEvent> withSysEx = notes;
  withSysEx[5].message = 0xF0u | static_cast<uint32_t>(body->id) << 8;

  auto allocationsOf = [&](const std::vector<MidiOutEvent>& events, SysExList* list) {
    g_countedAllocations = 0;
    t_countAllocations = true;
    const int result =
        SendMidiOutJob(static_cast<int>(events.size()), 0, events.data(), out, list);
    t_countAllocations = false;
    EXPECT_EQ(result, 0);
    plat::flushAllJobs();
    return g_countedAllocations.load();
  };
  allocationsOf(notes, nullptr);  // the engine's first use sets it up
  EXPECT_EQ(allocationsOf(notes, nullptr), 0);
  EXPECT_EQ(allocationsOf(notes, &source.p->sysExList), 0);  // a list, but no SysEx event
  EXPECT_GT(allocationsOf(withSysEx, &source.p->sysExList), 0);  // the engine's copy
  EXPECT_EQ(plat::closeMidiDevice(out, 0), 0);
}

}  // namespace
