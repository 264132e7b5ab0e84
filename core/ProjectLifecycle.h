// Project creation and deletion (GlobalNewProjekt, DeleteProjekt), track
// labels, the overview file check, closing, the membership tests of the
// project lists, and the active project, track lookup, curve identifiers and
// project identifier.
//
// GlobalNewProjekt turns a NewProjektParams into a wave project (channels,
// each with two overview levels) or a virtual project (RAM tracks after the
// track layout, plus a master track). DeleteProjekt is the only way a
// project goes away; when no project is left the page cache shrinks to two
// pages. Sound files are deleted with a project only when they are the
// program's own temporary or edit files (IsOwnTemporaryFile). A VIP in wave
// mode hands its markers, ranges and tags back to its linked wave project
// before it is taken apart, and either side of a wave-mode link releases it
// (the wave-mode hooks of core/SampleStoreHooks.h; unset: nothing linked).
//
// User thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/SampleStore.h"

struct NewProjektParams : SampleCreateParams {
  int32_t np_Tracks = 1;
  const char* np_Name = nullptr;
  const char* np_Folder = nullptr;
  int32_t np_Kind = 1;  // 1 wave project, 2 VIP
  uint32_t np_Options = 0;
  int32_t np_SampleRate = 44100;
  int32_t np_Template = 0;
  double np_Tempo = 120.0;
  int32_t np_TicksPerQuarter = 384;
  int32_t np_Extra2[3] = {};
  int32_t np_MasterTrack = 0;
  // Read by the new-project command of the application shell: 0 makes the
  // project's window minimised; format bit 3 (0x8) gives it frame menu 387
  // and never a virtual project around a wave project.
  int32_t np_Show = 1;
  uint8_t np_Format = 0;
};

constexpr int kMaxProjectTracks = 65;
// si_TrackKind: a bus track; and the master bit of the track's mixer
// settings (kept here until the mixer records carry it).
constexpr int32_t kTrackKindBus = 2;
constexpr int32_t kTrackKindMaster = 0x10000;
// The bus routing mark of a bus track (the mixer's link flag "bus muted",
// its strip shown dimmed): stored with the track, kept on a bus through a
// track freeze and taken back from the freeze project by the unfreeze.
constexpr int32_t kTrackKindBusRoutingMark = 0x200;
constexpr uint32_t kPiStateWaveMode = 0x4000000;

ProjektInfo* GlobalNewProjekt(NewProjektParams* request);
void DeleteProjekt(ProjektInfo* project);
ProjektInfo* FindLoadedWaveProject(NewProjektParams* request);
void SetTrackLabel(ProjektInfo* project, SampleInfo* track, int index, int refreshOnly, int number);
int CheckOverviewFile(SampleInfo* sample, const char* path);
int CloseProject(ProjektInfo* project, int flag);
int CloseAllProjects(int keepClipboard);
// True for files the program made itself: in its temporary folder, raw
// channel files (".S0".."), overview files (".H0".., ".HM0"..), edit
// results ("_FX" names) and files in the central HD-project folder.
bool IsOwnTemporaryFile(const char* path);

// Membership tests (addresses only).
int IsVIPProject(const void* p);
int IsOwnedProject(ProjektInfo* vip, const void* p);
int IsOwnedByLoadedVIP(const void* p);
int IsProjectLoaded(const void* p);
int IsWaveProject(const void* p);
int IsSampleOfProject(ProjektInfo* project, const void* s);
int IsSampleLoaded(const void* s);
int IsMarkerOfProject(ProjektInfo* project, const void* m);
int IsRangeOfProject(ProjektInfo* project, const void* r);
int IsObjectOfProject(ProjektInfo* project, const void* o);
int IsTrackViewOfProject(ProjektInfo* project, const void* d);
// Whether p lies in the output-unit table (end exclusive) or in the effect
// state table (end included). The tables belong to the playback engine and
// the effects; each registers its table here when it is made (null: none).
// Without a registered table the answer is 0.
int IsPlayUnitPointer(const void* p);
int IsEffectStatePointer(const void* p);
void SetPlayUnitTable(const void* first, size_t bytes);
void SetEffectStateTable(const void* first, size_t bytes);
ProjektInfo* FindVIPUsingProject(ProjektInfo* wave);

// The active project and friends.
ProjektInfo* GetActiveProject();
ProjektInfo* SetActiveProject(ProjektInfo* project);
ProjektInfo* GetCurrentProject();
ProjektInfo* GetMixerProject();
ProjektInfo* SetMixerProject(ProjektInfo* project);
void MarkProjectModified(ProjektInfo* project);
SampleInfo* GetVipTrack(ProjektInfo* vip, int which);
SampleInfo* GetPartnerTrack(ProjektInfo* project, SampleInfo* track);
int GetTrackIndex(SampleInfo* track);
int CurveIdPluginSlotCode(int id);
int CurveIdParameterOf(int id);
int MakePluginCurveId(int slot, int parameter);
int MakeMidiCurveId(int controller, int channel, int current);
int GetCurveTypeCount();
int GetCurveTypeId(int index);
void MakeProjectId(ProjektInfo* project);
int32_t ProjectIdMark(int32_t id);
// Stores an identifier read from a file with its mark (nothing when it is
// already the project's).
void SetProjectMarkedWord(ProjektInfo* project, int32_t value);
