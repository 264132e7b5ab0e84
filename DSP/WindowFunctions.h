// The analysis windows of the spectral code, the pitch tools, the tempo
// detection and the effectogram. Pure functions: no state, no allocation,
// any thread.
#pragma once

enum WindowFunctionType {
  kWindowRectangle = 0,
  kWindowTriangle = 1,
  kWindowHann = 2,
  kWindowSqrtHann = 3,
  kWindowHamming = 4,
  kWindowSqrtHamming = 5,
  kWindowBlackman = 6,
  kWindowSqrtBlackman = 7,
  kWindowBohman = 8,
  kWindowNone = 9,  // the buffer is not written (as every type from 14 up)
  kWindowSqrtTriangle = 10,
  kWindowTriangle2 = 11,
  kWindowSqrtBlackmanHarris = 12,
  kWindowBlackmanHarris = 13,
};

// Fills N points of the window `type` (see the enum; the square-root
// variants store the square root of each point, 0 for points of 0 or
// less). The denominator of the angles is N with `periodic`, else N - 1
// (1 when N is 1, so a one-point window is its value at 0). With
// normalisation, *normalisation = 4 / N first, for every type. Nothing is
// written for a null window or N below 1.
void MakeWindowFunction(float* window, int N, int type, int periodic, float* normalisation);
