// Wave-out and wave-in devices on a callback stream.
//
// The stream pulls: its real-time callback only copies between the stream
// buffer and the client's queued headers and marks finished headers done.
// It never renders, allocates, locks a mutex or blocks: headers reach it
// through a lock-free ring, finished ones leave through another, and a
// semaphore release wakes the device's notification thread, which delivers
// WOM_DONE / WIM_DATA to the client's function or event.
//
// Threads: the client calls (open, write, add, pause, restart, start, stop,
// reset, position, close) may come from any thread; they are serialised by
// the device's client lock, which the callback never takes. The callback
// runs on the stream's audio thread (see AudioBackend.h). Notifications run
// on the notification thread, one at a time, in completion order.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/audio/SpscRing.h"
#include "platform/audio/WaveApi.h"

namespace plat {

class Event;

// Where a device's messages go: a function, an event, or nowhere.
struct WaveNotify {
  enum class Kind { None, Function, Event };
  Kind kind = Kind::None;
  void (*function)(void* handle, UINT msg, DWORD_PTR instance, DWORD_PTR p1,
                   DWORD_PTR p2) = nullptr;
  Event* event = nullptr;
  DWORD_PTR instance = 0;
  void* handle = nullptr;  // passed back as the callback's first argument

  // Calls the function with the header as first parameter, or sets the event.
  void send(UINT msg, WaveHeader* header) const;
};

// The checks of an open: a consistent format that the device can take
// (channels, rate; `direct` also asks for an encoding the device handles
// without conversion). MMSYSERR_NOERROR or WAVERR_BADFORMAT.
MMRESULT checkWaveFormat(const AudioDeviceDesc& device, AudioDirection direction,
                         const WaveFormat& format, bool direct);

constexpr size_t kMaxQueuedHeaders = 1024;

// The size of the buffers the player will write to wave-out streams opened
// from now on. A wave device is opened without a buffer size, and a stream
// drains whole periods (512 frames by default): buffers smaller than that
// would be drained several at once and the queue would run dry. So the
// streams ask their backend for periods no longer than the buffers (a wish:
// the stream answers the real one). Frames below 16, or of the default and
// more, put back the default period. Any thread.
void setWaveOutBufferFrames(uint32_t frames);
// The period the next wave-out stream asks for.
uint32_t waveOutPeriodFrames();

class WaveOutDevice {
 public:
  // Opens the stream and starts it (playing, with an empty queue).
  static MMRESULT open(const AudioDeviceDesc& device, const WaveFormat& format, WaveNotify notify,
                       std::unique_ptr<WaveOutDevice>& out);
  ~WaveOutDevice();
  WaveOutDevice(const WaveOutDevice&) = delete;
  WaveOutDevice& operator=(const WaveOutDevice&) = delete;

  MMRESULT prepare(WaveHeader* header);
  MMRESULT unprepare(WaveHeader* header);
  MMRESULT write(WaveHeader* header);
  MMRESULT pause();
  MMRESULT restart();
  MMRESULT reset();
  // WAVERR_STILLPLAYING while headers are queued; else stops and sends WOM_CLOSE.
  MMRESULT close();

  uint64_t framesPlayed() const { return played_.load(std::memory_order_acquire); }
  // Times the queue ran dry while playing (silence was played instead).
  uint32_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
  uint32_t periodFrames() const;
  const WaveFormat& format() const { return format_; }
  // The device went away while open: queued headers came back done and
  // writes answer MMSYSERR_NODRIVER until the device is closed.
  bool lost() const { return lost_.load(std::memory_order_acquire); }

  // The stream's process function; public for the benchmark.
  // Audio thread: never allocates, locks or blocks.
  void process(void* output, uint32_t frames);

 private:
  WaveOutDevice(const WaveFormat& format, WaveNotify notify);
  void complete(WaveHeader* header);  // audio thread, or client with the stream stopped
  void notifyLoop();
  void checkLost();  // notification thread

  const WaveFormat format_;
  const WaveNotify notify_;
  std::unique_ptr<AudioStream> stream_;
  std::mutex clientLock_;
  SpscRing<WaveHeader, kMaxQueuedHeaders> pending_;
  SpscRing<WaveHeader, kMaxQueuedHeaders> done_;
  std::counting_semaphore<kMaxQueuedHeaders * 4> doneSignal_{0};
  std::atomic<bool> paused_{false};
  std::atomic<uint64_t> played_{0};
  std::atomic<uint32_t> underruns_{0};
  std::atomic<uint32_t> queued_{0};
  std::atomic<bool> stopNotifier_{false};
  std::atomic<bool> lost_{false};
  std::thread notifier_;
  // Audio thread only (or client while the stream is stopped).
  WaveHeader* current_ = nullptr;
  uint32_t offset_ = 0;
  bool starved_ = true;
};

class WaveInDevice {
 public:
  // Opens the stream; recording waits for start().
  static MMRESULT open(const AudioDeviceDesc& device, const WaveFormat& format, WaveNotify notify,
                       std::unique_ptr<WaveInDevice>& out);
  ~WaveInDevice();
  WaveInDevice(const WaveInDevice&) = delete;
  WaveInDevice& operator=(const WaveInDevice&) = delete;

  MMRESULT prepare(WaveHeader* header);
  MMRESULT unprepare(WaveHeader* header);
  MMRESULT addBuffer(WaveHeader* header);
  MMRESULT start();
  MMRESULT stop();
  MMRESULT reset();
  MMRESULT close();

  uint64_t framesRecorded() const { return recorded_.load(std::memory_order_acquire); }
  // Times input arrived with no buffer to take it (that input was dropped).
  uint32_t overruns() const { return overruns_.load(std::memory_order_relaxed); }
  uint32_t periodFrames() const;
  const WaveFormat& format() const { return format_; }

  // Audio thread: never allocates, locks or blocks.
  void process(const void* input, uint32_t frames);

 private:
  WaveInDevice(const WaveFormat& format, WaveNotify notify);
  void complete(WaveHeader* header);
  void notifyLoop();
  void stopStream();

  const WaveFormat format_;
  const WaveNotify notify_;
  std::unique_ptr<AudioStream> stream_;
  std::mutex clientLock_;
  bool started_ = false;  // client lock
  SpscRing<WaveHeader, kMaxQueuedHeaders> pending_;
  SpscRing<WaveHeader, kMaxQueuedHeaders> done_;
  std::counting_semaphore<kMaxQueuedHeaders * 4> doneSignal_{0};
  std::atomic<uint64_t> recorded_{0};
  std::atomic<uint32_t> overruns_{0};
  std::atomic<uint32_t> queued_{0};
  std::atomic<bool> stopNotifier_{false};
  std::thread notifier_;
  WaveHeader* current_ = nullptr;  // audio thread (or client, stream stopped)
  uint32_t offset_ = 0;
  bool starved_ = false;
};

}  // namespace plat
