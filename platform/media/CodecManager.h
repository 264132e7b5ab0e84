// The codec manager: compressed wave formats on libavcodec and
// libswresample, offered as drivers with format tags, formats, suggestion
// and conversion streams.
//
// Drivers (each with a stable identifier, a short and a long name):
//   "MS-PCM"       PCM to PCM of another rate, width (8, 16, 24, 32 bits)
//                  or channel count
//   "MS-ADPCM"     Microsoft ADPCM, tag 0x0002 (adpcm_ms)
//   "IMA ADPCM"    IMA ADPCM, tag 0x0011 (adpcm_ima_wav)
//   "GSM 6.10"     GSM 6.10, tag 0x0031 (libgsm_ms encoder, gsm_ms decoder)
//   "CCITT G.711"  A-law 0x0006 and u-law 0x0007
//   "MPEG Layer-3" tag 0x0055 (libmp3lame encoder, mp3 decoder)
//   "WMAudio"      Windows Media Audio V2, tag 0x0161 (wmav2), 24 to 192
//                  kbit/s at 22.05, 32, 44.1 and 48 kHz
// A codec driver encodes 16-bit PCM of the codec's own rate and channel
// count into its format and decodes its format into 16-bit PCM; PCM of any
// other shape goes through "MS-PCM" first. The "fmt " extra bytes follow the
// WAVE registrations: IMA and GSM carry wSamplesPerBlock (cbSize 2), MS ADPCM
// wSamplesPerBlock, wNumCoef 7 and the coefficient pairs (cbSize 32), MPEG
// Layer-3 the 12-byte MPEGLAYER3WAVEFORMAT tail, Windows Media Audio the
// frame length (4 bytes), the encoder options (2) and 4 reserved bytes.
//
// A stream converts like the platform's streams: the source is taken in
// whole source blocks (kConvertBlockAlign), surplus output is kept inside
// the stream until the next call, kConvertEnd drains what the codec still
// holds, reset() forgets all of it. A stream object is used by one thread
// at a time; the driver table is built once and read-only afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

constexpr uint16_t kWaveTagPcm = 0x0001;
constexpr uint16_t kWaveTagMsAdpcm = 0x0002;
constexpr uint16_t kWaveTagFloat = 0x0003;
constexpr uint16_t kWaveTagALaw = 0x0006;
constexpr uint16_t kWaveTagMuLaw = 0x0007;
constexpr uint16_t kWaveTagImaAdpcm = 0x0011;
constexpr uint16_t kWaveTagGsm610 = 0x0031;
constexpr uint16_t kWaveTagMpegLayer3 = 0x0055;
constexpr uint16_t kWaveTagWmaV2 = 0x0161;
constexpr uint16_t kWaveTagExtensible = 0xFFFE;

// A wave format with its extra bytes, as "fmt " holds it.
struct CodecFormat {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
  std::vector<uint8_t> extra;  // cbSize bytes

  // Reads 16 bytes and, when there are at least 18, cbSize and as many extra
  // bytes as are there (never more than `length`).
  static CodecFormat fromBytes(const uint8_t* bytes, size_t length);
  // Writes 18 + extra bytes (or fewer when capacity is short); the bytes
  // written.
  size_t toBytes(uint8_t* out, size_t capacity) const;
  size_t byteSize() const { return 18 + extra.size(); }
};

// Samples a block of a block codec holds (from its extra bytes, else from
// its block size); 0 for formats without fixed blocks.
int codecSamplesPerBlock(const CodecFormat& format);

using CodecDriverId = uint32_t;

struct CodecFormatTagDetails {
  uint16_t tag = 0;
  CodecDriverId driver = 0;
  std::string name;          // "IMA ADPCM", "PCM", ...
  uint32_t formatBytes = 0;  // the largest format record of the tag
};

struct CodecDriverDetails {
  CodecDriverId id = 0;
  std::string shortName;
  std::string longName;
  std::vector<uint16_t> tags;
};

// Every driver, the PCM converter first.
const std::vector<CodecDriverDetails>& codecDrivers();
const CodecDriverDetails* findCodecDriver(CodecDriverId id);
// 0 when no driver has that short name.
CodecDriverId findCodecDriverByName(const std::string& shortName);
// The driver that encodes to or decodes from the tag (0: none).
CodecDriverId findCodecDriverForTag(uint16_t tag);

// An open driver; null for an unknown identifier.
struct CodecDriver {
  CodecDriverId id;
};
CodecDriver* openCodecDriver(CodecDriverId id);
void closeCodecDriver(CodecDriver* driver);

// driver 0: any driver. false when no driver knows the tag.
bool codecFormatTagDetails(CodecDriverId driver, uint16_t tag, CodecFormatTagDetails* out);
// The formats a driver offers for its tag (for the codec chooser).
std::vector<CodecFormat> codecFormats(CodecDriverId driver, uint16_t tag);
// Fills `suggested` with a format of suggested->tag that `source` converts
// to through the driver (0: any): PCM 16-bit of the codec's shape for a
// codec source, the codec's nearest format for a PCM source, the same
// shape for PCM to PCM. false when no conversion exists.
bool suggestCodecFormat(CodecDriverId driver, const CodecFormat& source, CodecFormat* suggested);

constexpr unsigned kConvertBlockAlign = 0x4;
constexpr unsigned kConvertStart = 0x10;
constexpr unsigned kConvertEnd = 0x20;

enum class StreamSizeMode { Source, Destination };

class CodecStream {
 public:
  virtual ~CodecStream() = default;
  // Null when the driver (0: any) cannot convert source to destination.
  static std::unique_ptr<CodecStream> open(CodecDriverId driver, const CodecFormat& source,
                                           const CodecFormat& destination);
  // Whether open would succeed, without building the codec state.
  static bool query(CodecDriverId driver, const CodecFormat& source,
                    const CodecFormat& destination);

  // Source mode: the most destination bytes `bytes` source bytes can give;
  // destination mode: the source bytes needed for `bytes` destination
  // bytes. 0 when the stream cannot tell.
  virtual uint32_t size(uint32_t bytes, StreamSizeMode mode) const = 0;
  // Converts; false on a codec failure. *consumed and *produced are the
  // source bytes taken and destination bytes written.
  virtual bool convert(const uint8_t* source, uint32_t sourceBytes, uint8_t* destination,
                       uint32_t destinationCapacity, unsigned flags, uint32_t* consumed,
                       uint32_t* produced) = 0;
  virtual void reset() = 0;

  const CodecFormat& sourceFormat() const { return source_; }
  const CodecFormat& destinationFormat() const { return destination_; }

 protected:
  CodecFormat source_, destination_;
};

}  // namespace plat
