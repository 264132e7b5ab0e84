// The driver interface the engine's low-latency host calls: init and exit,
// start and stop, channels, latencies, buffer sizes, sample rate, channel
// infos, double buffers per channel, the sample position and the callbacks
// (buffer switch with or without time info, rate change, messages).
//
// LowLatencyDriver (RtAudio on JACK and ALSA, and the null device) is the
// implementation; tests implement it to script drivers. Threads: every
// member except the callbacks is called from one client thread at a time;
// getSamplePosition() and currentBufferIndex() also from the callback.
#pragma once

#include <cstdint>

namespace plat {

enum class DriverResult : int32_t {
  Ok = 0,
  Success = 0x3f4847a0,
  NotPresent = -1000,
  HwMalfunction = -999,
  InvalidParameter = -998,
  InvalidMode = -997,
  SPNotAdvancing = -996,
  NoClock = -995,
  NoMemory = -994,
};

// Host-endian (little-endian on our targets) sample types; Int24 is packed
// in three bytes. The numbers are those of the published interface.
enum class DriverSampleType : int32_t {
  Int16LSB = 16,
  Int24LSB = 17,
  Int32LSB = 18,
  Float32LSB = 19
};

struct DriverBufferInfo {
  bool isInput = false;
  int32_t channelNum = 0;
  void* buffers[2] = {nullptr, nullptr};  // filled by createBuffers
};

struct DriverChannelInfo {
  int32_t channel = 0;   // in: which channel
  bool isInput = false;  // in: which direction
  bool isActive = false;
  int32_t channelGroup = 0;
  DriverSampleType type = DriverSampleType::Float32LSB;
  char name[32] = {};
};

struct DriverTimeInfo {
  double sampleRate = 0;
  int64_t samplePosition = 0;  // frames before this buffer since start
  int64_t systemTimeNs = 0;    // plat::highResCounter() at the switch
  uint32_t xruns = 0;          // over- and underruns the backend reported so far
};

// Message selectors a driver sends (numbers of the published interface).
constexpr int32_t kDriverSelectorSupported = 1;
constexpr int32_t kDriverResetRequest = 3;
constexpr int32_t kDriverSupportsTimeInfo = 7;

struct DriverCallbacks {
  // Audio thread. index (0 or 1) says which half of each channel's double
  // buffer to read (inputs) and fill (outputs) now. Used when the host
  // answers kDriverSupportsTimeInfo with 1 (or has no message callback).
  void (*bufferSwitchTimeInfo)(const DriverTimeInfo& time, int32_t index, bool directProcess,
                               void* user) = nullptr;
  void* user = nullptr;
  // Audio thread. The plain switch, used otherwise.
  void (*bufferSwitch)(int32_t index, bool directProcess, void* user) = nullptr;
  // The stream runs at another rate than the host set.
  void (*sampleRateDidChange)(double rate, void* user) = nullptr;
  // Questions and requests of the driver (kDriverResetRequest from the
  // audio thread when the stream's period changed). Never blocks.
  int32_t (*message)(int32_t selector, int32_t value, void* user) = nullptr;
};

class AudioDriver {
 public:
  virtual ~AudioDriver() = default;
  // False when the device cannot be opened; errorMessage() says why. Every
  // other call then answers NotPresent.
  virtual bool init() = 0;
  virtual void exit() = 0;
  virtual const char* errorMessage() const = 0;
  virtual DriverResult start() = 0;
  virtual DriverResult stop() = 0;
  virtual DriverResult getChannels(int32_t& inputs, int32_t& outputs) const = 0;
  virtual DriverResult getLatencies(int32_t& input, int32_t& output) const = 0;
  virtual DriverResult getBufferSize(int32_t& minSize, int32_t& maxSize, int32_t& preferred,
                                     int32_t& granularity) const = 0;
  virtual DriverResult canSampleRate(double rate) const = 0;
  virtual DriverResult getSampleRate(double& rate) const = 0;
  virtual DriverResult setSampleRate(double rate) = 0;
  virtual DriverResult getChannelInfo(DriverChannelInfo& info) const = 0;
  virtual DriverResult createBuffers(DriverBufferInfo* infos, int32_t count, int32_t bufferSize,
                                     const DriverCallbacks& callbacks) = 0;
  virtual DriverResult disposeBuffers() = 0;
  virtual DriverResult getSamplePosition(int64_t& samplePosition, int64_t& systemTimeNs) const = 0;
  // Our drivers have no control panel and no output-ready signal.
  virtual DriverResult controlPanel() { return DriverResult::NotPresent; }
  virtual DriverResult outputReady() { return DriverResult::NotPresent; }
  // The half the device plays now: the index of the running switch, or the
  // other one once the backend reported an over- or underrun for this period
  // (the switch then came too late). NotPresent when the driver cannot tell.
  virtual DriverResult currentBufferIndex(int32_t& index) const {
    (void)index;
    return DriverResult::NotPresent;
  }
};

}  // namespace plat
