// Object sources: the name of an object's source (its wave project, or its
// entry in the missing-source table), whether a missing source is still
// used, track names after sources, and copies of imported audio files into
// the project folder without needless duplicates. Also the least source
// loader the project code needs: a WAVE file opened as an HD wave project
// in place, and the reader's source opener built on it.
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// The path of the object's source; a shared buffer (the next call
// overwrites it). Empty when the missing-source number lies outside the
// table.
const char* GetObjectSourcePath(const PlayListEntry* object);
int MissingFileInUse(ProjektInfo* vip, int index);
// Base names compared without case; a mono source loses a trailing 'M'.
int SourceNameMatches(const PlayListEntry* object, const char* fileName);
void SetTrackFileNameFromSource(const PlayListEntry* object, SampleInfo* track);

// path (kPathBytes, in and out): 1 when it now names a copy inside the
// project folder (made now or found identical there); 0 when the file is
// already inside, or no free name or the copy failed (nothing overwritten).
int CopyFileIntoProjectFolder(ProjektInfo* project, char* path);
int CopyFileWithProgress(const char* source, const char* target);
// Same size and same last-write time.
int IsSameFile(const char* a, const char* b);

// A PCM or float WAVE file opened in place as an HD wave project (one
// channel per mono file; interleaved stereo files as one stereo channel);
// a loaded project of that file is returned as it is. Null when the file is
// no usable WAVE file; a kind the store cannot hold (64-bit float, ...) is
// refused with message 21315 and the file is not opened.
ProjektInfo* LoadWaveFileAsProject(const char* path);
// The project reader's source opener: ".HDP"/".rap" files through the
// project reader, anything else as a WAVE file.
ProjektInfo* OpenProjectSource(const char* path, int kind, ProjektInfo* vip, int* cancelled);
// Installs OpenProjectSource as the reader's opener.
void InstallProjectSourceOpener();

// The "fmt " and "data" of a WAVE file (RIFF or RF64).
struct WaveFileInfo {
  uint16_t formatTag = 0;
  uint16_t subFormat = 0;  // an extensible header's sub-format tag, else 0
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t bits = 0;
  uint16_t blockAlign = 0;
  bool isFloat = false;
  int64_t dataOffset = 0;
  int64_t dataBytes = 0;
};
bool ReadWaveFileInfo(const char* path, WaveFileInfo* out);
