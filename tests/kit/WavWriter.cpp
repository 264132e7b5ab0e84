#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>

#include "tests/kit/TestKit.h"

namespace testkit {
namespace {

void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void putSample(std::string& out, const WavSpec& spec, double value) {
  if (value > 1.0) value = 1.0;
  if (value < -1.0) value = -1.0;
  if (spec.isFloat) {
    float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(out, bits);
    return;
  }
  const double scale = std::ldexp(1.0, spec.bits - 1) - 1.0;
  int64_t v = std::llround(value * scale);
  switch (spec.bits) {
    case 8:
      out.push_back(static_cast<char>(static_cast<uint8_t>(v + 128)));
      break;
    case 16:
      put16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
      break;
    case 24:
      for (int i = 0; i < 3; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
      break;
    case 32:
      put32(out, static_cast<uint32_t>(static_cast<int32_t>(v)));
      break;
  }
}

}  // namespace

std::vector<double> generateSamples(const WavSpec& spec) {
  std::vector<double> samples(spec.frames * spec.channels);
  std::mt19937 random(spec.seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (uint64_t f = 0; f < spec.frames; ++f) {
    for (uint16_t c = 0; c < spec.channels; ++c) {
      double v = 0.0;
      switch (spec.signal) {
        case Signal::Sine:
          v = std::sin(2.0 * std::numbers::pi * spec.frequency * (c + 1) * static_cast<double>(f) /
                       spec.sampleRate);
          break;
        case Signal::Noise:
          v = uniform(random);
          break;
        case Signal::Silence:
          v = 0.0;
          break;
      }
      samples[f * spec.channels + c] = v * spec.amplitude;
    }
  }
  return samples;
}

void writeWav(const std::filesystem::path& path, const WavSpec& spec) {
  if (spec.bits != 8 && spec.bits != 16 && spec.bits != 24 && spec.bits != 32)
    throw std::invalid_argument("bits must be 8, 16, 24 or 32");
  if (spec.isFloat && spec.bits != 32) throw std::invalid_argument("float needs 32 bits");
  if (spec.channels < 1 || spec.channels > 8) throw std::invalid_argument("1 to 8 channels");

  const bool extensible = !spec.isFloat && (spec.channels > 2 || spec.bits > 16);
  const uint16_t blockAlign = static_cast<uint16_t>(spec.channels * spec.bits / 8);
  const uint64_t dataBytes = spec.frames * blockAlign;
  if (dataBytes > 0xFFFFFFF0u) throw std::invalid_argument("fixture too large for RIFF");

  std::string fmt;
  put16(fmt, extensible ? 0xFFFE : (spec.isFloat ? 3 : 1));
  put16(fmt, spec.channels);
  put32(fmt, spec.sampleRate);
  put32(fmt, spec.sampleRate * blockAlign);
  put16(fmt, blockAlign);
  put16(fmt, spec.bits);
  if (!extensible && spec.isFloat) {
    put16(fmt, 0);  // formats other than PCM carry the extension size
  } else if (extensible) {
    static const uint32_t masks[9] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
    put16(fmt, 22);
    put16(fmt, spec.bits);
    put32(fmt, masks[spec.channels]);
    // KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT
    put32(fmt, spec.isFloat ? 3 : 1);
    static const unsigned char tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                           0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    fmt.append(reinterpret_cast<const char*>(tail), 12);
  }

  std::string data;
  data.reserve(dataBytes);
  for (double v : generateSamples(spec)) putSample(data, spec, v);
  if (data.size() & 1) data.push_back('\0');

  std::string file = "RIFF";
  const size_t factSize = spec.isFloat ? 12 : 0;
  put32(file, static_cast<uint32_t>(4 + 8 + fmt.size() + factSize + 8 + data.size()));
  file += "WAVEfmt ";
  put32(file, static_cast<uint32_t>(fmt.size()));
  file += fmt;
  if (spec.isFloat) {
    // Formats other than PCM carry their length in frames in a fact chunk.
    file += "fact";
    put32(file, 4);
    put32(file, static_cast<uint32_t>(spec.frames));
  }
  file += "data";
  put32(file, static_cast<uint32_t>(dataBytes));
  file += data;
  writeFile(path, file);
}

void writeWav16(const std::filesystem::path& path, const std::vector<int16_t>& values,
                uint16_t channels, uint32_t sampleRate) {
  const uint16_t blockAlign = static_cast<uint16_t>(channels * 2);
  const uint32_t dataBytes = static_cast<uint32_t>(values.size() * 2);
  std::string file = "RIFF";
  put32(file, 36 + dataBytes);
  file += "WAVEfmt ";
  put32(file, 16);
  put16(file, 1);
  put16(file, channels);
  put32(file, sampleRate);
  put32(file, sampleRate * blockAlign);
  put16(file, blockAlign);
  put16(file, 16);
  file += "data";
  put32(file, dataBytes);
  for (int16_t v : values) put16(file, static_cast<uint16_t>(v));
  writeFile(path, file);
}

}  // namespace testkit
