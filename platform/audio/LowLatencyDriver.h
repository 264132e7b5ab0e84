// The low-latency driver: a callback stream presented the way the engine's
// driver host expects a driver (the AudioDriver interface): channels,
// latencies, buffer sizes, sample rate, channel infos, double buffers per
// channel and a buffer-switch callback, with time info when the host says it
// takes it. A period of another length than the buffers (the server changed
// it) plays silence and sends the host one reset request.
//
// Drivers are the JACK server's devices (when a server runs), the ALSA
// devices (opened non-interleaved, so each channel has its own buffer) and
// the null devices. The result codes and sample type numbers keep the values
// of the published driver interface.
//
// Threads: every member except the callbacks is called from one client
// thread at a time (the host serialises them). The switch callback runs on
// the stream's audio thread (the JACK process thread, RtAudio's ALSA thread,
// the null clock thread or NullDeviceClock::step()'s caller); the driver's
// own part of it never allocates, locks or blocks. getSamplePosition(),
// currentBufferIndex() and xruns() may also be called from any thread while
// the stream runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioDriver.h"
#include "platform/audio/AudioDeviceList.h"

namespace plat {

size_t sampleTypeBytes(DriverSampleType type);

struct LowLatencyDriverInfo {
  std::string name;  // "JACK: system", "ALSA: <card>", "Null Audio Device"
  AudioDeviceDesc device;
};

// Main thread. JACK and ALSA only with AudioBackends::All.
std::vector<LowLatencyDriverInfo> lowLatencyDrivers(AudioBackends backends = AudioBackends::All);

class LowLatencyDriver final : public AudioDriver {
 public:
  explicit LowLatencyDriver(AudioDeviceDesc device);
  ~LowLatencyDriver();
  LowLatencyDriver(const LowLatencyDriver&) = delete;
  LowLatencyDriver& operator=(const LowLatencyDriver&) = delete;

  // Probes the device with a trial stream (buffer sizes, rate). False when it
  // cannot be opened; every other call then answers NotPresent.
  bool init() override;
  void exit() override;
  const char* errorMessage() const override { return error_.c_str(); }

  DriverResult start() override;
  DriverResult stop() override;
  DriverResult getChannels(int32_t& inputs, int32_t& outputs) const override;
  // Valid once buffers exist: one buffer plus what the backend reports.
  DriverResult getLatencies(int32_t& input, int32_t& output) const override;
  // JACK: the server's period only. Others: powers of two (granularity -1).
  DriverResult getBufferSize(int32_t& minSize, int32_t& maxSize, int32_t& preferred,
                             int32_t& granularity) const override;
  DriverResult canSampleRate(double rate) const override;
  DriverResult getSampleRate(double& rate) const override;
  // InvalidMode while running; the stream is reopened when buffers exist.
  DriverResult setSampleRate(double rate) override;
  DriverResult getChannelInfo(DriverChannelInfo& info) const override;
  // The sample type buffers get; by default Float32 for JACK and the null
  // device, the widest native integer type for ALSA. Before createBuffers.
  void setSampleType(DriverSampleType type) { sampleType_ = type; }
  DriverSampleType sampleType() const { return sampleType_; }
  DriverResult createBuffers(DriverBufferInfo* infos, int32_t count, int32_t bufferSize,
                             const DriverCallbacks& callbacks) override;
  DriverResult disposeBuffers() override;
  // Position and time of the last buffer switch; SPNotAdvancing before the first.
  DriverResult getSamplePosition(int64_t& samplePosition, int64_t& systemTimeNs) const override;
  DriverResult currentBufferIndex(int32_t& index) const override;
  uint32_t xruns() const { return xruns_.load(std::memory_order_relaxed); }

  // The stream's process function. Audio thread: no allocation, lock or block.
  void process(void* output, const void* input, uint32_t frames, StreamStatus status);

 private:
  struct Channel {
    int32_t channel;
    uint8_t* halves[2];
  };
  DriverResult openStream();

  AudioDeviceDesc device_;
  bool initialised_ = false;
  unsigned rate_ = 48000;
  int32_t probedPeriod_ = 256;
  uint32_t latency_ = 0;
  DriverSampleType sampleType_ = DriverSampleType::Float32LSB;
  std::unique_ptr<AudioStream> stream_;
  bool running_ = false;
  int32_t bufferSize_ = 0;
  DriverCallbacks callbacks_;
  bool timeInfo_ = true;
  std::string error_;
  std::vector<uint8_t> memory_;
  std::vector<Channel> inputs_;
  std::vector<Channel> outputs_;
  unsigned streamInputs_ = 0;
  unsigned streamOutputs_ = 0;
  // Audio thread state, and what it publishes.
  int32_t index_ = 0;
  int64_t frames_ = 0;
  std::atomic<uint32_t> seq_{0};
  std::atomic<int64_t> lastPosition_{-1};
  std::atomic<int64_t> lastTime_{0};
  std::atomic<uint32_t> xruns_{0};
  std::atomic<int32_t> playing_{0};  // the half the device plays now
  bool resetAsked_ = false;
};

}  // namespace plat
