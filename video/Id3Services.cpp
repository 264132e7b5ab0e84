#include "video/Id3Services.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "video/Id3v2Tags.h"

int ReadId3LengthMs(const char* fileName) {
  if (!fileName) return 0;
  ID3V2Tags tags(fileName);
  if (!tags.HasTag()) return 0;
  const std::string text = tags.GetLength();
  long long ms = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    ms = ms * 10 + (c - '0');
    if (ms > 0x7FFFFFFF) return 0;
  }
  return static_cast<int>(ms);
}

int WriteId3v2Tags(ProjektInfo*, MarkerListEntry* marker, const char* fileName, int lengthMs) {
  if (!fileName) return 0;
  ID3V2Tags tags(fileName);
  if (marker && marker->mle_Name) tags.SetTitle(marker->mle_Name);
  if (lengthMs > 0) tags.SetLength(lengthMs);
  return tags.Save() == 0 ? 1 : 0;
}

namespace {
bool readTail(const char* path, unsigned char tag[128], long long* size) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  struct stat st{};
  bool ok = fstat(fileno(f), &st) == 0;
  *size = st.st_size;
  ok = ok && st.st_size >= 128 && fseeko(f, st.st_size - 128, SEEK_SET) == 0 &&
       std::fread(tag, 1, 128, f) == 128;
  std::fclose(f);
  return ok && std::memcmp(tag, "TAG", 3) == 0;
}
}  // namespace

int CopyId3v1Tag(const char* fromMp3, const char* toFile) {
  if (!fromMp3 || !toFile) return 0;
  unsigned char tag[128], old[128];
  long long size = 0, toSize = 0;
  if (!readTail(fromMp3, tag, &size)) return 0;
  const bool hadTag = readTail(toFile, old, &toSize);
  FILE* f = std::fopen(toFile, "r+b");
  if (!f) return 0;
  bool ok = fseeko(f, hadTag ? toSize - 128 : toSize, SEEK_SET) == 0 &&
            std::fwrite(tag, 1, 128, f) == 128;
  if (std::fclose(f) != 0) ok = false;
  return ok ? 1 : 0;
}
