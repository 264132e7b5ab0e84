// The records and codes of the low-latency driver interface as the engine's
// driver host uses them: result codes, sample type numbers, time info, buffer
// and channel infos and the callbacks record. The numbering follows the
// published interface so that stored settings and logs keep their meaning;
// the drivers behind it are the platform layer's (platform/audio).
#pragma once

#include <cstdint>

using ASIOError = int32_t;
using ASIOBool = int32_t;
using ASIOSampleType = int32_t;

constexpr ASIOError ASE_OK = 0;
constexpr ASIOError ASE_SUCCESS = 0x3F4847A0;
constexpr ASIOError ASE_NotPresent = -1000;
constexpr ASIOError ASE_HWMalfunction = -999;
constexpr ASIOError ASE_InvalidParameter = -998;
constexpr ASIOError ASE_InvalidMode = -997;
constexpr ASIOError ASE_SPNotAdvancing = -996;
constexpr ASIOError ASE_NoClock = -995;
constexpr ASIOError ASE_NoMemory = -994;

// Sample types (AsioSampleType): MSB types 0..11, LSB types 16..27, and the
// engine's interleaved stereo float.
enum : ASIOSampleType {
  kAsioInt16MSB = 0,
  kAsioInt24MSB = 1,
  kAsioInt32MSB = 2,
  kAsioFloat32MSB = 3,
  kAsioFloat64MSB = 4,
  kAsioInt32MSB16 = 8,
  kAsioInt32MSB18 = 9,
  kAsioInt32MSB20 = 10,
  kAsioInt32MSB24 = 11,
  kAsioInt16LSB = 16,
  kAsioInt24LSB = 17,
  kAsioInt32LSB = 18,
  kAsioFloat32LSB = 19,
  kAsioFloat64LSB = 20,
  kAsioInt32LSB16 = 24,
  kAsioInt32LSB18 = 25,
  kAsioInt32LSB20 = 26,
  kAsioInt32LSB24 = 27,
  kAsioEngineFloatStereo = 128,
};

struct ASIOSamples {
  uint32_t hi;
  uint32_t lo;
};
struct ASIOTimeStamp {
  uint32_t hi;
  uint32_t lo;
};

constexpr uint32_t kSystemTimeValid = 0x1;
constexpr uint32_t kSamplePositionValid = 0x2;
constexpr uint32_t kTcValid = 0x1;

struct AsioTimeInfo {
  double speed;
  ASIOTimeStamp systemTime;
  ASIOSamples samplePosition;
  double sampleRate;
  uint32_t flags;
};
struct ASIOTimeCode {
  double speed;
  ASIOSamples timeCodeSamples;
  uint32_t flags;
};
struct ASIOTime {
  AsioTimeInfo timeInfo;
  ASIOTimeCode timeCode;
};

struct ASIODriverInfo {
  int32_t asioVersion;
  int32_t driverVersion;
  char name[64];
  char errorMessage[124];
  void* sysRef;
};

struct ASIOBufferInfo {
  ASIOBool isInput;
  int32_t channelNum;
  void* buffers[2];
};

struct ASIOChannelInfo {
  int32_t channel;
  ASIOBool isInput;
  ASIOBool isActive;
  int32_t channelGroup;
  ASIOSampleType type;
  char name[32];
};

// The four callbacks in the interface's order.
struct ASIOCallbacks {
  void (*bufferSwitch)(int32_t index, ASIOBool directProcess);
  void (*sampleRateDidChange)(double rate);
  int32_t (*asioMessage)(int32_t selector, int32_t value, void* message, double* opt);
  ASIOTime* (*bufferSwitchTimeInfo)(ASIOTime* params, int32_t index, ASIOBool directProcess);
};

// Message selectors.
enum : int32_t {
  kAsioSelectorSupported = 1,
  kAsioEngineVersion = 2,
  kAsioResetRequest = 3,
  kAsioBufferSizeChange = 4,
  kAsioResyncRequest = 5,
  kAsioLatenciesChanged = 6,
  kAsioSupportsTimeInfo = 7,
  kAsioSupportsTimeCode = 8,
  kAsioMMCCommand = 9,
  kAsioSupportsInputMonitor = 10,
};

inline int64_t AsioSamplesTo64(ASIOSamples s) {
  return static_cast<int64_t>((static_cast<uint64_t>(s.hi) << 32) | s.lo);
}
inline ASIOSamples AsioSamplesFrom64(int64_t v) {
  const auto u = static_cast<uint64_t>(v);
  return {static_cast<uint32_t>(u >> 32), static_cast<uint32_t>(u)};
}
