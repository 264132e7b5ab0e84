// The driver interface calls of the host, on the currently loaded driver
// (the driver list, AsioDriverList.h, loads it). Without a loaded driver
// every call answers ASE_NotPresent and zeroes its out parameters.
//
// Every call into driver code is guarded: an exception raised inside the
// driver never leaves these wrappers. It is counted as a driver fault
// (AsioDriverFaults), logged, and the call answers ASE_HWMalfunction, so the
// open fails or the stream stops; the host never resumes inside a driver
// that faulted.
//
// Main thread, except ASIOGetSamplePosition, ASIOFuture and ASIOOutputReady,
// which the buffer switch also calls on the driver thread.
#pragma once

#include <cstdint>

#include "engine/ASIO/AsioTypes.h"

namespace plat {
class AudioDriver;
}

// The driver the calls go to (null: none). Set by the driver list.
plat::AudioDriver* GetLoadedAsioDriver();
void SetLoadedAsioDriver(plat::AudioDriver* driver);

ASIOError ASIOInit(ASIODriverInfo* info);
ASIOError ASIOExit();
ASIOError ASIOStart();
ASIOError ASIOStop();
ASIOError ASIOGetChannels(int32_t* inputs, int32_t* outputs);
ASIOError ASIOGetLatencies(int32_t* input, int32_t* output);
ASIOError ASIOGetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferred,
                            int32_t* granularity);
ASIOError ASIOCanSampleRate(double rate);
ASIOError ASIOGetSampleRate(double* rate);
ASIOError ASIOSetSampleRate(double rate);
ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info);
// At most kAsioMaxBufferInfos infos.
ASIOError ASIOCreateBuffers(ASIOBufferInfo* infos, int32_t count, int32_t bufferSize,
                            const ASIOCallbacks* callbacks);
ASIOError ASIODisposeBuffers();
ASIOError ASIOControlPanel();
// kAsioFutureBufferIndex with three int32: the third receives the driver's
// current buffer index. Any thread.
ASIOError ASIOFuture(int32_t selector, void* params);
ASIOError ASIOOutputReady();
ASIOError ASIOGetSamplePosition(ASIOSamples* position, ASIOTimeStamp* systemTime);

constexpr int32_t kAsioFutureBufferIndex = 0x520001;
constexpr int kAsioMaxBufferInfos = 512;

// Exception codes of driver faults, and the filter that decides what a
// fault means: -1 continue, 1 run the handler (fail the call).
constexpr uint32_t kAsioFaultInvalidHandle = 0xC0000008;
constexpr uint32_t kAsioFaultNoMemory = 0xC0000017;
constexpr uint32_t kAsioFaultCppException = 0xE06D7363;
int ClassifyAsioException(uint32_t code);

// Faults caught inside driver calls since the program started.
int32_t AsioDriverFaults();
