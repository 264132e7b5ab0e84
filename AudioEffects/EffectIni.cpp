// Effects in one section of an INI file: "version", one "P%04d" key per
// parameter ("%lf,%d,%s": value, link, name) and one "B%04d" header per
// interface buffer ("%d, %d, %s": bytes, mode, name) with its data lines:
// mode 0 raw bytes as hexadecimal lines of 32 bytes ("B%04d_%d"), mode 1 a
// text buffer in one line ("B%04d_1_1"), mode 2 the zlib-compressed bytes
// as hexadecimal lines ("B%04d_2_%d").
//
// Sections written here carry "version" 10017, so that the upgrade rules for
// older presets (version 9099 or below, or none) run only on those. Main
// thread.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AudioEffects/AudioEffect.h"
#include "core/ShellHooks.h"
#include "platform/base/Profile.h"

namespace {

constexpr int kIniDataVersion = 10017;
constexpr int kOldIniVersion = 9099;
constexpr size_t kLineBytes = 32;
constexpr int kMaxLines = 1 << 22;
constexpr unsigned kTextBuffer = 0x8;
constexpr unsigned kNotStored = 0x1;

std::string key(const char* format, int id) {
  char k[32];
  std::snprintf(k, sizeof k, format, id);
  return k;
}

bool writeHexLines(const char* file, const char* section, const std::string& prefix,
                   const uint8_t* bytes, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  int line = 1;
  for (size_t at = 0; at < size; at += kLineBytes, ++line) {
    std::string text;
    for (size_t i = at; i < std::min(size, at + kLineBytes); ++i) {
      text.push_back(kHex[bytes[i] >> 4]);
      text.push_back(kHex[bytes[i] & 15]);
    }
    const std::string k = prefix + "_" + std::to_string(line);
    if (!plat::writeProfileString(section, k.c_str(), text.c_str(), file)) return false;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Data lines from 1 upward until one is missing; bytes of two hex digits.
std::vector<uint8_t> readHexLines(const char* file, const char* section,
                                  const std::string& prefix) {
  std::vector<uint8_t> bytes;
  constexpr const char* kMissing = "\x01";
  for (int line = 1; line < kMaxLines; ++line) {
    const std::string k = prefix + "_" + std::to_string(line);
    const std::string text = plat::getProfileString(section, k, kMissing, file, 261);
    if (text == kMissing) break;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
      const int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
      if (hi < 0 || lo < 0) break;
      bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
  }
  return bytes;
}

void resetBuffer(CAudioParameterBuffer* b) { b->ResetToDefaults(); }

}  // namespace

int CAudioEffect::SaveIniSection(const char* file, const char* section) {
  if (!file || !*file || !section || !*section) return 0;
  const std::string version = std::to_string(kIniDataVersion);
  if (!plat::writeProfileString(section, "version", version.c_str(), file)) return 0;
  bool ok = true;
  for (int i = 0; ok && i < GetParameterCount(0, 0); ++i)
    ok = SaveIniParameter(file, section, i) != 0;
  if (!ok) return 0;
  LockInterfaceBuffers();
  for (CAudioParameterBuffer* b = GetInterfaceBuffer(-10); b; b = GetInterfaceBuffer(-9)) {
    ok = SaveIniBuffer(file, section, b) != 0 && ok;
    b->Unlock();
  }
  UnlockInterfaceBuffers();
  return ok ? 1 : 0;
}

int CAudioEffect::SaveIniParameter(const char* file, const char* section, int index) {
  if (index < 0 || index >= parameterCount_) return 0;
  if (TestParameterFlags(index, kNotStored)) return 1;
  CAudioParameterFloat* p = parameters_[index];
  const int id = p->GetId();
  float mn = 0, mx = 0, d = 0;
  if (!GetParameterRange(id, &mn, &mx, &d, 0, 0)) return 0;
  char name[20] = {};
  std::strncpy(name, p->GetName(), 19);
  char value[256];
  std::snprintf(value, sizeof value, "%lf,%d,%s",
                static_cast<double>(GetParameterValue(id, nullptr, 0, 0)),
                p->GetParamAutomationLane(), name);
  return plat::writeProfileString(section, key("P%04d", id).c_str(), value, file) ? 1 : 0;
}

int CAudioEffect::SaveIniBuffer(const char* file, const char* section, CAudioParameterBuffer* b) {
  if (b && (b->GetFlags() & kNotStored)) return 1;
  if (!file || !*file || !section || !*section || !b) return 0;
  const int n = b->GetSize(0);
  if (n <= 0) return 1;
  const auto* bytes = static_cast<const uint8_t*>(b->GetData(b->GetCount(0), 0));
  if (!bytes) return 1;
  int mode = 0;
  std::vector<uint8_t> packed;
  if (b->GetFlags() & kTextBuffer) {
    mode = 1;
  } else {
    uLongf target = static_cast<uLongf>(static_cast<double>(n) * 1.1 + 12);
    packed.resize(target);
    if (compress(packed.data(), &target, bytes, static_cast<uLong>(n)) == Z_OK && target > 0 &&
        target <= packed.size()) {
      packed.resize(target);
      mode = 2;
    }
  }
  const std::string head = key("B%04d", b->GetId());
  char name[100] = {};
  std::strncpy(name, b->GetName(), 99);
  char header[160];
  std::snprintf(header, sizeof header, "%d, %d, %s", n, mode, name);
  if (!plat::writeProfileString(section, head.c_str(), header, file)) return 0;
  if (mode == 1) {
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    text.resize(std::strlen(text.c_str()));
    return plat::writeProfileString(section, (head + "_1_1").c_str(), text.c_str(), file) ? 1 : 0;
  }
  if (mode == 2)
    return writeHexLines(file, section, head + "_2", packed.data(), packed.size()) ? 1 : 0;
  return writeHexLines(file, section, head, bytes, static_cast<size_t>(n)) ? 1 : 0;
}

int CAudioEffect::LoadIniSection(const char* file, const char* section) {
  if (!file || !*file || !section || !*section) return 0;
  const int version = plat::getProfileInt(section, "version", 0, file);
  bool ok = true;
  for (int i = 0; ok && i < GetParameterCount(0, 0); ++i)
    ok = LoadIniParameter(file, section, i) != 0;
  const bool old = version <= kOldIniVersion;
  const int type = GetType(0);
  float mn, mx, d;
  if ((type == 237 || type == 400) && GetParameterRange(15, &mn, &mx, &d, 0, 0) && old &&
      static_cast<int>(GetParameterValue(15, nullptr, 0, 0)) == 3)
    SetParameterValue(15, 4.0f, true, false, 0, 0);
  if (type == 240 || type == 241 || type == 245) {
    SetParameterValue(1021, -1.0f, false, false, 0, 0);
    SetParameterValue(1030, old ? 0.0f : 1.0f, false, false, 0, 0);
  }
  LockInterfaceBuffers();
  for (CAudioParameterBuffer* b = GetInterfaceBuffer(-10); b; b = GetInterfaceBuffer(-9)) {
    ok = LoadIniBuffer(file, section, b) != 0 && ok;
    b->Unlock();
  }
  UnlockInterfaceBuffers();
  return ok ? 1 : 0;
}

int CAudioEffect::LoadIniParameter(const char* file, const char* section, int index) {
  if (index < 0 || index >= parameterCount_) return 0;
  if (TestParameterFlags(index, kNotStored)) return 1;
  const int id = parameters_[index]->GetId();
  float mn = 0, mx = 0, def = 0;
  if (!GetParameterRange(id, &mn, &mx, &def, 0, 0)) return 0;
  if (GetType(0) == 240)
    for (int skip : {1004, 1017, 1018, 1019, 1020, 1031})
      if (id == skip) return 1;
  const std::string text = plat::getProfileString(section, key("P%04d", id), "", file, 201);
  double value = def;
  int link = 0;
  if (text.empty() || std::sscanf(text.c_str(), "%lf,%d", &value, &link) < 1) {
    value = def;
    link = 0;
  }
  SetParameterValue(id, static_cast<float>(value), true, false, 0, 0);
  SetParameterAutomationLane(id, link);
  return 1;
}

int CAudioEffect::LoadIniBuffer(const char* file, const char* section, CAudioParameterBuffer* b) {
  if (b && (b->GetFlags() & kNotStored)) return 1;
  if (!file || !*file || !section || !*section || !b) return 0;
  const std::string head = key("B%04d", b->GetId());
  const std::string header = plat::getProfileString(section, head, "", file, 256);
  if (header.empty()) {
    resetBuffer(b);
    return 1;
  }
  int declared = 0, mode = -1;
  if (std::sscanf(header.c_str(), "%d, %d", &declared, &mode) < 2) mode = -1;
  if (b->GetSize(0) <= 0 || mode < 0 || mode > 2) return 0;
  if (mode == 1) {
    const size_t room = static_cast<size_t>(std::max(b->GetSize(0), declared)) + 1;
    const std::string text =
        plat::getProfileString(section, head + "_1_1", "", file, std::max<size_t>(room, 261));
    const unsigned length = static_cast<unsigned>(text.size()) + 1;
    b->SetData(text.c_str(), static_cast<int>(length), 0, 1,
               length > static_cast<unsigned>(b->GetSize(0)));
    return 1;
  }
  std::vector<uint8_t> bytes = readHexLines(file, section, mode == 2 ? head + "_2" : head);
  if (mode == 2) {
    // The header's size says what the bytes inflate to; a damaged one is
    // bounded by twice the buffer.
    uLongf target = static_cast<uLongf>(2 * b->GetSize(0));
    if (declared > 0 && declared <= (1 << 26)) target = std::max<uLongf>(target, declared);
    std::vector<uint8_t> plain(target);
    if (!bytes.empty() &&
        uncompress(plain.data(), &target, bytes.data(), static_cast<uLong>(bytes.size())) == Z_OK &&
        target > 0) {
      b->SetData(plain.data(), static_cast<int>(target), 0, 1, true);
    } else {
      // Compressed bytes are no settings: the buffer keeps its default.
      resetBuffer(b);
      char line[200];
      std::snprintf(line, sizeof line,
                    "Effect preset: buffer \"%s\" [%d] of section \"%s\" cannot be inflated",
                    b->GetName(), b->GetId(), section);
      shellHook().WriteLogEntry(line, false, nullptr, nullptr);
    }
    return 1;
  }
  if (!bytes.empty())
    b->SetData(bytes.data(), static_cast<int>(bytes.size()), 0, 1,
               bytes.size() > static_cast<size_t>(b->GetSize(0)));
  return 1;
}
