#include "project/ProjectLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/FileNames.h"
#include "core/Requesters.h"
#include "core/SampleStoreHooks.h"
#include "core/SettingsSwitches.h"
#include "core/Texts.h"
#include "project/ProjectFileFormat.h"

namespace {

constexpr int kSwitchVipAccessWarning = 102;

ProjectLockHandle* newHandle(int fd) {
  auto* h = new ProjectLockHandle;
  h->fd = fd;
  return h;
}

// The project file opened for writing with the exclusive lock; -1 when it
// cannot be opened for writing or another holder has it.
int holdProjectFile(const char* path) {
  const int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool writeLockFile(const char* lockPath, ProjectLockHandle* h) {
  uint8_t record[kLockRecordBytes] = {};
  std::memcpy(record, "PLKT", 4);
  PutU32(record, 4, kLockRecordBytes);
  char host[64] = {};
  if (::gethostname(host, sizeof host) != 0) host[0] = 0;
  host[63] = 0;
  std::memcpy(record + 8, host, std::strlen(host));
  PutText(record, 72, 128, LoadTextById(kProductTitleTextId, ""));
  // Written beside the final name and renamed over it, so a reader never
  // sees half a record.
  const std::string temp = std::string(lockPath) + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, record, sizeof record) == static_cast<ssize_t>(sizeof record);
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!ok || !stated || ::rename(temp.c_str(), lockPath) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  h->wroteLockFile = true;
  h->device = st.st_dev;
  h->inode = st.st_ino;
  return true;
}

bool fileExists(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void MakeLockPath(const char* projectPath, char* out) {
  out[0] = 0;
  if (!projectPath || !*projectPath) return;
  char path[kPathBytes];
  std::snprintf(path, sizeof path, "%s", projectPath);
  SetFileExtension(path, kLockExtension, 1);
  std::snprintf(out, kPathBytes, "%s", path);
}

LockRecordInfo ReadLockRecord(const char* lockPath) {
  LockRecordInfo info;
  const int fd = ::open(lockPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return info;
  uint8_t record[kLockRecordBytes] = {};
  ssize_t n = 0;
  while (n < static_cast<ssize_t>(sizeof record)) {
    const ssize_t r = ::read(fd, record + n, sizeof record - n);
    if (r <= 0) break;
    n += r;
  }
  ::close(fd);
  info.present = true;
  if (n >= 8 && GetU32(record, 4) > 0) {
    info.computer = GetText(record, 8, 64);
    info.product = GetText(record, 72, 128);
  }
  return info;
}

void* OpenProjectLock(const char* projectPath, char* lockPath, int check, int* declined) {
  // A lock handed out is always released with its project.
  InstallProjectLockHooks();
  char lock[kPathBytes];
  MakeLockPath(projectPath, lock);
  if (lockPath) std::snprintf(lockPath, kPathBytes, "%s", lock);
  if (!lock[0]) return nullptr;
  const bool lockExists = fileExists(lock);
  const int fd = holdProjectFile(projectPath);
  if (fd >= 0 || !lockExists) {
    ProjectLockHandle* h = newHandle(fd);
    writeLockFile(lock, h);  // failure is silent: the project stays openable
    return h;
  }
  // Held elsewhere.
  if (!check || GetIniValue(kSwitchVipAccessWarning) == 0) return newHandle(-1);
  const LockRecordInfo info = ReadLockRecord(lock);
  if (!info.present) return newHandle(-1);
  char text[2 * kPathBytes + 128];
  if (!info.computer.empty())
    std::snprintf(text, sizeof text, "The project: %s is already opened by user: %s", projectPath,
                  info.computer.c_str());
  else
    std::snprintf(text, sizeof text, "The project: %s is already opened.", projectPath);
  if (TwoReq(text, 21247, 21368, nullptr, 0)) return newHandle(-1);
  if (declined) *declined = 1;
  return nullptr;
}

bool ProjectLockHeld(const void* handle) {
  return handle && static_cast<const ProjectLockHandle*>(handle)->fd >= 0;
}

void FreeProjectLockHandle(void* handle) {
  auto* h = static_cast<ProjectLockHandle*>(handle);
  if (!h) return;
  if (h->fd >= 0) ::close(h->fd);
  delete h;
}

void ReleaseProjectLock(ProjektInfo* project) {
  if (!project) return;
  auto* h = static_cast<ProjectLockHandle*>(project->pi_LockFile);
  if (h) {
    char lock[kPathBytes];
    if (project->pi_LockPath[0]) {
      std::snprintf(lock, sizeof lock, "%s", project->pi_LockPath);
    } else {
      char path[kPathBytes];
      JoinPath(project->pi_Path, project->pi_Name, path);
      MakeLockPath(path, lock);
    }
    struct stat st {};
    if (h->wroteLockFile && lock[0] && ::stat(lock, &st) == 0 && st.st_dev == h->device &&
        st.st_ino == h->inode)
      ::unlink(lock);
    FreeProjectLockHandle(h);
    project->pi_LockFile = nullptr;
  }
  project->pi_LockPath[0] = 0;
}

void InstallProjectLockHooks() { sampleStoreHooks().releaseProjectLock = ReleaseProjectLock; }
