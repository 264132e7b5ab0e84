#include "platform/midi/MidiPorts.h"

#include <RtMidi.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/base/Log.h"
#include "platform/base/Time.h"

namespace plat {

const char* const kLoopbackInName = "Corvadyne Loopback In";
const char* const kLoopbackOutName = "Corvadyne Loopback Out";

namespace {

constexpr const char* kClientName = "Corvadyne";

std::atomic<MidiClockFunction> gMidiClock{nullptr};

const char* backendName(MidiBackend backend) {
  switch (backend) {
    case MidiBackend::Loopback:
      return "loopback";
    case MidiBackend::Alsa:
      return "ALSA";
    case MidiBackend::Jack:
      return "JACK";
  }
  return "?";
}

RtMidi::Api rtApi(MidiBackend backend) {
  return backend == MidiBackend::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

// ---------------------------------------------------------------------------
// The loopback cable. Its mutex serialises the senders and guards the
// listener; delivery runs under it on the sending thread.

thread_local bool tDeliveringLoopback = false;

struct LoopbackCable {
  std::mutex mutex;
  MidiInListener* listener = nullptr;
  MidiByteParser parser;
  bool inputOpen = false;
};

LoopbackCable& cable() {
  static LoopbackCable instance;
  return instance;
}

class LoopbackInPort final : public MidiInPort {
 public:
  LoopbackInPort() : name_(kLoopbackInName) {}
  ~LoopbackInPort() override {
    stopListening();
    std::lock_guard lock(cable().mutex);
    cable().inputOpen = false;
  }
  bool listen(MidiInListener* listener) override {
    if (tDeliveringLoopback) {
      log(LogLevel::Error, "Loopback MIDI input started from its own listener; refused");
      return false;
    }
    std::lock_guard lock(cable().mutex);
    cable().parser.reset();
    cable().listener = listener;
    return true;
  }
  void stopListening() override {
    if (tDeliveringLoopback) {
      // This thread already holds the cable lock inside a delivery.
      cable().listener = nullptr;
      return;
    }
    std::lock_guard lock(cable().mutex);
    cable().listener = nullptr;
  }
  const std::string& name() const override { return name_; }

 private:
  std::string name_;
};

class LoopbackOutPort final : public MidiOutPort {
 public:
  LoopbackOutPort() : name_(kLoopbackOutName) {}
  bool sendBytes(const uint8_t* data, size_t size) override {
    if (data == nullptr && size > 0) return false;
    if (tDeliveringLoopback) {
      log(LogLevel::Warning, "Loopback MIDI output used from its own input's listener; dropped");
      return false;
    }
    std::lock_guard lock(cable().mutex);
    if (cable().listener == nullptr) return true;  // nothing plugged in
    tDeliveringLoopback = true;
    cable().parser.feed(data, size, *cable().listener);
    tDeliveringLoopback = false;
    return true;
  }
  const std::string& name() const override { return name_; }

 private:
  std::string name_;
};

// ---------------------------------------------------------------------------
// RtMidi. Its constructors throw RtMidiError; once an error callback is set,
// its calls report errors through it instead. Both are caught here.

void rtErrorCallback(RtMidiError::Type type, const std::string& text, void* user) {
  if (user != nullptr) *static_cast<bool*>(user) = true;
  log(type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING ? LogLevel::Warning
                                                                         : LogLevel::Error,
      "RtMidi: %s", text.c_str());
}

void preventJackServerStart() {
  // libjack starts a server on demand unless told not to.
  setenv("JACK_NO_START_SERVER", "1", 0);
}

class RtMidiInPort final : public MidiInPort {
 public:
  static std::unique_ptr<RtMidiInPort> create(MidiBackend backend, const std::string& name) {
    auto port = std::unique_ptr<RtMidiInPort>(new RtMidiInPort(backend, name));
    try {
      if (backend == MidiBackend::Jack) preventJackServerStart();
      port->in_ = std::make_unique<RtMidiIn>(rtApi(backend), kClientName);
      port->in_->setErrorCallback(rtErrorCallback, &port->failed_);
      if (port->findPort() < 0) {
        log(LogLevel::Warning, "MIDI input \"%s\" (%s) is gone", name.c_str(),
            backendName(backend));
        return nullptr;
      }
    } catch (const std::exception& error) {
      log(LogLevel::Error, "MIDI input \"%s\": %s", name.c_str(), error.what());
      return nullptr;
    }
    return port;
  }
  ~RtMidiInPort() override { stopListening(); }

  bool listen(MidiInListener* listener) override {
    stopListening();
    try {
      const int index = findPort();
      if (index < 0) {
        log(LogLevel::Warning, "MIDI input \"%s\" is gone", name_.c_str());
        return false;
      }
      failed_ = false;
      listener_ = listener;
      in_->ignoreTypes(false, false, false);
      in_->setCallback(&RtMidiInPort::onMessage, this);
      in_->openPort(static_cast<unsigned>(index), "Corvadyne In");
      if (failed_ || !in_->isPortOpen()) {
        in_->cancelCallback();
        log(LogLevel::Error, "MIDI input \"%s\" cannot be opened", name_.c_str());
        return false;
      }
    } catch (const std::exception& error) {
      log(LogLevel::Error, "MIDI input \"%s\": %s", name_.c_str(), error.what());
      return false;
    }
    return true;
  }

  void stopListening() override {
    try {
      // Closing joins RtMidi's input thread, so no callback follows.
      if (in_ && in_->isPortOpen()) in_->closePort();
      if (in_) in_->cancelCallback();
    } catch (const std::exception& error) {
      log(LogLevel::Error, "MIDI input \"%s\": %s", name_.c_str(), error.what());
    }
  }
  const std::string& name() const override { return name_; }

 private:
  RtMidiInPort(MidiBackend backend, std::string name) : backend_(backend), name_(std::move(name)) {}

  int findPort() {
    const unsigned count = in_->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      if (in_->getPortName(i) == name_) return static_cast<int>(i);
    }
    return -1;
  }

  // On RtMidi's input thread. RtMidi hands over whole messages, SysEx included.
  static void onMessage(double, std::vector<unsigned char>* message, void* user) {
    auto* self = static_cast<RtMidiInPort*>(user);
    if (message == nullptr || message->empty() || self->listener_ == nullptr) return;
    const std::vector<unsigned char>& bytes = *message;
    if (bytes[0] == 0xF0) {
      self->listener_->midiSysExBytes(bytes.data(), bytes.size(), true);
      return;
    }
    uint32_t packed = 0;
    for (size_t i = 0; i < bytes.size() && i < 3; ++i) packed |= uint32_t{bytes[i]} << (8 * i);
    self->listener_->midiShortMessage(packed);
  }

  MidiBackend backend_;
  std::string name_;
  std::unique_ptr<RtMidiIn> in_;
  MidiInListener* listener_ = nullptr;
  bool failed_ = false;
};

class RtMidiOutPort final : public MidiOutPort {
 public:
  // Opens the listed port `name`, or with `makeVirtual` a virtual port of
  // that name.
  static std::unique_ptr<RtMidiOutPort> create(MidiBackend backend, const std::string& name,
                                               bool makeVirtual) {
    auto port = std::unique_ptr<RtMidiOutPort>(new RtMidiOutPort(name));
    try {
      if (backend == MidiBackend::Jack) preventJackServerStart();
      port->out_ = std::make_unique<RtMidiOut>(rtApi(backend), kClientName);
      port->out_->setErrorCallback(rtErrorCallback, &port->failed_);
      if (makeVirtual) {
        port->out_->openVirtualPort(name);
      } else {
        const unsigned count = port->out_->getPortCount();
        unsigned index = count;
        for (unsigned i = 0; i < count; ++i) {
          if (port->out_->getPortName(i) == name) index = i;
        }
        if (index == count) {
          log(LogLevel::Warning, "MIDI output \"%s\" (%s) is gone", name.c_str(),
              backendName(backend));
          return nullptr;
        }
        port->out_->openPort(index, "Corvadyne Out");
      }
      if (port->failed_ || !port->out_->isPortOpen()) {
        log(LogLevel::Error, "MIDI output \"%s\" cannot be opened", name.c_str());
        return nullptr;
      }
    } catch (const std::exception& error) {
      log(LogLevel::Error, "MIDI output \"%s\": %s", name.c_str(), error.what());
      return nullptr;
    }
    port->sysEx_.reserve(4096);
    return port;
  }

  bool sendBytes(const uint8_t* data, size_t size) override {
    if (data == nullptr || size == 0) return false;
    std::lock_guard lock(mutex_);
    try {
      // The sequencer takes SysEx as whole messages only: pieces are
      // collected until the closing 0xF7.
      if (data[0] == 0xF0 || !sysEx_.empty()) {
        if (data[0] == 0xF0) sysEx_.clear();
        sysEx_.insert(sysEx_.end(), data, data + size);
        if (sysEx_.back() != 0xF7) return true;
        failed_ = false;
        out_->sendMessage(sysEx_.data(), sysEx_.size());
        sysEx_.clear();
        return !failed_;
      }
      failed_ = false;
      out_->sendMessage(data, size);
      return !failed_;
    } catch (const std::exception& error) {
      log(LogLevel::Error, "MIDI output \"%s\": %s", name_.c_str(), error.what());
      sysEx_.clear();
      return false;
    }
  }
  const std::string& name() const override { return name_; }

 private:
  explicit RtMidiOutPort(std::string name) : name_(std::move(name)) {}

  std::string name_;
  std::unique_ptr<RtMidiOut> out_;
  std::mutex mutex_;  // serialises senders of this port
  std::vector<unsigned char> sysEx_;
  bool failed_ = false;
};

// Lists one RtMidi backend's ports; false when it cannot start.
bool scanRtMidi(MidiBackend backend, std::vector<MidiDeviceInfo>& inputs,
                std::vector<MidiDeviceInfo>& outputs) {
  bool failed = false;
  try {
    if (backend == MidiBackend::Jack) preventJackServerStart();
    RtMidiIn in(rtApi(backend), kClientName);
    in.setErrorCallback(rtErrorCallback, &failed);
    std::vector<MidiDeviceInfo> newInputs;
    const unsigned inCount = in.getPortCount();
    for (unsigned i = 0; i < inCount && !failed; ++i)
      newInputs.push_back({in.getPortName(i), backend});
    RtMidiOut out(rtApi(backend), kClientName);
    out.setErrorCallback(rtErrorCallback, &failed);
    std::vector<MidiDeviceInfo> newOutputs;
    const unsigned outCount = failed ? 0 : out.getPortCount();
    for (unsigned i = 0; i < outCount && !failed; ++i) {
      newOutputs.push_back({out.getPortName(i), backend});
    }
    if (failed) {
      log(LogLevel::Warning, "MIDI backend %s is not available", backendName(backend));
      return false;
    }
    inputs.insert(inputs.end(), newInputs.begin(), newInputs.end());
    outputs.insert(outputs.end(), newOutputs.begin(), newOutputs.end());
    return true;
  } catch (const std::exception& error) {
    log(LogLevel::Warning, "MIDI backend %s is not available: %s", backendName(backend),
        error.what());
    return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

bool MidiOutPort::sendShortMessage(uint32_t message) {
  const uint8_t bytes[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                            static_cast<uint8_t>(message >> 16)};
  const int length = midiMessageLength(bytes[0]);
  if (length == 0) {
    log(LogLevel::Warning, "MIDI short message 0x%06X has no valid status; not sent", message);
    return false;
  }
  return sendBytes(bytes, static_cast<size_t>(length));
}

int midiMessageLength(uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xC0) return 3;
  if (status < 0xE0) return 2;
  if (status < 0xF0) return 3;
  switch (status) {
    case 0xF0:
    case 0xF7:
      return 0;
    case 0xF1:
    case 0xF3:
      return 2;
    case 0xF2:
      return 3;
    default:
      return 1;  // tune request, undefined system common, real-time
  }
}

void MidiByteParser::reset() {
  runningStatus_ = 0;
  have_ = 0;
  inSysEx_ = false;
  sysExSize_ = 0;
}

void MidiByteParser::flushSysEx(MidiInListener& listener, bool last) {
  if (sysExSize_ > 0 || last) listener.midiSysExBytes(sysEx_, sysExSize_, last);
  sysExSize_ = 0;
}

void MidiByteParser::feed(const uint8_t* data, size_t size, MidiInListener& listener) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = data[i];
    if (byte >= 0xF8) {  // real-time: passes through anything
      listener.midiShortMessage(byte);
      continue;
    }
    if (byte >= 0x80) {
      if (inSysEx_) {
        // 0xF7 ends the message; any other status aborts it.
        if (byte == 0xF7) sysEx_[sysExSize_++] = byte;
        flushSysEx(listener, true);
        inSysEx_ = false;
        if (byte == 0xF7) {
          runningStatus_ = 0;
          continue;
        }
      }
      have_ = 0;
      if (byte == 0xF0) {
        inSysEx_ = true;
        runningStatus_ = 0;
        sysEx_[sysExSize_++] = byte;
      } else if (byte == 0xF7) {
        runningStatus_ = 0;  // stray end of SysEx
      } else if (midiMessageLength(byte) == 1) {
        runningStatus_ = 0;
        listener.midiShortMessage(byte);
      } else {
        runningStatus_ = byte;
      }
      continue;
    }
    if (inSysEx_) {
      sysEx_[sysExSize_++] = byte;
      if (sysExSize_ == kSysExChunk) flushSysEx(listener, false);
      continue;
    }
    if (runningStatus_ == 0) continue;  // stray data byte
    data_[have_++] = byte;
    if (have_ + 1 < midiMessageLength(runningStatus_)) continue;
    uint32_t message = runningStatus_ | uint32_t{data_[0]} << 8;
    if (have_ == 2) message |= uint32_t{data_[1]} << 16;
    have_ = 0;
    // Running status holds for channel messages only.
    if (runningStatus_ >= 0xF0) runningStatus_ = 0;
    listener.midiShortMessage(message);
  }
  // What has arrived is handed on; the receiver does not wait for more.
  if (inSysEx_ && sysExSize_ > 0) flushSysEx(listener, false);
}

// ---------------------------------------------------------------------------

int MidiDeviceList::scan(uint32_t backends) {
  inputs_.clear();
  outputs_.clear();
  int failures = 0;
  for (MidiBackend backend : {MidiBackend::Alsa, MidiBackend::Jack}) {
    if ((backends & static_cast<uint32_t>(backend)) == 0) continue;
    if (!scanRtMidi(backend, inputs_, outputs_)) ++failures;
  }
  inputs_.push_back({kLoopbackInName, MidiBackend::Loopback});
  outputs_.push_back({kLoopbackOutName, MidiBackend::Loopback});
  scanned_ = true;
  return failures;
}

std::unique_ptr<MidiInPort> MidiDeviceList::openInput(size_t id) const {
  if (id >= inputs_.size()) return nullptr;
  const MidiDeviceInfo& info = inputs_[id];
  if (info.backend == MidiBackend::Loopback) {
    std::lock_guard lock(cable().mutex);
    if (cable().inputOpen) {
      log(LogLevel::Warning, "MIDI input \"%s\" is already open", info.name.c_str());
      return nullptr;
    }
    cable().inputOpen = true;
    return std::make_unique<LoopbackInPort>();
  }
  return RtMidiInPort::create(info.backend, info.name);
}

std::unique_ptr<MidiOutPort> MidiDeviceList::openOutput(size_t id) const {
  if (id >= outputs_.size()) return nullptr;
  const MidiDeviceInfo& info = outputs_[id];
  if (info.backend == MidiBackend::Loopback) return std::make_unique<LoopbackOutPort>();
  return RtMidiOutPort::create(info.backend, info.name, false);
}

MidiDeviceList& midiDevices() {
  static MidiDeviceList list;
  return list;
}

const MidiDeviceList& scannedMidiDevices() {
  MidiDeviceList& list = midiDevices();
  if (!list.scanned()) list.scan();
  return list;
}

int findMidiInDevice(const std::string& name) {
  const auto& inputs = scannedMidiDevices().inputs();
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

int findMidiOutDevice(const std::string& name) {
  const auto& outputs = scannedMidiDevices().outputs();
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

std::unique_ptr<MidiOutPort> openVirtualMidiOutput(const std::string& name) {
  return RtMidiOutPort::create(MidiBackend::Alsa, name, true);
}

void setMidiClock(MidiClockFunction clock) { gMidiClock.store(clock); }

uint32_t midiClockMs() {
  const MidiClockFunction clock = gMidiClock.load(std::memory_order_relaxed);
  return clock != nullptr ? clock() : tickCountMs();
}

}  // namespace plat
