#include "formats/WaveExporter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/FileNames.h"
#include "core/Lists.h"
#include "core/Memory.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectFileNames.h"
#include "core/RiffFile.h"
#include "core/SampleFileIO.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "core/Texts.h"
#include "core/WaveMetadata.h"
#include "engine/DeviceFormats.h"
#include "engine/SectorAlignedFile.h"

int g_AcmChooserCodecIndex = -1;
int g_AcmChooserFormatIndex = -1;

namespace {

constexpr int kSwitchWriteFact24 = 107;
constexpr int kCodecBufferMemType = 12;
constexpr uint16_t kTagPcm = 1, kTagFloat = 3;

std::atomic<AcmChooserHook> g_chooser{nullptr};
std::atomic<int64_t> g_partBytes{kAcmPartBytes};
std::atomic<int64_t> g_finishExtra{0};

void put32(uint8_t* p, uint32_t v) { PutLE32(p, v); }

bool isDirectTarget(const plat::CodecFormat& t) {
  return t.tag == kTagPcm && t.bits >= 17 && t.bits <= 32;
}

// The tag name as the description shows it: "Lernout & H..." is cut after
// its first 11 characters and gets a dot.
std::string describedTagName(uint16_t tag) {
  plat::CodecFormatTagDetails d;
  if (!plat::codecFormatTagDetails(0, tag, &d)) return {};
  std::string name = d.name;
  if (name.size() >= 11 && strncasecmp(name.c_str(), "Lernout & H", 11) == 0)
    name = name.substr(0, 11) + ".";
  return name;
}

WAVEFORMATEX toWfx(const plat::CodecFormat& f) {
  WAVEFORMATEX w{};
  w.wFormatTag = f.tag;
  w.nChannels = f.channels;
  w.nSamplesPerSec = f.rate;
  w.nAvgBytesPerSec = f.avgBytesPerSec;
  w.nBlockAlign = f.blockAlign;
  w.wBitsPerSample = f.bits;
  w.cbSize = static_cast<uint16_t>(f.extra.size());
  return w;
}

plat::CodecFormat fromWfx(const WAVEFORMATEX& w) {
  plat::CodecFormat f;
  f.tag = w.wFormatTag;
  f.channels = w.nChannels;
  f.rate = w.nSamplesPerSec;
  f.avgBytesPerSec = w.nAvgBytesPerSec;
  f.blockAlign = w.nBlockAlign;
  f.bits = w.wBitsPerSample;
  return f;
}

}  // namespace

void SetAcmChooserHook(AcmChooserHook hook) { g_chooser.store(hook); }
AcmChooserHook GetAcmChooserHook() { return g_chooser.load(); }

void CACMExport::SetPartBytesForTesting(int64_t bytes) {
  g_partBytes.store(bytes > 0 ? bytes : kAcmPartBytes);
}
void CACMExport::SetFinishExtraBytesForTesting(int64_t bytes) { g_finishExtra.store(bytes); }

CACMExport::CACMExport() = default;

CACMExport::~CACMExport() {
  Close(nullptr);
  if (pcmDriver_ && pcmDriver_ != codec_) plat::closeCodecDriver(pcmDriver_);
  plat::closeCodecDriver(codec_);
  if (mainSrc_) MyGlobalFreeMemPtr(mainSrc_, kAcmBufferBytes, kCodecBufferMemType);
  if (mainDst_) MyGlobalFreeMemPtr(mainDst_, kAcmBufferBytes, kCodecBufferMemType);
  if (preSrc_) MyGlobalFreeMemPtr(preSrc_, kAcmPreBufferBytes, kCodecBufferMemType);
  if (preDst_) MyGlobalFreeMemPtr(preDst_, kAcmPreBufferBytes, kCodecBufferMemType);
}

plat::CodecFormat CACMExport::TargetFormat() const {
  return plat::CodecFormat::fromBytes(target_, kAcmTargetFormatBytes);
}

void CACMExport::setTarget(const plat::CodecFormat& format) {
  std::memset(target_, 0, sizeof target_);
  format.toBytes(target_, sizeof target_);
}

HRESULT CACMExport::Setup(const void* preset, int checkOnly, unsigned options) {
  if (checkOnly) return S_OK;
  if (preset) {
    // The codec driver is forgotten, not closed: the preset stands for PCM.
    codec_ = nullptr;
    const auto* bytes = static_cast<const uint8_t*>(preset);
    const unsigned cb = GetLE16(bytes + 16);
    std::memset(target_, 0, sizeof target_);
    std::memcpy(target_, bytes, std::min<unsigned>(cb + 18, kAcmTargetFormatBytes));
    uint16_t bits = GetLE16(target_ + 14);
    if (bits > 24) PutLE16(target_ + 14, bits = 16);
    if (GetLE16(target_) == kTagFloat) PutLE16(target_, kTagPcm);
    return S_OK;
  }
  customPcm_ = (options & kAcmSetupCustomPcm) != 0;
  noPcmList_ = (options & kAcmSetupNoPcmList) != 0;
  const AcmChooserHook chooser = g_chooser.load();
  if (!chooser) return E_FAIL;
  AcmChooserChoice choice;
  choice.target = TargetFormat();
  const unsigned flags =
      (options & (kAcmSetupCustomPcm | kAcmSetupNoPcmList | kAcmSetupShowRf64Box));
  if (!chooser(&choice, inputFormat, flags)) return E_FAIL;
  setTarget(choice.target);
  if (choice.codecDriver == 0) {
    plat::closeCodecDriver(codec_);
    codec_ = nullptr;
    return 1;
  }
  if (!codec_ || codec_->id != choice.codecDriver) {
    plat::closeCodecDriver(codec_);
    codec_ = plat::openCodecDriver(choice.codecDriver);
  }
  if (!pcmDriver_) {
    const plat::CodecDriverId pcm =
        choice.pcmDriver ? choice.pcmDriver : plat::findCodecDriverByName("MS-PCM");
    pcmDriver_ = plat::openCodecDriver(pcm);
  }
  refreshSettings();
  return codec_ ? S_OK : E_FAIL;
}

HRESULT CACMExport::SetInputFormat(const WAVEFORMATEX* pcm, unsigned) {
  if (pcm) inputFormat = *pcm;
  return S_OK;
}

HRESULT CACMExport::GetFormatInfo(ExportFormatInfo* info, WAVEFORMATEX* wantedInput) {
  const plat::CodecFormat t = TargetFormat();
  if (info) {
    if (codec_) {
      const std::string name = describedTagName(t.tag);
      const uint32_t bits = static_cast<uint32_t>(static_cast<uint64_t>(t.avgBytesPerSec) * 8);
      const int kbps = static_cast<int>(bits / 1000);
      std::snprintf(info->description, sizeof info->description, "%s  %dkbs", name.c_str(), kbps);
      info->bitrateKbps = kbps;
      info->validMask = 0x60;
    } else {
      if (t.bits && t.rate && t.channels) {
        std::snprintf(info->description, sizeof info->description, "%d Hz  %d Bit%s  %s",
                      static_cast<int>(t.rate), t.bits, t.tag == kTagFloat ? " Float" : "",
                      t.channels == 2 ? "Stereo" : "Mono");
      } else {
        std::snprintf(info->description, sizeof info->description, "%s",
                      LoadTextById(1076, "Unkomprimiert"));
      }
      info->validMask = 0x20;
    }
  }
  if (wantedInput) {
    *wantedInput = UnpackWaveFormatEx(target_, kWaveFormatExBytes);
    if (wantedInput->wFormatTag == kTagPcm) {
      wantedInput->nBlockAlign =
          static_cast<uint16_t>(wantedInput->wBitsPerSample / 8 * wantedInput->nChannels);
      wantedInput->nAvgBytesPerSec = wantedInput->nSamplesPerSec * wantedInput->nBlockAlign;
    }
  }
  return S_OK;
}

HRESULT CACMExport::Open(const char* fileName, int, int, int, const WAVEFORMATEX* input,
                         unsigned flags) {
  Close(nullptr);
  frames_ = 0;
  pending_ = 0;
  main_.reset();
  pre_.reset();
  if (!fileName || !*fileName) return E_FAIL;
  if (!mainSrc_)
    mainSrc_ = static_cast<uint8_t*>(MyGlobalAllocMemPtr(kAcmBufferBytes, kCodecBufferMemType));
  if (!mainDst_)
    mainDst_ = static_cast<uint8_t*>(MyGlobalAllocMemPtr(kAcmBufferBytes, kCodecBufferMemType));
  if (!mainSrc_ || !mainDst_) return E_OUTOFMEMORY;
  if (input) inputFormat = *input;
  const plat::CodecFormat target = TargetFormat();

  directFile_ =
      !(flags & kExportOpenClassicRiff) && IsRF64Allowed(fileName) && isDirectTarget(target);
  if (directFile_) {
    direct_ = std::make_unique<plat::File>();
    if (!direct_->open(fileName, plat::FileAccess::ReadWrite,
                       plat::FileDisposition::CreateAlways)) {
      direct_.reset();
      directFile_ = false;
      return E_FAIL;
    }
  } else {
    parts_[0] = MyMmioOpen(fileName, MMIO_CREATE | MMIO_READWRITE, 0);
    if (!parts_[0]) return E_FAIL;
  }
  fileName_ = fileName;

  directPcm_ = false;
  if (isDirectTarget(target)) {
    if (inputFormat.wBitsPerSample != 16 && inputFormat.wBitsPerSample != 32) return E_INVALIDARG;
    directPcm_ = true;
  }
  WriteWaveHeaders(nullptr, fileName, 0);
  if (directPcm_) return S_OK;

  auto fail = [&]() {
    Close(nullptr);
    std::error_code ec;
    std::filesystem::remove(fileName_, ec);
    return E_FAIL;
  };
  if (inputFormat.wBitsPerSample != 16) return fail();
  const plat::CodecFormat in = fromWfx(inputFormat);
  const plat::CodecDriverId codecId = codec_ ? codec_->id : 0;
  main_ = plat::CodecStream::open(codecId, in, target);
  if (main_) {
    (void)main_->size(kAcmBufferBytes, plat::StreamSizeMode::Source);
    countRate_ = inputFormat.nSamplesPerSec;
    countAlign_ = inputFormat.nBlockAlign;
    return S_OK;
  }
  if (!preSrc_)
    preSrc_ = static_cast<uint8_t*>(MyGlobalAllocMemPtr(kAcmPreBufferBytes, kCodecBufferMemType));
  if (!preDst_)
    preDst_ = static_cast<uint8_t*>(MyGlobalAllocMemPtr(kAcmPreBufferBytes, kCodecBufferMemType));
  if (!preSrc_ || !preDst_) {
    Close(nullptr);
    return E_OUTOFMEMORY;
  }
  plat::CodecFormat mid = in;
  mid.tag = kTagPcm;
  mid.bits = 16;
  mid.blockAlign = static_cast<uint16_t>(2 * in.channels);
  mid.avgBytesPerSec = in.rate * mid.blockAlign;
  mid.extra.clear();
  plat::CodecFormat suggested;
  suggested.tag = kTagPcm;
  if (plat::suggestCodecFormat(codecId, target, &suggested)) mid = suggested;
  intermediate_ = toWfx(mid);
  intermediate_.cbSize = 0;
  const plat::CodecDriverId pcmId =
      pcmDriver_ ? pcmDriver_->id : plat::findCodecDriverByName("MS-PCM");
  pre_ = plat::CodecStream::open(pcmId, in, mid);
  if (!pre_) return fail();
  main_ = plat::CodecStream::open(codecId, mid, target);
  if (!main_) return fail();
  countRate_ = mid.rate;
  countAlign_ = mid.blockAlign;
  return S_OK;
}

void CACMExport::countConsumed(uint32_t consumedBytes, uint32_t blockAlign, uint32_t rate) {
  if (!blockAlign || !rate) return;
  const plat::CodecFormat t = TargetFormat();
  frames_ += static_cast<int64_t>(consumedBytes / blockAlign) * t.rate / rate;
}

bool CACMExport::appendPart0(const uint8_t* bytes, uint32_t count) {
  if (!count) return true;
  if (MyMmioSeek(parts_[0], 0, 3) < 0) return false;
  return MyMmioWrite(parts_[0], bytes, count, fileName_.c_str(), 1) == count;
}

HRESULT CACMExport::WriteAudio(int streamKind, int64_t framePosition, const void* pcm,
                               int frameCount, int* bytesWritten, void* writer) {
  if (streamKind != kExportStreamAudio || (!parts_[0] && !direct_)) return E_FAIL;
  if (directPcm_)
    return writeDirect(framePosition, pcm, frameCount, bytesWritten,
                       static_cast<CAsyncFileWriter*>(writer));
  if (!main_) return S_OK;
  uint32_t remaining = static_cast<uint32_t>(std::max(0, frameCount)) * inputFormat.nBlockAlign;
  if (bytesWritten) *bytesWritten = static_cast<int>(remaining);
  const auto* in = static_cast<const uint8_t*>(pcm);
  while (remaining > 0) {
    uint32_t consumed = 0;
    if (pre_) {
      const uint32_t n = std::min(remaining, kAcmPreBufferBytes);
      std::memcpy(preSrc_, in, n);
      uint32_t made = 0;
      if (!pre_->convert(preSrc_, n, preDst_,
                         std::min(kAcmPreBufferBytes, kAcmBufferBytes - pending_),
                         plat::kConvertBlockAlign, &consumed, &made))
        return E_FAIL;
      const uint32_t take = std::min(made, kAcmBufferBytes - pending_);
      std::memcpy(mainSrc_ + pending_, preDst_, take);
      pending_ += take;
    } else {
      consumed = std::min(remaining, kAcmBufferBytes - pending_);
      std::memcpy(mainSrc_ + pending_, in, consumed);
      pending_ += consumed;
    }
    in += consumed;
    remaining -= consumed;
    if (consumed == 0) return E_FAIL;
    if (!finishConvert(plat::kConvertBlockAlign)) return E_FAIL;
    if (!pre_) countConsumed(consumed, countAlign_, countRate_);
  }
  return S_OK;
}

// Converts the main source buffer into part 0 and keeps the unconsumed tail.
bool CACMExport::finishConvert(unsigned flags) {
  uint32_t used = 0, made = 0;
  if (!main_->convert(mainSrc_, pending_, mainDst_, kAcmBufferBytes, flags, &used, &made))
    return false;
  if (!appendPart0(mainDst_, made)) return false;
  // A second stage counts what reached the codec, at the intermediate rate.
  if (pre_) countConsumed(used, countAlign_, countRate_);
  std::memmove(mainSrc_, mainSrc_ + used, pending_ - used);
  pending_ -= used;
  // With the end flag, drain what the codec still holds.
  while ((flags & plat::kConvertEnd) && made > 0) {
    if (!main_->convert(mainSrc_, pending_, mainDst_, kAcmBufferBytes, flags, &used, &made))
      return false;
    if (!appendPart0(mainDst_, made)) return false;
    if (pre_) countConsumed(used, countAlign_, countRate_);
    std::memmove(mainSrc_, mainSrc_ + used, pending_ - used);
    pending_ -= used;
  }
  return true;
}

HRESULT CACMExport::writeDirect(int64_t framePosition, const void* pcm, int frameCount,
                                int* bytesWritten, CAsyncFileWriter* writer) {
  const plat::CodecFormat t = TargetFormat();
  const int inBytes = inputFormat.wBitsPerSample / 8;
  const int64_t total = static_cast<int64_t>(inputFormat.nBlockAlign) * std::max(0, frameCount);
  if (bytesWritten) *bytesWritten = static_cast<int>(total);
  const int64_t samples = inBytes ? total / inBytes : 0;
  const int outBytes = t.bits > 24 ? 4 : 3;
  const int64_t chunk = outBytes == 3 ? 0x15555 : 0x10000;
  int64_t dest = static_cast<int64_t>(t.blockAlign) * framePosition;
  HRESULT result = S_OK;
  for (int64_t done = 0; done < samples; done += chunk) {
    const int n = static_cast<int>(std::min(chunk, samples - done));
    if (inBytes == 2) {
      const auto* src = static_cast<const short*>(pcm) + done;
      if (outBytes == 3)
        Pcm16To24(mainDst_, src, n);
      else
        Pcm16To32(reinterpret_cast<int32_t*>(mainDst_), src, n);
    } else {
      const auto* src = static_cast<const float*>(pcm) + done;
      if (outBytes == 3)
        FloatTo24Dithered(mainDst_, src, n, 0);
      else
        FloatTo32Dithered(reinterpret_cast<int32_t*>(mainDst_), src, n, 0);
    }
    const uint32_t bytes = static_cast<uint32_t>(n) * outBytes;
    if (!writeData(dest, mainDst_, bytes, writer)) result = E_FAIL;
    dest += bytes;
  }
  frames_ += std::max(0, frameCount);
  return result;
}

// Writes converted sample bytes at a data offset: the direct handle (or the
// mixdown's writer), else the parts, continuing into the next part at a
// part end. false when a byte could not be placed.
bool CACMExport::writeData(int64_t offset, const uint8_t* bytes, uint32_t count,
                           CAsyncFileWriter* writer) {
  if (direct_) {
    if (writer)
      return writer->Write(bytes, static_cast<int>(count), dataOffset_ + offset,
                           fileName_.c_str()) == 1;
    return direct_->writeAt(bytes, count, dataOffset_ + offset) == static_cast<int64_t>(count);
  }
  while (count > 0) {
    int left = 0;
    HMMIO part = SeekPart(offset, &left);
    if (!part || left <= 0) return false;
    const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(left));
    if (MyMmioWrite(part, bytes, n, fileName_.c_str(), 1) != n) return false;
    bytes += n;
    offset += n;
    count -= n;
  }
  return true;
}

HMMIO CACMExport::SeekPart(int64_t offset, int* bytesLeft) {
  const int64_t partBytes = g_partBytes.load();
  if (offset < 0) return nullptr;
  if (offset < partBytes) {
    if (!parts_[0] || MyMmioSeek(parts_[0], dataOffset_ + offset, 1) < 0) return nullptr;
    if (bytesLeft) *bytesLeft = static_cast<int>(partBytes - offset);
    return parts_[0];
  }
  const int64_t index = offset / partBytes;
  if (index >= kAcmMaxParts || fileName_.empty()) return nullptr;
  const int i = static_cast<int>(index);
  if (!parts_[i]) {
    char name[kPathBytes];
    std::snprintf(name, sizeof name, "%s", fileName_.c_str());
    char ext[8];
    std::snprintf(ext, sizeof ext, ".W%02d", i);
    SetFileExtension(name, ext, 1);
    parts_[i] = MyMmioOpen(name, MMIO_CREATE | MMIO_READWRITE, 0);
    if (!parts_[i]) return nullptr;
  }
  const int64_t inPart = offset - index * partBytes;
  if (MyMmioSeek(parts_[i], dataOffset_ + inPart, 1) < 0) return nullptr;
  if (bytesLeft) *bytesLeft = static_cast<int>(partBytes - inPart);
  return parts_[i];
}

HRESULT CACMExport::Close(ProjektInfo* project) {
  // Every step runs even after one failed: the handles are closed and the
  // streams released either way, and a file that is not complete fails.
  bool ok = true;
  if (main_ && parts_[0]) {
    // The converter stage drains what it still holds into the codec's
    // source, then the codec drains its own tail.
    for (int guard = 0; pre_ && guard < 1024; ++guard) {
      uint32_t used = 0, made = 0;
      const uint32_t room = std::min(kAcmPreBufferBytes, kAcmBufferBytes - pending_);
      if (!pre_->convert(preSrc_, 0, preDst_, room, plat::kConvertEnd, &used, &made)) {
        ok = false;
        break;
      }
      if (made == 0) break;
      std::memcpy(mainSrc_ + pending_, preDst_, made);
      pending_ += made;
      if (!finishConvert(plat::kConvertBlockAlign)) {
        ok = false;
        break;
      }
    }
    if (ok && !finishConvert(plat::kConvertBlockAlign | plat::kConvertEnd)) ok = false;
  }
  pending_ = 0;
  if (project && !IsProjectLoaded(project)) project = nullptr;
  if (parts_[0]) {
    if (!WriteWaveHeaders(project, fileName_.c_str(), frames_)) ok = false;
    for (HMMIO& part : parts_) {
      if (part && MyMmioClose(part) != 0) ok = false;
      part = nullptr;
    }
  }
  if (direct_) {
    if (!WriteWaveHeaders(project, fileName_.c_str(), frames_)) ok = false;
    if (!direct_->close()) ok = false;
    direct_.reset();
  }
  closeStreams();
  return ok ? S_OK : E_FAIL;
}

void CACMExport::closeStreams() {
  pre_.reset();
  main_.reset();
}

int CACMExport::WriteWaveHeaders(ProjektInfo* project, const char* fileName, int64_t frames) {
  const plat::CodecFormat t = TargetFormat();
  SampleInfo* first =
      project ? reinterpret_cast<SampleInfo*>(ListFirst(&project->pi_Samples)) : nullptr;
  if (direct_) {
    plat::File* file = direct_.get();
    uint8_t fmt[16];
    std::memcpy(fmt, target_, 16);
    if (!StartWaveFile(file) || !WriteChunkHeader(file, kFccFmt, 16) ||
        file->write(fmt, 16) != 16 || !WriteChunkHeader(file, kFccData, 0))
      return 0;
    dataOffset_ = GetFilePos64(file);
    const int64_t end = file->size();
    int64_t dataSize = std::max<int64_t>(0, end - dataOffset_);
    if (dataSize & 1) {
      // The pad byte follows the data; the data size does not count it.
      const uint8_t zero = 0;
      if (file->writeAt(&zero, 1, end) != 1) return 0;
    }
    if (first && first->si_Extension) {
      first->si_Flags |= kSiRF64Handle;
      SampleExtension* ext = first->si_Extension;
      ext->se_DataOffset = static_cast<uint32_t>(dataOffset_);
      ext->se_Format = {t.tag, t.channels, t.rate, t.avgBytesPerSec, t.blockAlign, t.bits};
    }
    if (first && dataSize > 0) {
      if (file->seek(0, plat::SeekOrigin::End) < 0 ||
          !WriteWaveMetadataToHandle(project, file, GetProjectFilePath(project, 0), 1))
        return 0;
    }
    const int64_t extra = dataSize > 0 ? g_finishExtra.load() : 0;
    return FinishWaveFile(file, frames, dataSize + extra, extra ? file->size() + extra : 0) ? 1 : 0;
  }
  (void)fileName;
  const bool fact = t.tag != kTagPcm || GetIniValue(kSwitchWriteFact24) != 0;
  const uint32_t fmtBytes = directPcm_ ? 16u : static_cast<uint32_t>(GetLE16(target_ + 16)) + 18u;
  for (int i = 0; i < kAcmMaxParts; ++i) {
    HMMIO part = parts_[i];
    if (!part) continue;
    if (MyMmioSeek(part, 0, 1) < 0) return 0;
    MMCKINFO riff{}, chunk{}, data{};
    riff.fccType = kFccWave;
    if (mmioCreateChunk(part, &riff, MMIO_CREATERIFF) != MMSYSERR_NOERROR) return 0;
    chunk.ckid = kFccFmt;
    if (mmioCreateChunk(part, &chunk, 0) != MMSYSERR_NOERROR) return 0;
    if (MyMmioWrite(part, target_, std::min<uint32_t>(fmtBytes, kAcmTargetFormatBytes),
                    fileName_.c_str(), 1) != static_cast<int64_t>(fmtBytes))
      return 0;
    if (mmioAscend(part, &chunk, 0) != MMSYSERR_NOERROR) return 0;
    if (fact) {
      MMCKINFO factChunk{};
      factChunk.ckid = kFccFact;
      uint8_t count[4];
      put32(count, static_cast<uint32_t>(frames));
      if (mmioCreateChunk(part, &factChunk, 0) != MMSYSERR_NOERROR ||
          mmioWrite(part, count, 4) != 4 || mmioAscend(part, &factChunk, 0) != MMSYSERR_NOERROR)
        return 0;
    }
    data.ckid = kFccData;
    if (mmioCreateChunk(part, &data, 0) != MMSYSERR_NOERROR) return 0;
    if (i == 0) dataOffset_ = MyMmioSeek(part, 0, 2);
    if (mmioSeek(part, 0, MMIO_SEEK_END) < 0) return 0;
    data.dwFlags |= MMIO_DIRTY;
    if (mmioAscend(part, &data, 0) != MMSYSERR_NOERROR) return 0;
    if (i == 0 && first && frames > 0 &&
        !WriteWaveMetadata(project, part, GetProjectFilePath(project, 0), 1))
      return 0;
    riff.dwFlags |= MMIO_DIRTY;
    if (mmioAscend(part, &riff, 0) != MMSYSERR_NOERROR) return 0;
  }
  if (first && first->si_Extension) {
    SampleExtension* ext = first->si_Extension;
    ext->se_Format = {t.tag, t.channels, t.rate, t.avgBytesPerSec, t.blockAlign, t.bits};
    const int64_t total = static_cast<int64_t>(t.blockAlign) * frames;
    const int64_t partBytes = g_partBytes.load();
    int count = 0;
    for (int i = 0; i < kAcmMaxParts && (i == 0 || i * partBytes < total); ++i, ++count) {
      SplitPart& p = ext->se_Parts[i];
      if (i == 0)
        std::snprintf(p.ext, sizeof p.ext, ".wav");
      else
        std::snprintf(p.ext, sizeof p.ext, ".W%02d", i % 100);
      p.first = i * partBytes;
      p.end = std::min((i + 1) * partBytes, total);
    }
    ext->se_SplitParts = count;
    if (count > 1)
      first->si_Flags |= kSiHasSplitParts;
    else
      first->si_Flags &= ~kSiHasSplitParts;
  }
  return 1;
}

void CACMExport::OutputRenamed(const char* target) {
  if (target) fileName_ = target;
}

HRESULT CACMExport::ShowResult() {
  if (!fileName_.empty()) shellHook().OpenDocument(fileName_.c_str());
  return S_OK;
}

void CACMExport::refreshSettings() {
  std::memcpy(settings_, target_, kAcmTargetFormatBytes);
  settings_[274] = settings_[275] = 0;
  PutLE32(settings_ + 276, codec_ ? codec_->id : 0);
  PutLE32(settings_ + 280, pcmDriver_ ? pcmDriver_->id : 0);
  PutLE32(settings_ + 284, static_cast<uint32_t>(g_AcmChooserCodecIndex));
  PutLE32(settings_ + 288, static_cast<uint32_t>(g_AcmChooserFormatIndex));
}

HRESULT CACMExport::GetSettings(void** blob, int* size) {
  refreshSettings();
  if (blob) *blob = settings_;
  if (size) *size = kAcmSettingsBytes;
  return S_OK;
}

HRESULT CACMExport::SetSettings(const void* blob, unsigned size) {
  if (!blob) return E_POINTER;
  Close(nullptr);
  refreshSettings();
  std::memcpy(settings_, blob, std::min<unsigned>(size, kAcmSettingsBytes));
  std::memcpy(target_, settings_, kAcmTargetFormatBytes);
  plat::closeCodecDriver(codec_ == pcmDriver_ ? nullptr : codec_);
  codec_ = nullptr;
  const plat::CodecDriverId codecId = GetLE32(settings_ + 276);
  if (codecId) {
    codec_ = plat::openCodecDriver(codecId);
    g_AcmChooserCodecIndex = static_cast<int32_t>(GetLE32(settings_ + 284));
    g_AcmChooserFormatIndex = static_cast<int32_t>(GetLE32(settings_ + 288));
  }
  const plat::CodecDriverId pcmId = GetLE32(settings_ + 280);
  if (!pcmDriver_ && pcmId) pcmDriver_ = plat::openCodecDriver(pcmId);
  return S_OK;
}

VideoExport2* CreateACMExport() {
  try {
    return new CACMExport();
  } catch (...) {
    return nullptr;
  }
}

void RegisterWaveExporter() { RegisterVideoExportFactory(kExportWave, &CreateACMExport); }
