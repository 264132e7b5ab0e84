#include "engine/MidiDevices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/DeferredMessages.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "engine/MtcSync.h"
#include "MIDI/MidiInputQueues.h"
#include "platform/base/Log.h"
#include "platform/base/PeriodicTimer.h"
#include "platform/base/RealTime.h"
#include "platform/base/Time.h"
#include "platform/midi/MidiEngine.h"
#include "platform/midi/MidiEngineEvent.h"
#include "platform/midi/MidiPorts.h"

namespace {

constexpr uint32_t kMidiCloseRelevant = 0x7B;
constexpr uint32_t kCaptureSignal = 963;

struct DeviceExtra {
  bool deferredStart = false;
  bool sysExContinues = false;
  uint32_t sysExFirstStamp = 0;
};

// The captured events of one input device for one queue pair: a ring the
// device's callback (the only producer) fills and the main thread (the only
// consumer) empties when it takes a half. Allocated by InitMidiIo, so the
// callback never allocates for an event; a full ring counts what it drops.
struct CaptureRing {
  std::unique_ptr<MidiCaptureEvent[]> slots;
  std::atomic<uint32_t> head{0};  // written by the callback
  std::atomic<uint32_t> tail{0};  // written by the main thread
  std::atomic<uint32_t> dropped{0};
  uint32_t reportedDrops = 0;  // main thread

  bool push(const MidiCaptureEvent& event) {
    const uint32_t h = head.load(std::memory_order_relaxed);
    if (h - tail.load(std::memory_order_acquire) >= kMidiCaptureRingEvents) {
      dropped.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    slots[h & (kMidiCaptureRingEvents - 1)] = event;
    head.store(h + 1, std::memory_order_release);
    return true;
  }
  // Main thread: appends what is waiting to `out` (or drops it when null).
  void drain(std::vector<MidiCaptureEvent>* out) {
    uint32_t t = tail.load(std::memory_order_relaxed);
    const uint32_t h = head.load(std::memory_order_acquire);
    if (out) {
      out->reserve(out->size() + (h - t));
      for (; t != h; ++t) out->push_back(slots[t & (kMidiCaptureRingEvents - 1)]);
    }
    tail.store(h, std::memory_order_release);
  }
};
static_assert((kMidiCaptureRingEvents & (kMidiCaptureRingEvents - 1)) == 0);

// The SysEx blocks of one input device for one queue pair, beside its event
// ring: the callback copies each block into a preallocated slot, the main
// thread turns the slots into MidiSysExBlock records when it takes a half.
struct SysExSlot {
  int32_t sequence;
  uint32_t timestamp;
  uint32_t bytes;
  uint8_t data[plat::kMidiSysExBlockSize];
};

struct SysExRing {
  std::unique_ptr<SysExSlot[]> slots;
  std::atomic<uint32_t> head{0};  // written by the callback
  std::atomic<uint32_t> tail{0};  // written by the main thread
  std::atomic<uint32_t> dropped{0};
  uint32_t reportedDrops = 0;  // main thread

  // The slot the next block goes to, null (and counted) when the ring is full.
  SysExSlot* reserve() {
    const uint32_t h = head.load(std::memory_order_relaxed);
    if (h - tail.load(std::memory_order_acquire) >= kMidiSysExRingBlocks) {
      dropped.fetch_add(1, std::memory_order_relaxed);
      return nullptr;
    }
    return &slots[h & (kMidiSysExRingBlocks - 1)];
  }
  void commit() { head.store(head.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
  // Main thread: appends the waiting blocks to `out` (or drops them when null).
  void drain(std::vector<MidiSysExBlock>* out) {
    uint32_t t = tail.load(std::memory_order_relaxed);
    const uint32_t h = head.load(std::memory_order_acquire);
    for (; out && t != h; ++t) {
      const SysExSlot& slot = slots[t & (kMidiSysExRingBlocks - 1)];
      MidiSysExBlock block;
      block.sequence = slot.sequence;
      block.timestamp = slot.timestamp;
      block.bytes.assign(slot.data, slot.data + slot.bytes);
      out->push_back(std::move(block));
    }
    tail.store(h, std::memory_order_release);
  }
};
static_assert((kMidiSysExRingBlocks & (kMidiSysExRingBlocks - 1)) == 0);

struct CaptureState {
  std::atomic_flag lock = ATOMIC_FLAG_INIT;  // the halves and selectors (main thread)
  MidiCaptureQueue queues[4];                // pair 0: 0 and 1, pair 1: 2 and 3
  int selector[2] = {0, 2};                  // the half being filled
  std::atomic<int32_t> sysExSequence{0};
  MidiCaptureEvent last{};
  // Per input device, one ring for each pair.
  std::unique_ptr<CaptureRing[]> rings;     // device * 2 + pair
  std::unique_ptr<SysExRing[]> sysExRings;  // device * 2 + pair
  int ringDevices = 0;
  std::atomic<int64_t> droppedTotal{0};
};

std::unique_ptr<MidiInDeviceEntry[]> g_devices;
std::unique_ptr<DeviceExtra[]> g_extra;
std::vector<std::unique_ptr<MidiThruRoute[]>> g_routeTables;
int g_deviceCount = 0;
int g_outputCount = 0;
uint32_t g_timerPeriod = 1;
int g_syncPorts[2] = {-1, -1};
std::atomic<uint32_t> g_closePending{0};
CaptureState g_capture;
MidiIoSettings g_settings;
MidiDeviceHooks g_hooks;

bool validDevice(int device) { return g_devices && device >= 0 && device < g_deviceCount; }

void lamp(int n) {
  if (g_hooks.flashLed) g_hooks.flashLed(n);
}

void postMain(uint32_t message, uintptr_t w, intptr_t l) {
  if (WindowHandle frame = shellHook().MainFrame()) PostMessageDeferred(frame, message, w, l);
}

// Bounded like the system's capture spin lock; false when it stayed busy.
bool lockCapture() {
  for (int i = 0; i < 1000; ++i)
    if (!g_capture.lock.test_and_set(std::memory_order_acquire)) return true;
  return false;
}
void unlockCapture() { g_capture.lock.clear(std::memory_order_release); }

void capture(int pair, int device, uint32_t message, uint32_t stamp) {
  MidiCaptureEvent event{device, message, stamp, 3, -1, -1};
  g_capture.last = event;
  if (device < 0 || device >= g_capture.ringDevices) return;
  // The MIDI recorder's chunked queue takes the time on the system timer.
  PushMidiInputEntry(device, message, g_devices[device].startTime + stamp);
  if (!g_capture.rings[device * 2 + pair].push(event))
    g_capture.droppedTotal.fetch_add(1, std::memory_order_relaxed);
}

// Main thread: the events of every device for `pair`, in the order each
// device delivered them; several devices are merged by time stamp.
void reportDrops(int device, uint32_t dropped, uint32_t& reported, const char* what) {
  if (dropped == reported) return;
  if (reported == 0)
    plat::log(plat::LogLevel::Warning,
              "MIDI input %d: the capture queue is full; %s are being lost", device, what);
  reported = dropped;
}

// Main thread: the SysEx blocks of every device for `pair`. Taken after the
// events, so every block an event taken names is among them.
void drainSysExRings(int pair, std::vector<MidiSysExBlock>* out) {
  if (!g_capture.sysExRings) return;
  for (int d = 0; d < g_capture.ringDevices; ++d) {
    SysExRing& ring = g_capture.sysExRings[d * 2 + pair];
    ring.drain(out);
    reportDrops(d, ring.dropped.load(std::memory_order_relaxed), ring.reportedDrops,
                "SysEx blocks");
  }
}

void drainCaptureRings(int pair, std::vector<MidiCaptureEvent>* out) {
  const size_t first = out ? out->size() : 0;
  int sources = 0;
  for (int d = 0; d < g_capture.ringDevices; ++d) {
    CaptureRing& ring = g_capture.rings[d * 2 + pair];
    const size_t before = out ? out->size() : 0;
    ring.drain(out);
    if (out && out->size() > before) ++sources;
    reportDrops(d, ring.dropped.load(std::memory_order_relaxed), ring.reportedDrops, "events");
  }
  if (out && sources > 1)
    std::stable_sort(out->begin() + static_cast<std::ptrdiff_t>(first), out->end(),
                     [](const MidiCaptureEvent& a, const MidiCaptureEvent& b) {
                       return a.timestamp < b.timestamp;
                     });
}

void captureSysEx(int pair, int device, const uint8_t* data, int bytes, uint32_t stamp) {
  DeviceExtra& extra = g_extra[device];
  const uint32_t first = extra.sysExContinues ? extra.sysExFirstStamp : stamp;
  extra.sysExContinues =
      bytes == static_cast<int>(plat::kMidiSysExBlockSize) && data[bytes - 1] != 0xF7;
  extra.sysExFirstStamp = first;
  if (device >= g_capture.ringDevices || !g_capture.sysExRings || bytes <= 0) return;
  SysExRing& ring = g_capture.sysExRings[device * 2 + pair];
  SysExSlot* slot = ring.reserve();
  if (!slot) {
    // Neither the block nor the event that would name it.
    g_capture.droppedTotal.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const auto length = std::min(static_cast<uint32_t>(bytes), plat::kMidiSysExBlockSize);
  slot->sequence = g_capture.sysExSequence.fetch_add(1, std::memory_order_relaxed) + 1;
  slot->timestamp = first;
  slot->bytes = length;
  std::memcpy(slot->data, data, length);
  const uint32_t message = static_cast<uint32_t>(slot->sequence) * 256u + 0xF0u;
  ring.commit();  // before the event, so a taker that sees the event sees the block
  capture(pair, device, message, first);
}

void stopDevice(MidiInDeviceEntry& d) {
  d.flags |= kMidiInStopped;
  if (d.handle) {
    plat::midiInReset(d.handle);
    plat::midiInStop(d.handle);
  }
}

void sendThru(int device, uint8_t port, uint32_t message, int indirect) {
  SendMidiShortMessage(message, port, indirect);
  lamp(3);
  if ((message & 0xF0) == 0x90) {
    const auto velocity = static_cast<uint8_t>((message >> 16) & 0x7F);
    auto& max = g_devices[device].maxVelocity;
    if (velocity > max.load()) max.store(velocity);
  }
}

void shortMessage(int device, uint32_t message, uint32_t stamp, bool moreData) {
  MidiInDeviceEntry& d = g_devices[device];
  const uint32_t status = message & 0xFF;
  if (!moreData && (d.flags & kMidiInSync) && status >= 0xF0) {
    SyncMidiInMessage(message, stamp);
    lamp(0);
  }
  if (status < 0xF0) lamp(2);
  if (d.flags & kMidiInPanel) {
    if (g_hooks.shortcutRemote && g_hooks.shortcutRemote(message)) return;
    if (g_hooks.panelShort && g_hooks.panelShort(device, message) &&
        !(d.flags & kMidiInPanelShared))
      return;
  }
  bool second = false;
  if ((status & 0xF0) == 0xB0 && (d.flags & kMidiInStartedRecord2)) {
    if (!(d.flags & kMidiInThru) && d.directPort != kNoMidiPort)
      plat::quoralControllerSperre(d.directPort, status & 0x0F, (message >> 8) & 0x7F);
    capture(1, device, message, stamp);
    second = true;
  } else if (status < 0xF0 && (d.flags & (kMidiInStartedRecord | kMidiInInstrument))) {
    capture(0, device, message, stamp);
    if ((status & 0xF0) == 0x90) {
      const auto velocity = static_cast<uint8_t>((message >> 16) & 0x7F);
      if (velocity > d.maxVelocity.load()) d.maxVelocity.store(velocity);
    }
  }
  if (g_hooks.midiEditorWindow) {
    if (void* editor = g_hooks.midiEditorWindow())
      PostMessageDeferred(editor, kMidiEditorMessage,
                          static_cast<uintptr_t>(device) << 24 | (message & 0xFFFFFF),
                          static_cast<intptr_t>(stamp));
  }
  if (!(d.flags & kMidiInThru) || !d.routes) return;
  const int indirect = g_settings.indirectMidiThru;
  for (int out = 0; out < g_outputCount; ++out) {
    const MidiThruRoute& route = d.routes[out];
    if (route.outputPort == kNoMidiPort) continue;
    if (status >= 0xF0) {
      SendMidiShortMessage(message, route.outputPort, indirect);
      continue;
    }
    const int channel = status & 0x0F;
    if (second) plat::quoralControllerSperre(route.outputPort, channel, (message >> 8) & 0x7F);
    if (route.channelMask != 0xFFFF && !(route.channelMask & (1u << channel))) continue;
    if (route.outputChannels & kMidiKeepChannel) {
      sendThru(device, route.outputPort, ConvertThruMessage(route, message, -1), indirect);
    } else {
      for (int k = 0; k < 16; ++k)
        if (route.outputChannels & (1u << k))
          sendThru(device, route.outputPort, ConvertThruMessage(route, message, k), indirect);
    }
  }
}

void longData(plat::HMIDIIN handle, int device, plat::MidiHeader* header, uint32_t stamp) {
  MidiInDeviceEntry& d = g_devices[device];
  const int bytes = static_cast<int>(header->bytesRecorded);
  if (bytes > 0 && !(d.flags & kMidiInStopped)) {
    const auto* data = reinterpret_cast<const uint8_t*>(header->data);
    bool skip = false;
    if ((d.flags & kMidiInPanel) && g_hooks.panelSysEx && g_hooks.panelSysEx(device, data, bytes) &&
        !(d.flags & kMidiInPanelShared))
      skip = true;
    if (!skip) {
      bool captured = false;
      bool second = false;
      if ((d.flags & kMidiInStartedRecord2) && bytes <= 32) {
        if (!(d.flags & kMidiInThru) && d.directPort != kNoMidiPort)
          plat::quoralThruSysXBlock(header, d.directPort, 0x2000);
        captureSysEx(1, device, data, bytes, stamp);
        captured = second = true;
      }
      if (!captured && (d.flags & kMidiInStartedRecord))
        captureSysEx(0, device, data, bytes, stamp);
      if ((d.flags & kMidiInThru) && d.routes) {
        for (int out = 0; out < g_outputCount; ++out)
          if (d.routes[out].outputPort != kNoMidiPort)
            plat::quoralThruSysXBlock(header, d.routes[out].outputPort, second ? 0x3000 : 0x1000);
        lamp(3);
      }
    }
  }
  if ((d.flags & kMidiInLongPrepared) && !(d.flags & kMidiInStopped)) {
    header->bytesRecorded = 0;
    plat::midiInAddBuffer(handle, header, sizeof *header);
  }
}

int openHandle(int device) {
  MidiInDeviceEntry& d = g_devices[device];
  plat::HMIDIIN handle = nullptr;
  const plat::MMRESULT result = plat::midiInOpen(
      &handle, static_cast<uint32_t>(device), &MidiInDeviceCallback, static_cast<uintptr_t>(device),
      plat::CALLBACK_FUNCTION | plat::MIDI_IO_STATUS);
  if (result != plat::MMSYSERR_NOERROR) {
    d.handle = nullptr;
    return static_cast<int>(result);
  }
  d.handle = handle;
  d.flags = 0;
  d.maxVelocity.store(0);
  d.userCount = 0;
  return 0;
}

int startHandle(int device) {
  MidiInDeviceEntry& d = g_devices[device];
  const plat::MMRESULT result = plat::midiInStart(d.handle);
  if (result == plat::MMSYSERR_NOERROR) {
    d.flags = (d.flags | kMidiInStarted) & ~kMidiInStopped;
    d.startTime = plat::midiClockMs();
  }
  return static_cast<int>(result);
}

}  // namespace

MidiIoSettings& midiIoSettings() { return g_settings; }

void ReadMidiIoSettings() {
  g_settings.indirectMidiThru = GetIniValue(46);
  g_settings.midiInDontReopenDevices = GetIniValue(86);
  g_settings.midiInDontUseSysex = GetIniValue(87);
}
MidiDeviceHooks& midiDeviceHooks() { return g_hooks; }

int InitMidiIo() {
  // The timer's finest period (the periodic timer answers 1 .. its maximum).
  g_timerPeriod = 1 < plat::kMaxTimerPeriodMs ? 1 : plat::kMaxTimerPeriodMs;
  FreeMidiIo();
  const auto inputs = static_cast<int>(plat::midiInGetNumDevs());
  g_outputCount = static_cast<int>(plat::midiOutGetNumDevs());
  try {
    g_devices = std::make_unique<MidiInDeviceEntry[]>(std::max(inputs, 1));
    g_extra = std::make_unique<DeviceExtra[]>(std::max(inputs, 1));
    for (int i = 0; i < inputs; ++i) {
      g_routeTables.push_back(std::make_unique<MidiThruRoute[]>(std::max(g_outputCount, 1)));
      g_devices[i].routes = g_routeTables.back().get();
    }
    g_capture.rings = std::make_unique<CaptureRing[]>(static_cast<size_t>(inputs) * 2);
    g_capture.sysExRings = std::make_unique<SysExRing[]>(static_cast<size_t>(inputs) * 2);
    for (int i = 0; i < inputs * 2; ++i) {
      g_capture.rings[i].slots = std::make_unique<MidiCaptureEvent[]>(kMidiCaptureRingEvents);
      g_capture.sysExRings[i].slots = std::make_unique<SysExSlot[]>(kMidiSysExRingBlocks);
    }
  } catch (const std::bad_alloc&) {
    FreeMidiIo();
    return 0;
  }
  g_deviceCount = inputs;
  g_capture.ringDevices = inputs;
  ResetMidiCapture();
  return 1;
}

void FreeMidiIo() {
  for (int i = 0; i < g_deviceCount; ++i)
    if (g_devices[i].handle) CloseMidiInHandle(i);
  g_routeTables.clear();
  g_devices.reset();
  g_extra.reset();
  g_deviceCount = 0;
  g_capture.ringDevices = 0;
  g_capture.rings.reset();
  g_capture.sysExRings.reset();
}

int MidiInDeviceCount() { return g_deviceCount; }
MidiInDeviceEntry* GetMidiInDevice(int device) {
  return validDevice(device) ? &g_devices[device] : nullptr;
}

int OpenMidiInDevice(int device, int, uint32_t usage, void* userData) {
  if (!validDevice(device)) return -1;
  MidiInDeviceEntry& d = g_devices[device];
  if (userData) d.userData = userData;
  if (d.handle && !g_settings.midiInDontReopenDevices && (usage & (kMidiInRecord | kMidiInRecord2)))
    CloseMidiInHandle(device);
  if (!d.handle) {
    if (const int result = openHandle(device)) return result;
    if (usage & (kMidiInRecord | kMidiInRecord2)) ResetMidiCapture();
  }
  if (!(usage == kMidiInInstrument && (d.flags & kMidiInInstrument))) ++d.userCount;
  d.flags |= usage & ~kMidiInThru;
  return 0;
}

int CloseMidiInDevice(int device, uint32_t usage) {
  if (!validDevice(device)) return -1;
  MidiInDeviceEntry& d = g_devices[device];
  if (usage == kMidiInInstrument && !(d.flags & kMidiInInstrument)) return 0;
  d.flags &= ~(usage & kMidiCloseRelevant);
  if (d.userCount > 0) --d.userCount;
  if (!(d.flags & kMidiCloseRelevant) && d.userCount == 0 && d.handle) CloseMidiInHandle(device);
  return 0;
}

int CloseMidiInHandle(int device) {
  if (!validDevice(device)) return -1;
  MidiInDeviceEntry& d = g_devices[device];
  if (!d.handle) return 0;
  // Buffers handed back by the stop and reset must not be queued again.
  d.flags = (d.flags | kMidiInStopped) & ~kMidiInLongPrepared;
  plat::midiInStop(d.handle);
  plat::midiInReset(d.handle);
  FreeMidiInLongBuffers(device);
  g_closePending.fetch_or(8);
  const int result = static_cast<int>(plat::midiInClose(d.handle));
  d.handle = nullptr;
  g_closePending.fetch_and(~8u);
  return result;
}

void CloseMidiInDevicesByUsage(uint32_t usageMask, int all) {
  for (int i = 0; i < g_deviceCount; ++i) {
    MidiInDeviceEntry& d = g_devices[i];
    if (all)
      d.flags = 0;
    else
      d.flags &= ~(usageMask & (kMidiInSync | kMidiInRecord));
    if (!(d.flags & (kMidiInSync | kMidiInRecord)) && d.handle) {
      d.userCount = 0;
      CloseMidiInHandle(i);
    }
  }
}

int StartMidiInDevice(int device, int defer, uint32_t usage) {
  if (!validDevice(device)) return -1;
  MidiInDeviceEntry& d = g_devices[device];
  if ((usage & (kMidiInRecord | kMidiInRecord2)) &&
      !(usage & (kMidiInSync | kMidiInThru | kMidiInPanelShared | kMidiInPanel))) {
    const bool r1 = (d.flags & kMidiInStartedRecord) != 0,
               r2 = (d.flags & kMidiInStartedRecord2) != 0;
    if (r1 == ((usage & kMidiInRecord) != 0) && r2 == ((usage & kMidiInRecord2) != 0)) return 0;
  }
  if (!d.handle) return 0;
  if ((usage & kMidiInRecord) && defer) {
    g_extra[device].deferredStart = true;
    if (!(usage & kMidiInSync)) return 0;
  }
  if (usage & (kMidiInRecord | kMidiInRecord2)) plat::midiInStop(d.handle);
  if ((d.flags & 0x3E) && !(d.flags & kMidiInNoLongBuffers) && !g_settings.midiInDontUseSysex)
    PrepareMidiInLongBuffers(device);
  const int result = startHandle(device);
  if (result == 0) {
    if (usage & kMidiInSync) d.flags |= kMidiInStartedSync;
    if (usage & kMidiInRecord) d.flags |= kMidiInStartedRecord;
    if (usage & kMidiInRecord2) d.flags |= kMidiInStartedRecord2;
  }
  return result;
}

int StopMidiInDevice(int device, uint32_t usage) {
  if (!validDevice(device)) return -1;
  MidiInDeviceEntry& d = g_devices[device];
  if (usage & kMidiInSync) d.flags &= ~kMidiInStartedSync;
  if (usage & kMidiInRecord) {
    d.flags &= ~kMidiInStartedRecord;
    g_extra[device].deferredStart = false;
  }
  if (usage & kMidiInRecord2) d.flags &= ~kMidiInStartedRecord2;
  d.flags |= kMidiInStopped;
  if (!(d.flags & 0x744) && d.handle) {
    plat::midiInReset(d.handle);
    plat::midiInStop(d.handle);
  }
  return 0;
}

void StartDeferredMidiRecording() {
  for (int i = 0; i < g_deviceCount; ++i) {
    if (!g_extra[i].deferredStart) continue;
    g_extra[i].deferredStart = false;
    MidiInDeviceEntry& d = g_devices[i];
    if (!d.handle) continue;
    if (!(d.flags & kMidiInNoLongBuffers) && !g_settings.midiInDontUseSysex)
      PrepareMidiInLongBuffers(i);
    if (startHandle(i) == 0)
      d.flags |= kMidiInStartedRecord;
    else
      d.flags |= kMidiInStopped;
  }
}

int PrepareMidiInLongBuffers(int device) {
  if (!validDevice(device)) return -1;
  MidiInDeviceEntry& d = g_devices[device];
  if (!d.handle) return -1;
  for (plat::MidiHeader& h : d.longHeaders) {
    if (!h.data) {
      h.data = new (std::nothrow) char[plat::kMidiSysExBlockSize];
      if (!h.data) return static_cast<int>(plat::MMSYSERR_NOMEM);
      h.bufferLength = plat::kMidiSysExBlockSize;
      h.flags = 0;
    }
    if (!(h.flags & plat::MHDR_PREPARED)) plat::midiInPrepareHeader(d.handle, &h, sizeof h);
    if (!(h.flags & plat::MHDR_INQUEUE)) plat::midiInAddBuffer(d.handle, &h, sizeof h);
  }
  d.flags |= kMidiInLongPrepared;
  return 0;
}

void FreeMidiInLongBuffers(int device) {
  if (!validDevice(device)) return;
  MidiInDeviceEntry& d = g_devices[device];
  for (plat::MidiHeader& h : d.longHeaders) {
    if (d.handle && (h.flags & plat::MHDR_PREPARED))
      plat::midiInUnprepareHeader(d.handle, &h, sizeof h);
    delete[] h.data;
    h = plat::MidiHeader{};
  }
  d.flags &= ~kMidiInLongPrepared;
}

uint32_t ConvertThruMessage(const MidiThruRoute& route, uint32_t message, int outChannel) {
  uint32_t status = message & 0xFF;
  int data1 = static_cast<int>((message >> 8) & 0x7F);
  uint32_t data2 = (message >> 16) & 0x7F;
  const uint32_t type = status & 0xF0;
  const int index = outChannel < 0 ? static_cast<int>(status & 0x0F) : outChannel;
  const bool note = type == 0x90 || type == 0x80;
  const DrumMap* map = route.drumMaps[index];
  // A drum map (core/MidiRecords.h) maps every note; its channel -1 keeps
  // the message's own.
  const DrumMapEntry* entry = map && note ? map->entries[data1] : nullptr;
  if (entry) {
    if (entry->outChan >= 0) status = type | (static_cast<uint32_t>(entry->outChan) & 0x0F);
    data1 = entry->outPitch;
    if (type == 0x90 && data2 > 0) {
      const long v = std::lround(static_cast<double>(data2) * entry->velocityFactor);
      data2 = static_cast<uint32_t>(std::clamp<long>(v, 1, 127));
    }
  } else if (note) {
    data1 += route.transpose[index];
  }
  data1 = std::clamp(data1, 0, 127);
  if (outChannel >= 0) status = type | static_cast<uint32_t>(outChannel);
  return status | static_cast<uint32_t>(data1) << 8 | data2 << 16;
}

int SetMidiThruRoute(int input, int output, uint32_t outputChannels, int channel, int transpose,
                     uint32_t mode, uint16_t channelMask, uint32_t* outStartTime,
                     const DrumMap* drumMap) {
  if (outStartTime) *outStartTime = 0;
  if (!validDevice(input)) return -1;
  MidiInDeviceEntry& d = g_devices[input];
  if (outStartTime) *outStartTime = d.startTime;
  MidiThruRoute* route = nullptr;
  bool existing = false;
  if (!(mode & 4)) {
    if (output < 0 || output >= g_outputCount) return -1;
    if (mode & 2) {
      d.directPort = static_cast<uint8_t>(output);
      return 0;
    }
    route = &d.routes[output];
    route->channelMask = channelMask;
    route->outputChannels = outputChannels;
    for (int c = 0; c < 16; ++c) {
      if (channel < 16 && c != channel) continue;
      route->transpose[c] = static_cast<int8_t>(std::clamp(transpose, -127, 127));
      route->drumMaps[c] = drumMap;
    }
    existing = route->outputPort == output;
    if (existing && (d.flags & kMidiInStarted) && !(d.flags & kMidiInStopped)) {
      if (mode & 1) ++route->userCount;
      return 0;
    }
  }
  bool fresh = false;
  if (!d.handle) {
    if (const int result = openHandle(input)) return result;
    fresh = true;
  }
  if (fresh || (d.flags & kMidiInStopped) || !(d.flags & kMidiInStarted)) {
    if (!(d.flags & kMidiInNoLongBuffers) && !g_settings.midiInDontUseSysex)
      PrepareMidiInLongBuffers(input);
    startHandle(input);
    if (outStartTime) *outStartTime = d.startTime;
  }
  if (mode & 4) {
    if (!(d.flags & kMidiInInstrument)) {
      d.flags |= kMidiInInstrument;
      ++d.userCount;
    }
    return 0;
  }
  if (!existing) plat::initMidiDevice(output, 2);
  d.flags |= kMidiInThru;
  if (!existing || (mode & 1)) ++d.userCount;
  route->outputPort = static_cast<uint8_t>(output);
  route->userCount = 1;
  return 0;
}

int ClearMidiThruRoute(int input, int output) {
  if (input == -1 && output == -1) {
    for (int i = 0; i < g_deviceCount; ++i) {
      MidiInDeviceEntry& d = g_devices[i];
      for (int o = 0; o < g_outputCount; ++o) {
        MidiThruRoute& r = d.routes[o];
        if (r.outputPort == kNoMidiPort) continue;
        plat::closeMidiDevice(o, 2);
        r = MidiThruRoute{};
        if (d.userCount > 0) --d.userCount;
      }
      if (d.flags & kMidiInInstrument) {
        d.flags &= ~kMidiInInstrument;
        if (d.userCount > 0) --d.userCount;
      }
      d.flags &= ~kMidiInThru;
      if (!(d.flags & 0x774) && d.handle) stopDevice(d);
      if (d.userCount <= 0 && d.handle) CloseMidiInHandle(i);
    }
    return 0;
  }
  if (!validDevice(input) || output < 0 || output >= g_outputCount) return -1;
  MidiInDeviceEntry& d = g_devices[input];
  MidiThruRoute& r = d.routes[output];
  if (r.outputPort == kNoMidiPort) return -1;
  if (r.userCount > 0) --r.userCount;
  if (r.userCount > 0) return 0;
  r = MidiThruRoute{};
  bool others = false;
  for (int o = 0; o < g_outputCount; ++o) others |= d.routes[o].outputPort != kNoMidiPort;
  if (!others) d.flags &= ~kMidiInThru;
  if (d.userCount > 0) --d.userCount;
  if (!(d.flags & 0x774) && d.handle) stopDevice(d);
  if (d.userCount <= 0 && d.handle) CloseMidiInHandle(input);
  plat::closeMidiDevice(output, 2);
  return 0;
}

int SendOnMidiThruRoute(int input, int output, uint32_t message) {
  if (!validDevice(input) || output < 0 || output >= g_outputCount) return -1;
  if (g_devices[input].routes[output].outputPort != output) return -1;
  return SendMidiShortMessage(message, output, 0);
}

void SetSyncRecording(int on) {
  if (on)
    SyncStateWord.fetch_or(kSyncRecording);
  else
    SyncStateWord.fetch_and(~kSyncRecording);
}

void ReadMidiInVelocities(uint8_t* out, int count) {
  for (int i = 0; i < count && i < g_deviceCount; ++i)
    out[i] = g_devices[i].maxVelocity.exchange(0);
}

int MidiCaptureControl(int kind, MidiCaptureQueue* out) {
  const int pair = kind == 1 ? 1 : 0;
  if (kind == 0) {
    if (!lockCapture()) return 0;
    MidiCaptureQueue& q = g_capture.queues[g_capture.selector[0]];
    std::vector<MidiSysExBlock> sysEx;
    sysEx.swap(q.sysEx);  // no copy under the lock
    unlockCapture();
    if (out) out->events.clear();
    drainCaptureRings(0, out ? &out->events : nullptr);
    drainSysExRings(0, &sysEx);
    if (out) out->sysEx = std::move(sysEx);
    postMain(kCaptureSignal, 96, 0);
    return 1;
  }
  if (!lockCapture()) {
    if (out) {
      out->events.clear();
      MidiCaptureEvent e = g_capture.last;
      e.kind |= 4;
      out->events.push_back(e);
    }
    return 0;
  }
  const int old = g_capture.selector[pair];
  g_capture.selector[pair] = old ^ 1;
  MidiCaptureQueue handed;
  std::swap(handed, g_capture.queues[old]);  // moves only pointers under the lock
  unlockCapture();
  drainCaptureRings(pair, &handed.events);
  drainSysExRings(pair, &handed.sysEx);
  if (out) *out = std::move(handed);
  return 1;
}

void FreeMidiCapture(int kind) {
  if (!lockCapture()) return;
  const int index = kind == 0   ? g_capture.selector[0]
                    : kind == 1 ? (g_capture.selector[1] ^ 1)
                                : (g_capture.selector[0] ^ 1);
  MidiCaptureQueue consumed;
  std::swap(consumed, g_capture.queues[index]);
  unlockCapture();  // freed outside the lock
}

void ResetMidiCapture() {
  while (!lockCapture()) {
  }
  g_capture.sysExSequence = 0;
  MidiCaptureQueue old[4];
  for (int i = 0; i < 4; ++i) std::swap(old[i], g_capture.queues[i]);
  unlockCapture();
  // The rings are emptied from the consumer's side, so a callback that is
  // capturing meanwhile is never raced.
  for (int pair = 0; pair < 2; ++pair) {
    drainCaptureRings(pair, nullptr);
    drainSysExRings(pair, nullptr);
  }
}

int64_t MidiCaptureDroppedEvents() { return g_capture.droppedTotal.load(); }

int OpenSyncOutput(int port, int slot) {
  if (slot < 0 || slot > 1) return -1;
  const int result = plat::initMidiDevice(port, 2);
  if (result == 0) g_syncPorts[slot] = port;
  return result;
}

int CloseSyncOutput(int slot) {
  if (slot < 0 || slot > 1) return -1;
  if (g_syncPorts[slot] < 0) return 0;
  const int result = plat::closeMidiDevice(g_syncPorts[slot], 2);
  g_syncPorts[slot] = -1;
  return result;
}

int SendSyncOutput(uint32_t message, int slot) {
  if (slot < 0 || slot > 1 || g_syncPorts[slot] < 0) return -1;
  const plat::MidiEngineEvent event = plat::makeMidiEngineEvent(0, message);
  return plat::playEvent(&event, g_syncPorts[slot]);
}

int SendMidiShortMessage(uint32_t message, int port, int indirect) {
  if (indirect) {
    postMain(kIndirectMidiSendMessage, message, port);
    return 0;
  }
  const plat::MidiEngineEvent event = plat::makeMidiEngineEvent(0, message);
  return plat::playEvent(&event, port);
}

void HandleIndirectMidiSend(uintptr_t message, intptr_t port) {
  SendMidiShortMessage(static_cast<uint32_t>(message), static_cast<int>(port), 0);
}

void MidiInDeviceCallback(plat::HMIDIIN handle, uint32_t message, uintptr_t instance,
                          uintptr_t param1, uintptr_t param2) CORVADYNE_NONBLOCKING {
  const int device = static_cast<int>(instance);
  if (!validDevice(device)) return;
  switch (message) {
    case plat::MIM_CLOSE:
      g_closePending.fetch_and(~8u);
      break;
    case plat::MIM_LONGERROR: {
      MidiInDeviceEntry& d = g_devices[device];
      if (!(d.flags & kMidiInStopped) && (d.flags & kMidiInLongPrepared))
        plat::midiInAddBuffer(handle, reinterpret_cast<plat::MidiHeader*>(param1),
                              sizeof(plat::MidiHeader));
      break;
    }
    case plat::MIM_LONGDATA:
      longData(handle, device, reinterpret_cast<plat::MidiHeader*>(param1),
               static_cast<uint32_t>(param2));
      break;
    case plat::MIM_DATA:
    case plat::MIM_MOREDATA:
      shortMessage(device, static_cast<uint32_t>(param1), static_cast<uint32_t>(param2),
                   message == plat::MIM_MOREDATA);
      break;
    default:
      break;
  }
}
