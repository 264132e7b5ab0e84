// The streaming-media build engine the RealAudio export drives: an engine
// object with input pins told apart by their MIME types, clip properties,
// target-audience settings, a class factory for samples and buffers, a
// pause control and the clip's metadata bag. Every operation answers with a
// COM-style code (0 or a positive value: success, negative: failure).
//
// CreateRealBuildEngine makes the engine of this build: it writes a
// RealMedia file through libavformat's "rm" muxer and offers the audio input
// only (RealAudio 1.0 at 8 kHz mono for the 28 k modem audience, AC-3 at the
// audience's rate otherwise, the input resampled and mixed down as the
// codec needs); video, event and image-map inputs are not offered, so an
// export that wants them is refused at its set-up. SetRealEngineFactory
// replaces the maker (tests script an engine through it).
//
// Objects handed out by the engine (pins, properties, settings, the pause
// control, the metadata bag) live as long as the engine; samples, buffers
// and the audience editor from the class factory belong to the caller.
// One thread at a time per engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

constexpr int32_t kRealOk = 0;
constexpr int32_t kRealFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kRealNoMorePins = 0x40012;  // the pin walk's end
constexpr uint32_t kRealSampleLast = 2;        // flag of the last audio sample

constexpr const char* kRealAudioMime = "audio/x-pn-realaudio";
constexpr const char* kRealVideoMime = "video/x-pn-realvideo";
constexpr const char* kRealEventMime = "application/x-pn-realevent";
constexpr const char* kRealImageMapMime = "application/x-pn-imagemap";

// A timed block of data for a pin.
class RealMediaSample {
 public:
  virtual ~RealMediaSample() = default;
  virtual int32_t SetBuffer(const void* data, uint32_t bytes, uint32_t timeMs, uint32_t flags) = 0;
};

class RealEventSample {
 public:
  virtual ~RealEventSample() = default;
  virtual int32_t SetTime(uint32_t timeMs, uint32_t reserved) = 0;
  virtual int32_t SetAction(uint32_t action, const char* text) = 0;
  // The sample as it goes to the event pin; null when it cannot.
  virtual RealMediaSample* AsMediaSample() = 0;
};

class RealImageMapSample {
 public:
  virtual ~RealImageMapSample() = default;
  virtual int32_t Begin(uint32_t a, uint32_t b) = 0;
  virtual int32_t SetArea(int32_t left, int32_t top, int32_t width, int32_t height) = 0;
  // The map handle, 0 on failure.
  virtual uint32_t CreateMap() = 0;
  virtual int32_t AddShape(uint32_t map) = 0;
  virtual int32_t SetShapeKind(uint32_t map, uint32_t kind) = 0;  // 1 rectangle
  virtual int32_t SetShapeCoordinates(uint32_t map, uint32_t count, const int16_t* values) = 0;
  virtual int32_t SetShapeTimes(uint32_t map, int32_t startMs, int32_t endMs) = 0;
  virtual int32_t SetShapeText(uint32_t map, const char* text) = 0;
  virtual int32_t SetShapeUrl(uint32_t map, const char* url) = 0;
  virtual int32_t SetShapeSeek(uint32_t map, int32_t target) = 0;
  virtual int32_t SetShapeCommand(uint32_t map, const char* command) = 0;
  virtual int32_t EndShape(uint32_t map) = 0;
  virtual RealMediaSample* AsMediaSample() = 0;
};

class RealBuffer {
 public:
  virtual ~RealBuffer() = default;
  virtual int32_t Set(const void* data, uint32_t bytes) = 0;
  virtual const std::vector<uint8_t>& data() const = 0;
};

class RealAudienceEditor {
 public:
  virtual ~RealAudienceEditor() = default;
  virtual int32_t Edit(void* owner) = 0;
};

class RealAudioPinProperties {
 public:
  virtual ~RealAudioPinProperties() = default;
  virtual int32_t SetChannels(uint32_t channels) = 0;
  virtual int32_t SetSampleRate(uint32_t rate) = 0;
  virtual int32_t SetBitsPerSample(uint32_t bits) = 0;
};

class RealVideoPinProperties {
 public:
  virtual ~RealVideoPinProperties() = default;
  virtual int32_t SetSize(int32_t width, int32_t height) = 0;
  virtual int32_t SetCropping(int32_t on) = 0;
  virtual int32_t SetFormat(int32_t format) = 0;
  virtual int32_t SetFrameRate(float framesPerSecond) = 0;
};

class RealVideoFilters {
 public:
  virtual ~RealVideoFilters() = default;
  virtual int32_t SetDeinterlace(int32_t on) = 0;
  virtual int32_t SetInverseTelecine(int32_t on) = 0;
  virtual int32_t SetHighQualityResize(int32_t on) = 0;
  virtual int32_t SetNoiseFilter(int32_t level) = 0;  // 0 none, 1 low, 2 high
};

class RealInputPin {
 public:
  virtual ~RealInputPin() = default;
  virtual int32_t GetMimeType(char* buffer, uint32_t size) = 0;
  // Null when the pin has no properties of that kind.
  virtual RealAudioPinProperties* AudioProperties() = 0;
  virtual RealVideoPinProperties* VideoProperties() = 0;
  // The byte count of one audio sample (audio pins).
  virtual int32_t GetSampleSize(uint32_t* bytes) = 0;
  // Frames per second (video pins).
  virtual int32_t GetFrameRate(float* framesPerSecond) = 0;
  virtual RealVideoFilters* Filters() = 0;
  // Hands a sample to the encoder.
  virtual int32_t Encode(RealMediaSample* sample) = 0;
};

class RealPinEnumerator {
 public:
  virtual ~RealPinEnumerator() = default;
  // A pin, or a negative code / kRealNoMorePins with *pin null.
  virtual int32_t First(RealInputPin** pin) = 0;
  virtual int32_t Next(RealInputPin** pin) = 0;
};

class RealClipProperties {
 public:
  virtual ~RealClipProperties() = default;
  virtual int32_t SetOutputFile(const char* path) = 0;
  virtual int32_t SetTitle(const char* text) = 0;
  virtual int32_t SetAuthor(const char* text) = 0;
  virtual int32_t SetCopyright(const char* text) = 0;
  virtual int32_t SetPerfectPlay(int32_t on) = 0;
  virtual int32_t SetMobilePlay(int32_t on) = 0;
  virtual int32_t SetSelectiveRecord(int32_t on) = 0;
  virtual int32_t SetWriteToServer(int32_t on) = 0;
  virtual int32_t SetWriteToFile(int32_t on) = 0;
};

class RealTargetSettings {
 public:
  virtual ~RealTargetSettings() = default;
  virtual int32_t SetVideoQuality(int32_t quality) = 0;  // 0 … 3
  virtual int32_t SetAudioContent(int32_t content) = 0;  // 0 … 3
  virtual int32_t RemoveAllAudiences() = 0;
  virtual int32_t AddAudience(int32_t audience) = 0;  // 0 … 8
};

class RealPropertyBag {
 public:
  virtual ~RealPropertyBag() = default;
  virtual int32_t SetText(const char* name, RealBuffer* value) = 0;
  virtual int32_t SetNumber(const char* name, uint32_t value) = 0;
};

class RealPauseControl {
 public:
  virtual ~RealPauseControl() = default;
  virtual int32_t SetPaused(int32_t state) = 0;  // 1 pause, 2 resume
};

enum class RealObject { MediaSample, EventSample, ImageMapSample, Buffer, AudienceEditor };

class RealBuildEngine {
 public:
  virtual ~RealBuildEngine() = default;
  virtual int32_t GetPinEnumerator(std::unique_ptr<RealPinEnumerator>* out) = 0;
  virtual int32_t GetClipProperties(RealClipProperties** out) = 0;
  virtual int32_t GetTargetSettings(RealTargetSettings** out) = 0;
  virtual int32_t SetRealTimeEncoding(int32_t on) = 0;
  virtual int32_t SetMultiRate(int32_t on) = 0;
  virtual int32_t SetOutputMimeType(const char* mime, int32_t on) = 0;
  virtual int32_t PrepareToEncode() = 0;
  virtual int32_t DoneEncoding() = 0;
  // Null for an interface the engine does not have.
  virtual RealPauseControl* PauseControl() = 0;
  virtual RealPropertyBag* ClipMetadata() = 0;
  // The class factory: one of each, null when it cannot be made.
  virtual std::unique_ptr<RealMediaSample> CreateMediaSample() = 0;
  virtual std::unique_ptr<RealEventSample> CreateEventSample() = 0;
  virtual std::unique_ptr<RealImageMapSample> CreateImageMapSample() = 0;
  virtual std::unique_ptr<RealBuffer> CreateBuffer() = 0;
  virtual std::unique_ptr<RealAudienceEditor> CreateAudienceEditor() = 0;
};

// The folders where the engine looks for its plug-ins and codecs: a list of
// "name=value" entries, each ended by a zero byte, the list by another.
void SetRealDllAccessPath(const char* list);
// The entries last set, in order.
std::vector<std::string> RealDllAccessPath();

// Makes an engine; null when none can be made.
std::unique_ptr<RealBuildEngine> CreateRealBuildEngine();
using RealEngineFactory = std::unique_ptr<RealBuildEngine> (*)();
// Null restores this build's engine.
void SetRealEngineFactory(RealEngineFactory factory);

}  // namespace plat
