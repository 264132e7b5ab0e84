#include "core/RiffFile.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/AccessLocks.h"
#include "core/FailureReport.h"
#include "core/Memory.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "platform/base/FileSystem.h"
#include "platform/base/Log.h"

namespace {

constexpr const char* kSource = "PRIM";
constexpr int kSwitchRF64For4GB = 131;
constexpr int kSwitchNoRF64 = 144;
constexpr int kMaxChunkWalk = 10000;

bool readExact(plat::File& file, void* buffer, size_t bytes, int64_t position) {
  return file.readAt(buffer, bytes, position) == static_cast<int64_t>(bytes);
}

bool writeExact(plat::File& file, const void* buffer, size_t bytes, int64_t position) {
  return file.writeAt(buffer, bytes, position) == static_cast<int64_t>(bytes);
}

bool writeHere(plat::File& file, const void* buffer, size_t bytes) {
  return file.write(buffer, bytes) == static_cast<int64_t>(bytes);
}

void writeLog(const char* text) { shellHook().WriteLogEntry(text, false, nullptr, nullptr); }

// Where the chunks of a WAVE form lie, up to and including "data".
struct FormLayout {
  bool ok = false;
  bool rf64 = false;
  int64_t ds64Pos = -1;  // header positions
  uint32_t ds64Size = 0;
  int64_t junkPos = -1;
  uint32_t junkSize = 0;
  int64_t junkLowerPos = -1;
  uint32_t junkLowerSize = 0;
  int64_t dataPos = -1;
  uint32_t dataSize32 = 0;
};

FormLayout scanForm(plat::File& file) {
  FormLayout layout;
  uint8_t header[12];
  if (!readExact(file, header, 12, 0)) return layout;
  const uint32_t form = GetLE32(header);
  if ((form != kFccRiff && form != kFccRf64) || GetLE32(header + 8) != kFccWave) return layout;
  layout.ok = true;
  layout.rf64 = form == kFccRf64;
  int64_t pos = 12;
  for (int i = 0; i < kMaxChunkWalk; ++i) {
    uint8_t chunk[8];
    if (!readExact(file, chunk, 8, pos)) break;
    const uint32_t id = GetLE32(chunk);
    const uint32_t size = GetLE32(chunk + 4);
    if (id == kFccData) {
      layout.dataPos = pos;
      layout.dataSize32 = size;
      break;
    }
    if (id == kFccDs64 && layout.ds64Pos < 0) {
      layout.ds64Pos = pos;
      layout.ds64Size = size;
    } else if (id == kFccJunk && layout.junkPos < 0) {
      layout.junkPos = pos;
      layout.junkSize = size;
    } else if (id == kFccJunkLower && layout.junkLowerPos < 0) {
      layout.junkLowerPos = pos;
      layout.junkLowerSize = size;
    }
    pos += 8 + static_cast<int64_t>(size) + (size & 1);
  }
  return layout;
}

}  // namespace

void PackWaveFormat(const WaveFormat& f, uint8_t out[16]) {
  PutLE16(out, f.wFormatTag);
  PutLE16(out + 2, f.nChannels);
  PutLE32(out + 4, f.nSamplesPerSec);
  PutLE32(out + 8, f.nAvgBytesPerSec);
  PutLE16(out + 12, f.nBlockAlign);
  PutLE16(out + 14, f.wBitsPerSample);
}

WaveFormat UnpackWaveFormat(const uint8_t* b, size_t length) {
  uint8_t full[16] = {};
  std::memcpy(full, b, length < 16 ? length : 16);
  WaveFormat f;
  f.wFormatTag = GetLE16(full);
  f.nChannels = GetLE16(full + 2);
  f.nSamplesPerSec = GetLE32(full + 4);
  f.nAvgBytesPerSec = GetLE32(full + 8);
  f.nBlockAlign = GetLE16(full + 12);
  f.wBitsPerSample = GetLE16(full + 14);
  return f;
}

// --- MmioFile ----------------------------------------------------------------------

MmioFile* MmioFile::open(const std::string& path, unsigned flags, int* errorOut) {
  auto* m = new MmioFile;
  m->path_ = path;
  plat::FileAccess access = plat::FileAccess::Read;
  if (flags & MMIO_READWRITE) {
    access = plat::FileAccess::ReadWrite;
  } else if (flags & MMIO_WRITE) {
    access = plat::FileAccess::ReadWrite;  // chunk fix-ups read back headers
  }
  const plat::FileDisposition disposition = (flags & MMIO_CREATE)
                                                ? plat::FileDisposition::CreateAlways
                                                : plat::FileDisposition::OpenExisting;
  if (!m->file_.open(path, access, disposition)) {
    if (errorOut) *errorOut = m->file_.lastError();
    delete m;
    return nullptr;
  }
  return m;
}

MmioFile* MmioFile::openMemory(std::vector<uint8_t> bytes) {
  auto* m = new MmioFile;
  m->inMemory_ = true;
  m->memory_ = std::move(bytes);
  return m;
}

int64_t MmioFile::readAt(void* buffer, size_t bytes, int64_t at) {
  if (!inMemory_) return file_.readAt(buffer, bytes, at);
  const int64_t size = static_cast<int64_t>(memory_.size());
  if (at < 0) return -1;
  const int64_t n = at >= size ? 0 : std::min<int64_t>(static_cast<int64_t>(bytes), size - at);
  if (n > 0) std::memcpy(buffer, memory_.data() + at, static_cast<size_t>(n));
  return n;
}

int64_t MmioFile::writeAt(const void* buffer, size_t bytes, int64_t at) {
  if (!inMemory_) return file_.writeAt(buffer, bytes, at);
  if (at < 0 || at + static_cast<int64_t>(bytes) > 0x7FFFFFFFll) return -1;
  if (memory_.size() < static_cast<size_t>(at) + bytes) memory_.resize(static_cast<size_t>(at) + bytes);
  if (bytes) std::memcpy(memory_.data() + at, buffer, bytes);
  return static_cast<int64_t>(bytes);
}

int64_t MmioFile::seekTo(int64_t at) {
  if (!inMemory_) return file_.seek(at);
  if (at < 0) return -1;
  memoryPos_ = at;
  return at;
}

int64_t MmioFile::seek(int64_t offset, int origin) {
  if (inMemory_) {
    int64_t base = 0;
    if (origin == MMIO_SEEK_CUR) base = memoryPos_;
    if (origin == MMIO_SEEK_END) base = static_cast<int64_t>(memory_.size());
    return seekTo(base + offset);
  }
  plat::SeekOrigin o = plat::SeekOrigin::Begin;
  if (origin == MMIO_SEEK_CUR) o = plat::SeekOrigin::Current;
  if (origin == MMIO_SEEK_END) o = plat::SeekOrigin::End;
  return file_.seek(offset, o);
}

int64_t MmioFile::read(void* buffer, int64_t bytes) {
  if (bytes < 0) return -1;
  if (!inMemory_) return file_.read(buffer, static_cast<size_t>(bytes));
  const int64_t n = readAt(buffer, static_cast<size_t>(bytes), memoryPos_);
  if (n > 0) memoryPos_ += n;
  return n;
}

int64_t MmioFile::write(const void* buffer, int64_t bytes) {
  if (bytes < 0) return -1;
  if (!inMemory_) return file_.write(buffer, static_cast<size_t>(bytes));
  const int64_t n = writeAt(buffer, static_cast<size_t>(bytes), memoryPos_);
  if (n > 0) memoryPos_ += n;
  return n;
}

bool MmioFile::close() { return inMemory_ ? true : file_.close(); }

int MmioFile::descend(MMCKINFO* chunk, const MMCKINFO* parent, unsigned flags) {
  if (!chunk) return MMIOERR_CHUNKNOTFOUND;
  const int64_t fileSize = size();
  int64_t end = fileSize;
  if (parent) {
    const int64_t parentEnd = static_cast<int64_t>(parent->dwDataOffset) + parent->cksize;
    if (parentEnd < end) end = parentEnd;
  }
  int64_t pos = position();
  for (int i = 0; i < kMaxChunkWalk; ++i) {
    uint8_t header[12];
    if (pos + 8 > end || readAt(header, 8, pos) != 8) return MMIOERR_CHUNKNOTFOUND;
    const uint32_t id = GetLE32(header);
    uint32_t size = GetLE32(header + 4);
    const bool isForm = id == kFccRiff || id == kFccRf64 || id == kFccList;
    uint32_t type = 0;
    if (isForm) {
      if (pos + 12 > end || readAt(header + 8, 4, pos + 8) != 4) return MMIOERR_CHUNKNOTFOUND;
      type = GetLE32(header + 8);
      if (id == kFccRf64 && size == 0xFFFFFFFFu) {
        const int64_t rest = fileSize - pos - 8;
        size = rest > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(rest < 0 ? 0 : rest);
      }
    }
    bool match;
    if (flags & MMIO_FINDRIFF) {
      match = (id == kFccRiff || id == kFccRf64) && type == chunk->fccType;
    } else if (flags & MMIO_FINDLIST) {
      match = id == kFccList && type == chunk->fccType;
    } else if (flags & MMIO_FINDCHUNK) {
      match = id == chunk->ckid;
    } else {
      match = true;
    }
    if (match) {
      chunk->ckid = id;
      chunk->cksize = size;
      chunk->fccType = type;
      chunk->dwDataOffset = static_cast<uint32_t>(pos + 8);
      chunk->dwFlags = 0;
      seekTo(pos + (isForm ? 12 : 8));
      return MMSYSERR_NOERROR;
    }
    pos += 8 + static_cast<int64_t>(size) + (size & 1);
  }
  return MMIOERR_CHUNKNOTFOUND;
}

int MmioFile::ascend(MMCKINFO* chunk) {
  if (!chunk) return MMIOERR_CANNOTSEEK;
  if (chunk->dwFlags & MMIO_DIRTY) {
    const int64_t pos = position();
    const int64_t size = pos - chunk->dwDataOffset;
    if (size < 0 || size > 0xFFFFFFFFll) return MMIOERR_CANNOTWRITE;
    uint8_t bytes[4];
    PutLE32(bytes, static_cast<uint32_t>(size));
    if (writeAt(bytes, 4, static_cast<int64_t>(chunk->dwDataOffset) - 4) != 4) {
      return MMIOERR_CANNOTWRITE;
    }
    chunk->cksize = static_cast<uint32_t>(size);
    chunk->dwFlags &= ~MMIO_DIRTY;
    if (size & 1) {
      const uint8_t pad = 0;
      if (writeAt(&pad, 1, pos) != 1) return MMIOERR_CANNOTWRITE;
    }
    seekTo(pos + (size & 1));
    return MMSYSERR_NOERROR;
  }
  const int64_t end =
      static_cast<int64_t>(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1);
  return seekTo(end) == end ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
}

int MmioFile::createChunk(MMCKINFO* chunk, unsigned flags) {
  if (!chunk) return MMIOERR_CANNOTWRITE;
  const int64_t pos = position();
  uint8_t header[12];
  const bool form = (flags & (MMIO_CREATERIFF | MMIO_CREATELIST)) != 0;
  if (flags & MMIO_CREATERIFF) chunk->ckid = kFccRiff;
  if (flags & MMIO_CREATELIST) chunk->ckid = kFccList;
  PutLE32(header, chunk->ckid);
  PutLE32(header + 4, chunk->cksize);
  PutLE32(header + 8, chunk->fccType);
  const size_t bytes = form ? 12 : 8;
  if (write(header, static_cast<int64_t>(bytes)) != static_cast<int64_t>(bytes)) return MMIOERR_CANNOTWRITE;
  chunk->dwDataOffset = static_cast<uint32_t>(pos + 8);
  chunk->dwFlags = MMIO_DIRTY;
  return MMSYSERR_NOERROR;
}

MmioFile* mmioOpen(const char* path, unsigned flags, int* errorOut) {
  if (!path) return nullptr;
  return MmioFile::open(path, flags, errorOut);
}

int mmioClose(HMMIO file) {
  if (!file) return 0;
  const bool ok = file->close();
  delete file;
  return ok ? 0 : MMIOERR_CANNOTWRITE;
}

int64_t mmioSeek(HMMIO file, int64_t offset, int origin) {
  return file ? file->seek(offset, origin) : -1;
}
int64_t mmioRead(HMMIO file, void* buffer, int64_t bytes) {
  return file ? file->read(buffer, bytes) : -1;
}
int64_t mmioWrite(HMMIO file, const void* buffer, int64_t bytes) {
  return file ? file->write(buffer, bytes) : -1;
}
int mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, unsigned flags) {
  return file ? file->descend(chunk, parent, flags) : MMIOERR_CHUNKNOTFOUND;
}
int mmioAscend(HMMIO file, MMCKINFO* chunk, unsigned) {
  return file ? file->ascend(chunk) : MMIOERR_CANNOTSEEK;
}
int mmioCreateChunk(HMMIO file, MMCKINFO* chunk, unsigned flags) {
  return file ? file->createChunk(chunk, flags) : MMIOERR_CANNOTWRITE;
}

// --- Handle primitives ---------------------------------------------------------------

int64_t GetFilePos64(FileHandle file) {
  if (!file || !file->isOpen()) return -1;
  return file->position();
}

int SetFilePos64(FileHandle file, int64_t pos) {
  if (!file || !file->isOpen() || pos < 0) return 0;
  return file->seek(pos) == pos ? 1 : 0;
}

int RF64_Seek(FileHandle file, int64_t pos, unsigned moveMethod) {
  int64_t result = -1;
  if (file && file->isOpen()) {
    plat::SeekOrigin origin = plat::SeekOrigin::Begin;
    if (moveMethod == 1) origin = plat::SeekOrigin::Current;
    if (moveMethod == 2) origin = plat::SeekOrigin::End;
    result = file->seek(pos, origin);
    if (result >= 0 && (moveMethod != 0 || result == pos)) return 1;
  }
  char line[200];
  std::snprintf(line, sizeof line,
                "RF64_Seek error - pos: %016" PRIx64 "  MoveMethod: %u  result: %08x  file: %p",
                static_cast<uint64_t>(pos), moveMethod, static_cast<uint32_t>(result),
                static_cast<void*>(file));
  writeLog(line);
  return 0;
}

int SetFileEnd64(FileHandle file, int64_t pos) {
  if (!SetFilePos64(file, pos)) return 0;
  return file->setEndOfFile() ? 1 : 0;
}

int WriteChunkHeader(FileHandle file, FOURCC id, uint32_t size) {
  if (!file) return 0;
  uint8_t bytes[8];
  PutLE32(bytes, id);
  PutLE32(bytes + 4, size);
  return writeHere(*file, bytes, 8) ? 1 : 0;
}

int WriteListHeader(FileHandle file, FOURCC type, uint32_t size) {
  if (!file) return 0;
  uint8_t bytes[12];
  PutLE32(bytes, kFccList);
  PutLE32(bytes + 4, size);
  PutLE32(bytes + 8, type);
  return writeHere(*file, bytes, 12) ? 1 : 0;
}

int WriteJunkReserve(FileHandle file) {
  if (!file) return 0;
  uint8_t bytes[8 + kJunkReserveBytes] = {};
  PutLE32(bytes, kFccJunk);
  PutLE32(bytes + 4, kJunkReserveBytes);
  return writeHere(*file, bytes, sizeof bytes) ? 1 : 0;
}

int WriteJunkReserveMmio(HMMIO file) {
  if (!file) return 0;
  return WriteJunkReserve(&file->file());
}

int WriteDs64(FileHandle file, int64_t sampleCount, int64_t dataSize, int64_t fileSize) {
  if (!file) return 0;
  uint8_t bytes[kJunkReserveBytes] = {};
  PutLE64(bytes, static_cast<uint64_t>(fileSize - 8));
  PutLE64(bytes + 8, static_cast<uint64_t>(dataSize));
  PutLE64(bytes + 16, static_cast<uint64_t>(sampleCount));
  PutLE32(bytes + 24, 0);
  return writeHere(*file, bytes, sizeof bytes) ? 1 : 0;
}

int StartWaveFile(FileHandle file) {
  if (!SetFilePos64(file, 0)) return 0;
  uint8_t bytes[12];
  PutLE32(bytes, kFccRiff);
  PutLE32(bytes + 4, 0);
  PutLE32(bytes + 8, kFccWave);
  if (!writeHere(*file, bytes, 12)) return 0;
  return WriteJunkReserve(file);
}

int64_t RF64Limit() { return GetIniValue(kSwitchRF64For4GB) ? 0xFFFFFFFFll : 0x7FFFFFFFll; }

int FinishWaveFile(FileHandle file, int64_t sampleCount, int64_t dataSize, int64_t fileSize,
                   int keepRF64) {
  if (!file || !file->isOpen()) return 0;
  if (fileSize <= 0) fileSize = file->size();
  if (fileSize < 12) return 0;
  const FormLayout layout = scanForm(*file);
  // A file that came as RF64 stays RF64 when asked, whatever its size.
  const bool rf64 = fileSize > RF64Limit() || (keepRF64 && layout.rf64 && layout.ds64Pos >= 0 &&
                                               layout.ds64Size >= kJunkReserveBytes);
  if (layout.dataPos >= 0 && dataSize <= 0) {
    // Sizes not given: the data runs to the end of the file.
    dataSize = fileSize - (layout.dataPos + 8);
    if (dataSize < 0) dataSize = 0;
  }
  int64_t reservePos = -1;
  if (rf64) {
    if (layout.ds64Pos >= 0 && layout.ds64Size >= kJunkReserveBytes) {
      reservePos = layout.ds64Pos;
    } else if (layout.junkPos >= 0 && layout.junkSize >= kJunkReserveBytes) {
      reservePos = layout.junkPos;
    } else if (layout.junkPos < 0 && layout.junkLowerPos >= 0 &&
               layout.junkLowerSize >= kJunkReserveBytes) {
      reservePos = layout.junkLowerPos;
    }
    if (reservePos < 0) {
      // Without a reserve the 32-bit sizes would wrap: leave the header as
      // it is rather than write sizes that cut the file for every reader.
      char text[400];
      std::snprintf(text, sizeof text,
                    "FinishWaveFile: %s is %" PRId64
                    " bytes, beyond the RIFF limit, and has no reserve for ds64",
                    file->path().c_str(), fileSize);
      ReportInternalFailure(text, kSource, __LINE__, nullptr);
      return 0;
    }
  }
  bool ok = true;
  if (rf64) {
    uint8_t id[4];
    PutLE32(id, kFccDs64);
    ok = writeExact(*file, id, 4, reservePos) && SetFilePos64(file, reservePos + 8) &&
         WriteDs64(file, sampleCount, dataSize, fileSize);
  } else if (layout.ds64Pos >= 0) {
    uint8_t id[4];
    PutLE32(id, kFccJunk);
    ok = writeExact(*file, id, 4, layout.ds64Pos);
  }
  uint8_t header[8];
  PutLE32(header, rf64 ? kFccRf64 : kFccRiff);
  PutLE32(header + 4, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(fileSize - 8));
  ok = writeExact(*file, header, 8, 0) && ok;
  if (layout.dataPos < 0) return 0;
  uint8_t size[4];
  PutLE32(size, rf64 ? 0xFFFFFFFFu : static_cast<uint32_t>(dataSize));
  return writeExact(*file, size, 4, layout.dataPos + 4) && ok ? 1 : 0;
}

int IsChunkId(uint32_t id) {
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = static_cast<uint8_t>(id >> (8 * i));
    if (c < 32 || c > 122) return 0;
  }
  return 1;
}

int FindWaveChunk(FileHandle file, FOURCC wanted, int64_t* outSize, int stopAtData) {
  if (!file || !file->isOpen()) return 0;
  uint8_t header[12];
  if (!readExact(*file, header, 12, 0)) return 0;
  const uint32_t form = GetLE32(header);
  if (form != kFccRiff && form != kFccRf64) return 0;
  int64_t pos = 12;
  bool ds64Valid = false;
  int64_t ds64DataSize = 0;
  for (int i = 0; i < kMaxChunkWalk; ++i) {
    uint8_t chunk[8];
    if (!readExact(*file, chunk, 8, pos)) return 0;
    const uint32_t id = GetLE32(chunk);
    int64_t size = GetLE32(chunk + 4);
    if (id == wanted) {
      if (outSize) *outSize = (id == kFccData && ds64Valid) ? ds64DataSize : size;
      return SetFilePos64(file, pos + 8);
    }
    if (id == kFccData) {
      if (stopAtData) return 0;
      if (size == 0xFFFFFFFFll) {
        if (!ds64Valid) return 0;
        size = ds64DataSize;
      }
    } else if (id == kFccDs64) {
      uint8_t data[kJunkReserveBytes];
      const int64_t got = file->readAt(data, size < 28 ? static_cast<size_t>(size) : 28, pos + 8);
      if (got == 28) {
        ds64Valid = true;
        ds64DataSize = static_cast<int64_t>(GetLE64(data + 8));
        if (ds64DataSize < 0) ds64Valid = false;
      }
    }
    pos += 8 + size + (size & 1);
  }
  return 0;
}

int IsRF64File(const char* path) {
  if (!path) return 0;
  plat::File file;
  if (!file.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) return 0;
  uint8_t header[12];
  return readExact(file, header, 12, 0) && GetLE32(header) == kFccRf64 ? 1 : 0;
}

int IsMultichannelWave(const char* path) {
  if (!path) return 0;
  plat::File file;
  if (!file.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) return 0;
  int64_t size = 0;
  if (!FindWaveChunk(&file, kFccFmt, &size, 1) || size < 16) return 0;
  uint8_t fmt[16];
  if (file.read(fmt, 16) != 16) return 0;
  return GetLE16(fmt + 2) > 2 ? 1 : 0;
}

int HasRF64Reserve(const char* path, int acceptLarge) {
  if (!path) return 0;
  plat::File file;
  if (!file.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) return 0;
  const FormLayout layout = scanForm(file);
  if (!layout.ok) return 0;
  if ((layout.ds64Pos >= 0 && layout.ds64Size >= kJunkReserveBytes) ||
      (layout.junkPos >= 0 && layout.junkSize >= kJunkReserveBytes) ||
      (layout.junkLowerPos >= 0 && layout.junkLowerSize >= kJunkReserveBytes)) {
    return 1;
  }
  return acceptLarge && file.size() >= (int64_t{1} << 31) ? 1 : 0;
}

int IsRF64Allowed(const char* path) {
  if (GetIniValue(kSwitchNoRF64)) return 0;
  if (path) {
    std::filesystem::path p(path);
    if (!std::filesystem::exists(p)) p = p.parent_path();
    if (plat::fileSystemName(p).rfind("FAT", 0) == 0) return 0;
  }
  return 1;
}

int CreateRF64SampleFile(SampleInfo* sample) {
  if (!sample || !sample->si_Extension || !sample->si_Extension->se_Handle) return 0;
  SampleExtension* ext = sample->si_Extension;
  FileHandle file = ext->se_Handle;
  if (!StartWaveFile(file)) return 0;
  const uint16_t channels = (sample->si_Flags & kSiStereo) ? 2 : 1;
  const uint16_t bytes = static_cast<uint16_t>(FileBytesPerValue(sample));
  WaveFormat format{};
  format.wFormatTag = SampleFormatTag(sample);
  format.nChannels = channels;
  format.nSamplesPerSec = static_cast<uint32_t>(sample->si_SampleRate);
  format.nBlockAlign = static_cast<uint16_t>(channels * bytes);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  format.wBitsPerSample = static_cast<uint16_t>(sample->si_Bits);
  uint8_t body[16];
  PackWaveFormat(format, body);
  if (!WriteChunkHeader(file, kFccFmt, 16) || !writeHere(*file, body, 16) ||
      !WriteChunkHeader(file, kFccData, 0)) {
    return 0;
  }
  ext->se_DataOffset = static_cast<uint32_t>(file->position());
  ext->se_Format = format;
  return FinishWaveFile(file, 0, 0, 0);
}

int KeepTrailingChunks(SampleInfo* sample, HMMIO mmio) {
  if (!sample || !sample->si_Extension) return 0;
  CPageAccess lock;
  SampleExtension* ext = sample->si_Extension;
  plat::File own;
  plat::File* file = ext->se_Handle;
  if (!file && mmio) file = &mmio->file();
  if (!file) {
    if (!own.open(ext->se_Path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) {
      return 0;
    }
    file = &own;
  }
  const int64_t keep = file->position();
  int64_t size = 0;
  const int found = FindWaveChunk(file, kFccData, &size, 0);
  const int64_t dataStart = file->position();
  file->seek(keep);
  if (!found) return 0;
  const int64_t end = dataStart + size + (size & 1);
  const int64_t trailing = file->size() - end;
  ext->se_TrailingNotKept = 0;
  if (trailing <= 0) return 1;
  if (trailing >= kTrailingChunkLimit) {
    ext->se_TrailingNotKept = 1;
    plat::log(plat::LogLevel::Warning,
              "KeepTrailingChunks: %" PRId64 " bytes behind the audio data of %s are not kept",
              trailing, ext->se_Path);
    return 1;
  }
  auto* buffer = static_cast<uint8_t*>(MyGlobalAllocMemPtr(static_cast<unsigned>(trailing), 9));
  if (!buffer) return 0;
  if (!readExact(*file, buffer, static_cast<size_t>(trailing), end)) {
    MyGlobalFreeMemPtr(buffer, static_cast<unsigned>(trailing), 9);
    return 0;
  }
  if (ext->se_ExtraChunks) MyGlobalFreeMemPtr(ext->se_ExtraChunks, ext->se_ExtraSize, 9);
  ext->se_ExtraChunks = buffer;
  ext->se_ExtraSize = static_cast<uint32_t>(trailing);
  return 1;
}

// --- WaveChunkFile --------------------------------------------------------------------

void WaveChunkFile::Init() {
  isRF64_ = valid_ = chunkOpen_ = chunkDirty_ = listOpen_ = listDirty_ = false;
  riffSize_ = dataSize_ = sampleCount_ = -1;
  ds64Pos_ = -1;
  chunkId_ = listType_ = 0;
  chunkSize_ = chunkPos_ = listSize_ = listPos_ = 0;
  steps_ = 0;
}

int WaveChunkFile::OpenRead(const char* path) {
  Close();
  if (!path || !owned_.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) {
    return 0;
  }
  owns_ = true;
  return Attach(&owned_);
}

int WaveChunkFile::Attach(FileHandle file) {
  Init();
  if (!file || !file->isOpen()) return 0;
  file_ = file;
  uint8_t header[12];
  if (file->readAt(header, 12, 0) != 12) return 0;
  file->seek(12);
  if (GetLE32(header + 8) != kFccWave) return 1;
  const uint32_t form = GetLE32(header);
  if (form == kFccRiff) {
    riffSize_ = GetLE32(header + 4);
    valid_ = true;
  } else if (form == kFccRf64) {
    isRF64_ = true;
    int64_t size = 0;
    if (FindWaveChunk(file, kFccDs64, &size, 1)) {
      ds64Pos_ = file->position() - 8;
      uint8_t data[kJunkReserveBytes];
      const int64_t got = file->read(data, size < 28 ? static_cast<size_t>(size) : 28);
      if (got == 28) {
        riffSize_ = static_cast<int64_t>(GetLE64(data));
        dataSize_ = static_cast<int64_t>(GetLE64(data + 8));
        sampleCount_ = static_cast<int64_t>(GetLE64(data + 16));
        valid_ = riffSize_ >= 0 && dataSize_ >= 0;
      }
    }
    file->seek(12);
  }
  return 1;
}

int WaveChunkFile::BeginList(FOURCC type) {
  if (!valid_ || listOpen_ || chunkOpen_) return 0;
  listPos_ = file_->position();
  if (!WriteListHeader(file_, type, 0)) return 0;
  listType_ = type;
  listSize_ = 4;
  listOpen_ = listDirty_ = true;
  return 1;
}

int WaveChunkFile::BeginChunk(FOURCC id) {
  if (!valid_ || chunkOpen_) return 0;
  chunkPos_ = file_->position();
  if (!WriteChunkHeader(file_, id, 0)) return 0;
  chunkId_ = id;
  chunkSize_ = 0;
  chunkOpen_ = chunkDirty_ = true;
  return 1;
}

int WaveChunkFile::NextChunk() {
  if (!valid_ || chunkOpen_) return 0;
  // Every step moves forward by at least 8 bytes; the cap is a second guard.
  if (++steps_ > 100000) return 0;
  const int64_t pos = file_->position();
  if (listOpen_ && pos >= listPos_ + 8 + listSize_) return 0;
  if (riffSize_ > 0 && pos >= riffSize_ + 8) return 0;
  uint8_t header[12];
  if (file_->readAt(header, 8, pos) != 8) return 0;
  const uint32_t id = GetLE32(header);
  if (id == 0 || !IsChunkId(id)) return 0;
  const int64_t size = GetLE32(header + 4);
  if (id == kFccList && !listOpen_) {
    if (file_->readAt(header + 8, 4, pos + 8) != 4) return 0;
    listType_ = GetLE32(header + 8);
    listSize_ = size;
    listPos_ = pos;
    listOpen_ = true;
    listDirty_ = false;
    file_->seek(pos + 12);
    return NextChunk();
  }
  chunkId_ = id;
  chunkSize_ = (id == kFccData && isRF64_ && dataSize_ >= 0) ? dataSize_ : size;
  chunkPos_ = pos;
  chunkOpen_ = true;
  chunkDirty_ = false;
  file_->seek(pos + 8);
  return 1;
}

int64_t WaveChunkFile::ReadData(void* buffer, int64_t bytes) {
  if (!chunkOpen_ || bytes <= 0) return 0;
  const int64_t end = chunkPos_ + 8 + chunkSize_;
  const int64_t pos = file_->position();
  if (pos >= end) return 0;
  if (bytes > end - pos) bytes = end - pos;
  const int64_t got = file_->read(buffer, static_cast<size_t>(bytes));
  return got < 0 ? 0 : got;
}

int WaveChunkFile::EndChunk(int written) {
  if (!chunkOpen_) return listOpen_ ? EndList(written) : 0;
  chunkOpen_ = false;
  int result = 1;
  if (written || chunkDirty_) {
    const int64_t pos = file_->position();
    const int64_t size = pos - chunkPos_ - 8;
    if (size != chunkSize_ || chunkDirty_) {
      uint8_t bytes[8];
      if (chunkId_ == kFccData && isRF64_ && ds64Pos_ >= 0) {
        PutLE64(bytes, static_cast<uint64_t>(size));
        result = file_->writeAt(bytes, 8, ds64Pos_ + 16) == 8;
        dataSize_ = size;
      } else {
        PutLE32(bytes, static_cast<uint32_t>(size));
        result = size <= 0xFFFFFFFFll && file_->writeAt(bytes, 4, chunkPos_ + 4) == 4;
      }
    }
    chunkSize_ = size;
    if (size & 1) {
      const uint8_t pad = 0;
      if (file_->writeAt(&pad, 1, pos) != 1) result = 0;
    }
    file_->seek(pos + (size & 1));
    chunkDirty_ = false;
    return result;
  }
  file_->seek(chunkPos_ + 8 + chunkSize_ + (chunkSize_ & 1));
  return 1;
}

int WaveChunkFile::EndList(int written) {
  if (!listOpen_) return 0;
  if (chunkOpen_) EndChunk(written);
  listOpen_ = false;
  if (written || listDirty_) {
    const int64_t pos = file_->position();
    const int64_t size = pos - listPos_ - 8;
    uint8_t bytes[4];
    PutLE32(bytes, static_cast<uint32_t>(size));
    int result = size <= 0xFFFFFFFFll && file_->writeAt(bytes, 4, listPos_ + 4) == 4;
    listSize_ = size;
    if (size & 1) {
      const uint8_t pad = 0;
      if (file_->writeAt(&pad, 1, pos) != 1) result = 0;
    }
    file_->seek(pos + (size & 1));
    listDirty_ = false;
    return result;
  }
  file_->seek(listPos_ + 8 + listSize_ + (listSize_ & 1));
  return 1;
}

void WaveChunkFile::Close() {
  if (owns_) owned_.close();
  owns_ = false;
  file_ = nullptr;
}
