// The reader of the program's own video-audio files (".qvv") and of MPEG
// files with usable stream properties (format kind 11), and the helpers the
// video streams use: the ".qvv" chunk walker, the picture format of a
// connected video pin, packed pictures (DIBs) and JPEG frames.
//
// CQVVReader only forwards to a decoder object. None is part of this system:
// the factory leaves the decoder empty, so every reader it makes fails and
// such files do not import through it. A decoder attaches through
// QvvDecoder.
#pragma once

#include <cstdint>
#include <memory>

#include "formats/AudioInterfaces.h"
#include "platform/base/File.h"
#include "platform/media/VideoFrames.h"

// What a decoder reports of its stream; CQVVReader::GetInfo copies it into
// ReaderInfo field by field.
struct QvvStreamInfo {
  uint32_t validMask = 0;
  int32_t formatCode = 0;
  uint32_t flags = 0;
  uint32_t reserved = 0;
  int64_t lengthFrames = 0;
  WAVEFORMATEX pcmFormat{};
  char description[66] = {};
  int32_t bitrateKbps = 0;
};

// The decoder a CQVVReader forwards to. Deleting it releases it.
class QvvDecoder {
 public:
  virtual ~QvvDecoder() = default;
  virtual HRESULT Probe(const char* fileName) = 0;
  virtual HRESULT Open(const char* fileName, const ReaderOpenOptions* options, int reserved,
                       int zero) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT GetStreamInfo(QvvStreamInfo* info, unsigned flags) = 0;
  virtual HRESULT BeginRead(int64_t position) = 0;
  virtual HRESULT EndRead() = 0;
  virtual HRESULT Read(int64_t position, void* buffer, int byteCount, int word) = 0;
  virtual HRESULT GetSourceDetails(void* record) = 0;
};

class CQVVReader : public AudioReader2 {
 public:
  // mpegProperties: the four words read from an MPEG file (the fourth its
  // duration in 90 kHz ticks), or null for ".qvv". They are copied: the
  // factory's caller keeps them only for the call.
  CQVVReader(std::unique_ptr<QvvDecoder> decoder, const uint32_t* mpegProperties);
  ~CQVVReader() override;

  HRESULT Probe(const char* fileName) override;
  HRESULT Open(const char* fileName, const ReaderOpenOptions* options, int reserved,
               WorkSimpleCallback* progress) override;
  HRESULT Close() override;
  HRESULT GetInfo(ReaderInfo* info, unsigned flags) override;
  HRESULT BeginRead(int64_t startFrame) override;
  HRESULT EndRead() override;
  // *byteCount is handed to the decoder and left as it was.
  HRESULT Read(int64_t framePosition, void* buffer, int* byteCount, int reserved) override;
  HRESULT GetSourceDetails(void* record) override;

 private:
  std::unique_ptr<QvvDecoder> decoder_;
  bool hasMpegProperties_ = false;
  uint32_t mpegProperties_[4] = {};
  bool readingBegun_ = false;
};

// The factory's reader for kind 11: no decoder.
AudioReader2* CreateQVVReader(const uint32_t* mpegProperties);
// Registers CreateQVVReader for the video-audio files of CreateAudioReader.
void RegisterQvvReader();

// --- The ".qvv" container ---------------------------------------------------------
// A tree of chunks: an 8-character identifier and a 64-bit little-endian
// size of the data behind the header; "QVRIFF64" and "QVLIST64" carry an
// 8-character type too (24-byte headers, all others 16).

// The caller's record for the walker.
struct QvvChunkHeader {
  char id[8];
  uint64_t size;
  char type[8];       // for "QVRIFF64" and "QVLIST64"
  uint64_t position;  // of the header in the file; 0 in a fresh record
};
static_assert(sizeof(QvvChunkHeader) == 32);

// 16 or 24: the length of the header's own bytes.
int QvvChunkHeaderLength(const QvvChunkHeader& header);

// Reads the next header: without a parent the file's first; with a parent
// and a fresh header the parent's first child, else the child after
// `header`. 1 with the file standing right behind the header; 0 at the end
// of the parent's data and for every failed seek or read.
int ReadQvvChunkHeader(plat::File* file, QvvChunkHeader* header, const QvvChunkHeader* parent);

// --- Video pins ------------------------------------------------------------------

struct VideoRect {
  int32_t left, top, right, bottom;
};

// The picture size of the pin's connection into out's right and bottom
// (left and top untouched) and, when asked and known, its frames a second.
// E_POINTER for a null pin or out, else 0 (also without a connection).
HRESULT GetPinVideoFormat(const plat::VideoPin* pin, VideoRect* out, double* framesPerSecond);

// --- Packed pictures --------------------------------------------------------------

// The 40-byte picture header; the pixel rows follow it directly, bottom row
// first unless biHeight is negative, each row a multiple of 4 bytes.
struct DibInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(DibInfoHeader) == 40);

struct DIB {
  DibInfoHeader header;
  uint8_t* Pixels() { return reinterpret_cast<uint8_t*>(this) + header.biSize; }
};

// The bytes of one row.
int DibStride(int width, int bitsPerPixel);

// A cleared picture of the size and depth from the typed allocator: its
// block's byte count, or 0 (and *out null) without memory or for a size that
// cannot be.
int AllocDib(DIB** out, int width, int height, int bitsPerPixel, int memType);
int AllocDib31(DIB** out, int width, int height, int bitsPerPixel);
// Gives back a block AllocDib made; nothing for null.
void FreeDib(DIB* dib, int memType);
void FreeDib31(DIB* dib);

// --- JPEG frames --------------------------------------------------------------

// The caller's frame cache: its third word holds the current picture, owned
// by the cache and reused while the frame size stays.
struct VideoFrameCache {
  int32_t reserved[2] = {};
  DIB* picture = nullptr;
};

// Decodes a JPEG frame into the cache's 24-bit picture (rows from the top,
// blue, green, red): 1 with *out the picture, else 0 with *out untouched;
// the cached picture stays valid unless it was replaced.
// Frames wider or taller than kMaxVideoFrameSide are refused.
constexpr int kMaxVideoFrameSide = 8192;
int DecodeJpegFrame(VideoFrameCache* cache, const void* jpeg, int byteCount, DIB** out);
