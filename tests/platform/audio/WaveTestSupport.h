// Shared set-up of the wave device tests: two null devices (eight channels
// with every encoding, and a stereo one at 44100/48000 Hz taking 16 bits
// natively), the manual null clock, and a collector of device messages.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/audio/AudioDeviceList.h"
#include "platform/audio/WaveApi.h"

namespace audiotest {

constexpr plat::UINT kEightChannel = 0;
constexpr plat::UINT kStereo = 1;

inline void useTestDevices() {
  plat::AudioDeviceDesc eight = plat::nullDevices().front();
  eight.name = "Null Audio Device";
  plat::AudioDeviceDesc stereo;
  stereo.name = "Null Stereo";
  stereo.outputChannels = 2;
  stereo.inputChannels = 2;
  stereo.sampleRates = {44100, 48000};
  stereo.nativeEncodings = {plat::SampleEncoding::Int16};
  plat::setNullDevices({eight, stereo});
  plat::AudioDeviceList::setBackends(plat::AudioBackends::NullOnly);
}

class WaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useTestDevices();
    plat::NullDeviceClock::setManual(true);
  }
  void TearDown() override {
    plat::NullDeviceClock::setManual(false);
    plat::setNullDevices({});
    plat::AudioDeviceList::refresh();
  }
};

// Records the messages a device sends to its callback function.
struct Messages {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<plat::UINT> kinds;
  std::vector<plat::WaveHeader*> headers;  // of WOM_DONE / WIM_DATA

  template <typename Handle>
  static void callback(Handle, plat::UINT msg, plat::DWORD_PTR instance, plat::DWORD_PTR p1,
                       plat::DWORD_PTR) {
    auto* self = reinterpret_cast<Messages*>(instance);
    std::lock_guard lock(self->mutex);
    self->kinds.push_back(msg);
    if (msg == plat::WOM_DONE || msg == plat::WIM_DATA)
      self->headers.push_back(reinterpret_cast<plat::WaveHeader*>(p1));
    self->changed.notify_all();
  }

  // Waits (bounded, for a loaded machine) until n headers came back.
  bool waitHeaders(size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return headers.size() >= n; });
  }
  size_t count(plat::UINT msg) {
    std::lock_guard lock(mutex);
    size_t c = 0;
    for (auto k : kinds) c += k == msg;
    return c;
  }
};

// A prepared-header buffer of `frames` frames.
struct Buffer {
  std::vector<char> data;
  plat::WaveHeader header;
  Buffer(size_t bytes, char fill = 0) : data(bytes, fill) {
    header.lpData = data.data();
    header.dwBufferLength = static_cast<plat::DWORD>(bytes);
  }
};

}  // namespace audiotest
