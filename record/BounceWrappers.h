// The routines around the bounce engine: the wrappers through which
// exports, track bounces and temporary copies reach BouncingIntern, and
// three direct renders of a range (into an existing wave project, into an
// open sound file, into a new WAVE file).
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/RiffFile.h"

struct ProjektInfo;
struct PlayListEntry;
class VideoExport2;

// BouncingIntern for exports: no level report, insertion or new VIP for the
// call (those options come back afterwards); range mode 0 with `whole`,
// else 1; temporary unless `keep`.
ProjektInfo* BounceForExport(ProjektInfo* project, const char* targetPath, int whole, int keep,
                             int openResult, VideoExport2* exporter, int formatKind, int floatMix,
                             int channelMode, unsigned flags);

// BouncingIntern for track bounces (not temporary); with the disc hand-off
// option ("Flags7" bit 0x2) an empty range bounces the CD span (mode 4).
ProjektInfo* BounceProjectRange(ProjektInfo* project, int wholeProject, int splitStereo,
                                int rangeMode, int openResult, int floatMix, VideoExport2* exporter,
                                int formatKind, ProjektInfo* targetProject, int channelMode,
                                unsigned flags, int sampleRate, const char* targetPath,
                                int targetTrack, const char* objectName, PlayListEntry** outObject);

// The frames a temporary bounce of `frames` may hold: below 0x7FFFFC00
// bytes (8 bytes a frame in float, 4 otherwise). *capped tells whether the
// length was cut.
int64_t TemporaryBounceFrames(int64_t frames, int floatMix, bool* capped);

// A temporary wave project of the whole project (up to its content end) in
// the temporary files folder; message 1038 when its length must be cut.
ProjektInfo* BounceToTemporaryWaveProject(ProjektInfo* project, int floatMix);

// A project a CD can take: the project itself when its rate lies in
// 32000..48000 Hz (and equals `rate` when one is given) and its width is at
// most 16 bits or is to be kept; else a copy at `rate` (44100 when 0), 16
// bits unless kept, named with a time stamp in the project's folder. Null
// when the copy cannot be made.
ProjektInfo* MakeCdCompatibleCopy(ProjektInfo* project, int keepWidth, int rate);
// Closes a project and deletes its data and project files.
void CloseAndDeleteProject(ProjektInfo* project);

// The Windows Media export of a project to path: the exporter of kind 3
// takes the project's format and its settings (options 0: the settings
// dialog; else quietly, with those option bits: for the Windows Media
// exporter a custom profile type such as 16); a VIP is bounced
// through it (temporary, the export masking), a wave project copied into it
// directly. 1 when the file was written; 0 without the exporter or on a
// failure (an old file at path stays).
int ExportVipToWindowsMedia(ProjektInfo* project, const char* path, unsigned options);

// Renders the VIP's range as 16-bit stereo into the wave project's first
// sample from frame `position` on, growing the project when the range
// reaches past its end; the overview of the written span is rebuilt and
// the header written. Message 21266 and 0 without a range. 0 when the
// sample is not 16-bit stereo (its values would be garbled), and on an
// abort or a failed write (a grown length is taken back). 1 when every
// frame was written.
int BounceRangeIntoWaveProject(ProjektInfo* vip, ProjektInfo* wave, int64_t position);

// Renders `frames` frames from `start` as 16-bit stereo into an open file
// (at its current position); at most 0x1FFFFF00 frames (message 1038 when
// more are asked). 1 when every frame was written.
int RenderRangeToMmio(ProjektInfo* project, HMMIO file, const char* path, int64_t frames,
                      int64_t start);

// A complete 16-bit stereo WAVE file of the range. A failure deletes the
// partly written file (an earlier file of that name is kept: the file is
// written beside it and renamed at the end). 1 when written.
int WriteRangeAsWaveFile(ProjektInfo* project, const char* path, int64_t frames, int64_t start);
