// The key double-tap and sequence detector of the mixer's key handling.
//
// The trigger key is numeric setting 91 ("MultiTapSequenceKey"). Each
// key-down of it within 1500 ms of the previous one counts up; any other key
// or a longer pause starts over. A key-down reports a code with the count in
// the top four bits and the key below; the trigger key pressed three times
// and then 'I' reports kKeySequenceAdmin. With setting 91 at 0 every call
// returns 0. Key-ups only refresh the time stamp of a running sequence.
//
// Main thread only (the state lives in the caller's two words).
#pragma once

#include <cstdint>

constexpr unsigned kKeySequenceAdmin = 0x94128477u;
constexpr unsigned kKeySequenceWindowMs = 1500;

unsigned TrackKeySequence(unsigned message, unsigned key, intptr_t lParam, unsigned* state,
                          unsigned* time, unsigned now);
