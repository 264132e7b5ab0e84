#include "video/VideoServices.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>

void ReadMpegStreamProperties(const char* fileName, uint32_t out[4]) {
  if (!out) return;
  std::memset(out, 0, 4 * sizeof(uint32_t));
  if (!fileName) return;
  const char* dot = std::strrchr(fileName, '.');
  if (dot && strcasecmp(dot, ".vob") == 0 && out[2]) out[1] = 1;
}

int64_t GetFileSizeByName(const char* path) {
  if (!path || !*path) return -1;
  struct stat st {};
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}
