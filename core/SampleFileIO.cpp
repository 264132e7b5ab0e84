#include "core/SampleFileIO.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/AccessLocks.h"
#include "core/FailureReport.h"
#include "core/FileOperations.h"
#include "core/ProgramState.h"
#include "core/Memory.h"
#include "core/Requesters.h"
#include "core/SampleReaderHooks.h"
#include "core/SampleStoreHooks.h"
#include "core/Texts.h"
#include "core/WaveHeader.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Log.h"
#include "platform/base/Thread.h"

namespace {

constexpr const char* kSource = "PRIM";
std::atomic<int32_t> g_openHandles{0};
std::atomic<bool> g_writeErrorShowing{false};

std::string extensionOf(const char* path) {
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  if (!dot || (slash && dot < slash)) return "";
  return dot + 1;
}

bool equalNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

SplitPart& part(SampleInfo* s, int i) { return s->si_Extension->se_Parts[i]; }

HMMIO partHandle(SampleInfo* s, int i) {
  return i == 0 ? s->si_Extension->se_Mmio : part(s, i).mmio;
}

}  // namespace

int32_t OpenMmioHandleCount() { return g_openHandles.load(); }

HMMIO MyMmioOpen(const char* path, unsigned flags, int showError) {
  if (!path) return nullptr;
  int error = 0;
  HMMIO file = mmioOpen(path, flags, &error);
  const bool exists = std::filesystem::exists(path);
  if (!file && exists && (flags & (MMIO_WRITE | MMIO_READWRITE))) {
    // A write-protected file loses its read-only attribute unless the
    // program option respects write protection; then, or when the attribute
    // cannot be changed, it is opened for reading only.
    if (!RespectsWriteProtection() && plat::isReadOnly(path) && plat::setReadOnly(path, false))
      file = mmioOpen(path, flags, &error);
    if (!file) file = mmioOpen(path, MMIO_READ, &error);
  }
  for (int attempt = 0; !file && exists && attempt < 10; ++attempt) {
    plat::sleepMs(50);
    file = mmioOpen(path, flags, &error);
  }
  if (!file) {
    if (showError) {
      if (flags & MMIO_CREATE) {
        MessageBoxId(250, 0);
      } else {
        if (exists) {
          std::string text = FormatTextArgs(LoadTextById(21223), {path});
          text += "\nError " + std::to_string(error);
          MessageBoxHelp(text.c_str(), 21223);
        } else {
          MessageBoxHelp(FormatTextArgs(LoadTextById(19408), {path}).c_str(), 19408);
        }
      }
    }
    return nullptr;
  }
  if (!(flags & MMIO_EXIST)) g_openHandles.fetch_add(1);
  return file;
}

int MyMmioClose(HMMIO file) {
  if (!file) return 0;
  g_openHandles.fetch_sub(1);
  return mmioClose(file);
}

int64_t MyMmioSeek(HMMIO file, int64_t offset, int origin) {
  if (!file) return 0;
  switch (origin) {
    case 1:
      return mmioSeek(file, offset, MMIO_SEEK_SET);
    case 2:
      return mmioSeek(file, offset, MMIO_SEEK_CUR);
    case 3:
      return mmioSeek(file, offset, MMIO_SEEK_END);
    default:
      return 0;
  }
}

int64_t MyMmioRead(HMMIO file, void* buffer, int64_t length) {
  if (!file) return -1;
  int64_t got = mmioRead(file, buffer, length);
  if (got < 0 || got == length) return got;
  const int64_t more = mmioRead(file, static_cast<uint8_t*>(buffer) + got, length - got);
  if (more == length - got) return length;
  return -1;
}

int64_t MyMmioWrite(HMMIO file, const void* data, int64_t length, const char* fileName,
                    int showError) {
  if (!file) return -1;
  const int64_t written = mmioWrite(file, data, length);
  if (written == length) return written;
  if (!showError || g_writeErrorShowing.exchange(true)) return -1;
  const std::string text =
      FormatTextArgs(LoadTextById(21224), {fileName ? fileName : "", std::to_string(length),
                                           std::to_string(written < 0 ? 0 : written)});
  MessageBoxText(text.c_str(), 0);
  g_writeErrorShowing.store(false);
  return written < 0 ? 0 : written;
}

int64_t GetLargeWavePartSize(const char*) { return kLargeWavePartSize; }

void MakeLargeWavePartName(const char* mainPath, int n, char* outPath, char* outExtension) {
  const std::string ext = extensionOf(mainPath);
  char partExt[8];
  if (equalNoCase(ext, "WA0")) {
    std::snprintf(partExt, sizeof partExt, "W%01d0", n % 10);
  } else if (equalNoCase(ext, "WA1")) {
    std::snprintf(partExt, sizeof partExt, "W%01d1", n % 10);
  } else {
    std::snprintf(partExt, sizeof partExt, "W%02d", n % 100);
  }
  std::string path = mainPath;
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  path += ".";
  path += partExt;
  if (outPath) std::snprintf(outPath, kPathBytes, "%s", path.c_str());
  if (outExtension) std::snprintf(outExtension, 8, "%s", partExt);
}

int64_t SetFileLength(HMMIO* slot, int64_t length, int, const char* fileName, int showError) {
  if (length >= (int64_t{1} << 31) || length < 0 || !fileName) return -1;
  if (slot && *slot) {
    MyMmioClose(*slot);
    *slot = nullptr;
  }
  {
    plat::File file;
    if (!file.open(fileName, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting)) {
      if (showError) MessageBoxText(FormatTextArgs(LoadTextById(21223), {fileName}).c_str(), 0);
      return 0;
    }
    if (!file.resize(length)) return -1;
  }
  if (slot) {
    *slot = MyMmioOpen(fileName, MMIO_READWRITE, 0);
    if (!*slot) return -1;
    const int64_t end = (*slot)->seek(0, MMIO_SEEK_END);
    if (end != length) {
      if (showError) {
        MessageBoxText(FormatTextArgs(LoadTextById(21409),
                                      {fileName, std::to_string(length), std::to_string(end)})
                           .c_str(),
                       0);
      }
      return end;
    }
  }
  return length;
}

int InitLargeWave(SampleInfo* sample, int64_t dataSize, int create, int presize) {
  if (!sample || !sample->si_Extension) return 0;
  if ((sample->si_Flags & kSiCompressed) || !(sample->si_Flags & kSiWaveFile)) return 1;
  SampleExtension* ext = sample->si_Extension;
  ext->se_SplitParts = 1;
  SplitPart& p0 = ext->se_Parts[0];
  p0.first = 0;
  if (p0.end == 0) p0.end = kLargeWavePartSize;
  std::snprintf(p0.ext, sizeof p0.ext, "%s", extensionOf(ext->se_Path).c_str());
  if (sample->si_Flags & kSiRF64Handle) {
    p0.end = kRF64PartLimit;
    return 1;
  }
  return ExtendLargeWave(sample, dataSize, create, presize) || dataSize < kLargeWavePartSize;
}

int ExtendLargeWave(SampleInfo* sample, int64_t dataSize, int create, int presize) {
  if (!sample || !sample->si_Extension) return 0;
  SampleExtension* ext = sample->si_Extension;
  if (ext->se_SplitParts < 1) return 0;
  if (dataSize < kLargeWavePartSize && dataSize <= ext->se_Parts[0].end) return 1;
  CPageAccess lock;
  for (int i = 1; i < kMaxSplitParts; ++i) {
    SplitPart& p = part(sample, i);
    if (!p.mmio) {
      int64_t length = p.end - p.first;
      if (length <= 0) length = kLargeWavePartSize;
      const bool newEntry = i >= ext->se_SplitParts;
      if (newEntry) ext->se_SplitParts = i + 1;
      p.first = part(sample, i - 1).end;
      p.end = p.first + length;
      char path[kPathBytes];
      MakeLargeWavePartName(ext->se_Path, i, path, p.ext);
      const bool existed = std::filesystem::exists(path);
      p.mmio = MyMmioOpen(path, MMIO_READWRITE | (create && !existed ? MMIO_CREATE : 0), 0);
      if (!p.mmio) {
        if (newEntry) ext->se_SplitParts = i;
        p = SplitPart{};
        return 0;
      }
      uint32_t offset = 0;
      int ok = 0;
      if (existed) {
        SampleExtension saved = *ext;
        ok = ReadWaveHeader(sample, p.mmio, path, 0);
        p.riff = ext->se_RiffChunk;
        p.fmt = ext->se_FmtChunk;
        p.data = ext->se_DataChunk;
        std::memcpy(ext, &saved, offsetof(SampleExtension, se_Parts));
      }
      if (!ok) {
        SampleExtension saved = *ext;
        ok = CreateWaveHeader(sample, p.mmio, path);
        offset = ext->se_DataOffset;
        p.riff = ext->se_RiffChunk;
        p.fmt = ext->se_FmtChunk;
        p.data = ext->se_DataChunk;
        std::memcpy(ext, &saved, offsetof(SampleExtension, se_Parts));
        if (!ok) return 0;
      }
      (void)offset;
      if (create && presize) {
        int64_t want = p.end - p.first;
        if (dataSize < p.end) want = dataSize - p.first;
        const int64_t total = want + p.data.dwDataOffset;
        if (SetFileLength(&p.mmio, total, 0, path, 0) != total) return 0;
      }
      sample->si_Flags |= kSiHasSplitParts;
    }
    if (i == ext->se_SplitParts - 1 && p.end - p.first < kLargeWavePartSize) {
      p.end = p.first + kLargeWavePartSize;
    }
    if (dataSize < p.end) return 1;
  }
  return 0;
}

int FindLargeWavePart(SampleInfo* sample, int64_t* position, int* length) {
  if (!sample || !sample->si_Extension || !position) return 0;
  SampleExtension* ext = sample->si_Extension;
  int found = -1;
  for (int i = 0; i < ext->se_SplitParts && found < 0; ++i) {
    if (*position >= ext->se_Parts[i].first && *position < ext->se_Parts[i].end) found = i;
  }
  for (int i = 0; i < ext->se_SplitParts && found < 0; ++i) {
    const int64_t first = ext->se_Parts[i].first;
    if (*position >= first && *position < first + kLargeWavePartSize) found = i;
  }
  if (found < 0) return 0;
  const SplitPart& p = ext->se_Parts[found];
  *position -= p.first;
  if (length && *position + *length > p.end - p.first) {
    *length = static_cast<int>(p.end - p.first - *position);
  }
  return found;
}

HMMIO LargeWave_GetHandle(SampleInfo* sample, int64_t position, uint32_t* bytesLeft, int extend,
                          char* outPartName, int64_t* outPartOffset) {
  if (!sample || !sample->si_Extension) return nullptr;
  SampleExtension* ext = sample->si_Extension;
  if (ext->se_SplitParts < 1 || (sample->si_Flags & kSiRF64Handle)) return nullptr;
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (int i = 0; i < ext->se_SplitParts; ++i) {
      SplitPart& p = ext->se_Parts[i];
      if (position < p.first || position >= p.end) continue;
      HMMIO handle = partHandle(sample, i);
      char path[kPathBytes];
      if (i == 0) {
        std::snprintf(path, sizeof path, "%s", ext->se_Path);
      } else {
        MakeLargeWavePartName(ext->se_Path, i, path, nullptr);
      }
      if (!handle) {
        handle = MyMmioOpen(path, MMIO_READWRITE, 0);
        if (!handle) return nullptr;
        if (i == 0) {
          ext->se_Mmio = handle;
        } else {
          p.mmio = handle;
        }
      }
      const uint32_t dataOffset = i == 0 ? ext->se_DataOffset : p.data.dwDataOffset;
      const int64_t target = dataOffset + (position - p.first);
      const int64_t result = handle->seek(target, MMIO_SEEK_SET);
      if (result != target) {
        plat::log(plat::LogLevel::Warning,
                  "LargeWave_GetHandle seek failed  SeekPos: %lld  ResultPos: %lld  File: %s %s",
                  static_cast<long long>(target), static_cast<long long>(result), ext->se_Path,
                  p.ext);
      }
      if (bytesLeft) {
        const int64_t left = p.end - position;
        *bytesLeft = left > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(left);
      }
      if (outPartName) std::snprintf(outPartName, kPathBytes, "%s", path);
      if (outPartOffset) *outPartOffset = target;
      return handle;
    }
    if (!extend || attempt > 0) return nullptr;
    const SplitPart& last = ext->se_Parts[ext->se_SplitParts - 1];
    if (position < last.end) return nullptr;
    if (!ExtendLargeWave(sample, position + 1, 1, 0)) return nullptr;
  }
  return nullptr;
}

namespace {

// The disk cache lets go of the sample (and closes its handles on the parts)
// before a part is closed under it.
void releaseFromDiskCache(SampleInfo* sample) {
  if (sampleStoreHooks().releaseSampleFromDiskCache)
    sampleStoreHooks().releaseSampleFromDiskCache(sample);
}

}  // namespace

void CloseLargeWaveParts(SampleInfo* sample) {
  if (!sample || !sample->si_Extension) return;
  releaseFromDiskCache(sample);
  SampleExtension* ext = sample->si_Extension;
  for (int i = 1; i < kMaxSplitParts; ++i) {
    if (ext->se_Parts[i].mmio) MyMmioClose(ext->se_Parts[i].mmio);
    ext->se_Parts[i].mmio = nullptr;
  }
  ext->se_SplitParts = 0;
}

int RenameLargeWaveParts(SampleInfo* sample, const char* oldMainName, const char* newMainName) {
  if (!sample || !sample->si_Extension || !oldMainName || !newMainName) return 0;
  CloseLargeWaveParts(sample);
  int result = 1;
  for (int i = 1; i < kMaxSplitParts; ++i) {
    char from[kPathBytes], to[kPathBytes];
    MakeLargeWavePartName(oldMainName, i, from, nullptr);
    MakeLargeWavePartName(newMainName, i, to, nullptr);
    if (!std::filesystem::exists(from)) break;
    if (MoveFileAskOverwrite(from, to, 1, 1) != -1) result = 0;
  }
  const int64_t dataSize = static_cast<int64_t>(FileBytesPerValue(sample)) * sample->si_Size;
  if (sample->si_Flags & kSiWaveFile) InitLargeWave(sample, dataSize, 0, 0);
  return result;
}

int SetLargeWaveSize(SampleInfo* sample, int64_t dataSize) {
  if (!sample || !sample->si_Extension || dataSize < 0) return 0;
  SampleExtension* ext = sample->si_Extension;
  CPageAccess lock;
  if (sample->si_Flags & kSiRF64Handle) {
    if (!ext->se_Handle && !OpenSampleFile(sample, 0)) return 0;
    return ext->se_Handle->resize(ext->se_DataOffset + dataSize) ? 1 : 0;
  }
  if (ext->se_SplitParts < 1) {
    const int64_t total = dataSize + ext->se_DataOffset;
    return SetFileLength(&ext->se_Mmio, total, 0, ext->se_Path, 1) == total ? 1 : 0;
  }
  // Parts that start at or after the new end go, from the last one down.
  if (ext->se_SplitParts > 1 && part(sample, ext->se_SplitParts - 1).first >= dataSize)
    releaseFromDiskCache(sample);
  while (ext->se_SplitParts > 1 && part(sample, ext->se_SplitParts - 1).first >= dataSize) {
    const int i = ext->se_SplitParts - 1;
    SplitPart& p = part(sample, i);
    if (p.mmio) MyMmioClose(p.mmio);
    char path[kPathBytes];
    MakeLargeWavePartName(ext->se_Path, i, path, nullptr);
    std::error_code error;
    std::filesystem::remove(path, error);
    p = SplitPart{};
    --ext->se_SplitParts;
  }
  if (ext->se_SplitParts == 1) sample->si_Flags &= ~kSiHasSplitParts;
  const int last = ext->se_SplitParts - 1;
  for (int i = 0; i <= last; ++i) {
    SplitPart& p = part(sample, i);
    if (i == last && p.end - p.first < kLargeWavePartSize) p.end = p.first + kLargeWavePartSize;
    if (i != last) continue;  // earlier parts end below the new end and stay whole
    const uint32_t offset = i == 0 ? ext->se_DataOffset : p.data.dwDataOffset;
    const int64_t total = (dataSize < p.end ? dataSize : p.end) - p.first + offset;
    char path[kPathBytes];
    if (i == 0) {
      std::snprintf(path, sizeof path, "%s", ext->se_Path);
    } else {
      MakeLargeWavePartName(ext->se_Path, i, path, nullptr);
    }
    HMMIO* slot = i == 0 ? &ext->se_Mmio : &p.mmio;
    if (SetFileLength(slot, total, 0, path, 1) != total) return 0;
  }
  if (dataSize > part(sample, last).end) return ExtendLargeWave(sample, dataSize, 1, 1);
  return 1;
}

int FinishLargeWaveParts(SampleInfo* sample, ProjektInfo*) {
  if (!sample || !sample->si_Extension) return 0;
  SampleExtension* ext = sample->si_Extension;
  if (ext->se_SplitParts <= 1 || !ext->se_Changed) return 1;
  CPageAccess lock;
  const int64_t dataSize = static_cast<int64_t>(FileBytesPerValue(sample)) * sample->si_Size;
  const WaveFormat format = SampleWaveFormat(sample);
  int result = 1;
  for (int i = 1; i < ext->se_SplitParts; ++i) {
    SplitPart& p = ext->se_Parts[i];
    if (p.first >= dataSize || !p.mmio) continue;
    int64_t bytes = dataSize - p.first;
    if (bytes > p.end - p.first) bytes = p.end - p.first;
    if (!FinishMmioWaveHeader(p.mmio, &p.riff, &p.data, format, bytes, nullptr, nullptr, ext)) {
      result = 0;
    }
  }
  return result;
}

int64_t GetLargeWaveFileSize(const char* path) {
  if (!path) return 0;
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return 0;
  int64_t total = static_cast<int64_t>(size);
  if (!equalNoCase(extensionOf(path), "wav")) return total;
  for (int i = 1; i < kMaxSplitParts; ++i) {
    char partPath[kPathBytes];
    MakeLargeWavePartName(path, i, partPath, nullptr);
    const auto partSize = std::filesystem::file_size(partPath, error);
    if (error || partSize == 0) break;
    total += static_cast<int64_t>(partSize);
  }
  return total;
}

int OpenSampleFile(SampleInfo* sample, int create) {
  if (!sample || !sample->si_Extension) return 0;
  SampleExtension* ext = sample->si_Extension;
  if (sample->si_Flags & kSiRF64Handle) {
    if (ext->se_Handle) return 1;
    auto* file = new plat::File;
    if (!file->open(
            ext->se_Path, plat::FileAccess::ReadWrite,
            create ? plat::FileDisposition::OpenAlways : plat::FileDisposition::OpenExisting)) {
      delete file;
      return 0;
    }
    ext->se_Handle = file;
    return 1;
  }
  if (ext->se_Mmio) return 1;
  ext->se_Mmio = MyMmioOpen(ext->se_Path, MMIO_READWRITE | (create ? MMIO_CREATE : 0), 0);
  return ext->se_Mmio ? 1 : 0;
}

void FreeSampleExtension(SampleExtension* ext) {
  if (!ext) return;
  for (int i = 1; i < kMaxSplitParts; ++i) {
    if (ext->se_Parts[i].mmio) MyMmioClose(ext->se_Parts[i].mmio);
  }
  if (ext->se_Mmio) MyMmioClose(ext->se_Mmio);
  if (ext->se_Handle) {
    ext->se_Handle->close();
    delete ext->se_Handle;
  }
  if (ext->se_ExtraChunks) MyGlobalFreeMemPtr(ext->se_ExtraChunks, ext->se_ExtraSize, 9);
  MyGlobalFreeMemPtr(ext, sizeof(SampleExtension), 9);
}

namespace {

// One piece inside one part (or the main file); bytes transferred.
int transferPiece(SampleInfo* sample, void* buffer, int64_t position, int length, bool write,
                  int showError) {
  SampleExtension* ext = sample->si_Extension;
  if (ext->se_SplitParts > 0) {
    int done = 0;
    while (done < length) {
      uint32_t left = 0;
      char name[kPathBytes];
      HMMIO handle =
          LargeWave_GetHandle(sample, position + done, &left, write ? 1 : 0, name, nullptr);
      if (!handle || left == 0) break;
      const int piece = static_cast<int>(static_cast<uint32_t>(length - done) < left
                                             ? static_cast<uint32_t>(length - done)
                                             : left);
      uint8_t* at = static_cast<uint8_t*>(buffer) + done;
      const int64_t moved =
          write ? MyMmioWrite(handle, at, piece, name, showError) : MyMmioRead(handle, at, piece);
      if (moved <= 0) break;
      done += static_cast<int>(moved);
      if (moved < piece) break;
    }
    return done;
  }
  if (!OpenSampleFile(sample, 0)) return 0;
  HMMIO handle = ext->se_Mmio;
  const int64_t target = ext->se_DataOffset + position;
  if (handle->seek(target, MMIO_SEEK_SET) != target) return 0;
  const int64_t moved = write ? MyMmioWrite(handle, buffer, length, ext->se_Path, showError)
                              : MyMmioRead(handle, buffer, length);
  return moved < 0 ? 0 : static_cast<int>(moved);
}

}  // namespace

namespace {

// A 32-bit integer file is read and written as floats (value x 2^-31), the
// memory kind of 4-byte samples; the file keeps its integers.
void int32ToFloat(void* buffer, int bytes) {
  auto* p = static_cast<uint8_t*>(buffer);
  for (int i = 0; i + 4 <= bytes; i += 4) {
    const int32_t v = static_cast<int32_t>(GetLE32(p + i));
    const float f = static_cast<float>(static_cast<double>(v) / 2147483648.0);
    std::memcpy(p + i, &f, 4);
  }
}

// `old`: the file's integers at the same place (`have` bytes of them); a
// value equal to the float an old integer reads as keeps that integer.
void floatToInt32(const void* from, uint8_t* to, int bytes, const uint8_t* old, int have) {
  const auto* p = static_cast<const uint8_t*>(from);
  for (int i = 0; i + 4 <= bytes; i += 4) {
    if (i + 4 <= have) {
      const int32_t v = static_cast<int32_t>(GetLE32(old + i));
      const float was = static_cast<float>(static_cast<double>(v) / 2147483648.0);
      if (std::memcmp(&was, p + i, 4) == 0) {
        std::memcpy(to + i, old + i, 4);
        continue;
      }
    }
    float f;
    std::memcpy(&f, p + i, 4);
    double d = std::isnan(f) ? 0.0 : std::nearbyint(static_cast<double>(f) * 2147483648.0);
    d = d < -2147483648.0 ? -2147483648.0 : d > 2147483647.0 ? 2147483647.0 : d;
    PutLE32(to + i, static_cast<uint32_t>(static_cast<int32_t>(d)));
  }
}

int writeSampleBytes(SampleInfo* sample, const void* buffer, int64_t position, int length,
                     int showError);

}  // namespace

int WriteSampleFile(SampleInfo* sample, const void* buffer, int64_t position, int length,
                    int showError) {
  if (!sample || !sample->si_Extension || !buffer || length <= 0 || position < 0) return 0;
  if (!IsInt32File(sample)) return writeSampleBytes(sample, buffer, position, length, showError);
  uint8_t converted[16384];
  uint8_t old[16384];
  int done = 0;
  while (done < length) {
    const int n = std::min<int>(length - done, static_cast<int>(sizeof converted));
    const int have = ReadSampleFileBytes(sample, old, position + done, n);
    floatToInt32(static_cast<const uint8_t*>(buffer) + done, converted, n, old,
                 have > 0 ? have : 0);
    const int moved = writeSampleBytes(sample, converted, position + done, n, showError);
    done += moved;
    if (moved < n) break;
  }
  return done;
}

namespace {

int writeSampleBytes(SampleInfo* sample, const void* buffer, int64_t position, int length,
                     int showError) {
  // A file read through a reader is never written through the sample.
  if (sample->si_Flags & kSiCompressed) return 0;
  CPageAccess lock;
  SampleExtension* ext = sample->si_Extension;
  ext->se_Changed = 1;
  if (sample->si_Flags & kSiRF64Handle) {
    if (!OpenSampleFile(sample, 0)) return 0;
    const int64_t moved =
        ext->se_Handle->writeAt(buffer, static_cast<size_t>(length), ext->se_DataOffset + position);
    return moved < 0 ? 0 : static_cast<int>(moved);
  }
  return transferPiece(sample, const_cast<void*>(buffer), position, length, true, showError);
}

}  // namespace

int WriteSampleFileBytes(SampleInfo* sample, const void* buffer, int64_t position, int length,
                         int showError) {
  if (!sample || !sample->si_Extension || !buffer || length <= 0 || position < 0) return 0;
  return writeSampleBytes(sample, buffer, position, length, showError);
}

int ReadSampleFile(SampleInfo* sample, void* buffer, int64_t position, int length) {
  const int got = ReadSampleFileBytes(sample, buffer, position, length);
  if (got > 0 && IsInt32File(sample)) int32ToFloat(buffer, got);
  return got;
}

int ReadSampleFileBytes(SampleInfo* sample, void* buffer, int64_t position, int length) {
  if (!sample || !sample->si_Extension || !buffer || length <= 0 || position < 0) return 0;
  const int64_t dataSize = static_cast<int64_t>(FileBytesPerValue(sample)) * sample->si_Size;
  if (position + length > dataSize) {
    std::memset(buffer, 0, static_cast<size_t>(length));
    if (position >= dataSize) return 0;
    length = static_cast<int>(dataSize - position);
  }
  SampleExtension* ext = sample->si_Extension;
  if (sample->si_Flags & kSiCompressed) return ReadReaderSampleBytes(sample, buffer, position, length);
  int got;
  if (sample->si_Flags & kSiRF64Handle) {
    if (!OpenSampleFile(sample, 0)) return 0;
    const int64_t moved =
        ext->se_Handle->readAt(buffer, static_cast<size_t>(length), ext->se_DataOffset + position);
    got = moved < 0 ? 0 : static_cast<int>(moved);
  } else {
    got = transferPiece(sample, buffer, position, length, false, 0);
  }
  return got;
}

int MovePosition(SampleInfo* sample, void* buffer, int length, int64_t position, int direction) {
  if (!sample) {
    ReportInternalFailure("No SampleInfo in ReadPosition", kSource, __LINE__, nullptr);
    return 0;
  }
  if (!(sample->si_Flags & kSiDisk)) {
    ReportInternalFailure("SI is MEM_RAM  MovePosition", kSource, __LINE__, nullptr);
    return 1;
  }
  if (!sample->si_Extension) {
    ReportInternalFailure("No SI-Extension in MovePosition", kSource, __LINE__, nullptr);
    return 0;
  }
  int moved;
  if (direction == 1) {
    moved = ReadSampleFile(sample, buffer, position, length);
  } else if (direction == 2) {
    const int show = !(sample->si_State & (kSiStateIoError | kSiStateErrorsExpected));
    moved = WriteSampleFile(sample, buffer, position, length, show);
    sample->si_Extension->se_FileTime = 0;
    sample->si_Extension->se_Changed = 1;
  } else {
    return 1;
  }
  if (moved < length) {
    sample->si_State |= kSiStateIoError;
    return 0;
  }
  return 1;
}

int ReadPosition(SampleInfo* sample, void* buffer, int length, int64_t position) {
  if (!sample || !buffer || length <= 0) return 0;
  const int64_t dataSize = static_cast<int64_t>(FileBytesPerValue(sample)) * sample->si_Size;
  if (position + length > dataSize) {
    std::memset(buffer, 0, static_cast<size_t>(length));
    if (position >= dataSize) return 0;
    length = static_cast<int>(dataSize - position);
  }
  if (MovePosition(sample, buffer, length, position, 1)) return 1;
  std::memset(buffer, 0, static_cast<size_t>(length));
  return MovePosition(sample, buffer, length, position, 1);
}

int WritePosition(SampleInfo* sample, const void* buffer, int length, int64_t position) {
  if (!sample) return 0;
  return MovePosition(sample, const_cast<void*>(buffer), length, position, 2);
}
