// The playback thread and the feeding of device buffers.
//
// A device hands every played buffer to WomDone_Corva35Callback (on the
// device's notification thread, never the audio callback): it only appends
// the buffer to the done queue (128 entries, one critical section) and wakes
// the playback thread. The thread runs WomDoneKernel for each entry: engine
// clock, end of the run, Escape, the refill through SendOneBuffer and the
// status texts. Buffers of previews (play modes other than 1), and buffers
// that come while the thread does not exist, go to the main thread as frame
// message 957, which DispatchFrameMessages hands to the same kernel.
//
// The playback thread allocates nothing and posts, never shows: status
// texts, message boxes and the stop command reach the main thread through
// the frame message queue (fixed size, drained by DispatchFrameMessages on
// the main frame's heartbeat).
#pragma once

#include <atomic>
#include <cstdint>

#include "DSP/EngineCounters.h"
#include "platform/audio/WaveApi.h"

struct PlayUnit;
struct ProjektInfo;

constexpr uint32_t kMsgWomDone = 957;
constexpr uint32_t kMsgStatusText = 1144;
constexpr uint32_t kCmdStopPlayback = 33965;
constexpr uint32_t kMsgEngineMessageBox = 0x7101;  // a message box for the main thread

// The engine clock: the device position of the clock master at its last
// buffer, its time in ms and the time stamp of that moment. Any thread.
struct EngineClockState {
  std::atomic<int32_t> rate{44100};
  std::atomic<int64_t> position{0};
  std::atomic<double> ms{0.0};
  std::atomic<uint32_t> stamp{0};
  std::atomic<int64_t> lastPosition{-1};
  std::atomic<int64_t> renderClock{0};  // frames rendered by the clock master
};
extern EngineClockState EngineClock;
// Clears the clock for a new run at `rate`, time stamp now.
void ResetEngineClock(int rate);

// The averaged DSP load in percent (-1 none yet) is PlaybackLoad
// (DSP/EngineCounters.h), which the display throttles of the DSP code read.

// Creates the events and the thread once; 1, or 0 when that failed.
int StartPlaybackThread();
bool OnPlaybackThread();
// Waits until the playback thread waits for work (true) or ms passed
// (false); true at once on the playback thread itself.
bool WaitPlaybackThreadIdle(uint32_t ms);

// The device's notification thread: queue for the playback thread, or post
// to the main thread. Never blocks beyond the queue's critical section.
void WomDone_Corva35Callback(plat::HWAVEOUT handle, plat::WAVEHDR* header, int noWake);
// Signals the playback thread's work event: the driver's buffer switch
// calls it once at its end for the buffers it queued with noWake.
void WakePlaybackThread();
// The work for one finished buffer. Playback thread or main thread.
void WomDoneKernel(plat::HWAVEOUT handle, plat::WAVEHDR* header);
// Fills the buffer of `header` by the unit's play mode and queues it at the
// device: 1 queued (or nothing to do), 0 failed.
int SendOneBuffer(plat::WAVEHDR* header, int first);
// Main thread: runs the pending messages 957 (used while waiting for units).
void PumpPlaybackMessages();

// The frame message queue. Any thread; false (nothing queued) when full.
bool PostFrameMessage(uint32_t message, uintptr_t wParam, intptr_t lParam,
                      const char* text = nullptr);
// Posts message 1144 with a status text; the pane is the low word of kind.
bool PostEngineStatusText(const char* text, uint32_t kind);
// Main thread: runs every queued message (957: WomDoneKernel, 1144: the
// status text, 33965: StopPlayback, message boxes: shown). Returns how many.
int DispatchFrameMessages();

// Appends a line to the program log.
void WriteEngineLog(const char* text);

// The last status texts per pane (what the main frame's status bar shows).
// Main thread.
const char* LastEngineStatusText(int pane);
void RememberStatusText(const char* text, int pane);
// A new run may show the send failure box again.
void ResetSendErrorMark();
