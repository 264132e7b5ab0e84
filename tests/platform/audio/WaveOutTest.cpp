#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "WaveTestSupport.h"
#include "platform/audio/WaveDevice.h"
#include "platform/base/Sync.h"

using namespace plat;
using audiotest::Buffer;
using audiotest::Messages;

namespace {

class WaveOutTest : public audiotest::WaveTest {
 protected:
  HWAVEOUT open(UINT device = audiotest::kEightChannel,
                WaveFormat format = WaveFormat::pcm(48000, 2, 16)) {
    HWAVEOUT h = nullptr;
    EXPECT_EQ(
        waveOutOpen(&h, device, &format, reinterpret_cast<DWORD_PTR>(&Messages::callback<HWAVEOUT>),
                    reinterpret_cast<DWORD_PTR>(&messages), CALLBACK_FUNCTION),
        MMSYSERR_NOERROR);
    return h;
  }
  static uint32_t position(HWAVEOUT h, UINT type = TIME_SAMPLES) {
    MMTIME t;
    t.wType = type;
    EXPECT_EQ(waveOutGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
    return t.u.sample;
  }
  void queue(HWAVEOUT h, Buffer& b) {
    ASSERT_EQ(waveOutPrepareHeader(h, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  void closeAfterReset(HWAVEOUT h) {
    EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  }
  Messages messages;
};

TEST_F(WaveOutTest, PlaysTheQueueInOrderAtTheStreamRateAndCountsTheUnderrun) {
  HWAVEOUT h = open();
  std::deque<Buffer> buffers;
  for (int i = 0; i < 3; ++i) queue(h, buffers.emplace_back(600 * 4));  // 600 frames each
  const uint32_t period = 512;
  EXPECT_EQ(position(h), 0u);
  NullDeviceClock::step();
  EXPECT_EQ(position(h), period);
  EXPECT_TRUE(buffers[1].header.dwFlags & WHDR_INQUEUE);
  NullDeviceClock::step(2);
  EXPECT_EQ(position(h), 1536u);
  EXPECT_EQ(position(h, TIME_BYTES), 1536u * 4);
  EXPECT_EQ(position(h, TIME_MS), 32u);
  MMTIME smpte;
  smpte.wType = TIME_SMPTE;
  ASSERT_EQ(waveOutGetPosition(h, &smpte, sizeof smpte), MMSYSERR_NOERROR);
  EXPECT_EQ(smpte.wType, TIME_SAMPLES);
  EXPECT_EQ(smpte.u.sample, 1536u);
  NullDeviceClock::step();  // the last 264 frames, then the queue runs dry
  EXPECT_EQ(position(h), 1800u);
  NullDeviceClock::step(3);  // starving: no more underruns, no movement
  EXPECT_EQ(position(h), 1800u);
  ASSERT_TRUE(messages.waitHeaders(3));
  EXPECT_EQ(messages.headers,
            (std::vector<WaveHeader*>{&buffers[0].header, &buffers[1].header, &buffers[2].header}));
  for (auto& b : buffers) EXPECT_EQ(b.header.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(messages.count(WOM_OPEN), 1u);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(messages.count(WOM_CLOSE), 1u);
  // Closed handles stay invalid.
  EXPECT_EQ(waveOutReset(h), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutTest, CopiesHeaderBytesIntoTheStreamAndSilenceAfterThem) {
  // Driven directly, so the stream buffer can be inspected; 8-bit unsigned
  // samples reach the stream as 16-bit signed ones.
  struct Case {
    WaveFormat format;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> expected;  // stream samples of 4 frames
  };
  const Case cases[] = {
      {WaveFormat::pcm(48000, 1, 16), {0x34, 0x12, 0xFF, 0x7F}, {0x1234, 0x7FFF, 0, 0}},
      {WaveFormat::pcm(48000, 1, 8), {0x80, 0xFF, 0x00}, {0, 0x7F00, -0x8000, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format.wBitsPerSample);
    std::unique_ptr<WaveOutDevice> dev;
    ASSERT_EQ(WaveOutDevice::open(nullDevices().front(), c.format, {}, dev), MMSYSERR_NOERROR);
    WaveHeader hdr;
    std::vector<uint8_t> data = c.bytes;
    hdr.lpData = reinterpret_cast<char*>(data.data());
    hdr.dwBufferLength = static_cast<DWORD>(data.size());
    ASSERT_EQ(dev->prepare(&hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(dev->write(&hdr), MMSYSERR_NOERROR);
    std::vector<int16_t> stream(4, 0x5555);
    dev->process(stream.data(), 4);
    EXPECT_EQ(stream, c.expected);
    EXPECT_TRUE(hdr.dwFlags & WHDR_DONE);
    EXPECT_EQ(dev->framesPlayed(), c.bytes.size() * 8 / c.format.wBitsPerSample);
    EXPECT_EQ(dev->underruns(), 1u);
    EXPECT_EQ(dev->close(), MMSYSERR_NOERROR);
  }
}

TEST_F(WaveOutTest, PauseHoldsThePositionAndRestartResumesMidHeader) {
  HWAVEOUT h = open();
  Buffer b(1024 * 4);
  queue(h, b);
  NullDeviceClock::step();
  ASSERT_EQ(waveOutPause(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutPause(h), MMSYSERR_NOERROR);  // twice is harmless
  NullDeviceClock::step(3);
  EXPECT_EQ(position(h), 512u);
  EXPECT_TRUE(b.header.dwFlags & WHDR_INQUEUE);
  ASSERT_EQ(waveOutRestart(h), MMSYSERR_NOERROR);
  NullDeviceClock::step();
  EXPECT_EQ(position(h), 1024u);
  ASSERT_TRUE(messages.waitHeaders(1));
  MMTIME t;
  EXPECT_EQ(waveOutGetPosition(h, &t, sizeof t), MMSYSERR_NOERROR);
  closeAfterReset(h);
}

TEST_F(WaveOutTest, ResetReturnsEveryHeaderDoneAndRewindsThePosition) {
  HWAVEOUT h = open();
  std::deque<Buffer> buffers;
  for (int i = 0; i < 4; ++i) queue(h, buffers.emplace_back(1000 * 4));
  NullDeviceClock::step();
  ASSERT_EQ(waveOutPause(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutUnprepareHeader(h, &buffers[2].header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  // Done at once, before the messages arrive.
  for (auto& b : buffers) EXPECT_EQ(b.header.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(position(h), 0u);
  ASSERT_TRUE(messages.waitHeaders(4));
  EXPECT_EQ(messages.headers.front(), &buffers[0].header);
  for (auto& b : buffers)
    EXPECT_EQ(waveOutUnprepareHeader(h, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  // Reset also ends the pause: a new header plays.
  Buffer next(256 * 4);
  queue(h, next);
  NullDeviceClock::step();
  EXPECT_EQ(position(h), 256u);
  ASSERT_TRUE(messages.waitHeaders(5));
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, ErrorCodes) {
  HWAVEOUT h = open();
  HWAVEOUT bogus = reinterpret_cast<HWAVEOUT>(uintptr_t{0x7777777});
  Buffer unprepared(64);
  Buffer queued(64 * 4);
  queue(h, queued);
  WaveHeader noData;
  DWORD word = 0;
  MMTIME t;
  struct Case {
    const char* name;
    MMRESULT result;
    MMRESULT expected;
  };
  const Case cases[] = {
      {"write to a bad handle", waveOutWrite(bogus, &queued.header, sizeof(WAVEHDR)),
       MMSYSERR_INVALHANDLE},
      {"null handle", waveOutPause(nullptr), MMSYSERR_INVALHANDLE},
      {"position of a bad handle", waveOutGetPosition(bogus, &t, sizeof t), MMSYSERR_INVALHANDLE},
      {"close a bad handle", waveOutClose(bogus), MMSYSERR_INVALHANDLE},
      {"unprepared header", waveOutWrite(h, &unprepared.header, sizeof(WAVEHDR)),
       WAVERR_UNPREPARED},
      {"header written twice", waveOutWrite(h, &queued.header, sizeof(WAVEHDR)),
       WAVERR_STILLPLAYING},
      {"header without data", waveOutPrepareHeader(h, &noData, sizeof(WAVEHDR)),
       MMSYSERR_INVALPARAM},
      {"short header size", waveOutPrepareHeader(h, &unprepared.header, 4), MMSYSERR_INVALPARAM},
      {"short time record", waveOutGetPosition(h, &t, 2), MMSYSERR_INVALPARAM},
      {"volume", waveOutGetVolume(h, &word), MMSYSERR_NOTSUPPORTED},
      {"set volume", waveOutSetVolume(h, 0xFFFF), MMSYSERR_NOTSUPPORTED},
      {"pitch", waveOutSetPitch(h, 0x10000), MMSYSERR_NOTSUPPORTED},
      {"playback rate", waveOutGetPlaybackRate(h, &word), MMSYSERR_NOTSUPPORTED},
      {"pitch on a bad handle", waveOutGetPitch(bogus, &word), MMSYSERR_INVALHANDLE},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;

  const WaveFormat good = WaveFormat::pcm(48000, 2, 16);
  HWAVEOUT other = nullptr;
  EXPECT_EQ(waveOutOpen(&other, 99, &good, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveOutOpen(&other, 0, nullptr, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutOpen(nullptr, 0, &good, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutOpen(&other, 0, &good, 0, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutOpen(&other, 0, &good, 1, 0, CALLBACK_WINDOW), MMSYSERR_NOTSUPPORTED);
  EXPECT_EQ(other, nullptr);
  closeAfterReset(h);
}

TEST_F(WaveOutTest, EventCallbackIsSetForOpenAndDone) {
  Event event(Event::Reset::Auto);
  HWAVEOUT h = nullptr;
  const WaveFormat format = WaveFormat::pcm(44100, 2, 16);
  ASSERT_EQ(waveOutOpen(&h, audiotest::kStereo, &format, reinterpret_cast<DWORD_PTR>(&event), 0,
                        CALLBACK_EVENT),
            MMSYSERR_NOERROR);
  EXPECT_TRUE(event.wait(0));  // WOM_OPEN
  Buffer b(100 * 4);
  queue(h, b);
  NullDeviceClock::step();
  EXPECT_TRUE(event.wait(10000));
  EXPECT_TRUE(b.header.dwFlags & WHDR_DONE);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, RealTimeClockPlaysAndCompletesWithoutStepping) {
  NullDeviceClock::setManual(false);
  HWAVEOUT h = open();
  std::deque<Buffer> buffers;
  for (int i = 0; i < 3; ++i) queue(h, buffers.emplace_back(256 * 4));
  ASSERT_TRUE(messages.waitHeaders(3));
  EXPECT_EQ(position(h), 768u);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

}  // namespace
