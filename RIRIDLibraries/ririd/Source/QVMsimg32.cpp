#include "RIRIDLibraries/ririd/Source/QVMsimg32.h"

#include "platform/base/Log.h"

namespace {

// Above 0: use the library; 0: switched off; -1: loading failed (final).
int g_msimg32State = 1;
bool g_msimg32Loaded = false;
plat::Msimg32Functions g_msimg32;
int g_windowsVersionClass = -1;

// The version this system reports for itself.
constexpr unsigned kReportedMajor = 5, kReportedMinor = 1;

}  // namespace

void LoadMsimg32() {
  if (g_msimg32State <= 0 || g_msimg32Loaded) return;
  // The program option is this unit's own state, so the platform's switch is
  // not consulted for loading.
  g_msimg32 = plat::lookupMsimg32(false);
  if (g_msimg32.alphaBlend == nullptr && g_msimg32.transparentBlt == nullptr) {
    plat::log(plat::LogLevel::Warning, "%s:%d: Msimg32.dll could not be loaded", __FILE__,
              __LINE__);
    g_msimg32 = {};
    g_msimg32State = -1;
    return;
  }
  g_msimg32Loaded = true;
}

QVAlphaBlendProc GetAlphaBlendProc() {
  LoadMsimg32();
  return g_msimg32State > 0 ? g_msimg32.alphaBlend : nullptr;
}

QVTransparentBltProc GetTransparentBltProc() {
  LoadMsimg32();
  return g_msimg32State > 0 ? g_msimg32.transparentBlt : nullptr;
}

void SetMsimg32Enabled(int enabled) {
  if (g_msimg32State == -1) return;
  g_msimg32State = enabled;
  plat::setMsimg32Enabled(enabled > 0);
}

void FreeMsimg32() {
  g_msimg32 = {};
  g_msimg32Loaded = false;
  g_msimg32State = -1;
}

void ResetMsimg32ForTesting() {
  g_msimg32 = {};
  g_msimg32Loaded = false;
  g_msimg32State = 1;
  plat::setMsimg32Enabled(true);
}

int ClassifyWindowsVersion(bool known, unsigned major, unsigned minor) {
  if (!known) return 0;
  if (major == 4 && (minor == 0 || minor == 10 || minor == 90)) return 0;
  if (major == 5 && minor == 0) return 2;
  if (major == 6 && minor == 0) return 3;
  return 1;
}

int GetWindowsVersionClass() {
  if (g_windowsVersionClass != -1) return g_windowsVersionClass;
  g_windowsVersionClass = ClassifyWindowsVersion(true, kReportedMajor, kReportedMinor);
  return g_windowsVersionClass;
}

bool IsWindowsVersion4x() { return GetWindowsVersionClass() == 0; }
bool IsWindows2000() { return GetWindowsVersionClass() == 2; }
bool IsWindowsVista() { return GetWindowsVersionClass() == 3; }

void SetWindowsVersionClassForTesting(int versionClass) { g_windowsVersionClass = versionClass; }
