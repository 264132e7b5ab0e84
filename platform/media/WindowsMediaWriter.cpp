#include "platform/media/WindowsMediaWriter.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/base/TextEncoding.h"
#include "platform/media/AudioFileEncoder.h"
#include "platform/media/RateConverter.h"

namespace plat {

namespace {

const WindowsMediaLibrary* g_override = nullptr;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

// The wave format record's fields out of a format block.
struct WaveShape {
  uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
  uint32_t rate = 0, avgBytesPerSec = 0;
};
bool waveShapeOf(const WmMediaType& t, WaveShape* out) {
  if (t.formatType != WmFormatType::WaveFormatEx || t.format.size() < 16) return false;
  const uint8_t* p = t.format.data();
  out->tag = le16(p);
  out->channels = le16(p + 2);
  out->rate = le32(p + 4);
  out->avgBytesPerSec = le32(p + 8);
  out->blockAlign = le16(p + 12);
  out->bits = le16(p + 14);
  return true;
}

// --- Profile text ------------------------------------------------------------------

// The first word of a standard media GUID ("{00000161-0000-0010-8000-00AA00389B71}").
bool guidFirstWord(const char* text, uint32_t* out) {
  if (!text) return false;
  const char* p = text;
  if (*p == '{') ++p;
  char* end = nullptr;
  const unsigned long v = std::strtoul(p, &end, 16);
  if (end != p + 8 || *end != '-') return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

WmMajorType majorOf(const char* guid) {
  uint32_t w = 0;
  if (!guidFirstWord(guid, &w)) return WmMajorType::Unknown;
  switch (w) {
    case 0x73647561:  // "auds"
      return WmMajorType::Audio;
    case 0x73646976:  // "vids"
      return WmMajorType::Video;
    case 0x73636D64:  // "scmd"
      return WmMajorType::Script;
    default:
      return WmMajorType::Unknown;
  }
}

bool hexBytes(const char* text, std::vector<uint8_t>& out) {
  out.clear();
  const size_t n = std::strlen(text);
  if (n % 2) return false;
  for (size_t i = 0; i < n; i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    char* end = nullptr;
    const unsigned long v = std::strtoul(pair, &end, 16);
    if (end != pair + 2) return false;
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

int32_t parseProfile(const char16_t* text, WmProfilePtr* out) {
  size_t length = 0;
  while (text[length]) ++length;
  pugi::xml_document doc;
  const pugi::xml_parse_result r = doc.load_buffer(text, length * sizeof(char16_t),
                                                   pugi::parse_default, pugi::encoding_utf16_le);
  if (!r) return kWmInvalidProfile;
  const pugi::xml_node root = doc.child("profile");
  if (!root) return kWmInvalidProfile;
  auto profile = std::make_shared<WmProfile>();
  profile->version = root.attribute("version").as_uint(0);
  profile->name = root.attribute("name").as_string();
  profile->description = root.attribute("description").as_string();
  for (const pugi::xml_node s : root.children("streamconfig")) {
    WmStreamConfig c;
    c.type = majorOf(s.attribute("majortype").as_string());
    if (c.type == WmMajorType::Unknown) return kWmInvalidProfile;
    const unsigned number = s.attribute("streamnumber").as_uint(0);
    if (number == 0 || number > 63) return kWmInvalidProfile;
    c.number = static_cast<uint16_t>(number);
    c.name = s.attribute("streamname").as_string();
    c.connection = s.attribute("inputname").as_string();
    c.bitRate = s.attribute("bitrate").as_uint(0);
    c.mediaType.major = c.type;
    const pugi::xml_node mt = s.child("wmmediatype");
    if (mt) {
      guidFirstWord(mt.attribute("subtype").as_string(), &c.mediaType.subtype);
      c.mediaType.fixedSizeSamples = mt.attribute("bfixedsizesamples").as_int(0) != 0;
      c.mediaType.temporalCompression = mt.attribute("btemporalcompression").as_int(0) != 0;
      c.mediaType.sampleSize = mt.attribute("lsamplesize").as_uint(0);
      if (const pugi::xml_node w = mt.child("waveformatex")) {
        std::vector<uint8_t> extra;
        if (!hexBytes(w.attribute("codecdata").as_string(), extra) || extra.size() > 0xFFFF)
          return kWmInvalidProfile;
        std::vector<uint8_t>& f = c.mediaType.format;
        put16(f, w.attribute("wFormatTag").as_uint(0));
        put16(f, w.attribute("nChannels").as_uint(0));
        put32(f, w.attribute("nSamplesPerSec").as_uint(0));
        put32(f, w.attribute("nAvgBytesPerSec").as_uint(0));
        put16(f, w.attribute("nBlockAlign").as_uint(0));
        put16(f, w.attribute("wBitsPerSample").as_uint(0));
        put16(f, static_cast<uint32_t>(extra.size()));
        f.insert(f.end(), extra.begin(), extra.end());
        c.mediaType.formatType = WmFormatType::WaveFormatEx;
      } else if (mt.child("videoinfoheader")) {
        c.mediaType.formatType = WmFormatType::VideoInfo;
      }
    }
    if (c.type == WmMajorType::Audio) {
      WaveShape w;
      if (!waveShapeOf(c.mediaType, &w) || w.channels == 0 || w.rate == 0) return kWmInvalidProfile;
    }
    if (profile->AddStream(c) != kWmOk) return kWmInvalidProfile;
  }
  if (profile->streams.empty()) return kWmInvalidProfile;
  *out = std::move(profile);
  return kWmOk;
}

class ProfileManager final : public WmProfileManager {
 public:
  int32_t CreateEmptyProfile(uint32_t version, WmProfilePtr* out) override {
    if (!out) return kWmPointer;
    auto p = std::make_shared<WmProfile>();
    p->version = version;
    *out = std::move(p);
    return kWmOk;
  }
  int32_t LoadProfileByData(const char16_t* text, WmProfilePtr* out) override {
    if (!text || !out) return kWmPointer;
    out->reset();
    return parseProfile(text, out);
  }
  int32_t SetSystemProfileVersion(uint32_t version) override {
    version_ = version;
    return kWmOk;
  }
  // No system profiles here.
  int32_t GetSystemProfileCount(uint32_t* count) override {
    if (!count) return kWmPointer;
    *count = 0;
    return kWmOk;
  }
  int32_t LoadSystemProfile(uint32_t, WmProfilePtr* out) override {
    if (!out) return kWmPointer;
    out->reset();
    return kWmInvalidArg;
  }

 private:
  uint32_t version_ = 0x80000;
};

// --- The writer --------------------------------------------------------------------

class Writer final : public WmWriter {
 public:
  int32_t SetProfile(const WmProfilePtr& profile) override {
    if (!profile) return kWmPointer;
    if (writing_) return kWmFail;
    if (profile->streams.empty()) return kWmInvalidProfile;
    std::vector<Input> inputs;
    for (const WmStreamConfig& s : profile->streams) {
      Input in;
      in.props.type = s.type;
      in.props.mediaType.major = s.type;
      if (s.type == WmMajorType::Audio) {
        WaveShape w;
        if (!waveShapeOf(s.mediaType, &w) || w.channels < 1 || w.channels > 2 || w.rate == 0)
          return kWmInvalidProfile;
        in.props.mediaType = pcmType(w.rate, w.channels);
      } else if (s.type == WmMajorType::Video) {
        in.props.mediaType = s.mediaType;
      } else if (s.type == WmMajorType::Script) {
        in.props.mediaType.formatType = WmFormatType::Script;
      } else {
        return kWmInvalidProfile;
      }
      in.stream = &s - profile->streams.data();
      inputs.push_back(std::move(in));
    }
    profile_ = profile;
    inputs_ = std::move(inputs);
    return kWmOk;
  }
  int32_t GetInputCount(uint32_t* count) override {
    if (!count) return kWmPointer;
    if (!profile_) return kWmInvalidProfile;
    *count = static_cast<uint32_t>(inputs_.size());
    return kWmOk;
  }
  int32_t GetInputProps(uint32_t input, WmInputProps* out) override {
    if (!out) return kWmPointer;
    if (input >= inputs_.size()) return kWmInvalidArg;
    *out = inputs_[input].props;
    return kWmOk;
  }
  int32_t SetInputProps(uint32_t input, const WmInputProps& props) override {
    if (input >= inputs_.size() || writing_) return kWmInvalidArg;
    Input& in = inputs_[input];
    if (in.props.type == WmMajorType::Audio) {
      WaveShape w;
      if (!waveShapeOf(props.mediaType, &w) || w.tag != 1 || w.bits != 16 || w.channels < 1 ||
          w.channels > 2 || w.rate < 1000 || w.rate > 768000 || w.blockAlign != 2 * w.channels)
        return kWmInvalidArg;
    }
    in.props.mediaType = props.mediaType;
    return kWmOk;
  }
  int32_t SetOutputFilename(const char16_t* name) override {
    if (!name) return kWmPointer;
    if (writing_) return kWmFail;
    path_ = Utf16ToUtf8(name);
    return path_.empty() ? kWmInvalidArg : kWmOk;
  }
  int32_t SetAttribute(uint16_t stream, const char16_t* name, WmAttributeType type,
                       const uint8_t* value, uint16_t length) override {
    if (!name || (!value && length)) return kWmPointer;
    if (writing_) return kWmFail;
    if (stream != 0 || type != WmAttributeType::String) return kWmOk;
    std::u16string text;
    for (uint16_t i = 0; i + 1 < length; i += 2) {
      const char16_t c = static_cast<char16_t>(value[i] | value[i + 1] << 8);
      if (!c) break;
      text += c;
    }
    const std::string key = Utf16ToUtf8(name);
    static const struct {
      const char* attribute;
      const char* tag;
    } kTags[] = {{"Title", "title"},
                 {"Author", "author"},
                 {"Copyright", "copyright"},
                 {"Description", "comment"}};
    for (const auto& t : kTags)
      if (key == t.attribute) {
        tags_.erase(std::remove_if(tags_.begin(), tags_.end(),
                                   [&](const auto& p) { return p.first == t.tag; }),
                    tags_.end());
        tags_.emplace_back(t.tag, Utf16ToUtf8(text));
      }
    return kWmOk;
  }
  int32_t BeginWriting() override {
    if (writing_ || !profile_ || path_.empty()) return kWmFail;
    if (profile_->hasVideo()) return kWmInvalidProfile;
    audio_ = -1;
    for (size_t i = 0; i < inputs_.size(); ++i)
      if (inputs_[i].props.type == WmMajorType::Audio) {
        audio_ = static_cast<int>(i);
        break;
      }
    if (audio_ < 0) return kWmInvalidProfile;
    WaveShape stream, input;
    waveShapeOf(profile_->streams[inputs_[audio_].stream].mediaType, &stream);
    waveShapeOf(inputs_[audio_].props.mediaType, &input);
    if (stream.tag != 0x161 || stream.avgBytesPerSec == 0) return kWmInvalidProfile;
    inChannels_ = input.channels;
    outChannels_ = stream.channels;
    inRate_ = static_cast<int>(input.rate);
    outRate_ = static_cast<int>(stream.rate);
    converter_.release();
    if (inRate_ != outRate_ && !converter_.init(inRate_, outRate_, outChannels_, 32))
      return kWmFail;
    if (!encoder_.open(path_, "asf", "wmav2", outRate_, outChannels_,
                       static_cast<int>(stream.avgBytesPerSec * 8), tags_)) {
      converter_.release();
      return kWmFail;
    }
    writing_ = true;
    return kWmOk;
  }
  int32_t AllocateSample(uint32_t size, std::unique_ptr<WmSample>* out) override {
    if (!out) return kWmPointer;
    if (size > (64u << 20)) return static_cast<int32_t>(0x8007000Eu);
    *out = std::make_unique<WmSample>(size);
    return kWmOk;
  }
  int32_t WriteSample(uint32_t input, int64_t time, uint32_t flags, WmSample* sample) override {
    if (!sample) return kWmPointer;
    if (!writing_) return kWmNotOpen;
    if (static_cast<int>(input) != audio_) return kWmInvalidArg;
    const int32_t r = writeSample(time, flags, sample);
    // A block the file did not take spoils the file: EndWriting removes it.
    if (r < 0) failed_ = true;
    return r;
  }
  int32_t writeSample(int64_t, uint32_t, WmSample* sample) {
    const int frames = static_cast<int>(sample->length() / (2u * inChannels_));
    if (frames == 0) return kWmOk;
    const uint8_t* p = sample->data();
    if (inChannels_ == outChannels_ && !converter_.isOpen()) {
      pcm_.resize(static_cast<size_t>(frames) * outChannels_);
      std::memcpy(pcm_.data(), p, pcm_.size() * 2);
      return encoder_.write(pcm_.data(), frames) ? kWmOk : kWmFail;
    }
    floats_.resize(static_cast<size_t>(frames) * outChannels_);
    for (int f = 0; f < frames; ++f) {
      int16_t v[2] = {};
      std::memcpy(v, p + static_cast<size_t>(f) * inChannels_ * 2,
                  static_cast<size_t>(inChannels_) * 2);
      float* o = floats_.data() + static_cast<size_t>(f) * outChannels_;
      if (outChannels_ == 1)
        o[0] = inChannels_ == 2 ? (v[0] + v[1]) / 65536.0f : v[0] / 32768.0f;
      else
        for (int c = 0; c < 2; ++c) o[c] = v[inChannels_ == 2 ? c : 0] / 32768.0f;
    }
    if (!converter_.isOpen()) return writeFloat(floats_.data(), frames) ? kWmOk : kWmFail;
    converted_.resize(static_cast<size_t>(converter_.outputFrames(frames)) * outChannels_);
    const int got = converter_.convert(floats_.data(), frames, converted_.data(),
                                       static_cast<int>(converted_.size() / outChannels_));
    if (got < 0) return kWmFail;
    return writeFloat(converted_.data(), got) ? kWmOk : kWmFail;
  }
  int32_t EndWriting() override {
    if (!writing_) return kWmNotOpen;
    writing_ = false;
    const bool ok = !failed_;
    failed_ = false;
    return encoder_.finishAfter(converter_, converted_, outRate_, outChannels_, ok,
                                [this](const float* in, int frames) { return writeFloat(in, frames); })
               ? kWmOk
               : kWmFail;
  }

 private:
  struct Input {
    WmInputProps props;
    std::ptrdiff_t stream = 0;
  };
  static WmMediaType pcmType(uint32_t rate, uint16_t channels) {
    WmMediaType t;
    t.major = WmMajorType::Audio;
    t.subtype = kWmSubtypePcm;
    t.fixedSizeSamples = true;
    t.sampleSize = 2u * channels;
    t.formatType = WmFormatType::WaveFormatEx;
    put16(t.format, 1);
    put16(t.format, channels);
    put32(t.format, rate);
    put32(t.format, rate * 2u * channels);
    put16(t.format, 2u * channels);
    put16(t.format, 16);
    put16(t.format, 0);
    return t;
  }
  bool writeFloat(const float* in, int frames) {
    pcm_.resize(static_cast<size_t>(frames) * outChannels_);
    for (size_t i = 0; i < pcm_.size(); ++i)
      pcm_[i] = static_cast<int16_t>(std::lrint(std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f)));
    return encoder_.write(pcm_.data(), frames);
  }

  WmProfilePtr profile_;
  std::vector<Input> inputs_;
  std::string path_;
  std::vector<std::pair<std::string, std::string>> tags_;
  bool writing_ = false;
  bool failed_ = false;
  int audio_ = -1;
  int inChannels_ = 0, outChannels_ = 0, inRate_ = 0, outRate_ = 0;
  AudioFileEncoder encoder_;
  RateConverter converter_;
  std::vector<int16_t> pcm_;
  std::vector<float> floats_, converted_;
};

// --- The metadata editor -------------------------------------------------------------

class Editor final : public WmMetadataEditor {
 public:
  int32_t Open(const char16_t* name) override {
    if (!name) return kWmPointer;
    Close();
    const std::string path = Utf16ToUtf8(name);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return kWmFail;
    static const uint8_t kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    uint8_t head[16] = {};
    const bool asf = std::fread(head, 1, 16, f) == 16 && std::memcmp(head, kAsfHeader, 16) == 0;
    std::fclose(f);
    if (!asf) return kWmInvalidArg;
    open_ = true;
    return kWmOk;
  }
  int32_t SetAttribute(uint16_t, const char16_t* name, WmAttributeType, const uint8_t* value,
                       uint16_t length) override {
    if (!name || (!value && length)) return kWmPointer;
    if (!open_) return kWmNotOpen;
    ++pending_;
    return kWmOk;
  }
  // Without a Flush the attributes set are dropped and the file stays as it was.
  int32_t Close() override {
    const bool was = open_;
    open_ = false;
    pending_ = 0;
    return was ? kWmOk : kWmNotOpen;
  }

 private:
  bool open_ = false;
  int pending_ = 0;
};

int32_t makeWriter(void*, std::unique_ptr<WmWriter>* out) {
  if (!out) return kWmPointer;
  *out = std::make_unique<Writer>();
  return kWmOk;
}
int32_t makeEditor(std::unique_ptr<WmMetadataEditor>* out) {
  if (!out) return kWmPointer;
  *out = std::make_unique<Editor>();
  return kWmOk;
}
int32_t makeProfileManager(std::unique_ptr<WmProfileManager>* out) {
  if (!out) return kWmPointer;
  *out = std::make_unique<ProfileManager>();
  return kWmOk;
}

}  // namespace

int32_t WmProfile::CreateNewStream(WmMajorType type, WmStreamConfig* out) const {
  if (!out) return kWmPointer;
  if (type == WmMajorType::Unknown) return kWmInvalidArg;
  *out = WmStreamConfig{};
  out->type = type;
  out->mediaType.major = type;
  return kWmOk;
}

int32_t WmProfile::AddStream(const WmStreamConfig& stream) {
  if (stream.number == 0 || stream.number > 63 || stream.type == WmMajorType::Unknown)
    return kWmInvalidArg;
  for (const WmStreamConfig& s : streams)
    if (s.number == stream.number) return kWmInvalidArg;
  streams.push_back(stream);
  return kWmOk;
}

bool WmProfile::hasVideo() const {
  return std::any_of(streams.begin(), streams.end(),
                     [](const WmStreamConfig& s) { return s.type == WmMajorType::Video; });
}

const WindowsMediaLibrary* WindowsMediaLibraryOfThisBuild() {
  static const WindowsMediaLibrary library{&makeWriter, &makeEditor, &makeProfileManager};
  static const bool usable = AudioFileEncoder::hasEncoder("wmav2");
  return usable ? &library : nullptr;
}

void SetWindowsMediaLibraryOverride(const WindowsMediaLibrary* library) { g_override = library; }

const WindowsMediaLibrary* LoadWindowsMediaLibrary() {
  return g_override ? g_override : WindowsMediaLibraryOfThisBuild();
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const uint32_t lead = p[i];
    const int more = lead < 0x80             ? 0
                     : (lead & 0xE0) == 0xC0 ? 1
                     : (lead & 0xF0) == 0xE0 ? 2
                     : (lead & 0xF8) == 0xF0 ? 3
                                             : -1;
    uint32_t c = more == 0 ? lead : more > 0 ? (lead & (0x3Fu >> more)) : 0xFFFD;
    bool ok = more >= 0 && i + static_cast<size_t>(more) < n;
    for (int k = 1; ok && k <= more; ++k) {
      if ((p[i + k] & 0xC0) != 0x80)
        ok = false;
      else
        c = c << 6 | (p[i + k] & 0x3F);
    }
    static constexpr uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    if (!ok || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c < kLeast[more < 0 ? 0 : more]) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    i += static_cast<size_t>(more) + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return out;
}

}  // namespace plat
