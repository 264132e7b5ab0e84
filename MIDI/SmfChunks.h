// The chunk layout of a Standard MIDI File, shared by both readers: the
// header chunk and the track chunks found by walking the chunks by tag and
// declared length. A RIFF "RMID" wrapper is unwrapped (the MIDI data are the
// body of its "data" chunk); the header must be the first chunk of the MIDI
// data; chunks of other types are skipped; a chunk whose declared length
// passes the end of the data is cut there.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct SmfChunkSpan {
  uint32_t position;  // first data byte
  uint32_t length;    // cut at the end of the data
};

struct SmfLayout {
  uint16_t format = 0;
  uint16_t trackCount = 0;
  uint16_t divisionWord = 0;
  SmfChunkSpan header{};
  std::vector<SmfChunkSpan> tracks;  // in file order, at most trackCount
  uint32_t dataEnd = 0;
};

// Reads `bytes` at `position`; the number read (short at the end), or -1.
using SmfReadAt = std::function<int64_t(void* buffer, size_t bytes, int64_t position)>;

// False when the data hold no header chunk of at least 6 bytes at their
// start (after an optional RIFF "RMID" wrapper).
bool SmfLocateChunks(const SmfReadAt& readAt, int64_t fileSize, SmfLayout* layout);

// Ticks per quarter note of a division word: the word itself with bit 15
// clear; for SMPTE divisions (-24, -25, -29, -30 frames per second in the
// upper byte, ticks per frame in the lower) the ticks of a quarter note at
// 120 BPM. -1 for any other frame rate.
int SmfDivisionFromWord(uint16_t word);
