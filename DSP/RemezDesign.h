// Linear-phase FIR design by the Parks-McClellan (Remez exchange) algorithm
// in double precision, and the two-band low-pass wrapper through which the
// spectral engine designs its smoothing filters below 101 taps (longer ones
// go to DesignWindowedSinc, DSP/WindowedSinc.h).
//
// Frequencies are normalised to the sample rate (0 ... 0.5). Working arrays
// come from the typed allocator (memory type 12) per design and are freed at
// its end, so the design is for the caller's (non-audio) thread; several
// threads may design at once.
#pragma once

constexpr int kRemezMemType = 12;
constexpr int kRemezBandPass = 1;        // symmetric taps
constexpr int kRemezDifferentiator = 2;  // antisymmetric taps
constexpr int kRemezHilbert = 3;         // antisymmetric taps

constexpr int kRemezGridDensity = 16;
constexpr int kRemezMaxIterations = 40;

// Designs numtaps taps into `taps` (numtaps floats). A differentiator band
// aims at the response desired x f (its weight divided by f). bands holds 2 x numband
// ascending edges in 0 ... 0.5, desired and weights numband values each.
// 0 on success; -8 for a null buffer, numtaps below 1, numband below 1, a
// type other than 1 to 3, edges outside 0 ... 0.5, descending or
// overlapping edges, or a weight of 0 or less (the taps untouched); -2 when
// a working array cannot be allocated (untouched as well). After 40
// exchanges without convergence the program log says so and the design
// goes on (0).
int RemezDesign(float* taps, int numtaps, int numband, const double* bands, const double* desired,
                const double* weights, int type);

// The two-band low-pass: numtaps is raised to at least 2 and limited to
// maxTaps; a stop edge below 1e-7 makes the pass edge 0.1, else a pass edge
// below 1e-7 becomes 0.005; a pass or stop edge above 1.0 makes the pass
// edge 1.0 (which RemezDesign then refuses, -8). Then RemezDesign with the
// bands {0, pass, stop, 0.5}, desired {1, 0}, weights {2, 1}, type 1.
// Returns the number of taps designed, or RemezDesign's negative status
// (a stop edge of 0 gives the bands {0, 0.1, 0, 0.5}, which are refused).
int DesignLowpassRemez(float* taps, int numtaps, float passEdge, float stopEdge, int ignored,
                       int maxTaps);

// The length and edges DesignLowpassRemez designs with.
struct RemezLowpassEdges {
  int numtaps;
  float passEdge;
  float stopEdge;
};
RemezLowpassEdges ChooseLowpassRemezEdges(int numtaps, float passEdge, float stopEdge, int maxTaps);
