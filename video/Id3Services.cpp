#include "video/Id3Services.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/TextEncoding.h"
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

namespace {
// The offset of the ID3v1 tag: the last 128 bytes, or up to 99 bytes before
// them; -1 when there is none.
long long findId3v1(FILE* f, long long size) {
  for (long long back = 0; back < 100; ++back) {
    const long long at = size - 128 - back;
    if (at < 0) break;
    char t[3];
    if (fseeko(f, at, SEEK_SET) != 0 || std::fread(t, 1, 3, f) != 3) break;
    if (std::memcmp(t, "TAG", 3) == 0) return at;
  }
  return -1;
}

std::string field(const unsigned char* b, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && b[i]; ++i) {
    // ID3v1 texts are ISO-8859-1.
    plat::appendUtf8(out, b[i]);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}
}  // namespace

int ReadMp3TagInfo(ProjektInfo*, MarkerListEntry* marker, const char* mp3File, char* titleOut,
                   char* artistOut) {
  if (!mp3File) return 0;
  std::string title, artist;
  {
    ID3V2Tags tags(mp3File);
    if (tags.HasTag()) {
      title = tags.GetTitle();
      artist = tags.GetArtist();
    }
  }
  if (title.empty() || static_cast<unsigned char>(title[0]) == 0xFF) {
    title.clear();
    FILE* f = std::fopen(mp3File, "rb");
    if (!f) return 0;
    struct stat st{};
    const long long at = fstat(fileno(f), &st) == 0 ? findId3v1(f, st.st_size) : -1;
    unsigned char tag[128];
    if (at >= 0 && fseeko(f, at, SEEK_SET) == 0 && std::fread(tag, 1, 128, f) == 128) {
      title = field(tag + 3, 30);
      artist = field(tag + 33, 30);
    }
    std::fclose(f);
  }
  if (title.empty()) return 0;
  if (marker) SetMarkerName(marker, title.c_str());
  if (titleOut) std::snprintf(titleOut, kPathBytes, "%s", title.c_str());
  if (artistOut) std::snprintf(artistOut, kPathBytes, "%s", artist.c_str());
  return 1;
}

int WriteId3v1Tag(ProjektInfo*, MarkerListEntry* marker, const char* file) {
  if (!file) return 0;
  unsigned char tag[128] = {'T', 'A', 'G'};
  const char* title = marker && marker->mle_Name ? marker->mle_Name : "";
  if (!*title) return 0;
  // The title as ISO-8859-1: characters beyond it become '?'.
  size_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(title); *p && n < 30;) {
    unsigned c = *p++;
    if (c >= 0xC0 && c < 0xE0 && (*p & 0xC0) == 0x80) {
      c = ((c & 0x1F) << 6) | (*p++ & 0x3F);
    } else if (c >= 0x80) {
      while ((*p & 0xC0) == 0x80) ++p;
      c = '?';
    }
    tag[3 + n++] = static_cast<unsigned char>(c > 0xFF ? '?' : c);
  }
  tag[127] = 3;  // the genre byte the program writes
  FILE* f = std::fopen(file, "r+b");
  if (!f) return 0;
  struct stat st{};
  long long at = fstat(fileno(f), &st) == 0 ? findId3v1(f, st.st_size) : -1;
  if (at < 0) at = st.st_size;
  bool ok = fseeko(f, at, SEEK_SET) == 0 && std::fwrite(tag, 1, 128, f) == 128;
  if (std::fclose(f) != 0) ok = false;
  return ok ? 1 : 0;
}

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
