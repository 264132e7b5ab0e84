// A wave-out device that goes away while open: its queued headers come
// back done, writes answer MMSYSERR_NODRIVER, reset and close still work;
// and the error texts of the return codes.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "tests/platform/audio/WaveTestSupport.h"

using namespace plat;
using namespace audiotest;

namespace {

class WaveDeviceLoss : public WaveTest {
 protected:
  void TearDown() override {
    NullDeviceClock::setPresent(kStereo, true);
    WaveTest::TearDown();
  }
};

}  // namespace

TEST_F(WaveDeviceLoss, QueuedHeadersComeBackAndWritesFailUntilClosed) {
  const WaveFormat f = WaveFormat::pcm(44100, 2, 16);
  HWAVEOUT h = nullptr;
  Messages messages;
  ASSERT_EQ(waveOutOpen(&h, kStereo, &f, reinterpret_cast<DWORD_PTR>(&Messages::callback<HWAVEOUT>),
                        reinterpret_cast<DWORD_PTR>(&messages), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  std::deque<Buffer> buffers;
  for (int i = 0; i < 3; ++i) {
    Buffer& b = buffers.emplace_back(4096 * 4);
    ASSERT_EQ(waveOutPrepareHeader(h, &b.header, sizeof b.header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &b.header, sizeof b.header), MMSYSERR_NOERROR);
  }
  NullDeviceClock::step(2);
  NullDeviceClock::setPresent(kStereo, false);
  NullDeviceClock::step(20);  // a device that is gone runs nothing
  ASSERT_TRUE(messages.waitHeaders(3));
  for (auto& b : buffers) EXPECT_TRUE(b.header.dwFlags & WHDR_DONE);
  EXPECT_EQ(waveOutWrite(h, &buffers[0].header, sizeof buffers[0].header), MMSYSERR_NODRIVER);
  EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
  for (auto& b : buffers) EXPECT_EQ(waveOutUnprepareHeader(h, &b.header, sizeof b.header), 0u);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  // And opens fail while it is away.
  EXPECT_NE(waveOutOpen(&h, kStereo, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
}

TEST_F(WaveDeviceLoss, ReturnCodesHaveTexts) {
  char text[300];
  ASSERT_EQ(waveOutGetErrorText(WAVERR_BADFORMAT, text, sizeof text), MMSYSERR_NOERROR);
  EXPECT_NE(std::strstr(text, "format"), nullptr);
  ASSERT_EQ(waveOutGetErrorText(MMSYSERR_BADDEVICEID, text, sizeof text), MMSYSERR_NOERROR);
  EXPECT_NE(std::strstr(text, "does not exist"), nullptr);
  char small[8];
  EXPECT_EQ(waveInGetErrorText(MMSYSERR_NODRIVER, small, sizeof small), MMSYSERR_NOERROR);
  EXPECT_EQ(std::strlen(small), 7u);
  EXPECT_EQ(waveOutGetErrorText(777, text, sizeof text), MMSYSERR_BADERRNUM);
  EXPECT_EQ(waveOutGetErrorText(0, nullptr, 0), MMSYSERR_INVALPARAM);
}
