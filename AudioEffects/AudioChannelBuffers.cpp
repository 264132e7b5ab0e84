#include "AudioEffects/AudioChannelBuffers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/Memory.h"

namespace {

constexpr MemType kChannelBufferMemType = 27;

bool InRange(int index) { return index >= 0 && index < AudioChannelBuffers::kMaxChannels; }

float PeakAbsFloat(const float* samples, int count) {
  float peak = 0.0f;
  for (int i = 0; i < count; ++i) {
    const float v = std::fabs(samples[i]);
    if (v > peak) peak = v;
  }
  return peak;
}

int PeakAbs16(const int16_t* samples, int count) {
  int peak = 0;
  for (int i = 0; i < count; ++i) {
    const int v = samples[i] == -32768 ? 32767 : std::abs(static_cast<int>(samples[i]));
    if (v > peak) peak = v;
  }
  return peak;
}

}  // namespace

void AudioChannelBuffers::FreeOwnedBuffers() {
  for (OwnedBuffer& buffer : owned) {
    if (buffer.memory)
      MyGlobalFreeMemPtr(buffer.memory, static_cast<unsigned>(buffer.size), kChannelBufferMemType);
    buffer = OwnedBuffer{};
  }
}

int AudioChannelBuffers::Clear() {
  for (int i = 0; i < kMaxChannels; ++i) {
    channels[i] = nullptr;
    channelFlags[i] = 0;
  }
  channelCount = 0;
  length = 0;
  reserved0 = 0;
  status = 0;
  return 1;
}

bool AudioChannelBuffers::SetChannel(int index, void* buffer, int bytes) {
  if (!InRange(index) || channels[index] != nullptr || bytes < 1) return false;
  const bool useOwned = buffer == nullptr;
  if (useOwned) {
    OwnedBuffer& slot = owned[index];
    if (slot.size < bytes) {
      if (slot.memory)
        MyGlobalFreeMemPtr(slot.memory, static_cast<unsigned>(slot.size), kChannelBufferMemType);
      slot.memory = MyGlobalAllocMemPtr(static_cast<unsigned>(bytes), kChannelBufferMemType);
      slot.size = slot.memory ? bytes : 0;
      if (slot.memory == nullptr) return false;
    }
    std::memset(slot.memory, 0, static_cast<size_t>(slot.size));
    if (index == 0 && length != bytes) length = bytes;
    buffer = slot.memory;
  }
  if (length == 0) {
    length = bytes;
  } else if (useOwned ? bytes != length : bytes < length) {
    return false;
  }
  channels[index] = buffer;
  ++channelCount;
  return true;
}

void* AudioChannelBuffers::TakeChannel(int index) {
  if (!InRange(index) || channels[index] == nullptr) return nullptr;
  void* buffer = channels[index];
  channels[index] = nullptr;
  if (--channelCount <= 0) {
    channelCount = 0;
    length = 0;
  }
  return buffer;
}

void* AudioChannelBuffers::GetChannel(int index, int minimumBytes) const {
  if (!InRange(index) || channels[index] == nullptr) return nullptr;
  if (minimumBytes > 0) {
    const int available = channels[index] == owned[index].memory ? owned[index].size : length;
    if (minimumBytes > available) return nullptr;
  }
  return channels[index];
}

int AudioChannelBuffers::CountChannels(unsigned mask) const {
  int count = 0;
  for (int i = 0; i < kMaxChannels; ++i) {
    if (channels[i] == nullptr || (channelFlags[i] & mask) != mask) continue;
    ++count;
    if (mask & 2) break;
  }
  return count;
}

double AudioChannelBuffers::GetPeakDb(bool floatSamples, int channel) const {
  bool visited = false;
  double peak = 0.0;
  for (int i = 0; i < channelCount && i < kMaxChannels; ++i) {
    if (channels[i] == nullptr || (channel != -1 && channel != i)) continue;
    visited = true;
    const double p =
        floatSamples ? PeakAbsFloat(static_cast<const float*>(channels[i]), length / 4)
                     : PeakAbs16(static_cast<const int16_t*>(channels[i]), length / 2) / 32767.0;
    if (p > peak) peak = p;
  }
  if (!visited) return -100.0;
  if (peak <= 0.0) return -140.0;
  const double db = 20.0 * std::log10(peak);
  return db < -140.0 ? -140.0 : (db > 20.0 ? 20.0 : db);
}

void AudioChannelBuffers::ZeroAll(int bytes) {
  const int n = bytes < length ? bytes : length;
  if (n <= 0) return;
  for (void* buffer : channels)
    if (buffer) std::memset(buffer, 0, static_cast<size_t>(n));
}

bool AudioChannelBuffers::TestChannelFlags(int index, unsigned mask) const {
  return InRange(index) && (channelFlags[index] & mask) == mask;
}

int AudioChannelBuffers::SetChannelFlags(int index, unsigned flags) {
  if (InRange(index)) channelFlags[index] = flags;
  return index;
}
