// Wave and raw file writing and the export commands built on it: a wave
// project's samples as a RIFF WAVE file in their own format, a float
// project as an integer wave file (16, 20 or 24 bits, dithered, with the
// "Afra" chunk), a wave project as a headerless dump, and the header file of
// an HD or RAM wave project.
//
// Files are written under a temporary name beside the target and renamed
// over it only when every chunk was written, so a failed or aborted write
// leaves an existing file as it was and no partial file behind. A sound
// file is never rewritten from pages that are read from that same file.
//
// 20- and 24-bit integer files hold 24-bit values (the 20-bit file's low
// four bits are dither), left-justified as the WAVE rule asks.
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

int WriteWaveFile(ProjektInfo* wave, HMMIO file, const char* path);
int WriteWaveFileByPath(const char* path, ProjektInfo* wave);
int SaveWaveProjectHeader(ProjektInfo* wave, unsigned flags);
int ExportWaveCommand(ProjektInfo* wave, int reserved, const char* path, const char* defaultName);
int WriteFloatAsIntData(ProjektInfo* wave, HMMIO file, int bits, int bytesPerSample,
                        const char* path);
int WriteIntWaveFile(ProjektInfo* wave, HMMIO file, const char* path, int channels, int bits);
int WriteIntWaveFileByPath(const char* path, ProjektInfo* wave, int channels, int bits);
int ExportFloatAsIntCommand(ProjektInfo* wave, int bits, const char* defaultName);
int ExportRawFile(const char* path, ProjektInfo* wave, int kind);
int ExportRawCommand(ProjektInfo* wave, const char* path);

// The most frames of a float-as-integer export that keep the file below
// 2 GB: 2,147,417,089 / bytes / channels.
int64_t FloatAsIntFrameLimit(int bits, int channels);
// The frames the float-as-integer export writes for a project (its length,
// capped at the limit; *capped is set when it was).
int64_t FloatAsIntExportFrames(ProjektInfo* wave, int bits, int channels, bool* capped);

// The layout questions of the dump export ("Exportformat"): -1 cancel,
// else the index of the chosen answer (CEx8: 0 "0...255", 1 "-128...127";
// CEx16: 0 little-endian, 1 big-endian).
int CEx8();
int CEx16();

// What the writers need of higher tiers; unset entries do nothing.
struct WaveWritingHooks {
  // Transport: tells the partner programs that an HD wave project's header
  // file (path, with its project extension) was saved.
  void (*announceSavedProjectFile)(char* path) = nullptr;
};
WaveWritingHooks& waveWritingHooks();

// Installs the sound file save and the wave project header save of the
// project opener.
void InstallWaveWritingHooks();
