// Pixel converters of the video display window.
//
// Both take a bottom-up 24-bit image (bytes blue, green, red per pixel) and
// write a top-down image: output row k comes from source row height - 1 - k.
// Pitches are in bytes and may be larger than a row. Nothing is written for a
// null pointer or a width or height <= 0.
//
// Callable from any thread; no shared state.
#pragma once

#include <cstdint>

class CpuFeatures;

// 32 bits per pixel: the three colour bytes of the source pixel, then a
// fourth byte that carries no meaning (written as 0). The SSE2 form (used
// when hasSSE2 is set, and with strict only when SSE is also allowed) gives
// the same bytes as the plain one.
void ConvertRgb24ToRgb32(uint8_t* dst, const uint8_t* src, int dstPitch, int srcPitch, int width,
                         int height, bool strict);

// YUY2 (per pixel pair the bytes Y0, Cb, Y1, Cr), BT.601 studio range. The
// width is processed in pairs; an odd last pixel is left out. The MMX form
// (used when useMMX is set, and with strict only when SSE is also allowed)
// works with 16-bit multiply-adds and may differ from the plain form by one
// in any byte.
void ConvertRgb24ToYuy2(uint8_t* dst, const uint8_t* src, int dstPitch, int srcPitch, int width,
                        int height, bool strict);

// The same with the given feature object instead of the global one (tests).
void ConvertRgb24ToRgb32(const CpuFeatures& features, uint8_t* dst, const uint8_t* src,
                         int dstPitch, int srcPitch, int width, int height, bool strict);
void ConvertRgb24ToYuy2(const CpuFeatures& features, uint8_t* dst, const uint8_t* src, int dstPitch,
                        int srcPitch, int width, int height, bool strict);
