// File times as the program's files store them: 100 ns units since 1601
// (the FILETIME count), converted from the file system's st_mtim.
//
// Any thread.
#pragma once

#include <cstdint>
#include <ctime>

// The FILETIME count of a POSIX time.
uint64_t FileTimeFromTimespec(const timespec& time);

struct SoundFileStamp {
  int64_t size = 0;
  uint64_t fileTime = 0;  // last write
};
// False when the file does not exist or is no regular file.
bool GetSoundFileStamp(const char* path, SoundFileStamp* out);
