// Sound file import: sound files and wave project files become wave
// projects.
//
// - LoadSoundFile loads a sound file as an HD wave project, through its
//   companion project file (".HDP", ".HMP", ...) when one that CheckFile
//   calls an HD wave project file lies beside it, and places the result
//   into a virtual project when asked. Plain 8/16/32-bit wave files are
//   read by the sample store itself; 24- and 20-bit files and compressed or
//   foreign files through a reader (formats/ImportReaders.h). A file with
//   more than two channels becomes one project per channel, each reading
//   its channel of the file through a reader. Older project files ("CORH"
//   over a wave file of their name, "CORR" holding their samples) open
//   with their ranges, markers and settings.
// - OpenSoundFileAsProject opens any sound file as a wave project of its
//   own: headerless files through the raw format question, RAM or HD by
//   the settings, with a new wave file as destination.
//
// Opening never writes: the sound file is opened for reading only, and the
// wave project made over it writes its file only after an edit.
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// purpose: what the caller accepts.
constexpr int kLoadRamProjects = 1;
constexpr int kLoadHdAndSoundFiles = 2;
constexpr int kLoadMidiOnly = 8;
constexpr int kLoadSoundAndMidi = 0x20;
// flags bit 1: taken as kind 52 without opening (a channel of a multichannel
// file, sourcePath naming that file).
constexpr unsigned kLoadKnownReaderSource = 2;

// A Standard MIDI File (purpose 8 or 0x20) is imported as a MIDI source
// project, placed into vip by the import itself; when no project results
// the MIDI import's handled flag is set.
ProjektInfo* LoadSoundFile(char* path, int showWindow, int purpose, int showErrors, void* reserved,
                           ProjektInfo* vip, const char* sourcePath, int insert,
                           unsigned insertFlags, unsigned flags);

// mode: 0x20 wave file, 0x20000020 file read through a reader, 0x2000
// headerless file; 1 older RAM project file (file just past its header, the
// samples following), 2 older HD project file (file just past its header,
// path the wave file holding its samples, sourcePath the project file).
// Modes 1 and 2 read the file's range, cursor and settings tables; mode 2
// asks question 601 (open and keep the older file as ".HDO", cancel, or
// open write-protected) when the older file is writable, and opens
// write-protected when it is not. flags bit 1: path names one channel of
// sourcePath (the multichannel file). Closes file.
ProjektInfo* CreateWaveProjectFromFile(ProjektInfo* vip, HMMIO file, int showWindow, unsigned mode,
                                       const char* path, void* reserved, unsigned flags,
                                       const char* sourcePath = nullptr);

// The tables of an older wave project file at the file's position: a 32-bit
// count, then 62-byte range entries (start at 0, end at 8, name from 24; a
// name beginning with "Take" marks a take, 0x200) and a second table of
// 64-byte entries that is read over; a 32-bit count, then 50-byte cursor
// entries (position at 0, attribute word at 4, name from 12) that become
// markers. 1 when the whole table was read, else 0 (a count beyond the
// file reads nothing). With a counter the entries are only counted.
int ReadLegacyRangeEntries(ProjektInfo* project, HMMIO file, int reserved, const char* path,
                           int* counter);
int ReadLegacyCursorEntries(ProjektInfo* project, HMMIO file, int reserved, const char* path,
                            int* counter);

// flags: 1 show the window, 2 test the kind, 4 leave the file in place, 8
// ask for the destination, 0x10 RAM project, 0x20 no RAM size question.
ProjektInfo* OpenSoundFileAsProject(ProjektInfo* target, char* path, void* reserved,
                                    int askProjectType, unsigned flags);

// A copy of a compressed file (Ogg Vorbis, FLAC, or any file a reader
// decodes) as a new HD wave project: the file is opened through its reader
// (fileImportHooks().openFileByType), the destination wave file asked for
// with the file requester (an existing file only after question 607,
// "Neuer Dateiname" asks again), every sample copied under the progress
// bar (16-bit, or 32-bit float for wider sources) and the overviews built.
// The source project is closed; an abort or a cancel gives null and leaves
// no new files. The source file is only read.
ProjektInfo* ConvertCompressedFileToWaveProject(ProjektInfo* target, const char* path);

// A file of more than two channels: channel n of take.wav is loaded as the
// wave project "take<n>.WAV" reading that channel. The first project or null.
ProjektInfo* ImportMultichannelWave(ProjektInfo* vip, const char* path, int insert,
                                    int showWindow);

// The companion project file (projectPath, kPathBytes, its extension
// restored before returning) of the sound file sourcePath, with *file open
// on it: the wave project or null. A companion made for another sound file
// of the same base name is passed over (its ".H0" deleted, the sound file
// read through its reader); damaged channel files or more than two
// channels raise question 1023 with the repair.
ProjektInfo* OpenHdWaveProjectForFile(ProjektInfo* vip, char* projectPath, HMMIO* file,
                                      int showWindow, const char* sourcePath, unsigned flags);

// The raw format of a headerless file (the raw import dialog): the code
// (bits 0-2 the layout, 0x8000 two channels, 0x4000 RAM), or -1 when
// cancelled; *rate and *headerBytes receive the rate and the bytes to skip.
using RawImportFormatDialog = int (*)(int* rate, int* headerBytes);
void SetRawImportFormatDialog(RawImportFormatDialog dialog);
int AskRawImportFormat(int* rate);
// The raw code table: kind, bits and bytes per frame of a code; false for an
// unknown code.
bool RawImportLayout(int code, int* kind, int* bits, int* bytesPerFrame);

// The RAM project size above which question 426 is asked.
constexpr int64_t kRamQuestionBytes = 10485760;
