#include "engine/ASIO/AsioDriverApi.h"

#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/audio/AudioDriver.h"
#include "platform/base/Log.h"

namespace {

plat::AudioDriver* g_driver = nullptr;
std::atomic<int32_t> g_faults{0};
const ASIOCallbacks* g_callbacks = nullptr;
plat::DriverBufferInfo g_infos[kAsioMaxBufferInfos];

ASIOError code(plat::DriverResult r) { return static_cast<ASIOError>(r); }

// Runs a driver call; an exception inside it fails the call.
template <class F>
ASIOError guarded(const char* what, F&& f) {
  uint32_t fault = kAsioFaultCppException;
  try {
    return f();
  } catch (const std::bad_alloc&) {
    fault = kAsioFaultNoMemory;
  } catch (...) {
  }
  g_faults.fetch_add(1, std::memory_order_relaxed);
  ClassifyAsioException(fault);
  plat::log(plat::LogLevel::Error, "driver call %s raised exception 0x%08X", what, fault);
  return ASE_HWMalfunction;
}

// The driver thread's view of the host callbacks.
void timeInfoSwitch(const plat::DriverTimeInfo& t, int32_t index, bool direct, void*) {
  const ASIOCallbacks* cb = g_callbacks;
  if (!cb || !cb->bufferSwitchTimeInfo) return;
  ASIOTime time{};
  time.timeInfo.speed = 1.0;
  time.timeInfo.sampleRate = t.sampleRate;
  const auto pos = AsioSamplesFrom64(t.samplePosition);
  time.timeInfo.samplePosition = pos;
  const auto ns = static_cast<uint64_t>(t.systemTimeNs);
  time.timeInfo.systemTime = {static_cast<uint32_t>(ns >> 32), static_cast<uint32_t>(ns)};
  time.timeInfo.flags = kSystemTimeValid | kSamplePositionValid;
  cb->bufferSwitchTimeInfo(&time, index, direct ? 1 : 0);
}
void plainSwitch(int32_t index, bool direct, void*) {
  const ASIOCallbacks* cb = g_callbacks;
  if (cb && cb->bufferSwitch) cb->bufferSwitch(index, direct ? 1 : 0);
}
void rateChanged(double rate, void*) {
  const ASIOCallbacks* cb = g_callbacks;
  if (cb && cb->sampleRateDidChange) cb->sampleRateDidChange(rate);
}
int32_t message(int32_t selector, int32_t value, void*) {
  const ASIOCallbacks* cb = g_callbacks;
  return cb && cb->asioMessage ? cb->asioMessage(selector, value, nullptr, nullptr) : 0;
}

}  // namespace

plat::AudioDriver* GetLoadedAsioDriver() { return g_driver; }
void SetLoadedAsioDriver(plat::AudioDriver* driver) { g_driver = driver; }
int32_t AsioDriverFaults() { return g_faults.load(std::memory_order_relaxed); }

int ClassifyAsioException(uint32_t code) {
  switch (code) {
    case 0x80000002:  // datatype misalignment
    case 0x80000003:  // breakpoint
    case 0x80000004:  // single step
    case 0xC000013A:  // console interrupt
      return -1;
    default:
      // Invalid handles, missing memory, floating-point faults and every
      // other fault inside a driver fail the call: resuming there would run
      // on with a driver in an unknown state.
      return 1;
  }
}

ASIOError ASIOInit(ASIODriverInfo* info) {
  if (info) info->errorMessage[0] = 0;
  if (!g_driver) {
    if (info) std::snprintf(info->errorMessage, sizeof info->errorMessage, "No driver loaded.");
    return ASE_NotPresent;
  }
  return guarded("init", [&] {
    const bool ok = g_driver->init();
    if (info) {
      info->driverVersion = 1;
      if (!ok)
        std::snprintf(info->errorMessage, sizeof info->errorMessage, "%s",
                      g_driver->errorMessage());
    }
    return ok ? ASE_OK : ASE_NotPresent;
  });
}

ASIOError ASIOExit() {
  if (!g_driver) return ASE_NotPresent;
  const ASIOError r = guarded("exit", [] {
    g_driver->exit();
    return ASE_OK;
  });
  g_callbacks = nullptr;
  return r;
}

ASIOError ASIOStart() {
  if (!g_driver) return ASE_NotPresent;
  return guarded("start", [] { return code(g_driver->start()); });
}

ASIOError ASIOStop() {
  if (!g_driver) return ASE_NotPresent;
  return guarded("stop", [] { return code(g_driver->stop()); });
}

ASIOError ASIOGetChannels(int32_t* inputs, int32_t* outputs) {
  int32_t in = 0, out = 0;
  ASIOError r = ASE_NotPresent;
  if (g_driver) r = guarded("getChannels", [&] { return code(g_driver->getChannels(in, out)); });
  if (r != ASE_OK) in = out = 0;
  if (inputs) *inputs = in;
  if (outputs) *outputs = out;
  return r;
}

ASIOError ASIOGetLatencies(int32_t* input, int32_t* output) {
  int32_t in = 0, out = 0;
  ASIOError r = ASE_NotPresent;
  if (g_driver) r = guarded("getLatencies", [&] { return code(g_driver->getLatencies(in, out)); });
  if (r != ASE_OK) in = out = 0;
  if (input) *input = in;
  if (output) *output = out;
  return r;
}

ASIOError ASIOGetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred,
                            int32_t* granularity) {
  int32_t a = 0, b = 0, c = 0, d = 0;
  ASIOError r = ASE_NotPresent;
  if (g_driver)
    r = guarded("getBufferSize", [&] { return code(g_driver->getBufferSize(a, b, c, d)); });
  if (r != ASE_OK) a = b = c = d = 0;
  if (minSize) *minSize = a;
  if (maxSize) *maxSize = b;
  if (preferred) *preferred = c;
  if (granularity) *granularity = d;
  return r;
}

ASIOError ASIOCanSampleRate(double rate) {
  if (!g_driver) return ASE_NotPresent;
  return guarded("canSampleRate", [&] { return code(g_driver->canSampleRate(rate)); });
}

ASIOError ASIOGetSampleRate(double* rate) {
  double v = 0;
  ASIOError r = ASE_NotPresent;
  if (g_driver) r = guarded("getSampleRate", [&] { return code(g_driver->getSampleRate(v)); });
  if (r != ASE_OK) v = 0;
  if (rate) *rate = v;
  return r;
}

ASIOError ASIOSetSampleRate(double rate) {
  if (!g_driver) return ASE_NotPresent;
  return guarded("setSampleRate", [&] { return code(g_driver->setSampleRate(rate)); });
}

ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info) {
  if (!info) return ASE_InvalidParameter;
  plat::DriverChannelInfo c;
  c.channel = info->channel;
  c.isInput = info->isInput != 0;
  ASIOError r = ASE_NotPresent;
  if (g_driver) r = guarded("getChannelInfo", [&] { return code(g_driver->getChannelInfo(c)); });
  if (r != ASE_OK) {
    info->isActive = 0;
    info->channelGroup = 0;
    info->type = 0;
    info->name[0] = 0;
    return r;
  }
  info->isActive = c.isActive;
  info->channelGroup = c.channelGroup;
  info->type = static_cast<ASIOSampleType>(c.type);
  std::memcpy(info->name, c.name, sizeof info->name);
  info->name[sizeof info->name - 1] = 0;
  return ASE_OK;
}

ASIOError ASIOCreateBuffers(ASIOBufferInfo* infos, int32_t count, int32_t bufferSize,
                            const ASIOCallbacks* callbacks) {
  if (!g_driver) return ASE_NotPresent;
  if (!infos || !callbacks || count <= 0 || count > kAsioMaxBufferInfos)
    return ASE_InvalidParameter;
  for (int32_t i = 0; i < count; ++i) {
    g_infos[i].isInput = infos[i].isInput != 0;
    g_infos[i].channelNum = infos[i].channelNum;
    g_infos[i].buffers[0] = g_infos[i].buffers[1] = nullptr;
  }
  g_callbacks = callbacks;
  plat::DriverCallbacks cb;
  cb.bufferSwitchTimeInfo = &timeInfoSwitch;
  cb.bufferSwitch = &plainSwitch;
  cb.sampleRateDidChange = &rateChanged;
  cb.message = &message;
  const ASIOError r = guarded("createBuffers", [&] {
    return code(g_driver->createBuffers(g_infos, count, bufferSize, cb));
  });
  for (int32_t i = 0; i < count; ++i) {
    infos[i].buffers[0] = r == ASE_OK ? g_infos[i].buffers[0] : nullptr;
    infos[i].buffers[1] = r == ASE_OK ? g_infos[i].buffers[1] : nullptr;
  }
  return r;
}

ASIOError ASIODisposeBuffers() {
  if (!g_driver) return ASE_NotPresent;
  return guarded("disposeBuffers", [] { return code(g_driver->disposeBuffers()); });
}

ASIOError ASIOControlPanel() {
  if (!g_driver) return ASE_NotPresent;
  return guarded("controlPanel", [] { return code(g_driver->controlPanel()); });
}

ASIOError ASIOFuture(int32_t selector, void* params) {
  if (!g_driver) return ASE_NotPresent;
  if (selector != kAsioFutureBufferIndex || !params) return ASE_InvalidParameter;
  return guarded("future", [&] {
    int32_t index = 0;
    if (g_driver->currentBufferIndex(index) != plat::DriverResult::Ok) return ASE_NotPresent;
    std::memcpy(static_cast<int32_t*>(params) + 2, &index, 4);
    return ASE_SUCCESS;
  });
}

ASIOError ASIOOutputReady() {
  if (!g_driver) return ASE_NotPresent;
  return guarded("outputReady", [] { return code(g_driver->outputReady()); });
}

ASIOError ASIOGetSamplePosition(ASIOSamples* position, ASIOTimeStamp* systemTime) {
  int64_t pos = 0, ns = 0;
  ASIOError r = ASE_NotPresent;
  if (g_driver)
    r = guarded("getSamplePosition", [&] { return code(g_driver->getSamplePosition(pos, ns)); });
  if (r != ASE_OK) pos = ns = 0;
  if (position) *position = AsioSamplesFrom64(pos);
  if (systemTime) {
    const auto u = static_cast<uint64_t>(ns);
    *systemTime = {static_cast<uint32_t>(u >> 32), static_cast<uint32_t>(u)};
  }
  return r;
}
