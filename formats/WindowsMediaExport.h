// The Windows Media exporter (format kind 3): 16-bit PCM input encoded as
// Windows Media Audio 2 in an ASF file through platform/media's encoder.
// Its settings are the bit rate in kbit/s (a 4-byte little-endian blob;
// 128 until set). Float input is refused at Open, so the mixdown hands it
// 16-bit blocks. Called in the order of the exporter interface by one
// thread at a time.
#pragma once

#include <cstdint>

#include "formats/AudioInterfaces.h"
#include "platform/media/AudioFileEncoder.h"

class CWmaExport : public VideoExport2 {
 public:
  HRESULT Setup(const void* preset, int checkOnly, unsigned options) override;
  HRESULT SetInputFormat(const WAVEFORMATEX* pcm, unsigned flags) override;
  HRESULT GetFormatInfo(ExportFormatInfo* info, WAVEFORMATEX* wantedInput) override;
  HRESULT Open(const char* fileName, int, int, int, const WAVEFORMATEX* inputFormat,
               unsigned flags) override;
  HRESULT Close(ProjektInfo* project) override;
  HRESULT WriteAudio(int streamKind, int64_t framePosition, const void* pcm, int frameCount,
                     int* bytesWritten, void* writer) override;
  HRESULT SetSettings(const void* blob, unsigned size) override;
  HRESULT GetSettings(void** blob, int* size) override;

  int bitRateKbps() const { return kbps_; }

 private:
  plat::AudioFileEncoder encoder_;
  int32_t kbps_ = 128;
  uint8_t settings_[4] = {};
};

VideoExport2* CreateWmaExport();
// Registers CreateWmaExport as the exporter of kind 3 when the encoder is
// there.
void RegisterWindowsMediaExporter();
