// AIFF import and export commands over the movie and sound-file glue
// (video/QuickTimeGlue.h, our own AIFF parser here, always available):
//
// - the kind test (IsQuickTimeAudioFile) for CheckFile's kind 43;
// - the import into a new HD wave project: 16-bit "NONE", "sowt" and
//   "twos" data are copied as 16-bit values, 24-bit and "in24" data and
//   "fl32" floats into a 32-bit float project; every other encoding (IMA
//   ADPCM, A-law, 8- and 32-bit integers, ...) is decoded into a wave file
//   by libavformat and libavcodec (ConvertThroughQuickTimeToWave) and that
//   file is opened;
// - the three export commands: 24-bit ("in24", plain AIFF of 24-bit
//   integers), 32-bit float (AIFC "fl32") and the movie export, which here
//   writes a 16-bit AIFF itself (the movie services' own settings dialog does
//   not exist on this platform).
//
// The writers' results are used: a file that could not be written is
// reported and removed. 8-bit projects are widened to 16 bits
// before they are written at any depth; a float project is scaled by the
// peak of both its tracks when that exceeds full scale.
//
// Opening never writes the source; a file whose data end early gives a
// project of the frames present.
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

int IsQuickTimeAudioFile(const char* path);
ProjektInfo* ImportAiffThroughQuickTime(ProjektInfo* target, const char* path);
// Into the name last chosen in a file requester (the last-file buffer).
ProjektInfo* ConvertThroughQuickTimeToWave(const char* path);
// bits 0 (movie export), 24 or 32. 1 when the export ran (also when the user
// stopped it), 0 when it was refused or cancelled.
int ExportAiffCommand(ProjektInfo* project, int bits, const char* name);
// The menu commands "AIFF mit Quicktime..." (33558) and the 24-bit (33560)
// and 32-bit float (33561) AIFF exports; 0 for another command.
constexpr int kCommandExportAiffMovie = 33558;
constexpr int kCommandExportAiff24 = 33560;
constexpr int kCommandExportAiffFloat = 33561;
int RunAiffExportCommand(ProjektInfo* project, int commandId, const char* name);
// bytesPerSample 2 ("twos"), 3 ("in24") or 4 ("fl32"); 1 when written.
int WriteAiffFile(const char* path, ProjektInfo* project, int bytesPerSample);
int ExportAiffThroughMovie(const char* path, ProjektInfo* project);

// The import state of a sound description (0: converted).
int AiffImportState(int sampleSize, uint32_t compressionType, int channels);
