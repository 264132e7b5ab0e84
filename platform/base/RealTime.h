// Marks the entry points of the audio and MIDI device threads. In the
// real-time sanitizer's tree (scripts/rtsan.sh, CORVADYNE_RTSAN) a marked
// function is checked while it runs: an allocation, a lock that may block or
// a blocking system call anywhere below it is reported. Elsewhere the mark
// is empty. It stands after the parameter list of the definition:
//   int RenderUnitBuffer(...) CORVADYNE_NONBLOCKING { ... }
#pragma once

#if defined(CORVADYNE_RTSAN) && defined(__clang__)
#define CORVADYNE_NONBLOCKING [[clang::nonblocking]]
#else
#define CORVADYNE_NONBLOCKING
#endif
