#include "platform/audio/WaveApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/audio/AudioDeviceList.h"
#include "platform/audio/WaveDevice.h"
#include "platform/base/Log.h"
#include "platform/base/Sync.h"

namespace plat {
namespace {

// Open devices by handle. Handles count up from 0x100 and are never reused.
template <typename Device>
class HandleTable {
 public:
  uintptr_t reserve() {
    std::lock_guard lock(mutex_);
    return next_++;
  }
  void put(uintptr_t handle, std::shared_ptr<Device> device) {
    std::lock_guard lock(mutex_);
    devices_[handle] = std::move(device);
  }
  std::shared_ptr<Device> find(uintptr_t handle) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(handle);
    return it == devices_.end() ? nullptr : it->second;
  }
  void remove(uintptr_t handle) {
    std::shared_ptr<Device> last;
    std::lock_guard lock(mutex_);
    auto it = devices_.find(handle);
    if (it == devices_.end()) return;
    last = std::move(it->second);
    devices_.erase(it);
  }

 private:
  std::mutex mutex_;
  uintptr_t next_ = 0x100;
  std::map<uintptr_t, std::shared_ptr<Device>> devices_;
};

HandleTable<WaveOutDevice>& outTable() {
  static HandleTable<WaveOutDevice> t;
  return t;
}
HandleTable<WaveInDevice>& inTable() {
  static HandleTable<WaveInDevice> t;
  return t;
}

std::shared_ptr<WaveOutDevice> findOut(HWAVEOUT h) {
  auto d = outTable().find(reinterpret_cast<uintptr_t>(h));
  if (!d) log(LogLevel::Warning, "wave out: invalid handle %p", static_cast<void*>(h));
  return d;
}
std::shared_ptr<WaveInDevice> findIn(HWAVEIN h) {
  auto d = inTable().find(reinterpret_cast<uintptr_t>(h));
  if (!d) log(LogLevel::Warning, "wave in: invalid handle %p", static_cast<void*>(h));
  return d;
}

MMRESULT notifyFrom(DWORD_PTR callback, DWORD_PTR instance, DWORD flags, WaveNotify& notify) {
  switch (flags & CALLBACK_TYPEMASK) {
    case CALLBACK_NULL:
      notify.kind = WaveNotify::Kind::None;
      return MMSYSERR_NOERROR;
    case CALLBACK_FUNCTION:
      if (!callback) return MMSYSERR_INVALPARAM;
      notify.kind = WaveNotify::Kind::Function;
      notify.function = reinterpret_cast<decltype(notify.function)>(callback);
      notify.instance = instance;
      return MMSYSERR_NOERROR;
    case CALLBACK_EVENT:
      if (!callback) return MMSYSERR_INVALPARAM;
      notify.kind = WaveNotify::Kind::Event;
      notify.event = reinterpret_cast<Event*>(callback);
      return MMSYSERR_NOERROR;
    default:
      log(LogLevel::Warning, "wave device: callback type 0x%X is not supported",
          flags & CALLBACK_TYPEMASK);
      return MMSYSERR_NOTSUPPORTED;
  }
}

DWORD standardFormats(const AudioDeviceDesc& d, unsigned channels) {
  struct RateBits {
    unsigned rate;
    DWORD m08, s08, m16, s16;
  };
  static constexpr RateBits table[] = {
      {11025, WAVE_FORMAT_1M08, WAVE_FORMAT_1S08, WAVE_FORMAT_1M16, WAVE_FORMAT_1S16},
      {22050, WAVE_FORMAT_2M08, WAVE_FORMAT_2S08, WAVE_FORMAT_2M16, WAVE_FORMAT_2S16},
      {44100, WAVE_FORMAT_4M08, WAVE_FORMAT_4S08, WAVE_FORMAT_4M16, WAVE_FORMAT_4S16},
      {48000, WAVE_FORMAT_48M08, WAVE_FORMAT_48S08, WAVE_FORMAT_48M16, WAVE_FORMAT_48S16},
      {96000, WAVE_FORMAT_96M08, WAVE_FORMAT_96S08, WAVE_FORMAT_96M16, WAVE_FORMAT_96S16}};
  DWORD bits = 0;
  for (const auto& r : table) {
    if (!d.supportsRate(r.rate)) continue;
    bits |= r.m08 | r.m16;
    if (channels >= 2) bits |= r.s08 | r.s16;
  }
  return bits;
}

template <typename Caps>
void fillCaps(const AudioDeviceDesc& d, unsigned channels, Caps& caps) {
  caps = Caps{};
  caps.vDriverVersion = 0x0100;
  std::strncpy(caps.szPname, d.name.c_str(), MAXPNAMELEN - 1);
  caps.dwFormats = standardFormats(d, channels);
  caps.wChannels = static_cast<uint16_t>(std::min(channels, 0xFFFFu));
}

template <typename Device, typename Handle>
MMRESULT openDevice(AudioDirection direction, Handle* phandle, UINT id, const WaveFormat* format,
                    DWORD_PTR callback, DWORD_PTR instance, DWORD flags, HandleTable<Device>& table,
                    UINT openMsg) {
  const char* what = direction == AudioDirection::Output ? "wave out" : "wave in";
  if (!format) return MMSYSERR_INVALPARAM;
  const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
  if (!query && !phandle) return MMSYSERR_INVALPARAM;
  auto device = AudioDeviceList::device(direction, id);
  if (!device) {
    log(LogLevel::Warning, "%s: no device %u", what, id);
    return MMSYSERR_BADDEVICEID;
  }
  if (query) return checkWaveFormat(*device, direction, *format, (flags & WAVE_FORMAT_DIRECT) != 0);
  if (MMRESULT r =
          checkWaveFormat(*device, direction, *format, (flags & WAVE_FORMAT_DIRECT) != 0)) {
    log(LogLevel::Warning, "%s: '%s' refuses the format (%u ch, %u Hz, %u bits)", what,
        device->name.c_str(), format->nChannels, format->nSamplesPerSec, format->wBitsPerSample);
    return r;
  }
  WaveNotify notify;
  if (MMRESULT r = notifyFrom(callback, instance, flags, notify)) return r;
  // The handle goes to the device as the callback's first argument, so it
  // is chosen before the open.
  const uintptr_t handle = table.reserve();
  notify.handle = reinterpret_cast<void*>(handle);
  std::unique_ptr<Device> opened;
  if (MMRESULT r = Device::open(*device, *format, notify, opened)) {
    log(LogLevel::Warning, "%s: cannot open '%s' (%u)", what, device->name.c_str(), r);
    return r;
  }
  table.put(handle, std::shared_ptr<Device>(std::move(opened)));
  *phandle = reinterpret_cast<Handle>(handle);
  notify.send(openMsg, nullptr);
  return MMSYSERR_NOERROR;
}

}  // namespace

// ---------------------------------------------------------------------------
// Wave out

MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen) {
  return openDevice(AudioDirection::Output, phwo, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen,
                    outTable(), WOM_OPEN);
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
  auto d = findOut(hwo);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (MMRESULT r = d->close()) return r;
  outTable().remove(reinterpret_cast<uintptr_t>(hwo));
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
  auto d = findOut(hwo);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  return d->prepare(pwh);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
  auto d = findOut(hwo);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  return d->unprepare(pwh);
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
  auto d = findOut(hwo);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  return d->write(pwh);
}

MMRESULT waveOutPause(HWAVEOUT hwo) {
  auto d = findOut(hwo);
  return d ? d->pause() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutRestart(HWAVEOUT hwo) {
  auto d = findOut(hwo);
  return d ? d->restart() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
  auto d = findOut(hwo);
  return d ? d->reset() : MMSYSERR_INVALHANDLE;
}

namespace {
MMRESULT answerPosition(MMTIME* pmmt, UINT cbmmt, uint64_t frames, const WaveFormat& f) {
  if (!pmmt || cbmmt < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  switch (pmmt->wType) {
    case TIME_BYTES:
      pmmt->u.cb = static_cast<DWORD>(frames * f.nBlockAlign);
      break;
    case TIME_MS:
      pmmt->u.ms = static_cast<DWORD>(frames * 1000 / f.nSamplesPerSec);
      break;
    default:
      pmmt->wType = TIME_SAMPLES;
      pmmt->u.sample = static_cast<DWORD>(frames);
      break;
  }
  return MMSYSERR_NOERROR;
}
}  // namespace

MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* pmmt, UINT cbmmt) {
  auto d = findOut(hwo);
  if (!d) return MMSYSERR_INVALHANDLE;
  return answerPosition(pmmt, cbmmt, d->framesPlayed(), d->format());
}

UINT waveOutGetNumDevs() { return AudioDeviceList::count(AudioDirection::Output); }

MMRESULT waveOutGetDevCaps(UINT uDeviceID, WAVEOUTCAPS* pwoc, UINT cbwoc) {
  if (!pwoc || cbwoc < sizeof(WAVEOUTCAPS)) return MMSYSERR_INVALPARAM;
  auto device = AudioDeviceList::device(AudioDirection::Output, uDeviceID);
  if (!device) return MMSYSERR_BADDEVICEID;
  fillCaps(*device, device->outputChannels, *pwoc);
  pwoc->dwSupport = 0;  // no pitch, playback rate, volume or sample-accurate position
  return MMSYSERR_NOERROR;
}

namespace {
MMRESULT unsupportedOut(HWAVEOUT hwo) {
  return findOut(hwo) ? MMSYSERR_NOTSUPPORTED : MMSYSERR_INVALHANDLE;
}
}  // namespace

MMRESULT waveOutGetVolume(HWAVEOUT hwo, DWORD*) { return unsupportedOut(hwo); }
MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD) { return unsupportedOut(hwo); }
MMRESULT waveOutGetPitch(HWAVEOUT hwo, DWORD*) { return unsupportedOut(hwo); }
MMRESULT waveOutSetPitch(HWAVEOUT hwo, DWORD) { return unsupportedOut(hwo); }
MMRESULT waveOutGetPlaybackRate(HWAVEOUT hwo, DWORD*) { return unsupportedOut(hwo); }
MMRESULT waveOutSetPlaybackRate(HWAVEOUT hwo, DWORD) { return unsupportedOut(hwo); }

namespace {
const char* errorText(MMRESULT code) {
  switch (code) {
    case MMSYSERR_NOERROR:
      return "The command completed successfully.";
    case MMSYSERR_ERROR:
      return "An unspecified error occurred.";
    case MMSYSERR_BADDEVICEID:
      return "The device does not exist.";
    case MMSYSERR_NOTENABLED:
      return "The driver is not enabled.";
    case MMSYSERR_ALLOCATED:
      return "The device is in use or cannot be opened.";
    case MMSYSERR_INVALHANDLE:
      return "The device handle is invalid.";
    case MMSYSERR_NODRIVER:
      return "The device is no longer present.";
    case MMSYSERR_NOMEM:
      return "Not enough memory.";
    case MMSYSERR_NOTSUPPORTED:
      return "The function is not supported.";
    case MMSYSERR_INVALFLAG:
      return "An invalid flag was given.";
    case MMSYSERR_INVALPARAM:
      return "An invalid parameter was given.";
    case WAVERR_BADFORMAT:
      return "The device does not support this wave format.";
    case WAVERR_STILLPLAYING:
      return "Buffers are still queued.";
    case WAVERR_UNPREPARED:
      return "The buffer is not prepared.";
    case WAVERR_SYNC:
      return "The device is synchronous.";
    default:
      return nullptr;
  }
}
MMRESULT copyErrorText(MMRESULT code, char* out, UINT size) {
  if (!out || size == 0) return MMSYSERR_INVALPARAM;
  const char* text = errorText(code);
  std::snprintf(out, size, "%s", text ? text : "");
  return text ? MMSYSERR_NOERROR : MMSYSERR_BADERRNUM;
}
}  // namespace

MMRESULT waveOutGetErrorText(MMRESULT mmrError, char* pszText, UINT cchText) {
  return copyErrorText(mmrError, pszText, cchText);
}
MMRESULT waveInGetErrorText(MMRESULT mmrError, char* pszText, UINT cchText) {
  return copyErrorText(mmrError, pszText, cchText);
}

// ---------------------------------------------------------------------------
// Wave in

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen) {
  return openDevice(AudioDirection::Input, phwi, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen,
                    inTable(), WIM_OPEN);
}

MMRESULT waveInClose(HWAVEIN hwi) {
  auto d = findIn(hwi);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (MMRESULT r = d->close()) return r;
  inTable().remove(reinterpret_cast<uintptr_t>(hwi));
  return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
  auto d = findIn(hwi);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  return d->prepare(pwh);
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
  auto d = findIn(hwi);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  return d->unprepare(pwh);
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
  auto d = findIn(hwi);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  return d->addBuffer(pwh);
}

MMRESULT waveInStart(HWAVEIN hwi) {
  auto d = findIn(hwi);
  return d ? d->start() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInStop(HWAVEIN hwi) {
  auto d = findIn(hwi);
  return d ? d->stop() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInReset(HWAVEIN hwi) {
  auto d = findIn(hwi);
  return d ? d->reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInGetPosition(HWAVEIN hwi, MMTIME* pmmt, UINT cbmmt) {
  auto d = findIn(hwi);
  if (!d) return MMSYSERR_INVALHANDLE;
  return answerPosition(pmmt, cbmmt, d->framesRecorded(), d->format());
}

UINT waveInGetNumDevs() { return AudioDeviceList::count(AudioDirection::Input); }

MMRESULT waveInGetDevCaps(UINT uDeviceID, WAVEINCAPS* pwic, UINT cbwic) {
  if (!pwic || cbwic < sizeof(WAVEINCAPS)) return MMSYSERR_INVALPARAM;
  auto device = AudioDeviceList::device(AudioDirection::Input, uDeviceID);
  if (!device) return MMSYSERR_BADDEVICEID;
  fillCaps(*device, device->inputChannels, *pwic);
  return MMSYSERR_NOERROR;
}

}  // namespace plat
