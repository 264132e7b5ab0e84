#include <gtest/gtest.h>

#include "WaveTestSupport.h"

using namespace plat;

namespace {

class WaveFormatQueryTest : public audiotest::WaveTest {};

WaveFormat withBlockAlign(WaveFormat f, uint16_t align) {
  f.nBlockAlign = align;
  return f;
}
WaveFormat withTag(WaveFormat f, uint16_t tag) {
  f.wFormatTag = tag;
  return f;
}
WaveFormat withValidBits(WaveFormat f, uint16_t bits) {
  f.wValidBitsPerSample = bits;
  return f;
}

TEST_F(WaveFormatQueryTest, QueriesAcceptAndRefuseByDeviceAndFormat) {
  struct Case {
    const char* name;
    UINT device;
    WaveFormat format;
    DWORD flags;
    MMRESULT expected;
  };
  const UINT eight = audiotest::kEightChannel, stereo = audiotest::kStereo;
  const Case cases[] = {
      {"stereo 16 bit", stereo, WaveFormat::pcm(44100, 2, 16), WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
      {"mono 8 bit", stereo, WaveFormat::pcm(48000, 1, 8), WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
      {"8 bit needs conversion", stereo, WaveFormat::pcm(48000, 1, 8), WAVE_FORMAT_DIRECT_QUERY,
       WAVERR_BADFORMAT},
      {"direct 16 bit", stereo, WaveFormat::pcm(48000, 2, 16), WAVE_FORMAT_DIRECT_QUERY,
       MMSYSERR_NOERROR},
      {"24 bit converted", stereo, WaveFormat::pcm(48000, 2, 24), WAVE_FORMAT_QUERY,
       MMSYSERR_NOERROR},
      {"24 bit direct", stereo, WaveFormat::pcm(48000, 2, 24), WAVE_FORMAT_DIRECT_QUERY,
       WAVERR_BADFORMAT},
      {"24 bit direct on a device that takes it", eight, WaveFormat::pcm(48000, 2, 24),
       WAVE_FORMAT_DIRECT_QUERY, MMSYSERR_NOERROR},
      {"rate not offered", stereo, WaveFormat::pcm(96000, 2, 16), WAVE_FORMAT_QUERY,
       WAVERR_BADFORMAT},
      {"any rate on the null device", eight, WaveFormat::pcm(96000, 2, 16), WAVE_FORMAT_QUERY,
       MMSYSERR_NOERROR},
      {"float", eight, WaveFormat::extensible(48000, 2, 32, 3, true), WAVE_FORMAT_DIRECT_QUERY,
       MMSYSERR_NOERROR},
      {"8 channels", eight, WaveFormat::extensible(44100, 8, 16, 0xFF), WAVE_FORMAT_QUERY,
       MMSYSERR_NOERROR},
      {"6 channels", eight, WaveFormat::extensible(44100, 6, 16, 0x3F), WAVE_FORMAT_QUERY,
       MMSYSERR_NOERROR},
      {"4 channels", eight, WaveFormat::extensible(44100, 4, 16, 0x33), WAVE_FORMAT_QUERY,
       MMSYSERR_NOERROR},
      {"4 channels on stereo", stereo, WaveFormat::extensible(44100, 4, 16, 0x33),
       WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
      {"mask wider than channels", eight, WaveFormat::extensible(44100, 2, 16, 0xFF),
       WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
      {"valid bits wider than container", eight,
       withValidBits(WaveFormat::extensible(44100, 2, 16, 3), 24), WAVE_FORMAT_QUERY,
       WAVERR_BADFORMAT},
      {"20 valid bits in 24", eight, withValidBits(WaveFormat::extensible(44100, 2, 24, 3), 20),
       WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
      {"wrong block align", eight, withBlockAlign(WaveFormat::pcm(44100, 2, 16), 2),
       WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
      {"unknown tag", eight, withTag(WaveFormat::pcm(44100, 2, 16), 0x55), WAVE_FORMAT_QUERY,
       WAVERR_BADFORMAT},
      {"12 bits", eight, WaveFormat::pcm(44100, 2, 12), WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
      {"no such device", 7, WaveFormat::pcm(44100, 2, 16), WAVE_FORMAT_QUERY, MMSYSERR_BADDEVICEID},
      {"mapper", WAVE_MAPPER, WaveFormat::pcm(44100, 2, 16), WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(waveOutOpen(nullptr, c.device, &c.format, 0, 0, c.flags), c.expected) << c.name;
    EXPECT_EQ(waveInOpen(nullptr, c.device, &c.format, 0, 0, c.flags), c.expected) << c.name;
  }
}

TEST_F(WaveFormatQueryTest, AFormatRefusedByTheQueryIsRefusedByTheOpen) {
  HWAVEOUT h = nullptr;
  const WaveFormat six = WaveFormat::extensible(44100, 6, 16, 0x3F);
  EXPECT_EQ(waveOutOpen(&h, audiotest::kStereo, &six, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  EXPECT_EQ(h, nullptr);
  ASSERT_EQ(waveOutOpen(&h, audiotest::kEightChannel, &six, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
}

TEST_F(WaveFormatQueryTest, CapabilitiesNameTheDeviceAndClaimNoVolumeOrPitch) {
  EXPECT_EQ(waveOutGetNumDevs(), 2u);
  EXPECT_EQ(waveInGetNumDevs(), 2u);
  WAVEOUTCAPS caps;
  ASSERT_EQ(waveOutGetDevCaps(audiotest::kStereo, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Null Stereo");
  EXPECT_EQ(caps.wChannels, 2);
  EXPECT_EQ(caps.wMid, 0);
  EXPECT_EQ(caps.dwSupport, 0u);
  EXPECT_EQ(caps.dwFormats, WAVE_FORMAT_4M08 | WAVE_FORMAT_4S08 | WAVE_FORMAT_4M16 |
                                WAVE_FORMAT_4S16 | WAVE_FORMAT_48M08 | WAVE_FORMAT_48S08 |
                                WAVE_FORMAT_48M16 | WAVE_FORMAT_48S16);
  WAVEINCAPS in;
  ASSERT_EQ(waveInGetDevCaps(audiotest::kEightChannel, &in, sizeof in), MMSYSERR_NOERROR);
  EXPECT_EQ(in.wChannels, 8);
  EXPECT_EQ(waveOutGetDevCaps(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveInGetDevCaps(0, nullptr, sizeof in), MMSYSERR_INVALPARAM);
}

TEST(MultichannelPairs, DevicesWithFourSixOrEightChannelsGiveVirtualStereoPairs) {
  const std::pair<unsigned, unsigned> pairs[] = {{1, 0}, {2, 0}, {3, 0}, {4, 1},
                                                 {5, 1}, {6, 2}, {8, 3}, {16, 3}};
  for (auto [channels, extra] : pairs) EXPECT_EQ(extraStereoPairs(channels), extra) << channels;
  EXPECT_EQ(stereoPairName("Card", 1), "Card (3+4)");
  EXPECT_EQ(stereoPairName("Card", 3), "Card (7+8)");
  EXPECT_EQ(stereoPairName(std::string(40, 'x'), 2).size(), MAXPNAMELEN - 1);
  EXPECT_EQ(stereoPairChannelMask(1), 0x33u);
  EXPECT_EQ(stereoPairChannelMask(2), 0x3Fu);
  EXPECT_EQ(stereoPairChannelMask(3), 0xFFu);
}

TEST(WaveFormatRecord, WritesAndReadsFieldByFieldLittleEndian) {
  const WaveFormat plain = WaveFormat::pcm(44100, 2, 16);
  const std::vector<uint8_t> plainBytes = {0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10,
                                           0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00};
  EXPECT_EQ(plain.toBytes(), plainBytes);
  EXPECT_EQ(WaveFormat::fromBytes(plainBytes), plain);

  const WaveFormat ext = WaveFormat::extensible(44100, 8, 16, 0xFF);
  const auto bytes = ext.toBytes();
  ASSERT_EQ(bytes.size(), 40u);
  EXPECT_EQ(bytes[0], 0xFE);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(bytes[12], 16);  // block align
  EXPECT_EQ(bytes[16], 22);  // extra size
  EXPECT_EQ(bytes[20], 0xFF);
  EXPECT_EQ(bytes[24], 0x01);  // PCM sub-format
  EXPECT_EQ(bytes[39], 0x71);
  EXPECT_EQ(ext.nAvgBytesPerSec, 705600u);
  EXPECT_EQ(WaveFormat::fromBytes(bytes), ext);
  EXPECT_FALSE(WaveFormat::fromBytes(std::span(bytes).first(30)).has_value());
  EXPECT_FALSE(WaveFormat::fromBytes(std::span(bytes).first(10)).has_value());
}

}  // namespace
