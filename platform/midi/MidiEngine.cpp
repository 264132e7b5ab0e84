#include "platform/midi/MidiEngine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/Log.h"

namespace plat {

namespace {
constexpr int kMaxEnginePorts = 255;
// Job events the engine holds at once: jobs of up to 1024 events come a
// block or two ahead of their time.
constexpr size_t kEngineQueuedEvents = 16384;
}

MidiEngine::MidiEngine(MidiClockFunction clock, bool timerThread)
    : clock_(clock != nullptr ? clock : &midiClockMs),
      timerThread_(timerThread),
      scheduler_(*this, kEngineQueuedEvents) {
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
  if (!active_.load()) {
    log(LogLevel::Warning, "initMidiDevice: the MIDI engine is deactivated");
    return MMSYSERR_NOTENABLED;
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

int MidiEngine::deviceUsers(int device) const {
  std::lock_guard lock(portsMutex_);
  if (device < 0 || static_cast<size_t>(device) >= ports_.size()) return 0;
  const std::shared_ptr<Port>& slot = ports_[static_cast<size_t>(device)];
  return slot ? slot->users : 0;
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
  return startJobEx(count, flags, events, device, nullptr, 0);
}

int MidiEngine::startJobEx(int count, int flags, const MidiEngineEvent* events, int device,
                           const MidiSysExBody* bodies, int bodyCount) {
  if (count < 0 || count > 1024 || (events == nullptr && count > 0) || flags != 0 ||
      bodyCount < 0 || (bodies == nullptr && bodyCount > 0)) {
    log(LogLevel::Warning, "startMidiJobEx: %d events, %d bodies, flags 0x%X refused", count,
        bodyCount, flags);
    return MMSYSERR_INVALPARAM;
  }
  std::shared_ptr<Port> open;
  if (int result = checkDevice(bodies ? "startMidiJobEx" : "startMidiJob", device, open))
    return result;
  // Events marked "now" play at once; the others are queued in their order.
  // A "now" event that could not be sent makes the answer an error; the
  // rest of the job still goes out.
  int answer = MMSYSERR_NOERROR;
  int first = 0;
  for (int i = 0; i <= count; ++i) {
    if (i < count && events[i].milliseconds != kMidiEventNowMs) continue;
    // A queue too full for the whole job is an error (the rest is dropped).
    if (i > first && !scheduler_.addJob(0, events + first, static_cast<size_t>(i - first),
                                        static_cast<uint8_t>(device), bodies,
                                        static_cast<size_t>(bodyCount)))
      answer = MMSYSERR_NOMEM;
    if (i < count && !playNow(*open, events[i], bodies, bodyCount)) answer = MMSYSERR_ERROR;
    first = i + 1;
  }
  return answer;
}

bool MidiEngine::playNow(Port& open, const MidiEngineEvent& event, const MidiSysExBody* bodies,
                         int bodyCount) {
  if ((event.message & 0xFF) != 0xF0) return open.out->sendShortMessage(event.message);
  const int32_t id = static_cast<int32_t>(event.message >> 8);
  for (int b = 0; b < bodyCount && bodies; ++b) {
    if (bodies[b].id == id && bodies[b].data && bodies[b].length > 0)
      return open.out->sendBytes(bodies[b].data, bodies[b].length);
  }
  dropped_.fetch_add(1, std::memory_order_relaxed);
  return false;  // a SysEx event without its body is not sent
}

void MidiEngine::flushAllJobs() { scheduler_.flush(); }

void MidiEngine::resetSynch() {
  timerStart_.store(clock_());
  shiftUs_.store(0);
  lastSyncAudioMs_.store(-1);
  syncLost_.store(false);
}

int MidiEngine::synch(uint32_t audioMs, int strength, int* correctionUs) {
  if (correctionUs != nullptr) *correctionUs = 0;
  if (!running_.load()) return -1;
  strength = strength < 0 ? 0 : strength > 100 ? 100 : strength;
  // The engine's position in microseconds, with the shift applied so far.
  const int64_t rawUs = int64_t{static_cast<uint32_t>(clock_() - timerStart_.load())} * 1000;
  const int64_t engineUs = rawUs + shiftUs_.load();
  const int64_t differenceUs = engineUs - int64_t{audioMs} * 1000;
  const int64_t previous = lastSyncAudioMs_.exchange(audioMs);
  if (differenceUs > int64_t{kMidiSyncLimitMs} * 1000 ||
      differenceUs < -int64_t{kMidiSyncLimitMs} * 1000) {
    // Logged once until sync is regained (the call comes from the render thread).
    if (!syncLost_.exchange(true))
      log(LogLevel::Warning, "MIDI engine sync lost: %lld us off the audio clock",
          static_cast<long long>(differenceUs));
    return -1;
  }
  syncLost_.store(false);
  const int64_t shift = -differenceUs * strength / 100;
  shiftUs_.fetch_add(shift);
  if (correctionUs != nullptr) *correctionUs = static_cast<int>(shift);
  const int64_t spanMs = previous >= 0 ? int64_t{audioMs} - previous : int64_t{audioMs};
  if (spanMs <= 0) return 0;
  return static_cast<int>(differenceUs * 100 / (spanMs * 1000));
}

void MidiEngine::setMetronomParam(const void* param, size_t size) {
  std::lock_guard lock(metronomMutex_);
  if (param == nullptr || size == 0) {
    metronomParam_.clear();
    metronom_.store(false);
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(param);
  metronomParam_.assign(bytes, bytes + size);
  metronom_.store(true);
}

void MidiEngine::stopMetronom() { metronom_.store(false); }

std::vector<uint8_t> MidiEngine::metronomParam() const {
  std::lock_guard lock(metronomMutex_);
  return metronomParam_;
}

void MidiEngine::activate(bool shared) {
  shared_.store(shared);
  active_.store(true);
}

void MidiEngine::deactivate() {
  active_.store(false);
  stop();
  stopMetronom();
  std::lock_guard lock(portsMutex_);
  // Sends in progress keep their own references; the ports close after them.
  for (auto& slot : ports_) slot.reset();
}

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

uint32_t MidiEngine::positionMs() const {
  const int64_t us = int64_t{static_cast<uint32_t>(clock_() - timerStart_.load())} * 1000 +
                     shiftUs_.load(std::memory_order_relaxed);
  if (us <= 0) return 0;
  return static_cast<uint32_t>(us / 1000);
}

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

void MidiEngine::playScheduledSysEx(uint8_t device, const MidiEngineEvent& event,
                                    const uint8_t* data, size_t size) {
  (void)event;
  std::shared_ptr<Port> open = port(device);
  if (!open || data == nullptr || size == 0) return;
  if (!open->out->sendBytes(data, size)) dropped_.fetch_add(1, std::memory_order_relaxed);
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
int startMidiJobEx(int count, int flags, const MidiEngineEvent* events, int device,
                   const MidiSysExBody* bodies, int bodyCount) {
  return midiEngine().startJobEx(count, flags, events, device, bodies, bodyCount);
}
int synchMidiEngine(uint32_t audioMs, int strength, int* correctionUs) {
  return midiEngine().synch(audioMs, strength, correctionUs);
}
void setMetronomParam(const void* param, size_t size) {
  midiEngine().setMetronomParam(param, size);
}
void stopMetronom() { midiEngine().stopMetronom(); }

void InitMidiEngine(int shared) {
  midiEngine().activate(shared != 0);
  scannedMidiDevices();
}

void DeactivateMidiEngine() { midiEngine().deactivate(); }

std::string programInstanceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base;
  if (runtime != nullptr && runtime[0] == '/') {
    base = runtime;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    base = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/corvadyne-" +
           std::to_string(getuid());
    mkdir(base.c_str(), 0700);
  }
  return base + "/corvadyne";
}

namespace {
// This process's lock: the descriptor stays open (and locked) until exit.
int gInstanceLock = -1;
std::mutex gInstanceMutex;
}  // namespace

int countProgramInstances() {
  std::lock_guard guard(gInstanceMutex);
  const std::string folder = programInstanceFolder();
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    log(LogLevel::Warning, "Instance folder %s cannot be made: %s", folder.c_str(),
        std::strerror(errno));
    return 1;
  }
  const std::string own = folder + "/instance-" + std::to_string(getpid()) + ".lock";
  if (gInstanceLock < 0) {
    gInstanceLock = open(own.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (gInstanceLock < 0 || flock(gInstanceLock, LOCK_EX | LOCK_NB) != 0) {
      log(LogLevel::Warning, "Instance lock %s cannot be taken: %s", own.c_str(),
          std::strerror(errno));
      if (gInstanceLock >= 0) close(gInstanceLock);
      gInstanceLock = -1;
      return 1;
    }
  }
  int count = 0;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 1;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind("instance-", 0) != 0 || name.size() < 5 ||
        name.compare(name.size() - 5, 5, ".lock") != 0)
      continue;
    const std::string path = folder + "/" + name;
    if (path == own) {
      ++count;
      continue;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      unlink(path.c_str());  // left over from an instance that ended
    } else {
      ++count;
    }
    close(fd);
  }
  closedir(dir);
  return count < 1 ? 1 : count;
}

}  // namespace plat
