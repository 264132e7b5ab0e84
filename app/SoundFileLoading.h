// The application shell's loading of sound files: LoadAudioFile (a file
// into a virtual project at the cursor) and OpenFileByType (any supported
// file as a project of its own), installed at start-up for the file-list
// import, the cue sheets and the sample lookup; with them what the transport
// does for the imports (stopping playback, moving the play cursor, the play
// position a file is placed at while its virtual project plays).
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// flags: 0x40000 from a list, 0x2000000 into a project, 0x400000 single
// file, 0x4000000 from a cue sheet; importFlags 0x20 at the published
// insert position. The loaded project or null.
ProjektInfo* LoadAudioFile(ProjektInfo* target, int asImport, const char* path, int intoProject,
                           unsigned flags, unsigned importFlags);
// The project opened from a file: a sound file as a wave project, a
// project file as itself. Null when nothing could be opened.
ProjektInfo* OpenFileByType(const char* path, unsigned flags);

void InstallSoundFileLoadingHooks();
