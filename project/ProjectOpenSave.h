// Opening and saving projects: the front door of project files. Opening
// identifies the file (CheckFile), takes the project lock
// (project/ProjectLock.h) and hands the file to the RIFF reader or the
// legacy readers (project/LegacyProjectFiles.h). Saving writes a virtual
// project whose file exists under the name with "~" before the extension
// and then replaces the old file with it, so a failed write leaves the old
// file as it was; the lock is dropped around the write and taken again on
// the written name. Save as, the date-stamped copy and the template copy go
// through the file requester (core/FileRequester.h).
//
// Services of higher tiers (recent-file list, window title, events, the
// bounce back into a wave file, copies of HD wave projects) come through
// ProjectOpenSaveHooks; unset, each does nothing, and a save that needs an
// absent service fails instead of pretending.
//
// Main thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "core/ProjectRecords.h"

// File kinds of CheckFile.
constexpr int kFileKindUnknown = 0;
constexpr int kFileKindPlay = 34;
constexpr int kFileKindVip = 41;
constexpr int kFileKindVip2 = 42;
constexpr int kFileKindVip3 = 51;
constexpr int kFileKindMultichannelWave = 57;
constexpr int kFileKindRiffProject = 100;
constexpr int kFileKindHdWaveProject = 101;   // "SHDP"
constexpr int kFileKindRamWaveProject = 102;  // "SRAP"
constexpr int kFileKindObjectFile = 103;
constexpr int kFileKindMixerPreset = 110;
constexpr int kFileKindTrackPreset = 111;

// Open flags.
constexpr uint32_t kOpenQuiet = 0x40;
constexpr uint32_t kOpenNoReport = 0x80;
constexpr uint32_t kOpenWarnOutside = 0x200;
constexpr uint32_t kOpenPathChanged = 0x4000;
constexpr uint32_t kOpenNoMonitoring = 0x200000;
constexpr uint32_t kOpenNoLock = 0x10200000;

// Save flags.
constexpr unsigned kSaveCopy = 4;
constexpr unsigned kSaveKeepLock = 8;
// Save-as flags.
constexpr unsigned kSaveAsTemplate = 1;
constexpr unsigned kSaveAsDateStamp = 4;

// pi_State and pi_Flags2 marks used here.
constexpr uint32_t kPiStatePlainFile = 0x100;
constexpr uint32_t kPiFlags2BounceBack = 0x100000;
constexpr uint32_t kPiFlags2OfferTrackBounce = 0x400000;
constexpr uint32_t kPiFlags2OutsideNoticeShown = 0x800000;

struct ProjectOpenSaveHooks {
  // The full file kind detection (formats/FileKinds.h); unset, CheckFile
  // looks at the first bytes only.
  int (*checkFile)(const char* path) = nullptr;
  void (*addToRecentFileList)(const char* path) = nullptr;
  void (*updateProjectTitle)(ProjektInfo* project) = nullptr;
  void (*broadcastProjectEvent)(ProjektInfo* project, int event) = nullptr;
  void (*postMainFrameCommand)(int command) = nullptr;
  // Makes an opened VIP ready to play (monitoring, integrity check,
  // overlaps); the please-wait box's cancel state while a file is read.
  void (*prepareVip)(ProjektInfo* vip, uint32_t openFlags) = nullptr;
  bool (*loadCancelled)() = nullptr;
  // Whether a folder may be written (unset: it exists and is writable).
  bool (*checkPathAccess)(const char* folder) = nullptr;
  // Wave projects: a plain WAVE file written back in place, an HD wave
  // project copied to a target. 1 on success.
  int (*saveSoundFileProject)(ProjektInfo* wave) = nullptr;
  // The wave project header save (formats/WaveWriting.h); unset, the
  // project writer is called with the extension of the storage kind.
  int (*saveWaveProjectHeader)(ProjektInfo* wave, unsigned flags) = nullptr;
  ProjektInfo* (*copyWaveProjectTo)(ProjektInfo* wave, const char* target) = nullptr;
  // The follow-ups of a VIP save (recording): the bounce back into its wave
  // file and the offered track bounce.
  void (*writeBackVipToWaveFile)(ProjektInfo* vip) = nullptr;
  void (*offerTrackBounceWriteBack)(ProjektInfo* vip) = nullptr;
  // Commits the mixer's track-name edit of the current mixer track when it
  // has the focus (CommitMixerNameEdit), so that a save takes the typed name.
  void (*commitMixerNameEdit)(ProjektInfo* project) = nullptr;
};
ProjectOpenSaveHooks& projectOpenSaveHooks();

// For tests: the path the last VIP save wrote to.
std::string& LastProjectWritePath();

// The kind of a file (kFileKind...): the installed file check, else from
// its first bytes (every KPRX project form then counts as 100).
int CheckFile(const char* path);

ProjektInfo* OpenProjectFile(const char* path, int legacyValue, int addToRecent, int prepare,
                             uint32_t openFlags);
int SaveProject(ProjektInfo* project, int interactive, int addToRecent, int noFollowUp,
                unsigned saveFlags);
int SaveVipProject(ProjektInfo* project, int interactive, void* context, unsigned saveFlags);
int SaveProjectAs(ProjektInfo* project, int addToRecent, const char* newName, const char* suffix,
                  unsigned flags, char* out, int outSize);
int SaveProjectCommand(ProjektInfo* project);
// The Save command as the document and its close question run it
// (SaveProjectCommand): the mixer state is brought up to date first, then
// the project is saved under its name or, without a usable one, through the
// save-as requester. 0 = not saved, also without a project.
int CheckProjectStateForSave(ProjektInfo* project);
int FlushWaveProjectHeader(ProjektInfo* project);
// The wave project's own file (".HDP" or ".rap") through the project writer.
int SaveWaveProjectFile(ProjektInfo* wave, unsigned flags);
int WarnWaveProjectsOutsideFolder(ProjektInfo* vip, int perProject, int force);
// One value of a KPRX file's header chunk: query 1 channel or track count,
// 2 the word at byte 12 and 3 the length of a wave project header. 0 when
// the file has no such chunk.
int64_t PeekProjectFileHeader(const char* path, int query);

// The name (with its extension) of a date-stamped copy made at `when`: an
// old stamp is cut first; German resources put the day first.
std::string DateStampedName(const std::string& name, const std::tm& when, bool dayFirst);

// Whether any object of the VIP plays the wave project.
int ProjectUsesSample(ProjektInfo* vip, ProjektInfo* wave);
// The loaded project whose file is `path` (compared without case), or null.
ProjektInfo* FindProjectByFile(const char* path, ProjektInfo* except);
// The audio file of a wave project's first channel (empty for others).
std::string ProjectAudioFilePath(const ProjektInfo* project);
// Whether a folder may be written.
bool CheckPathAccess(const char* folder);
