#include "formats/CdExtractionWriter.h"

#include <algorithm>
#include <cstring>

#include "core/FileNames.h"
#include "core/Memory.h"
#include "core/RiffFile.h"
#include "core/SampleFileIO.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/Texts.h"
#include "formats/RateConversion.h"

namespace {

constexpr int kBufferMemType = 12;
constexpr int kBuffer16Bytes = kFormatSaveBufferFrames * 4;
constexpr int kBufferFloatBytes = kFormatSaveBufferFrames * 8;

unsigned qualityFromFlags6(int32_t flags6) {
  if (flags6 & 0x4000) return 0x80000;
  if (flags6 & 0x2000) return 0x40000;
  if (flags6 & 0x1000) return 0x10000;
  return 0x20000;
}

}  // namespace

CFormatSave::CFormatSave(VideoExport* exporter, int kind, const char* fileName, int writeOverview,
                         int rate, int floatMode)
    : exporter_(exporter), writeOverview_(writeOverview != 0), floatMode_(floatMode != 0) {
  buffer16_ = static_cast<short*>(MyGlobalAllocMemPtr(kBuffer16Bytes, kBufferMemType));
  if (floatMode_)
    bufferFloat_ = static_cast<float*>(MyGlobalAllocMemPtr(kBufferFloatBytes, kBufferMemType));
  if (!buffer16_ || (floatMode_ && !bufferFloat_)) {
    status = kFormatSaveFailed;
    return;
  }
  rate_ = rate > 0 ? rate : 44100;
  if (rate_ != 44100) {
    step_ = static_cast<int>(44100.0 / rate_ * 65536.0);
    convertBytes_ =
        static_cast<int>(2 * (std::max(rate_ / 44100.0, 0.5) * 65536 * 2 + 16)) + 64 * 8;
    convertBuffer_ = static_cast<uint8_t*>(
        MyGlobalAllocMemPtr(static_cast<unsigned>(convertBytes_), kBufferMemType));
    if (!convertBuffer_ || !InitRateConverter(44100, rate_, kFormatSaveBufferFrames,
                                              qualityFromFlags6(MainSettings.Flags6))) {
      status = kFormatSaveFailed;
      return;
    }
    converting_ = true;
  }
  if (!exporter_) {
    wave_ = MyMmioOpen(fileName, MMIO_CREATE | MMIO_READWRITE, 0);
    if (!wave_) {
      status = kFormatSaveFailed;
      return;
    }
    riff_.fccType = kFccWave;
    MMCKINFO fmt{};
    fmt.ckid = kFccFmt;
    fmt.cksize = 18;
    uint8_t body[18] = {};
    PutLE16(body, floatMode_ ? 3 : 1);
    PutLE16(body + 2, 2);
    PutLE32(body + 4, static_cast<uint32_t>(rate_));
    PutLE32(body + 8, static_cast<uint32_t>(rate_) * (floatMode_ ? 8 : 4));
    PutLE16(body + 12, floatMode_ ? 8 : 4);
    PutLE16(body + 14, floatMode_ ? 32 : 16);
    data_.ckid = kFccData;
    if (mmioCreateChunk(wave_, &riff_, MMIO_CREATERIFF) != MMSYSERR_NOERROR ||
        mmioCreateChunk(wave_, &fmt, 0) != MMSYSERR_NOERROR || mmioWrite(wave_, body, 18) != 18 ||
        mmioAscend(wave_, &fmt, 0) != MMSYSERR_NOERROR ||
        mmioCreateChunk(wave_, &data_, 0) != MMSYSERR_NOERROR) {
      status = kFormatSaveFailed;
      return;
    }
  }
  if (writeOverview_ && fileName) {
    char name[kPathBytes];
    std::snprintf(name, sizeof name, "%s", fileName);
    SetOverviewExtByKind(name, kind, nullptr);
    overview_ = MyMmioOpen(name, MMIO_CREATE | MMIO_READWRITE, 0);
    if (!overview_) status = kFormatSaveFailed;
  }
}

CFormatSave::~CFormatSave() {
  if (status == 0) flush(true);
  if (wave_) {
    if (status == 0) {
      data_.dwFlags |= MMIO_DIRTY;
      mmioAscend(wave_, &data_, 0);
      riff_.dwFlags |= MMIO_DIRTY;
      mmioAscend(wave_, &riff_, 0);
    }
    MyMmioClose(wave_);
  }
  if (overview_) MyMmioClose(overview_);
  if (buffer16_) MyGlobalFreeMemPtr(buffer16_, kBuffer16Bytes, kBufferMemType);
  if (bufferFloat_) MyGlobalFreeMemPtr(bufferFloat_, kBufferFloatBytes, kBufferMemType);
  if (convertBuffer_)
    MyGlobalFreeMemPtr(convertBuffer_, static_cast<unsigned>(convertBytes_), kBufferMemType);
  if (converting_) FreeRateConverter();
}

int CFormatSave::Write(int frameCount, const void* frames) {
  if (status || !frames || frameCount <= 0) return framesBuffered_;
  const auto* in = static_cast<const short*>(frames);
  while (frameCount > 0) {
    const int n = std::min(frameCount, kFormatSaveBufferFrames - framesBuffered_);
    std::memcpy(buffer16_ + framesBuffered_ * 2, in, static_cast<size_t>(n) * 4);
    framesBuffered_ += n;
    in += n * 2;
    frameCount -= n;
    if (framesBuffered_ == kFormatSaveBufferFrames) flush(false);
  }
  return framesBuffered_;
}

void CFormatSave::flush(bool last) {
  int frames = framesBuffered_;
  const void* data = buffer16_;
  int frameBytes = 4;
  if (floatMode_) {
    for (int i = 0; i < frames * 2; ++i) bufferFloat_[i] = buffer16_[i] * (1.0f / 32768.0f);
    data = bufferFloat_;
    frameBytes = 8;
  }
  if (converting_) {
    int bytes = floatMode_ ? ConvertRateFloat(bufferFloat_, convertBuffer_, frames, step_)
                           : ConvertRateInt16(buffer16_, convertBuffer_, frames, step_, 0, 0);
    // The last buffer also drains what the filter still holds.
    if (last) {
      const int room = (convertBytes_ - bytes) / frameBytes;
      bytes += DrainRateConverter(convertBuffer_ + bytes, room, floatMode_);
    }
    frames = bytes / frameBytes;
    data = convertBuffer_;
  }
  if (frames > 0) {
    if (exporter_) {
      int written = 0;
      exporter_->WriteAudio(kExportStreamAudio, framesWritten, data, frames, &written, nullptr);
    } else if (wave_) {
      MyMmioWrite(wave_, data, static_cast<int64_t>(frames) * frameBytes, nullptr, 0);
    }
    if (overview_) writeOverviewOf(data, frames);
    framesWritten += frames;
  }
  framesBuffered_ = 0;
}

void CFormatSave::writeOverviewOf(const void* data, int frames) {
  for (int block = 0; block + 128 <= frames; block += 128) {
    if (floatMode_) {
      const float* f = static_cast<const float*>(data) + block * 2;
      float e[4] = {f[0], f[0], f[1], f[1]};
      for (int i = 0; i < 128; ++i) {
        e[0] = std::max(e[0], f[2 * i]);
        e[1] = std::min(e[1], f[2 * i]);
        e[2] = std::max(e[2], f[2 * i + 1]);
        e[3] = std::min(e[3], f[2 * i + 1]);
      }
      uint8_t out[16];
      for (int k = 0; k < 4; ++k) {
        uint32_t u;
        std::memcpy(&u, &e[k], 4);
        PutLE32(out + 4 * k, u);
      }
      MyMmioWrite(overview_, out, 16, nullptr, 0);
    } else {
      const short* s = static_cast<const short*>(data) + block * 2;
      short e[4] = {s[0], s[0], s[1], s[1]};
      for (int i = 0; i < 128; ++i) {
        e[0] = std::max(e[0], s[2 * i]);
        e[1] = std::min(e[1], s[2 * i]);
        e[2] = std::max(e[2], s[2 * i + 1]);
        e[3] = std::min(e[3], s[2 * i + 1]);
      }
      uint8_t out[8];
      for (int k = 0; k < 4; ++k) PutLE16(out + 2 * k, static_cast<uint16_t>(e[k]));
      MyMmioWrite(overview_, out, 8, nullptr, 0);
    }
  }
}

// --- The CD import dialog ------------------------------------------------------------

CFormatCDImportDialog::CFormatCDImportDialog() {
  filterIndex = GetIniLong("CDImport", "FilterIndex", 1);
  filePerTrack = GetIniLong("CDImport", "FileProTrack", 0) != 0;
}

CFormatCDImportDialog::~CFormatCDImportDialog() {
  WriteIniInt("CDImport", "FilterIndex", filterIndex);
  WriteIniInt("CDImport", "FileProTrack", filePerTrack ? 1 : 0);
}

int CFormatCDImportDialog::GetSelectedKind(int index) const {
  switch (index) {
    case 2:
      return kExportMp3;
    case 3:
      return kExportWindowsMedia;
    case 4:
      return kExportRealAudio;
    case 5:
      return kExportAiff;
    case 6:
      return kExportOggVorbis;
    case 7:
      return kExportFlac;
    default:
      return kExportWave;
  }
}

bool CFormatCDImportDialog::FloatMode(int index) const {
  return GetSelectedKind(index) == kExportWave && chosenWave_.wBitsPerSample > 16;
}

std::string CFormatCDImportDialog::UpdateFormatDescription(int index) {
  const int kind = GetSelectedKind(index);
  std::string text = GetExportFormatName(kind) ? GetExportFormatName(kind) : "";
  VideoExport2* e = exporter_ && exporterKind_ == kind ? exporter_.get() : nullptr;
  std::unique_ptr<VideoExport2> temporary;
  if (!e) {
    temporary.reset(CreateVideoExport(kind));
    e = temporary.get();
  }
  if (e) {
    if (kind == kExportWave && (chosenWave_.wFormatTag == 1 || chosenWave_.wFormatTag == 3)) {
      uint8_t preset[kWaveFormatExBytes];
      PackWaveFormatEx(chosenWave_, preset);
      e->Setup(preset, 0, 0);
    }
    ExportFormatInfo info{};
    e->GetFormatInfo(&info, nullptr);
    if (info.description[0]) text = info.description;
  }
  if (kind == kExportWave) return text;
  return text + "  " +
         LoadTextById(IsEditableFormatKind(kind) ? 1077 : 1078,
                      IsEditableFormatKind(kind) ? "(Editierbar)" : "(Nicht editierbar)");
}

void CFormatCDImportDialog::OnFormatSettings(int index) {
  const int kind = GetSelectedKind(index);
  if (!exporter_ || exporterKind_ != kind) {
    exporter_.reset(CreateVideoExport(kind));
    exporterKind_ = exporter_ ? kind : -1;
  }
  if (!exporter_) return;
  WAVEFORMATEX in{1, 2, chosenWave_.nSamplesPerSec, chosenWave_.nSamplesPerSec * 4, 4, 16, 0};
  exporter_->SetInputFormat(&in, 2);
  const HRESULT r = exporter_->Setup(nullptr, 0, 0);
  if (r < 0) {
    exporter_.reset();
    exporterKind_ = -1;
    return;
  }
  exporter_->GetFormatInfo(nullptr, &chosenWave_);
  if (r != 0) {
    exporter_.reset();
    exporterKind_ = -1;
  }
}
