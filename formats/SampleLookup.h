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
// Repaints every open VIP that uses the wave project (ProjectUsesSample of
// project/ProjectOpenSave.h) and, with countChange,
// counts a change in each; 1 for a wave project, 0 for other kinds.
int RedrawProjectsUsingSample(ProjektInfo* wave, int countChange);
int MakeUniqueProjectFileName(const char* folder, char* name, int searchFlags);

ProjektInfo* FindClipboardSample(int kind);
int IsClipboardSample(ProjektInfo* project);
ProjektInfo* GetPreviewProject();
const char* GetNoiseSampleName(unsigned flags);
ProjektInfo* FindNoiseSampleProject(unsigned flags);
ProjektInfo* FindExternalNoiseSample();

// The working projects made from a source project: the clipboard of the
// source's kind ("Clip" or "VirtClip"), the preview ("Preview", in the
// temporary files folder) and the noise sample projects (named by
// GetNoiseSampleName; flags 1 or 4 put them below the effect-preset folder
// in "NoisePrintSamples/TEMP/", else beside the source). An open project of
// the same name is closed first; when it stays open, message 21398 and null.
ProjektInfo* CreateClipboardProject(ProjektInfo* source, int64_t length, int trackCount);
ProjektInfo* CreatePreviewProject(ProjektInfo* source, int length);
ProjektInfo* CreateNoiseSampleProject(ProjektInfo* source, int length, unsigned flags);
// Closes a working project; when it is the one being played, the mixer's
// project becomes the play project first.
int CloseAuxiliaryProject(ProjektInfo* project);

// What the working projects need of the windows. Each entry may stay unset:
// then nothing is repainted, and the play project is left as it is.
struct SampleLookupHooks {
  // Arranger views: repaint the tracks of a VIP.
  void (*paintProjectTracks)(ProjektInfo* vip) = nullptr;
  // Main frame: the project the mixer window shows.
  ProjektInfo* (*mixerProject)() = nullptr;
};
SampleLookupHooks& sampleLookupHooks();

// 1 on success; 0 when the file cannot be opened or a required deletion
// (the channel files or the project file of an HD wave project) fails.
int DeleteSoundFileAndCompanions(const char* path, int toRecycleBin, int numberedVariants);
int DeleteHdWaveProjectFiles(const char* projectPath);
int CloseProjectAndDeleteTempFiles(ProjektInfo* project);
int DeleteWaveProjectChannelFiles(ProjektInfo* wave, int index);
int FindSampleInfoNum(ProjektInfo* project, SampleInfo* sample);

// Installs the full deletion as the file requesters' sound file deletion.
void InstallSampleLookupHooks();
