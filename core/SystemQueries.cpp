#include "core/SystemQueries.h"

#include <sys/utsname.h>

#include <atomic>
#include <cstring>
#include <string_view>

#include "core/KeyState.h"
#include "platform/base/Log.h"

namespace {

constexpr int kHotkeySetting = 130;

std::atomic<NumericSettingQuery> g_settings{nullptr};

// The service-pack number: the last character of the text when it names a
// service pack.
short servicePackNumber(const OsVersionRecord& v) {
  size_t length = strnlen(v.servicePack, sizeof v.servicePack);
  if (std::string_view(v.servicePack, length).find("Service") == std::string_view::npos) return 0;
  char last = v.servicePack[length - 1];
  return last >= '0' && last <= '9' ? static_cast<short>(last - '0') : 0;
}

int withServicePack(const OsVersionRecord& v, bool matches, short* servicePack) {
  if (servicePack) *servicePack = servicePackNumber(v);
  return matches ? 1 : 0;
}

}  // namespace

const OsVersionRecord& OsVersion() {
  static const OsVersionRecord record;  // no Windows: every field zero
  return record;
}

std::string OperatingSystemReportText() {
  struct utsname name;
  if (uname(&name) != 0) return "Linux";
  return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

int MatchVistaOrLater(const OsVersionRecord& v) { return v.major >= 6 ? 1 : 0; }

int MatchNT5OrLater(const OsVersionRecord& v) {
  if (v.platformId != kPlatformNt) return 0;
  return v.major > 5 || (v.major == 5 && v.minor > 0) ||
                 (v.major == 5 && v.minor == 0 && v.build > 2195)
             ? 1
             : 0;
}

int MatchWindowsXPOtherBuild(const OsVersionRecord& v, short* servicePack) {
  return withServicePack(v, v.major == 5 && v.minor == 1 && v.build != 2600, servicePack);
}

int MatchWindowsXP(const OsVersionRecord& v, short* servicePack) {
  return withServicePack(v, v.major == 5 && v.minor == 1 && v.build == 2600, servicePack);
}

int MatchWindows2000(const OsVersionRecord& v, short* servicePack) {
  return withServicePack(v, v.major == 5 && v.minor == 0, servicePack);
}

int MatchWindowsNT4(const OsVersionRecord& v, short* servicePack) {
  return withServicePack(v, v.major == 4 && v.minor == 0 && v.platformId == kPlatformNt,
                         servicePack);
}

int MatchWindowsNT351(const OsVersionRecord& v, short* servicePack) {
  return withServicePack(v, v.major == 3 && v.minor == 51, servicePack);
}

int MatchWindowsMe(const OsVersionRecord& v) {
  return v.major == 4 && v.minor == 90 && v.platformId == kPlatform9x ? 1 : 0;
}

int MatchWindows98SE(const OsVersionRecord& v) {
  return v.major == 4 && v.minor == 10 && v.build == 2222 && v.platformId == kPlatform9x ? 1 : 0;
}

int MatchWindows98(const OsVersionRecord& v) {
  return v.major == 4 && v.minor == 10 && v.build == 1998 && v.platformId == kPlatform9x ? 1 : 0;
}

int MatchWindows95(const OsVersionRecord& v, char* release) {
  if (release) {
    size_t length = strnlen(v.servicePack, sizeof v.servicePack);
    *release = length ? v.servicePack[length - 1] : '\0';
  }
  return v.major == 4 && v.minor == 0 && v.platformId == kPlatform9x ? 1 : 0;
}

int IsVistaOrLater() { return MatchVistaOrLater(OsVersion()); }
int IsWow64() { return 0; }
int IsNT5OrLater() { return MatchNT5OrLater(OsVersion()); }
int IsWindowsXPOtherBuild(short* sp) { return MatchWindowsXPOtherBuild(OsVersion(), sp); }
int IsWindowsXP(short* sp) { return MatchWindowsXP(OsVersion(), sp); }
int IsWindows2000(short* sp) { return MatchWindows2000(OsVersion(), sp); }
int IsWindowsNT4(short* sp) { return MatchWindowsNT4(OsVersion(), sp); }
int IsWindowsNT351(short* sp) { return MatchWindowsNT351(OsVersion(), sp); }
int IsWindowsMe() { return MatchWindowsMe(OsVersion()); }
int IsWindows98SE() { return MatchWindows98SE(OsVersion()); }
int IsWindows98() { return MatchWindows98(OsVersion()); }
int IsWindows95(char* release) { return MatchWindows95(OsVersion(), release); }

int IsAppInForeground() { return AppForegroundFlag() ? 1 : 0; }

int WasEscapePressed() {
  if (!AppForegroundFlag()) return 0;
  if ((AsyncKeyState(kVkEscape) & 0x8001) == 0) return 0;
  WaitForKeyRelease(kVkEscape);
  return 1;
}

int IsAltDown() { return IsKeyDown(kVkMenu) ? 1 : 0; }

void SetNumericSettingQuery(NumericSettingQuery query) { g_settings = query; }

int IsHotkeyModifierDown() {
  NumericSettingQuery query = g_settings.load();
  int setting = query ? query(kHotkeySetting) : 0;
  if (setting < 0 || setting == 255) return IsKeyDown(kVkControl) && IsKeyDown(kVkMenu) ? 1 : 0;
  if (setting == 0) return 0;
  if (setting > 255) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) {
      plat::log(plat::LogLevel::Warning, "hot-key modifier setting %d is no key code", setting);
    }
    return 0;
  }
  return IsKeyDown(setting) ? 1 : 0;
}
