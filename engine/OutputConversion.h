// Converters between sample files, the mix format (DSP/Dither.h, MixFormat)
// and device or file formats: source samples into the mix format, the float
// mix into 16-bit and 8-bit output with optional dither, and the clear,
// reverse and invert helpers the renderer applies in the mix format.
//
// Called on the playback, ASIO and bounce threads. Keep no state but the
// caller's silence state; never block, never allocate. The noise comes from
// the published dither table and the calling thread's own generator.
#pragma once

#include <atomic>
#include <cstdint>

struct SampleInfo;
struct ProjektInfo;

// While a bounce runs, its options word (else -1): bit 8 forces no dither,
// otherwise bit 0x100 forces triangular dither.
extern std::atomic<int> OfflineRenderOptions;

constexpr int kSilenceStateOff = -1;
constexpr int kSilenceStatePlain = -2;
constexpr int kSilencePairsToDither = 50;

// count samples; the two ints after it are ignored. silenceState may be
// null; noDither > 0 rounds without dither.
void ConvertFloatTo16Dithered(short* dst, const float* src, int count, int, int,
                              int* silenceState, int noDither);
void ConvertFloatTo8Dithered(unsigned char* dst, const float* src, int count);
void Convert8To16(short* dst, const unsigned char* src, int count, int shift, int isUnsigned);
void Copy16(short* dst, const short* src, int count);
void Convert16ToFloat(float* dst, const short* src, int count);
void Convert16ToFloatUnrolled(float* dst, const short* src, int count);
void Deinterleave16ToFloat(float* left, float* right, const short* src, int frames);
void Convert8ToFloat(float* dst, const unsigned char* src, int count, int isUnsigned);
void CopyFloat(float* dst, const float* src, int count);
void ConvertSamplesToMixFormat(SampleInfo* source, void* dst, const void* src, int count,
                               int dstIndex, int srcIndex, int isUnsigned, int force16,
                               int forceFloat);
int ClearMixBuffer(void* buf, int frames, int startFrame, unsigned flags);

// Format codes: 0 16-bit, 4 packed 24-bit, 5 or 16 32-bit; channels 1 or 2.
void ReverseSamplesByFormat(int formatCode, void* buf, int frames, int channels);
// renderProject stands for the render context's project: nothing without one.
void ReverseMixBuffer(const ProjektInfo* renderProject, float* buf, int startFrame, int frames,
                      int channels);

void InvertPolarity(float* buf, int count);
void InvertPolarityStride2(float* buf, int count);
void InvertMixBuffer(void* buf, int startSample, int count);
