// The host's switches, language code, host info record and the surround
// level words it hands to effects.
#include <gtest/gtest.h>

#include <cstdint>

#include "AudioEffects/AudioHost.h"

namespace {

uint32_t Word(const uint8_t* r, int w) {
  return r[w * 4] | r[w * 4 + 1] << 8 | r[w * 4 + 2] << 16 | uint32_t(r[w * 4 + 3]) << 24;
}

TEST(HostServices, SwitchesAnswerTheirStateAndOtherIndicesIndexMinusTwo) {
  CAudioHost* host = GetGlobalAudioHost();
  EXPECT_EQ(host->SetHostSwitch(1, 7), 1);
  EXPECT_EQ(host->GetHostSwitch(1), 1);
  EXPECT_EQ(host->SetHostSwitch(1, 0), 0);
  EXPECT_EQ(host->GetHostSwitch(1), 0);
  EXPECT_EQ(host->SetHostSwitch(2, int64_t(1) << 40), 1) << "any nonzero 64-bit value";
  EXPECT_EQ(host->SetHostSwitch(5, 1), 3);
  EXPECT_EQ(host->SetHostSwitch(-1, 1), -3);
  EXPECT_EQ(host->GetHostSwitch(5), 0);
  EXPECT_EQ(host->GetHostSwitch(2), 1) << "other indices change nothing";
  host->SetHostSwitch(2, 0);
}

TEST(HostServices, LanguageCodesByFirstLetters) {
  const std::pair<const char*, int> cases[] = {
      {"Deutsch", 1},    {"Francais", 2},     {"Italiano", 3}, {"ESpanol", 4},    {"English", 0},
      {"Nederlands", 6}, {"SKandinavisk", 7}, {"Svenska", 0},  {"US English", 8}, {"", 0}};
  for (const auto& [text, code] : cases) EXPECT_EQ(LanguageCodeOfText(text), code) << text;
  EXPECT_EQ(LanguageCodeOfText(nullptr), 0);
}

TEST(HostServices, HostInfoRecord) {
  uint8_t record[kHostInfoBytes];
  std::fill(record, record + kHostInfoBytes, 0xEE);
  CAudioHost* host = GetGlobalAudioHost();
  host->GetHostInfo(record);
  EXPECT_EQ(Word(record, 0), 1u);
  EXPECT_EQ(Word(record, 1), 3u);
  EXPECT_EQ(Word(record, 2), 0u);
  EXPECT_EQ(Word(record, 3), 10017u);
  EXPECT_EQ(Word(record, 5), 1000u);
  EXPECT_EQ(Word(record, 6) & ~0x3FFu, 0u);
  for (int i = 7 * 4; i < kHostInfoBytes; ++i) EXPECT_EQ(record[i], 0) << i;
  for (int n = 0; n < 5; ++n) EXPECT_EQ(host->IsHostFeature(n), n != 2 && n != 4) << n;
}

TEST(HostServices, SurroundLevelWords) {
  EXPECT_DOUBLE_EQ(SurroundLevelOf(0x00FF, 15), -0.01);
  EXPECT_DOUBLE_EQ(SurroundLevelOf(0x0032, 255), 0.5);
  EXPECT_DOUBLE_EQ(SurroundLevelOf(0x3200, 65280), 0.5);
  EXPECT_DOUBLE_EQ(SurroundLevelOf(0xFF00, 3840), -0.01);
  EXPECT_DOUBLE_EQ(SurroundLevelOf(0x3232, 7), 0.0);
  EXPECT_TRUE(SurroundLevelFlag(0x01, 15, 0));
  EXPECT_FALSE(SurroundLevelFlag(0x81, 15, 0));
  EXPECT_TRUE(SurroundLevelFlag(0x80, 240, 0));
  EXPECT_TRUE(SurroundLevelFlag(0x1200, 255, 0));
  EXPECT_TRUE(SurroundLevelFlag(0x8000, 3840, 0));
  EXPECT_TRUE(SurroundLevelFlag(0x0100, 61440, 0));
  EXPECT_TRUE(SurroundLevelFlag(0x00FF, 65280, 0));
  EXPECT_TRUE(SurroundLevelFlag(0x1000000, 0x77, 0x77));
  EXPECT_FALSE(SurroundLevelFlag(0x1000000, 0x77, 0x78));
}

}  // namespace
