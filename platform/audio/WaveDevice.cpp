#include "platform/audio/WaveDevice.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>

#include "platform/base/Log.h"
#include "platform/base/Sync.h"

namespace plat {
namespace {

constexpr uint32_t kPeriodFrames = 512;

std::atomic<uint32_t> gWaveOutPeriod{kPeriodFrames};

SampleEncoding streamEncoding(SampleEncoding e) {
  return e == SampleEncoding::Unsigned8 ? SampleEncoding::Int16 : e;
}

void setFlags(WaveHeader* h, DWORD set, DWORD clear) {
  std::atomic_ref<DWORD> flags(h->dwFlags);
  DWORD old = flags.load(std::memory_order_relaxed);
  while (!flags.compare_exchange_weak(old, (old & ~clear) | set, std::memory_order_acq_rel)) {
  }
}
DWORD flagsOf(const WaveHeader* h) {
  return std::atomic_ref<DWORD>(const_cast<WaveHeader*>(h)->dwFlags)
      .load(std::memory_order_acquire);
}

// Header bytes to stream samples: 8-bit unsigned becomes 16-bit signed,
// everything else is already the stream's encoding.
void toStream(uint8_t* dst, const uint8_t* src, size_t bytes, bool unsigned8) {
  if (!unsigned8) {
    std::memcpy(dst, src, bytes);
    return;
  }
  auto* out = reinterpret_cast<int16_t*>(dst);
  for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<int16_t>((src[i] - 128) * 256);
}
void fromStream(uint8_t* dst, const uint8_t* src, size_t bytes, bool unsigned8) {
  if (!unsigned8) {
    std::memcpy(dst, src, bytes);
    return;
  }
  const auto* in = reinterpret_cast<const int16_t*>(src);
  for (size_t i = 0; i < bytes; ++i) dst[i] = static_cast<uint8_t>((in[i] >> 8) + 128);
}

StreamParams paramsFor(const WaveFormat& format, AudioDirection direction) {
  StreamParams p;
  (direction == AudioDirection::Output ? p.outputChannels : p.inputChannels) = format.nChannels;
  p.sampleRate = format.nSamplesPerSec;
  p.encoding = streamEncoding(format.encoding());
  p.periodFrames = kPeriodFrames;
  return p;
}

}  // namespace

void setWaveOutBufferFrames(uint32_t frames) {
  gWaveOutPeriod.store(frames >= 16 && frames < kPeriodFrames ? frames : kPeriodFrames,
                       std::memory_order_relaxed);
}

uint32_t waveOutPeriodFrames() { return gWaveOutPeriod.load(std::memory_order_relaxed); }

MMRESULT checkWaveFormat(const AudioDeviceDesc& device, AudioDirection direction,
                         const WaveFormat& format, bool direct) {
  const unsigned channels =
      direction == AudioDirection::Output ? device.outputChannels : device.inputChannels;
  const char* why = nullptr;
  if (!format.isConsistent())
    why = "inconsistent or unknown format";
  else if (format.nChannels > channels)
    why = "too many channels";
  else if (!device.supportsRate(format.nSamplesPerSec))
    why = "rate not offered";
  else if (format.isExtensible() &&
           static_cast<unsigned>(std::popcount(format.dwChannelMask)) > format.nChannels)
    why = "channel mask wider than the channels";
  else if (direct && !device.isNative(format.encoding()))
    why = "sample format needs conversion";
  if (!why) return MMSYSERR_NOERROR;
  log(LogLevel::Debug, "wave device '%s' refuses tag 0x%04X, %u ch, %u Hz, %u bits: %s",
      device.name.c_str(), format.wFormatTag, format.nChannels, format.nSamplesPerSec,
      format.wBitsPerSample, why);
  return WAVERR_BADFORMAT;
}

void WaveNotify::send(UINT msg, WaveHeader* h) const {
  switch (kind) {
    case Kind::Function:
      function(handle, msg, instance, reinterpret_cast<DWORD_PTR>(h), 0);
      break;
    case Kind::Event:
      event->set();
      break;
    case Kind::None:
      break;
  }
}

// ---------------------------------------------------------------------------
// Wave out

WaveOutDevice::WaveOutDevice(const WaveFormat& format, WaveNotify notify)
    : format_(format), notify_(notify) {}

MMRESULT WaveOutDevice::open(const AudioDeviceDesc& device, const WaveFormat& format,
                             WaveNotify notify, std::unique_ptr<WaveOutDevice>& out) {
  if (MMRESULT r = checkWaveFormat(device, AudioDirection::Output, format, false)) return r;
  std::unique_ptr<WaveOutDevice> dev(new WaveOutDevice(format, notify));
  StreamParams p = paramsFor(format, AudioDirection::Output);
  p.periodFrames = waveOutPeriodFrames();
  p.user = dev.get();
  p.process = [](void* user, void* output, const void*, uint32_t frames, StreamStatus) {
    static_cast<WaveOutDevice*>(user)->process(output, frames);
  };
  dev->stream_ = openAudioStream(device, p);
  if (!dev->stream_) return MMSYSERR_ALLOCATED;
  if (!dev->stream_->start()) {
    dev->stream_.reset();
    return MMSYSERR_ERROR;
  }
  dev->notifier_ = std::thread([d = dev.get()] { d->notifyLoop(); });
  out = std::move(dev);
  return MMSYSERR_NOERROR;
}

WaveOutDevice::~WaveOutDevice() {
  if (stream_) stream_->stop();
  stopNotifier_.store(true);
  doneSignal_.release();
  if (notifier_.joinable()) notifier_.join();
}

uint32_t WaveOutDevice::periodFrames() const { return stream_ ? stream_->periodFrames() : 0; }

MMRESULT WaveOutDevice::prepare(WaveHeader* h) {
  if (!h || !h->lpData) return MMSYSERR_INVALPARAM;
  setFlags(h, WHDR_PREPARED, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveOutDevice::unprepare(WaveHeader* h) {
  if (!h) return MMSYSERR_INVALPARAM;
  if (flagsOf(h) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  setFlags(h, 0, WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveOutDevice::write(WaveHeader* h) {
  if (!h) return MMSYSERR_INVALPARAM;
  const DWORD f = flagsOf(h);
  if (!(f & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (f & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  std::lock_guard lock(clientLock_);
  if (lost_.load()) return MMSYSERR_NODRIVER;
  if (queued_.load() >= kMaxQueuedHeaders) return MMSYSERR_NOMEM;
  setFlags(h, WHDR_INQUEUE, WHDR_DONE);
  queued_.fetch_add(1);
  pending_.push(h);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveOutDevice::pause() {
  paused_.store(true);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveOutDevice::restart() {
  paused_.store(false);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveOutDevice::reset() {
  std::lock_guard lock(clientLock_);
  // With the stream stopped this thread owns the callback's state.
  stream_->stop();
  if (current_) complete(current_);
  current_ = nullptr;
  offset_ = 0;
  while (WaveHeader* h = pending_.pop()) complete(h);
  starved_ = true;
  played_.store(0);
  paused_.store(false);
  if (lost_.load()) return MMSYSERR_NOERROR;
  return stream_->start() ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

MMRESULT WaveOutDevice::close() {
  std::lock_guard lock(clientLock_);
  if (queued_.load() > 0) return WAVERR_STILLPLAYING;
  stream_->stop();
  stopNotifier_.store(true);
  doneSignal_.release();
  if (notifier_.joinable()) notifier_.join();
  notify_.send(WOM_CLOSE, nullptr);
  return MMSYSERR_NOERROR;
}

void WaveOutDevice::complete(WaveHeader* h) {
  setFlags(h, WHDR_DONE, WHDR_INQUEUE);
  queued_.fetch_sub(1, std::memory_order_acq_rel);
  done_.push(h);  // cannot be full: it holds no more than were queued
  doneSignal_.release();
}

void WaveOutDevice::process(void* output, uint32_t frames) {
  const bool unsigned8 = format_.encoding() == SampleEncoding::Unsigned8;
  const uint32_t align = format_.nBlockAlign;
  const size_t streamFrameBytes = unsigned8 ? align * 2u : align;
  auto* out = static_cast<uint8_t*>(output);
  uint32_t left = frames;
  if (paused_.load(std::memory_order_acquire)) {
    std::memset(out, 0, frames * streamFrameBytes);
    return;
  }
  uint64_t played = 0;
  while (left > 0) {
    if (!current_) {
      current_ = pending_.pop();
      offset_ = 0;
      if (!current_) {
        if (!starved_) underruns_.fetch_add(1, std::memory_order_relaxed);
        starved_ = true;
        std::memset(out, 0, left * streamFrameBytes);
        break;
      }
    }
    const uint32_t available = (current_->dwBufferLength - offset_) / align;
    const uint32_t n = available < left ? available : left;
    if (n > 0) {
      toStream(out, reinterpret_cast<const uint8_t*>(current_->lpData) + offset_, n * align,
               unsigned8);
      out += n * streamFrameBytes;
      offset_ += n * align;
      left -= n;
      played += n;
      starved_ = false;
    }
    if ((current_->dwBufferLength - offset_) < align) {
      complete(current_);
      current_ = nullptr;
    }
  }
  if (played) played_.fetch_add(played, std::memory_order_acq_rel);
}

void WaveOutDevice::checkLost() {
  std::unique_lock lock(clientLock_, std::try_to_lock);
  if (!lock.owns_lock() || lost_.load() || !stream_->lost()) return;
  // The callback no longer runs: this thread takes over its state and hands
  // every queued header back, so nobody waits for buffers that never return.
  stream_->stop();
  lost_.store(true);
  if (current_) complete(current_);
  current_ = nullptr;
  offset_ = 0;
  while (WaveHeader* h = pending_.pop()) complete(h);
  log(LogLevel::Warning, "wave out: the device went away while open");
}

void WaveOutDevice::notifyLoop() {
  for (;;) {
    if (!doneSignal_.try_acquire_for(std::chrono::milliseconds(100))) {
      if (!stopNotifier_.load()) checkLost();
      continue;
    }
    while (WaveHeader* h = done_.pop()) notify_.send(WOM_DONE, h);
    if (stopNotifier_.load()) {
      while (WaveHeader* h = done_.pop()) notify_.send(WOM_DONE, h);
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Wave in

WaveInDevice::WaveInDevice(const WaveFormat& format, WaveNotify notify)
    : format_(format), notify_(notify) {}

MMRESULT WaveInDevice::open(const AudioDeviceDesc& device, const WaveFormat& format,
                            WaveNotify notify, std::unique_ptr<WaveInDevice>& out) {
  if (MMRESULT r = checkWaveFormat(device, AudioDirection::Input, format, false)) return r;
  std::unique_ptr<WaveInDevice> dev(new WaveInDevice(format, notify));
  StreamParams p = paramsFor(format, AudioDirection::Input);
  p.user = dev.get();
  p.process = [](void* user, void*, const void* input, uint32_t frames, StreamStatus) {
    static_cast<WaveInDevice*>(user)->process(input, frames);
  };
  dev->stream_ = openAudioStream(device, p);
  if (!dev->stream_) return MMSYSERR_ALLOCATED;
  dev->notifier_ = std::thread([d = dev.get()] { d->notifyLoop(); });
  out = std::move(dev);
  return MMSYSERR_NOERROR;
}

WaveInDevice::~WaveInDevice() {
  if (stream_) stream_->stop();
  stopNotifier_.store(true);
  doneSignal_.release();
  if (notifier_.joinable()) notifier_.join();
}

uint32_t WaveInDevice::periodFrames() const { return stream_ ? stream_->periodFrames() : 0; }

MMRESULT WaveInDevice::prepare(WaveHeader* h) {
  if (!h || !h->lpData) return MMSYSERR_INVALPARAM;
  setFlags(h, WHDR_PREPARED, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::unprepare(WaveHeader* h) {
  if (!h) return MMSYSERR_INVALPARAM;
  if (flagsOf(h) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  setFlags(h, 0, WHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::addBuffer(WaveHeader* h) {
  if (!h) return MMSYSERR_INVALPARAM;
  const DWORD f = flagsOf(h);
  if (!(f & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (f & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  if (h->dwBufferLength < format_.nBlockAlign) return MMSYSERR_INVALPARAM;
  std::lock_guard lock(clientLock_);
  if (queued_.load() >= kMaxQueuedHeaders) return MMSYSERR_NOMEM;
  h->dwBytesRecorded = 0;
  setFlags(h, WHDR_INQUEUE, WHDR_DONE);
  queued_.fetch_add(1);
  pending_.push(h);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::start() {
  std::lock_guard lock(clientLock_);
  if (started_) return MMSYSERR_NOERROR;
  if (!stream_->start()) return MMSYSERR_ERROR;
  started_ = true;
  return MMSYSERR_NOERROR;
}

void WaveInDevice::stopStream() {
  stream_->stop();
  started_ = false;
  starved_ = false;
}

MMRESULT WaveInDevice::stop() {
  std::lock_guard lock(clientLock_);
  stopStream();
  if (current_ && offset_ > 0) {
    current_->dwBytesRecorded = offset_;
    complete(current_);
    current_ = nullptr;
    offset_ = 0;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::reset() {
  std::lock_guard lock(clientLock_);
  stopStream();
  if (current_) {
    current_->dwBytesRecorded = offset_;
    complete(current_);
  }
  current_ = nullptr;
  offset_ = 0;
  while (WaveHeader* h = pending_.pop()) complete(h);
  recorded_.store(0);
  return MMSYSERR_NOERROR;
}

MMRESULT WaveInDevice::close() {
  std::lock_guard lock(clientLock_);
  if (queued_.load() > 0) return WAVERR_STILLPLAYING;
  stopStream();
  stopNotifier_.store(true);
  doneSignal_.release();
  if (notifier_.joinable()) notifier_.join();
  notify_.send(WIM_CLOSE, nullptr);
  return MMSYSERR_NOERROR;
}

void WaveInDevice::complete(WaveHeader* h) {
  setFlags(h, WHDR_DONE, WHDR_INQUEUE);
  queued_.fetch_sub(1, std::memory_order_acq_rel);
  done_.push(h);
  doneSignal_.release();
}

void WaveInDevice::process(const void* input, uint32_t frames) {
  const bool unsigned8 = format_.encoding() == SampleEncoding::Unsigned8;
  const uint32_t align = format_.nBlockAlign;
  const size_t streamFrameBytes = unsigned8 ? align * 2u : align;
  const auto* in = static_cast<const uint8_t*>(input);
  uint32_t left = frames;
  uint64_t stored = 0;
  while (left > 0) {
    if (!current_) {
      current_ = pending_.pop();
      offset_ = 0;
      if (!current_) {
        if (!starved_) overruns_.fetch_add(1, std::memory_order_relaxed);
        starved_ = true;
        break;
      }
    }
    starved_ = false;
    const uint32_t room = (current_->dwBufferLength - offset_) / align;
    const uint32_t n = room < left ? room : left;
    fromStream(reinterpret_cast<uint8_t*>(current_->lpData) + offset_, in, n * align, unsigned8);
    in += n * streamFrameBytes;
    offset_ += n * align;
    left -= n;
    stored += n;
    if (current_->dwBufferLength - offset_ < align) {
      current_->dwBytesRecorded = offset_;
      complete(current_);
      current_ = nullptr;
    }
  }
  if (stored) recorded_.fetch_add(stored, std::memory_order_acq_rel);
}

void WaveInDevice::notifyLoop() {
  for (;;) {
    doneSignal_.acquire();
    while (WaveHeader* h = done_.pop()) notify_.send(WIM_DATA, h);
    if (stopNotifier_.load()) {
      while (WaveHeader* h = done_.pop()) notify_.send(WIM_DATA, h);
      return;
    }
  }
}

}  // namespace plat
