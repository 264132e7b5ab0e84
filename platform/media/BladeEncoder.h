// A BladeEnc-style MP3 encoder module: the six entry points an outside MP3
// encoder offers ("beInitStream", "beEncodeChunk", "beDeinitStream",
// "beCloseStream", "beVersion", "beWriteVBRHeader"), over the LAME library
// that the module loads at run time (dlopen), so that a system without it
// still runs: opening the module then fails and the caller goes on.
//
// The configuration record of beInitStream is 331 bytes of little-endian
// 32-bit words at these offsets: 0 record format (256), 4 version (1),
// 8 size (331), 12 input rate, 16 output rate (0: the input's), 20 mode
// (0 stereo, 1 joint stereo, 2 dual channel, 3 mono: one input channel),
// 24 bit rate kbit/s, 28 maximum bit rate, 32 preset (-1 none), 48 private,
// 52 CRC, 56 copyright, 60 original, 64 write VBR header, 68 VBR on,
// 72 VBR quality (0 best .. 9), 76 average bit rate kbit/s (ABR when above
// 0), 80 VBR method.
//
// samplesPerChunk is per channel (1152, or 576 below 32 kHz); a chunk is
// encoded with the count of interleaved 16-bit samples (frames x channels).
// beWriteVBRHeader writes the Xing/LAME frame of the last stream closed
// over the first frame of the named file. Streams are independent; the
// module's loading is counted and thread-safe.
#pragma once

#include <cstdint>

namespace plat {

constexpr int kBladeConfigBytes = 331;

struct BladeEncModule;
using BeStream = uintptr_t;

struct BladeEncEntryPoints {
  int (*beInitStream)(const void* config, unsigned* samplesPerChunk, unsigned* outBufferSize,
                      BeStream* stream) = nullptr;
  int (*beEncodeChunk)(BeStream stream, unsigned sampleCount, const short* pcm,
                       unsigned char* out, unsigned* outBytes) = nullptr;
  int (*beDeinitStream)(BeStream stream, unsigned char* out, unsigned* outBytes) = nullptr;
  int (*beCloseStream)(BeStream stream) = nullptr;
  void (*beVersion)(void* record) = nullptr;  // fills 64 bytes: major, minor, text
  int (*beWriteVBRHeader)(const char* fileName) = nullptr;
};

// Loads the module over the named LAME library (null: "libmp3lame.so.0");
// null when the library or one of its functions is missing.
BladeEncModule* LoadBladeEncModule(const char* library);
// The entry point of that name, null when the module has none (as a
// module lookup by name answers).
void* GetBladeEncProc(BladeEncModule* module, const char* name);
void FreeBladeEncModule(BladeEncModule* module);
// How many times a module was loaded in this process (for tests that
// check the module is not touched).
int BladeEncModuleLoads();

}  // namespace plat
