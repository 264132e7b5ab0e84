#include "formats/WaveReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/FileNames.h"
#include "core/Memory.h"
#include "core/RiffFile.h"
#include "core/SampleFileIO.h"
#include "core/SettingsSwitches.h"
#include "core/WaveHeader.h"
#include "engine/DeviceFormats.h"
#include "engine/OutputConversion.h"
#include "video/VideoServices.h"

std::mutex AcmDecodeLock;

namespace {

constexpr int kSwitchIgnoreDataChunkSize = 52;
constexpr int kSwitchOld24BitLargeWaveLoading = 67;
constexpr int kCodecBufferMemType = 12;
constexpr uint32_t kSharedInBytes = 0x40000;
constexpr uint32_t kSharedOutBytes = 0x80000;
constexpr int kDecodePass = 261120;

std::atomic<int64_t> g_partBytes{kAcmReaderPartBytes};
std::atomic<int64_t> g_aviRefuse{kAviRefuseBytes};

// The shared decode buffers: allocated by the first decoding Open, kept for
// the program's life, used only under AcmDecodeLock.
uint8_t* g_sharedIn = nullptr;
uint8_t* g_sharedOut = nullptr;

bool nativeFormat(const plat::CodecFormat& f) {
  if ((f.tag == 1 || f.tag == 0xFFFE) && f.bits >= 16 && f.bits <= 32 && f.bits % 8 == 0)
    return true;
  return f.tag == 3 && (f.bits == 32 || f.bits == 64);
}

WAVEFORMATEX toWfx(const plat::CodecFormat& f) {
  WAVEFORMATEX w{};
  w.wFormatTag = f.tag;
  w.nChannels = f.channels;
  w.nSamplesPerSec = f.rate;
  w.nAvgBytesPerSec = f.avgBytesPerSec;
  w.nBlockAlign = f.blockAlign;
  w.wBitsPerSample = f.bits;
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

std::string tagName(uint16_t tag) {
  plat::CodecFormatTagDetails d;
  std::string name = plat::codecFormatTagDetails(0, tag, &d) ? d.name : std::string();
  if (name.size() >= 11 && strncasecmp(name.c_str(), "Lernout & H", 11) == 0)
    name = name.substr(0, 11) + ".";
  return name;
}

// One sample of the source as float: 16-bit x 2^-15, 24-bit x 2^-23,
// 32-bit integer x 2^-31, floats as they are, doubles rounded.
inline float sampleToFloat(const uint8_t* p, int bits, bool isFloat) {
  switch (bits) {
    case 16:
      return static_cast<int16_t>(GetLE16(p)) * (1.0f / 32768.0f);
    case 24: {
      const auto v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 |
                                          static_cast<uint32_t>(p[1]) << 16 |
                                          static_cast<uint32_t>(p[2]) << 24) >>
                     8;
      return static_cast<float>(v) * (1.0f / 8388608.0f);
    }
    case 32: {
      const uint32_t u = GetLE32(p);
      if (isFloat) {
        float x;
        std::memcpy(&x, &u, 4);
        return x;
      }
      return static_cast<float>(static_cast<int32_t>(u)) * (1.0f / 2147483648.0f);
    }
    default: {
      const uint64_t u = GetLE64(p);
      double x;
      std::memcpy(&x, &u, 8);
      return static_cast<float>(x);
    }
  }
}

// 24-bit values to floats, from the front: dst may be the same memory as
// src as long as dst + 4i never lies past src + 3i, which the in-place read
// below keeps (its source sits at the buffer's tail). The value goes to the
// top three bytes of a 32-bit integer (v x 2^8), whose float times 2^-31 is
// exactly v x 2^-23, the scalar form's result.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
__attribute__((target("ssse3"))) int widen24Ssse3(const uint8_t* src, uint8_t* dst, int samples) {
  const __m128i first = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
  const __m128i last = _mm_setr_epi8(-1, 4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15);
  const __m128 scale = _mm_set1_ps(1.0f / 2147483648.0f);
  int i = 0;
  // Sixteen values (48 bytes) a step, all four loads inside them and before
  // the stores, which end where the next step's source begins at the latest.
  for (; i + 16 <= samples; i += 16) {
    const uint8_t* p = src + static_cast<size_t>(i) * 3;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    float* o = reinterpret_cast<float*>(dst + static_cast<size_t>(i) * 4);
    _mm_storeu_ps(o, _mm_mul_ps(_mm_cvtepi32_ps(_mm_shuffle_epi8(a, first)), scale));
    _mm_storeu_ps(o + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_shuffle_epi8(b, first)), scale));
    _mm_storeu_ps(o + 8, _mm_mul_ps(_mm_cvtepi32_ps(_mm_shuffle_epi8(c, first)), scale));
    _mm_storeu_ps(o + 12, _mm_mul_ps(_mm_cvtepi32_ps(_mm_shuffle_epi8(d, last)), scale));
  }
  return i;
}

bool haveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}
#define CORVADYNE_WIDEN24_SSSE3 1
#endif

// The caller's buffer need not be aligned for floats.
void widen24(const uint8_t* src, uint8_t* dst, int samples) {
  int i = 0;
#if defined(CORVADYNE_WIDEN24_SSSE3)
  if (haveSsse3()) i = widen24Ssse3(src, dst, samples);
#endif
  for (; i < samples; ++i) {
    const float f = sampleToFloat(src + static_cast<size_t>(i) * 3, 24, false);
    std::memcpy(dst + static_cast<size_t>(i) * 4, &f, 4);
  }
}

}  // namespace

void CACMReader::SetPartBytesForTesting(int64_t bytes) {
  g_partBytes.store(bytes > 0 ? bytes : kAcmReaderPartBytes);
}
void CACMReader::SetAviRefuseBytesForTesting(int64_t bytes) {
  g_aviRefuse.store(bytes > 0 ? bytes : kAviRefuseBytes);
}

CACMReader::CACMReader(int infoOnly) : infoOnly_(infoOnly != 0) {}

CACMReader::~CACMReader() { Close(); }

std::string CACMReader::partName(int index) const {
  if (index == 0) return fileName_;
  char name[kPathBytes];
  std::snprintf(name, sizeof name, "%s", fileName_.c_str());
  char ext[8];
  std::snprintf(ext, sizeof ext, ".W%02d", index % 100);
  SetFileExtension(name, ext, 1);
  return name;
}

bool CACMReader::setNativeDecoded() {
  decoded_ = {};
  decoded_.wFormatTag = 3;
  decoded_.nChannels = source_.channels;
  if (source_.channels > 2) {
    decoded_.nChannels = 1;
    writable_ = false;
    oneOfMany_ = true;
  }
  decoded_.nSamplesPerSec = source_.rate;
  decoded_.wBitsPerSample = 32;
  decoded_.nBlockAlign = static_cast<uint16_t>(4 * decoded_.nChannels);
  decoded_.nAvgBytesPerSec = decoded_.nSamplesPerSec * decoded_.nBlockAlign;
  decodedSet_ = true;
  return true;
}

bool CACMReader::setSuggestedDecoded() {
  plat::CodecFormat want;
  want.tag = 1;
  if (!plat::suggestCodecFormat(0, source_, &want)) return false;
  decoded_ = toWfx(want);
  decoded_.cbSize = 0;
  decodedSet_ = true;
  return true;
}

HRESULT CACMReader::OpenWaveSource(const char* fileName) {
  rf64_ = handleMode_ = lengthChanged_ = writable_ = isAvi_ = false;
  oneOfMany_ = native_ = decodedSet_ = false;
  factFrames_ = 0;
  if (!fileName || !*fileName) return E_FAIL;
  partSize_ = g_partBytes.load();
  const int64_t fileSize = GetFileSizeByName(fileName);

  // 1. Large or RF64 files through the 64-bit handle.
  if (HasRF64Reserve(fileName, 1)) {
    auto file = std::make_unique<plat::File>();
    bool canWrite = false;
    // The read-write handle is taken only for writing back; opening writes
    // nothing.
    if (file->open(fileName, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting))
      canWrite = true;
    else if (!file->open(fileName, plat::FileAccess::Read, plat::FileDisposition::OpenExisting))
      return E_FAIL;
    int64_t size = 0;
    if (!FindWaveChunk(file.get(), kFccFmt, &size, 0)) return E_FAIL;
    std::memset(sourceBytes_, 0, sizeof sourceBytes_);
    const int64_t n = std::min<int64_t>(size, 274);
    if (file->read(sourceBytes_, static_cast<size_t>(n)) != n) return E_FAIL;
    source_ = plat::CodecFormat::fromBytes(sourceBytes_, static_cast<size_t>(n));
    open_ = true;
    fileName_ = fileName;
    int64_t dataSize = 0;
    if (FindWaveChunk(file.get(), kFccData, &dataSize, 0) && nativeFormat(source_) &&
        source_.blockAlign) {
      dataOffset_ = static_cast<uint32_t>(GetFilePos64(file.get()));
      // A data size beyond the file is read up to the file's end.
      dataSize_ = std::min<int64_t>(dataSize, std::max<int64_t>(0, fileSize - dataOffset_));
      if (dataSize == 0 && !infoOnly_) dataSize_ = std::max<int64_t>(0, fileSize - dataOffset_);
      length_ = dataSize_ / source_.blockAlign;
      native_ = handleMode_ = true;
      writable_ = canWrite;
      rf64_ = IsRF64File(fileName) != 0;
      handle_ = std::move(file);
      setNativeDecoded();
      return S_OK;
    }
    // A compressed file below the RIFF limit is read the multimedia way.
    open_ = false;
    if (fileSize >= (int64_t{1} << 31)) {
      open_ = true;
      return S_OK;
    }
  }

  // 2. The multimedia way.
  if (HMMIO file = MyMmioOpen(fileName, MMIO_READ, 0)) {
    MMCKINFO riff{}, fmt{}, data{};
    riff.fccType = kFccWave;
    bool ok = mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR;
    fmt.ckid = kFccFmt;
    ok = ok && mmioDescend(file, &fmt, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR &&
         fmt.cksize <= 274 && fmt.cksize >= 16;
    if (ok) {
      std::memset(sourceBytes_, 0, sizeof sourceBytes_);
      ok = mmioRead(file, sourceBytes_, fmt.cksize) == static_cast<int64_t>(fmt.cksize);
      source_ = plat::CodecFormat::fromBytes(sourceBytes_, fmt.cksize);
      ok = ok && mmioAscend(file, &fmt, 0) == MMSYSERR_NOERROR;
    }
    if (ok) {
      const int64_t behindFmt = mmioSeek(file, 0, MMIO_SEEK_CUR);
      MMCKINFO fact{};
      fact.ckid = kFccFact;
      uint8_t count[4];
      if (mmioDescend(file, &fact, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR && fact.cksize >= 4 &&
          mmioRead(file, count, 4) == 4)
        factFrames_ = GetLE32(count);
      mmioSeek(file, behindFmt, MMIO_SEEK_SET);
      data.ckid = kFccData;
      ok = mmioDescend(file, &data, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR &&
           source_.blockAlign > 0;
    }
    if (!ok) {
      MyMmioClose(file);
    } else {
      dataOffset_ = data.dwDataOffset;
      dataSize_ = data.cksize;
      bool complete = true;
      const int64_t behind = std::max<int64_t>(0, fileSize - dataOffset_);
      if (dataSize_ == 0) {
        // The size was never written: the data runs to the end of the file.
        if (!infoOnly_) dataSize_ = behind;
        complete = false;
      } else if (dataSize_ > behind) {
        dataSize_ = behind;
        complete = false;
      }
      open_ = true;
      fileName_ = fileName;
      if (nativeFormat(source_)) {
        native_ = true;
        setNativeDecoded();
        if (dataSize_ < partSize_) {
          if (GetIniValue(kSwitchIgnoreDataChunkSize)) dataSize_ = behind;
          length_ = dataSize_ / source_.blockAlign;
          parts_[0] = file;
        } else {
          if (GetIniValue(kSwitchOld24BitLargeWaveLoading) &&
              data.cksize >= kAcmReaderOld24PartBytes && partSize_ == kAcmReaderPartBytes)
            partSize_ = kAcmReaderOld24PartBytes;
          if (complete && static_cast<int64_t>(data.cksize) < partSize_ + 24)
            partSize_ = data.cksize;
          MyMmioClose(file);
          int64_t total = 0;
          for (int i = 0; i < kAcmReaderParts; ++i) {
            HMMIO part = MyMmioOpen(partName(i).c_str(), MMIO_READ, 0);
            if (!part) break;
            const int64_t partFile = part->size();
            MMCKINFO pr{}, pd{};
            pr.fccType = kFccWave;
            pd.ckid = kFccData;
            const bool riffPart =
                IsRiffFile(part) && mmioSeek(part, 0, MMIO_SEEK_SET) == 0 &&
                mmioDescend(part, &pr, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR &&
                mmioDescend(part, &pd, &pr, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
            bool last = false;
            if (riffPart) {
              total +=
                  std::min<int64_t>(pd.cksize, std::max<int64_t>(0, partFile - pd.dwDataOffset));
              last = pd.cksize < partSize_;
            } else {
              const int64_t bytes = std::max<int64_t>(0, partFile - dataOffset_);
              if (bytes < partSize_) {
                total += bytes;
                last = true;
              } else {
                total += partSize_;
              }
            }
            if (i == 0)
              parts_[0] = part;
            else
              MyMmioClose(part);
            if (last) break;
          }
          dataSize_ = total;
          length_ = total / source_.blockAlign;
        }
        if (!oneOfMany_) {
          // Reopened read-write for writing back; nothing is written now.
          if (HMMIO rw = MyMmioOpen(fileName, MMIO_READWRITE, 0)) {
            if (parts_[0]) MyMmioClose(parts_[0]);
            parts_[0] = rw;
            writable_ = true;
          }
        }
        return S_OK;
      }
      if (!setSuggestedDecoded()) {
        MyMmioClose(file);
        if (!factFrames_ && dataSize_ && source_.avgBytesPerSec)
          length_ = dataSize_ / source_.avgBytesPerSec * source_.rate;
        return 1;
      }
      const int64_t estimate =
          source_.avgBytesPerSec
              ? static_cast<int64_t>(static_cast<double>(dataSize_) / source_.avgBytesPerSec *
                                     decoded_.nSamplesPerSec)
              : 0;
      if (!factFrames_)
        length_ = estimate;
      else
        length_ = std::llabs(estimate - factFrames_) > static_cast<int64_t>(decoded_.nSamplesPerSec)
                      ? estimate
                      : factFrames_;
      parts_[0] = file;
      return S_OK;
    }
  }

  // 3. AVI audio.
  avi_.reset();
  auto avi = std::make_unique<plat::AviAudioStream>();
  if (!avi->open(fileName)) return E_FAIL;
  source_ = avi->format();
  std::memset(sourceBytes_, 0, sizeof sourceBytes_);
  source_.toBytes(sourceBytes_, sizeof sourceBytes_);
  dataSize_ = fileSize;
  if (source_.tag == 0 || (!infoOnly_ && fileSize >= g_aviRefuse.load())) return E_FAIL;
  dataOffset_ = 0;
  if (!setSuggestedDecoded()) return E_FAIL;
  const int64_t ms = avi->sampleToMilliseconds(avi->lengthSamples());
  const int64_t frames = decoded_.nSamplesPerSec
                             ? static_cast<int64_t>(static_cast<double>(source_.rate) * ms * 0.001)
                             : 1;
  if (frames <= 0) return E_FAIL;
  aviRatio_ = static_cast<float>(static_cast<double>(avi->lengthSamples()) / frames);
  length_ = frames;
  isAvi_ = true;
  open_ = true;
  fileName_ = fileName;
  avi_ = std::move(avi);
  return S_OK;
}

HRESULT CACMReader::Probe(const char* fileName) {
  HRESULT r = E_FAIL;
  try {
    r = OpenWaveSource(fileName);
    if (r == S_OK && !native_ && !plat::CodecStream::query(0, source_, fromWfx(decoded_))) r = 1;
  } catch (...) {
    r = E_FAIL;
  }
  writable_ = false;
  Close();
  return r;
}

HRESULT CACMReader::Open(const char* fileName, const ReaderOpenOptions* options, int,
                         WorkSimpleCallback*) {
  Close();
  if (OpenWaveSource(fileName) != S_OK || !decodedSet_) {
    Close();
    return E_FAIL;
  }
  if (native_) {
    channel_ = 0;
    if (options && options->kind == kReaderOpenOneChannel)
      channel_ = static_cast<int>(options->value);
    if (channel_ < 0 || channel_ >= source_.channels) channel_ = 0;
    return S_OK;
  }
  if (!g_sharedIn)
    g_sharedIn = static_cast<uint8_t*>(MyGlobalAllocMemPtr(kSharedInBytes, kCodecBufferMemType));
  if (!g_sharedOut)
    g_sharedOut = static_cast<uint8_t*>(MyGlobalAllocMemPtr(kSharedOutBytes, kCodecBufferMemType));
  if (!g_sharedIn || !g_sharedOut) {
    Close();
    return E_OUTOFMEMORY;
  }
  stream_ = plat::CodecStream::open(0, source_, fromWfx(decoded_));
  if (!stream_) {
    decoded_.nSamplesPerSec = 44100;
    decoded_.nAvgBytesPerSec = 44100u * decoded_.nBlockAlign;
    stream_ = plat::CodecStream::open(0, source_, fromWfx(decoded_));
  }
  if (!stream_) {
    Close();
    return E_FAIL;
  }
  inBlock_ = source_.blockAlign > 256 ? source_.blockAlign : 256;
  outSize_ = stream_->size(inBlock_, plat::StreamSizeMode::Source);
  if (!outSize_) outSize_ = stream_->size(inBlock_ + 16, plat::StreamSizeMode::Source);
  if (!outSize_) outSize_ = 0x4000;
  outSize_ = std::max<uint32_t>(outSize_, 1024);
  return S_OK;
}

HRESULT CACMReader::Close() {
  if (writable_ && parts_[0]) Flush();
  for (HMMIO& p : parts_) {
    if (p) MyMmioClose(p);
    p = nullptr;
  }
  avi_.reset();
  stream_.reset();
  if (handle_) handle_->close();
  handle_.reset();
  for (CacheEntry& e : cache_) freeEntry(e);
  cacheUsed_ = 0;
  open_ = native_ = isAvi_ = writable_ = handleMode_ = oneOfMany_ = decodedSet_ = false;
  fileName_.clear();
  return S_OK;
}

HRESULT CACMReader::GetInfo(ReaderInfo* info, unsigned) {
  if (!info) return E_POINTER;
  std::memset(info, 0, sizeof *info);
  if (!open_) return E_FAIL;
  info->formatCode = 3;
  info->lengthFrames = length_;
  info->pcmFormat = decoded_;
  const int kbps = static_cast<int>(
      static_cast<uint32_t>(static_cast<uint64_t>(source_.avgBytesPerSec) * 8) / 1000);
  info->bitrateKbps = kbps;
  const std::string name = tagName(source_.tag == 3 ? 1 : source_.tag);
  if (native_) {
    info->flags = writable_ ? 12 : 4;
    std::snprintf(info->description, 64, "%s %dBit%s", name.c_str(), source_.bits,
                  oneOfMany_ ? " interleaved" : "");
  } else {
    std::snprintf(info->description, 64, "%s  %dkbs", name.c_str(), kbps);
  }
  info->privateKind = kReaderPrivateWaveFormat;
  info->privateData = sourceBytes_;
  info->privateSize = 274;
  info->validMask = 0xBF;
  return S_OK;
}

HRESULT CACMReader::GetSourceDetails(void* record) {
  if (!record) return E_INVALIDARG;
  if (!open_) return E_FAIL;
  uint8_t r[kSourceDetailsBytes] = {};
  PutLE32(r + 4, dataOffset_);
  PutLE64(r + 8, static_cast<uint64_t>(length_));
  PutLE64(r + 16, static_cast<uint64_t>(dataOffset_ + dataSize_));
  const char* container = isAvi_ ? "Audio && Video  (AVI)" : rf64_ ? "RIFF64" : "Microsoft Wave";
  std::snprintf(reinterpret_cast<char*>(r + 24), 64, "%s", container);
  std::snprintf(reinterpret_cast<char*>(r + 88), 64, "%s",
                tagName(source_.tag == 3 ? 1 : source_.tag).c_str());
  std::memcpy(r + 152, sourceBytes_, 16);
  PutLE16(r + 168, static_cast<uint16_t>(source_.extra.size()));
  std::memcpy(record, r, sizeof r);
  return S_OK;
}

HRESULT CACMReader::GetDataOffset(int* byteOffset) {
  if (byteOffset) *byteOffset = static_cast<int>(dataOffset_);
  return S_OK;
}

// --- File parts ----------------------------------------------------------------------

HMMIO CACMReader::SeekReadPart(int64_t offset, int* bytesLeft, bool forWrite) {
  if (offset < 0) return nullptr;
  auto openPart = [&](int i) -> HMMIO {
    if (parts_[i]) return parts_[i];
    const std::string name = partName(i);
    HMMIO h = MyMmioOpen(name.c_str(), writable_ ? MMIO_READWRITE : MMIO_READ, 0);
    // A missing part is made only for a write, never while reading.
    if (!h && forWrite && writable_) h = MyMmioOpen(name.c_str(), MMIO_CREATE | MMIO_READWRITE, 0);
    parts_[i] = h;
    return h;
  };
  if (offset < partSize_) {
    HMMIO h = openPart(0);
    if (!h || MyMmioSeek(h, dataOffset_ + offset, 1) < 0) return nullptr;
    if (bytesLeft) *bytesLeft = static_cast<int>(std::min<int64_t>(partSize_ - offset, 0x7FFFFFFF));
    return h;
  }
  const int64_t index = offset / partSize_;
  if (index >= kAcmReaderParts || isAvi_ || fileName_.empty()) return nullptr;
  HMMIO h = openPart(static_cast<int>(index));
  if (!h) return nullptr;
  if (MyMmioSeek(h, offset - index * partSize_ + dataOffset_, 1) < 0) return nullptr;
  if (bytesLeft)
    *bytesLeft = static_cast<int>(std::min<int64_t>((index + 1) * partSize_ - offset, 0x7FFFFFFF));
  return h;
}

int64_t CACMReader::readSource(int64_t offset, uint8_t* into, int64_t bytes) {
  if (handleMode_) {
    const int64_t n = handle_->readAt(into, static_cast<size_t>(bytes), dataOffset_ + offset);
    return n < 0 ? 0 : n;
  }
  int64_t done = 0;
  while (done < bytes) {
    int left = 0;
    HMMIO part = SeekReadPart(offset + done, &left);
    if (!part || left <= 0) break;
    const int64_t want = std::min<int64_t>(bytes - done, left);
    const int64_t got = MyMmioRead(part, into + done, want);
    if (got <= 0) break;
    done += got;
    if (got < want) break;
  }
  return done;
}

int64_t CACMReader::writeSource(int64_t offset, const uint8_t* from, int64_t bytes) {
  if (handleMode_) {
    const int64_t n = handle_->writeAt(from, static_cast<size_t>(bytes), dataOffset_ + offset);
    return n < 0 ? 0 : n;
  }
  int64_t done = 0;
  while (done < bytes) {
    int left = 0;
    HMMIO part = SeekReadPart(offset + done, &left, true);
    if (!part || left <= 0) break;
    const int64_t want = std::min<int64_t>(bytes - done, left);
    if (MyMmioWrite(part, from + done, want, fileName_.c_str(), 1) != want) break;
    done += want;
  }
  return done;
}

// --- Reading -------------------------------------------------------------------------

void CACMReader::readNative(int64_t framePosition, uint8_t* out, int byteCount) {
  const int sba = source_.blockAlign;
  const int bits = source_.bits;
  const bool isFloat = source_.tag == 3;
  const int bytesPer = bits / 8;
  const int frames = byteCount / decoded_.nBlockAlign;
  const int64_t offset = static_cast<int64_t>(sba) * framePosition;
  auto* dst = reinterpret_cast<float*>(out);
  if (oneOfMany_ || bits == 64) {
    std::vector<uint8_t> temp(static_cast<size_t>(frames) * sba);
    const int64_t got = readSource(offset, temp.data(), static_cast<int64_t>(temp.size()));
    const int whole = static_cast<int>(got / sba);
    const int channels = decoded_.nChannels;
    for (int i = 0; i < whole; ++i) {
      const uint8_t* f = temp.data() + static_cast<size_t>(i) * sba;
      if (oneOfMany_)
        dst[i] = sampleToFloat(f + channel_ * bytesPer, bits, isFloat);
      else
        for (int c = 0; c < channels; ++c)
          dst[i * channels + c] = sampleToFloat(f + c * bytesPer, bits, isFloat);
    }
    std::memset(dst + static_cast<size_t>(whole) * channels, 0,
                static_cast<size_t>(frames - whole) * decoded_.nBlockAlign);
    return;
  }
  // In place: the source bytes go to the tail of the caller's buffer and are
  // widened from the front, which never overtakes an unread sample.
  const int64_t srcBytes = static_cast<int64_t>(frames) * sba;
  uint8_t* src = out + (static_cast<int64_t>(frames) * decoded_.nBlockAlign - srcBytes);
  const int64_t got = readSource(offset, src, srcBytes);
  const int samples = static_cast<int>(got / bytesPer);
  // One loop per width, so the conversion is not chosen again per sample.
  auto widen = [&](auto width) {
    constexpr int kBits = decltype(width)::value;
    for (int i = 0; i < samples; ++i)
      dst[i] = sampleToFloat(src + static_cast<size_t>(i) * (kBits / 8), kBits, isFloat);
  };
  switch (bits) {
    case 16:
      widen(std::integral_constant<int, 16>{});
      break;
    case 24:
      widen24(src, out, samples);
      break;
    case 32:
      widen(std::integral_constant<int, 32>{});
      break;
    default:
      for (int i = 0; i < samples; ++i)
        dst[i] = sampleToFloat(src + static_cast<size_t>(i) * bytesPer, bits, isFloat);
  }
  const int total = frames * decoded_.nChannels;
  if (samples < total) std::memset(dst + samples, 0, static_cast<size_t>(total - samples) * 4);
}

CACMReader::CacheEntry* CACMReader::FindDecodeCacheEntry(int64_t frame) {
  CacheEntry* hit = nullptr;
  for (CacheEntry& e : cache_) {
    if (!e.used) continue;
    if (--e.age < 0) {
      freeEntry(e);
      continue;
    }
    if (e.nextFrame == frame) hit = &e;
  }
  if (hit) hit->age = 2 * cacheUsed_;
  return hit;
}

CACMReader::CacheEntry* CACMReader::NewDecodeCacheEntry() {
  CacheEntry* slot = nullptr;
  for (CacheEntry& e : cache_)
    if (!e.used) {
      slot = &e;
      break;
    }
  if (!slot) {
    slot = &cache_[0];
    for (CacheEntry& e : cache_)
      if (e.age < slot->age) slot = &e;
    freeEntry(*slot);
  }
  slot->buffer = static_cast<uint8_t*>(MyGlobalAllocMemPtr(outSize_, kCodecBufferMemType));
  if (!slot->buffer) return nullptr;
  slot->bufferSize = static_cast<int>(outSize_);
  slot->used = true;
  slot->kept = 0;
  slot->nextFrame = -1;
  ++cacheUsed_;
  slot->age = 2 * cacheUsed_ + 2;
  return slot;
}

void CACMReader::freeEntry(CacheEntry& e) {
  if (e.buffer)
    MyGlobalFreeMemPtr(e.buffer, static_cast<unsigned>(e.bufferSize), kCodecBufferMemType);
  if (e.used) --cacheUsed_;
  e = CacheEntry{};
}

HRESULT CACMReader::readDecoded(int64_t framePosition, uint8_t* out, int* byteCount) {
  std::lock_guard<std::mutex> lock(AcmDecodeLock);
  const int requested = *byteCount;
  int remaining = requested;
  uint8_t* dst = out;
  int64_t sourcePos = 0;
  CacheEntry* entry = FindDecodeCacheEntry(framePosition);
  if (entry) {
    const int n = std::min(entry->kept, remaining);
    std::memcpy(dst, entry->buffer, static_cast<size_t>(n));
    std::memmove(entry->buffer, entry->buffer + n, static_cast<size_t>(entry->kept - n));
    entry->kept -= n;
    dst += n;
    remaining -= n;
    sourcePos = entry->sourcePos;
  } else {
    entry = NewDecodeCacheEntry();
    stream_->reset();
    const int sba = std::max<int>(1, source_.blockAlign);
    if (isAvi_)
      sourcePos =
          static_cast<int64_t>(static_cast<double>(sba) * aviRatio_ * framePosition) / sba * sba;
    else
      sourcePos =
          length_ ? (static_cast<__int128>(dataSize_) * framePosition / length_) / sba * sba : 0;
  }
  int retries = 0;
  uint32_t block = inBlock_;
  while (remaining > 0 && (!entry || entry->kept == 0)) {
    const int want = std::min(remaining, kDecodePass);
    uint32_t readSize =
        stream_->size(static_cast<uint32_t>(want), plat::StreamSizeMode::Destination);
    if (!readSize) readSize = block;
    if (want < kDecodePass) readSize += 2 * block;
    readSize = std::min<uint32_t>(readSize, kSharedInBytes);
    int64_t got = 0;
    if (isAvi_) {
      const int64_t sample = sourcePos / std::max<int>(1, source_.blockAlign);
      got = avi_->read(sample, g_sharedIn, readSize);
      if (got < 0) {
        const int64_t at = avi_->findSample(sample);
        sourcePos = at * source_.blockAlign;
        got = avi_->read(at, g_sharedIn, readSize);
      }
      if (got == 0)
        got = avi_->read(sample, g_sharedIn, std::min<uint32_t>(2 * readSize, kSharedInBytes));
    } else {
      const int64_t end = dataSize_;
      const int64_t n = std::max<int64_t>(0, std::min<int64_t>(readSize, end - sourcePos));
      got = n > 0 ? readSource(sourcePos, g_sharedIn, n) : 0;
    }
    if (got < 0) got = 0;
    const bool atEnd = got < static_cast<int64_t>(readSize);
    uint32_t used = 0, made = 0;
    const bool ok =
        stream_->convert(g_sharedIn, static_cast<uint32_t>(got), g_sharedOut,
                         std::min<uint32_t>(kSharedOutBytes, 0x40000),
                         plat::kConvertBlockAlign | (atEnd ? plat::kConvertEnd : 0), &used, &made);
    if (!ok || made == 0) {
      if (ok && used > 0 && retries < 200) {
        ++retries;
        sourcePos += used;
        continue;
      }
      if (ok && readSize == block && block + 256 <= 0x4000 && got == readSize) {
        block += 256;
        continue;
      }
      // The decoder stalls: the rest of the request is silence.
      std::memset(dst, 0, static_cast<size_t>(remaining));
      dst += remaining;
      remaining = 0;
      break;
    }
    const int n = std::min(static_cast<int>(made), remaining);
    std::memcpy(dst, g_sharedOut, static_cast<size_t>(n));
    dst += n;
    remaining -= n;
    sourcePos += used;
    const int surplus = static_cast<int>(made) - n;
    if (surplus > 0 && entry) {
      if (entry->bufferSize < surplus) {
        MyGlobalFreeMemPtr(entry->buffer, static_cast<unsigned>(entry->bufferSize),
                           kCodecBufferMemType);
        entry->buffer = static_cast<uint8_t*>(
            MyGlobalAllocMemPtr(static_cast<unsigned>(surplus), kCodecBufferMemType));
        entry->bufferSize = entry->buffer ? surplus : 0;
        if (!entry->buffer) {
          entry->kept = 0;
          break;
        }
      }
      std::memcpy(entry->buffer, g_sharedOut + n, static_cast<size_t>(surplus));
      entry->kept = surplus;
    }
  }
  if (entry) {
    entry->sourcePos = sourcePos;
    entry->nextFrame = framePosition + requested / std::max<int>(1, decoded_.nBlockAlign);
  }
  *byteCount = requested - remaining;
  return S_OK;
}

HRESULT CACMReader::Read(int64_t framePosition, void* buffer, int* byteCount, int) {
  if (!byteCount || (!parts_[0] && !avi_ && !handle_) || !buffer || framePosition < 0)
    return E_FAIL;
  if (*byteCount <= 0) return S_OK;
  try {
    if (native_) {
      readNative(framePosition, static_cast<uint8_t*>(buffer), *byteCount);
      return S_OK;
    }
    if (!stream_) return E_FAIL;
    return readDecoded(framePosition, static_cast<uint8_t*>(buffer), byteCount);
  } catch (...) {
    return E_FAIL;
  }
}

// --- Writing back --------------------------------------------------------------------

HRESULT CACMReader::Write(int64_t framePosition, const void* frames, int frameCount,
                          int* bytesConsumed, int ditherMode) {
  if (bytesConsumed) *bytesConsumed = 0;
  if (!writable_ || !native_ || frameCount <= 0 || !frames || framePosition < 0) return S_OK;
  const int sba = source_.blockAlign;
  const int samples = frameCount * source_.channels;
  std::vector<uint8_t> temp(static_cast<size_t>(frameCount) * sba);
  const auto* in = static_cast<const float*>(frames);
  switch (source_.bits) {
    case 16:
      // Rounded with the program's dither, as the 16-bit output is.
      ConvertFloatTo16Dithered(reinterpret_cast<short*>(temp.data()), in, samples, 0, 0, nullptr,
                               ditherMode);
      break;
    case 24:
      FloatTo24Dithered(temp.data(), in, samples, ditherMode);
      break;
    case 32:
      if (source_.tag == 3)
        std::memcpy(temp.data(), in, temp.size());
      else
        FloatTo32Dithered(reinterpret_cast<int32_t*>(temp.data()), in, samples, ditherMode);
      break;
    default:
      for (int i = 0; i < samples; ++i) {
        const double d = in[i];
        std::memcpy(temp.data() + static_cast<size_t>(i) * 8, &d, 8);
      }
      break;
  }
  const int64_t written = writeSource(static_cast<int64_t>(sba) * framePosition, temp.data(),
                                      static_cast<int64_t>(temp.size()));
  if (written == static_cast<int64_t>(temp.size()) && bytesConsumed)
    *bytesConsumed = frameCount * decoded_.nBlockAlign;
  return S_OK;
}

HRESULT CACMReader::Flush() {
  if (writable_ && parts_[0]) lengthChanged_ = false;
  return S_OK;
}

HRESULT CACMReader::SetLength(SampleInfo* sample, int64_t frames) {
  if (!writable_ || frames < 0) return S_OK;
  if (!handleMode_ && parts_[0]) {
    const int64_t total = frames * source_.blockAlign;
    SampleExtension* ext = sample ? sample->si_Extension : nullptr;
    int count = 0;
    for (int i = 0; i < kAcmReaderParts; ++i) {
      const int64_t first = i * partSize_;
      const int64_t share = std::min(partSize_, total - first);
      if (i == 0 || share > 0) {
        if (!SeekReadPart(first, nullptr, true)) break;
        parts_[i]->file().resize(dataOffset_ + std::max<int64_t>(0, share));
        if (ext) {
          SplitPart& p = ext->se_Parts[i];
          if (i == 0)
            std::snprintf(p.ext, sizeof p.ext, ".wav");
          else
            std::snprintf(p.ext, sizeof p.ext, ".W%02d", i % 100);
          p.first = first;
          p.end = first + std::max<int64_t>(0, share);
        }
        ++count;
      } else {
        if (parts_[i]) MyMmioClose(parts_[i]);
        parts_[i] = nullptr;
        std::error_code ec;
        std::filesystem::remove(partName(i), ec);
      }
    }
    if (ext) ext->se_SplitParts = count;
    if (sample) {
      if (count > 1)
        sample->si_Flags |= kSiHasSplitParts;
      else
        sample->si_Flags &= ~kSiHasSplitParts;
    }
    dataSize_ = total;
  }
  length_ = frames;
  lengthChanged_ = true;
  return S_OK;
}

AudioReader2* CreateACMReader(int infoOnly) {
  try {
    return new CACMReader(infoOnly);
  } catch (...) {
    return nullptr;
  }
}

void RegisterWaveReader() {
  RegisterAudioReaderFactory(
      ReaderClass::Wave, [](int infoOnly, const uint32_t*) { return CreateACMReader(infoOnly); });
}
