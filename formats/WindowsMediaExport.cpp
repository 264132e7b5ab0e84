#include "formats/WindowsMediaExport.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kEncoder = "wmav2";
constexpr const char* kContainer = "asf";

}  // namespace

HRESULT CWmaExport::Setup(const void* preset, int checkOnly, unsigned) {
  if (!plat::AudioFileEncoder::hasEncoder(kEncoder)) return E_FAIL;
  if (checkOnly) return S_OK;
  // A preset is a settings blob; without one the current settings stand
  // (the settings window belongs to the GUI).
  if (preset) return SetSettings(preset, sizeof settings_);
  return S_OK;
}

HRESULT CWmaExport::SetInputFormat(const WAVEFORMATEX* pcm, unsigned) {
  if (pcm) inputFormat = *pcm;
  return S_OK;
}

HRESULT CWmaExport::GetFormatInfo(ExportFormatInfo* info, WAVEFORMATEX* wantedInput) {
  if (info) {
    std::snprintf(info->description, sizeof info->description, "Windows Media Audio  %dkbs",
                  static_cast<int>(kbps_));
    info->bitrateKbps = kbps_;
    info->validMask = 0x60;
  }
  if (wantedInput) {
    *wantedInput = inputFormat;
    wantedInput->wFormatTag = 1;
    wantedInput->wBitsPerSample = 16;
    wantedInput->nBlockAlign = static_cast<uint16_t>(2 * wantedInput->nChannels);
    wantedInput->nAvgBytesPerSec = wantedInput->nSamplesPerSec * wantedInput->nBlockAlign;
  }
  return S_OK;
}

HRESULT CWmaExport::Open(const char* fileName, int, int, int, const WAVEFORMATEX* input, unsigned) {
  if (!fileName || !*fileName) return E_FAIL;
  if (input) inputFormat = *input;
  if (inputFormat.wFormatTag != 1 || inputFormat.wBitsPerSample != 16 ||
      inputFormat.nChannels < 1 || inputFormat.nChannels > 2)
    return E_INVALIDARG;
  return encoder_.open(fileName, kContainer, kEncoder, static_cast<int>(inputFormat.nSamplesPerSec),
                       inputFormat.nChannels, kbps_ * 1000)
             ? S_OK
             : E_FAIL;
}

HRESULT CWmaExport::WriteAudio(int streamKind, int64_t, const void* pcm, int frameCount,
                               int* bytesWritten, void*) {
  if (streamKind != kExportStreamAudio || !encoder_.isOpen() || !pcm || frameCount < 0)
    return E_FAIL;
  if (bytesWritten) *bytesWritten = frameCount * inputFormat.nBlockAlign;
  return encoder_.write(static_cast<const int16_t*>(pcm), frameCount) ? S_OK : E_FAIL;
}

HRESULT CWmaExport::Close(ProjektInfo*) {
  if (!encoder_.isOpen()) return S_OK;
  return encoder_.finish() ? S_OK : E_FAIL;
}

HRESULT CWmaExport::SetSettings(const void* blob, unsigned size) {
  if (!blob) return E_POINTER;
  const auto* b = static_cast<const uint8_t*>(blob);
  for (unsigned i = 0; i < size && i < sizeof settings_; ++i) settings_[i] = b[i];
  const int32_t kbps = static_cast<int32_t>(settings_[0] | settings_[1] << 8 | settings_[2] << 16 |
                                            static_cast<uint32_t>(settings_[3]) << 24);
  if (kbps >= 8 && kbps <= 384) kbps_ = kbps;
  return S_OK;
}

HRESULT CWmaExport::GetSettings(void** blob, int* size) {
  if (!blob || !size) return E_POINTER;
  for (int i = 0; i < 4; ++i) settings_[i] = static_cast<uint8_t>(kbps_ >> (8 * i));
  *blob = settings_;
  *size = sizeof settings_;
  return S_OK;
}

VideoExport2* CreateWmaExport() {
  try {
    return new CWmaExport;
  } catch (...) {
    return nullptr;
  }
}

void RegisterWindowsMediaExporter() {
  if (plat::AudioFileEncoder::hasEncoder(kEncoder))
    RegisterVideoExportFactory(kExportWindowsMedia, &CreateWmaExport);
}
