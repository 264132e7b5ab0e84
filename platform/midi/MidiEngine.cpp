#include "platform/midi/MidiEngine.h"

#include "platform/base/Log.h"

namespace plat {

namespace {
constexpr int kMaxEnginePorts = 255;
}

MidiEngine::MidiEngine(MidiClockFunction clock, bool timerThread)
    : clock_(clock != nullptr ? clock : &midiClockMs),
      timerThread_(timerThread),
      scheduler_(*this) {
  timerStart_.store(clock_());
}

MidiEngine::~MidiEngine() { scheduler_.stopThread(); }

std::shared_ptr<MidiEngine::Port> MidiEngine::port(int device) const {
  std::lock_guard lock(portsMutex_);
  if (device < 0 || static_cast<size_t>(device) >= ports_.size()) return nullptr;
  return ports_[static_cast<size_t>(device)];
}

int MidiEngine::checkDevice(const char* function, int device, std::shared_ptr<Port>& out) const {
  if (device < 0 || device >= kMaxEnginePorts) {
    log(LogLevel::Warning, "%s: no MIDI output %d", function, device);
    return MMSYSERR_BADDEVICEID;
  }
  out = port(device);
  if (!out) {
    log(LogLevel::Warning, "%s: MIDI output %d is not open", function, device);
    return MMSYSERR_INVALHANDLE;
  }
  return MMSYSERR_NOERROR;
}

int MidiEngine::initDevice(int device, int mode) {
  if (mode != 0 && mode != 2) {
    log(LogLevel::Warning, "initMidiDevice: mode %d not known", mode);
    return MMSYSERR_INVALPARAM;
  }
  const MidiDeviceList& devices = scannedMidiDevices();
  if (device < 0 || device >= kMaxEnginePorts ||
      static_cast<size_t>(device) >= devices.outputs().size()) {
    log(LogLevel::Warning, "initMidiDevice: no MIDI output %d", device);
    return MMSYSERR_BADDEVICEID;
  }
  std::lock_guard lock(portsMutex_);
  if (ports_.size() <= static_cast<size_t>(device)) ports_.resize(static_cast<size_t>(device) + 1);
  std::shared_ptr<Port>& slot = ports_[static_cast<size_t>(device)];
  if (!slot) {
    auto opened = std::make_shared<Port>();
    opened->out = devices.openOutput(static_cast<size_t>(device));
    if (!opened->out) return MIDIERR_NODEVICE;
    slot = std::move(opened);
  }
  ++slot->users;
  return MMSYSERR_NOERROR;
}

int MidiEngine::closeDevice(int device, int mode) {
  (void)mode;
  std::shared_ptr<Port> open;
  if (int result = checkDevice("closeMidiDevice", device, open)) return result;
  std::lock_guard lock(portsMutex_);
  if (--open->users <= 0) ports_[static_cast<size_t>(device)].reset();
  // A send in progress keeps its own reference; the port closes after it.
  return MMSYSERR_NOERROR;
}

int MidiEngine::playEvent(const MidiEngineEvent* event, int device) {
  if (event == nullptr) {
    log(LogLevel::Warning, "playEvent: no event");
    return MMSYSERR_INVALPARAM;
  }
  std::shared_ptr<Port> open;
  if (int result = checkDevice("playEvent", device, open)) return result;
  return open->out->sendShortMessage(event->message) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

int MidiEngine::thruSysExBlock(const MidiHeader* header, int device, int flags) {
  if (header == nullptr || (header->data == nullptr && header->bytesRecorded > 0)) {
    log(LogLevel::Warning, "quoralThruSysXBlock: no block");
    return MMSYSERR_INVALPARAM;
  }
  if (flags != kMidiSysExThruFlagsA && flags != kMidiSysExThruFlagsB &&
      flags != kMidiSysExThruFlagsC) {
    log(LogLevel::Warning, "quoralThruSysXBlock: flags 0x%X not known", flags);
    return MMSYSERR_INVALFLAG;
  }
  std::shared_ptr<Port> open;
  if (int result = checkDevice("quoralThruSysXBlock", device, open)) return result;
  if (header->bytesRecorded == 0) return MMSYSERR_NOERROR;
  return open->out->sendBytes(reinterpret_cast<const uint8_t*>(header->data), header->bytesRecorded)
             ? MMSYSERR_NOERROR
             : MMSYSERR_ERROR;
}

int MidiEngine::lockController(int device, int channel, int controller) {
  if (channel < 0 || channel > 15 || controller < 0 || controller > 127) {
    log(LogLevel::Warning, "quoralControllerSperre: channel %d, controller %d out of range",
        channel, controller);
    return MMSYSERR_INVALPARAM;
  }
  std::shared_ptr<Port> open;
  if (int result = checkDevice("quoralControllerSperre", device, open)) return result;
  open->locks[channel * 128 + controller].store(positionMs() + 1, std::memory_order_relaxed);
  return MMSYSERR_NOERROR;
}

void MidiEngine::setControllerTimeout(uint32_t ms) { controllerTimeout_.store(ms); }

int MidiEngine::startJob(int count, int flags, const MidiEngineEvent* events, int device) {
  if (count < 0 || count > 1024 || (events == nullptr && count > 0) || flags != 0) {
    log(LogLevel::Warning, "startMidiJob: %d events, flags 0x%X refused", count, flags);
    return MMSYSERR_INVALPARAM;
  }
  std::shared_ptr<Port> open;
  if (int result = checkDevice("startMidiJob", device, open)) return result;
  scheduler_.addJob(0, events, static_cast<size_t>(count), static_cast<uint8_t>(device));
  return MMSYSERR_NOERROR;
}

void MidiEngine::flushAllJobs() { scheduler_.flush(); }

void MidiEngine::resetSynch() { timerStart_.store(clock_()); }

int MidiEngine::startTimer(const MidiTimerParam* param) {
  if (param == nullptr || param->periodMs < 1) {
    log(LogLevel::Warning, "startMidiTimer: no timer parameters or a period below 1 ms");
    return MMSYSERR_INVALPARAM;
  }
  if (timerThread_ && !scheduler_.startThread([this] { return running_ ? positionMs() : 0; })) {
    return MMSYSERR_ERROR;
  }
  running_.store(true);
  return MMSYSERR_NOERROR;
}

void MidiEngine::stop() {
  running_.store(false);
  scheduler_.stopThread();
  scheduler_.flush();
}

uint32_t MidiEngine::positionMs() const { return clock_() - timerStart_.load(); }

size_t MidiEngine::pump() { return running_.load() ? scheduler_.playDue(positionMs()) : 0; }

// On the timer thread (or the pump()ing thread).
void MidiEngine::playScheduled(uint8_t device, const MidiEngineEvent& event) {
  std::shared_ptr<Port> open = port(device);
  if (!open) return;  // closed since the job was queued
  const uint32_t message = event.message;
  const uint8_t status = static_cast<uint8_t>(message);
  if (status == 0xF0) {
    // SysEx events name bodies of a list that plain jobs do not carry.
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if ((status & 0xF0) == 0xB0) {
    const uint32_t lock = open->locks[(status & 0x0F) * 128 + ((message >> 8) & 0x7F)].load(
        std::memory_order_relaxed);
    if (lock != 0 && positionMs() + 1 - lock < controllerTimeout_.load(std::memory_order_relaxed)) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
  open->out->sendShortMessage(message);
}

MidiEngine& midiEngine() {
  // Never destroyed: the timer thread may still run at program end.
  static MidiEngine* engine = new MidiEngine();
  return *engine;
}

int initMidiDevice(int device, int mode) { return midiEngine().initDevice(device, mode); }
int closeMidiDevice(int device, int mode) { return midiEngine().closeDevice(device, mode); }
int playEvent(const MidiEngineEvent* event, int device) {
  return midiEngine().playEvent(event, device);
}
int quoralThruSysXBlock(const MidiHeader* header, int device, int flags) {
  return midiEngine().thruSysExBlock(header, device, flags);
}
int quoralControllerSperre(int device, int channel, int controller) {
  return midiEngine().lockController(device, channel, controller);
}
void quoralSetControllerTimeout(int ms) {
  midiEngine().setControllerTimeout(ms > 0 ? static_cast<uint32_t>(ms) : 0);
}
int startMidiJob(int count, int flags, const MidiEngineEvent* events, int device) {
  return midiEngine().startJob(count, flags, events, device);
}
void flushAllJobs() { midiEngine().flushAllJobs(); }
void resetMidiSynch() { midiEngine().resetSynch(); }
int startMidiTimer(const MidiTimerParam* param) { return midiEngine().startTimer(param); }
void stopMidi() { midiEngine().stop(); }

}  // namespace plat
