#include "engine/SectorAlignedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/base/Log.h"
#include "platform/base/Memory.h"

namespace {

std::atomic<bool> g_directRefused{false};

plat::FileFlags unbufferedFlags() {
  return g_directRefused.load() ? plat::FileFlags::Sequential
                                : plat::FileFlags::Unbuffered | plat::FileFlags::Sequential;
}

// The sector size rule of the writer: 512 when the reported one is odd.
uint32_t usableSector(uint32_t sector, unsigned bufferSize) {
  if (sector < 32 || sector > bufferSize / 4) return 512;
  return sector;
}

bool identify(const char* name, dev_t* dev, ino_t* ino) {
  struct stat st {};
  if (::stat(name, &st) != 0) return false;
  *dev = st.st_dev;
  *ino = st.st_ino;
  return true;
}

}  // namespace

void SetDirectIoRefusedForTesting(bool refused) { g_directRefused.store(refused); }

uint32_t GetSectorSize(const char* path) {
  if (!path || !*path) return 512;
  static std::mutex mutex;
  static std::map<dev_t, uint32_t> cache;
  std::error_code ec;
  std::filesystem::path p(path);
  if (!std::filesystem::exists(p, ec)) p = p.has_parent_path() ? p.parent_path() : ".";
  struct statx sx {};
  if (::statx(AT_FDCWD, p.c_str(), 0, STATX_DIOALIGN | STATX_BASIC_STATS, &sx) != 0) return 512;
  const dev_t dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  std::lock_guard lock(mutex);
  if (auto it = cache.find(dev); it != cache.end()) return it->second;
  uint32_t size = 512;
  if ((sx.stx_mask & STATX_DIOALIGN) && sx.stx_dio_offset_align > 0)
    size = sx.stx_dio_offset_align;
  else if (sx.stx_blksize > 0)
    size = sx.stx_blksize;
  cache[dev] = size;
  return size;
}

std::unique_ptr<plat::File> OpenUnbufferedFile(const char* name, int noReadOnlyFallback) {
  if (!name || !*name) return nullptr;
  auto file = std::make_unique<plat::File>();
  if (file->open(name, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting,
                 unbufferedFlags()))
    return file;
  if (noReadOnlyFallback) return nullptr;
  if (file->open(name, plat::FileAccess::Read, plat::FileDisposition::OpenExisting,
                 unbufferedFlags()))
    return file;
  if (file->open(name, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) return file;
  return nullptr;
}

CAsyncFileWriter::CAsyncFileWriter(unsigned bufferSize)
    : bufferSize_(std::max<unsigned>(4096, (bufferSize + 4095) / 4096 * 4096)) {
  writeBuffer_ = static_cast<uint8_t*>(plat::allocAligned(bufferSize_));
}

CAsyncFileWriter::~CAsyncFileWriter() {
  Flush();
  closeWrite();
  closeRead();
  plat::freeAligned(writeBuffer_);
  plat::freeAligned(readBuffer_);
}

void CAsyncFileWriter::closeWrite() {
  writeDirect_.reset();
  writeBuffered_.reset();
  writeName_.clear();
  writeDev_ = 0;
  writeIno_ = 0;
}

void CAsyncFileWriter::closeRead() {
  readDirect_.reset();
  readBuffered_.reset();
  readName_.clear();
  readDev_ = 0;
  readIno_ = 0;
}

int CAsyncFileWriter::OpenForWrite(const char* name) {
  if (!name || !*name) return 0;
  dev_t dev;
  ino_t ino;
  if (writeBuffered_ && identify(name, &dev, &ino) && dev == writeDev_ && ino == writeIno_)
    return writeDirect_ ? 1 : 0;
  Flush();
  closeWrite();
  auto direct = std::make_unique<plat::File>();
  if (!direct->open(name, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenAlways,
                    unbufferedFlags()) &&
      !direct->open(name, plat::FileAccess::Write, plat::FileDisposition::OpenAlways,
                    unbufferedFlags()))
    direct.reset();
  auto buffered = std::make_unique<plat::File>();
  if (!buffered->open(name, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenAlways) &&
      !buffered->open(name, plat::FileAccess::Write, plat::FileDisposition::OpenAlways))
    buffered.reset();
  writeSector_ = direct ? usableSector(direct->sectorSize(), bufferSize_) : 512;
  writeDirect_ = std::move(direct);
  writeBuffered_ = std::move(buffered);
  writeName_ = name;
  identify(name, &writeDev_, &writeIno_);
  bufferPosition_ = 0;
  bufferFill_ = 0;
  return writeDirect_ ? 1 : 0;
}

bool CAsyncFileWriter::writeBuffered(const void* data, size_t bytes, int64_t position) {
  if (bytes == 0) return true;
  plat::File* file = writeBuffered_ ? writeBuffered_.get() : writeDirect_.get();
  const int64_t written = file ? file->writeAt(data, bytes, position) : -1;
  ++stats_.bufferedWrites;
  if (written == static_cast<int64_t>(bytes)) {
    stats_.bufferedBytes += written;
    return true;
  }
  ++writeErrors_;
  plat::log(plat::LogLevel::Error, "CAsyncFileWriter: short write of %zu bytes at %lld in %s: %s",
            bytes, static_cast<long long>(position), writeName_.c_str(),
            file ? file->lastErrorText().c_str() : "not open");
  return false;
}

bool CAsyncFileWriter::appendToBuffer(const uint8_t* data, size_t bytes) {
  bool ok = true;
  while (bytes > 0) {
    const size_t n = std::min<size_t>(bytes, bufferSize_ - bufferFill_);
    std::memcpy(writeBuffer_ + bufferFill_, data, n);
    bufferFill_ += static_cast<unsigned>(n);
    data += n;
    bytes -= n;
    if (bufferFill_ < bufferSize_) break;
    int64_t written = writeDirect_->writeAt(writeBuffer_, bufferSize_, bufferPosition_);
    if (written != static_cast<int64_t>(bufferSize_) && writeDirect_->lastError() == EINVAL) {
      // The file system took O_DIRECT but not this alignment: same bytes, buffered.
      written = writeBuffered(writeBuffer_, bufferSize_, bufferPosition_) ? bufferSize_ : -1;
    } else {
      ++stats_.unbufferedWrites;
      if (written == static_cast<int64_t>(bufferSize_)) {
        stats_.unbufferedBytes += written;
      } else {
        ++writeErrors_;
        plat::log(plat::LogLevel::Error,
                  "CAsyncFileWriter: short unbuffered write at %lld in %s: %s",
                  static_cast<long long>(bufferPosition_), writeName_.c_str(),
                  writeDirect_->lastErrorText().c_str());
      }
    }
    if (written != static_cast<int64_t>(bufferSize_)) ok = false;
    bufferPosition_ += bufferSize_;
    bufferFill_ = 0;
  }
  return ok;
}

int CAsyncFileWriter::Write(const void* data, int bytes, int64_t position, const char* name) {
  if (name) OpenForWrite(name);
  if (bytes <= 0) return 1;
  if (!data || position < 0) return 0;
  const auto* src = static_cast<const uint8_t*>(data);
  if (!writeBuffer_ || !writeDirect_) return writeBuffered(src, bytes, position) ? 1 : 0;
  bool ok = true;
  if (bufferPosition_ < 0 || position != bufferPosition_ + bufferFill_) {
    ok = Flush() == 1;
    const int64_t boundary = (position / writeSector_ + 1) * writeSector_;
    const int64_t head = std::min<int64_t>(bytes, boundary - position);
    ok = writeBuffered(src, static_cast<size_t>(head), position) && ok;
    bufferPosition_ = boundary;
    bufferFill_ = 0;
    src += head;
    bytes -= static_cast<int>(head);
  }
  if (bytes > 0) ok = appendToBuffer(src, static_cast<size_t>(bytes)) && ok;
  return ok ? 1 : 0;
}

int CAsyncFileWriter::Flush() {
  if (bufferFill_ == 0) return 1;
  const bool ok = writeBuffered(writeBuffer_, bufferFill_, bufferPosition_);
  bufferPosition_ += bufferFill_;
  bufferFill_ = 0;
  return ok ? 1 : 0;
}

int CAsyncFileWriter::OpenForRead(const char* name) {
  if (!name || !*name) return 0;
  if (!readBuffer_) readBuffer_ = static_cast<uint8_t*>(plat::allocAligned(bufferSize_));
  dev_t dev;
  ino_t ino;
  if (readBuffered_ && identify(name, &dev, &ino) && dev == readDev_ && ino == readIno_)
    return readDirect_ ? 1 : 0;
  closeRead();
  auto direct = std::make_unique<plat::File>();
  if (!direct->open(name, plat::FileAccess::Read, plat::FileDisposition::OpenExisting,
                    unbufferedFlags()))
    direct.reset();
  auto buffered = std::make_unique<plat::File>();
  if (!buffered->open(name, plat::FileAccess::Read, plat::FileDisposition::OpenExisting))
    buffered.reset();
  readSector_ = direct ? usableSector(direct->sectorSize(), bufferSize_) : 512;
  readDirect_ = std::move(direct);
  readBuffered_ = std::move(buffered);
  readName_ = name;
  identify(name, &readDev_, &readIno_);
  return readDirect_ ? 1 : 0;
}

int CAsyncFileWriter::Read(void* data, int bytes, int64_t position, const char* name) {
  if (name) OpenForRead(name);
  if (bytes <= 0 || !data || position < 0) return 0;
  if (!readBuffer_ || !readDirect_) {
    plat::File* file = readBuffered_.get();
    const int64_t got = file ? file->readAt(data, static_cast<size_t>(bytes), position) : -1;
    return got > 0 ? static_cast<int>(got) : 0;
  }
  auto* dst = static_cast<uint8_t*>(data);
  int64_t aligned = position / readSector_ * readSector_;
  int64_t skip = position - aligned;
  int delivered = 0;
  while (delivered < bytes) {
    const int64_t want = bytes - delivered;
    const int64_t transfer =
        std::min<int64_t>((skip + want) / readSector_ * readSector_ + readSector_, bufferSize_);
    int64_t got = readDirect_->readAt(readBuffer_, static_cast<size_t>(transfer), aligned);
    if (got < 0 && readBuffered_)  // an alignment the direct handle refuses
      got = readBuffered_->readAt(readBuffer_, static_cast<size_t>(transfer), aligned);
    ++stats_.unbufferedReads;
    if (got <= skip) break;
    const int64_t n = std::min<int64_t>(got - skip, want);
    std::memcpy(dst + delivered, readBuffer_ + skip, static_cast<size_t>(n));
    delivered += static_cast<int>(n);
    if (got < transfer) break;
    aligned += transfer;
    skip = 0;
  }
  return delivered;
}
