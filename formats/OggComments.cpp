#include "formats/OggComments.h"

#include <strings.h>
#include <vorbis/vorbisfile.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "arranger/model/MarkerEntries.h"
#include "core/Lists.h"
#include "core/Memory.h"
#include "core/WaveMetadata.h"
#include "formats/AudioInterfaces.h"
#include "formats/CdMarkerQueries.h"
#include "formats/MarkupWriter.h"

namespace {

enum class Field { U32, U16, Text };
struct LoopKey {
  const char* key;
  Field kind;
  int offset;
  int size;  // text fields: bytes with the terminator
};
// In the order the keys are compared; offsets of the "mede" block.
constexpr LoopKey kLoopKeys[] = {
    {"_QVMEDE_Version", Field::U32, 0, 4},
    {"_QVMEDE_BG", Field::U32, 4, 4},
    {"_QVMEDE_FG", Field::U32, 8, 4},
    {"_QVMEDE_TextColor", Field::U32, 12, 4},
    {"_QVMEDE_BPMInt", Field::U32, 16, 4},
    {"_QVMEDE_BPMFrc", Field::U32, 20, 4},
    {"_QVMEDE_IconNumber", Field::U16, 32, 2},
    {"_QVMEDE_Harmony", Field::Text, 34, 30},
    {"_QVMEDE_InstGroup", Field::Text, 64, 30},
    {"_QVMEDE_InstSubGroup", Field::Text, 94, 30},
    {"_QVMEDE_TSAlgoInfo", Field::U32, 124, 4},
    {"_QVMEDE_BPMIntPatchOzv", Field::U32, 128, 4},
    {"_QVMEDE_BPMFrcPatchOzv", Field::U32, 132, 4},
    {"_QVMEDE_HarmonyPatchOzv", Field::Text, 136, 32},
    {"_QVMEDE_BPMIntPatchAuto", Field::U32, 168, 4},
    {"_QVMEDE_BPMFrcPatchAuto", Field::U32, 172, 4},
};

// "%lu": optional blanks, then digits. 1 parsed, 0 no number, 2 empty.
int parseUnsigned(const char* s, unsigned long* out, const char** end = nullptr) {
  if (!*s) return 2;
  while (std::isspace(static_cast<unsigned char>(*s))) ++s;
  if (*s == '+') ++s;
  if (!std::isdigit(static_cast<unsigned char>(*s))) return 0;
  unsigned long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*s))) {
    v = v * 10 + static_cast<unsigned long>(*s - '0');
    if (v > 0xFFFFFFFFul) v = 0xFFFFFFFFul;  // kept to 32 bits
    ++s;
  }
  *out = v;
  if (end) *end = s;
  return 1;
}

void putLe(MedeInfo* r, int offset, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) r->bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

int ParseLoopAttribute(MedeInfo* record, const char* key, const char* value) {
  if (!record || !key) return 0;
  if (!value) value = "";
  for (const LoopKey& k : kLoopKeys) {
    if (std::strcmp(key, k.key) != 0) continue;
    if (k.kind == Field::Text) {
      std::memset(record->bytes + k.offset, 0, static_cast<size_t>(k.size));
      CopyStringBounded(reinterpret_cast<char*>(record->bytes + k.offset), value,
                        static_cast<unsigned>(k.size));
      return 1;
    }
    unsigned long v = 0;
    const int r = parseUnsigned(value, &v);
    if (r == 0) return 0;
    if (r == 1) putLe(record, k.offset, static_cast<uint32_t>(v), k.kind == Field::U16 ? 2 : 4);
    return 1;
  }
  return 0;
}

int ReadOggMetadata(ProjektInfo* project, const char* fileName) {
  if (!project || !fileName) return 0;
  // Cleared, which also clears the patch fields ResetTempoCorrection
  // (InitLoopAttributeRecord) would; version 1.
  MedeInfo record{};
  putLe(&record, 0, 1, 4);
  unsigned long version = 1;
  bool found = false;
  int result = 0;
  FILE* f = std::fopen(fileName, "rb");
  if (!f) return 0;
  OggVorbis_File vf;
  if (ov_open(f, &vf, nullptr, 0) != 0) {
    std::fclose(f);
    return 0;
  }
  const vorbis_comment* c = ov_comment(&vf, -1);
  for (int i = 0; c && i < c->comments; ++i) {
    if (!c->user_comments[i]) continue;
    char line[256];
    CopyStringBounded(line, c->user_comments[i], sizeof line);
    char* eq = std::strchr(line, '=');
    const char* value = "";
    if (eq) {
      *eq = 0;
      value = eq + 1;
    }
    const char* key = line;
    unsigned long number = 0;
    if (strcasecmp(key, "_MarkerListVersion") == 0) {
      if (parseUnsigned(value, &number) == 1 && number > 0) version = number;
    } else if (strcasecmp(key, "_MarkerCount") == 0) {
      parseUnsigned(value, &number);
    } else if (std::strncmp(key, "Marker", 6) == 0 &&
               std::isdigit(static_cast<unsigned char>(key[6]))) {
      const char* rest = nullptr;
      if (parseUnsigned(value, &number, &rest) != 1) continue;
      if (version == 2) {
        // The position, white space, then the name to the end.
        if (!std::isspace(static_cast<unsigned char>(*rest))) continue;
        while (std::isspace(static_cast<unsigned char>(*rest))) ++rest;
        if (!*rest) continue;
        char name[128];
        CopyStringBounded(name, rest, sizeof name);
        CursorEntryRequest request;
        request.position = static_cast<int64_t>(number);
        request.name = name;
        request.mode = 1;  // never merged with a marker already there
        if (NewCursorEntry(project, request, 1)) result = 1;
      } else {
        char word[256] = {};
        if (std::sscanf(rest, " %255s", word) != 1) continue;
        if (static_cast<int32_t>(static_cast<uint32_t>(number)) <= 0) continue;
        CursorEntryRequest request;
        request.position = static_cast<int64_t>(number);
        request.mode = 0;
        const int list = strcasecmp(word, "Beat") == 0 ? 1 : 0;
        NewCursorEntry(project, request, list);
        result = 1;
      }
    } else if (ParseLoopAttribute(&record, key, value)) {
      found = true;
    }
  }
  ov_clear(&vf);  // closes the file
  if (found) ApplyLoopInfoBlock(project, &record, fileName);  // ApplyLoopAttributes
  return result;
}

void AddMarkerComments(ProjektInfo* project, VideoExport2* exporter) {
  if (!project || !exporter) return;
  int count = 0;
  for (int list = 0; list < 2; ++list)
    for (ListNode* n = ListFirst(&project->pi_Markers[list]); n; n = ListNext(n)) ++count;
  exporter->SetTag("_MarkerListVersion", "2");
  exporter->SetTag("_MarkerCount", std::to_string(count).c_str());
  int number = 0;
  for (int list = 0; list < 2; ++list) {
    for (ListNode* n = ListFirst(&project->pi_Markers[list]); n; n = ListNext(n)) {
      const auto* m = reinterpret_cast<const MarkerListEntry*>(n);
      const char* name = MarkerNameText(m);
      const std::string key = "Marker" + std::to_string(number++);
      const std::string value = std::to_string(m->mle_Start) + " " + (name ? name : "");
      exporter->SetTag(key.c_str(), value.c_str());
    }
  }
}

void InstallOggMetadataHook() { SetOggMetadataReader(&ReadOggMetadata); }
