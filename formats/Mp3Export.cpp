#include "formats/Mp3Export.h"

#include <cstdio>
#include <cstring>

#include "core/SettingsIni.h"
#include "core/ShellHooks.h"
#include "formats/ChooseBitrate.h"

namespace {
constexpr const char* kSection = "MP3Export";
}  // namespace

CMP3Export::CMP3Export() {
  std::memset(&fh_, 0, sizeof fh_);
  setChannelMode(GetIniInt(kSection, "Mono", 0) & 3);
  kbps_ = GetIniInt(kSection, "Bitrate", 128);
  fh_.quality = GetIniInt(kSection, "FHencQuality", 0);
  fh_.paddingMode = GetIniInt(kSection, "FHpadding", 0);
  fh_.vbrQuality = GetIniInt(kSection, "FHvbrQuality", 50);
}

CMP3Export::~CMP3Export() {
  if (state_ == 1) Close(nullptr);
  WriteIniInt(kSection, "Mono", ChannelMode());
  WriteIniInt(kSection, "Bitrate", kbps_);
  builtIn_.reset();
  lame_.reset();
  gogo_.reset();
  WriteIniInt(kSection, "FHencQuality", fh_.quality);
  WriteIniInt(kSection, "FHpadding", fh_.paddingMode);
  WriteIniInt(kSection, "FHvbrQuality", fh_.vbrQuality);
}

void CMP3Export::setChannelMode(int mode) {
  qdConfigWord_ = (qdConfigWord_ & ~(3u << 10)) | (static_cast<uint32_t>(mode & 3) << 10);
}

bool CMP3Export::ensureBuiltIn() {
  if (builtIn_) return true;
  builtIn_.reset(new (std::nothrow) CFHMP3Encoder);
  if (builtIn_) fh_.sampleRate = static_cast<int32_t>(input_.nSamplesPerSec);
  return builtIn_ != nullptr;
}

HRESULT CMP3Export::Setup(const void* preset, int checkOnly, unsigned options) {
  if (state_ == 1) return E_FAIL;
  if (checkOnly) return kbps_ == 0 ? 1 : 0;
  if (preset) {
    kbps_ = *static_cast<const int*>(preset);
    fast_ = 0;
    if (kbps_ >= 32 && kbps_ <= 320) return 0;
  }
  if (ensureBuiltIn()) {
    fh_.sampleRate = static_cast<int32_t>(input_.nSamplesPerSec);
    fh_.channels = ChannelMode() == 3 ? 1 : 2;
    SnapToFHFormat(kbps_ * 1000, &fh_);
    ShowFHOptionsDialog(nullptr, &fh_, (options & 0x40000000u) ? 1 : 0);
    kbps_ = fh_.bitrate / 1000;
    setChannelMode(fh_.channels == 1 ? 3 : 0);
  } else {
    static const int kGogoRates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kLameRates[] = {8,  16, 24,  32,  40,  48,  56,  64, 80,
                                     96, 112, 128, 160, 192, 224, 256, 320};
    const bool gogo = GetIniInt("Setup", "UseGOGOinsteadLAME", 0) != 0;
    int qdesign = useGogo_ ? 0 : 1;
    int mode = ChannelMode();
    kbps_ = ChooseBitrate(gogo ? kGogoRates : kLameRates, gogo ? 14 : 17, kbps_, &fast_, &qdesign,
                          &mode, &emphasis_, (options & 0x40000000u) ? 1 : 0, 0);
    setChannelMode(mode);
    useGogo_ = qdesign ? 0 : 1;
  }
  configured_ = 1;
  return kbps_ ? 0 : 1;
}

HRESULT CMP3Export::SetInputFormat(const WAVEFORMATEX* pcm, unsigned flags) {
  if (pcm) input_ = *pcm;
  if (pcm && !(flags & 4) && (!configured_ || (flags & 1)))
    setChannelMode(pcm->nChannels == 1 ? 3 : 0);
  return S_OK;
}

HRESULT CMP3Export::GetFormatInfo(ExportFormatInfo* info, WAVEFORMATEX* wantedInput) {
  const int mode = ChannelMode();
  if (info) {
    std::memset(info, 0, sizeof *info);
    info->validMask = 0x61;
    info->options = useGogo_ ? 1 : 0;
    info->pictureWidth = 320;
    info->pictureHeight = 240;
    info->pictureRate = 12.0;
    info->bitrateKbps = kbps_;
    std::snprintf(info->description, sizeof info->description, "MP3 %d kBit/s %s", kbps_,
                  mode == 1 ? " JS" : mode == 3 ? "Mono" : "Stereo");
  }
  if (wantedInput) wantedInput->nChannels = mode == 3 ? 1 : 2;
  return S_OK;
}

HRESULT CMP3Export::Open(const char* fileName, int, int, int, const WAVEFORMATEX* input,
                         unsigned) {
  if (!input || !fileName) return E_FAIL;
  if (input->wBitsPerSample != 16) return E_INVALIDARG;
  if (state_ == 1) return E_FAIL;
  std::snprintf(fileName_, sizeof fileName_, "%s", fileName);
  lameDownmix_ = false;
  active_ = 0;
  static const uint8_t kZero[kEncoderReservedBytes] = {};
  const int mode = ChannelMode();

  // 1. The built-in encoder. The output follows the input's rate where the
  // table has a row for it.
  if (ensureBuiltIn()) {
    fh_.sampleRate = static_cast<int32_t>(input->nSamplesPerSec);
    fh_.channels = mode == 3 ? 1 : 2;
    SnapToFHFormat(kbps_ * 1000, &fh_);
    if (builtIn_->BeginEncoding(fileName, kZero, &fh_, input)) {
      state_ = 1;
      active_ = 1;
      writeChannels_ = input->nChannels;
      return S_OK;
    }
    builtIn_->FinishEncoding();
  }
  // 2. LAME.
  if (!GetIniInt("Setup", "UseGOGOinsteadLAME", 0)) {
    if (!lame_) lame_.reset(new (std::nothrow) CLameMP3Encoder);
    if (lame_) {
      LameEncoderSettings s{};
      SnapLameBitrate(static_cast<unsigned>(kbps_ * 1000), &s);
      s.sampleRate = static_cast<int32_t>(input->nSamplesPerSec);
      WAVEFORMATEX in = *input;
      int m = mode;
      if (m == 3 && in.nChannels == 2) {
        in.nChannels = 1;
        in.nBlockAlign = 2;
        in.nAvgBytesPerSec = in.nSamplesPerSec * 2;
        lameDownmix_ = true;
      } else if (in.nChannels == 1) {
        m = 3;
      }
      s.mode = m == 0 ? 1 : m == 1 ? 2 : m == 2 ? 3 : 0;
      if (lame_->BeginEncoding(fileName, kZero, &s, &in)) {
        state_ = 1;
        active_ = 2;
        writeChannels_ = in.nChannels;
        return S_OK;
      }
      lameDownmix_ = false;
    }
  }
  // 3. Gogo.
  if (useGogo_) {
    if (!gogo_) gogo_.reset(new (std::nothrow) CGogoMP3Encoder);
    if (!gogo_) return E_FAIL;
    GogoEncoderSettings s{};
    SnapGogoBitrate(kbps_ * 1000, &s);
    s.sampleRate = static_cast<int32_t>(input->nSamplesPerSec);
    s.channels = mode == 3 ? 1 : 2;
    s.mode = mode == 0 ? 1 : mode == 1 ? 2 : mode == 2 ? 4 : 0;
    s.usePsychoacoustics = fast_ ? 0 : 1;
    s.emphasis = emphasis_ >= 0 && emphasis_ <= 2 ? emphasis_ : 0;
    if (gogo_->BeginEncoding(fileName, kZero, &s, input)) {
      state_ = 1;
      active_ = 3;
      writeChannels_ = input->nChannels;
      return S_OK;
    }
    return E_FAIL;
  }
  return E_FAIL;
}

HRESULT CMP3Export::WriteAudio(int, int64_t, const void* pcm, int frameCount, int* bytesWritten,
                               void*) {
  if (bytesWritten) *bytesWritten = 0;
  if (state_ != 1 || !pcm || frameCount < 0) return E_FAIL;
  if (frameCount == 0) return S_OK;
  const void* data = pcm;
  unsigned bytes = static_cast<unsigned>(frameCount) * static_cast<unsigned>(writeChannels_) * 2;
  if (active_ == 2 && lameDownmix_) {
    mono_.resize(static_cast<size_t>(frameCount));
    const auto* s = static_cast<const int16_t*>(pcm);
    for (int i = 0; i < frameCount; ++i)
      mono_[static_cast<size_t>(i)] = static_cast<int16_t>((s[2 * i] + s[2 * i + 1]) / 2);
    data = mono_.data();
    bytes = static_cast<unsigned>(frameCount) * 2;
  }
  CAudioEncoder* e = active_ == 1   ? static_cast<CAudioEncoder*>(builtIn_.get())
                     : active_ == 2 ? static_cast<CAudioEncoder*>(lame_.get())
                                    : static_cast<CAudioEncoder*>(gogo_.get());
  if (!e || !e->EncodeBlock(data, bytes)) return E_FAIL;
  if (bytesWritten) *bytesWritten = static_cast<int>(bytes);
  return S_OK;
}

HRESULT CMP3Export::Close(ProjektInfo*) {
  if (state_ != 1) return E_FAIL;
  if (active_ == 1 && builtIn_) builtIn_->FinishEncoding();
  if (active_ == 2 && lame_) lame_->FinishEncoding();
  if (active_ == 3 && gogo_) gogo_->FinishEncoding();
  state_ = 0;
  active_ = 0;
  return S_OK;
}

void CMP3Export::OutputRenamed(const char* target) {
  if (target) std::snprintf(fileName_, sizeof fileName_, "%s", target);
}

HRESULT CMP3Export::ShowResult() {
  shellHook().OpenDocument(fileName_);
  return S_OK;
}

HRESULT CMP3Export::GetSettings(void** blob, int* size) {
  blob_ = MP3ExportSettings{};
  blob_.useGogoEncoder = static_cast<uint8_t>(useGogo_);
  blob_.emphasisIndex = emphasis_;
  blob_.kbps = kbps_;
  blob_.mpegMode = ChannelMode();
  blob_.configured = configured_;
  blob_.fastEncoding = fast_;
  if (blob) *blob = &blob_;
  if (size) *size = static_cast<int>(sizeof blob_);
  return S_OK;
}

HRESULT CMP3Export::SetSettings(const void* blob, unsigned size) {
  if (!blob) return E_POINTER;
  GetSettings(nullptr, nullptr);
  std::memcpy(&blob_, blob, size < sizeof blob_ ? size : sizeof blob_);
  useGogo_ = blob_.useGogoEncoder ? 1 : 0;
  emphasis_ = blob_.emphasisIndex;
  kbps_ = blob_.kbps;
  setChannelMode(blob_.mpegMode);
  configured_ = blob_.configured;
  fast_ = blob_.fastEncoding;
  return S_OK;
}

VideoExport2* NewMP3Export() {
  try {
    return new CMP3Export;
  } catch (...) {
    return nullptr;
  }
}

void RegisterMp3Exporter() { RegisterVideoExportFactory(kExportMp3, &NewMP3Export); }
