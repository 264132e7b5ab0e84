#include "project/ProjectFileFormat.h"

#include <algorithm>
#include <cstring>

#include "platform/base/TextEncoding.h"

void PutF32(uint8_t* b, size_t at, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  PutLE32(b + at, u);
}
void PutF64(uint8_t* b, size_t at, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  PutLE64(b + at, u);
}
float GetF32(const uint8_t* b, size_t at) {
  const uint32_t u = GetLE32(b + at);
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}
double GetF64(const uint8_t* b, size_t at) {
  const uint64_t u = GetLE64(b + at);
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}

void PutText(uint8_t* b, size_t at, size_t size, std::string_view utf8) {
  std::memset(b + at, 0, size);
  if (size == 0) return;
  const std::string bytes = plat::utf8ToCp1252(utf8);
  const size_t n = std::min(bytes.size(), size - 1);
  std::memcpy(b + at, bytes.data(), n);
}

std::string GetText(const uint8_t* b, size_t at, size_t size) {
  const auto* p = reinterpret_cast<const char*>(b + at);
  size_t n = 0;
  while (n < size && p[n]) ++n;
  return plat::cp1252ToUtf8(std::string_view(p, n));
}

int32_t LegacyPosition(int64_t value) {
  // A negative value below the 32-bit range keeps its low word.
  if (value <= kLegacyPositionLimit) return static_cast<int32_t>(static_cast<uint32_t>(value));
  return static_cast<int32_t>(kLegacyPositionLimit);
}

ProjectFileWriteHooks& projectFileWriteHooks() {
  static ProjectFileWriteHooks hooks;
  return hooks;
}

// --- ProjectFileOut ---------------------------------------------------------------

namespace {
constexpr size_t kBlockBytes = 1 << 16;
}

ProjectFileOut::ProjectFileOut(plat::File& file) : file_(file), base_(file.position()) {
  buffer_.reserve(kBlockBytes);
}

ProjectFileOut::~ProjectFileOut() { flush(); }

bool ProjectFileOut::flush() {
  if (buffer_.empty()) return ok_;
  if (ok_ &&
      file_.writeAt(buffer_.data(), buffer_.size(), base_) != static_cast<int64_t>(buffer_.size()))
    ok_ = false;
  base_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
  return ok_;
}

bool ProjectFileOut::raw(const void* bytes, size_t n) {
  if (!ok_) return false;
  if (n == 0) return true;
  const int64_t limit = projectFileWriteHooks().failAfterBytes;
  size_t allowed = n;
  if (limit >= 0 && written_ + static_cast<int64_t>(n) > limit)
    allowed = limit > written_ ? static_cast<size_t>(limit - written_) : 0;
  const auto* p = static_cast<const uint8_t*>(bytes);
  buffer_.insert(buffer_.end(), p, p + allowed);
  written_ += static_cast<int64_t>(allowed);
  if (buffer_.size() >= kBlockBytes && !flush()) return false;
  if (allowed != n) {
    flush();
    ok_ = false;
  }
  return ok_;
}

bool ProjectFileOut::beginChunk(FOURCC id) {
  uint8_t header[8] = {};
  PutLE32(header, id);
  if (!raw(header, 8)) return false;
  open_.push_back(position());
  return true;
}

bool ProjectFileOut::beginList(FOURCC id, FOURCC type) {
  uint8_t header[12] = {};
  PutLE32(header, id);
  PutLE32(header + 8, type);
  if (!raw(header, 12)) return false;
  open_.push_back(position() - 4);  // the type counts in the size
  return true;
}

bool ProjectFileOut::end() {
  if (!ok_ || open_.empty()) return ok_ = false;
  const int64_t start = open_.back();
  open_.pop_back();
  const int64_t size = position() - start;
  if (size < 0 || size > 0xFFFFFFFFll) return ok_ = false;
  uint8_t bytes[4];
  PutLE32(bytes, static_cast<uint32_t>(size));
  const int64_t at = start - 4;
  if (at >= base_) {
    std::memcpy(buffer_.data() + (at - base_), bytes, 4);
  } else if (file_.writeAt(bytes, 4, at) != 4) {
    return ok_ = false;
  }
  if (size & 1) {
    const uint8_t pad = 0;
    return raw(&pad, 1);
  }
  return true;
}

bool ProjectFileOut::put(const void* bytes, size_t n) { return raw(bytes, n); }

bool ProjectFileOut::chunk(FOURCC id, const void* bytes, size_t n) {
  return beginChunk(id) && put(bytes, n) && end();
}

// --- ProjectFileIn ----------------------------------------------------------------

ProjectFileIn::ProjectFileIn(plat::File& file) : file_(file), size_(file.size()) {}

bool ProjectFileIn::readAt(void* buffer, size_t bytes, int64_t position) {
  if (position < 0 || static_cast<int64_t>(bytes) > size_ - position) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  const int64_t windowEnd = windowStart_ + static_cast<int64_t>(window_.size());
  if (position >= windowStart_ && position + static_cast<int64_t>(bytes) <= windowEnd) {
    std::memcpy(out, window_.data() + (position - windowStart_), bytes);
    return true;
  }
  if (bytes >= kBlockBytes)
    return file_.readAt(out, bytes, position) == static_cast<int64_t>(bytes);
  const int64_t load = std::min<int64_t>(kBlockBytes, size_ - position);
  window_.resize(static_cast<size_t>(load));
  windowStart_ = position;
  if (file_.readAt(window_.data(), window_.size(), position) != load) {
    window_.clear();
    return false;
  }
  std::memcpy(out, window_.data(), bytes);
  return true;
}

ChunkStep ProjectFileIn::next(int64_t* cursor, int64_t end, ProjectChunk* out) {
  if (end > size_) end = size_;
  const int64_t pos = *cursor;
  // A lone pad byte or a few bytes of slack at the end of a list end it.
  if (pos + 8 > end) return ChunkStep::End;
  uint8_t header[12];
  if (!readAt(header, 8, pos)) return ChunkStep::Damaged;
  ProjectChunk c;
  c.id = GetLE32(header);
  c.size = GetLE32(header + 4);
  c.data = pos + 8;
  c.end = c.data + c.size;
  if (c.end > end) return ChunkStep::Damaged;
  if (c.id == kFccList || c.id == kFccRiff) {
    if (c.size < 4 || !readAt(header + 8, 4, pos + 8)) return ChunkStep::Damaged;
    c.type = GetLE32(header + 8);
    c.data += 4;
  }
  // The pad byte may be missing at the very end of the enclosing chunk.
  *cursor = c.end + (c.size & 1);
  if (*cursor > end) *cursor = end;
  *out = c;
  return ChunkStep::Chunk;
}

bool ProjectFileIn::form(ProjectChunk* out) {
  uint8_t header[12];
  if (!readAt(header, 12, 0)) return false;
  if (GetLE32(header) != kFccRiff || GetLE32(header + 8) != kFccKprx) return false;
  ProjectChunk c;
  c.id = kFccRiff;
  c.type = kFccKprx;
  c.size = GetLE32(header + 4);
  c.data = 12;
  // A truncated file is walked up to the chunk that the cut damaged.
  c.end = std::min<int64_t>(8 + static_cast<int64_t>(c.size), size_);
  if (c.end < 12) c.end = 12;
  *out = c;
  return true;
}

bool ProjectFileIn::readFixed(const ProjectChunk& chunk, void* buffer, size_t bytes) {
  const int64_t available = chunk.end - chunk.data;
  const size_t n = available < static_cast<int64_t>(bytes) ? static_cast<size_t>(available) : bytes;
  if (n == 0) return true;
  return readAt(buffer, n, chunk.data);
}

// --- Headers ----------------------------------------------------------------------

void PackKindHeader(const VipHeader& h, uint8_t out[kSvipBytes]) {
  std::memset(out, 0, kSvipBytes);
  PutI64(out, 0, h.length);
  PutI32(out, 8, h.tracks);
  PutI32(out, 12, h.templateIndex);
  PutI32(out, 16, h.sampleRate);
  PutI32(out, 20, h.formatMark);
  PutText(out, 76, kPathBytes, h.path);
  PutI32(out, 432, 5);
}

void PackVipHeader(const VipHeader& h, uint8_t out[kSvipBytes]) {
  PackKindHeader(h, out);
  for (int i = 0; i < 4; ++i) PutI32(out, 24 + 4 * i, h.rect[i]);
  for (int d = 0; d < 3; ++d) {
    PutI32(out, 40 + 4 * d, h.visibleStart[d]);
    PutI32(out, 52 + 4 * d, h.visibleEnd[d]);
    PutI64(out, 336 + 8 * d, h.visibleFrom[d]);
    PutI64(out, 360 + 8 * d, h.visibleTo[d]);
  }
  PutI32(out, 64, LegacyPosition(h.rangeLeft));
  PutI32(out, 68, LegacyPosition(h.rangeRight));
  PutI32(out, 72, h.showState);
  PutI32(out, 384, kProjectFileVersion);
  PutI32(out, 388, h.flags);
  PutI32(out, 392, h.masterPosition);
  PutI64(out, 400, h.rangeLeft);
  PutI64(out, 408, h.rangeRight);
  PutI64(out, 416, h.second[0]);
  PutI64(out, 424, h.second[1]);
}

VipHeader UnpackVipHeader(const uint8_t b[kSvipBytes]) {
  VipHeader h;
  h.length = GetI64(b, 0);
  h.tracks = GetI32(b, 8);
  h.templateIndex = GetI32(b, 12);
  h.sampleRate = GetI32(b, 16);
  h.formatMark = GetI32(b, 20);
  for (int i = 0; i < 4; ++i) h.rect[i] = GetI32(b, 24 + 4 * i);
  for (int d = 0; d < 3; ++d) {
    h.visibleStart[d] = GetI32(b, 40 + 4 * d);
    h.visibleEnd[d] = GetI32(b, 52 + 4 * d);
    h.visibleFrom[d] = GetI64(b, 336 + 8 * d);
    h.visibleTo[d] = GetI64(b, 360 + 8 * d);
  }
  h.legacyRangeLeft = GetI32(b, 64);
  h.legacyRangeRight = GetI32(b, 68);
  h.showState = GetI32(b, 72);
  h.path = GetText(b, 76, kPathBytes);
  h.version = GetI32(b, 384);
  h.flags = GetI32(b, 388);
  h.masterPosition = GetI32(b, 392);
  h.rangeLeft = FullOrLegacy(GetI64(b, 400), h.legacyRangeLeft);
  h.rangeRight = FullOrLegacy(GetI64(b, 408), h.legacyRangeRight);
  h.second[0] = GetI64(b, 416);
  h.second[1] = GetI64(b, 424);
  return h;
}

void PackWaveHeader(const WaveHeader824& h, uint8_t out[kWaveHeaderBytes]) {
  std::memset(out, 0, kWaveHeaderBytes);
  PutI64(out, 0, h.length);
  PutI32(out, 8, h.channels);
  PutI32(out, 12, h.bits == 32 ? 24 : h.bits);
  PutI32(out, 16, h.sampleBytes);
  PutI32(out, 24, h.sampleRate);
  PutU32(out, 28, h.flags);
  PutI32(out, 32, h.bits);
  PutText(out, 40, kPathBytes, h.path);
  PutI32(out, 820, kWaveHeaderFormatMark);
}

WaveHeader824 UnpackWaveHeader(const uint8_t b[kWaveHeaderBytes]) {
  WaveHeader824 h;
  h.length = GetI64(b, 0);
  h.channels = GetI32(b, 8);
  h.legacyBits = GetI32(b, 12);
  h.sampleBytes = GetI32(b, 16);
  h.sampleRate = GetI32(b, 24);
  h.flags = GetU32(b, 28);
  h.bits = GetI32(b, 32);
  h.path = GetText(b, 40, kPathBytes);
  h.formatMark = GetI32(b, 820);
  return h;
}
