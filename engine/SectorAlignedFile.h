// Unbuffered, sector-aligned reading and writing of large sample files.
//
// CAsyncFileWriter turns arbitrary positioned writes and reads into
// sector-aligned transfers through an aligned staging buffer: every write
// through the unbuffered (O_DIRECT) handle is one full staging buffer at a
// sector boundary; unaligned heads and the final tail go through a second,
// buffered handle on the same file. Where the file system refuses O_DIRECT
// the "unbuffered" handle is an ordinary one and the same bytes are written.
//
// Users: the record cache writer, the disk cache, the block copies and the
// sample file reader and writer. One object is used by one thread at a time.
//
// Unlike a writer that ignores results, every write here is checked: a
// short or failed write is counted (writeErrors()), logged, and reported to
// the caller as 0, so a full disk cannot leave silent holes in a file.
// Files are matched by device and inode, never by a case-blind name.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/File.h"

class CAsyncFileWriter {
 public:
  explicit CAsyncFileWriter(unsigned bufferSize);
  ~CAsyncFileWriter();
  CAsyncFileWriter(const CAsyncFileWriter&) = delete;
  CAsyncFileWriter& operator=(const CAsyncFileWriter&) = delete;

  // 1 when the unbuffered write handle is open. The same file (device and
  // inode) stays open with its buffered bytes.
  int OpenForWrite(const char* name);
  // Writes `bytes` at `position` (opening `name` first when given). 1 when
  // every byte was written or staged, 0 when a write fell short.
  int Write(const void* data, int bytes, int64_t position, const char* name);
  // Writes the staged bytes through the buffered handle. 1 on success.
  int Flush();

  int OpenForRead(const char* name);
  // Bytes delivered (fewer at the end of the file, 0 on failure).
  int Read(void* data, int bytes, int64_t position, const char* name);

  uint32_t writeSectorSize() const { return writeSector_; }
  uint32_t readSectorSize() const { return readSector_; }
  int writeErrors() const { return writeErrors_; }

  // Transfer counts, for tests and the load statistics.
  struct Stats {
    int unbufferedWrites = 0;
    int bufferedWrites = 0;
    int64_t unbufferedBytes = 0;
    int64_t bufferedBytes = 0;
    int unbufferedReads = 0;
  };
  const Stats& stats() const { return stats_; }
  bool writeHandleUnbuffered() const { return writeDirect_ && writeDirect_->isUnbuffered(); }

 private:
  bool writeBuffered(const void* data, size_t bytes, int64_t position);
  bool appendToBuffer(const uint8_t* data, size_t bytes);
  void closeWrite();
  void closeRead();

  std::unique_ptr<plat::File> writeDirect_;
  std::unique_ptr<plat::File> readDirect_;
  std::unique_ptr<plat::File> writeBuffered_;
  std::unique_ptr<plat::File> readBuffered_;
  std::string writeName_;
  std::string readName_;
  dev_t writeDev_ = 0, readDev_ = 0;
  ino_t writeIno_ = 0, readIno_ = 0;
  uint8_t* writeBuffer_ = nullptr;
  uint8_t* readBuffer_ = nullptr;
  unsigned bufferSize_;
  uint32_t writeSector_ = 512;
  uint32_t readSector_ = 512;
  int64_t bufferPosition_ = -1;
  unsigned bufferFill_ = 0;
  int writeErrors_ = 0;
  Stats stats_;
};

using CAsyncFileReader = CAsyncFileWriter;

// The alignment unbuffered transfers on the file system of `path` need (the
// file itself or, when missing, its folder): the kernel's direct-I/O offset
// alignment, else the block size, else 512. Cached per device.
uint32_t GetSectorSize(const char* path);

// Opens an existing sample file for unbuffered reading and writing; without
// write access (unless noReadOnlyFallback) for unbuffered reading, then for
// buffered reading. Null when none of these opens.
std::unique_ptr<plat::File> OpenUnbufferedFile(const char* name, int noReadOnlyFallback);

// Tests: makes unbuffered opens behave as on a file system that refuses
// O_DIRECT (the handles fall back to buffered ones).
void SetDirectIoRefusedForTesting(bool refused);
