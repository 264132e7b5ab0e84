#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "WaveTestSupport.h"

using namespace plat;
using audiotest::Buffer;
using audiotest::Messages;

namespace {

class WaveInTest : public audiotest::WaveTest {
 protected:
  HWAVEIN open() {
    HWAVEIN h = nullptr;
    const WaveFormat format = WaveFormat::pcm(48000, 2, 16);
    EXPECT_EQ(waveInOpen(&h, audiotest::kStereo, &format,
                         reinterpret_cast<DWORD_PTR>(&Messages::callback<HWAVEIN>),
                         reinterpret_cast<DWORD_PTR>(&messages), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return h;
  }
  void add(HWAVEIN h, Buffer& b) {
    ASSERT_EQ(waveInPrepareHeader(h, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  static uint32_t position(HWAVEIN h) {
    MMTIME t;
    EXPECT_EQ(waveInGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
    return t.u.sample;
  }
  Messages messages;
};

TEST_F(WaveInTest, FillsAddedBuffersInOrderAndStopReturnsThePartlyFilledOne) {
  HWAVEIN h = open();
  std::deque<Buffer> buffers;
  for (int i = 0; i < 3; ++i) add(h, buffers.emplace_back(700 * 4, 0x11));
  NullDeviceClock::step();  // not started: nothing recorded
  EXPECT_EQ(position(h), 0u);
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  NullDeviceClock::step(2);  // 1024 frames
  EXPECT_EQ(position(h), 1024u);
  ASSERT_TRUE(messages.waitHeaders(1));
  EXPECT_EQ(buffers[0].header.dwBytesRecorded, 2800u);
  EXPECT_EQ(buffers[0].data[5], 0);  // the null device records silence
  ASSERT_EQ(waveInStop(h), MMSYSERR_NOERROR);
  ASSERT_TRUE(messages.waitHeaders(2));
  EXPECT_EQ(buffers[1].header.dwBytesRecorded, 324u * 4);
  EXPECT_EQ(buffers[1].header.dwFlags, WHDR_PREPARED | WHDR_DONE);
  // The empty buffer stays queued; start again fills it.
  EXPECT_TRUE(buffers[2].header.dwFlags & WHDR_INQUEUE);
  EXPECT_EQ(waveInClose(h), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  NullDeviceClock::step(2);
  ASSERT_TRUE(messages.waitHeaders(3));
  EXPECT_EQ(messages.headers[2], &buffers[2].header);
  // The position counts what reached a buffer; input without one is dropped.
  EXPECT_EQ(position(h), 1724u);
  NullDeviceClock::step(3);
  EXPECT_EQ(position(h), 1724u);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(messages.count(WIM_OPEN), 1u);
  EXPECT_EQ(messages.count(WIM_CLOSE), 1u);
}

TEST_F(WaveInTest, ResetReturnsAllBuffersAndRewindsThePosition) {
  HWAVEIN h = open();
  std::deque<Buffer> buffers;
  for (int i = 0; i < 3; ++i) add(h, buffers.emplace_back(1000 * 4));
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  NullDeviceClock::step();
  ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
  for (auto& b : buffers) EXPECT_EQ(b.header.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(buffers[0].header.dwBytesRecorded, 512u * 4);
  EXPECT_EQ(buffers[1].header.dwBytesRecorded, 0u);
  EXPECT_EQ(position(h), 0u);
  ASSERT_TRUE(messages.waitHeaders(3));
  NullDeviceClock::step();  // reset also stops
  EXPECT_EQ(position(h), 0u);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

TEST_F(WaveInTest, ErrorCodes) {
  HWAVEIN h = open();
  HWAVEIN bogus = reinterpret_cast<HWAVEIN>(uintptr_t{0x5555555});
  Buffer unprepared(64);
  Buffer tiny(2);
  ASSERT_EQ(waveInPrepareHeader(h, &tiny.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  MMTIME t;
  EXPECT_EQ(waveInAddBuffer(h, &unprepared.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
  EXPECT_EQ(waveInAddBuffer(h, &tiny.header, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInStart(bogus), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInStop(bogus), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInReset(bogus), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInGetPosition(bogus, &t, sizeof t), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInAddBuffer(bogus, &unprepared.header, sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(h), MMSYSERR_INVALHANDLE);
}

}  // namespace

namespace {

// The null device's input feed: a function fills each period, interleaved
// frames play once and then the input is silent again.
TEST_F(WaveInTest, TheInputFeedFillsPeriodsAndFramesPlayOnceThenSilence) {
  static int calls = 0;
  NullDeviceClock::setInputFeed(
      [](void*, void* input, uint32_t frames, unsigned channels, SampleEncoding encoding) {
        ++calls;
        EXPECT_EQ(channels, 2u);
        EXPECT_EQ(encoding, SampleEncoding::Int16);
        auto* s = static_cast<int16_t*>(input);
        for (uint32_t i = 0; i < frames * channels; ++i) s[i] = 1234;
      },
      nullptr);
  HWAVEIN h = open();
  std::deque<Buffer> buffers;
  add(h, buffers.emplace_back(512 * 4));
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  NullDeviceClock::step();
  ASSERT_TRUE(messages.waitHeaders(1));
  EXPECT_EQ(calls, 1);
  int16_t v;
  std::memcpy(&v, buffers[0].data.data() + 100, 2);
  EXPECT_EQ(v, 1234);

  // 600 frames counting up: the first period gets 512 of them, the second
  // the last 88 and silence.
  std::vector<uint8_t> frames(600 * 4);
  for (int i = 0; i < 600 * 2; ++i) {
    const auto x = static_cast<int16_t>(i + 1);
    std::memcpy(frames.data() + 2 * i, &x, 2);
  }
  NullDeviceClock::setInputFrames(frames, 2, SampleEncoding::Int16);
  add(h, buffers.emplace_back(512 * 4));
  add(h, buffers.emplace_back(512 * 4));
  NullDeviceClock::step(2);
  ASSERT_TRUE(messages.waitHeaders(3));
  EXPECT_EQ(NullDeviceClock::inputFramesFed(), 600u);
  EXPECT_EQ(0, std::memcmp(buffers[1].data.data(), frames.data(), 512 * 4));
  EXPECT_EQ(0, std::memcmp(buffers[2].data.data(), frames.data() + 512 * 4, 88 * 4));
  EXPECT_TRUE(std::all_of(buffers[2].data.begin() + 88 * 4, buffers[2].data.end(),
                          [](char b) { return b == 0; }));
  NullDeviceClock::setInputFrames({}, 0, SampleEncoding::Int16);
  EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

}  // namespace
