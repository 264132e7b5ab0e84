// The Windows Media writer, metadata editor and profile manager that the
// Windows Media export drives, offered by a library record of three makers
// (WindowsMediaLibrary) as a proxy library offers them.
//
// A profile is the set of streams a file will have: each stream with its
// number, names, bit rate and media type (the stream format as a wave
// format record, a video info block or a script block). Profiles are built
// stream by stream or read from profile text (the ".prx" XML, UTF-16).
//
// This build's writer puts the profile's audio stream into an ASF file
// through libavformat's "asf" muxer with Windows Media Audio 2 (wmav2) at
// the stream format's rate, channel count and bit rate; the input (16-bit
// PCM of any rate, one or two channels) is converted as the stream needs.
// The clip texts ("Title", "Author", "Copyright", "Description") become the
// file's content description. A profile with a video stream is taken (its
// input is offered) but refused at BeginWriting: this writer encodes no
// pictures. A script stream gets no stream in the file (no script samples
// are written).
//
// The metadata editor opens a written ASF file and takes attributes; its
// Close, without a Flush, leaves the file as it was (this editor offers no
// Flush). The profile manager has no system profiles.
//
// One thread at a time per object. Codes: 0 success, negative failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

constexpr int32_t kWmOk = 0;
constexpr int32_t kWmFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kWmPointer = static_cast<int32_t>(0x80004003u);
constexpr int32_t kWmInvalidArg = static_cast<int32_t>(0x80070057u);
constexpr int32_t kWmNotOpen = static_cast<int32_t>(0xC00D001Fu);  // no file open
constexpr int32_t kWmInvalidProfile = static_cast<int32_t>(0xC00D0BBAu);

enum class WmMajorType { Unknown, Audio, Video, Script };
enum class WmFormatType { None, WaveFormatEx, VideoInfo, Script };

// The standard media subtype: its first word (a wave format tag or four
// characters), then -0000-0010-8000-00AA00389B71.
constexpr uint32_t kWmSubtypePcm = 0x00000001;
constexpr uint32_t kWmSubtypeMp43 = 0x3334504D;  // "MP43"

struct WmMediaType {
  WmMajorType major = WmMajorType::Unknown;
  uint32_t subtype = 0;  // first word of the standard subtype, 0 for none
  bool fixedSizeSamples = false;
  bool temporalCompression = false;
  uint32_t sampleSize = 0;
  WmFormatType formatType = WmFormatType::None;
  std::vector<uint8_t> format;  // the format block
};

struct WmStreamConfig {
  WmMajorType type = WmMajorType::Unknown;
  uint16_t number = 0;
  std::string name;
  std::string connection;
  uint32_t bitRate = 0;
  WmMediaType mediaType;
  uint32_t quality = 0;            // video
  int64_t maxKeyFrameSpacing = 0;  // video, 100-ns units
};

class WmProfile {
 public:
  uint32_t version = 0;
  std::string name;
  std::string description;
  std::vector<WmStreamConfig> streams;

  // A stream of that type to configure and add.
  int32_t CreateNewStream(WmMajorType type, WmStreamConfig* out) const;
  // Refuses a number 0, above 63 or already taken.
  int32_t AddStream(const WmStreamConfig& stream);
  uint32_t GetStreamCount() const { return static_cast<uint32_t>(streams.size()); }
  bool hasVideo() const;
};
// One reference: shared ownership.
using WmProfilePtr = std::shared_ptr<WmProfile>;

class WmProfileManager {
 public:
  virtual ~WmProfileManager() = default;
  virtual int32_t CreateEmptyProfile(uint32_t version, WmProfilePtr* out) = 0;
  // Profile text, UTF-16, ended by a zero character.
  virtual int32_t LoadProfileByData(const char16_t* text, WmProfilePtr* out) = 0;
  virtual int32_t SetSystemProfileVersion(uint32_t version) = 0;
  virtual int32_t GetSystemProfileCount(uint32_t* count) = 0;
  virtual int32_t LoadSystemProfile(uint32_t index, WmProfilePtr* out) = 0;
};

// A writer input: its type and media type (16-bit PCM for audio).
struct WmInputProps {
  WmMajorType type = WmMajorType::Unknown;
  WmMediaType mediaType;
};

class WmSample {
 public:
  explicit WmSample(uint32_t size) : buffer_(size), length_(size) {}
  int32_t GetBufferAndLength(uint8_t** buffer, uint32_t* maxLength) {
    if (!buffer || !maxLength) return kWmPointer;
    *buffer = buffer_.data();
    *maxLength = static_cast<uint32_t>(buffer_.size());
    return kWmOk;
  }
  int32_t SetLength(uint32_t length) {
    if (length > buffer_.size()) return kWmInvalidArg;
    length_ = length;
    return kWmOk;
  }
  const uint8_t* data() const { return buffer_.data(); }
  uint32_t length() const { return length_; }

 private:
  std::vector<uint8_t> buffer_;
  uint32_t length_;
};

enum class WmAttributeType { Dword, String, Binary, Bool, Qword, Word };

class WmWriter {
 public:
  virtual ~WmWriter() = default;
  virtual int32_t SetProfile(const WmProfilePtr& profile) = 0;
  virtual int32_t GetInputCount(uint32_t* count) = 0;
  // The input's props with its default media type.
  virtual int32_t GetInputProps(uint32_t input, WmInputProps* out) = 0;
  virtual int32_t SetInputProps(uint32_t input, const WmInputProps& props) = 0;
  virtual int32_t SetOutputFilename(const char16_t* name) = 0;
  // The header's attributes (stream 0: the file).
  virtual int32_t SetAttribute(uint16_t stream, const char16_t* name, WmAttributeType type,
                               const uint8_t* value, uint16_t length) = 0;
  virtual int32_t BeginWriting() = 0;
  virtual int32_t AllocateSample(uint32_t size, std::unique_ptr<WmSample>* out) = 0;
  // time in 100-ns units.
  virtual int32_t WriteSample(uint32_t input, int64_t time, uint32_t flags, WmSample* sample) = 0;
  virtual int32_t EndWriting() = 0;
};

class WmMetadataEditor {
 public:
  virtual ~WmMetadataEditor() = default;
  virtual int32_t Open(const char16_t* name) = 0;
  virtual int32_t SetAttribute(uint16_t stream, const char16_t* name, WmAttributeType type,
                               const uint8_t* value, uint16_t length) = 0;
  virtual int32_t Close() = 0;
};

// The three makers of a library; a missing one is null.
struct WindowsMediaLibrary {
  int32_t (*createWriter)(void* reserved, std::unique_ptr<WmWriter>* out) = nullptr;
  int32_t (*createEditor)(std::unique_ptr<WmMetadataEditor>* out) = nullptr;
  int32_t (*createProfileManager)(std::unique_ptr<WmProfileManager>* out) = nullptr;
};

// This build's library; null without the wmav2 encoder or the asf muxer.
const WindowsMediaLibrary* WindowsMediaLibraryOfThisBuild();
// The library handed out by LoadWindowsMediaLibrary: tests put a scripted
// one in; null restores this build's.
void SetWindowsMediaLibraryOverride(const WindowsMediaLibrary* library);
const WindowsMediaLibrary* LoadWindowsMediaLibrary();

// UTF-8 and UTF-16 (unpaired surrogates and bad bytes become U+FFFD).
std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace plat
