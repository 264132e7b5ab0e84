#include "video/QuickTimeGlue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

double ExtendedToDouble(const unsigned char ext[10]) {
  const int exponent = (ext[0] & 0x7F) << 8 | ext[1];
  const uint32_t hi = be32(ext + 2), lo = be32(ext + 6);
  if (exponent == 0x7FFF || (exponent == 0 && hi == 0 && lo == 0)) return 0.0;
  const double value = std::ldexp(static_cast<double>(hi), exponent - 16414) +
                       std::ldexp(static_cast<double>(lo), exponent - 16446);
  return (ext[0] & 0x80) ? -value : value;
}

void DoubleToExtended(double value, unsigned char out[10]) {
  std::memset(out, 0, 10);
  if (value == 0.0) return;
  int sign = 0;
  if (value < 0) {
    sign = 0x8000;
    value = -value;
  }
  int e = 0;
  double fraction = std::frexp(value, &e);
  int exponent = 0;
  uint32_t hi = 0, lo = 0;
  if (e > 16384 || !(fraction < 1.0)) {
    exponent = sign | 0x7FFF;
  } else {
    exponent = e + 16382;
    if (exponent < 0) {  // denormalised
      fraction = std::ldexp(fraction, exponent);
      exponent = 0;
    }
    exponent |= sign;
    fraction = std::ldexp(fraction, 32);
    const double h = std::floor(fraction);
    hi = static_cast<uint32_t>(h);
    fraction = std::ldexp(fraction - h, 32);
    lo = static_cast<uint32_t>(std::floor(fraction));
  }
  out[0] = static_cast<unsigned char>(exponent >> 8);
  out[1] = static_cast<unsigned char>(exponent);
  for (int i = 0; i < 4; ++i) {
    out[2 + i] = static_cast<unsigned char>(hi >> (24 - 8 * i));
    out[6 + i] = static_cast<unsigned char>(lo >> (24 - 8 * i));
  }
}

int IsQuickTimeAvailable() { return 1; }
int EnsureQuickTime(int) { return 1; }

bool QuickTimeFile::openDataFork(const std::string& path) {
  return file_.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting);
}

void QuickTimeFile::close() {
  if (file_.isOpen()) file_.close();
}

bool QuickTimeFile::setPosition(int64_t position) {
  return position >= 0 && file_.seek(position, plat::SeekOrigin::Begin) == position;
}

int64_t QuickTimeFile::read(void* buffer, int64_t bytes) {
  if (bytes <= 0) return 0;
  return file_.read(buffer, static_cast<size_t>(bytes));
}

int64_t QuickTimeFile::size() { return file_.size(); }

int QuickTimeFile::parseAiffHeader(int64_t start, QtSoundDescription* out, int64_t* dataOffset) {
  if (!out || !file_.isOpen()) return -1;
  const int64_t fileSize = file_.size();
  uint8_t head[12];
  if (start < 0 || file_.readAt(head, 12, start) != 12) return -1;
  if (std::memcmp(head, "FORM", 4) != 0) return -1;
  const bool aifc = std::memcmp(head + 8, "AIFC", 4) == 0;
  if (!aifc && std::memcmp(head + 8, "AIFF", 4) != 0) return -1;
  // The walk ends at the form's end or the file's, whichever comes first.
  int64_t end = start + 8 + static_cast<int64_t>(be32(head + 4));
  if (end > fileSize) end = fileSize;

  bool haveComm = false, haveData = false;
  QtSoundDescription d;
  d.aifc = aifc;
  d.formStart = start;
  int64_t data = -1, dataEnd = -1;
  uint32_t compression = QtFourCC("NONE");
  int64_t at = start + 12;
  while (at + 8 <= end) {
    uint8_t ck[8];
    if (file_.readAt(ck, 8, at) != 8) break;
    const int64_t size = be32(ck + 4);
    const int64_t body = at + 8;
    if (std::memcmp(ck, "COMM", 4) == 0 && !haveComm) {
      uint8_t c[22] = {};
      const int want = aifc ? 22 : 18;
      if (size < want || file_.readAt(c, want, body) != want) return -1;
      d.channels = static_cast<int16_t>(be16(c));
      d.sampleCount = be32(c + 2);
      d.fileBits = static_cast<int16_t>(be16(c + 6));
      d.exactRate = ExtendedToDouble(c + 8);
      if (aifc) compression = be32(c + 18);
      haveComm = true;
    } else if (std::memcmp(ck, "SSND", 4) == 0 && !haveData) {
      uint8_t s[8];
      if (size < 8 || file_.readAt(s, 8, body) != 8) return -1;
      data = body + 8 + static_cast<int64_t>(be32(s));
      dataEnd = std::min(body + size, fileSize);
      haveData = true;
    }
    at = body + size + (size & 1);
  }
  if (!haveComm || !haveData || d.channels <= 0 || d.fileBits <= 0 || d.fileBits > 64 ||
      !(d.exactRate >= 1.0) || !std::isfinite(d.exactRate) || data > fileSize)
    return -1;
  if (compression == QtFourCC("NONE") || compression == QtFourCC("twos")) {
    d.compressionType = QtFourCC("twos");
    d.sampleSize = d.fileBits;
  } else if (compression == QtFourCC("sowt")) {
    d.compressionType = compression;
    d.sampleSize = d.fileBits;
  } else {
    d.compressionType = compression;
    d.sampleSize = 16;
  }
  const double fixed = std::floor(d.exactRate * 65536.0);
  d.sampleRate = fixed >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(fixed);
  d.dataBytes = std::max<int64_t>(dataEnd - data, 0);
  *out = d;
  if (dataOffset) *dataOffset = data;
  return 0;
}

int QuickTimeFile::parseAiffHeaderSearching(QtSoundDescription* out, int64_t* dataOffset) {
  if (parseAiffHeader(0, out, dataOffset) == 0) return 0;
  uint8_t head[512 + 3];
  const int64_t got = file_.readAt(head, sizeof head, 0);
  for (int64_t i = 1; i + 4 <= got && i < 512; ++i) {
    if (std::memcmp(head + i, "FORM", 4) == 0 && parseAiffHeader(i, out, dataOffset) == 0) return 0;
  }
  return -1;
}
