// The RIFF layer of the sample files: our own chunk code on plat::File.
//
// Two ways of working on a file, both over 64-bit positioned I/O:
// - MmioFile (HMMIO) is the multimedia-file style: descend into and ascend
//   out of chunks with MMCKINFO records, create chunks and fix their sizes
//   on ascend. 32-bit chunk fields; used for files below 2 GiB.
// - The handle primitives (FileHandle = plat::File*) with 64-bit positions,
//   the chunk search, the RIFF/RF64 header finishing and the chunk
//   navigator WaveChunkFile.
//
// Files are started with a 28-byte JUNK reserve after "WAVE" so that a
// header can turn into RF64 in place: a "ds64" chunk takes the reserve's
// place and the form and data sizes become 0xFFFFFFFF. A file beyond the
// RIFF limit without such a reserve is never rewritten with wrapped 32-bit
// sizes: FinishWaveFile refuses it and reports.
//
// Every read is bounds-checked against the file: damaged sizes, sizes past
// the end, chunk loops and odd sizes without pad bytes end a walk, never a
// crash. A file object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ProjectRecords.h"
#include "platform/base/File.h"

using FileHandle = plat::File*;
using FOURCC = uint32_t;

constexpr FOURCC MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr FOURCC kFccRiff = MakeFourCC('R', 'I', 'F', 'F');
constexpr FOURCC kFccRf64 = MakeFourCC('R', 'F', '6', '4');
constexpr FOURCC kFccWave = MakeFourCC('W', 'A', 'V', 'E');
constexpr FOURCC kFccFmt = MakeFourCC('f', 'm', 't', ' ');
constexpr FOURCC kFccData = MakeFourCC('d', 'a', 't', 'a');
constexpr FOURCC kFccDs64 = MakeFourCC('d', 's', '6', '4');
constexpr FOURCC kFccJunk = MakeFourCC('J', 'U', 'N', 'K');
constexpr FOURCC kFccJunkLower = MakeFourCC('j', 'u', 'n', 'k');
constexpr FOURCC kFccList = MakeFourCC('L', 'I', 'S', 'T');
constexpr FOURCC kFccFact = MakeFourCC('f', 'a', 'c', 't');

constexpr uint32_t kJunkReserveBytes = 28;

// Little-endian helpers.
inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t GetLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t GetLE64(const uint8_t* p) {
  return static_cast<uint64_t>(GetLE32(p)) | static_cast<uint64_t>(GetLE32(p + 4)) << 32;
}
inline void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutLE64(uint8_t* p, uint64_t v) {
  PutLE32(p, static_cast<uint32_t>(v));
  PutLE32(p + 4, static_cast<uint32_t>(v >> 32));
}

// The 16-byte "fmt " record, field by field.
void PackWaveFormat(const WaveFormat& format, uint8_t out[16]);
WaveFormat UnpackWaveFormat(const uint8_t* bytes, size_t length);

// --- Multimedia-file style chunks ----------------------------------------------

// Open flags.
constexpr unsigned MMIO_READ = 0;
constexpr unsigned MMIO_WRITE = 1;
constexpr unsigned MMIO_READWRITE = 2;
constexpr unsigned MMIO_CREATE = 0x1000;
constexpr unsigned MMIO_EXIST = 0x4000;
// Descend/create flags.
constexpr unsigned MMIO_FINDCHUNK = 0x10;
constexpr unsigned MMIO_FINDRIFF = 0x20;
constexpr unsigned MMIO_FINDLIST = 0x40;
constexpr unsigned MMIO_CREATERIFF = 0x20;
constexpr unsigned MMIO_CREATELIST = 0x40;
// Results.
constexpr int MMSYSERR_NOERROR = 0;
constexpr int MMIOERR_CHUNKNOTFOUND = 265;
constexpr int MMIOERR_CANNOTWRITE = 263;
constexpr int MMIOERR_CANNOTSEEK = 262;
constexpr int MMIOERR_CANNOTOPEN = 257;
// Seek origins of mmioSeek (as the C library's).
constexpr int MMIO_SEEK_SET = 0;
constexpr int MMIO_SEEK_CUR = 1;
constexpr int MMIO_SEEK_END = 2;

class MmioFile {
 public:
  // Null when the file cannot be opened (errorOut: the errno).
  static MmioFile* open(const std::string& path, unsigned flags, int* errorOut = nullptr);
  // A file in memory: starts with `bytes` (empty to write a new one); the
  // chunk calls work on it as on a disk file, and bytes() hands back what
  // it holds. Never null.
  static MmioFile* openMemory(std::vector<uint8_t> bytes = {});
  const std::vector<uint8_t>& bytes() const { return memory_; }
  bool isMemory() const { return inMemory_; }
  // The position after the seek, or -1.
  int64_t seek(int64_t offset, int origin);
  // Bytes read or written, or -1.
  int64_t read(void* buffer, int64_t bytes);
  int64_t write(const void* buffer, int64_t bytes);
  int64_t position() const { return inMemory_ ? memoryPos_ : file_.position(); }
  int64_t size() { return inMemory_ ? static_cast<int64_t>(memory_.size()) : file_.size(); }
  plat::File& file() { return file_; }
  const std::string& path() const { return path_; }
  bool close();

  // Descends into the next matching chunk below `parent` (or at the file
  // level), leaving the position at the chunk's data.
  int descend(MMCKINFO* chunk, const MMCKINFO* parent, unsigned flags);
  // Writes the size when the chunk is dirty, then moves behind it and its
  // pad byte (a pad byte is written when the chunk was written).
  int ascend(MMCKINFO* chunk);
  // Writes a chunk header (a form or list with its type) at the position.
  int createChunk(MMCKINFO* chunk, unsigned flags);

 private:
  int64_t readAt(void* buffer, size_t bytes, int64_t position);
  int64_t writeAt(const void* buffer, size_t bytes, int64_t position);
  int64_t seekTo(int64_t position);

  plat::File file_;
  std::string path_;
  bool inMemory_ = false;
  std::vector<uint8_t> memory_;
  int64_t memoryPos_ = 0;
};

// mmio-like functions on MmioFile.
MmioFile* mmioOpen(const char* path, unsigned flags, int* errorOut = nullptr);
int mmioClose(HMMIO file);
int64_t mmioSeek(HMMIO file, int64_t offset, int origin);
int64_t mmioRead(HMMIO file, void* buffer, int64_t bytes);
int64_t mmioWrite(HMMIO file, const void* buffer, int64_t bytes);
int mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, unsigned flags);
int mmioAscend(HMMIO file, MMCKINFO* chunk, unsigned flags);
int mmioCreateChunk(HMMIO file, MMCKINFO* chunk, unsigned flags);

// --- 64-bit handle primitives ----------------------------------------------------

int64_t GetFilePos64(FileHandle file);
int SetFilePos64(FileHandle file, int64_t pos);
// moveMethod 0 begin, 1 current, 2 end. Logs and returns 0 when the move
// does not land on pos.
int RF64_Seek(FileHandle file, int64_t pos, unsigned moveMethod);
int SetFileEnd64(FileHandle file, int64_t pos);

int WriteChunkHeader(FileHandle file, FOURCC id, uint32_t size);
int WriteListHeader(FileHandle file, FOURCC type, uint32_t size);
int WriteJunkReserve(FileHandle file);
int WriteJunkReserveMmio(HMMIO file);
int WriteDs64(FileHandle file, int64_t sampleCount, int64_t dataSize, int64_t fileSize);
int StartWaveFile(FileHandle file);

// The size above which FinishWaveFile makes a file RF64: 0xFFFFFFFF with the
// setting "RF64For4GB", else 0x7FFFFFFF.
int64_t RF64Limit();

// Writes the form header, ds64/JUNK and the data size. 0 when no "data"
// chunk was found, and 0 (reported, nothing written) for a file beyond the
// limit that has no reserve to become RF64 in place.
// keepRF64: an RF64 file (with its ds64) stays RF64 below the limit too, as
// a file that came as RF64 must; the program's own files turn back to RIFF.
int FinishWaveFile(FileHandle file, int64_t sampleCount, int64_t dataSize, int64_t fileSize,
                   int keepRF64 = 0);

int FindWaveChunk(FileHandle file, FOURCC id, int64_t* outSize, int stopAtData);
int IsChunkId(uint32_t id);

int IsRF64File(const char* path);
int IsMultichannelWave(const char* path);
int HasRF64Reserve(const char* path, int acceptLarge);
int IsRF64Allowed(const char* path);

// On the track's handle (si_Extension->se_Handle): a new RF64-ready file.
int CreateRF64SampleFile(SampleInfo* sample);
// Keeps the bytes behind the data chunk (below 1 MiB) in si_Extension.
int KeepTrailingChunks(SampleInfo* sample, HMMIO file);
constexpr uint32_t kTrailingChunkLimit = 0x100000;

// --- The chunk navigator -----------------------------------------------------------

class WaveChunkFile {
 public:
  WaveChunkFile() { Init(); }
  ~WaveChunkFile() { Close(); }
  WaveChunkFile(const WaveChunkFile&) = delete;
  WaveChunkFile& operator=(const WaveChunkFile&) = delete;

  void Init();
  int OpenRead(const char* path);
  int Attach(FileHandle file);
  int BeginList(FOURCC type);
  int BeginChunk(FOURCC id);
  int NextChunk();
  int EndChunk(int written);
  int EndList(int written);
  void Close();

  bool IsRF64() const { return isRF64_; }
  bool IsValid() const { return valid_; }
  bool ChunkOpen() const { return chunkOpen_; }
  bool ListOpen() const { return listOpen_; }
  FOURCC ChunkId() const { return chunkId_; }
  int64_t ChunkSize() const { return chunkSize_; }
  int64_t ChunkDataPos() const { return chunkPos_ + 8; }
  FOURCC ListType() const { return listType_; }
  int64_t RiffSize() const { return riffSize_; }
  int64_t DataSize() const { return dataSize_; }
  int64_t SampleCount() const { return sampleCount_; }
  FileHandle Handle() const { return file_; }
  // Reads up to `bytes` of the open chunk's data from its current position
  // without passing its end; bytes read.
  int64_t ReadData(void* buffer, int64_t bytes);

 private:
  FileHandle file_ = nullptr;
  plat::File owned_;
  bool owns_ = false;
  bool isRF64_ = false, valid_ = false;
  bool chunkOpen_ = false, chunkDirty_ = false, listOpen_ = false, listDirty_ = false;
  FOURCC chunkId_ = 0;
  int64_t chunkSize_ = 0, chunkPos_ = 0;
  FOURCC listType_ = 0;
  int64_t listSize_ = 0, listPos_ = 0;
  int64_t ds64Pos_ = -1;
  int64_t riffSize_ = -1, dataSize_ = -1, sampleCount_ = -1;
  int steps_ = 0;
};
