#include "platform/midi/MidiIn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/midi/MidiPorts.h"

namespace plat {
namespace {

std::atomic<uint32_t> gNow{0};
uint32_t fakeClock() { return gNow.load(); }

struct Received {
  uint32_t message;
  uintptr_t param1;
  uintptr_t param2;
  std::vector<uint8_t> bytes;  // MIM_LONGDATA: the bytes recorded
};

struct Recorder {
  std::vector<Received> events;
  bool requeue = false;  // give long buffers back from inside the callback, as the system does
};

void recordCallback(HMIDIIN handle, uint32_t message, uintptr_t instance, uintptr_t param1,
                    uintptr_t param2) {
  auto* recorder = reinterpret_cast<Recorder*>(instance);
  Received received{message, param1, param2, {}};
  if (message == MIM_LONGDATA) {
    auto* header = reinterpret_cast<MidiHeader*>(param1);
    received.bytes.assign(header->data, header->data + header->bytesRecorded);
    if (recorder->requeue && header->bytesRecorded > 0) {
      EXPECT_EQ(midiInAddBuffer(handle, header, sizeof(MidiHeader)), MMSYSERR_NOERROR);
    }
  }
  recorder->events.push_back(std::move(received));
}

class LoopbackInput : public ::testing::Test {
 protected:
  void SetUp() override {
    midiDevices().scan(static_cast<uint32_t>(MidiBackend::Loopback));
    setMidiClock(&fakeClock);
    gNow = 1000;
    inId = findMidiInDevice(kLoopbackInName);
    outId = findMidiOutDevice(kLoopbackOutName);
    ASSERT_GE(inId, 0);
    ASSERT_GE(outId, 0);
    out = midiDevices().openOutput(static_cast<size_t>(outId));
    ASSERT_TRUE(out);
    ASSERT_EQ(midiInOpen(&handle, static_cast<uint32_t>(inId), &recordCallback,
                         reinterpret_cast<uintptr_t>(&recorder), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
  }
  void TearDown() override {
    if (handle != nullptr) {
      EXPECT_EQ(midiInReset(handle), MMSYSERR_NOERROR);
      EXPECT_EQ(midiInClose(handle), MMSYSERR_NOERROR);
    }
    setMidiClock(nullptr);
  }

  void addBuffers(int count, uint32_t length = kMidiSysExBlockSize) {
    for (int i = 0; i < count; ++i) {
      buffers.push_back(std::make_unique<char[]>(length));
      auto header = std::make_unique<MidiHeader>();
      header->data = buffers.back().get();
      header->bufferLength = length;
      ASSERT_EQ(midiInPrepareHeader(handle, header.get(), sizeof(MidiHeader)), MMSYSERR_NOERROR);
      ASSERT_EQ(midiInAddBuffer(handle, header.get(), sizeof(MidiHeader)), MMSYSERR_NOERROR);
      headers.push_back(std::move(header));
    }
  }

  std::vector<Received> received(uint32_t message) const {
    std::vector<Received> result;
    for (const Received& event : recorder.events) {
      if (event.message == message) result.push_back(event);
    }
    return result;
  }

  void send(std::vector<uint8_t> bytes) { ASSERT_TRUE(out->sendBytes(bytes.data(), bytes.size())); }

  int inId = -1;
  int outId = -1;
  std::unique_ptr<MidiOutPort> out;
  HMIDIIN handle = nullptr;
  Recorder recorder;
  std::vector<std::unique_ptr<char[]>> buffers;
  std::vector<std::unique_ptr<MidiHeader>> headers;
};

TEST_F(LoopbackInput, ShortMessagesArriveOnlyWhileStartedWithMsSinceStart) {
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].message, MIM_OPEN);

  ASSERT_TRUE(out->sendShortMessage(0x403C90));  // before the start: lost
  gNow = 1500;
  ASSERT_EQ(midiInStart(handle), MMSYSERR_NOERROR);
  gNow = 1507;
  ASSERT_TRUE(out->sendShortMessage(0x403C90));
  gNow = 1520;
  ASSERT_TRUE(out->sendShortMessage(0x00073B0));
  ASSERT_EQ(midiInStop(handle), MMSYSERR_NOERROR);
  ASSERT_TRUE(out->sendShortMessage(0x003C80));  // after the stop: lost

  const auto data = received(MIM_DATA);
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0].param1, 0x403C90u);
  EXPECT_EQ(data[0].param2, 7u);
  EXPECT_EQ(data[1].param1, 0x0073B0u);
  EXPECT_EQ(data[1].param2, 20u);

  ASSERT_EQ(midiInClose(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(recorder.events.back().message, MIM_CLOSE);
  handle = nullptr;
}

// The loopback cable carries bytes as a wire does: the receiver resolves
// running status and lets real-time bytes through anywhere.
TEST(MidiByteParserTest, DecodesAStreamAsAReceiverDoes) {
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> messages;
  };
  const Row rows[] = {
      {"note on", {0x90, 0x3C, 0x40}, {0x403C90}},
      {"running status",
       {0x90, 0x3C, 0x40, 0x3E, 0x41, 0x3C, 0x00},
       {0x403C90, 0x413E90, 0x003C90}},
      {"two-byte running status", {0xC2, 0x05, 0x06}, {0x05C2, 0x06C2}},
      {"real-time inside a message", {0x90, 0x3C, 0xF8, 0x40}, {0xF8, 0x403C90}},
      {"system common ends running status",
       {0x90, 0x3C, 0x40, 0xF1, 0x21, 0x3C, 0x40},
       {0x403C90, 0x21F1}},
      {"song position", {0xF2, 0x10, 0x20}, {0x2010F2}},
      {"tune request", {0xF6}, {0xF6}},
      {"stray data is ignored", {0x3C, 0x40, 0x80, 0x3C, 0x00}, {0x003C80}},
      {"a new status drops a partial message", {0x90, 0x3C, 0xB0, 0x07, 0x64}, {0x6407B0}},
  };
  struct Collect : MidiInListener {
    std::vector<uint32_t> messages;
    void midiShortMessage(uint32_t message) override { messages.push_back(message); }
    void midiSysExBytes(const uint8_t*, size_t, bool) override {}
  };
  for (const Row& row : rows) {
    MidiByteParser parser;
    Collect collect;
    parser.feed(row.bytes.data(), row.bytes.size(), collect);
    EXPECT_EQ(collect.messages, row.messages) << row.name;
  }
}

TEST_F(LoopbackInput, LongSysExArrivesInBlocksInOrderWithRealTimeBetween) {
  addBuffers(2);
  recorder.requeue = true;
  ASSERT_EQ(midiInStart(handle), MMSYSERR_NOERROR);

  std::vector<uint8_t> dump(3000);
  for (size_t i = 0; i < dump.size(); ++i) dump[i] = static_cast<uint8_t>(i % 0x7F);
  dump.front() = 0xF0;
  dump.back() = 0xF7;
  // Sent in uneven pieces, with a clock byte in the middle of the message.
  send(std::vector<uint8_t>(dump.begin(), dump.begin() + 700));
  send({0xF8});
  send(std::vector<uint8_t>(dump.begin() + 700, dump.end()));
  send({0x90, 0x3C, 0x40});

  const auto blocks = received(MIM_LONGDATA);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].bytes.size(), 1024u);
  EXPECT_EQ(blocks[1].bytes.size(), 1024u);
  EXPECT_EQ(blocks[2].bytes.size(), 952u);
  std::vector<uint8_t> joined;
  for (const auto& block : blocks)
    joined.insert(joined.end(), block.bytes.begin(), block.bytes.end());
  EXPECT_EQ(joined, dump);
  const auto data = received(MIM_DATA);
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0].param1, 0xF8u);
  EXPECT_EQ(data[1].param1, 0x403C90u);
}

TEST_F(LoopbackInput, SysExWithoutABufferIsDroppedAndTheNextOneArrivesWhole) {
  ASSERT_EQ(midiInStart(handle), MMSYSERR_NOERROR);
  send({0xF0, 0x43, 0x10, 0xF7});  // no buffer queued yet
  addBuffers(1, 8);
  // A message longer than the only buffer: its rest is lost, not mixed into the next.
  send({0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7});
  addBuffers(1, 8);
  send({0xF0, 0x7E, 0x7F, 0xF7});

  const auto blocks = received(MIM_LONGDATA);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].bytes, (std::vector<uint8_t>{0xF0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(blocks[1].bytes, (std::vector<uint8_t>{0xF0, 0x7E, 0x7F, 0xF7}));
}

TEST_F(LoopbackInput, StopReturnsThePartialBufferAndResetReturnsTheRest) {
  addBuffers(3);
  ASSERT_EQ(midiInStart(handle), MMSYSERR_NOERROR);
  send({0xF0, 0x01, 0x02});  // unfinished message
  ASSERT_EQ(midiInStop(handle), MMSYSERR_NOERROR);
  auto blocks = received(MIM_LONGDATA);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].bytes, (std::vector<uint8_t>{0xF0, 0x01, 0x02}));

  EXPECT_EQ(midiInClose(handle), MIDIERR_STILLPLAYING);  // two buffers still queued
  EXPECT_EQ(midiInUnprepareHeader(handle, headers[1].get(), sizeof(MidiHeader)),
            MIDIERR_STILLPLAYING);
  ASSERT_EQ(midiInReset(handle), MMSYSERR_NOERROR);
  blocks = received(MIM_LONGDATA);
  ASSERT_EQ(blocks.size(), 3u);
  for (const auto& header : headers) {
    EXPECT_EQ(header->flags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
    EXPECT_EQ(midiInUnprepareHeader(handle, header.get(), sizeof(MidiHeader)), MMSYSERR_NOERROR);
  }
}

TEST_F(LoopbackInput, BadIdsHandlesAndArgumentsGiveTheirCodes) {
  const uint32_t missing = midiInGetNumDevs();
  MidiHeader unprepared;
  char byte = 0;
  unprepared.data = &byte;
  unprepared.bufferLength = 1;
  MidiHeader empty;
  MidiInCaps inCaps;
  MidiOutCaps outCaps;
  HMIDIIN other = nullptr;
  auto* stale = reinterpret_cast<HMIDIIN>(&unprepared);
  struct Row {
    const char* name;
    MMRESULT result;
    MMRESULT expected;
  };
  const Row rows[] = {
      {"open: bad id", midiInOpen(&other, missing, &recordCallback, 0, CALLBACK_FUNCTION),
       MMSYSERR_BADDEVICEID},
      {"open: no handle", midiInOpen(nullptr, 0, &recordCallback, 0, CALLBACK_FUNCTION),
       MMSYSERR_INVALPARAM},
      {"open: no callback", midiInOpen(&other, 0, nullptr, 0, CALLBACK_FUNCTION),
       MMSYSERR_INVALPARAM},
      {"open: window callback", midiInOpen(&other, 0, nullptr, 0, CALLBACK_WINDOW),
       MMSYSERR_INVALFLAG},
      {"open: loopback in use",
       midiInOpen(&other, static_cast<uint32_t>(inId), &recordCallback, 0, CALLBACK_FUNCTION),
       MMSYSERR_ALLOCATED},
      {"start: null handle", midiInStart(nullptr), MMSYSERR_INVALHANDLE},
      {"stop: stale handle", midiInStop(stale), MMSYSERR_INVALHANDLE},
      {"reset: stale handle", midiInReset(stale), MMSYSERR_INVALHANDLE},
      {"close: stale handle", midiInClose(stale), MMSYSERR_INVALHANDLE},
      {"add: stale handle", midiInAddBuffer(stale, &unprepared, sizeof(MidiHeader)),
       MMSYSERR_INVALHANDLE},
      {"add: unprepared", midiInAddBuffer(handle, &unprepared, sizeof(MidiHeader)),
       MIDIERR_UNPREPARED},
      {"add: no header", midiInAddBuffer(handle, nullptr, sizeof(MidiHeader)), MMSYSERR_INVALPARAM},
      {"add: short header size", midiInAddBuffer(handle, &unprepared, 4), MMSYSERR_INVALPARAM},
      {"prepare: no buffer", midiInPrepareHeader(handle, &empty, sizeof(MidiHeader)),
       MMSYSERR_INVALPARAM},
      {"in caps: bad id", midiInGetDevCaps(missing, &inCaps, sizeof inCaps), MMSYSERR_BADDEVICEID},
      {"in caps: no record", midiInGetDevCaps(0, nullptr, sizeof inCaps), MMSYSERR_INVALPARAM},
      {"out caps: bad id", midiOutGetDevCaps(midiOutGetNumDevs(), &outCaps, sizeof outCaps),
       MMSYSERR_BADDEVICEID},
      {"out caps: short record", midiOutGetDevCaps(0, &outCaps, 2), MMSYSERR_INVALPARAM},
  };
  for (const Row& row : rows) EXPECT_EQ(row.result, row.expected) << row.name;
  EXPECT_EQ(other, nullptr);
}

TEST_F(LoopbackInput, CapsNameTheDevices) {
  MidiInCaps inCaps;
  ASSERT_EQ(midiInGetDevCaps(static_cast<uintptr_t>(inId), &inCaps, sizeof inCaps),
            MMSYSERR_NOERROR);
  EXPECT_STREQ(inCaps.name, kLoopbackInName);
  MidiOutCaps outCaps;
  ASSERT_EQ(midiOutGetDevCaps(static_cast<uintptr_t>(outId), &outCaps, sizeof outCaps),
            MMSYSERR_NOERROR);
  EXPECT_STREQ(outCaps.name, kLoopbackOutName);
  EXPECT_EQ(outCaps.technology, MOD_MIDIPORT);
  EXPECT_EQ(outCaps.channelMask, 0xFFFF);
}

}  // namespace
}  // namespace plat
