// MPEG audio Layer III encoding and MPEG audio decoding for the MP3 export
// and the MP3 reader.
//
// The encoder component (L3Enc*) runs on libmp3lame: a handle is created
// for an input format, given an output format and a configuration record of
// 18 words, and encodes interleaved 16-bit PCM counted in bytes.
//   word 0  0
//   word 1  padding mode: 0 ISO, 1 never, 2 always (passed to the handle;
//           the library pads as the standard asks)
//   word 4  intensity stereo allowed, word 5 mid/side stereo allowed (joint
//           stereo when set, plain stereo otherwise), word 6 mono mixdown
//           allowed, word 7 CRC protection
//   word 8  0 constant bit rate, 1..100 variable bit rate of that quality
//   words 9..11 private, copyright and original bits
//   word 12 0
// The remaining words keep the component's values.
//
// The decoder (Mp3*) scans a stream once for the file offset of every
// MPEG audio frame (an ID3v2 tag in front, the Xing/Info/VBRI frame and
// trailing tags are not frames) and decodes spans of whole frames into
// 16-bit PCM through libmpg123 (no gapless trimming: every frame gives its
// full count of samples). Neither keeps state between calls beyond what a
// call hands in, but libmpg123's set-up is process-wide: callers serialise.
#pragma once

#include <cstdint>

namespace plat {

struct L3Encoder;
struct L3Output {
  int rate;
  int channels;
  int bitrate;  // bit/s
};
constexpr int kL3ConfigWords = 18;

// Null when the input format is not supported (rates 8000, 11025, 12000,
// 16000, 22050, 24000, 32000, 44100, 48000; 1 or 2 channels; quality 0..2).
L3Encoder* L3EncCreate(int inputRate, int inputChannels, int qualityLevel);
// 0 or more on success; negative for more channels or a higher rate than
// the input, or a rate or bit rate the standard does not have.
int L3EncSetOutput(L3Encoder* handle, const L3Output& output);
int32_t* L3EncGetConfig(L3Encoder* handle);
int L3EncSetConfig(L3Encoder* handle, const int32_t* record);
// MP3 bytes placed in out, negative on error. A null pcm with count 0
// flushes: the remaining bytes, then 0.
int L3EncEncode(L3Encoder* handle, const void* pcm, int byteCount, int* bytesConsumed, void* out,
                int outSize, int reserved1, int reserved2);
// With variable bit rate the stream begins with a placeholder frame; after
// the flush this gives the Xing/LAME frame that belongs in its place (0
// bytes with constant bit rate or before the flush).
int L3EncGetInfoFrame(L3Encoder* handle, void* out, int outSize);
void L3EncFree(L3Encoder* handle);

// --- Decoding ------------------------------------------------------------------------

// Delivers up to length bytes of the stream being scanned; fewer at its
// end (or when the scan is to stop).
using Mp3ReadFunction = int (*)(void* dst, int length);
// The frame offsets of the stream, in a block of *table (free with
// Mp3FreeFrameTable); the frame count, 0 when none. Offsets are u32: a
// stream beyond 4 GiB ends the table there.
int Mp3CreateFrameTable(Mp3ReadFunction read, uint32_t** table, void* context);
void Mp3FreeFrameTable(uint32_t* table);

struct Mp3PcmFormat {
  int channels = 0;
  int rate = 0;
  int bits = 16;
};
// The PCM the frames decode to; false when the bytes hold no MPEG frame.
bool Mp3GetAudioFormat(const void* firstFrames, int bytes, Mp3PcmFormat* out);
// PCM bytes one frame decodes to; 0 when the data are not MPEG audio.
int Mp3GetFrameSize(const void* firstFrames, int bytes);
// Decodes the frames in [frames, frames + bytes) into pcmOut (room for
// outBytes); frame i of the span lands at i x frame size, a frame that
// gives no audio (missing bit reservoir) stays silent. The number of frames
// decoded, 0 on failure.
int Mp3DecompressData(void* pcmOut, int outBytes, const void* frames, int bytes, int frameCount);

// The parsed header of one MPEG audio frame.
struct MpegFrameHeader {
  int version = 0;  // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
  int layer = 0;
  int bitrateKbps = 0;
  int rate = 0;
  int channels = 0;
  int length = 0;           // bytes
  int samplesPerFrame = 0;  // per channel
};
bool ParseMpegFrameHeader(const uint8_t h[4], MpegFrameHeader* out);

}  // namespace plat
