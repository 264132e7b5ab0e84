#include "MIDI/SmfStream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "MIDI/Midi1.h"
#include "MIDI/SmfChunks.h"
#include "platform/base/File.h"

namespace {

constexpr uint32_t kOutBufferBytes = 65536;
constexpr uint32_t kMaxVarLen = 0x0FFFFFFF;

char* copyString(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (p) std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

void freeTracks(SmfFile* f) {
  if (!f->tracks) return;
  for (uint32_t i = 0; i < f->trackCount; ++i) {
    std::free(f->tracks[i].buffer);
    std::free(f->tracks[i].metaPositions);
    std::free(f->tracks[i].metaTimes);
  }
  std::free(f->tracks);
  f->tracks = nullptr;
}

void freeFile(SmfFile* f) {
  if (!f) return;
  freeTracks(f);
  std::free(f->textBuffer);
  std::free(f->pendingBuffer);
  std::free(f->outBuffer);
  std::free(f->targetPath);
  std::free(f->tempPath);
  delete f->file;
  std::free(f);
}

bool locate(SmfFile* f, SmfLayout* layout) {
  plat::File* file = f->file;
  const int64_t size = file->size();
  return SmfLocateChunks(
      [file](void* b, size_t n, int64_t pos) { return file->readAt(b, n, pos); }, size, layout);
}

// --- Buffered reading -------------------------------------------------------------

SmfTrackState& current(SmfFile* f) { return f->tracks[f->currentTrack]; }

void refill(SmfFile* f, SmfTrackState& t) {
  t.bufferOffset = 0;
  t.buffered = 0;
  if (t.position >= t.chunkEnd) return;
  const uint32_t want = std::min<uint32_t>(t.bufferSize, t.chunkEnd - t.position);
  const int64_t got = f->file->readAt(t.buffer, want, t.position);
  if (got > 0) t.buffered = uint32_t(got);
}

// The next byte of the track; 0 and the end flag at the end of its data.
uint8_t readByte(SmfFile* f, SmfTrackState& t) {
  if (t.buffered == 0) {
    refill(f, t);
    if (t.buffered == 0) {
      t.endFlag = 1;
      return 0;
    }
  }
  const uint8_t b = t.buffer[t.bufferOffset++];
  --t.buffered;
  ++t.position;
  f->filePosition = t.position;
  return b;
}

// Moves the track's reader to a file position inside its chunk.
void seekTrack(SmfFile* f, SmfTrackState& t, uint32_t position) {
  const uint32_t bufferStart = t.position - t.bufferOffset;
  const uint32_t bufferEnd = t.position + t.buffered;
  if (position >= bufferStart && position <= bufferEnd) {
    t.bufferOffset = position - bufferStart;
    t.buffered = bufferEnd - position;
    t.position = position;
  } else {
    t.position = position;
    t.bufferOffset = 0;
    t.buffered = 0;
  }
  f->filePosition = position;
}

void skipBytes(SmfFile* f, SmfTrackState& t, uint64_t n) {
  const uint64_t left = t.position < t.chunkEnd ? t.chunkEnd - t.position : 0;
  if (n > left) {
    seekTrack(f, t, t.chunkEnd);
    t.endFlag = 1;
    return;
  }
  seekTrack(f, t, uint32_t(t.position + n));
}

uint32_t bytesLeft(const SmfTrackState& t) {
  return t.position < t.chunkEnd ? t.chunkEnd - t.position : 0;
}

uint32_t readVarLen(SmfFile* f, SmfTrackState& t) {
  uint64_t value = 0;
  for (;;) {
    const uint8_t b = readByte(f, t);
    if (t.endFlag) return 0;
    value = (value << 7) | (b & 0x7F);
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
    if (!(b & 0x80)) break;
  }
  return uint32_t(value);
}

// Reads n bytes of the track into `out` (null: skipped).
void readBytes(SmfFile* f, SmfTrackState& t, uint8_t* out, uint32_t n) {
  if (!out) {
    skipBytes(f, t, n);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) out[i] = readByte(f, t);
}

// 0: an event; 1: the end of the track.
int readEvent(SmfFile* f, SmfEvent* e, SysExList* sysEx) {
  SmfTrackState& t = current(f);
  *e = SmfEvent{};
  if (t.endFlag) return 1;
  if (t.flags & 1) {
    e->delta = t.carriedDelta;
    t.carriedDelta = 0;
    e->status = 0xF0;
  } else {
    for (;;) {
      const uint32_t delta = readVarLen(f, t);
      e->delta = int32_t(std::min<uint64_t>(uint64_t(delta) + uint32_t(t.carriedDelta), INT32_MAX));
      const uint8_t first = readByte(f, t);
      if (t.endFlag) return 1;
      if (first == 0xFF) {
        const uint8_t type = readByte(f, t);
        const uint32_t length = readVarLen(f, t);
        if (t.endFlag) return 1;
        if (type == 0x2F) {
          t.endFlag = 1;
          return 1;
        }
        t.carriedDelta = e->delta;
        skipBytes(f, t, length);
        if (t.endFlag) return 1;
        continue;
      }
      t.carriedDelta = 0;
      if (first == 0xF0 || first == 0xF7) {
        uint32_t length = readVarLen(f, t);
        if (t.endFlag) return 1;
        // A length from the file never passes the bytes its chunk holds.
        length = std::min(length, bytesLeft(t));
        t.flags |= 1;
        e->status = first;
        t.sysExRemainder = length + 1;
        const uint32_t n = std::min<uint32_t>(t.sysExRemainder, kSmfSysExBlockBytes);
        const int32_t id = ++f->sysExBlockCounter;
        e->data1 = uint8_t(id);
        e->data2 = uint8_t(id >> 8);
        e->data3 = uint8_t(id >> 16);
        SysExEntry* entry = sysEx ? AddSysEx(sysEx, int32_t(n), id, 0) : nullptr;
        if (entry) {
          entry->data[0] = first;
          readBytes(f, t, entry->data + 1, n - 1);
        } else {
          readBytes(f, t, nullptr, n - 1);
        }
        goto afterSysEx;
      }
      if (first & 0x80) {
        t.runningStatus = first;
        e->status = first;
        const int n = SmfDataBytes(first);
        if (n >= 1) e->data1 = readByte(f, t);
        if (n >= 2) e->data2 = readByte(f, t);
      } else {
        e->status = t.runningStatus;
        e->data1 = first;
        if (SmfDataBytes(t.runningStatus) != 1) e->data2 = readByte(f, t);
      }
      e->data3 = 0;
      return 0;
    }
  }
  {
    // A further block of a SysEx message.
    const uint32_t n = std::min<uint32_t>(t.sysExRemainder, kSmfSysExBlockBytes);
    const int32_t id = ++f->sysExBlockCounter;
    e->data1 = uint8_t(id);
    e->data2 = uint8_t(id >> 8);
    e->data3 = uint8_t(id >> 16);
    SysExEntry* entry = sysEx ? AddSysEx(sysEx, int32_t(n), id, 0) : nullptr;
    readBytes(f, t, entry ? entry->data : nullptr, n);
  }
afterSysEx:
  if (t.sysExRemainder > kSmfSysExBlockBytes) {
    t.sysExRemainder -= kSmfSysExBlockBytes;
  } else {
    t.sysExRemainder = 0;
    t.flags &= ~1u;
  }
  return 0;
}

void resetTrack(SmfTrackState& t, uint32_t position, uint32_t length) {
  t.position = position;
  t.chunkLength = length;
  t.chunkEnd = position + length;
  t.bufferOffset = 0;
  t.buffered = 0;
  t.endFlag = 0;
  t.flags = 0;
  t.carriedDelta = 0;
  t.runningStatus = 0;
  t.scanRunningStatus = 0;
  t.sysExRemainder = 0;
  for (int i = 0; i < kSmfMetaTypes && t.metaPositions; ++i) {
    t.metaPositions[i] = int32_t(position);
    t.metaTimes[i] = 0;
  }
}

// --- Writing --------------------------------------------------------------------------

bool flushOut(SmfFile* f) {
  if (f->outBytes == 0) return true;
  if (!f->writeFailed &&
      f->file->writeAt(f->outBuffer, f->outBytes, f->writePosition) != int64_t(f->outBytes))
    f->writeFailed = 1;
  f->writePosition += f->outBytes;
  f->outBytes = 0;
  return !f->writeFailed;
}

void put(SmfFile* f, const void* data, uint32_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    if (f->outBytes == kOutBufferBytes) flushOut(f);
    const uint32_t take = std::min(n, kOutBufferBytes - f->outBytes);
    std::memcpy(f->outBuffer + f->outBytes, p, take);
    f->outBytes += take;
    p += take;
    n -= take;
  }
}

void putByte(SmfFile* f, uint8_t b) { put(f, &b, 1); }

uint32_t endPosition(const SmfFile* f) { return f->writePosition + f->outBytes; }

int writeVarLen(SmfFile* f, uint32_t value) {
  if (value > kMaxVarLen) value = kMaxVarLen;
  uint8_t bytes[4];
  int n = 0;
  bytes[n++] = uint8_t(value & 0x7F);
  while ((value >>= 7) != 0) bytes[n++] = uint8_t(0x80 | (value & 0x7F));
  for (int i = n - 1; i >= 0; --i) putByte(f, bytes[i]);
  return n;
}

void writeAtPosition(SmfFile* f, uint32_t position, const uint8_t* data, uint32_t n) {
  if (position >= f->writePosition) {
    const uint32_t offset = position - f->writePosition;
    if (offset + n <= f->outBytes) {
      std::memcpy(f->outBuffer + offset, data, n);
      return;
    }
    flushOut(f);
  }
  if (!f->writeFailed && f->file->writeAt(data, n, position) != int64_t(n)) f->writeFailed = 1;
}

void writeChunkHeader(SmfFile* f, uint32_t position, const char* tag, uint32_t length) {
  uint8_t h[8];
  std::memcpy(h, tag, 4);
  h[4] = uint8_t(length >> 24);
  h[5] = uint8_t(length >> 16);
  h[6] = uint8_t(length >> 8);
  h[7] = uint8_t(length);
  writeAtPosition(f, position, h, 8);
}

void writeHeader(SmfFile* f) {
  uint8_t h[14] = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  h[8] = uint8_t(f->format >> 8);
  h[9] = uint8_t(f->format);
  h[10] = uint8_t(f->trackCount >> 8);
  h[11] = uint8_t(f->trackCount);
  h[12] = uint8_t(f->division >> 8);
  h[13] = uint8_t(f->division);
  if (endPosition(f) == 0)
    put(f, h, 14);
  else
    writeAtPosition(f, 0, h, 14);
}

void endChunk(SmfFile* f) {
  const uint8_t eot[4] = {0, 0xFF, 0x2F, 0};
  put(f, eot, 4);
  f->chunkByteCount += 4;
  writeChunkHeader(f, f->chunkStart, "MTrk", uint32_t(f->chunkByteCount));
}

void selectWriteTrack(SmfFile* f, int track) {
  if (track == f->currentTrack) return;
  if (f->currentTrack >= 0) {
    endChunk(f);
    f->format = 1;
  }
  f->currentTrack = track;
  f->chunkStart = endPosition(f);
  const uint8_t h[8] = {'M', 'T', 'r', 'k', 0, 0, 0, 0};
  put(f, h, 8);
  f->runningStatus = 0;
  f->chunkByteCount = 0;
  ++f->trackCount;
}

uint32_t clampDelta(int32_t delta) { return delta < 0 ? 0u : uint32_t(delta); }

int writeSysExBlock(SmfFile* f, const SmfEvent& e, SysExList* sysEx) {
  const int32_t id = int32_t(e.data1 | e.data2 << 8 | e.data3 << 16);
  SysExEntry* entry = sysEx ? FindSysEx(sysEx, id) : nullptr;
  int bytes = 0;
  if (!entry || !entry->data || entry->length <= 0) {
    f->runningStatus = 0;
    return 0;
  }
  const uint8_t* data = entry->data;
  int32_t length = entry->length;
  if (f->pendingSysExBytes == 0) {
    bytes += writeVarLen(f, clampDelta(e.delta));
    if (data[0] == 0xF0 || data[0] == 0xF7) {
      putByte(f, data[0]);
      ++data;
      --length;
    } else {
      putByte(f, 0xF7);
    }
    ++bytes;
  }
  const bool continued = entry->length == kSmfSysExBlockBytes &&
                         entry->data[entry->length - 1] != 0xF7;
  if (continued) {
    const int32_t need = f->pendingSysExBytes + length;
    if (need > f->pendingBufferSize) {
      const int32_t size = f->pendingBufferSize + kSmfSysExBlockBytes;
      auto* grown = static_cast<uint8_t*>(std::realloc(f->pendingBuffer, size_t(size)));
      if (!grown) {
        // The message cannot be completed: what is pending is written now as
        // a message of its own, so the chunk's count stays true.
        bytes += writeVarLen(f, uint32_t(f->pendingSysExBytes));
        put(f, f->pendingBuffer, uint32_t(f->pendingSysExBytes));
        bytes += f->pendingSysExBytes;
        f->pendingSysExBytes = 0;
        f->runningStatus = 0;
        return bytes;
      }
      f->pendingBuffer = grown;
      f->pendingBufferSize = size;
    }
    std::memcpy(f->pendingBuffer + f->pendingSysExBytes, data, size_t(length));
    f->pendingSysExBytes += length;
    f->runningStatus = 0;
    return bytes;
  }
  bytes += writeVarLen(f, uint32_t(f->pendingSysExBytes + length));
  put(f, f->pendingBuffer, uint32_t(f->pendingSysExBytes));
  put(f, data, uint32_t(length));
  bytes += f->pendingSysExBytes + length;
  f->pendingSysExBytes = 0;
  std::free(f->pendingBuffer);
  f->pendingBuffer = nullptr;
  f->pendingBufferSize = 0;
  f->runningStatus = 0;
  return bytes;
}

int writeEvent(SmfFile* f, const SmfEvent& e, SysExList* sysEx) {
  if (e.status == 0xF0 || e.status == 0xF7) return writeSysExBlock(f, e, sysEx);
  int bytes = writeVarLen(f, clampDelta(e.delta));
  if (e.status == 0) {
    const uint8_t tempo[6] = {0xFF, 0x51, 0x03, e.data1, e.data2, e.data3};
    put(f, tempo, 6);
    return bytes + 6;
  }
  if (e.status != f->runningStatus) {
    putByte(f, e.status);
    ++bytes;
    // Only channel messages run on; a system message ends the running status.
    f->runningStatus = e.status < 0xF0 ? e.status : 0;
  }
  const int n = SmfDataBytes(e.status);
  if (n >= 1) {
    putByte(f, e.data1 & 0x7F);
    ++bytes;
  }
  if (n >= 2) {
    putByte(f, e.data2 & 0x7F);
    ++bytes;
  }
  return bytes;
}

int metaDataLength(int type, const void* data) {
  if (type & 0x80) return 0;
  switch (type) {
    case 0x00:
    case 0x59: return 2;
    case 0x20: return 1;
    case 0x51: return 3;
    case 0x54: return 5;
    case 0x58: return 4;
    case 0x7F: return data ? int(std::strlen(static_cast<const char*>(data))) : 0;
    default: break;
  }
  if (type >= 0x01 && type <= 0x07) return data ? int(std::strlen(static_cast<const char*>(data))) : 0;
  return 0;
}

// --- Tempo table of the file summary -------------------------------------------------------

struct TempoEntry {
  int64_t tick;
  double bpm;
  double secondsPerTick;
  double seconds;
};

double ticksToSeconds(int64_t tick, const std::vector<TempoEntry>& table, size_t* cursor) {
  size_t i = cursor ? *cursor : 0;
  while (i < table.size() && table[i].tick < tick) ++i;
  if (cursor) *cursor = i;
  if (i > 0) {
    const TempoEntry& e = table[i - 1];
    return double(tick - e.tick) * e.secondsPerTick + e.seconds;
  }
  return double(tick) * table[0].secondsPerTick;
}

}  // namespace

int SmfDataBytes(uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xC0) return 2;
  if (status < 0xE0) return 1;
  if (status < 0xF0) return 2;
  if (status == 0xF1 || status == 0xF3) return 1;
  if (status == 0xF2) return 2;
  return 0;
}

int SmfRewindTracks(SmfFile* f) {
  if (!f) return 0;
  if (f->mode != 'r') return 1;
  SmfLayout layout;
  if (!locate(f, &layout)) {
    for (uint32_t i = 0; i < f->trackCount; ++i) resetTrack(f->tracks[i], 0, 0);
  } else {
    for (uint32_t i = 0; i < f->trackCount; ++i) {
      // A track the header promises but the file lacks is empty.
      const SmfChunkSpan span = i < layout.tracks.size() ? layout.tracks[i] : SmfChunkSpan{0, 0};
      resetTrack(f->tracks[i], span.position, span.length);
      if (span.length == 0) f->tracks[i].endFlag = 1;
    }
  }
  f->currentTrack = 0;
  f->filePosition = f->trackCount ? f->tracks[0].position : 0;
  return 0;
}

int SmfOpen(SmfFile** out, const char* path, int* format, char mode) {
  if (!out) return -1;
  *out = nullptr;
  if (!path || (mode != 'r' && mode != 'w')) return -1;
  auto* f = static_cast<SmfFile*>(std::calloc(1, sizeof(SmfFile)));
  if (!f) return -1;
  f->mode = mode;
  f->file = new (std::nothrow) plat::File;
  if (!f->file) {
    freeFile(f);
    return -1;
  }
  if (mode == 'w') {
    const std::string target = path;
    const std::string temp = target + ".corvadyne-tmp";
    f->targetPath = copyString(target);
    f->tempPath = copyString(temp);
    f->outBuffer = static_cast<uint8_t*>(std::malloc(kOutBufferBytes));
    if (!f->targetPath || !f->tempPath || !f->outBuffer ||
        !f->file->open(temp, plat::FileAccess::Write, plat::FileDisposition::CreateAlways)) {
      freeFile(f);
      return -1;
    }
    f->format = format ? *format : 0;
    f->division = 480;
    f->currentTrack = -1;
    writeHeader(f);
    *out = f;
    return 0;
  }
  if (!f->file->open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) {
    freeFile(f);
    return -1;
  }
  SmfLayout layout;
  if (!locate(f, &layout)) {
    freeFile(f);
    return -1;
  }
  const int division = SmfDivisionFromWord(layout.divisionWord);
  if (division < 0) {
    freeFile(f);
    return -1;
  }
  f->format = layout.format == 2 ? 1 : layout.format;
  f->division = uint32_t(division);
  f->trackCount = layout.trackCount;
  f->dataEnd = layout.dataEnd;
  if (f->trackCount) {
    f->tracks = static_cast<SmfTrackState*>(std::calloc(f->trackCount, sizeof(SmfTrackState)));
    if (!f->tracks) {
      freeFile(f);
      return -1;
    }
    // Only the tracks the file holds get a buffer (no larger than their
    // chunk) and meta positions; the header's count alone allocates no more
    // than the track records, and a track the file lacks stays empty.
    for (uint32_t i = 0; i < f->trackCount && i < layout.tracks.size(); ++i) {
      SmfTrackState& t = f->tracks[i];
      t.bufferSize = std::clamp<uint32_t>(layout.tracks[i].length, 1, kSmfTrackBufferBytes);
      t.buffer = static_cast<uint8_t*>(std::malloc(t.bufferSize));
      t.metaPositions = static_cast<int32_t*>(std::calloc(kSmfMetaTypes, sizeof(int32_t)));
      t.metaTimes = static_cast<int32_t*>(std::calloc(kSmfMetaTypes, sizeof(int32_t)));
      if (!t.buffer || !t.metaPositions || !t.metaTimes) {
        freeFile(f);
        return -1;
      }
    }
  }
  f->textBuffer = static_cast<uint8_t*>(std::calloc(kSmfTextBufferBytes, 1));
  if (!f->textBuffer) {
    freeFile(f);
    return -1;
  }
  SmfRewindTracks(f);
  if (format) *format = f->format;
  *out = f;
  return int(f->trackCount);
}

int SmfClose(SmfFile** holder) {
  if (!holder || !*holder) return 0;
  SmfFile* f = *holder;
  *holder = nullptr;
  int result = 0;
  if (f->mode == 'w') {
    if (f->currentTrack >= 0) endChunk(f);
    writeHeader(f);
    flushOut(f);
    const bool closed = f->file->close();
    std::error_code ec;
    if (f->writeFailed || !closed) {
      std::filesystem::remove(f->tempPath, ec);
      result = -1;
    } else {
      std::filesystem::rename(f->tempPath, f->targetPath, ec);
      if (ec) {
        std::filesystem::remove(f->tempPath, ec);
        result = -1;
      }
    }
  } else {
    f->file->close();
  }
  freeFile(f);
  return result;
}

int SmfGetDivision(SmfFile* f) { return f && f->mode == 'r' ? int(f->division) : 0; }

int SmfSetDivision(SmfFile* f, int ticksPerQuarter) {
  if (!f || f->mode != 'w') return 0;
  f->division = uint32_t(ticksPerQuarter) & 0x7FFF;
  return int(f->division);
}

int SmfReadTrackEvents(SmfFile* f, int track, SmfEvent* events, int maxCount, SysExList* sysEx) {
  if (!f || f->mode != 'r' || track < 0 || uint32_t(track) >= f->trackCount || !events) return 0;
  f->currentTrack = track;
  f->filePosition = f->tracks[track].position;
  int n = 0;
  while (n < maxCount) {
    SmfEvent e;
    if (readEvent(f, &e, sysEx) != 0) break;
    if (e.status == 0) continue;  // data bytes before the track's first status
    events[n++] = e;
  }
  return n;
}

int SmfReadMetaEvent(SmfFile* f, int track, int type, const uint8_t** data, int* length) {
  if (data) *data = nullptr;
  if (length) *length = 0;
  if (!f || f->mode != 'r' || track < 0 || uint32_t(track) >= f->trackCount || type < 0 ||
      type >= kSmfMetaTypes)
    return -1;
  SmfTrackState& owner = f->tracks[track];
  if (!owner.metaPositions || owner.metaPositions[type] < 0) return -1;
  // The search walks a reader of its own over the track's chunk, so the
  // sequential reading of every track stays where it was.
  SmfTrackState scan{};
  std::vector<uint8_t> buffer(kSmfTrackBufferBytes);
  scan.buffer = buffer.data();
  scan.bufferSize = kSmfTrackBufferBytes;
  scan.position = uint32_t(owner.metaPositions[type]);
  scan.chunkEnd = owner.chunkEnd;
  const uint32_t savedPosition = f->filePosition;
  int64_t ticks = 0;
  uint8_t running = owner.scanRunningStatus;
  bool found = false;
  uint32_t metaLength = 0;
  for (;;) {
    ticks += readVarLen(f, scan);
    const uint8_t b = readByte(f, scan);
    if (scan.endFlag) break;
    if (b == 0xFF) {
      const uint8_t t = readByte(f, scan);
      const uint32_t len = readVarLen(f, scan);
      if (scan.endFlag || t == 0x2F) break;
      if (t == type) {
        metaLength = std::min(len, bytesLeft(scan));
        found = true;
        break;
      }
      skipBytes(f, scan, len);
      continue;
    }
    if (b == 0xF0 || b == 0xF7) {
      skipBytes(f, scan, readVarLen(f, scan));
      continue;
    }
    if (b == 0) break;  // a byte 0 where a status or data byte is expected
    int n;
    if (b & 0x80) {
      running = b;
      n = SmfDataBytes(b);
    } else {
      if (running == 0) break;
      n = SmfDataBytes(running) - 1;
    }
    skipBytes(f, scan, uint32_t(n > 0 ? n : 0));
  }
  f->filePosition = savedPosition;
  if (!found) {
    owner.metaPositions[type] = -1;
    return -1;
  }
  owner.scanRunningStatus = running;
  const uint32_t copy = metaLength < kSmfTextBufferBytes ? metaLength : kSmfTextBufferBytes - 1;
  readBytes(f, scan, f->textBuffer, copy);
  f->textBuffer[copy] = 0;
  skipBytes(f, scan, metaLength - copy);
  f->filePosition = savedPosition;
  owner.metaPositions[type] = int32_t(scan.position);
  owner.metaTimes[type] = int32_t(std::min<int64_t>(owner.metaTimes[type] + ticks, INT32_MAX));
  if (data && metaLength > 0) *data = f->textBuffer;
  if (length) *length = metaLength < kSmfTextBufferBytes ? int(metaLength) : kSmfTextBufferBytes;
  return owner.metaTimes[type];
}

int SmfWriteTrackEvents(SmfFile* f, int track, const SmfEvent* events, int count,
                        SysExList* sysEx) {
  if (!f || f->mode != 'w' || track < 0) return 0;
  selectWriteTrack(f, track);
  if (!events) return 0;
  for (int i = 0; i < count; ++i) f->chunkByteCount += writeEvent(f, events[i], sysEx);
  return count;
}

int SmfWriteMetaEvent(SmfFile* f, int track, int type, const void* data, int delta) {
  if (!f || f->mode != 'w' || track < 0 || type < 0 || type > 0xFF) return -1;
  selectWriteTrack(f, track);
  const int length = metaDataLength(type, data);
  int bytes = writeVarLen(f, clampDelta(delta));
  putByte(f, 0xFF);
  putByte(f, uint8_t(type));
  bytes += 2;
  bytes += writeVarLen(f, uint32_t(length));
  if (length > 0 && data) put(f, data, uint32_t(length));
  bytes += data ? length : 0;
  f->chunkByteCount += bytes;
  return (length == 0 || data) && !f->writeFailed ? 0 : -1;
}

int GetMidiFileInfo(const char* path, MidiFileInfo* info) {
  if (!path || !info) return 0;
  SmfFile* f = nullptr;
  int format = 0;
  const int opened = SmfOpen(&f, path, &format, 'r');
  if (opened < 0) return 0;
  const int tracks = std::min(opened, kSmfInfoMaxTracks);
  int division = SmfGetDivision(f);
  if (division <= 0) division = 384;
  std::vector<TempoEntry> table;
  table.push_back({0, 120.0, 1.0 / (division * 120.0 / 60.0), 0.0});
  if (tracks > 0) {
    const uint8_t* data = nullptr;
    int length = 0;
    int tick = SmfReadMetaEvent(f, 0, 0x51, &data, &length);
    if (tick >= 0 && data && length >= 3) {
      const uint32_t us = uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2];
      if (us) {
        table[0].bpm = 60000000.0 / us;
        table[0].secondsPerTick = 1.0 / (division * table[0].bpm / 60.0);
      }
    }
    while (tick >= 0 && table.size() <= 10000) {
      tick = SmfReadMetaEvent(f, 0, 0x51, &data, &length);
      if (tick < 0) break;
      if (!data || length < 3) continue;
      const uint32_t us = uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2];
      if (!us) continue;
      const TempoEntry& prev = table.back();
      TempoEntry e;
      e.tick = tick;
      e.bpm = 60000000.0 / us;
      e.secondsPerTick = 1.0 / (division * e.bpm / 60.0);
      e.seconds = double(tick - prev.tick) * prev.secondsPerTick + prev.seconds;
      table.push_back(e);
    }
  }
  SmfRewindTracks(f);
  const int first = tracks > 1 ? 1 : 0;
  struct Cursor {
    int64_t tick;
    SmfEvent event;
    bool live;
  };
  std::vector<Cursor> cursors(size_t(tracks > 0 ? tracks : 0));
  auto advance = [&](int i) {
    Cursor& c = cursors[size_t(i)];
    SmfEvent e;
    if (SmfReadTrackEvents(f, i, &e, 1, nullptr) != 1) {
      c.live = false;
      return;
    }
    c.tick += e.delta;
    c.event = e;
  };
  for (int i = first; i < tracks; ++i) {
    cursors[size_t(i)] = {0, {}, true};
    advance(i);
  }
  int notes = 0;
  int64_t lastTick = 0;
  for (;;) {
    int best = -1;
    for (int i = first; i < tracks; ++i)
      if (cursors[size_t(i)].live && (best < 0 || cursors[size_t(i)].tick < cursors[size_t(best)].tick))
        best = i;
    if (best < 0) break;
    Cursor& c = cursors[size_t(best)];
    lastTick = c.tick;
    if ((c.event.status & 0xF0) == 0x90 && c.event.data2 > 0) ++notes;
    advance(best);
  }
  size_t cursor = 0;
  info->lengthMs = int32_t(ticksToSeconds(lastTick, table, &cursor) * 1000.0);
  info->noteCount = notes;
  info->trackCount = tracks;
  info->tempo = table[0].bpm;
  SmfClose(&f);
  return 1;
}

void CollectSourceTags(const MidiEvent* events, int count, std::set<uint8_t>* tags) {
  if (!tags) return;
  tags->clear();
  if (!events) return;
  for (int i = 0; i < count; ++i) tags->insert(uint8_t(events[i].sourceTag & 0xFF));
}
