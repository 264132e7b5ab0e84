#include "platform/audio/LowLatencyDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/Log.h"
#include "platform/base/RealTime.h"
#include "platform/base/Time.h"

namespace plat {
namespace {

constexpr unsigned kMaxStreamChannels = 64;

SampleEncoding encodingOf(DriverSampleType t) {
  switch (t) {
    case DriverSampleType::Int16LSB:
      return SampleEncoding::Int16;
    case DriverSampleType::Int24LSB:
      return SampleEncoding::Int24;
    case DriverSampleType::Int32LSB:
      return SampleEncoding::Int32;
    case DriverSampleType::Float32LSB:
      break;
  }
  return SampleEncoding::Float32;
}

DriverSampleType defaultType(const AudioDeviceDesc& d) {
  if (d.backend != BackendKind::Alsa) return DriverSampleType::Float32LSB;
  if (d.isNative(SampleEncoding::Int32)) return DriverSampleType::Int32LSB;
  if (d.isNative(SampleEncoding::Int24)) return DriverSampleType::Int24LSB;
  if (d.isNative(SampleEncoding::Int16)) return DriverSampleType::Int16LSB;
  return DriverSampleType::Float32LSB;
}

void noProcess(void*, void* output, const void*, uint32_t, StreamStatus) { (void)output; }

}  // namespace

size_t sampleTypeBytes(DriverSampleType type) { return bytesPerSample(encodingOf(type)); }

std::vector<LowLatencyDriverInfo> lowLatencyDrivers(AudioBackends backends) {
  std::vector<LowLatencyDriverInfo> drivers;
  if (backends == AudioBackends::All) {
    for (BackendKind kind : {BackendKind::Jack, BackendKind::Alsa})
      for (auto& d : rtAudioDevices(kind))
        drivers.push_back({std::string(backendName(kind)) + ": " + d.name, d});
  }
  for (auto& d : nullDevices()) drivers.push_back({d.name, d});
  return drivers;
}

LowLatencyDriver::LowLatencyDriver(AudioDeviceDesc device)
    : device_(std::move(device)), sampleType_(defaultType(device_)) {}

LowLatencyDriver::~LowLatencyDriver() { exit(); }

bool LowLatencyDriver::init() {
  if (initialised_) return true;
  rate_ = device_.supportsRate(device_.preferredRate) || device_.sampleRates.empty()
              ? device_.preferredRate
              : device_.sampleRates.front();
  StreamParams p;
  p.outputChannels = std::min(device_.outputChannels, kMaxStreamChannels);
  p.inputChannels = 0;
  if (p.outputChannels == 0) p.inputChannels = std::min(device_.inputChannels, kMaxStreamChannels);
  p.sampleRate = rate_;
  p.encoding = encodingOf(sampleType_);
  p.periodFrames = 256;
  p.nonInterleaved = true;
  p.process = &noProcess;
  auto trial = openAudioStream(device_, p);
  if (!trial) {
    log(LogLevel::Warning, "low-latency driver '%s' cannot be opened", device_.name.c_str());
    error_ = "The device " + device_.name + " cannot be opened.";
    return false;
  }
  error_.clear();
  probedPeriod_ = static_cast<int32_t>(trial->periodFrames());
  rate_ = trial->sampleRate();
  initialised_ = true;
  return true;
}

void LowLatencyDriver::exit() {
  if (!initialised_) return;
  stop();
  disposeBuffers();
  initialised_ = false;
}

DriverResult LowLatencyDriver::start() {
  if (!initialised_) return DriverResult::NotPresent;
  if (!stream_) return DriverResult::InvalidMode;
  if (running_) return DriverResult::Ok;
  index_ = 0;
  frames_ = 0;
  resetAsked_ = false;
  playing_.store(0);
  lastPosition_.store(-1);
  if (!stream_->start()) return DriverResult::HwMalfunction;
  running_ = true;
  return DriverResult::Ok;
}

DriverResult LowLatencyDriver::stop() {
  if (!initialised_) return DriverResult::NotPresent;
  if (stream_ && running_) stream_->stop();
  running_ = false;
  return DriverResult::Ok;
}

DriverResult LowLatencyDriver::getChannels(int32_t& inputs, int32_t& outputs) const {
  if (!initialised_) return DriverResult::NotPresent;
  inputs = static_cast<int32_t>(std::min(device_.inputChannels, kMaxStreamChannels));
  outputs = static_cast<int32_t>(std::min(device_.outputChannels, kMaxStreamChannels));
  return DriverResult::Ok;
}

DriverResult LowLatencyDriver::getLatencies(int32_t& input, int32_t& output) const {
  if (!initialised_) return DriverResult::NotPresent;
  if (!stream_) return DriverResult::InvalidMode;
  input = bufferSize_ + static_cast<int32_t>(latency_);
  output = bufferSize_ + static_cast<int32_t>(latency_);
  return DriverResult::Ok;
}

DriverResult LowLatencyDriver::getBufferSize(int32_t& minSize, int32_t& maxSize, int32_t& preferred,
                                             int32_t& granularity) const {
  if (!initialised_) return DriverResult::NotPresent;
  if (device_.backend == BackendKind::Jack) {
    minSize = maxSize = preferred = probedPeriod_;
    granularity = 0;
  } else {
    minSize = 32;
    maxSize = 8192;
    preferred = probedPeriod_;
    granularity = -1;
  }
  return DriverResult::Ok;
}

DriverResult LowLatencyDriver::canSampleRate(double rate) const {
  if (!initialised_) return DriverResult::NotPresent;
  const auto r = static_cast<unsigned>(rate);
  if (r != rate) return DriverResult::NoClock;
  if (device_.backend == BackendKind::Jack)
    return r == rate_ ? DriverResult::Ok : DriverResult::NoClock;
  return device_.supportsRate(r) ? DriverResult::Ok : DriverResult::NoClock;
}

DriverResult LowLatencyDriver::getSampleRate(double& rate) const {
  if (!initialised_) return DriverResult::NotPresent;
  rate = rate_;
  return DriverResult::Ok;
}

DriverResult LowLatencyDriver::setSampleRate(double rate) {
  if (DriverResult r = canSampleRate(rate); r != DriverResult::Ok) return r;
  if (running_) return DriverResult::InvalidMode;
  if (static_cast<unsigned>(rate) == rate_) return DriverResult::Ok;
  rate_ = static_cast<unsigned>(rate);
  return stream_ ? openStream() : DriverResult::Ok;
}

DriverResult LowLatencyDriver::getChannelInfo(DriverChannelInfo& info) const {
  if (!initialised_) return DriverResult::NotPresent;
  const unsigned count = info.isInput ? device_.inputChannels : device_.outputChannels;
  if (info.channel < 0 ||
      static_cast<unsigned>(info.channel) >= std::min(count, kMaxStreamChannels))
    return DriverResult::InvalidParameter;
  const auto& list = info.isInput ? inputs_ : outputs_;
  info.isActive = std::any_of(list.begin(), list.end(),
                              [&](const Channel& c) { return c.channel == info.channel; });
  info.channelGroup = 0;
  info.type = sampleType_;
  std::snprintf(info.name, sizeof info.name, "%s %d", info.isInput ? "In" : "Out",
                info.channel + 1);
  return DriverResult::Ok;
}

DriverResult LowLatencyDriver::createBuffers(DriverBufferInfo* infos, int32_t count,
                                             int32_t bufferSize, const DriverCallbacks& callbacks) {
  if (!initialised_) return DriverResult::NotPresent;
  if (stream_) return DriverResult::InvalidMode;
  if (!infos || count <= 0 || bufferSize < 16 || bufferSize > 65536 ||
      (!callbacks.bufferSwitchTimeInfo && !callbacks.bufferSwitch))
    return DriverResult::InvalidParameter;
  int32_t inCount = 0, outCount = 0;
  for (int32_t i = 0; i < count; ++i) {
    const unsigned limit = std::min(
        infos[i].isInput ? device_.inputChannels : device_.outputChannels, kMaxStreamChannels);
    if (infos[i].channelNum < 0 || static_cast<unsigned>(infos[i].channelNum) >= limit)
      return DriverResult::InvalidParameter;
    (infos[i].isInput ? inCount : outCount)++;
  }
  const size_t half = static_cast<size_t>(bufferSize) * sampleTypeBytes(sampleType_);
  memory_.assign(half * 2 * static_cast<size_t>(count), 0);
  inputs_.clear();
  outputs_.clear();
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* base = memory_.data() + half * 2 * static_cast<size_t>(i);
    infos[i].buffers[0] = base;
    infos[i].buffers[1] = base + half;
    (infos[i].isInput ? inputs_ : outputs_).push_back({infos[i].channelNum, {base, base + half}});
  }
  streamInputs_ = inCount ? std::min(device_.inputChannels, kMaxStreamChannels) : 0;
  streamOutputs_ = outCount ? std::min(device_.outputChannels, kMaxStreamChannels) : 0;
  bufferSize_ = bufferSize;
  callbacks_ = callbacks;
  timeInfo_ =
      !callbacks.message || !callbacks.bufferSwitch ||
      (callbacks.message(kDriverSelectorSupported, kDriverSupportsTimeInfo, callbacks.user) &&
       callbacks.message(kDriverSupportsTimeInfo, 0, callbacks.user));
  if (!timeInfo_ && !callbacks.bufferSwitch) return DriverResult::InvalidParameter;
  DriverResult r = openStream();
  if (r != DriverResult::Ok) disposeBuffers();
  return r;
}

DriverResult LowLatencyDriver::openStream() {
  stream_.reset();
  StreamParams p;
  p.outputChannels = streamOutputs_;
  p.inputChannels = streamInputs_;
  p.sampleRate = rate_;
  p.encoding = encodingOf(sampleType_);
  p.periodFrames = static_cast<uint32_t>(bufferSize_);
  p.nonInterleaved = true;
  p.user = this;
  p.process = [](void* user, void* output, const void* input, uint32_t frames, StreamStatus s) {
    static_cast<LowLatencyDriver*>(user)->process(output, input, frames, s);
  };
  auto stream = openAudioStream(device_, p);
  if (!stream) return DriverResult::HwMalfunction;
  if (stream->periodFrames() != static_cast<uint32_t>(bufferSize_)) {
    log(LogLevel::Warning, "low-latency driver '%s': buffer size %d refused (stream uses %u)",
        device_.name.c_str(), bufferSize_, stream->periodFrames());
    return DriverResult::InvalidMode;
  }
  latency_ = stream->latencyFrames();
  stream_ = std::move(stream);
  return DriverResult::Ok;
}

DriverResult LowLatencyDriver::disposeBuffers() {
  if (!initialised_) return DriverResult::NotPresent;
  if (running_) stop();
  stream_.reset();
  memory_.clear();
  inputs_.clear();
  outputs_.clear();
  bufferSize_ = 0;
  return DriverResult::Ok;
}

DriverResult LowLatencyDriver::getSamplePosition(int64_t& samplePosition,
                                                 int64_t& systemTimeNs) const {
  if (!initialised_) return DriverResult::NotPresent;
  for (;;) {
    const uint32_t before = seq_.load(std::memory_order_acquire);
    if (before & 1) continue;
    const int64_t pos = lastPosition_.load(std::memory_order_acquire);
    const int64_t time = lastTime_.load(std::memory_order_acquire);
    if (seq_.load(std::memory_order_acquire) != before) continue;
    if (pos < 0) return DriverResult::SPNotAdvancing;
    samplePosition = pos;
    systemTimeNs = time;
    return DriverResult::Ok;
  }
}

DriverResult LowLatencyDriver::currentBufferIndex(int32_t& index) const {
  if (!initialised_) return DriverResult::NotPresent;
  if (!stream_) return DriverResult::InvalidMode;
  index = playing_.load(std::memory_order_acquire);
  return DriverResult::Ok;
}

void LowLatencyDriver::process(void* output, const void* input, uint32_t frames,
                               StreamStatus status) CORVADYNE_NONBLOCKING {
  const bool xrun = status.inputOverflow || status.outputUnderflow;
  if (xrun) xruns_.fetch_add(1, std::memory_order_relaxed);
  // A late period means the device already plays the other half.
  playing_.store(index_ ^ (xrun ? 1 : 0), std::memory_order_release);
  const size_t sampleBytes = sampleTypeBytes(sampleType_);
  const size_t plane = static_cast<size_t>(frames) * sampleBytes;
  if (frames != static_cast<uint32_t>(bufferSize_)) {
    // The server changed its period behind the host: play silence and ask
    // the host (once per run) to reset, which reopens at the new size.
    if (output) std::memset(output, 0, plane * streamOutputs_);
    if (!resetAsked_ && callbacks_.message) {
      resetAsked_ = true;
      callbacks_.message(kDriverResetRequest, 0, callbacks_.user);
    }
    return;
  }
  const size_t bytes = frames * sampleBytes;
  if (input) {
    const auto* in = static_cast<const uint8_t*>(input);
    for (const Channel& c : inputs_) std::memcpy(c.halves[index_], in + plane * c.channel, bytes);
  }
  DriverTimeInfo time;
  time.sampleRate = rate_;
  time.samplePosition = frames_;
  time.systemTimeNs = highResCounter();
  time.xruns = xruns_.load(std::memory_order_relaxed);
  seq_.fetch_add(1, std::memory_order_acq_rel);
  lastPosition_.store(frames_, std::memory_order_release);
  lastTime_.store(time.systemTimeNs, std::memory_order_release);
  seq_.fetch_add(1, std::memory_order_acq_rel);
  if (timeInfo_)
    callbacks_.bufferSwitchTimeInfo(time, index_, true, callbacks_.user);
  else
    callbacks_.bufferSwitch(index_, true, callbacks_.user);
  if (output) {
    auto* out = static_cast<uint8_t*>(output);
    std::memset(out, 0, plane * streamOutputs_);
    for (const Channel& c : outputs_) std::memcpy(out + plane * c.channel, c.halves[index_], bytes);
  }
  frames_ += frames;
  index_ ^= 1;
  playing_.store(index_, std::memory_order_release);
}

}  // namespace plat
