// The application's key-state tracker and foreground flag.
//
// The GUI tier feeds every key-down and key-up it receives (as virtual-key
// codes) and tells whether the program is in the foreground; engine-tier
// code reads the state from any thread. Reads and updates are atomic and
// never block, so the playback thread may read too.
//
// Keys are known only while the program receives keyboard input: when it
// leaves the foreground every key counts as released (the key-up would
// never arrive otherwise).
#pragma once

#include <cstdint>

// Virtual-key codes used by the engine tier.
constexpr int kVkReturn = 0x0D;
constexpr int kVkShift = 0x10;
constexpr int kVkControl = 0x11;
constexpr int kVkMenu = 0x12;  // Alt
constexpr int kVkEscape = 0x1B;
constexpr int kVkSpace = 0x20;

// Fed by the GUI tier. Codes outside 1..255 are ignored.
void KeyStateKeyDown(int vk);
void KeyStateKeyUp(int vk);
// Every key released, nothing pressed since the last query.
void KeyStateReset();

// True while the key is held.
bool IsKeyDown(int vk);

// Bit 0x8000 while the key is held, bit 1 when it was pressed since the last
// call of this function for that key (the call clears that mark).
int16_t AsyncKeyState(int vk);

// Set by the GUI tier when the program gains or loses the foreground
// (initially false: no window of the program is in front).
void SetAppForegroundFlag(bool inForeground);
bool AppForegroundFlag();

// Waits while the key is held; on the main thread the shell delivers input
// events (ShellHook::ProcessInputEvents) between looks. Gives up after about
// `maxMs` with a log line, so a lost key-up cannot hang the caller. Answers
// whether the key was released.
bool WaitForKeyRelease(int vk, uint32_t maxMs = 10000);
