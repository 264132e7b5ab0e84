// The MP3 encoder component and decoder: what the component refuses, its
// flush, the frame table of files lame made (the Xing/Info frame and an ID3
// tag are not frames; ffprobe counts the same packets), and the BladeEnc
// module's record checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/media/BladeEncoder.h"
#include "platform/media/Mp3Codec.h"
#include "tests/kit/TestKit.h"

namespace {

TEST(Mp3Codec, EncoderRefusesWhatItCannotMake) {
  EXPECT_EQ(plat::L3EncCreate(96000, 2, 1), nullptr);
  EXPECT_EQ(plat::L3EncCreate(44100, 6, 1), nullptr);
  EXPECT_EQ(plat::L3EncCreate(44100, 2, 3), nullptr);
  struct Case {
    int inRate, inChannels;
    plat::L3Output out;
    bool ok;
  } cases[] = {
      {44100, 2, {44100, 2, 128000}, true},
      {44100, 2, {22050, 1, 64000}, true},
      {22050, 2, {32000, 1, 128000}, false},  // higher rate than the input
      {44100, 1, {44100, 2, 128000}, false},  // more channels than the input
      {44100, 2, {44100, 2, 100000}, false},  // no such bit rate
      {44100, 2, {44100, 2, 128500}, false},
  };
  for (const Case& c : cases) {
    plat::L3Encoder* e = plat::L3EncCreate(c.inRate, c.inChannels, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(plat::L3EncSetOutput(e, c.out) >= 0, c.ok) << c.out.rate << " " << c.out.bitrate;
    plat::L3EncFree(e);
  }
  plat::L3Encoder* e = plat::L3EncCreate(44100, 2, 1);
  ASSERT_GE(plat::L3EncSetOutput(e, {44100, 2, 128000}), 0);
  int32_t w[plat::kL3ConfigWords];
  std::memcpy(w, plat::L3EncGetConfig(e), sizeof w);
  w[1] = 3;  // no such padding mode
  EXPECT_LT(plat::L3EncSetConfig(e, w), 0);
  w[1] = 0;
  w[8] = 101;
  EXPECT_LT(plat::L3EncSetConfig(e, w), 0);
  w[8] = 0;
  EXPECT_GE(plat::L3EncSetConfig(e, w), 0);
  EXPECT_EQ(plat::L3EncGetConfig(nullptr), nullptr);

  // A block, then the flush until nothing is left.
  std::vector<int16_t> pcm(44100 * 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(i * 0.01));
  std::vector<uint8_t> out(8192);
  int total = 0, consumed = 0, offered = static_cast<int>(pcm.size() * 2);
  const auto* p = reinterpret_cast<const uint8_t*>(pcm.data());
  while (offered > 0) {
    const int r = plat::L3EncEncode(e, p, offered, &consumed, out.data(), 8192, 0, 0);
    ASSERT_GE(r, 0);
    ASSERT_GT(consumed, 0);
    p += consumed;
    offered -= consumed;
    total += r;
  }
  int r;
  while ((r = plat::L3EncEncode(e, nullptr, 0, &consumed, out.data(), 8192, 0, 0)) > 0) total += r;
  EXPECT_EQ(r, 0);
  // One second at 128 kbit/s: about 16,000 bytes.
  EXPECT_NEAR(total, 16000, 1500);
  EXPECT_LT(plat::L3EncEncode(e, pcm.data(), 4, &consumed, out.data(), 100, 0, 0), 0);
  plat::L3EncFree(e);
}

FILE* g_stream = nullptr;
int readStream(void* dst, int n) {
  return static_cast<int>(std::fread(dst, 1, static_cast<size_t>(n), g_stream));
}

TEST(Mp3Codec, FrameTableOfFilesLameMadeMatchesFfprobe) {
  TESTKIT_REQUIRE_TOOL("lame");
  TESTKIT_REQUIRE_TOOL("ffprobe");
  testkit::TempDir dir;
  testkit::WavSpec spec;
  spec.frames = 44100 * 2 + 77;
  const std::string wav = (dir / "in.wav").string();
  testkit::writeWav(wav, spec);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-b", "128"}, {"-V", "2"}, {"--add-id3v2", "--tt", "T", "-b", "96"},
        {"-m", "m", "--resample", "22.05", "-b", "32"}}) {
    const std::string mp3 = (dir / "t.mp3").string();
    std::vector<std::string> argv = {"lame", "--quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(wav);
    argv.push_back(mp3);
    testkit::expectTool(argv);
    const std::string probe =
        testkit::expectTool({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                             "stream=nb_read_packets", "-of", "csv=p=0", mp3});
    g_stream = std::fopen(mp3.c_str(), "rb");
    ASSERT_NE(g_stream, nullptr);
    uint32_t* table = nullptr;
    const int n = plat::Mp3CreateFrameTable(&readStream, &table, nullptr);
    std::fclose(g_stream);
    EXPECT_EQ(n, std::stoi(probe)) << options[0];
    ASSERT_NE(table, nullptr);
    const std::string bytes = testkit::readFile(mp3);
    for (int i = 0; i < n; ++i) {
      plat::MpegFrameHeader h;
      ASSERT_TRUE(plat::ParseMpegFrameHeader(
          reinterpret_cast<const uint8_t*>(bytes.data()) + table[i], &h))
          << i;
      if (i + 1 < n) EXPECT_EQ(table[i + 1] - table[i], static_cast<uint32_t>(h.length)) << i;
    }
    EXPECT_EQ(plat::Mp3GetFrameSize(bytes.data() + table[0], 4096),
              options[0] == "-m" ? 576 * 2 : 1152 * 4);
    plat::Mp3FreeFrameTable(table);
  }
}

TEST(Mp3Codec, DecoderAndModuleRefuseBadInput) {
  const uint8_t junk[64] = {1, 2, 3};
  uint8_t out[4608];
  EXPECT_EQ(plat::Mp3GetFrameSize(junk, sizeof junk), 0);
  EXPECT_EQ(plat::Mp3DecompressData(out, sizeof out, junk, sizeof junk, 1), 0);
  EXPECT_EQ(plat::Mp3DecompressData(nullptr, 0, junk, sizeof junk, 1), 0);
  plat::Mp3PcmFormat f;
  EXPECT_FALSE(plat::Mp3GetAudioFormat(junk, sizeof junk, &f));
  EXPECT_EQ(plat::Mp3CreateFrameTable(nullptr, nullptr, nullptr), 0);

  EXPECT_EQ(plat::LoadBladeEncModule("libno-such-lame.so"), nullptr);
  plat::BladeEncModule* m = plat::LoadBladeEncModule(nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(plat::GetBladeEncProc(m, "beNoSuchCall"), nullptr);
  using Init = int (*)(const void*, unsigned*, unsigned*, plat::BeStream*);
  auto init = reinterpret_cast<Init>(plat::GetBladeEncProc(m, "beInitStream"));
  ASSERT_NE(init, nullptr);
  uint8_t rec[plat::kBladeConfigBytes] = {};
  unsigned samples = 0, outSize = 0;
  plat::BeStream s = 0;
  EXPECT_NE(init(rec, &samples, &outSize, &s), 0);  // not the record format
  plat::FreeBladeEncModule(m);
}

}  // namespace
