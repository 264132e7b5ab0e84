// Run-time access to the blend library's AlphaBlend and TransparentBlt, and
// the Windows-version class, for the library's blits. The blend functions are
// looked up on first use; the program option (SetMsimg32Enabled) switches
// their use off and on again, and a failed load is final for the run, so
// every caller keeps a fallback (per-byte blend, pixel keying, mask keying).
//
// User-interface thread only: the state is process-wide and not locked.
#pragma once

#include "platform/ui/gdi/Gdi.h"

using QVAlphaBlendProc = plat::AlphaBlendFunction;
using QVTransparentBltProc = plat::TransparentBltFunction;

// Loads the blend library once while its use is enabled; a failed load
// leaves both entry points null for the rest of the run.
void LoadMsimg32();
// Null while the use is switched off or the library could not be loaded.
QVAlphaBlendProc GetAlphaBlendProc();
QVTransparentBltProc GetTransparentBltProc();
// 1 (or any value above 0): use the library; 0: do not. Ignored after a
// failed load.
void SetMsimg32Enabled(int enabled);
// At program exit: unloads and makes the state final.
void FreeMsimg32();
// Puts the state back to "enabled, not loaded" (tests only).
void ResetMsimg32ForTesting();

// 0: version 4.0, 4.10, 4.90 or unknown; 2: 5.0; 3: 6.0; 1: any other.
int ClassifyWindowsVersion(bool known, unsigned major, unsigned minor);
// Computed once. This system reports itself as version 5.1 (class 1).
int GetWindowsVersionClass();
bool IsWindowsVersion4x();
bool IsWindows2000();
bool IsWindowsVista();
// Forces the class (tests only); -1 computes it again on the next query.
void SetWindowsVersionClassForTesting(int versionClass);
