#include "MIDI/SmfChunks.h"

#include <cstring>

namespace {

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The body of the "data" chunk of a RIFF "RMID" file, or false.
bool unwrapRiff(const SmfReadAt& readAt, int64_t fileSize, uint32_t* start, uint32_t* end) {
  uint8_t head[12];
  if (readAt(head, 12, 0) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "RMID", 4) != 0)
    return false;
  int64_t riffEnd = 8 + int64_t(le32(head + 4));
  if (riffEnd > fileSize) riffEnd = fileSize;
  int64_t pos = 12;
  while (pos + 8 <= riffEnd) {
    uint8_t ck[8];
    if (readAt(ck, 8, pos) != 8) return false;
    const int64_t body = pos + 8;
    int64_t bodyEnd = body + int64_t(le32(ck + 4));
    if (bodyEnd > riffEnd) bodyEnd = riffEnd;
    if (std::memcmp(ck, "data", 4) == 0) {
      *start = uint32_t(body);
      *end = uint32_t(bodyEnd);
      return true;
    }
    pos = bodyEnd + ((bodyEnd - body) & 1);  // chunks are padded to even sizes
  }
  return false;
}

}  // namespace

bool SmfLocateChunks(const SmfReadAt& readAt, int64_t fileSize, SmfLayout* layout) {
  *layout = SmfLayout{};
  if (fileSize > int64_t(UINT32_MAX)) fileSize = UINT32_MAX;
  uint32_t start = 0;
  uint32_t end = uint32_t(fileSize);
  uint8_t tag[4];
  if (readAt(tag, 4, 0) == 4 && std::memcmp(tag, "RIFF", 4) == 0 &&
      !unwrapRiff(readAt, fileSize, &start, &end))
    return false;
  layout->dataEnd = end;
  uint8_t ck[8];
  if (uint64_t(start) + 8 > end || readAt(ck, 8, start) != 8 || std::memcmp(ck, "MThd", 4) != 0)
    return false;
  const uint32_t headerLength = be32(ck + 4);
  const uint32_t headerPos = start + 8;
  if (headerLength < 6 || uint64_t(headerPos) + headerLength > end) return false;
  uint8_t h[6];
  if (readAt(h, 6, headerPos) != 6) return false;
  layout->format = uint16_t(h[0] << 8 | h[1]);
  layout->trackCount = uint16_t(h[2] << 8 | h[3]);
  layout->divisionWord = uint16_t(h[4] << 8 | h[5]);
  layout->header = {headerPos, headerLength};
  uint64_t pos = uint64_t(headerPos) + headerLength;
  while (layout->tracks.size() < layout->trackCount && pos + 8 <= end) {
    if (readAt(ck, 8, int64_t(pos)) != 8) break;
    const uint64_t body = pos + 8;
    uint64_t bodyEnd = body + be32(ck + 4);
    if (bodyEnd > end) bodyEnd = end;
    if (std::memcmp(ck, "MTrk", 4) == 0)
      layout->tracks.push_back({uint32_t(body), uint32_t(bodyEnd - body)});
    pos = bodyEnd;
  }
  return true;
}

int SmfDivisionFromWord(uint16_t word) {
  if (!(word & 0x8000)) return word;
  const int rate = int8_t(word >> 8);
  const int ticksPerFrame = word & 0xFF;
  int frameMicroseconds = 0;
  switch (rate) {
    case -24: frameMicroseconds = 41667; break;
    case -25: frameMicroseconds = 40000; break;
    case -29: frameMicroseconds = 33367; break;
    case -30: frameMicroseconds = 33333; break;
    default: return -1;
  }
  return int(int64_t(ticksPerFrame) * 500000 / frameMicroseconds);
}
