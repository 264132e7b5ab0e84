// Saving a complete virtual project to another folder: the VIP and every
// file it depends on (the audio files of its disk wave projects, its RAM
// wave projects written as files) are gathered in one folder, the VIP's
// objects are pointed at the copies and the VIP is saved there, so that the
// folder opens on another machine with no missing source.
//
// Copies are made under free names and never replace a file the user did
// not agree to overwrite. The vocoders' carrier files go into the target's
// "Vocoder/" (AudioEffects/EffectFiles.h). Freeze data belong to services
// this tier does not have and are not gathered here.
//
// Main thread.
#pragma once

#include <string>
#include <vector>

#include "core/ProjectRecords.h"

// 1 done, 0 refused or cancelled, -1 the user wants another folder.
int SaveVipWithAllFiles(ProjektInfo* vip, const char* target, int convert, int askOverwrite,
                        int saveVip, int skipExisting, int noFreezeRecursion, int flag);
// The command: the folder picker, the folder made on request, the copy.
void SaveCompleteVIP(ProjektInfo* vip);
// The folder a wave project's file goes to (with a final '/').
void TargetFolderForProjectFile(ProjektInfo* vip, ProjektInfo* wave, const char* target, char* out,
                                int intoClipStore);
// Bytes of the files the VIP's disk wave projects consist of.
int64_t ComputeProjectDiskSize(ProjektInfo* vip);
// Free bytes on the path's file system, negative when unknown.
int64_t GetFreeDiskSpaceForPath(const char* path);
// The text of the overwrite question for these names (3 at most, then "...").
std::string ExistingFilesText(const std::vector<std::string>& names);
