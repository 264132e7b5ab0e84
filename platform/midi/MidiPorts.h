// MIDI ports: the input and output ends the platform functions (MidiIn.h) and
// the MIDI engine (MidiEngine.h) stand on, and the list of devices.
//
// Backends:
//  - the built-in loopback pair ("Corvadyne Loopback Out" -> "Corvadyne
//    Loopback In"): in-process, always present, needs no sound system. Bytes
//    sent to the output are parsed as a MIDI cable carries them (running
//    status, real-time bytes inside SysEx) and delivered to the open input.
//  - RtMidi over the ALSA sequencer and, when a JACK server runs, JACK (libjack
//    is told not to start a server). A backend that cannot start (no
//    /dev/snd/seq in a container) is logged once per scan and left out.
//
// Device ids: the backends' ports in scan order (ALSA, then JACK), then the
// loopback port, so hardware keeps the low ids. Ports are matched by name
// when they are opened, since backend port numbers move when devices come
// and go.
//
// Threads: the device list is scanned and ports are opened and closed on one
// thread at a time (the main thread). A listener is called on the backend's
// thread: RtMidi's input thread, or for the loopback the thread that sends.
// No exception leaves this layer; failures are logged and answered with
// false or null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// Receives what arrives at an input port. Called on the backend's thread,
// one call at a time per port. Implementations must not block for long and
// should not allocate; the data pointer is valid during the call only.
class MidiInListener {
 public:
  virtual ~MidiInListener() = default;
  // A complete short message, packed status | data1 << 8 | data2 << 16
  // (running status already resolved).
  virtual void midiShortMessage(uint32_t message) = 0;
  // A piece of a SysEx message: the first piece starts with 0xF0; `last`
  // is set on the piece that holds the closing 0xF7 (or ends an aborted
  // message). Real-time messages may arrive between pieces.
  virtual void midiSysExBytes(const uint8_t* data, size_t size, bool last) = 0;
};

class MidiInPort {
 public:
  virtual ~MidiInPort() = default;
  // Delivery starts with the call; after stopListening() returns, no call of
  // the listener runs or follows. Neither may be called from the listener.
  virtual bool listen(MidiInListener* listener) = 0;
  virtual void stopListening() = 0;
  virtual const std::string& name() const = 0;
};

class MidiOutPort {
 public:
  virtual ~MidiOutPort() = default;
  // Sends raw MIDI bytes (one or more messages, or a piece of SysEx).
  // Callable from any thread; calls are serialised by the port.
  virtual bool sendBytes(const uint8_t* data, size_t size) = 0;
  // Sends a packed short message; its length follows from the status byte.
  bool sendShortMessage(uint32_t message);
  virtual const std::string& name() const = 0;
};

// The number of bytes of a message with this status byte (1..3), 0 for a
// data byte, SysEx start or end.
int midiMessageLength(uint8_t status);

// Turns a byte stream into short messages and SysEx pieces, as a receiver
// on a MIDI cable does. Never allocates: SysEx is handed on in pieces of up
// to kSysExChunk bytes, and what has arrived of a SysEx message is handed
// on at the end of every feed().
class MidiByteParser {
 public:
  static constexpr size_t kSysExChunk = 256;
  void feed(const uint8_t* data, size_t size, MidiInListener& listener);
  void reset();

 private:
  void flushSysEx(MidiInListener& listener, bool last);

  uint8_t runningStatus_ = 0;
  uint8_t data_[2] = {};
  int have_ = 0;
  bool inSysEx_ = false;
  uint8_t sysEx_[kSysExChunk] = {};
  size_t sysExSize_ = 0;
};

enum class MidiBackend : uint32_t { Loopback = 0x1, Alsa = 0x2, Jack = 0x4 };
constexpr uint32_t kAllMidiBackends = 0x7;

struct MidiDeviceInfo {
  std::string name;
  MidiBackend backend = MidiBackend::Loopback;
};

extern const char* const kLoopbackInName;
extern const char* const kLoopbackOutName;

// The process-wide list of devices. Main thread only.
class MidiDeviceList {
 public:
  // Scans the given backends (a mask of MidiBackend bits; the loopback port
  // is always listed). Answers the number of backends that failed to start.
  int scan(uint32_t backends = kAllMidiBackends);
  const std::vector<MidiDeviceInfo>& inputs() const { return inputs_; }
  const std::vector<MidiDeviceInfo>& outputs() const { return outputs_; }
  bool scanned() const { return scanned_; }
  // Opens a listed device; null with a log line when it is gone or its
  // backend fails, or when the loopback input is already open.
  std::unique_ptr<MidiInPort> openInput(size_t id) const;
  std::unique_ptr<MidiOutPort> openOutput(size_t id) const;

 private:
  std::vector<MidiDeviceInfo> inputs_;
  std::vector<MidiDeviceInfo> outputs_;
  bool scanned_ = false;
};

// The list the platform functions use. midiDevices() answers it as it is
// (scan it to choose the backends); scannedMidiDevices() scans every backend
// first when nobody has scanned yet.
MidiDeviceList& midiDevices();
const MidiDeviceList& scannedMidiDevices();
// The ids of the named devices in midiDevices(), or -1.
int findMidiInDevice(const std::string& name);
int findMidiOutDevice(const std::string& name);

// An RtMidi virtual output port (ALSA sequencer) that other programs, and
// this layer's own inputs after a rescan, see under `name`. Null with a log
// line when the backend is not available.
std::unique_ptr<MidiOutPort> openVirtualMidiOutput(const std::string& name);

// The clock of MIDI time stamps, in ms. Defaults to plat::tickCountMs; tests
// install their own. Set it while no input is started.
using MidiClockFunction = uint32_t (*)();
void setMidiClock(MidiClockFunction clock);
uint32_t midiClockMs();

}  // namespace plat
