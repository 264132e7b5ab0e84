// Helpers shared by the effect rack's module windows and the mixer's master
// section: a straight-line interpolation, the lenient number parser of the
// modules' edit fields, and the linked crossover frequencies of the
// multiband dynamics. Pure functions; any thread (LinkCrossoverFrequencies
// goes through the effect's parameter operations, whose values are atomics).
#pragma once

class IAudioEffect;

// The value at x on the line through (x0, y0) and (x1, y1): with slope
// f = (y1 - y0) / (x1 - x0), y1 - x1 f + f x.
double InterpolateLine(double x, double x0, double y0, double x1, double y1);

// Reads a decimal number from an edit field's text and stores it in *out.
// Returns 0 for an empty text, a text without any digit, or one holding a
// control character 0x0A..0x1F (out is then left alone); 1 when a value was
// stored. A text of nothing but '0' gives 0.0. A '-' before the first
// integer digit makes the value negative, leading zeros are skipped, '.'
// starts the fraction, and any other character is ignored ("1a2" gives 12).
int ParseDecimalText(const char* text, float* out);

// The crossover knobs 110, 111 and 112 of the multiband dynamics (type 238):
// sets `parameter` to `value` and, when `force` is set or the effect's link
// switch (parameter 13) is above 0.9, moves the other two by the same
// difference. False for another effect type or parameter, or a null effect.
bool LinkCrossoverFrequencies(IAudioEffect* effect, int parameter, int value, bool force);
