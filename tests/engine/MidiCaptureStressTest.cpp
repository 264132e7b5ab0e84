// MIDI capture under contention: 100,000 events sent over the loopback port
// while the main thread takes the capture in a tight loop arrive complete
// and in order, and the sending thread (on which the loopback runs the MIDI-in
// callback) allocates nothing for them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "core/ShellHooks.h"
#include "engine/MidiDevices.h"
#include "platform/midi/MidiPorts.h"
#include "tests/engine/AllocationCount.h"

namespace {

class QuietFrame : public ShellHook {
 public:
  int WriteLogEntry(std::string_view, bool, const char*, const char*) override { return 1; }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return true; }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return 0; }
};

// Event i as a note-on: 18 bits of i in channel, note and velocity.
uint32_t eventMessage(uint32_t i) {
  return (0x90u | ((i >> 14) & 0xF)) | (i & 0x7F) << 8 | ((i >> 7) & 0x7F) << 16;
}

TEST(MidiCaptureStress, EveryEventArrivesInOrderAndTheCallbackAllocatesNothing) {
  QuietFrame frame;
  setShellHook(&frame);
  plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
  ASSERT_EQ(InitMidiIo(), 1);
  const int in = plat::findMidiInDevice(plat::kLoopbackInName);
  const int out = plat::findMidiOutDevice(plat::kLoopbackOutName);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  std::unique_ptr<plat::MidiOutPort> cable = plat::midiDevices().openOutput(static_cast<size_t>(out));
  ASSERT_TRUE(cable);
  ASSERT_EQ(OpenMidiInDevice(in, 0, kMidiInRecord, nullptr), 0);
  ASSERT_EQ(StartMidiInDevice(in, 0, kMidiInRecord), 0);
  const int64_t droppedBefore = MidiCaptureDroppedEvents();

  constexpr uint32_t kEvents = 100000;
  std::atomic<bool> sent{false};
  std::atomic<uint32_t> failedSends{0};
  std::atomic<uint32_t> taken{0};
  // The counter itself counts.
  // (Called as functions: a new-expression whose result goes unused may be
  // left out by the optimiser.)
  CountAllocations(true);
  ::operator delete(::operator new(sizeof(int)));
  CountAllocations(false);
  ASSERT_EQ(TakeCountedAllocations(), AllocationsAreCounted() ? 1 : 0);
  std::thread sender([&] {
    CountAllocations(true);
    for (uint32_t i = 0; i < kEvents; ++i) {
      // Faster than any MIDI cable: only the ring's room paces the sender
      // (half of it, so a main thread descheduled for a moment loses nothing).
      while (i - taken.load(std::memory_order_acquire) >= kMidiCaptureRingEvents / 2)
        std::this_thread::yield();
      if (!cable->sendShortMessage(eventMessage(i))) failedSends.fetch_add(1);
    }
    CountAllocations(false);
    sent = true;
  });

  std::vector<MidiCaptureEvent> events;
  events.reserve(kEvents);
  MidiCaptureQueue q;
  for (;;) {
    const bool last = sent.load();
    ASSERT_EQ(MidiCaptureControl(2, &q), 1);
    events.insert(events.end(), q.events.begin(), q.events.end());
    taken.store(static_cast<uint32_t>(events.size()), std::memory_order_release);
    if (last) break;
  }
  sender.join();

  EXPECT_EQ(failedSends.load(), 0u);
  EXPECT_EQ(MidiCaptureDroppedEvents() - droppedBefore, 0);
  ASSERT_EQ(events.size(), kEvents);
  for (uint32_t i = 0; i < kEvents; ++i) {
    ASSERT_EQ(events[i].message, eventMessage(i)) << "event " << i;
    ASSERT_EQ(events[i].device, in);
  }
  EXPECT_EQ(CountedAllocations(), 0) << "allocations on the MIDI-in callback's thread";

  CloseMidiInDevicesByUsage(0, 1);
  FreeMidiIo();
  cable.reset();
  setShellHook(nullptr);
}

// SysEx under the same contention: every block arrives once, in order, with
// its bytes and the capture event that names it, and the callback's thread
// allocates nothing for them.
TEST(MidiCaptureStress, SysExBlocksArriveInOrderAndTheCallbackAllocatesNothing) {
  QuietFrame frame;
  setShellHook(&frame);
  plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
  ASSERT_EQ(InitMidiIo(), 1);
  const int in = plat::findMidiInDevice(plat::kLoopbackInName);
  const int out = plat::findMidiOutDevice(plat::kLoopbackOutName);
  std::unique_ptr<plat::MidiOutPort> cable = plat::midiDevices().openOutput(static_cast<size_t>(out));
  ASSERT_TRUE(cable);
  const int savedSysex = midiIoSettings().midiInDontUseSysex;
  midiIoSettings().midiInDontUseSysex = 0;
  ASSERT_EQ(OpenMidiInDevice(in, 0, kMidiInRecord, nullptr), 0);
  ASSERT_EQ(StartMidiInDevice(in, 0, kMidiInRecord), 0);
  ASSERT_TRUE(GetMidiInDevice(in)->flags & kMidiInLongPrepared);
  const int64_t droppedBefore = MidiCaptureDroppedEvents();

  // Message i: F0, i in two data bytes, a body whose length and bytes
  // follow from i, F7.
  auto messageOf = [](uint32_t i) {
    std::vector<uint8_t> m{0xF0, static_cast<uint8_t>(i & 0x7F),
                           static_cast<uint8_t>((i >> 7) & 0x7F)};
    for (uint32_t k = 0; k < 20 + i % 200; ++k) m.push_back(static_cast<uint8_t>((i + k) & 0x7F));
    m.push_back(0xF7);
    return m;
  };
  constexpr uint32_t kMessages = 3000;
  std::vector<std::vector<uint8_t>> messages;
  for (uint32_t i = 0; i < kMessages; ++i) messages.push_back(messageOf(i));
  TakeCountedAllocations();
  std::atomic<bool> sent{false};
  std::atomic<uint32_t> failedSends{0};
  std::atomic<uint32_t> taken{0};
  std::thread sender([&] {
    CountAllocations(true);
    for (uint32_t i = 0; i < kMessages; ++i) {
      while (i - taken.load(std::memory_order_acquire) >= kMidiSysExRingBlocks / 2)
        std::this_thread::yield();
      if (!cable->sendBytes(messages[i].data(), messages[i].size())) failedSends.fetch_add(1);
    }
    CountAllocations(false);
    sent = true;
  });
  std::vector<MidiSysExBlock> blocks;
  std::vector<MidiCaptureEvent> events;
  MidiCaptureQueue q;
  for (;;) {
    const bool last = sent.load();
    ASSERT_EQ(MidiCaptureControl(2, &q), 1);
    for (MidiSysExBlock& b : q.sysEx) blocks.push_back(std::move(b));
    events.insert(events.end(), q.events.begin(), q.events.end());
    taken.store(static_cast<uint32_t>(blocks.size()), std::memory_order_release);
    if (last) break;
  }
  sender.join();

  EXPECT_EQ(failedSends.load(), 0u);
  EXPECT_EQ(MidiCaptureDroppedEvents() - droppedBefore, 0);
  ASSERT_EQ(blocks.size(), kMessages);
  ASSERT_EQ(events.size(), kMessages);
  for (uint32_t i = 0; i < kMessages; ++i) {
    ASSERT_EQ(blocks[i].bytes, messages[i]) << "block " << i;
    ASSERT_EQ(events[i].message, static_cast<uint32_t>(blocks[i].sequence) * 256 + 0xF0)
        << "event " << i;
    if (i > 0) {
      ASSERT_EQ(blocks[i].sequence, blocks[i - 1].sequence + 1);
    }
  }
  EXPECT_EQ(CountedAllocations(), 0) << "allocations on the MIDI-in callback's thread";

  CloseMidiInDevicesByUsage(0, 1);
  midiIoSettings().midiInDontUseSysex = savedSysex;
  FreeMidiIo();
  cable.reset();
  setShellHook(nullptr);
}

// A full ring loses what does not fit, counts it, and keeps the events it
// holds; the next take starts clean.
TEST(MidiCaptureStress, AFullQueueCountsTheLostEventsAndKeepsTheRest) {
  QuietFrame frame;
  setShellHook(&frame);
  plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
  ASSERT_EQ(InitMidiIo(), 1);
  const int in = plat::findMidiInDevice(plat::kLoopbackInName);
  const int out = plat::findMidiOutDevice(plat::kLoopbackOutName);
  std::unique_ptr<plat::MidiOutPort> cable =
      plat::midiDevices().openOutput(static_cast<size_t>(out));
  ASSERT_TRUE(cable);
  ASSERT_EQ(OpenMidiInDevice(in, 0, kMidiInRecord, nullptr), 0);
  ASSERT_EQ(StartMidiInDevice(in, 0, kMidiInRecord), 0);
  const int64_t droppedBefore = MidiCaptureDroppedEvents();
  const uint32_t total = kMidiCaptureRingEvents + 10;
  for (uint32_t i = 0; i < total; ++i) ASSERT_TRUE(cable->sendShortMessage(eventMessage(i)));
  EXPECT_EQ(MidiCaptureDroppedEvents() - droppedBefore, 10);
  MidiCaptureQueue q;
  ASSERT_EQ(MidiCaptureControl(2, &q), 1);
  ASSERT_EQ(q.events.size(), kMidiCaptureRingEvents);
  EXPECT_EQ(q.events.front().message, eventMessage(0));
  EXPECT_EQ(q.events.back().message, eventMessage(kMidiCaptureRingEvents - 1));
  ASSERT_TRUE(cable->sendShortMessage(eventMessage(7)));
  ASSERT_EQ(MidiCaptureControl(2, &q), 1);
  ASSERT_EQ(q.events.size(), 1u);
  EXPECT_EQ(q.events[0].message, eventMessage(7));
  CloseMidiInDevicesByUsage(0, 1);
  FreeMidiIo();
  cable.reset();
  setShellHook(nullptr);
}

}  // namespace
