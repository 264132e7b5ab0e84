// The streams under the wave devices and the low-latency driver: one
// interface over the built-in null device and the RtAudio APIs.
//
// A backend lists its devices and opens callback streams on them. The
// stream's process function is the real-time callback: it runs on the
// backend's audio thread (the null device's clock thread, RtAudio's callback
// thread for ALSA and PulseAudio, the JACK process thread), or on the caller
// of NullDeviceClock::step() in manual mode, and must never allocate, lock a
// mutex or block.
//
// Open, start, stop and close come from one client thread at a time (the
// wave devices and the driver serialise them). Errors of the backend library
// never leave this layer as exceptions: each call answers false with a log line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/WaveFormat.h"

namespace plat {

enum class BackendKind { Null, Alsa, Pulse, Jack };

const char* backendName(BackendKind kind);

struct AudioDeviceDesc {
  BackendKind backend = BackendKind::Null;
  unsigned backendId = 0;  // the backend's own device number
  std::string name;
  unsigned outputChannels = 0;
  unsigned inputChannels = 0;
  std::vector<unsigned> sampleRates;  // empty: any rate from 8000 to 192000
  unsigned preferredRate = 48000;
  // Encodings the device takes without conversion (Int16 .. Float32).
  std::vector<SampleEncoding> nativeEncodings;
  bool isDefaultOutput = false;
  bool isDefaultInput = false;

  bool supportsRate(unsigned rate) const;
  bool isNative(SampleEncoding encoding) const;
};

struct StreamStatus {
  bool outputUnderflow = false;
  bool inputOverflow = false;
};

// Called on the stream's audio thread. Never allocates, locks or blocks.
// Interleaved streams get frames × channels samples in one buffer;
// non-interleaved ones one block of `frames` samples per channel, channel
// after channel. Either pointer is null when the stream lacks that direction.
using ProcessFunction = void (*)(void* user, void* output, const void* input, uint32_t frames,
                                 StreamStatus status);

struct StreamParams {
  unsigned outputChannels = 0;
  unsigned inputChannels = 0;
  unsigned sampleRate = 48000;
  SampleEncoding encoding = SampleEncoding::Int16;  // Unsigned8 is carried as Int16
  uint32_t periodFrames = 512;                      // a wish; the stream answers the real one
  bool nonInterleaved = false;
  ProcessFunction process = nullptr;
  void* user = nullptr;
  std::string clientName = "corvadyne";
};

class AudioStream {
 public:
  virtual ~AudioStream() = default;
  virtual bool start() = 0;
  // Returns once the process function has returned for the last time.
  virtual bool stop() = 0;
  virtual uint32_t periodFrames() const = 0;
  virtual unsigned sampleRate() const = 0;
  // Frames of buffering reported by the backend beyond one period.
  virtual uint32_t latencyFrames() const = 0;
  // True once the device has gone away under a started stream (unplugged,
  // its server ended, the callback no longer runs). Any thread but the
  // stream's audio thread; polled by the wave devices.
  virtual bool lost() { return false; }
};

// Opens a stream on a device of any backend; null (with a log line) when the
// device refuses the parameters.
std::unique_ptr<AudioStream> openAudioStream(const AudioDeviceDesc& device,
                                             const StreamParams& params);

// The devices of the built-in null backend (default: one device
// "Null Audio Device" with eight channels each way) and their replacement
// for tests. Main thread, while no null stream is open.
std::vector<AudioDeviceDesc> nullDevices();
void setNullDevices(std::vector<AudioDeviceDesc> devices);

// The null device's clock. In real-time mode (default) each stream runs its
// periods on its own clock thread at the stream's rate, input silent (or
// from the input feed), output discarded. In manual mode, which applies to streams opened
// afterwards, no thread runs: step() runs the given number of periods of every started manual
// stream on the calling thread, so tests control time.
class NullDeviceClock {
 public:
  static void setManual(bool manual);
  static bool manual();
  static void step(unsigned periods = 1);
  // Takes null device `index` away (false) or gives it back (true): its
  // started streams stop running periods and report lost(); opens fail.
  static void setPresent(unsigned index, bool present);
  // Receives every output period of every null stream after the process
  // function ran (interleaved, in the stream's encoding), on the stream's
  // clock thread or the stepping thread. For tests; null removes it. The
  // tap must be set while no null stream runs.
  using OutputTap = void (*)(void* user, const void* output, uint32_t frames, unsigned channels,
                             SampleEncoding encoding);
  static void setOutputTap(OutputTap tap, void* user);
  // Fills every input period of every null stream before the process
  // function runs (interleaved, in the stream's encoding), on the stream's
  // clock thread or the stepping thread. Without a feed the input stays
  // silent. Set while no null stream runs; null removes it.
  using InputFeed = void (*)(void* user, void* input, uint32_t frames, unsigned channels,
                             SampleEncoding encoding);
  static void setInputFeed(InputFeed feed, void* user);
  // A feed of interleaved frames, played once from the first input period
  // on, then silence. Periods of a stream whose channels or encoding differ
  // from the frames' stay silent. Meant for one input stream at a time.
  static void setInputFrames(std::vector<uint8_t> frames, unsigned channels,
                             SampleEncoding encoding);
  // Frames of setInputFrames delivered so far.
  static uint64_t inputFramesFed();
};

// The devices an RtAudio API offers now (empty when it is not compiled in or
// its server does not answer).
std::vector<AudioDeviceDesc> rtAudioDevices(BackendKind kind);

}  // namespace plat
