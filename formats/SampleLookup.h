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
// When no wave project matches, the file is opened (OpenFileByType through
// sampleLookupHooks().openFileByType) and its project is the answer.
constexpr unsigned kLookupOpenFile = 4;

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
//
// The wave clipboard is stored as ClipStorageSetting asks: 0 in the
// source's format in the temporary files folder, 1 as an HD project and 2
// in RAM, both in the folder of path id 21 (a RAM clipboard that cannot be
// made is made on disk there). Clipboards carry kPiFlags3ClipMark. A new
// virtual clipboard of a source with the old one's rate and the asked track
// count keeps the old one's second position pair (pi_SecondRange), and
// takes over the source's option word (pi_Options).
//
// ClipStorageSetting belongs to the main settings, whose file has no key
// for it yet: it holds 0 until the options page that sets it lands.
extern int ClipStorageSetting;
ProjektInfo* CreateClipboardProject(ProjektInfo* source, int64_t length, int trackCount);
ProjektInfo* CreatePreviewProject(ProjektInfo* source, int length);
ProjektInfo* CreateNoiseSampleProject(ProjektInfo* source, int length, unsigned flags);
// pi_Flags3: the project is a clipboard made by CreateClipboardProject.
constexpr uint32_t kPiFlags3ClipMark = 4;
// pi_Flags2: the batch import bits (a batch runs, its folder was chosen),
// which a new clipboard never inherits.
constexpr uint32_t kPiFlags2BatchModeBits = 0x300;
// Closes a working project; when it is the one being played, the mixer's
// project becomes the play project first.
int CloseAuxiliaryProject(ProjektInfo* project);

// What the lookups and the working projects need of higher tiers. Each
// entry may stay unset: then nothing is repainted, the play project is left
// as it is, a new working project keeps the view it was made with, and
// kLookupOpenFile opens nothing (the lookup answers null).
struct SampleLookupHooks {
  // Arranger views: repaint the tracks of a VIP.
  void (*paintProjectTracks)(ProjektInfo* vip) = nullptr;
  // Arranger views: put a new project's view to its start.
  void (*resetProjectView)(ProjektInfo* project) = nullptr;
  // Main frame: the project the mixer window shows.
  ProjektInfo* (*mixerProject)() = nullptr;
  // Application shell: OpenFileByType(path, 0, 0, null, null, flags), the
  // project opened from a sound file, or null.
  ProjektInfo* (*openFileByType)(const char* path, unsigned flags) = nullptr;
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
