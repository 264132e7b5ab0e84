#include "MIDI/SmfTrackReader.h"

#include <algorithm>
#include <cstring>

#include "MIDI/Midi1.h"
#include "MIDI/SmfStream.h"

namespace {

int64_t fileSize(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(f);
  return size < 0 ? -1 : int64_t(size);
}

int64_t readAt(std::FILE* f, void* buffer, size_t bytes, int64_t position) {
  if (std::fseek(f, long(position), SEEK_SET) != 0) return -1;
  return int64_t(std::fread(buffer, 1, bytes, f));
}

// Byte access to the chunk being read; false at its end.
struct ChunkCursor {
  TMFI& r;
  int count = 0;
  bool get(uint8_t* b) {
    if (r.chunkOffset >= r.chunk.size()) return false;
    *b = r.chunk[r.chunkOffset++];
    ++count;
    return true;
  }
  bool varLen(uint32_t* value) {
    uint64_t v = 0;
    for (;;) {
      uint8_t b;
      if (!get(&b)) return false;
      v = (v << 7) | (b & 0x7F);
      if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
      if (!(b & 0x80)) break;
    }
    *value = uint32_t(v);
    return true;
  }
  size_t left() const { return r.chunk.size() - r.chunkOffset; }
  // Takes n bytes (cut at the chunk's end); false when fewer were there.
  bool take(uint8_t* out, uint32_t n) {
    const size_t have = std::min<size_t>(n, left());
    if (out) std::memcpy(out, r.chunk.data() + r.chunkOffset, have);
    r.chunkOffset += have;
    count += int(have);
    return have == n;
  }
};

}  // namespace

bool ReadSmfHeader(TMFI& r) {
  r.error.clear();
  if (!r.file) {
    r.error = "no file";
    return false;
  }
  const int64_t size = fileSize(r.file);
  std::FILE* f = r.file;
  if (size < 0 || !SmfLocateChunks([f](void* b, size_t n, int64_t p) { return readAt(f, b, n, p); },
                                   size, &r.layout)) {
    r.error = "no MIDI file header";
    return false;
  }
  const int division = SmfDivisionFromWord(r.layout.divisionWord);
  if (division < 0) {
    r.error = "unknown SMPTE frame rate";
    return false;
  }
  r.trackCount = r.layout.trackCount;
  r.division = uint32_t(division);
  r.nextTrack = 0;
  return true;
}

bool ReadSmfTrack(TMFI& r) {
  SMFTrack track;
  bool complete = true;
  if (r.nextTrack < r.layout.tracks.size()) {
    const SmfChunkSpan span = r.layout.tracks[r.nextTrack];
    track.chunkLength = span.length;
    r.chunk.assign(span.length, 0);
    const int64_t got = span.length ? readAt(r.file, r.chunk.data(), span.length, span.position) : 0;
    if (got < 0) {
      r.chunk.clear();
      complete = false;
    } else if (uint64_t(got) < span.length) {
      r.chunk.resize(size_t(got));
      complete = false;
    }
    r.chunkOffset = 0;
    int64_t remaining = int64_t(r.chunk.size());
    while (remaining > 0) {
      const int n = ReadSmfTrackEvent(track, r);
      if (n <= 0) {
        complete = false;
        break;
      }
      remaining -= n;
    }
    r.chunk.clear();
    r.chunk.shrink_to_fit();
  }
  ++r.nextTrack;
  r.tracks.push_back(std::move(track));
  if (!complete && r.error.empty()) r.error = "the file ends inside a track";
  return complete;
}

int ReadSmfTrackEvent(SMFTrack& track, TMFI& r) {
  ChunkCursor c{r};
  uint32_t delta;
  uint8_t first;
  if (!c.varLen(&delta) || !c.get(&first)) return 0;
  track.ticks = int32_t(std::min<int64_t>(int64_t(track.ticks) + delta, INT32_MAX));
  TSMFEvent e;
  const double division = r.division > 0 ? double(r.division) : 384.0;
  e.quarterPos = track.ticks / division;
  if (first == 0xFF) {
    e.metaFlag = 1;
    uint32_t length;
    if (!c.get(&e.metaType) || !c.varLen(&length)) return 0;
    e.metaLength = uint8_t(length);
    if (e.metaType >= 1 && e.metaType <= 15) {
      const size_t n = std::min<size_t>(length, c.left());
      const char* text = reinterpret_cast<const char*>(r.chunk.data() + r.chunkOffset);
      e.text.assign(text, strnlen(text, n));
      if (!c.take(nullptr, length)) return 0;
    } else {
      const uint32_t keep = std::min<uint32_t>(length, sizeof e.metaData);
      if (!c.take(e.metaData, keep) || !c.take(nullptr, length - keep)) return 0;
      if (e.metaType == 0x51 && r.firstTempo == -1 && length >= 3) {
        const uint32_t us = uint32_t(e.metaData[0]) << 16 | uint32_t(e.metaData[1]) << 8 |
                            e.metaData[2];
        if (us > 0) r.firstTempo = int32_t(60000000 / us);
      }
    }
    track.metaEvents.push_back(std::move(e));
    return c.count;
  }
  if (first == 0xF0 || first == 0xF7) {
    if (first == 0xF0)
      track.sysExState = 1;
    else if (track.sysExState == 0)
      track.sysExState = 2;
    uint32_t n;
    if (!c.varLen(&n)) return 0;
    // The body never reaches past the chunk.
    const bool whole = n <= c.left();
    n = uint32_t(std::min<size_t>(n, c.left()));
    const int32_t id = ++r.sysExIdCounter;
    e.status = 0xF0;
    e.data1 = uint8_t(id);
    e.data2 = uint8_t(id >> 8);
    e.data3 = uint8_t(id >> 16);
    const uint8_t last = n > 0 ? r.chunk[r.chunkOffset + n - 1] : 0;
    const int32_t bytes = int32_t(first == 0xF0 ? n + 1 : n);
    SysExEntry* entry = r.sysExList && bytes > 0 ? AddSysEx(r.sysExList, bytes, id, 0) : nullptr;
    if (entry) {
      uint8_t* out = entry->data;
      if (first == 0xF0) *out++ = 0xF0;
      c.take(out, n);
      track.events.push_back(e);
      ++r.sysExCount;
    } else {
      c.take(nullptr, n);
    }
    if ((track.sysExState == 1 && last == 0xF7) || track.sysExState == 2) track.sysExState = 0;
    return whole ? c.count : 0;
  }
  ++r.channelEventCount;
  uint8_t status;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  if (first & 0x80) {
    status = first;
    track.runningStatus = first;
    const int n = SmfDataBytes(status);
    if (n >= 1 && !c.get(&data1)) return 0;
    if (n >= 2 && !c.get(&data2)) return 0;
  } else {
    status = track.runningStatus;
    data1 = first;
    if (SmfDataBytes(status) == 2 && !c.get(&data2)) return 0;
  }
  e.status = status;
  e.data1 = data1;
  e.data2 = data2;
  // Data bytes before the track's first status byte carry no message.
  if (status != 0) track.events.push_back(e);
  return c.count;
}

void BuildSmfTempoList(const TMFI& r, std::vector<SmfTempoEntry>& list, double defaultTempo) {
  list.clear();
  const double d = r.division < 1 ? 384.0 : double(r.division);
  const SmfTempoEntry defaults{0, defaultTempo, 1.0 / (d * defaultTempo / 60.0), 0.0};
  if (r.tracks.empty()) {
    list.push_back(defaults);
    return;
  }
  const SMFTrack& t0 = r.tracks[0];
  bool tempoAtZero = false;
  for (const TSMFEvent& e : t0.metaEvents)
    if (e.metaType == 0x51 && e.quarterPos == 0.0) tempoAtZero = true;
  if (!tempoAtZero) list.push_back(defaults);
  int32_t prevTick = 0;
  double prevSeconds = 0.0;
  double prevSpt = tempoAtZero ? 0.0 : defaults.secondsPerTick;
  for (const TSMFEvent& e : t0.metaEvents) {
    if (e.metaType != 0x51) continue;
    const uint32_t us = uint32_t(e.metaData[0]) << 16 | uint32_t(e.metaData[1]) << 8 | e.metaData[2];
    if (us == 0) continue;
    SmfTempoEntry x;
    x.tempo = 60000000.0 / us;
    x.secondsPerTick = 1.0 / (x.tempo * d / 60.0);
    x.tick = int32_t(e.quarterPos * double(r.division));
    x.seconds = double(x.tick - prevTick) * prevSpt + prevSeconds;
    list.push_back(x);
    prevTick = x.tick;
    prevSeconds = x.seconds;
    prevSpt = x.secondsPerTick;
  }
  if (list.empty()) list.push_back(defaults);
}

double SmfTempoTicksToSeconds(int64_t tick, const std::vector<SmfTempoEntry>& list,
                              size_t* cursor) {
  if (list.empty()) return 0.0;
  size_t i = cursor ? *cursor : 0;
  while (i < list.size() && list[i].tick < tick) ++i;
  if (cursor) *cursor = i;
  if (i > 0) {
    const SmfTempoEntry& e = list[i - 1];
    return double(tick - e.tick) * e.secondsPerTick + e.seconds;
  }
  return double(tick) * list[0].secondsPerTick;
}
