// What the effects ask of the FFT filter's spectral editor: the recompute
// of its FFT filter part (RecomputeFftFilterCurve), which the vocoder asks
// for with 0 when its level ("vol2") or parameter 1 changes, so that the
// curve the editor shows and works on follows the new level.
//
// The FFT filter installs the entry when it lands; until then it is unset
// and the call does nothing. Main thread: parameter changes come from the
// user interface.
#pragma once

struct FftFilterHooks {
  // Recomputes the FFT filter part `part` (0: the filter curve).
  void (*recomputeFftFilterCurve)(int part) = nullptr;
};

FftFilterHooks& fftFilterHooks();

// Calls the installed entry; false when none is installed.
bool RecomputeFftFilterCurve(int part);
