// The program state word: one 32-bit word of flags that several subsystems
// read and set. Bits 24 to 29 belong to the message boxes and requesters:
// quiet mode is set by callers around unattended work; the showing and
// constructing bits are set by the requesters themselves.
//
// Any thread may read or change bits; every change is one atomic operation
// on the word, so bits of other owners are never lost.
#pragma once

#include <cstdint>

constexpr uint32_t kStateBoxShowing = 1u << 24;             // a message box is showing
constexpr uint32_t kStateRequesterShowing = 1u << 25;       // a two-button requester is showing
constexpr uint32_t kStateRequesterConstructing = 1u << 26;  // a three- or four-button one is built
constexpr uint32_t kStateQuiet = 1u << 29;                  // show no message box or requester

uint32_t GetProgramStateWord();
// Each returns the word as it was before the change.
uint32_t SetProgramStateBits(uint32_t bits);
uint32_t ClearProgramStateBits(uint32_t bits);

// The program option word, owned by the application shell like the state
// word; bit 26 asks that files carrying the read-only attribute stay
// untouched instead of being made writable.
constexpr uint32_t kOptionRespectWriteProtection = 1u << 26;

uint32_t GetProgramOptionWord();
uint32_t SetProgramOptionBits(uint32_t bits);
uint32_t ClearProgramOptionBits(uint32_t bits);
inline bool RespectsWriteProtection() {
  return (GetProgramOptionWord() & kOptionRespectWriteProtection) != 0;
}

// The second mode word (held at run time, never stored): 4 new projects on
// disk, 0x40 ask before a long operation is aborted, 0x2000 keep the
// recent-file entry. Any thread, one atomic operation per change.
constexpr uint32_t kMode2NewProjectsOnDisk = 0x4, kMode2AskBeforeAbort = 0x40,
                   kMode2KeepRecentFileEntry = 0x2000;
uint32_t GetModeFlags2();
uint32_t SetModeFlags2Bits(uint32_t bits);
uint32_t ClearModeFlags2Bits(uint32_t bits);

inline bool IsQuietMode() { return (GetProgramStateWord() & kStateQuiet) != 0; }

// Sets bits for the lifetime of the object and then restores the ones that
// were clear before, so nested scopes (a box shown while another one is up)
// do not clear a bit the outer scope still needs.
class ProgramStateScope {
 public:
  explicit ProgramStateScope(uint32_t bits) : bits_(bits & ~SetProgramStateBits(bits)) {}
  ~ProgramStateScope() {
    if (bits_) ClearProgramStateBits(bits_);
  }
  ProgramStateScope(const ProgramStateScope&) = delete;
  ProgramStateScope& operator=(const ProgramStateScope&) = delete;

 private:
  uint32_t bits_;  // the bits this scope set
};
