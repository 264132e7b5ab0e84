#include "platform/audio/WaveFormat.h"

namespace plat {
namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v));
  put16(out, static_cast<uint16_t>(v >> 16));
}
uint16_t get16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t get32(std::span<const uint8_t> b, size_t at) {
  return get16(b, at) | (static_cast<uint32_t>(get16(b, at + 2)) << 16);
}

SampleEncoding encodingOf(bool isFloat, uint16_t bits) {
  if (isFloat) return bits == 32 ? SampleEncoding::Float32 : SampleEncoding::Invalid;
  switch (bits) {
    case 8:
      return SampleEncoding::Unsigned8;
    case 16:
      return SampleEncoding::Int16;
    case 24:
      return SampleEncoding::Int24;
    case 32:
      return SampleEncoding::Int32;
    default:
      return SampleEncoding::Invalid;
  }
}

}  // namespace

WaveFormat WaveFormat::pcm(uint32_t rate, uint16_t channels, uint16_t bits) {
  WaveFormat f;
  f.wFormatTag = kWaveFormatPcm;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  return f;
}

WaveFormat WaveFormat::extensible(uint32_t rate, uint16_t channels, uint16_t bits,
                                  uint32_t channelMask, bool floatSamples) {
  WaveFormat f = pcm(rate, channels, bits);
  f.wFormatTag = kWaveFormatExtensible;
  f.cbSize = kWaveFormatExtensibleExtraSize;
  f.wValidBitsPerSample = bits;
  f.dwChannelMask = channelMask;
  f.SubFormat = floatSamples ? kSubFormatIeeeFloat : kSubFormatPcm;
  return f;
}

SampleEncoding WaveFormat::encoding() const {
  switch (wFormatTag) {
    case kWaveFormatPcm:
      return encodingOf(false, wBitsPerSample);
    case kWaveFormatIeeeFloat:
      return encodingOf(true, wBitsPerSample);
    case kWaveFormatExtensible:
      if (!isExtensible() || wValidBitsPerSample > wBitsPerSample) return SampleEncoding::Invalid;
      if (SubFormat == kSubFormatPcm) return encodingOf(false, wBitsPerSample);
      if (SubFormat == kSubFormatIeeeFloat) return encodingOf(true, wBitsPerSample);
      return SampleEncoding::Invalid;
    default:
      return SampleEncoding::Invalid;
  }
}

bool WaveFormat::isConsistent() const {
  const SampleEncoding e = encoding();
  if (e == SampleEncoding::Invalid) return false;
  if (nChannels < 1 || nChannels > 8) return false;
  if (nSamplesPerSec < 1000 || nSamplesPerSec > 384000) return false;
  if (nBlockAlign != nChannels * bytesPerSample(e)) return false;
  return nAvgBytesPerSec == static_cast<uint32_t>(nBlockAlign) * nSamplesPerSec;
}

std::vector<uint8_t> WaveFormat::toBytes() const {
  std::vector<uint8_t> out;
  out.reserve(18u + cbSize);
  put16(out, wFormatTag);
  put16(out, nChannels);
  put32(out, nSamplesPerSec);
  put32(out, nAvgBytesPerSec);
  put16(out, nBlockAlign);
  put16(out, wBitsPerSample);
  put16(out, cbSize);
  if (isExtensible()) {
    put16(out, wValidBitsPerSample);
    put32(out, dwChannelMask);
    out.insert(out.end(), SubFormat.begin(), SubFormat.end());
    out.resize(18u + cbSize, 0);
  }
  return out;
}

std::optional<WaveFormat> WaveFormat::fromBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() < 16) return std::nullopt;
  WaveFormat f;
  f.wFormatTag = get16(bytes, 0);
  f.nChannels = get16(bytes, 2);
  f.nSamplesPerSec = get32(bytes, 4);
  f.nAvgBytesPerSec = get32(bytes, 8);
  f.nBlockAlign = get16(bytes, 12);
  f.wBitsPerSample = get16(bytes, 14);
  f.cbSize = bytes.size() >= 18 ? get16(bytes, 16) : 0;
  if (f.wFormatTag == kWaveFormatExtensible) {
    if (f.cbSize < kWaveFormatExtensibleExtraSize || bytes.size() < 40) return std::nullopt;
    f.wValidBitsPerSample = get16(bytes, 18);
    f.dwChannelMask = get32(bytes, 20);
    for (size_t i = 0; i < 16; ++i) f.SubFormat[i] = bytes[24 + i];
  }
  return f;
}

size_t bytesPerSample(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::Unsigned8:
      return 1;
    case SampleEncoding::Int16:
      return 2;
    case SampleEncoding::Int24:
      return 3;
    case SampleEncoding::Int32:
    case SampleEncoding::Float32:
      return 4;
    case SampleEncoding::Invalid:
      break;
  }
  return 0;
}

}  // namespace plat
