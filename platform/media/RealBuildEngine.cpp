#include "platform/media/RealBuildEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/media/AudioFileEncoder.h"
#include "platform/media/RateConverter.h"

namespace plat {

namespace {

std::mutex g_pathLock;
std::vector<std::string> g_accessPath;
RealEngineFactory g_factory = nullptr;

// Kilobits per second of each audience (bit number of the target set).
constexpr int kAudienceKbps[9] = {8, 32, 48, 96, 128, 320, 192, 256, 384};
constexpr int kAudiences = 9;

class Sample final : public RealMediaSample {
 public:
  int32_t SetBuffer(const void* data, uint32_t bytes, uint32_t timeMs, uint32_t flags) override {
    if (!data && bytes) return kRealFail;
    data_ = static_cast<const uint8_t*>(data);
    bytes_ = bytes;
    timeMs_ = timeMs;
    flags_ = flags;
    return kRealOk;
  }
  const uint8_t* data_ = nullptr;
  uint32_t bytes_ = 0;
  uint32_t timeMs_ = 0;
  uint32_t flags_ = 0;
};

class Buffer final : public RealBuffer {
 public:
  int32_t Set(const void* data, uint32_t bytes) override {
    if (!data && bytes) return kRealFail;
    const auto* b = static_cast<const uint8_t*>(data);
    data_.assign(b, b + bytes);
    return kRealOk;
  }
  const std::vector<uint8_t>& data() const override { return data_; }

 private:
  std::vector<uint8_t> data_;
};

class Engine;

// The audio input: PCM of the set format, converted to what the codec of
// the chosen audience takes and encoded into the file.
class AudioPin final : public RealInputPin, public RealAudioPinProperties {
 public:
  explicit AudioPin(Engine& engine) : engine_(engine) {}
  int32_t GetMimeType(char* buffer, uint32_t size) override {
    if (!buffer || size <= std::strlen(kRealAudioMime)) return kRealFail;
    std::strcpy(buffer, kRealAudioMime);
    return kRealOk;
  }
  RealAudioPinProperties* AudioProperties() override { return this; }
  RealVideoPinProperties* VideoProperties() override { return nullptr; }
  int32_t GetSampleSize(uint32_t* bytes) override {
    if (!bytes || channels_ == 0 || rate_ == 0 || bits_ != 16) return kRealFail;
    // A tenth of a second per sample.
    *bytes = std::max<uint32_t>(1, rate_ / 10) * channels_ * 2;
    return kRealOk;
  }
  int32_t GetFrameRate(float*) override { return kRealFail; }
  RealVideoFilters* Filters() override { return nullptr; }
  int32_t Encode(RealMediaSample* sample) override;

  int32_t SetChannels(uint32_t channels) override {
    if (channels < 1 || channels > 2) return kRealFail;
    channels_ = channels;
    return kRealOk;
  }
  int32_t SetSampleRate(uint32_t rate) override {
    if (rate < 1000 || rate > 768000) return kRealFail;
    rate_ = rate;
    return kRealOk;
  }
  int32_t SetBitsPerSample(uint32_t bits) override {
    if (bits != 16) return kRealFail;
    bits_ = bits;
    return kRealOk;
  }

  uint32_t channels_ = 0, rate_ = 0, bits_ = 0;

 private:
  Engine& engine_;
};

class Pins final : public RealPinEnumerator {
 public:
  explicit Pins(RealInputPin* audio) : audio_(audio) {}
  int32_t First(RealInputPin** pin) override {
    at_ = 0;
    return Next(pin);
  }
  int32_t Next(RealInputPin** pin) override {
    if (!pin) return kRealFail;
    *pin = at_++ == 0 ? audio_ : nullptr;
    return *pin ? kRealOk : kRealNoMorePins;
  }

 private:
  RealInputPin* audio_;
  int at_ = 0;
};

class Engine final : public RealBuildEngine,
                     public RealClipProperties,
                     public RealTargetSettings,
                     public RealPropertyBag {
 public:
  Engine() : audio_(*this) {}

  int32_t GetPinEnumerator(std::unique_ptr<RealPinEnumerator>* out) override {
    if (!out) return kRealFail;
    *out = std::make_unique<Pins>(&audio_);
    return kRealOk;
  }
  int32_t GetClipProperties(RealClipProperties** out) override {
    if (!out) return kRealFail;
    *out = this;
    return kRealOk;
  }
  int32_t GetTargetSettings(RealTargetSettings** out) override {
    if (!out) return kRealFail;
    *out = this;
    return kRealOk;
  }
  int32_t SetRealTimeEncoding(int32_t) override { return kRealOk; }
  int32_t SetMultiRate(int32_t on) override {
    multiRate_ = on != 0;
    return kRealOk;
  }
  int32_t SetOutputMimeType(const char* mime, int32_t on) override {
    if (!mime) return kRealFail;
    // Only the audio input is written.
    if (std::strcmp(mime, kRealAudioMime) == 0) {
      audioOn_ = on != 0;
      return kRealOk;
    }
    return on ? kRealFail : kRealOk;
  }
  int32_t PrepareToEncode() override;
  int32_t DoneEncoding() override;
  RealPauseControl* PauseControl() override { return nullptr; }
  RealPropertyBag* ClipMetadata() override { return this; }
  std::unique_ptr<RealMediaSample> CreateMediaSample() override {
    return std::make_unique<Sample>();
  }
  std::unique_ptr<RealEventSample> CreateEventSample() override { return nullptr; }
  std::unique_ptr<RealImageMapSample> CreateImageMapSample() override { return nullptr; }
  std::unique_ptr<RealBuffer> CreateBuffer() override { return std::make_unique<Buffer>(); }
  std::unique_ptr<RealAudienceEditor> CreateAudienceEditor() override { return nullptr; }

  // Clip properties.
  int32_t SetOutputFile(const char* path) override { return setText(output_, path); }
  int32_t SetTitle(const char* text) override { return setText(title_, text); }
  int32_t SetAuthor(const char* text) override { return setText(author_, text); }
  int32_t SetCopyright(const char* text) override { return setText(copyright_, text); }
  int32_t SetPerfectPlay(int32_t) override { return kRealOk; }
  int32_t SetMobilePlay(int32_t) override { return kRealOk; }
  int32_t SetSelectiveRecord(int32_t) override { return kRealOk; }
  int32_t SetWriteToServer(int32_t on) override { return on ? kRealFail : kRealOk; }
  int32_t SetWriteToFile(int32_t on) override { return on ? kRealOk : kRealFail; }

  // Target settings.
  int32_t SetVideoQuality(int32_t) override { return kRealFail; }
  int32_t SetAudioContent(int32_t content) override {
    if (content < 0 || content > 3) return kRealFail;
    content_ = content;
    return kRealOk;
  }
  int32_t RemoveAllAudiences() override {
    audiences_ = 0;
    return kRealOk;
  }
  int32_t AddAudience(int32_t audience) override {
    if (audience < 0 || audience >= kAudiences) return kRealFail;
    audiences_ |= 1u << audience;
    return kRealOk;
  }

  // Metadata: the abstract becomes the file's comment; the other entries
  // have no place in the file.
  int32_t SetText(const char* name, RealBuffer* value) override {
    if (!name || !value) return kRealFail;
    if (std::strcmp(name, "Abstract") == 0) {
      const auto& d = value->data();
      abstract_.assign(d.begin(), std::find(d.begin(), d.end(), 0));
    }
    return kRealOk;
  }
  int32_t SetNumber(const char* name, uint32_t) override { return name ? kRealOk : kRealFail; }

  int32_t encode(const uint8_t* data, uint32_t bytes);

 private:
  static int32_t setText(std::string& field, const char* text) {
    field = text ? text : "";
    return kRealOk;
  }
  bool writeFloat(const float* interleaved, int frames);

  AudioPin audio_;
  bool multiRate_ = false;
  bool audioOn_ = false;
  int32_t content_ = 1;
  uint32_t audiences_ = 0;
  std::string output_, title_, author_, copyright_, abstract_;

  AudioFileEncoder encoder_;
  RateConverter converter_;
  bool encoding_ = false;
  int outRate_ = 0, outChannels_ = 0;
  std::vector<float> in_, converted_;
  std::vector<int16_t> out_;
};

int32_t AudioPin::Encode(RealMediaSample* sample) {
  auto* s = dynamic_cast<Sample*>(sample);
  if (!s) return kRealFail;
  return engine_.encode(s->data_, s->bytes_);
}

int32_t Engine::PrepareToEncode() {
  if (encoding_ || !audioOn_ || output_.empty() || audiences_ == 0 || audio_.rate_ == 0 ||
      audio_.channels_ == 0 || audio_.bits_ != 16)
    return kRealFail;
  // One stream: the fastest chosen audience (a multi-rate file holds the
  // others as well; this muxer writes one audio stream).
  int audience = -1;
  for (int a = 0; a < kAudiences; ++a)
    if ((audiences_ >> a & 1) && (audience < 0 || kAudienceKbps[a] > kAudienceKbps[audience]))
      audience = a;
  const int inRate = static_cast<int>(audio_.rate_);
  const char* codec;
  if (audience == 0) {
    codec = "real_144";
    outRate_ = 8000;
    outChannels_ = 1;
  } else {
    codec = "ac3";
    outRate_ = inRate == 32000 || inRate == 44100 || inRate == 48000 ? inRate
               : inRate > 44100                                      ? 48000
                                                                     : 44100;
    outChannels_ = content_ >= 2 ? static_cast<int>(audio_.channels_) : 1;
  }
  if (outRate_ != inRate && !converter_.init(inRate, outRate_, outChannels_, 32)) return kRealFail;
  std::vector<std::pair<std::string, std::string>> tags;
  if (!title_.empty()) tags.emplace_back("title", title_);
  if (!author_.empty()) tags.emplace_back("author", author_);
  if (!copyright_.empty()) tags.emplace_back("copyright", copyright_);
  if (!abstract_.empty()) tags.emplace_back("comment", abstract_);
  if (!encoder_.open(output_, "rm", codec, outRate_, outChannels_,
                     kAudienceKbps[audience] * 1000, tags))
    return kRealFail;
  encoding_ = true;
  return kRealOk;
}

bool Engine::writeFloat(const float* interleaved, int frames) {
  out_.resize(static_cast<size_t>(frames) * outChannels_);
  for (size_t i = 0; i < out_.size(); ++i) {
    const float v = std::clamp(interleaved[i] * 32768.0f, -32768.0f, 32767.0f);
    out_[i] = static_cast<int16_t>(std::lrint(v));
  }
  return encoder_.write(out_.data(), frames);
}

int32_t Engine::encode(const uint8_t* data, uint32_t bytes) {
  if (!encoding_) return kRealFail;
  const int channels = static_cast<int>(audio_.channels_);
  const int frames = static_cast<int>(bytes / (2u * audio_.channels_));
  if (frames == 0) return kRealOk;
  in_.resize(static_cast<size_t>(frames) * outChannels_);
  for (int f = 0; f < frames; ++f) {
    int16_t v[2] = {};
    std::memcpy(v, data + static_cast<size_t>(f) * channels * 2, static_cast<size_t>(channels) * 2);
    if (outChannels_ == 1)
      in_[f] = channels == 2 ? (v[0] + v[1]) / 65536.0f : v[0] / 32768.0f;
    else
      for (int c = 0; c < outChannels_; ++c) in_[static_cast<size_t>(f) * outChannels_ + c] = v[c] / 32768.0f;
  }
  if (!converter_.isOpen()) return writeFloat(in_.data(), frames) ? kRealOk : kRealFail;
  converted_.resize(static_cast<size_t>(converter_.outputFrames(frames)) * outChannels_);
  const int got = converter_.convert(in_.data(), frames, converted_.data(),
                                     static_cast<int>(converted_.size() / outChannels_));
  if (got < 0) return kRealFail;
  return writeFloat(converted_.data(), got) ? kRealOk : kRealFail;
}

int32_t Engine::DoneEncoding() {
  if (!encoding_) return kRealFail;
  encoding_ = false;
  return encoder_.finishAfter(converter_, converted_, outRate_, outChannels_, true,
                              [this](const float* in, int frames) { return writeFloat(in, frames); })
             ? kRealOk
             : kRealFail;
}

}  // namespace

void SetRealDllAccessPath(const char* list) {
  std::vector<std::string> entries;
  for (const char* p = list; p && *p; p += std::strlen(p) + 1) entries.emplace_back(p);
  std::lock_guard<std::mutex> lock(g_pathLock);
  g_accessPath = std::move(entries);
}

std::vector<std::string> RealDllAccessPath() {
  std::lock_guard<std::mutex> lock(g_pathLock);
  return g_accessPath;
}

std::unique_ptr<RealBuildEngine> CreateRealBuildEngine() {
  if (g_factory) return g_factory();
  if (!AudioFileEncoder::hasEncoder("ac3") || !AudioFileEncoder::hasEncoder("real_144"))
    return nullptr;
  return std::make_unique<Engine>();
}

void SetRealEngineFactory(RealEngineFactory factory) { g_factory = factory; }

}  // namespace plat
