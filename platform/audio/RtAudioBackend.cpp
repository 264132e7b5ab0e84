// The RtAudio APIs (ALSA, PulseAudio, JACK) behind the stream interface.
// RtAudio reports failures by exception; none leaves this file.
#include <RtAudio.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/audio/AudioBackend.h"
#include "platform/base/Log.h"
#include "platform/base/RealTime.h"

namespace plat {

std::unique_ptr<AudioStream> openNullStream(const AudioDeviceDesc& device,
                                            const StreamParams& params);

namespace {

RtAudio::Api apiOf(BackendKind kind) {
  switch (kind) {
    case BackendKind::Alsa:
      return RtAudio::LINUX_ALSA;
    case BackendKind::Pulse:
      return RtAudio::LINUX_PULSE;
    case BackendKind::Jack:
      return RtAudio::UNIX_JACK;
    case BackendKind::Null:
      break;
  }
  return RtAudio::RTAUDIO_DUMMY;
}

bool compiled(RtAudio::Api api) {
  std::vector<RtAudio::Api> apis;
  RtAudio::getCompiledApi(apis);
  return std::find(apis.begin(), apis.end(), api) != apis.end();
}

// RtAudio's PulseAudio API always lists its one device; offer it only when a
// server can be there, so a headless machine does not show a dead device.
bool pulseServerLikely() {
  if (std::getenv("PULSE_SERVER")) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime) return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/pulse/native").c_str(), &st) == 0;
}

RtAudioFormat rtFormat(SampleEncoding e) {
  switch (e) {
    case SampleEncoding::Int24:
      return RTAUDIO_SINT24;
    case SampleEncoding::Int32:
      return RTAUDIO_SINT32;
    case SampleEncoding::Float32:
      return RTAUDIO_FLOAT32;
    default:
      return RTAUDIO_SINT16;
  }
}

// Errors RtAudio meets on its own threads (a callback thread's write error,
// the JACK server shutting the client down) arrive here instead of being
// thrown there. Which stream they concern is not said; a stream whose
// callback stops notices that itself (lost()).
void rtError(RtAudioError::Type type, const std::string& text) {
  const bool warning = type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING;
  log(warning ? LogLevel::Debug : LogLevel::Warning, "RtAudio: %s", text.c_str());
}

// A started stream whose callback has not run for this long has lost its device.
constexpr auto kLostAfter = std::chrono::milliseconds(1500);

class RtStream final : public AudioStream {
 public:
  RtStream(BackendKind kind, const StreamParams& params) : kind_(kind), params_(params) {}
  ~RtStream() override {
    stop();
    try {
      if (audio_ && audio_->isStreamOpen()) audio_->closeStream();
    } catch (const std::exception& e) {
      log(LogLevel::Warning, "%s: closing the stream failed: %s", backendName(kind_), e.what());
    }
  }

  bool open(unsigned deviceId) {
    try {
      audio_ = std::make_unique<RtAudio>(apiOf(kind_));
      audio_->showWarnings(false);
      RtAudio::StreamParameters out{deviceId, params_.outputChannels, 0};
      RtAudio::StreamParameters in{deviceId, params_.inputChannels, 0};
      RtAudio::StreamOptions options;
      options.flags = RTAUDIO_SCHEDULE_REALTIME;
      if (params_.nonInterleaved) options.flags |= RTAUDIO_NONINTERLEAVED;
      if (kind_ == BackendKind::Jack) options.flags |= RTAUDIO_JACK_DONT_CONNECT;
      options.streamName = params_.clientName;
      options.priority = 70;
      unsigned frames = params_.periodFrames;
      audio_->openStream(params_.outputChannels ? &out : nullptr,
                         params_.inputChannels ? &in : nullptr, rtFormat(params_.encoding),
                         params_.sampleRate, &frames, &RtStream::callback, this, &options,
                         &rtError);
      periodFrames_ = frames;
      rate_ = audio_->getStreamSampleRate();
      latency_ = static_cast<uint32_t>(std::max(0L, audio_->getStreamLatency()));
      return true;
    } catch (const std::exception& e) {
      log(LogLevel::Warning, "%s: cannot open device %u (%u out, %u in, %u Hz): %s",
          backendName(kind_), deviceId, params_.outputChannels, params_.inputChannels,
          params_.sampleRate, e.what());
      return false;
    }
  }

  bool start() override {
    try {
      // A stream its server closed (JACK shutting the client down) cannot start again.
      if (!audio_->isStreamOpen()) return false;
      if (!audio_->isStreamRunning()) audio_->startStream();
      lastTicks_ = ticks_.load();
      lastChange_ = std::chrono::steady_clock::now();
      started_.store(true);
      return true;
    } catch (const std::exception& e) {
      log(LogLevel::Warning, "%s: cannot start the stream: %s", backendName(kind_), e.what());
      return false;
    }
  }

  bool stop() override {
    started_.store(false);
    try {
      if (audio_ && audio_->isStreamOpen() && audio_->isStreamRunning()) audio_->abortStream();
      return true;
    } catch (const std::exception& e) {
      log(LogLevel::Warning, "%s: cannot stop the stream: %s", backendName(kind_), e.what());
      return false;
    }
  }

  uint32_t periodFrames() const override { return periodFrames_; }
  unsigned sampleRate() const override { return rate_; }
  uint32_t latencyFrames() const override { return latency_; }

  bool lost() override {
    if (!started_.load()) return false;
    if (!audio_->isStreamOpen()) return true;
    const uint64_t ticks = ticks_.load(std::memory_order_acquire);
    const auto now = std::chrono::steady_clock::now();
    if (ticks != lastTicks_) {
      lastTicks_ = ticks;
      lastChange_ = now;
      return false;
    }
    return now - lastChange_ > kLostAfter;
  }

 private:
  // RtAudio's callback thread (the JACK process thread for JACK).
  static int callback(void* output, void* input, unsigned frames, double,
                      RtAudioStreamStatus status, void* user) CORVADYNE_NONBLOCKING {
    auto* self = static_cast<RtStream*>(user);
    StreamStatus s;
    s.outputUnderflow = (status & RTAUDIO_OUTPUT_UNDERFLOW) != 0;
    s.inputOverflow = (status & RTAUDIO_INPUT_OVERFLOW) != 0;
    self->params_.process(self->params_.user, output, input, frames, s);
    self->ticks_.fetch_add(1, std::memory_order_release);
    return 0;
  }

  BackendKind kind_;
  StreamParams params_;
  std::unique_ptr<RtAudio> audio_;
  uint32_t periodFrames_ = 0;
  unsigned rate_ = 0;
  uint32_t latency_ = 0;
  std::atomic<uint64_t> ticks_{0};
  std::atomic<bool> started_{false};
  // lost() callers only (one polling thread).
  uint64_t lastTicks_ = 0;
  std::chrono::steady_clock::time_point lastChange_{};
};

}  // namespace

std::vector<AudioDeviceDesc> rtAudioDevices(BackendKind kind) {
  std::vector<AudioDeviceDesc> devices;
  const RtAudio::Api api = apiOf(kind);
  if (kind == BackendKind::Null || !compiled(api)) return devices;
  if (kind == BackendKind::Pulse && !pulseServerLikely()) return devices;
  try {
    RtAudio audio(api);
    audio.showWarnings(false);
    const unsigned count = audio.getDeviceCount();
    for (unsigned i = 0; i < count; ++i) {
      RtAudio::DeviceInfo info = audio.getDeviceInfo(i);
      if (!info.probed || (info.outputChannels == 0 && info.inputChannels == 0)) continue;
      AudioDeviceDesc d;
      d.backend = kind;
      d.backendId = i;
      d.name = info.name;
      d.outputChannels = info.outputChannels;
      d.inputChannels = info.inputChannels;
      d.sampleRates = info.sampleRates;
      d.preferredRate = info.preferredSampleRate ? info.preferredSampleRate : 48000;
      if (d.sampleRates.empty()) d.sampleRates.push_back(d.preferredRate);
      if (info.nativeFormats & RTAUDIO_SINT16) d.nativeEncodings.push_back(SampleEncoding::Int16);
      if (info.nativeFormats & RTAUDIO_SINT24) d.nativeEncodings.push_back(SampleEncoding::Int24);
      if (info.nativeFormats & RTAUDIO_SINT32) d.nativeEncodings.push_back(SampleEncoding::Int32);
      if (info.nativeFormats & RTAUDIO_FLOAT32)
        d.nativeEncodings.push_back(SampleEncoding::Float32);
      d.isDefaultOutput = info.isDefaultOutput;
      d.isDefaultInput = info.isDefaultInput;
      devices.push_back(std::move(d));
    }
  } catch (const std::exception& e) {
    log(LogLevel::Info, "%s: no devices: %s", backendName(kind), e.what());
  }
  return devices;
}

std::unique_ptr<AudioStream> openAudioStream(const AudioDeviceDesc& device,
                                             const StreamParams& params) {
  if (device.backend == BackendKind::Null) return openNullStream(device, params);
  auto stream = std::make_unique<RtStream>(device.backend, params);
  if (!stream->open(device.backendId)) return nullptr;
  return stream;
}

}  // namespace plat
