// The equalizer's filter designer: the coefficient words of the filter
// sections (AudioEffects/ChannelRecords.h) from the user's bands.
//
// First-order shelves (types 1 low, 2 high): word 0 input gain, 1 the
// all-pass coefficient a, 2 the shelf amount K (boost and cut in the
// all-pass form). Peak sections (types 0, 3 and others): the second-order
// all-pass r (2), t (3) around the centre with the band's width in octaves,
// and the weights u = 1/2 (4) and v = 10^(dB/20) / 2 (5). Biquads (4 a
// low-pass, 5 a high-pass with Q = width): b0, b1, b2 in words 0-2, a1 and
// a2 in 4 and 5.
//
// Frequencies are limited to 10 Hz .. 0.49 x rate, widths to 0.01 .. 8 and
// gains to +-48 dB; NaN words count as the band's default (0 dB, 1000 Hz,
// width 1). State words 6 to 13 and the flags word are kept. Main thread or
// the audio thread that owns the sections; never allocates.
#pragma once

struct EqBandParams;
struct FilterSection;

// work is not needed by this designer and may be null.
void DesignEqSections(const EqBandParams* bands, FilterSection* sections, int count, int rate,
                      float* work, int unused);
