// The scrub state record: one global instance that the key handling of the
// application, the arranger's mouse handlers and the playback follower
// share. Holds the fields those callers set today (the scrub engine itself,
// its styles and controller laws, reads them when it lands).
//
// Main thread only.
#pragma once

#include <cstdint>

struct ProjektInfo;

struct ScrubState {
  int32_t active = 0;  // scrub mode on (ScrubSetMode)
  int32_t style = 0;   // 0..8
  int32_t source = 0;
  int32_t keyScrub = 0;    // the arrow keys drive the speed (key-running flag)
  int64_t position = 0;    // the scrub position (1: from the play position)
  int32_t startFlag1 = 0;  // the scrub engine's two start flags
  int32_t startFlag2 = 0;
  // On key-up of the scrub keys, the cursor follows the heard position.
  int32_t positionResetOnCursorKeyUp = 1;
};

// Fills the record with its defaults; returns 0.
int ScrubInitDefaults();
// The record while scrubbing is active or with force, else null.
ScrubState* GetScrubState(int force);
// Sets the active word.
void ScrubSetMode(int mode);
// Changes the mode of an active scrub (the style it runs in).
void ScrubSwitchMode(ProjektInfo* project, int mode);
