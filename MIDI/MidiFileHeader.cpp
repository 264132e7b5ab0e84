#include "MIDI/MidiFileHeader.h"

#include <cstring>

#include "core/RiffFile.h"

int IsMidiFileHeader(HMMIO file, const char*) {
  if (!file) return 0;
  unsigned char head[12] = {};
  if (mmioRead(file, head, 4) != 4) return 0;
  if (std::memcmp(head, "MThd", 4) == 0) return 1;
  if (std::memcmp(head, "RIFF", 4) != 0) return 0;
  if (mmioRead(file, head + 4, 8) != 8) return 0;
  return std::memcmp(head + 8, "RMID", 4) == 0 ? 1 : 0;
}
