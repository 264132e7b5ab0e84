// The encoder interface the MP3 and FLAC exporters drive: begin a file,
// take blocks of PCM, finish the file. The encoders write their output
// files themselves.
//
// One thread at a time (the exporting thread).
#pragma once

#include "formats/AudioInterfaces.h"

class CAudioEncoder {
 public:
  virtual ~CAudioEncoder() = default;
  // reserved: 132 zero bytes; settings: the encoder's own record; source:
  // the PCM EncodeBlock receives. 1 when the file is open and the codec
  // ready, else 0.
  virtual int BeginEncoding(const char* fileName, const void* reserved, const void* settings,
                            const WAVEFORMATEX* source) = 0;
  // Flushes, writes the rest and closes; the object may begin again.
  virtual void FinishEncoding() = 0;
  // 1 when the block was taken and written, else 0. count: bytes for the
  // MP3 encoders, samples (frames x channels) for FLAC.
  virtual int EncodeBlock(const void* pcm, unsigned count) = 0;
};

constexpr int kEncoderReservedBytes = 132;
