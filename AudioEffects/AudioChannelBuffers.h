// AudioChannelBuffers: a set of up to 32 separate channel buffers in which
// multichannel audio travels between effects, chains and the legacy DSP
// objects. Each slot points at a caller's buffer or at a buffer the set owns
// (kept across clears for reuse); all slots share one byte length, and each
// has a flag word whose bits its users define.
//
// A set belongs to the effect or chain that processes it. Filling a slot
// with an owned buffer may allocate the first time (or when it must grow);
// everything else never allocates and never blocks.
#pragma once

#include <cstdint>

struct AudioChannelBuffers {
  static constexpr int kMaxChannels = 32;

  AudioChannelBuffers() { Clear(); }
  ~AudioChannelBuffers() { FreeOwnedBuffers(); }
  AudioChannelBuffers(const AudioChannelBuffers&) = delete;
  AudioChannelBuffers& operator=(const AudioChannelBuffers&) = delete;

  // Gives every owned buffer back to the allocator.
  void FreeOwnedBuffers();
  // Empties every slot and clears flags, count, length and status; owned
  // buffers stay allocated. Returns 1.
  int Clear();
  // Fills an empty slot with `buffer`, or with the slot's owned buffer
  // (zeroed) when `buffer` is null. True when the slot was filled.
  bool SetChannel(int index, void* buffer, int bytes);
  // Empties the slot and returns its buffer (null for none).
  void* TakeChannel(int index);
  // The slot's buffer, or null when empty, out of range, or shorter than
  // a minimum above 0.
  void* GetChannel(int index, int minimumBytes) const;
  // Filled slots whose flags contain all bits of the mask (0: all); with
  // bit value 2 in the mask the count stops at the first match.
  int CountChannels(unsigned mask) const;
  // Peak level in dB of one channel or of all (-1); -100 without a buffer.
  double GetPeakDb(bool floatSamples, int channel) const;
  // Clears min(bytes, length) bytes of every filled slot.
  void ZeroAll(int bytes);
  void SetStatus(int status) { this->status = status; }
  int GetStatus(bool clear) {
    const int value = status;
    if (clear) status = 0;
    return value;
  }
  bool TestChannelFlags(int index, unsigned mask) const;
  int SetChannelFlags(int index, unsigned flags);
  int GetChannelCount() const { return channelCount; }
  int GetLength() const { return length; }

  void* channels[kMaxChannels];
  int32_t channelCount;
  int32_t length;
  uint32_t reserved0;
  uint32_t channelFlags[kMaxChannels];
  struct OwnedBuffer {
    void* memory = nullptr;
    int32_t size = 0;
  } owned[kMaxChannels];
  int32_t status;
  uint32_t reserved1 = 0;
};
