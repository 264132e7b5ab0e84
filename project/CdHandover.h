// The hand-over of a project to the CD writing application: every file the
// project consists of is listed in the exchange file "QVCDRExchange.txt"
// in the application's folder, and the application (the program named by
// the setting "CDAudioFileName") is started with an argument vector, never
// through a shell, so no path or name can change what is run. When the
// exchange file cannot be written, the paths follow as arguments of their
// own.
//
// A running instance of the application cannot be fed through registered
// window messages and global atoms here; a new one is always started.
//
// Main thread.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/ProjectRecords.h"

struct CdFileList {
  std::vector<std::string> paths;  // each once, in order
  std::FILE* exchange = nullptr;   // null: the paths go on the command line
};

// Lists the file when it exists and is no folder (each path once).
void AppendFileToList(const char* path, CdFileList& list);
// The project's files: for a VIP its file, for every wave project it uses
// the audio files with split parts, overview files and the header file;
// the ".ASC" companion. A changed or never saved VIP is saved first.
void CollectProjectFiles(ProjektInfo* project, CdFileList& list);

// The argument vector of a backup hand-over (disc name: "Backup" when none).
std::vector<std::string> CdApplicationArguments(const std::string& application,
                                                const std::string& exchangeFile,
                                                const std::string& discName,
                                                const std::vector<std::string>& paths);
// 1 when the application was started.
int BurnWithCdApplication(ProjektInfo* project, const char* name, int formatKind, void* exporter);
// Starts a program with an argument vector, detached; false (errno kept)
// when it cannot be run.
bool SpawnDetached(const std::vector<std::string>& argv);
