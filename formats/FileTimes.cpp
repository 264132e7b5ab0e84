#include "formats/FileTimes.h"

#include <sys/stat.h>

namespace {
// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600ull;
}  // namespace

uint64_t FileTimeFromTimespec(const timespec& t) {
  const int64_t seconds = static_cast<int64_t>(t.tv_sec) + static_cast<int64_t>(kEpochDifference);
  if (seconds < 0) return 0;
  return static_cast<uint64_t>(seconds) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
}

bool GetSoundFileStamp(const char* path, SoundFileStamp* out) {
  struct stat st {};
  if (!path || !out || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out->size = static_cast<int64_t>(st.st_size);
  out->fileTime = FileTimeFromTimespec(st.st_mtim);
  return true;
}
