#include "platform/midi/MidiIn.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "platform/base/Log.h"
#include "platform/midi/MidiPorts.h"

namespace plat {

struct MidiInHandle final : MidiInListener {
  uint32_t deviceId = 0;
  MidiInProc callback = nullptr;
  uintptr_t instance = 0;
  std::unique_ptr<MidiInPort> port;
  std::atomic<bool> started{false};
  std::atomic<uint32_t> startTime{0};

  // Queued long-message buffers, oldest first; guarded by `queueMutex`,
  // which is never held while the callback runs.
  std::mutex queueMutex;
  MidiHeader* queue[kMaxQueuedMidiInBuffers] = {};
  int queued = 0;
  bool droppingSysEx = false;  // the rest of the current message finds no buffer

  uint32_t now() const { return midiClockMs() - startTime.load(std::memory_order_relaxed); }

  void notify(uint32_t message, uintptr_t param1, uintptr_t param2) {
    if (callback != nullptr) callback(this, message, instance, param1, param2);
  }

  // Takes the oldest queued buffer off the queue.
  MidiHeader* popLocked() {
    if (queued == 0) return nullptr;
    MidiHeader* header = queue[0];
    for (int i = 1; i < queued; ++i) queue[i - 1] = queue[i];
    queue[--queued] = nullptr;
    return header;
  }

  void giveBack(MidiHeader* header, uint32_t time) {
    header->flags = (header->flags & ~MHDR_INQUEUE) | MHDR_DONE;
    notify(MIM_LONGDATA, reinterpret_cast<uintptr_t>(header), time);
  }

  // On the backend's thread.
  void midiShortMessage(uint32_t message) override {
    if (!started.load(std::memory_order_acquire)) return;
    notify(MIM_DATA, message, now());
  }

  // On the backend's thread. Fills the oldest queued buffer; a full buffer,
  // and the one that takes the end of the message, goes back at once.
  void midiSysExBytes(const uint8_t* data, size_t size, bool last) override {
    if (!started.load(std::memory_order_acquire)) return;
    const uint32_t time = now();
    while (size > 0 || last) {
      MidiHeader* full = nullptr;
      MidiHeader* done = nullptr;
      {
        std::lock_guard lock(queueMutex);
        if (queued == 0) {
          if (!droppingSysEx && size > 0) {
            log(LogLevel::Warning, "MIDI input %u: no buffer for SysEx data; dropped", deviceId);
          }
          droppingSysEx = !last;
          return;
        }
        if (droppingSysEx) {
          // The rest of a message whose start was lost is no use to anyone.
          droppingSysEx = !last;
          return;
        }
        MidiHeader* header = queue[0];
        const uint32_t room = header->bufferLength - header->bytesRecorded;
        const uint32_t take = size < room ? static_cast<uint32_t>(size) : room;
        std::memcpy(header->data + header->bytesRecorded, data, take);
        header->bytesRecorded += take;
        data += take;
        size -= take;
        if (header->bytesRecorded == header->bufferLength) {
          full = popLocked();
        } else if (size == 0 && last && header->bytesRecorded > 0) {
          done = popLocked();
        }
      }
      if (full != nullptr) giveBack(full, time);
      if (done != nullptr) giveBack(done, time);
      if (size == 0) return;
    }
  }
};

namespace {

// The live handles; a handle is checked against it before use.
std::mutex gHandlesMutex;
std::set<MidiInHandle*> gHandles;

bool isHandle(HMIDIIN handle) {
  std::lock_guard lock(gHandlesMutex);
  return gHandles.count(handle) != 0;
}

MMRESULT badHandle(const char* function, HMIDIIN handle) {
  log(LogLevel::Warning, "%s: invalid MIDI input handle %p", function, static_cast<void*>(handle));
  return MMSYSERR_INVALHANDLE;
}

// Copies a UTF-8 name into a fixed field, cut at a character boundary.
void copyName(char (&field)[kMidiDeviceNameLength], const std::string& name) {
  size_t length = name.size();
  if (length >= kMidiDeviceNameLength) {
    length = kMidiDeviceNameLength - 1;
    while (length > 0 && (static_cast<uint8_t>(name[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(field, name.data(), length);
  field[length] = '\0';
}

MMRESULT checkHeader(const char* function, MidiHeader* header, uint32_t headerSize) {
  if (header == nullptr || headerSize < sizeof(MidiHeader)) {
    log(LogLevel::Warning, "%s: no header or a header size of %u", function, headerSize);
    return MMSYSERR_INVALPARAM;
  }
  return MMSYSERR_NOERROR;
}

// Hands back every queued buffer (bytes recorded so far kept).
void returnAll(MidiInHandle* handle) {
  const uint32_t time = handle->now();
  for (;;) {
    MidiHeader* header;
    {
      std::lock_guard lock(handle->queueMutex);
      header = handle->popLocked();
      handle->droppingSysEx = false;
    }
    if (header == nullptr) return;
    handle->giveBack(header, time);
  }
}

}  // namespace

uint32_t midiInGetNumDevs() { return static_cast<uint32_t>(scannedMidiDevices().inputs().size()); }

uint32_t midiOutGetNumDevs() {
  return static_cast<uint32_t>(scannedMidiDevices().outputs().size());
}

MMRESULT midiInGetDevCaps(uintptr_t deviceId, MidiInCaps* caps, uint32_t capsSize) {
  if (caps == nullptr || capsSize < sizeof(MidiInCaps)) {
    log(LogLevel::Warning, "midiInGetDevCaps: no record or a record size of %u", capsSize);
    return MMSYSERR_INVALPARAM;
  }
  const auto& inputs = scannedMidiDevices().inputs();
  if (deviceId >= inputs.size()) {
    log(LogLevel::Warning, "midiInGetDevCaps: no MIDI input %zu", static_cast<size_t>(deviceId));
    return MMSYSERR_BADDEVICEID;
  }
  *caps = MidiInCaps{};
  copyName(caps->name, inputs[deviceId].name);
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutGetDevCaps(uintptr_t deviceId, MidiOutCaps* caps, uint32_t capsSize) {
  if (caps == nullptr || capsSize < sizeof(MidiOutCaps)) {
    log(LogLevel::Warning, "midiOutGetDevCaps: no record or a record size of %u", capsSize);
    return MMSYSERR_INVALPARAM;
  }
  const auto& outputs = scannedMidiDevices().outputs();
  if (deviceId >= outputs.size()) {
    log(LogLevel::Warning, "midiOutGetDevCaps: no MIDI output %zu", static_cast<size_t>(deviceId));
    return MMSYSERR_BADDEVICEID;
  }
  *caps = MidiOutCaps{};
  copyName(caps->name, outputs[deviceId].name);
  return MMSYSERR_NOERROR;
}

MMRESULT midiInOpen(HMIDIIN* handle, uint32_t deviceId, MidiInProc callback, uintptr_t instance,
                    uint32_t flags) {
  if (handle == nullptr) {
    log(LogLevel::Warning, "midiInOpen: no handle to fill");
    return MMSYSERR_INVALPARAM;
  }
  *handle = nullptr;
  const uint32_t kind = flags & CALLBACK_TYPEMASK;
  if ((flags & ~(CALLBACK_TYPEMASK | MIDI_IO_STATUS)) != 0 ||
      (kind != CALLBACK_FUNCTION && kind != CALLBACK_NULL)) {
    log(LogLevel::Warning, "midiInOpen: flags 0x%X not supported", flags);
    return MMSYSERR_INVALFLAG;
  }
  if (kind == CALLBACK_FUNCTION && callback == nullptr) {
    log(LogLevel::Warning, "midiInOpen: CALLBACK_FUNCTION without a callback");
    return MMSYSERR_INVALPARAM;
  }
  const MidiDeviceList& devices = scannedMidiDevices();
  if (deviceId >= devices.inputs().size()) {
    log(LogLevel::Warning, "midiInOpen: no MIDI input %u", deviceId);
    return MMSYSERR_BADDEVICEID;
  }
  const MidiDeviceInfo& info = devices.inputs()[deviceId];
  auto opened = std::make_unique<MidiInHandle>();
  opened->deviceId = deviceId;
  opened->callback = kind == CALLBACK_FUNCTION ? callback : nullptr;
  opened->instance = instance;
  opened->port = devices.openInput(deviceId);
  if (!opened->port) {
    // The loopback input only fails when it is in use.
    return info.backend == MidiBackend::Loopback ? MMSYSERR_ALLOCATED : MIDIERR_NODEVICE;
  }
  if (!opened->port->listen(opened.get())) return MMSYSERR_NODRIVER;
  MidiInHandle* raw = opened.release();
  {
    std::lock_guard lock(gHandlesMutex);
    gHandles.insert(raw);
  }
  *handle = raw;
  raw->notify(MIM_OPEN, 0, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT midiInClose(HMIDIIN handle) {
  if (!isHandle(handle)) return badHandle("midiInClose", handle);
  {
    std::lock_guard lock(handle->queueMutex);
    if (handle->queued > 0) {
      log(LogLevel::Warning, "midiInClose: MIDI input %u still holds buffers", handle->deviceId);
      return MIDIERR_STILLPLAYING;
    }
  }
  handle->started.store(false);
  handle->port->stopListening();
  {
    std::lock_guard lock(gHandlesMutex);
    gHandles.erase(handle);
  }
  handle->notify(MIM_CLOSE, 0, 0);
  delete handle;
  return MMSYSERR_NOERROR;
}

MMRESULT midiInStart(HMIDIIN handle) {
  if (!isHandle(handle)) return badHandle("midiInStart", handle);
  if (!handle->started.load()) {
    handle->startTime.store(midiClockMs());
    handle->started.store(true, std::memory_order_release);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT midiInStop(HMIDIIN handle) {
  if (!isHandle(handle)) return badHandle("midiInStop", handle);
  handle->started.store(false);
  // A partly filled buffer goes back; empty ones stay queued.
  MidiHeader* partial = nullptr;
  {
    std::lock_guard lock(handle->queueMutex);
    if (handle->queued > 0 && handle->queue[0]->bytesRecorded > 0) partial = handle->popLocked();
    handle->droppingSysEx = false;
  }
  if (partial != nullptr) handle->giveBack(partial, handle->now());
  return MMSYSERR_NOERROR;
}

MMRESULT midiInReset(HMIDIIN handle) {
  if (!isHandle(handle)) return badHandle("midiInReset", handle);
  handle->started.store(false);
  returnAll(handle);
  return MMSYSERR_NOERROR;
}

MMRESULT midiInPrepareHeader(HMIDIIN handle, MidiHeader* header, uint32_t headerSize) {
  if (!isHandle(handle)) return badHandle("midiInPrepareHeader", handle);
  if (MMRESULT result = checkHeader("midiInPrepareHeader", header, headerSize)) return result;
  if (header->data == nullptr || header->bufferLength == 0) {
    log(LogLevel::Warning, "midiInPrepareHeader: header without a buffer");
    return MMSYSERR_INVALPARAM;
  }
  header->flags |= MHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT midiInUnprepareHeader(HMIDIIN handle, MidiHeader* header, uint32_t headerSize) {
  if (!isHandle(handle)) return badHandle("midiInUnprepareHeader", handle);
  if (MMRESULT result = checkHeader("midiInUnprepareHeader", header, headerSize)) return result;
  if ((header->flags & MHDR_INQUEUE) != 0) return MIDIERR_STILLPLAYING;
  header->flags &= ~MHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT midiInAddBuffer(HMIDIIN handle, MidiHeader* header, uint32_t headerSize) {
  if (!isHandle(handle)) return badHandle("midiInAddBuffer", handle);
  if (MMRESULT result = checkHeader("midiInAddBuffer", header, headerSize)) return result;
  if ((header->flags & MHDR_PREPARED) == 0) {
    log(LogLevel::Warning, "midiInAddBuffer: header not prepared");
    return MIDIERR_UNPREPARED;
  }
  if ((header->flags & MHDR_INQUEUE) != 0) return MIDIERR_STILLPLAYING;
  std::lock_guard lock(handle->queueMutex);
  if (handle->queued == kMaxQueuedMidiInBuffers) {
    log(LogLevel::Warning, "midiInAddBuffer: MIDI input %u holds %d buffers already",
        handle->deviceId, kMaxQueuedMidiInBuffers);
    return MMSYSERR_NOMEM;
  }
  header->bytesRecorded = 0;
  header->flags = (header->flags | MHDR_INQUEUE) & ~MHDR_DONE;
  handle->queue[handle->queued++] = header;
  return MMSYSERR_NOERROR;
}

}  // namespace plat
