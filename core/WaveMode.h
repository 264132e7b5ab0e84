// Wave mode: a wave project edited inside a VIP built around it, where the
// sound file is the one object of the first track. The VIP is linked to its
// wave project (pi_LinkedWave); markers, ranges and INFO texts travel
// between the two, and leaving wave mode or writing back renders the first
// track into the sound file (through the track render of
// core/WaveProjectServices.h; without one installed, writing back fails
// and changes nothing).
//
// Files: the VIP's own file lies in the central HD-project folder
// (GetWaveModeVipPath); destructive edits make numbered edit files
// ("<title>_FX000.WAV" to "_FX009") beside the sound file. Leaving wave mode
// and removing its files deletes only these and the program's other own
// temporary and edit files (IsOwnTemporaryFile): never the sound file of a
// wave project, nor any file the user brought.
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

constexpr uint32_t kPiStateWaveModeVip = 0x1000;
constexpr int kWaveModeEditFiles = 10;

ProjektInfo* GetLinkedWaveProject(ProjektInfo* vip);
ProjektInfo* FindVIPOfWaveProject(ProjektInfo* wave);
// 1 and the path of the VIP's own file; 0 without a link.
int GetWaveModeVipPath(ProjektInfo* vip, char* out);
// 1 and the format of the linked wave project's first channel.
int CopyLinkedWaveFormat(ProjektInfo* vip, WaveFormat* out);
int IsProjectReadOnly(ProjektInfo* project);
// 1 when wave projects open in their own window rather than in wave mode:
// the global override or value 0x40000000 of "Flags3". (The workspaces of
// the shell would add their own answer; there are none in this tier.)
int IsWaveEditWorkspace();
void SetWaveEditOverride(int on);
// The numbered edit file `number` (0..9) of the VIP's wave; 1, or 0 (out
// empty) without a link.
int GetWaveModeEditFileName(ProjektInfo* vip, int number, char* out);

ProjektInfo* CreateVIPForWaveProject(ProjektInfo* wave, ProjektInfo* existing, int keepWindow);
// Switches between editing in the wave project's own window and wave mode:
// toVIP gives the VIP of the wave project (made when it has none), back
// leaves wave mode for the linked wave project. *out receives the project
// now edited; the command (non-zero) is then posted to the main frame. 1
// when switched; refusals change nothing.
int OpenWaveProjectInVIP(ProjektInfo* project, int toVIP, ProjektInfo** out, uintptr_t command);
void InitWaveModeVip(ProjektInfo* vip, ProjektInfo* wave);
// Copies markers, ranges, INFO texts and the range back to the linked wave
// project and writes its header.
void SyncWaveModeToWaveProject(ProjektInfo* vip);
void LeaveWaveMode(ProjektInfo* vip);
void DeleteWaveModeFiles(ProjektInfo* vip);
// Renders the first track into target (null: the sound file itself). 1 when
// written; on any failure the old file and the arrangement stay as they were.
int WriteBackWaveModeVip(ProjektInfo* vip, const char* target, int toOtherFile);
// Asks to save a changed wave-mode VIP (mustSave: it has to be saved for
// the next step); saving writes the arrangement back into the sound file,
// "save as" goes to the project file code. 1 when saved, 0 on cancel or
// failure.
int AskSaveWaveModeProject(ProjektInfo* vip, int mustSave);
// Writes the VIP to its wave-mode path through the project file code and
// keeps its name and folder. 1 when written.
int SaveWaveModeVipFile(ProjektInfo* vip);
// Flags of ResolveObjectForWaveEdit.
constexpr unsigned kWaveEditNoInPlace = 1;
constexpr unsigned kWaveEditPartialSource = 2;
constexpr unsigned kWaveEditLowBits = 4;
constexpr unsigned kWaveEditResultMark = 8;
constexpr unsigned kWaveEditNoSplit = 0x10;
constexpr unsigned kWaveEditVipChanged = 0x20;
int ResolveObjectForWaveEdit(ProjektInfo* vip, unsigned flags, ProjektInfo** outSource,
                             int64_t* outStart, int64_t* outEnd, PlayListEntry** outObject,
                             int64_t start, int64_t end);
// Inserts `length` samples of silence at pos of the first track: the
// numbered edit file 0 grows by them (made when it is not open), the
// objects from pos on move back by length unless keepObjects (then the new
// material lies over them), and one object of the new material is put at
// pos. 1 when done; the arrangement stays as it was on failure.
int InsertWaveRegion(ProjektInfo* vip, int64_t pos, int64_t length, int keepObjects, int mode);
void TrimObjectsToWaveLength(ProjektInfo* vip, ProjektInfo* wave);
// Splits the first track's objects at start and end and multiplies the
// volume of every object inside [start, end) by factor; the number scaled
// (0 without the object split service).
int ScaleObjectVolumesInRange(ProjektInfo* vip, int64_t start, int64_t end, float factor);
void TrimObjectsInAllVIPs(ProjektInfo* wave);

// Hands GetLinkedWaveProject, the wave-mode hand-back and the release of a
// linked wave project to the project lifecycle (core/SampleStoreHooks.h).
void InstallWaveModeHooks();
