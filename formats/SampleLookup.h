// Sample lookup and file housekeeping: the open wave project or VIP that
// stands for a file, the special working projects found by name (the
// clipboards "Clip" and "VirtClip", "Preview", the noise sample projects),
// and the deletion of a sound file with every companion file the program
// writes beside it (header file, overview files, split parts).
//
// Companions are matched without regard to case, so "a.hdp" goes with
// "a.wav" as "a.HDP" does; nothing else in the folder is touched.
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

constexpr int kSearchWaveProjects = 1;
constexpr int kSearchVips = 2;
constexpr unsigned kLookupReaderOnly = 1;
constexpr unsigned kLookupHdOnly = 2;
constexpr unsigned kLookupNoWave = 0x10;

ProjektInfo* FindSampleInfoByFile(const char* fileName, int searchFlags, unsigned options,
                                  const char* folderOrPath);
int ProjectUsesSampleInSelectedObject(ProjektInfo* vip, ProjektInfo* wave);
int MakeUniqueProjectFileName(const char* folder, char* name, int searchFlags);

ProjektInfo* FindClipboardSample(int kind);
int IsClipboardSample(ProjektInfo* project);
ProjektInfo* GetPreviewProject();
const char* GetNoiseSampleName(unsigned flags);
ProjektInfo* FindNoiseSampleProject(unsigned flags);
ProjektInfo* FindExternalNoiseSample();

// 1 on success; 0 when the file cannot be opened or a required deletion
// (the channel files or the project file of an HD wave project) fails.
int DeleteSoundFileAndCompanions(const char* path, int toRecycleBin, int numberedVariants);
int DeleteHdWaveProjectFiles(const char* projectPath);
int CloseProjectAndDeleteTempFiles(ProjektInfo* project);
int DeleteWaveProjectChannelFiles(ProjektInfo* wave, int index);
int FindSampleInfoNum(ProjektInfo* project, SampleInfo* sample);

// Installs the full deletion as the file requesters' sound file deletion.
void InstallSampleLookupHooks();
