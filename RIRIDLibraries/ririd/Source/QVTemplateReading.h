// The value readers that every template class reader shares: a key is read
// into a 512-byte buffer (a longer value is cut, never overrun), an empty
// value counts as absent, and an absent key leaves its field as it was.
// Used only by the template code. User-interface thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "platform/base/Log.h"

namespace qvtemplate {

constexpr int kValueSize = 512;

// A key built from a prefix and a suffix ("%s.%s", or the suffix alone
// without a prefix), cut to the value buffer's size.
class Key {
 public:
  Key(const char* prefix, const char* suffix) {
    if (prefix != nullptr && *prefix != 0)
      std::snprintf(text_, sizeof text_, "%s%s", prefix, suffix);
    else
      std::snprintf(text_, sizeof text_, "%s", suffix[0] == '.' ? suffix + 1 : suffix);
  }
  operator const char*() const { return text_; }

 private:
  char text_[kValueSize];
};

inline bool ReadText(CQVIniFileReader* reader, const char* section, const char* key,
                     char (&buffer)[kValueSize]) {
  buffer[0] = 0;
  if (reader == nullptr || section == nullptr || key == nullptr) return false;
  reader->GetString(section, key, "", buffer, kValueSize);
  return buffer[0] != 0;
}

inline bool HasKey(CQVIniFileReader* reader, const char* section, const char* key) {
  char buffer[kValueSize];
  return ReadText(reader, section, key, buffer);
}

// Integers: decimal with an optional sign.
inline bool ReadInt(CQVIniFileReader* reader, const char* section, const char* key,
                    int32_t* field) {
  char buffer[kValueSize];
  if (!ReadText(reader, section, key, buffer)) return false;
  *field = ReadIntValue(reader, section, key, *field);
  return true;
}
inline bool ReadInt16(CQVIniFileReader* reader, const char* section, const char* key,
                      int16_t* field) {
  int32_t v = *field;
  if (!ReadInt(reader, section, key, &v)) return false;
  *field = static_cast<int16_t>(v);
  return true;
}

// Constant names: the OR of the known names (0 when none is known).
inline bool ReadFlags(CQVIniFileReader* reader, const char* section, const char* key,
                      uint32_t* field) {
  char buffer[kValueSize];
  if (!ReadText(reader, section, key, buffer)) return false;
  *field = ParseFlags(buffer, 0);
  return true;
}
template <class T>
bool ReadFlagsAs(CQVIniFileReader* reader, const char* section, const char* key, T* field) {
  uint32_t v = static_cast<uint32_t>(*field);
  if (!ReadFlags(reader, section, key, &v)) return false;
  *field = static_cast<T>(v);
  return true;
}
// Constant names ORed into the field.
inline bool OrFlags(CQVIniFileReader* reader, const char* section, const char* key,
                    uint32_t* field) {
  uint32_t v = 0;
  if (!ReadFlags(reader, section, key, &v)) return false;
  *field |= v;
  return true;
}

inline bool ReadRect(CQVIniFileReader* reader, const char* section, const char* key,
                     plat::Rect* field) {
  char buffer[kValueSize];
  if (!ReadText(reader, section, key, buffer)) return false;
  int v[4];
  ParseRect(buffer, v);
  *field = {v[0], v[1], v[2], v[3]};
  return true;
}
inline bool ReadSize(CQVIniFileReader* reader, const char* section, const char* key,
                     plat::Size* field) {
  plat::Rect r;
  if (!ReadRect(reader, section, key, &r)) return false;
  *field = {r.left, r.top};
  return true;
}
inline bool ReadPoint(CQVIniFileReader* reader, const char* section, const char* key,
                      plat::Point* field) {
  plat::Rect r;
  if (!ReadRect(reader, section, key, &r)) return false;
  *field = {r.left, r.top};
  return true;
}

// Colours: red, green, blue, each modulo 256.
inline bool ReadColor(CQVIniFileReader* reader, const char* section, const char* key,
                      plat::ColorRef* field) {
  char buffer[kValueSize];
  if (!ReadText(reader, section, key, buffer)) return false;
  ParseColor(buffer, field);
  return true;
}
// Four numbers: red, green, blue and the alpha in the top byte.
inline bool ReadColorAlpha(CQVIniFileReader* reader, const char* section, const char* key,
                           uint32_t* field) {
  plat::Rect r;
  if (!ReadRect(reader, section, key, &r)) return false;
  *field = static_cast<uint32_t>(r.left & 0xFF) | (static_cast<uint32_t>(r.top & 0xFF) << 8) |
           (static_cast<uint32_t>(r.right & 0xFF) << 16) |
           (static_cast<uint32_t>(r.bottom & 0xFF) << 24);
  return true;
}

inline bool IsEmptyRect(const plat::Rect& r) { return plat::IsRectEmpty(r); }

// Step 1 of every class reader.
inline bool ArgumentsPresent(const void* reader, const char* section, const void* record,
                             const void* entry) {
  return reader != nullptr && section != nullptr && record != nullptr && entry != nullptr &&
         GetConstantTable() != nullptr;
}

// The option word: "options" replaces, "optionsToAdd" sets, "optionsToRemove"
// clears.
inline uint32_t ReadOptionWord(CQVIniFileReader* reader, const char* section, uint32_t current) {
  uint32_t v = current;
  ReadFlags(reader, section, "options", &v);
  uint32_t add = 0, remove = 0;
  if (ReadFlags(reader, section, "optionsToAdd", &add)) v |= add;
  if (ReadFlags(reader, section, "optionsToRemove", &remove)) v &= ~remove;
  return v;
}

// "baseTemplate": the base's whole record is copied over this one. A base
// is applied only when it is a template of the same class and following the
// bases does not loop; otherwise (and when the name is not found) the
// result is false and the record keeps its values. The result is false too
// while the base itself is incomplete.
template <class T>
bool ApplyBaseTemplate(CQVIniFileReader* reader, const char* section, T* record,
                       CQVControlTemplateCacheEntry* entry) {
  char base[kValueSize];
  if (!ReadText(reader, section, "baseTemplate", base)) return true;
  if (entry->BaseChainLoops(section)) {
    plat::log(plat::LogLevel::Debug, "%s:%d: template \"%s\": its bases form a loop", __FILE__,
              __LINE__, section);
    return false;
  }
  const int index = entry->FindTemplate(base);
  if (index < 0) return false;
  const T* source = entry->GetRecord<T>(index);
  if (source == nullptr) {
    plat::log(plat::LogLevel::Warning, "%s:%d: template \"%s\": base \"%s\" is of another class",
              __FILE__, __LINE__, section, base);
    return false;
  }
  if (source != record) *record = *source;
  // A base that is itself incomplete (its own base or a reference still
  // missing) leaves this template incomplete too, so that the next
  // resolution pass copies it again once the base is whole.
  return entry->GetTemplate(index).loaded;
}

// A template reference of the key: the named template's record when it is
// of class T; none when the name is not found or names another class.
// `found` tells whether a usable record was found.
template <class T>
const T* FindReference(CQVIniFileReader* reader, const char* section, const char* key,
                       CQVControlTemplateCacheEntry* entry, bool* present, bool* found) {
  char name[kValueSize];
  *present = ReadText(reader, section, key, name);
  *found = false;
  if (!*present) return nullptr;
  const T* record = entry->FindRecord<T>(name);
  *found = record != nullptr;
  return record;
}

}  // namespace qvtemplate
