// The lock options (what may not happen to an object the user has locked)
// and the CD pause settings of virtual projects.
//
// The lock options are bits of the main settings "Flags", "Flags4" and
// "Flags8" (section "Factors"); the object edits test them through
// LockForbids. LockOptionsPage is the state of the system options page
// "Einstellungen für das Festsetzen von Objekten" (CLockOptions): the
// switches it shows, read from the settings, and what OK writes back. The
// page window, the options frame that runs it and the time-value dialog
// belong to the GUI tier, which installs LockOptionsHooks at start-up;
// without them no window exists, so the commands leave every setting as it
// is.
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// "Flags" bits: locked objects may not be moved, change volume, change
// fades, change length.
constexpr uint32_t kLockNoMove = 0x8000;
constexpr uint32_t kLockNoVolume = 0x10000;
constexpr uint32_t kLockNoFades = 0x20000;
constexpr uint32_t kLockNoLength = 0x40000;
// "Flags8": a move ignores locked objects without asking.
constexpr uint32_t kFlags8IgnoreLocked = 0x80;

// The CD start pause is at most 40 seconds at 44100 Hz.
constexpr int32_t kMaxStartPauseSamples = 1764000;

// Whether `object` is locked and the lock option `lockBit` of "Flags" is on.
bool LockForbids(const PlayListEntry* object, uint32_t lockBit);

enum class LockSetting { Flags, Flags4, Flags8 };

struct LockOptionSwitch {
  int control;
  LockSetting setting;
  uint32_t bit;
  bool inverted;  // ticked when the bit is clear
};
constexpr int kLockOptionSwitchCount = 9;
extern const LockOptionSwitch kLockOptionSwitches[kLockOptionSwitchCount];

struct LockOptionsPage {
  static constexpr int kDialogId = 170;
  static constexpr int kPageId = 33061;
  // Ticked state per switch of kLockOptionSwitches.
  bool ticked[kLockOptionSwitchCount] = {};
  // Whether the dialog holds the switch's control; dialog 170 holds only
  // the first four, so the optional switches keep their bits.
  bool present[kLockOptionSwitchCount] = {true, true, true, true};

  // The switches from the settings.
  void Load();
  // OK: every present switch back to its bit.
  void Apply() const;
};

struct LockOptionsHooks {
  // Runs the page through the system options frame, saving its placement
  // under "System"; kIdOk (core/UiHook.h) when the user left it with OK.
  int (*runLockOptionsPage)(LockOptionsPage& page) = nullptr;
  // Continues the system options with the page the user chose last.
  void (*showSystemOptionsPage)() = nullptr;
  // The time-value dialog (CUniTimeInput): edits `value` (samples) with the
  // title text id, time unit and mode (1: one value); 1 on OK, 0 cancelled.
  int (*uniTimeInput)(ProjektInfo* project, int64_t* value, int titleId, int timeUnit,
                      int mode) = nullptr;
};
LockOptionsHooks& lockOptionsHooks();

// Command 762 of the system options: the lock options page; 1 when OK
// stored the switches.
int EditLockOptions();

// Command 33159 "Pause-Zeit einstellen...": "CDPauseInSamples".
void SetCdPauseTime(ProjektInfo* project);
// Command 33174 "Start-Pause-Zeit einstellen": a warning, then
// "StartPauseSamples" limited to 0 ... kMaxStartPauseSamples.
void SetCdStartPause(ProjektInfo* project);
// The value entered in the time-value dialog, or `start` when cancelled
// (or without the dialog).
int64_t AskTimeValue(ProjektInfo* project, int64_t start, int titleId);
// Command 33635 "Zeitvorlauf für Indizes an Objektkanten":
// "CDAutoTimeOffset".
void SetCdIndexOffset(ProjektInfo* project);
