// Test fixtures that run on the audio threads (output captures, recording
// shells, hooks that start helper threads) keep their own locks and vectors.
// In the real-time sanitizer's tree the check skips such a fixture's body;
// the program's own code around it stays checked.
#pragma once

#if defined(CORVADYNE_RTSAN) && defined(__clang__)
#include <sanitizer/rtsan_interface.h>
#define TESTKIT_FIXTURE_ON_AUDIO_THREAD() __rtsan::ScopedDisabler testkitFixtureUnchecked
#else
#define TESTKIT_FIXTURE_ON_AUDIO_THREAD() static_cast<void>(0)
#endif
