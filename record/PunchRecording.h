// Punch recording into an arrangement (VIP record mode, recording along
// with playback): per buffer and take target the punch decision says
// whether the buffer belongs to the take. The take runs from the punch-in
// to the punch-out (or the edit range end); a punch-in inside a buffer
// writes the whole buffer and marks the take from exactly that frame
// (ru_TakeFrom), so the take's object starts on the punch-in frame.
//
// Loop recording: with an edit range, a take that reaches the range end
// ends there and the record position wraps back to the range start inside
// the same buffer, where the next pass's take starts on the frame after
// the last one's end. Every finished take is kept with its file range, its
// arrangement position and the next "Take" number, so the stop can make
// one object per pass (a later pass replacing an earlier one on the track)
// and a numbered take range for each.
//
// While a take runs its live take object (record/LiveTakeObjects.h) is
// brought up to date at most every 300 ms; the take's end gives it its
// whole length.
//
// The window is the global punch range, or in punch marker mode the "PI"
// and "PO" markers (without a "PI" nothing is written).
//
// Called from the recording's buffer processing (main thread, through
// recordEngineHooks().updatePunchState).
#pragma once

#include <cstdint>
#include <vector>

struct InputDeviceEntry;
struct ProjektInfo;

// Punch flags of a target (InputDeviceEntry::PunchTarget::flags).
constexpr uint32_t kPunchRecord = 0x4000;
constexpr uint32_t kPunchBufferMarks = 0x18000;
constexpr uint32_t kPunchOutside = 0x20000;
constexpr uint32_t kPunchBusy = 0x40000;
constexpr uint32_t kPunchForceIn = 0x80000;
constexpr uint32_t kPunchForceOut = 0x100000;

// Punch states.
constexpr int kPunchIdle = 1;
constexpr int kPunchTakeRunning = 2;
constexpr int kPunchTakeFinished = 4;

// 1: this buffer of `frames` is not written to target k; 0: it is.
// first: the first target asked; otherOff: the other target is off.
int UpdatePunchState(InputDeviceEntry* unit, int64_t frames, int k, int first, int otherOff);

// The edit range into the unit's left and right (an empty range: the
// project end plus one second of samples).
void GetRecordRange(ProjektInfo* project, InputDeviceEntry* unit);

// The unit's edit range (GetRecordRange) and the punch window of a
// buffer: the global punch range, or in punch marker mode the "PI" and
// "PO" markers (-1 for a missing one; a "PI" is the unit's record start).
void GetPunchWindow(ProjektInfo* project, InputDeviceEntry* unit, int64_t* punchIn,
                    int64_t* punchOut);

// Whether the VIP track of target k is record-armed.
int IsTargetTrackArmed(InputDeviceEntry* unit, int k);

// A finished take of a target: its frames [from, to) in the take file, its
// position in the arrangement and its take number.
struct PunchTake {
  int64_t from = 0, to = 0, start = 0;
  int32_t number = 0;
  int32_t objectId = 0;  // its live take object (0: none was made)
};

// Ends the take of target k: its range ends at the punch-out. A take that
// holds frames is kept with the next take number: one above the highest
// "Take" number of the arrangement (and the projects its objects play)
// and of the takes before it in this recording.
void FinishTake(InputDeviceEntry* unit, int k);

// The takes target k finished since the record start, in order.
const std::vector<PunchTake>& GetPunchTakes(const InputDeviceEntry* unit, int k);

// After the last punch-out of a pass (code 96) or its range end (40): one
// undo step "Erzeuge Punch In/Out  Objekt" (text 578) for the project and
// its project event 25.
void NotifyPunchFinished(InputDeviceEntry* unit, int code);

// Every target of the unit back to idle, its finished takes forgotten
// (the record start).
void ResetPunchState(InputDeviceEntry* unit);

// Live input mode (playing the arrangement passes the inputs through the
// engine): every buffer of a unit recording into a project is copied into
// the unit's copy ring (ru_Copy, ru_CopyPos wrapping at the buffer count,
// at most the copies the unit holds); the playback of the record-armed
// tracks reads them in order (ru_CopyReadPos, ru_LiveBuffer). Nothing is
// written to a take unless the record state word is exactly 32. 1 when
// the buffer was copied.
int KeepLiveInputCopy(InputDeviceEntry* unit, const uint8_t* data, int bytes);
// The next copy the playback has not read (also in ru_LiveBuffer), or null
// when it has read them all.
const uint8_t* NextLiveInputCopy(InputDeviceEntry* unit);

// Installs UpdatePunchState as recordEngineHooks().updatePunchState.
void InstallPunchRecordingHooks();
