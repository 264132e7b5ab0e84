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
// Audio sync: synchMidiEngine() compares the engine's position with the
// audio clock and moves the engine's clock toward it by `strength` percent
// of the difference per call, in microseconds (the position in ms stays
// whole). A difference beyond kMidiSyncLimitMs means sync is lost: the call
// answers -1 and leaves the clock alone.
//
// Results: 0 for success, else an MMSYSERR_* code of MidiCodes.h, with a
// log line. Ports are opened and closed on the main thread; sends, locks
// and jobs may come from any thread. Nothing here throws.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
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
constexpr int kMidiSyncLimitMs = 500;

class MidiEngine : private MidiEventSink {
 public:
  // `clock` gives ms (midiClockMs when null). Without the timer thread
  // nothing plays jobs but pump(): tests drive the engine that way.
  explicit MidiEngine(MidiClockFunction clock = nullptr, bool timerThread = true);
  ~MidiEngine() override;

  int initDevice(int device, int mode);
  int closeDevice(int device, int mode);
  // How many opens of `device` are not closed yet (0 when it is closed).
  int deviceUsers(int device) const;
  int playEvent(const MidiEngineEvent* event, int device);
  int thruSysExBlock(const MidiHeader* header, int device, int flags);
  int lockController(int device, int channel, int controller);
  void setControllerTimeout(uint32_t ms);
  int startJob(int count, int flags, const MidiEngineEvent* events, int device);
  // A job whose SysEx events (message 0xF0 | id << 8) play the bodies of
  // `bodies` with those ids at their times; the bodies are copied.
  int startJobEx(int count, int flags, const MidiEngineEvent* events, int device,
                 const MidiSysExBody* bodies, int bodyCount);
  void flushAllJobs();
  // Moves the clock toward audioMs by strength percent (0..100) of the
  // difference; *correctionUs (may be null) gets the shift applied, in
  // microseconds (negative: the engine was ahead). Answers the difference
  // as a signed percentage of the audio time since the previous call, or
  // -1 when the difference exceeds kMidiSyncLimitMs or the timer is stopped.
  int synch(uint32_t audioMs, int strength, int* correctionUs);

  // The metronome's parameters, kept as given for the click scheduler.
  void setMetronomParam(const void* param, size_t size);
  void stopMetronom();
  bool metronomRunning() const { return metronom_.load(); }
  std::vector<uint8_t> metronomParam() const;

  // The engine as a whole: deactivated, every port is closed, the timer
  // stops and initDevice answers MMSYSERR_NOTENABLED until activate().
  void activate(bool shared);
  void deactivate();
  bool active() const { return active_.load(); }
  bool shared() const { return shared_.load(); }

  void resetSynch();
  int startTimer(const MidiTimerParam* param);
  void stop();
  bool timerRunning() const { return running_.load(); }
  // Ms since the last resetSynch().
  uint32_t positionMs() const;
  // Plays the jobs due at the current position (what the timer thread does
  // every ms); nothing while the timer is stopped. Answers how many.
  size_t pump();

  // Job events dropped by controller locks, for want of a SysEx list or
  // because the job queue was full.
  uint64_t droppedEvents() const { return dropped_.load() + scheduler_.dropped(); }

 private:
  struct Port {
    std::unique_ptr<MidiOutPort> out;
    int users = 0;
    // Per channel and controller: the position + 1 of the last lock, 0 = none.
    std::atomic<uint32_t> locks[16 * 128] = {};
  };

  void playScheduled(uint8_t port, const MidiEngineEvent& event) override;
  void playScheduledSysEx(uint8_t port, const MidiEngineEvent& event, const uint8_t* data,
                          size_t size) override;
  std::shared_ptr<Port> port(int device) const;
  bool playNow(Port& open, const MidiEngineEvent& event, const MidiSysExBody* bodies,
               int bodyCount);
  int checkDevice(const char* function, int device, std::shared_ptr<Port>& out) const;

  MidiClockFunction clock_;
  bool timerThread_;
  mutable std::mutex portsMutex_;  // guards ports_ (the table, not the sends)
  std::vector<std::shared_ptr<Port>> ports_;
  std::atomic<uint32_t> timerStart_{0};
  // Sync: the clock's shift in microseconds and the audio ms of the last call.
  std::atomic<int64_t> shiftUs_{0};
  std::atomic<int64_t> lastSyncAudioMs_{-1};
  std::atomic<bool> syncLost_{false};
  std::atomic<bool> metronom_{false};
  mutable std::mutex metronomMutex_;
  std::vector<uint8_t> metronomParam_;
  std::atomic<bool> active_{true};
  std::atomic<bool> shared_{false};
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
int startMidiJobEx(int count, int flags, const MidiEngineEvent* events, int device,
                   const MidiSysExBody* bodies, int bodyCount);
int synchMidiEngine(uint32_t audioMs, int strength, int* correctionUs);
void setMetronomParam(const void* param, size_t size);
void stopMetronom();
// At start-up (and when the MIDI options are applied with the engine on):
// activates the engine and lists the devices when nobody has. `shared`: other
// instances of the program run (countProgramInstances() > 1).
void InitMidiEngine(int shared);
void DeactivateMidiEngine();

// The running instances of the program, counted through lock files in the
// user's runtime folder ($XDG_RUNTIME_DIR/corvadyne, else a folder of the
// user's under the temporary folder): the first call takes this process's
// lock, which it holds until exit; files whose lock nobody holds are left
// over from ended instances and removed. At least 1 once this process
// holds its lock; 1 when the folder cannot be used.
int countProgramInstances();
// The folder of the instance locks (tests point it elsewhere by setting
// XDG_RUNTIME_DIR before the first call).
std::string programInstanceFolder();

}  // namespace plat
