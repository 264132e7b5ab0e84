// The container of the project files: one RIFF form "KPRX" whose first
// chunk names the kind (virtual project, HD or RAM wave project, object
// file, mixer setup, track mixer setup), the chunk ids, the field helpers
// every chunk layout shares and the two header chunks.
//
// ProjectFileOut writes chunks through a plat::File and counts every byte,
// so a test can make it fail after a given number of bytes
// (projectFileWriteHooks). ProjectFileIn walks chunks with every size
// checked against the chunk that holds it and against the file: a chunk
// that does not fit is a damaged file, never a read past a buffer.
//
// Strings are fixed-size code page 1252 arrays in the file and UTF-8 in
// memory; the helpers convert at this boundary. Any thread that owns the
// file object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ProjectRecords.h"
#include "core/RiffFile.h"
#include "platform/base/File.h"

constexpr FOURCC Fcc(const char (&s)[5]) { return MakeFourCC(s[0], s[1], s[2], s[3]); }

constexpr FOURCC kFccKprx = Fcc("KPRX");
constexpr FOURCC kFccSvip = Fcc("SVIP");
constexpr FOURCC kFccShdp = Fcc("SHDP");
constexpr FOURCC kFccSrap = Fcc("SRAP");
constexpr FOURCC kFccSobj = Fcc("SOBJ");
constexpr FOURCC kFccSmix = Fcc("SMIX");
constexpr FOURCC kFccTmix = Fcc("TMIX");
constexpr FOURCC kFccProi = Fcc("PROI");
constexpr FOURCC kFccPhys = Fcc("phys");
constexpr FOURCC kFccFile = Fcc("file");
constexpr FOURCC kFccMdrl = Fcc("mdrl");
constexpr FOURCC kFccTrks = Fcc("trks");
constexpr FOURCC kFccTrck = Fcc("trck");
constexpr FOURCC kFccTrcm = Fcc("trcm");
constexpr FOURCC kFccTrci = Fcc("trci");
constexpr FOURCC kFccTrtx = Fcc("trtx");
constexpr FOURCC kFccTsur = Fcc("tsur");
constexpr FOURCC kFccTeq1 = Fcc("teq1");
constexpr FOURCC kFccTeq2 = Fcc("teq2");
constexpr FOURCC kFccTeq3 = Fcc("teq3");
constexpr FOURCC kFccTeq4 = Fcc("teq4");
constexpr FOURCC kFccTpq1 = Fcc("tpq1");
constexpr FOURCC kFccTpq3 = Fcc("tpq3");
constexpr FOURCC kFccTpq5 = Fcc("tpq5");
constexpr FOURCC kFccTpq7 = Fcc("tpq7");
constexpr FOURCC kFccTcmp = Fcc("tcmp");
constexpr FOURCC kFccTeco = Fcc("teco");
constexpr FOURCC kFccTaux = Fcc("taux");
constexpr FOURCC kFccVaux = Fcc("vaux");
constexpr FOURCC kFccMmsr = Fcc("mmsr");
constexpr FOURCC kFccCntr = Fcc("cntr");
constexpr FOURCC kFccRubb = Fcc("rubb");
constexpr FOURCC kFccObjs = Fcc("objs");
constexpr FOURCC kFccRngs = Fcc("rngs");
constexpr FOURCC kFccRnge = Fcc("rnge");
constexpr FOURCC kFccCrss = Fcc("crss");
constexpr FOURCC kFccCrsd = Fcc("crsd");
constexpr FOURCC kFccCrsr = Fcc("crsr");
constexpr FOURCC kFccCcdt = Fcc("ccdt");
constexpr FOURCC kFccStvl = Fcc("stvl");
constexpr FOURCC kFccStve = Fcc("stve");
constexpr FOURCC kFccStvz = Fcc("stvz");
constexpr FOURCC kFccSchl = Fcc("schl");
constexpr FOURCC kFccSche = Fcc("sche");
constexpr FOURCC kFccInfoList = Fcc("INFO");
constexpr FOURCC kFccAufx = Fcc("AUFX");

constexpr int32_t kProjectFileVersion = 10017;
constexpr int32_t kHeaderFormatMark = 0x0002010A;
constexpr int32_t kHeaderFormatMarkOld = 0x00020108;
constexpr int32_t kHeaderFormatMarkForeign = 1;
constexpr int32_t kWaveHeaderFormatMark = 4;

constexpr size_t kSvipBytes = 440;
constexpr size_t kWaveHeaderBytes = 824;
constexpr size_t kProiBytes = 1560;
constexpr int kMaxFileTracks = 64;
constexpr int64_t kLegacyPositionLimit = 0x78000000;

// --- Field helpers ------------------------------------------------------------

inline void PutI32(uint8_t* b, size_t at, int32_t v) { PutLE32(b + at, static_cast<uint32_t>(v)); }
inline void PutU32(uint8_t* b, size_t at, uint32_t v) { PutLE32(b + at, v); }
inline void PutI64(uint8_t* b, size_t at, int64_t v) { PutLE64(b + at, static_cast<uint64_t>(v)); }
inline void PutI16(uint8_t* b, size_t at, int16_t v) { PutLE16(b + at, static_cast<uint16_t>(v)); }
void PutF32(uint8_t* b, size_t at, float v);
void PutF64(uint8_t* b, size_t at, double v);
inline int32_t GetI32(const uint8_t* b, size_t at) { return static_cast<int32_t>(GetLE32(b + at)); }
inline uint32_t GetU32(const uint8_t* b, size_t at) { return GetLE32(b + at); }
inline int64_t GetI64(const uint8_t* b, size_t at) { return static_cast<int64_t>(GetLE64(b + at)); }
inline int16_t GetI16(const uint8_t* b, size_t at) { return static_cast<int16_t>(GetLE16(b + at)); }
float GetF32(const uint8_t* b, size_t at);
double GetF64(const uint8_t* b, size_t at);

// A UTF-8 text as a code page 1252 array of `size` bytes: at most size - 1
// bytes, NUL-terminated, the rest zero.
void PutText(uint8_t* b, size_t at, size_t size, std::string_view utf8);
// The text of a fixed array (up to its first NUL or its end) as UTF-8.
std::string GetText(const uint8_t* b, size_t at, size_t size);

// The legacy 32-bit copy of a position: the value when it is negative or at
// most 0x78000000, else 0x78000000.
int32_t LegacyPosition(int64_t value);
// The full value, or the sign-extended legacy word when the full one is 0.
inline int64_t FullOrLegacy(int64_t full, int32_t legacy) { return full ? full : legacy; }

// --- Writing --------------------------------------------------------------------

// Test hook of the writer: every project file write fails as soon as it
// would pass failAfterBytes bytes (-1: never).
struct ProjectFileWriteHooks {
  int64_t failAfterBytes = -1;
};
ProjectFileWriteHooks& projectFileWriteHooks();

// Chunks are gathered in a buffer and written in large blocks; flush() (and
// the destructor) write what is left.
class ProjectFileOut {
 public:
  explicit ProjectFileOut(plat::File& file);
  ~ProjectFileOut();
  ProjectFileOut(const ProjectFileOut&) = delete;
  ProjectFileOut& operator=(const ProjectFileOut&) = delete;
  // A chunk (or with a type, a RIFF form or LIST) starts at the position.
  bool beginChunk(FOURCC id);
  bool beginList(FOURCC id, FOURCC type);
  // Fixes the size of the innermost open chunk and adds its pad byte.
  bool end();
  bool put(const void* bytes, size_t n);
  // A whole plain chunk.
  bool chunk(FOURCC id, const void* bytes, size_t n);
  bool flush();
  bool ok() const { return ok_; }
  int64_t written() const { return written_; }

 private:
  bool raw(const void* bytes, size_t n);
  int64_t position() const { return base_ + static_cast<int64_t>(buffer_.size()); }
  plat::File& file_;
  std::vector<uint8_t> buffer_;
  int64_t base_ = 0;           // file position of buffer_[0]
  std::vector<int64_t> open_;  // data positions of the open chunks
  int64_t written_ = 0;
  bool ok_ = true;
};

// --- Reading --------------------------------------------------------------------

struct ProjectChunk {
  FOURCC id = 0;
  FOURCC type = 0;  // list type of a RIFF form or LIST
  uint32_t size = 0;
  int64_t data = 0;  // first data byte (behind the list type for a list)
  int64_t end = 0;   // end of the data
  bool isList() const { return type != 0; }
};

enum class ChunkStep { Chunk, End, Damaged };
// What a visitor of ProjectFileIn::forEachChunk answers for one chunk.
enum class ChunkVisit { Next, Stop, Fail };

class ProjectFileIn {
 public:
  explicit ProjectFileIn(plat::File& file);
  // The chunk at *cursor within [.., end): Chunk (the cursor moves behind it
  // and its pad byte), End at the end, Damaged when the header or the data
  // does not fit.
  ChunkStep next(int64_t* cursor, int64_t end, ProjectChunk* out);
  // Calls visit(chunk) for every chunk inside `list`: 1 at the list's end or
  // when visit answers Stop, 0 when a chunk is damaged or visit answers Fail.
  template <typename Visit>
  int forEachChunk(const ProjectChunk& list, Visit&& visit) {
    int64_t cursor = list.data;
    ProjectChunk c;
    for (;;) {
      const ChunkStep step = next(&cursor, list.end, &c);
      if (step == ChunkStep::End) return 1;
      if (step == ChunkStep::Damaged) return 0;
      const ChunkVisit v = visit(c);
      if (v == ChunkVisit::Stop) return 1;
      if (v == ChunkVisit::Fail) return 0;
    }
  }
  // The form "KPRX" at the file start; false when the file is no such form.
  bool form(ProjectChunk* out);
  // Zeroes nothing: reads min(chunk size, bytes) into buffer, so a short
  // chunk leaves the caller's defaults beyond its end. False on a read error.
  bool readFixed(const ProjectChunk& chunk, void* buffer, size_t bytes);
  // Bytes at a position, through a read-ahead window; false when the file
  // does not hold them all.
  bool readAt(void* buffer, size_t bytes, int64_t position);
  int64_t fileSize() const { return size_; }
  plat::File& file() { return file_; }

 private:
  plat::File& file_;
  int64_t size_;
  std::vector<uint8_t> window_;
  int64_t windowStart_ = 0;
};

// --- Header chunks ----------------------------------------------------------------

// "SVIP" (and the three 440-byte headers that only name their kind).
struct VipHeader {
  int64_t length = 44100;
  int32_t tracks = 2;
  int32_t templateIndex = 0;
  int32_t sampleRate = 44100;
  int32_t formatMark = kHeaderFormatMark;
  int32_t rect[4] = {};
  int32_t visibleStart[3] = {};
  int32_t visibleEnd[3] = {};
  int32_t legacyRangeLeft = 0;
  int32_t legacyRangeRight = 0;
  int32_t showState = 5;
  std::string path;  // UTF-8
  int64_t visibleFrom[3] = {};
  int64_t visibleTo[3] = {};
  int32_t version = 0;
  int32_t flags = 0;
  int32_t masterPosition = 0;  // index + 1 of a master that is not last
  int64_t rangeLeft = 0;
  int64_t rangeRight = 0;
  int64_t second[2] = {};
};
constexpr int32_t kVipHeaderHasMaster = 2;
constexpr int32_t kVipHeaderMasterOld = 1;

void PackVipHeader(const VipHeader& header, uint8_t out[kSvipBytes]);
VipHeader UnpackVipHeader(const uint8_t bytes[kSvipBytes]);
// "SOBJ", "SMIX", "TMIX": offsets 0-23, 76 and 432 only.
void PackKindHeader(const VipHeader& header, uint8_t out[kSvipBytes]);

// "SHDP" and "SRAP".
struct WaveHeader824 {
  int64_t length = 44100;
  int32_t channels = 1;
  int32_t legacyBits = 0;
  int32_t sampleBytes = 0;
  int32_t sampleRate = 44100;
  uint32_t flags = 0;
  int32_t bits = 0;
  std::string path;  // UTF-8
  int32_t formatMark = kWaveHeaderFormatMark;
};
void PackWaveHeader(const WaveHeader824& header, uint8_t out[kWaveHeaderBytes]);
WaveHeader824 UnpackWaveHeader(const uint8_t bytes[kWaveHeaderBytes]);
