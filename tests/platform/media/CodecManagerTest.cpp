// The codec manager: every codec encodes a tone that its decoder gives back
// in shape, the PCM converter changes rate, width and channels, format
// suggestion and the stream size answers, and bad input fails cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/media/CodecManager.h"

namespace {

using plat::CodecFormat;
using plat::CodecStream;

CodecFormat Pcm(int rate, int channels, int bits) {
  CodecFormat f;
  f.tag = plat::kWaveTagPcm;
  f.channels = static_cast<uint16_t>(channels);
  f.rate = static_cast<uint32_t>(rate);
  f.bits = static_cast<uint16_t>(bits);
  f.blockAlign = static_cast<uint16_t>(bits / 8 * channels);
  f.avgBytesPerSec = f.rate * f.blockAlign;
  return f;
}

std::vector<int16_t> Tone(int rate, int channels, int frames, double hz) {
  std::vector<int16_t> v(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      v[static_cast<size_t>(i) * channels + c] =
          static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * (c + 1) * i / rate));
  return v;
}

// Runs bytes through a stream in pieces of `piece` bytes, as the exporter
// and reader do, keeping the unconsumed tail.
std::vector<uint8_t> Pump(CodecStream& s, const std::vector<uint8_t>& in, uint32_t piece) {
  std::vector<uint8_t> out, dst(0x40000);
  std::vector<uint8_t> buf;
  size_t pos = 0;
  for (;;) {
    const size_t n = std::min<size_t>(piece, in.size() - pos);
    buf.insert(buf.end(), in.begin() + static_cast<long>(pos),
               in.begin() + static_cast<long>(pos + n));
    pos += n;
    const bool last = pos == in.size();
    uint32_t used = 0, made = 0;
    EXPECT_TRUE(s.convert(buf.data(), static_cast<uint32_t>(buf.size()), dst.data(),
                          static_cast<uint32_t>(dst.size()),
                          plat::kConvertBlockAlign | (last ? plat::kConvertEnd : 0), &used, &made));
    out.insert(out.end(), dst.begin(), dst.begin() + made);
    buf.erase(buf.begin(), buf.begin() + used);
    if (last && made == 0 && (used == 0 || buf.empty())) break;
  }
  return out;
}

// Correlation of the decoded tone with the original, after the best lag.
double Similarity(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int channels) {
  double best = 0;
  for (int lag = 0; lag < 3000 * channels; lag += channels) {
    double ab = 0, aa = 0, bb = 0;
    const size_t n = std::min(a.size(), b.size() > static_cast<size_t>(lag) ? b.size() - lag : 0);
    for (size_t i = 0; i < n; i += 7) {
      ab += a[i] * double(b[i + lag]);
      aa += a[i] * double(a[i]);
      bb += b[i + lag] * double(b[i + lag]);
    }
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
    if (best > 0.97) break;
  }
  return best;
}

TEST(CodecManager, ListsTheConverterFirstAndEveryCodecDriver) {
  const auto& drivers = plat::codecDrivers();
  ASSERT_FALSE(drivers.empty());
  EXPECT_EQ(drivers.front().shortName, "MS-PCM");
  for (const char* name :
       {"MS-ADPCM", "IMA ADPCM", "GSM 6.10", "CCITT G.711", "MPEG Layer-3", "WMAudio"})
    EXPECT_NE(plat::findCodecDriverByName(name), 0u) << name;
  EXPECT_EQ(plat::findCodecDriverByName("nothing"), 0u);
  plat::CodecFormatTagDetails d;
  ASSERT_TRUE(plat::codecFormatTagDetails(0, plat::kWaveTagFloat, &d));
  EXPECT_EQ(d.name, "PCM");  // float is looked up as PCM
  EXPECT_FALSE(plat::codecFormatTagDetails(0, 0x1234, &d));
}

struct CodecCase {
  uint16_t tag;
  int rate, channels;
  size_t extraBytes;
  double minSimilarity;
};

TEST(CodecManager, EveryCodecRoundTripsAToneThroughItsSuggestedFormat) {
  const CodecCase cases[] = {
      {plat::kWaveTagImaAdpcm, 22050, 2, 2, 0.95}, {plat::kWaveTagMsAdpcm, 22050, 1, 32, 0.95},
      {plat::kWaveTagGsm610, 8000, 1, 2, 0.8},     {plat::kWaveTagALaw, 8000, 2, 0, 0.99},
      {plat::kWaveTagMuLaw, 11025, 1, 0, 0.99},    {plat::kWaveTagMpegLayer3, 44100, 2, 12, 0.95},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    CodecFormat target;
    target.tag = c.tag;
    ASSERT_TRUE(plat::suggestCodecFormat(0, Pcm(c.rate, c.channels, 16), &target));
    EXPECT_EQ(target.tag, c.tag);
    EXPECT_EQ(target.rate, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(target.channels, c.channels);
    EXPECT_EQ(target.extra.size(), c.extraBytes);
    const CodecFormat pcm = Pcm(c.rate, c.channels, 16);
    auto enc = CodecStream::open(0, pcm, target);
    ASSERT_TRUE(enc);
    const auto tone = Tone(c.rate, c.channels, c.rate, 400);
    std::vector<uint8_t> in(tone.size() * 2);
    std::memcpy(in.data(), tone.data(), in.size());
    const auto coded = Pump(*enc, in, 10000);
    ASSERT_FALSE(coded.empty());
    if (target.blockAlign > 1) {
      EXPECT_EQ(coded.size() % target.blockAlign, 0u);
    }
    EXPECT_LT(coded.size(), in.size());
    // The size answer covers what the whole input gives.
    EXPECT_GE(enc->size(static_cast<uint32_t>(in.size()), plat::StreamSizeMode::Source),
              coded.size());

    CodecFormat decoded;
    decoded.tag = plat::kWaveTagPcm;
    ASSERT_TRUE(plat::suggestCodecFormat(0, target, &decoded));
    EXPECT_EQ(decoded.bits, 16);
    auto dec = CodecStream::open(0, target, decoded);
    ASSERT_TRUE(dec);
    const auto pcmOut = Pump(*dec, coded, 3000);
    std::vector<int16_t> back(pcmOut.size() / 2);
    std::memcpy(back.data(), pcmOut.data(), back.size() * 2);
    EXPECT_GE(back.size(), tone.size() * 9 / 10);
    EXPECT_GT(Similarity(tone, back, c.channels), c.minSimilarity);
  }
}

TEST(CodecManager, ConverterChangesRateWidthAndChannels) {
  // 44100 stereo 16 bits to 8000 mono 16 bits: a second stays a second.
  auto s =
      CodecStream::open(plat::findCodecDriverByName("MS-PCM"), Pcm(44100, 2, 16), Pcm(8000, 1, 16));
  ASSERT_TRUE(s);
  const auto tone = Tone(44100, 2, 44100, 300);
  std::vector<uint8_t> in(tone.size() * 2);
  std::memcpy(in.data(), tone.data(), in.size());
  const auto out = Pump(*s, in, 17000);
  EXPECT_NEAR(static_cast<double>(out.size() / 2), 8000.0, 40.0);

  // 16 to 24 bits keeps the value in the upper bytes.
  auto w = CodecStream::open(0, Pcm(44100, 1, 16), Pcm(44100, 1, 24));
  ASSERT_TRUE(w);
  const int16_t v[2] = {0x1234, -2};
  uint8_t out24[6];
  uint32_t used = 0, made = 0;
  ASSERT_TRUE(w->convert(reinterpret_cast<const uint8_t*>(v), 4, out24, 6, plat::kConvertBlockAlign,
                         &used, &made));
  EXPECT_EQ(used, 4u);
  ASSERT_EQ(made, 6u);
  EXPECT_EQ(out24[1], 0x34);
  EXPECT_EQ(out24[2], 0x12);
  EXPECT_EQ(out24[5], 0xFF);
}

TEST(CodecManager, RefusesConversionsNoDriverMakes) {
  CodecFormat gsm;
  gsm.tag = plat::kWaveTagGsm610;
  ASSERT_TRUE(plat::suggestCodecFormat(0, Pcm(8000, 1, 16), &gsm));
  // A codec takes 16-bit PCM of its own shape only.
  EXPECT_FALSE(CodecStream::open(0, Pcm(44100, 2, 16), gsm));
  EXPECT_FALSE(CodecStream::open(0, Pcm(8000, 1, 24), gsm));
  // The wrong driver for the tag.
  EXPECT_FALSE(CodecStream::open(plat::findCodecDriverByName("IMA ADPCM"), Pcm(8000, 1, 16), gsm));
  CodecFormat unknown = gsm;
  unknown.tag = 0x4242;
  EXPECT_FALSE(CodecStream::open(0, unknown, Pcm(8000, 1, 16)));
  CodecFormat bad = gsm;
  bad.blockAlign = 0;
  EXPECT_FALSE(CodecStream::query(0, bad, Pcm(8000, 1, 16)));
}

TEST(CodecManager, DamagedCodecDataDecodesWithoutFailing) {
  CodecFormat ima;
  ima.tag = plat::kWaveTagImaAdpcm;
  ASSERT_TRUE(plat::suggestCodecFormat(0, Pcm(22050, 1, 16), &ima));
  CodecFormat mp3;
  mp3.tag = plat::kWaveTagMpegLayer3;
  ASSERT_TRUE(plat::suggestCodecFormat(0, Pcm(44100, 2, 16), &mp3));
  for (const CodecFormat& f : {ima, mp3}) {
    auto dec = CodecStream::open(0, f, Pcm(f.rate, f.channels, 16));
    ASSERT_TRUE(dec);
    std::vector<uint8_t> junk(20000);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 7919 >> 3);
    Pump(*dec, junk, 4096);
    dec->reset();
  }
}

TEST(CodecManager, FormatBytesRoundTrip) {
  CodecFormat ms;
  ms.tag = plat::kWaveTagMsAdpcm;
  ASSERT_TRUE(plat::suggestCodecFormat(0, Pcm(44100, 2, 16), &ms));
  uint8_t bytes[274];
  const size_t n = ms.toBytes(bytes, sizeof bytes);
  EXPECT_EQ(n, 50u);
  const CodecFormat back = CodecFormat::fromBytes(bytes, n);
  EXPECT_EQ(back.blockAlign, ms.blockAlign);
  EXPECT_EQ(back.extra, ms.extra);
  // A cbSize beyond the bytes there is cut.
  EXPECT_EQ(CodecFormat::fromBytes(bytes, 30).extra.size(), 12u);
  EXPECT_EQ(CodecFormat::fromBytes(bytes, 10).tag, 0);
}

}  // namespace
