// The bit-rate question: the list it offers, the stereo radio it shows, and
// the outputs written only on OK.
#include <gtest/gtest.h>

#include "formats/AudioInterfaces.h"
#include "formats/ChooseBitrate.h"

namespace {

BitrateDialogState g_seen;
int g_pick = -1;

bool Scripted(BitrateDialogState& s) {
  g_seen = s;
  if (g_pick < 0) return false;
  s.selected = g_pick;
  s.stereoRadio = 108;
  s.fast = 0;
  s.mpegOptionChecked = true;
  return true;
}

TEST(ChooseBitrate, OffersTheRatesAndWritesTheChoicesOnlyOnOk) {
  SetChooseBitrateHook(&Scripted);
  const int rates[] = {64, 128, 320};
  int fast = 1, encoder = 0, stereo = 1, emphasis = 2;
  g_pick = -1;
  EXPECT_EQ(ChooseBitrate(rates, 3, 128, &fast, &encoder, &stereo, &emphasis, 1, 1), 128);
  EXPECT_EQ(g_seen.items[0], "  64  kBit/s");
  EXPECT_EQ(g_seen.items[2], " 320  kBit/s");
  EXPECT_EQ(g_seen.selected, 1);
  EXPECT_EQ(g_seen.stereoRadio, 855);  // joint stereo
  EXPECT_TRUE(g_seen.encoderOptionsShown);
  EXPECT_EQ(stereo, 1);  // cancelled: left alone
  EXPECT_EQ(fast, 1);
  SetMpegAudioOnlyOption(false);
  g_pick = 2;
  EXPECT_EQ(ChooseBitrate(rates, 3, 128, &fast, &encoder, &stereo, &emphasis, 0, 1), 320);
  EXPECT_EQ(stereo, 3);
  EXPECT_EQ(fast, 0);
  EXPECT_TRUE(MpegAudioOnlyOption());
  EXPECT_STREQ(GetExportFormatExtension(kExportMpeg), ".mp2");
  SetMpegAudioOnlyOption(false);
  // Without a dialog the current rate stays.
  SetChooseBitrateHook(nullptr);
  EXPECT_EQ(ChooseBitrate(rates, 3, 64, &fast, &encoder, &stereo, &emphasis, 0, 0), 64);
}

}  // namespace
