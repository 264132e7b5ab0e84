// The MIDI engine: output ports, immediate short messages and SysEx blocks,
// controller locks and timed jobs on the engine's millisecond timer.
//
// The engine opens midiDevices() outputs by id, as often as callers ask
// (each init counts one user; the port closes with its last user). Jobs
// count from the timer's start (resetMidiSynch); the timer thread plays
// them in time order through the MidiJobScheduler.
//
// Controller locks: quoralControllerSperre(port, channel, controller) keeps
// the job events of that controller on that port from playing until the
// lock is older than the controller timeout (200 ms unless set), so that a
// controller moved by hand is not fought by playback. Immediate sends
// (playEvent, SysEx blocks) are never held back: they carry the hand's moves.
//
// Results: 0 for success, else an MMSYSERR_* code of MidiCodes.h, with a
// log line. Ports are opened and closed on the main thread; sends, locks
// and jobs may come from any thread. Nothing here throws.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/midi/MidiCodes.h"
#include "platform/midi/MidiEngineEvent.h"
#include "platform/midi/MidiJobScheduler.h"
#include "platform/midi/MidiPorts.h"

namespace plat {

// The engine timer's start parameters; any values with a period of at least
// 1 ms start the 1 ms timer.
struct MidiTimerParam {
  int32_t rate = 1000;
  int16_t resolution = 1000;
  int16_t periodMs = 1;
};
static_assert(sizeof(MidiTimerParam) == 8);

constexpr int kMidiSysExThruFlagsA = 0x1000;
constexpr int kMidiSysExThruFlagsB = 0x2000;
constexpr int kMidiSysExThruFlagsC = 0x3000;
constexpr uint32_t kDefaultControllerTimeoutMs = 200;

class MidiEngine : private MidiEventSink {
 public:
  // `clock` gives ms (midiClockMs when null). Without the timer thread
  // nothing plays jobs but pump(): tests drive the engine that way.
  explicit MidiEngine(MidiClockFunction clock = nullptr, bool timerThread = true);
  ~MidiEngine() override;

  int initDevice(int device, int mode);
  int closeDevice(int device, int mode);
  int playEvent(const MidiEngineEvent* event, int device);
  int thruSysExBlock(const MidiHeader* header, int device, int flags);
  int lockController(int device, int channel, int controller);
  void setControllerTimeout(uint32_t ms);
  int startJob(int count, int flags, const MidiEngineEvent* events, int device);
  void flushAllJobs();

  void resetSynch();
  int startTimer(const MidiTimerParam* param);
  void stop();
  bool timerRunning() const { return running_.load(); }
  // Ms since the last resetSynch().
  uint32_t positionMs() const;
  // Plays the jobs due at the current position (what the timer thread does
  // every ms); nothing while the timer is stopped. Answers how many.
  size_t pump();

  // Job events dropped by controller locks or for want of a SysEx list.
  uint64_t droppedEvents() const { return dropped_.load(); }

 private:
  struct Port {
    std::unique_ptr<MidiOutPort> out;
    int users = 0;
    // Per channel and controller: the position + 1 of the last lock, 0 = none.
    std::atomic<uint32_t> locks[16 * 128] = {};
  };

  void playScheduled(uint8_t port, const MidiEngineEvent& event) override;
  std::shared_ptr<Port> port(int device) const;
  int checkDevice(const char* function, int device, std::shared_ptr<Port>& out) const;

  MidiClockFunction clock_;
  bool timerThread_;
  mutable std::mutex portsMutex_;  // guards ports_ (the table, not the sends)
  std::vector<std::shared_ptr<Port>> ports_;
  std::atomic<uint32_t> timerStart_{0};
  std::atomic<bool> running_{false};
  std::atomic<uint32_t> controllerTimeout_{kDefaultControllerTimeoutMs};
  std::atomic<uint64_t> dropped_{0};
  MidiJobScheduler scheduler_;
};

// The process-wide engine (real clock, timer thread).
MidiEngine& midiEngine();

// The engine's calls, on midiEngine().
int initMidiDevice(int device, int mode);
int closeMidiDevice(int device, int mode);
int playEvent(const MidiEngineEvent* event, int device);
int quoralThruSysXBlock(const MidiHeader* header, int device, int flags);
int quoralControllerSperre(int device, int channel, int controller);
void quoralSetControllerTimeout(int ms);
int startMidiJob(int count, int flags, const MidiEngineEvent* events, int device);
void flushAllJobs();
void resetMidiSynch();
int startMidiTimer(const MidiTimerParam* param);
void stopMidi();

}  // namespace plat
