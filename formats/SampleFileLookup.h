// Finding the open project of a sound file.
//
// Main thread (it walks the project lists).
#pragma once

struct ProjektInfo;

// The open project whose sound file matches `name` (its file name, compared
// without case; a folder in name is ignored) and, when `path` is given, lies
// in that folder. Without a name, path is compared with the whole file path.
// Search flag 1 searches the open wave projects; options are not used.
// Null when none matches.
ProjektInfo* FindSampleInfoByFile(const char* name, int searchFlags, unsigned options,
                                  const char* path);

// Hands FindSampleInfoByFile to the DSP code (DSP/DspServices.h). Start-up.
void InstallFormatsHooks();
