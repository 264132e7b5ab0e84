#include "formats/QvvReader.h"

#include <cstring>
#include <limits>

#include "core/Memory.h"

namespace {

bool idIs(const char* id, const char* want) { return std::memcmp(id, want, 8) == 0; }

uint64_t little64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// --- CQVVReader ---------------------------------------------------------------------

CQVVReader::CQVVReader(std::unique_ptr<QvvDecoder> decoder, const uint32_t* mpegProperties)
    : decoder_(std::move(decoder)) {
  if (mpegProperties) {
    hasMpegProperties_ = true;
    std::memcpy(mpegProperties_, mpegProperties, sizeof(mpegProperties_));
  }
}

CQVVReader::~CQVVReader() {
  Close();
  decoder_.reset();
}

HRESULT CQVVReader::Probe(const char* fileName) {
  if (!decoder_) return E_FAIL;
  decoder_->Open(fileName, nullptr, 0, 0);
  return decoder_->Probe(fileName);
}

HRESULT CQVVReader::Open(const char* fileName, const ReaderOpenOptions* options, int reserved,
                         WorkSimpleCallback*) {
  return decoder_ ? decoder_->Open(fileName, options, reserved, 0) : E_FAIL;
}

HRESULT CQVVReader::Close() { return decoder_ ? decoder_->Close() : E_FAIL; }

HRESULT CQVVReader::GetInfo(ReaderInfo* info, unsigned flags) {
  if (!info) return E_POINTER;
  std::memset(info, 0, sizeof(*info));
  if (!decoder_) return E_FAIL;
  QvvStreamInfo own;
  const HRESULT hr = decoder_->GetStreamInfo(&own, flags);
  info->validMask = own.validMask;
  info->formatCode = own.formatCode;
  info->flags = own.flags;
  info->reserved = own.reserved;
  info->lengthFrames = own.lengthFrames;
  info->pcmFormat = own.pcmFormat;
  std::memcpy(info->description, own.description, sizeof(info->description));
  info->bitrateKbps = own.bitrateKbps;
  if (info->lengthFrames == 0 && hasMpegProperties_ && mpegProperties_[3] != 0)
    info->lengthFrames = static_cast<int64_t>(info->pcmFormat.nSamplesPerSec) *
                         static_cast<int64_t>(mpegProperties_[3]) / 90000;
  info->validMask &= ~kReaderInfoDescription;
  info->description[0] = '\0';
  return hr;
}

HRESULT CQVVReader::BeginRead(int64_t startFrame) {
  return decoder_ ? decoder_->BeginRead(startFrame) : E_FAIL;
}

HRESULT CQVVReader::EndRead() { return decoder_ ? decoder_->EndRead() : E_FAIL; }

HRESULT CQVVReader::Read(int64_t framePosition, void* buffer, int* byteCount, int reserved) {
  if (!decoder_) return E_FAIL;
  if (!readingBegun_) {
    BeginRead(framePosition);
    readingBegun_ = true;
  }
  return decoder_->Read(framePosition, buffer, byteCount ? *byteCount : 0, reserved);
}

HRESULT CQVVReader::GetSourceDetails(void* record) {
  return decoder_ ? decoder_->GetSourceDetails(record) : E_NOTIMPL;
}

AudioReader2* CreateQVVReader(const uint32_t* mpegProperties) {
  return new CQVVReader(nullptr, mpegProperties);
}

void RegisterQvvReader() {
  RegisterAudioReaderFactory(ReaderClass::VideoAudio,
                             [](int, const uint32_t* props) { return CreateQVVReader(props); });
}

// --- Chunks ---------------------------------------------------------------------------

int QvvChunkHeaderLength(const QvvChunkHeader& header) {
  return idIs(header.id, "QVRIFF64") || idIs(header.id, "QVLIST64") ? 24 : 16;
}

int ReadQvvChunkHeader(plat::File* file, QvvChunkHeader* header, const QvvChunkHeader* parent) {
  if (!file || !header) return 0;
  uint64_t at = 0;
  if (parent) {
    // Sizes beyond what 64 bits can add up to end the walk, as the end of
    // the parent's data does.
    constexpr uint64_t kMax = ~uint64_t(0);
    if (parent->size > kMax - 24 - parent->position) return 0;
    const uint64_t parentEnd = parent->position + 24 + parent->size;
    if (header->position != 0) {
      const uint64_t length = static_cast<uint64_t>(QvvChunkHeaderLength(*header));
      if (header->position > kMax - length || header->size > kMax - length - header->position)
        return 0;
      const uint64_t next = header->position + length + header->size;
      if (next >= parentEnd) return 0;
      at = next;
    } else {
      at = parent->position + 24;
    }
  }
  if (at > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return 0;
  if (file->seek(static_cast<int64_t>(at)) < 0) return 0;
  unsigned char bytes[24];
  if (file->read(bytes, sizeof(bytes)) != static_cast<int64_t>(sizeof(bytes))) return 0;
  std::memcpy(header->id, bytes, 8);
  header->size = little64(bytes + 8);
  std::memcpy(header->type, bytes + 16, 8);
  header->position = at;
  const int length = QvvChunkHeaderLength(*header);
  if (file->seek(static_cast<int64_t>(at) + length) < 0) return 0;
  return 1;
}

// --- Video pins -----------------------------------------------------------------------

HRESULT GetPinVideoFormat(const plat::VideoPin* pin, VideoRect* out, double* framesPerSecond) {
  if (!pin || !out) return E_POINTER;
  if (!pin->connected || pin->formatType == plat::VideoFormatType::None || !pin->hasFormatBlock)
    return 0;
  if (framesPerSecond && pin->avgTimePerFrame != 0)
    *framesPerSecond = 1e7 / static_cast<double>(pin->avgTimePerFrame);
  out->right = pin->width;
  out->bottom = pin->height;
  return 0;
}

// --- Packed pictures ----------------------------------------------------------------

int DibStride(int width, int bitsPerPixel) {
  const int64_t bytes = static_cast<int64_t>(width) * bitsPerPixel / 8;
  return static_cast<int>((bytes + 3) & ~int64_t(3));
}

int AllocDib(DIB** out, int width, int height, int bitsPerPixel, int memType) {
  if (!out) return 0;
  *out = nullptr;
  if (width <= 0 || height <= 0 || bitsPerPixel <= 0 || bitsPerPixel > 32) return 0;
  const int64_t stride = ((static_cast<int64_t>(width) * bitsPerPixel / 8) + 3) & ~int64_t(3);
  const int64_t image = stride * height;
  const int64_t total = image + static_cast<int64_t>(sizeof(DibInfoHeader));
  if (total >= (int64_t(1) << 31)) return 0;
  auto* dib = static_cast<DIB*>(MyGlobalAllocMemPtr(static_cast<unsigned>(total), memType));
  if (!dib) return 0;
  std::memset(&dib->header, 0, sizeof(dib->header));
  dib->header.biSize = sizeof(DibInfoHeader);
  dib->header.biWidth = width;
  dib->header.biHeight = height;
  dib->header.biPlanes = 1;
  dib->header.biBitCount = static_cast<uint16_t>(bitsPerPixel);
  dib->header.biSizeImage = static_cast<uint32_t>(image);
  *out = dib;
  return static_cast<int>(total);
}

int AllocDib31(DIB** out, int width, int height, int bitsPerPixel) {
  return AllocDib(out, width, height, bitsPerPixel, 31);
}

void FreeDib(DIB* dib, int memType) {
  if (!dib) return;
  const DibInfoHeader& h = dib->header;
  const int64_t size = static_cast<int64_t>(DibStride(h.biWidth, h.biBitCount)) * h.biHeight +
                       static_cast<int64_t>(h.biClrUsed) * 4 + h.biSize;
  MyGlobalFreeMemPtr(dib, static_cast<unsigned>(size), memType);
}

void FreeDib31(DIB* dib) { FreeDib(dib, 31); }

// --- JPEG frames --------------------------------------------------------------

int DecodeJpegFrame(VideoFrameCache* cache, const void* jpeg, int byteCount, DIB** out) {
  if (!out || !cache || !jpeg || byteCount <= 0) return 0;
  int width = 0;
  int height = 0;
  if (!plat::ReadJpegSize(jpeg, static_cast<size_t>(byteCount), &width, &height)) return 0;
  // A few compressed bytes can declare any size: no video frame is wider or
  // taller than this, and the picture is made before the data is decoded.
  if (width > kMaxVideoFrameSide || height > kMaxVideoFrameSide) return 0;
  DIB* picture = cache->picture;
  if (!picture || picture->header.biWidth != width || picture->header.biHeight != height ||
      picture->header.biBitCount != 24) {
    FreeDib31(cache->picture);
    cache->picture = nullptr;
    if (!AllocDib31(&cache->picture, width, height, 24)) return 0;
    picture = cache->picture;
  }
  if (!plat::DecodeJpegBgr(jpeg, static_cast<size_t>(byteCount), picture->Pixels(), width, height,
                           DibStride(width, 24)))
    return 0;
  *out = picture;
  return 1;
}
