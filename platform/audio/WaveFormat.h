// Wave formats as the wave devices take them: the plain format record
// (18 bytes on disk and in the device calls) and its extensible form
// (40 bytes) with valid bits, channel mask and sub-format. The fields keep
// the names the callers use; toBytes()/fromBytes() write and read them field
// by field, little-endian, never as a memory image.
//
// Plain data; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace plat {

constexpr uint16_t kWaveFormatPcm = 0x0001;
constexpr uint16_t kWaveFormatIeeeFloat = 0x0003;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
constexpr uint16_t kWaveFormatExtensibleExtraSize = 22;

using WaveSubFormat = std::array<uint8_t, 16>;

// The sub-format identifiers in their byte order on disk: the format tag in
// the first two bytes followed by the fixed media-type suffix.
constexpr WaveSubFormat kSubFormatPcm = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr WaveSubFormat kSubFormatIeeeFloat = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                               0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Speaker bits of the channel mask.
constexpr uint32_t kSpeakerFrontLeft = 0x1;
constexpr uint32_t kSpeakerFrontRight = 0x2;
constexpr uint32_t kSpeakerFrontCenter = 0x4;

// The sample encoding a format describes, after the extensible wrapper is
// looked through.
enum class SampleEncoding { Invalid, Unsigned8, Int16, Int24, Int32, Float32 };

struct WaveFormat {
  uint16_t wFormatTag = kWaveFormatPcm;
  uint16_t nChannels = 2;
  uint32_t nSamplesPerSec = 44100;
  uint32_t nAvgBytesPerSec = 176400;
  uint16_t nBlockAlign = 4;
  uint16_t wBitsPerSample = 16;
  uint16_t cbSize = 0;
  // Present when wFormatTag is kWaveFormatExtensible and cbSize >= 22.
  uint16_t wValidBitsPerSample = 0;
  uint32_t dwChannelMask = 0;
  WaveSubFormat SubFormat{};

  // A consistent PCM format (block align and byte rate computed).
  static WaveFormat pcm(uint32_t rate, uint16_t channels, uint16_t bits);
  // The extensible form of a PCM or float format with the given channel mask.
  static WaveFormat extensible(uint32_t rate, uint16_t channels, uint16_t bits,
                               uint32_t channelMask, bool floatSamples = false);

  bool isExtensible() const { return wFormatTag == kWaveFormatExtensible && cbSize >= 22; }
  // Invalid for an unknown tag or sub-format, a width the tag does not allow,
  // or valid bits wider than the container.
  SampleEncoding encoding() const;
  // Encoding known and block align, byte rate, channel count (1-8) and rate
  // (1000-384000 Hz) consistent with each other.
  bool isConsistent() const;

  // 18 bytes for a plain format, 18 + cbSize for an extensible one.
  std::vector<uint8_t> toBytes() const;
  // Reads a plain (16 or 18 bytes) or extensible record; nullopt when too short.
  static std::optional<WaveFormat> fromBytes(std::span<const uint8_t> bytes);

  friend bool operator==(const WaveFormat&, const WaveFormat&) = default;
};

// Bytes per sample of an encoding (0 for Invalid).
size_t bytesPerSample(SampleEncoding encoding);

}  // namespace plat
