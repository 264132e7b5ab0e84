// The built-in null device: a clock thread (or the test's manual clock) that
// runs a stream's periods at its rate with silent input and discarded output.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/audio/AudioBackend.h"
#include "platform/base/Log.h"
#include "platform/base/RealTime.h"
#include "platform/base/Thread.h"

namespace plat {
namespace {

AudioDeviceDesc defaultNullDevice() {
  AudioDeviceDesc d;
  d.backend = BackendKind::Null;
  d.backendId = 0;
  d.name = "Null Audio Device";
  d.outputChannels = 8;
  d.inputChannels = 8;
  d.preferredRate = 48000;
  d.nativeEncodings = {SampleEncoding::Int16, SampleEncoding::Int24, SampleEncoding::Int32,
                       SampleEncoding::Float32};
  d.isDefaultOutput = true;
  d.isDefaultInput = true;
  return d;
}

std::mutex& devicesMutex() {
  static std::mutex m;
  return m;
}
std::vector<AudioDeviceDesc>& deviceTable() {
  static std::vector<AudioDeviceDesc> table{defaultNullDevice()};
  return table;
}

std::atomic<bool> gManual{false};
std::atomic<uint64_t> gAbsentMask{0};  // null devices taken away (bit per index < 64)
std::atomic<NullDeviceClock::OutputTap> gTap{nullptr};
std::atomic<void*> gTapUser{nullptr};
std::atomic<NullDeviceClock::InputFeed> gFeed{nullptr};
std::atomic<void*> gFeedUser{nullptr};

// The frames of setInputFrames and how far they have been played.
struct InputFrames {
  std::vector<uint8_t> bytes;
  unsigned channels = 0;
  SampleEncoding encoding = SampleEncoding::Int16;
  std::atomic<uint64_t> position{0};  // frames
};
InputFrames gFrames;

void feedFromFrames(void*, void* input, uint32_t frames, unsigned channels,
                    SampleEncoding encoding) CORVADYNE_NONBLOCKING {
  const size_t frameBytes = bytesPerSample(encoding) * channels;
  if (channels != gFrames.channels || encoding != gFrames.encoding || frameBytes == 0) return;
  const uint64_t total = gFrames.bytes.size() / frameBytes;
  const uint64_t at = gFrames.position.load(std::memory_order_relaxed);
  if (at >= total) return;
  const uint64_t n = std::min<uint64_t>(frames, total - at);
  std::memcpy(input, gFrames.bytes.data() + at * frameBytes, n * frameBytes);
  gFrames.position.store(at + n, std::memory_order_relaxed);
}

bool absent(unsigned index) {
  return index < 64 && (gAbsentMask.load(std::memory_order_acquire) >> index) & 1;
}

class NullStream;
std::mutex gManualMutex;
std::vector<NullStream*> gManualStreams;  // started manual streams

class NullStream final : public AudioStream {
 public:
  NullStream(const StreamParams& p, bool manual, unsigned deviceIndex)
      : params_(p),
        deviceIndex_(deviceIndex),
        manual_(manual),
        sampleBytes_(std::max<size_t>(2, bytesPerSample(p.encoding))),
        output_(p.periodFrames * p.outputChannels * sampleBytes_),
        input_(p.periodFrames * p.inputChannels * sampleBytes_) {}
  ~NullStream() override { stop(); }

  bool start() override {
    if (running_) return true;
    running_ = true;
    if (manual_) {
      std::lock_guard lock(gManualMutex);
      gManualStreams.push_back(this);
      return true;
    }
    thread_ = std::thread([this] { runClock(); });
    return true;
  }

  bool stop() override {
    if (!running_) return true;
    if (manual_) {
      std::lock_guard lock(gManualMutex);
      std::erase(gManualStreams, this);
      running_ = false;
      return true;
    }
    running_ = false;
    if (thread_.joinable()) thread_.join();
    return true;
  }

  uint32_t periodFrames() const override { return params_.periodFrames; }
  unsigned sampleRate() const override { return params_.sampleRate; }
  uint32_t latencyFrames() const override { return 0; }
  bool lost() override { return running_.load(std::memory_order_acquire) && absent(deviceIndex_); }

  // One period: silent input, the process function, output to the tap.
  // A device taken away runs nothing.
  void runPeriod() CORVADYNE_NONBLOCKING {
    if (absent(deviceIndex_)) return;
    if (!input_.empty()) {
      std::memset(input_.data(), 0, input_.size());
      if (auto feed = gFeed.load(std::memory_order_acquire))
        feed(gFeedUser.load(std::memory_order_acquire), input_.data(), params_.periodFrames,
             params_.inputChannels, params_.encoding);
    }
    params_.process(params_.user, output_.empty() ? nullptr : output_.data(),
                    input_.empty() ? nullptr : input_.data(), params_.periodFrames, StreamStatus{});
    if (auto tap = gTap.load(std::memory_order_acquire); tap && !output_.empty())
      tap(gTapUser.load(std::memory_order_acquire), output_.data(), params_.periodFrames,
          params_.outputChannels, params_.encoding);
  }

 private:
  void runClock() {
    setCurrentThreadName("null audio");
    setCurrentThreadPriority(ThreadPriority::Highest);
    const int64_t periodNs =
        static_cast<int64_t>(params_.periodFrames) * 1'000'000'000 / params_.sampleRate;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (running_.load(std::memory_order_acquire)) {
      runPeriod();
      int64_t ns = next.tv_nsec + periodNs;
      next.tv_sec += ns / 1'000'000'000;
      next.tv_nsec = ns % 1'000'000'000;
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      // Far behind (a stopped debugger, a loaded machine): keep the phase
      // from now instead of a burst of catch-up periods.
      const int64_t behind =
          (now.tv_sec - next.tv_sec) * 1'000'000'000 + now.tv_nsec - next.tv_nsec;
      if (behind > 4 * periodNs) next = now;
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
  }

  StreamParams params_;
  const unsigned deviceIndex_;
  const bool manual_;
  const size_t sampleBytes_;
  std::vector<uint8_t> output_;
  std::vector<uint8_t> input_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioStream> openNullStream(const AudioDeviceDesc& device,
                                            const StreamParams& params) {
  if (params.outputChannels > device.outputChannels ||
      params.inputChannels > device.inputChannels ||
      (params.outputChannels == 0 && params.inputChannels == 0) || !params.process ||
      !device.supportsRate(params.sampleRate) || params.periodFrames == 0 ||
      params.periodFrames > 65536 || absent(device.backendId)) {
    log(LogLevel::Warning, "null audio device '%s': cannot open %u out / %u in at %u Hz",
        device.name.c_str(), params.outputChannels, params.inputChannels, params.sampleRate);
    return nullptr;
  }
  return std::make_unique<NullStream>(params, gManual.load(), device.backendId);
}

std::vector<AudioDeviceDesc> nullDevices() {
  std::lock_guard lock(devicesMutex());
  return deviceTable();
}

void setNullDevices(std::vector<AudioDeviceDesc> devices) {
  std::lock_guard lock(devicesMutex());
  if (devices.empty()) devices.push_back(defaultNullDevice());
  for (unsigned i = 0; i < devices.size(); ++i) {
    devices[i].backend = BackendKind::Null;
    devices[i].backendId = i;
  }
  deviceTable() = std::move(devices);
}

void NullDeviceClock::setManual(bool manual) { gManual.store(manual); }
bool NullDeviceClock::manual() { return gManual.load(); }

void NullDeviceClock::setPresent(unsigned index, bool present) {
  if (index >= 64) return;
  if (present)
    gAbsentMask.fetch_and(~(uint64_t{1} << index));
  else
    gAbsentMask.fetch_or(uint64_t{1} << index);
}

void NullDeviceClock::setOutputTap(OutputTap tap, void* user) {
  gTapUser.store(user);
  gTap.store(tap);
}

void NullDeviceClock::setInputFeed(InputFeed feed, void* user) {
  gFeedUser.store(user);
  gFeed.store(feed);
}

void NullDeviceClock::setInputFrames(std::vector<uint8_t> frames, unsigned channels,
                                     SampleEncoding encoding) {
  gFeed.store(nullptr);
  gFrames.bytes = std::move(frames);
  gFrames.channels = channels;
  gFrames.encoding = encoding;
  gFrames.position.store(0);
  if (!gFrames.bytes.empty()) setInputFeed(&feedFromFrames, nullptr);
}

uint64_t NullDeviceClock::inputFramesFed() { return gFrames.position.load(); }

void NullDeviceClock::step(unsigned periods) {
  std::lock_guard lock(gManualMutex);
  for (unsigned i = 0; i < periods; ++i)
    for (NullStream* s : gManualStreams) s->runPeriod();
}

bool AudioDeviceDesc::supportsRate(unsigned rate) const {
  if (sampleRates.empty()) return rate >= 8000 && rate <= 192000;
  return std::find(sampleRates.begin(), sampleRates.end(), rate) != sampleRates.end();
}

bool AudioDeviceDesc::isNative(SampleEncoding encoding) const {
  return std::find(nativeEncodings.begin(), nativeEncodings.end(), encoding) !=
         nativeEncodings.end();
}

const char* backendName(BackendKind kind) {
  switch (kind) {
    case BackendKind::Null:
      return "null";
    case BackendKind::Alsa:
      return "ALSA";
    case BackendKind::Pulse:
      return "PulseAudio";
    case BackendKind::Jack:
      return "JACK";
  }
  return "?";
}

}  // namespace plat
