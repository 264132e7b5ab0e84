// Operating-system and keyboard queries.
//
// The Windows version tests look at a version record filled once; on Linux
// it describes no Windows system (all zero), so every version test answers
// no. OperatingSystemReportText() names the running system for reports. The
// Match* functions apply a test to a given record.
//
// The keyboard and foreground queries read the key-state tracker
// (core/KeyState.h). Any thread.
#pragma once

#include <cstdint>
#include <string>

// The platform's version record: major, minor, build number, platform id and
// the service-pack text.
struct OsVersionRecord {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint32_t platformId = 0;  // kPlatform9x or kPlatformNt on Windows
  char servicePack[128] = {};
};
constexpr uint32_t kPlatform9x = 1;
constexpr uint32_t kPlatformNt = 2;

// The running system's record, filled on first use and never refreshed.
const OsVersionRecord& OsVersion();

// "Linux 6.1.0-18-amd64 x86_64" (uname: system, release, machine).
std::string OperatingSystemReportText();

int IsVistaOrLater();
int IsWow64();  // a 32-bit program on a 64-bit Windows: never here
int IsNT5OrLater();
// The output receives the service-pack number (the last character of the
// service-pack text when it contains "Service"), else 0.
int IsWindowsXPOtherBuild(short* servicePack);
int IsWindowsXP(short* servicePack);
int IsWindows2000(short* servicePack);
int IsWindowsNT4(short* servicePack);
int IsWindowsNT351(short* servicePack);
int IsWindowsMe();
int IsWindows98SE();
int IsWindows98();
// The output receives the last character of the service-pack text.
int IsWindows95(char* release);

int MatchVistaOrLater(const OsVersionRecord& v);
int MatchNT5OrLater(const OsVersionRecord& v);
int MatchWindowsXPOtherBuild(const OsVersionRecord& v, short* servicePack);
int MatchWindowsXP(const OsVersionRecord& v, short* servicePack);
int MatchWindows2000(const OsVersionRecord& v, short* servicePack);
int MatchWindowsNT4(const OsVersionRecord& v, short* servicePack);
int MatchWindowsNT351(const OsVersionRecord& v, short* servicePack);
int MatchWindowsMe(const OsVersionRecord& v);
int MatchWindows98SE(const OsVersionRecord& v);
int MatchWindows98(const OsVersionRecord& v);
int MatchWindows95(const OsVersionRecord& v, char* release);

// 1 when the program is in the foreground (the flag the GUI tier sets).
int IsAppInForeground();
// In the foreground with Escape held or pressed since the last query: waits
// until it is released and answers 1; otherwise 0.
int WasEscapePressed();
// Non-zero while Alt is held.
int IsAltDown();

// The numeric setting 130 that names the hot-key modifier; installed by the
// settings, 0 (never) while none is installed.
using NumericSettingQuery = int (*)(int id);
void SetNumericSettingQuery(NumericSettingQuery query);
// By setting 130: negative or 255 means Ctrl and Alt held together, a value
// above 0 a virtual-key code that must be held, 0 never.
int IsHotkeyModifierDown();
