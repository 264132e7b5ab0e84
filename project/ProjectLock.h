// The project lock: while a virtual project is open, this instance holds its
// file open for writing under an exclusive advisory lock (flock) and keeps a
// 200-byte lock record in "<name>.vi~" beside it (tag "PLKT", size 200, the
// computer name, the product text). Another instance, or a second attempt
// in this one, finds the project file locked and the lock file present and,
// with the setting "EnableVIPAccessWarning" on, is asked whether to open the
// project all the same. The advisory lock binds only programs that take it
// too; the lock file is a plain visible file (there is no hidden attribute).
//
// A lock file is deleted only by the instance that wrote it, and only while
// it is still the file that instance wrote: a project opened after
// "Continue" next to another instance's lock leaves that lock file alone.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/ProjectRecords.h"

constexpr uint32_t kLockRecordBytes = 200;
constexpr const char* kLockExtension = ".vi~";

// The lock handle stored in pi_LockFile. fd -1 stands for the handle the
// system calls invalid: the project counts as locked, but its file is not
// held.
struct ProjectLockHandle {
  int fd = -1;
  bool wroteLockFile = false;  // this instance wrote the lock file ...
  uint64_t device = 0;         // ... which is this file
  uint64_t inode = 0;
};

// Null when the user declined (declined set to 1 when given) or the path is
// unusable, else a handle (possibly the invalid one). lockPath (kPathBytes)
// receives the lock file's path.
void* OpenProjectLock(const char* projectPath, char* lockPath, int check, int* declined);
void ReleaseProjectLock(ProjektInfo* project);
// Closes and frees a handle without touching the lock file.
void FreeProjectLockHandle(void* handle);
// True for a handle that holds the project file.
bool ProjectLockHeld(const void* handle);

// The lock path of a project path: its extension replaced by ".vi~".
void MakeLockPath(const char* projectPath, char* out);

// What a lock record says: empty user when the record has no size field.
struct LockRecordInfo {
  bool present = false;
  std::string computer;
  std::string product;
};
LockRecordInfo ReadLockRecord(const char* lockPath);

// Has DeleteProjekt release the lock of a project it takes apart.
void InstallProjectLockHooks();
