#include "engine/OutputDevices.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/ListPositions.h"
#include "core/SettingsIni.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "engine/DeviceLayer.h"
#include "engine/MultiChannelDevices.h"
#include "engine/OutputUnits.h"

OutputDeviceTables OutputDevices = [] {
  OutputDeviceTables t{};
  std::fill(std::begin(t.waveOutOrder), std::end(t.waveOutOrder), -1);
  std::fill(std::begin(t.asioOrder), std::end(t.asioOrder), -1);
  return t;
}();

namespace {

std::atomic<int> gVirtualOut{0};

DeviceSettingsServices gServices;

void copyCut(char* out, int size, const char* text) {
  if (!out || size <= 0) return;
  std::snprintf(out, static_cast<size_t>(size), "%s", text ? text : "");
}

const char* asioDriverName() {
  const char* n = gServices.asioDriverName ? gServices.asioDriverName() : nullptr;
  return n ? n : "";
}
bool asioRunning() { return gServices.asioDriverRunning && gServices.asioDriverRunning(); }
int asioOutPairs() {
  return gServices.asioOutputPairs ? std::clamp(gServices.asioOutputPairs(), 0, 128) : 0;
}
int asioInPairs() {
  return gServices.asioInputPairs ? std::clamp(gServices.asioInputPairs(), 0, 128) : 0;
}

int waveOutName(int device, char* out, int size) {
  plat::WAVEOUTCAPS caps;
  if (DLLwaveOutGetDevCaps(device, &caps) != 0) {
    copyCut(out, size, "");
    return 0;
  }
  copyCut(out, size, caps.szPname);
  return 1;
}

int kindCount(unsigned kind) {
  switch (kind) {
    case 0:
      return GetWaveOutDeviceTotal();
    case 1:
      return gServices.waveInCount ? std::clamp(gServices.waveInCount(), 0, 128) : 0;
    case 4:
      return gServices.midiOutCount ? std::clamp(gServices.midiOutCount(), 0, 128) : 0;
    case 5:
      return gServices.midiInCount ? std::clamp(gServices.midiInCount(), 0, 128) : 0;
    default:
      return 128;
  }
}

// The name a device of a kind carries in the settings file.
void deviceNameOf(unsigned kind, int device, char* out, int size) {
  out[0] = 0;
  switch (kind) {
    case 0:
      waveOutName(device, out, size);
      break;
    case 1:
      if (gServices.waveInName) gServices.waveInName(device, out, size);
      break;
    case 2:
    case 3:
      std::snprintf(out, static_cast<size_t>(size), "%s (%2d+%2d)", asioDriverName(),
                    2 * device + 1, 2 * device + 2);
      break;
    case 4:
      if (gServices.midiOutName) gServices.midiOutName(device, out, size);
      break;
    case 5:
      if (gServices.midiInName) gServices.midiInName(device, out, size);
      break;
    default:
      break;
  }
}

struct KindInfo {
  const char* section;
  const char* prefix;
};
KindInfo kindInfo(unsigned kind) {
  static constexpr KindInfo table[] = {{"AudioOut", "out"}, {"AudioIn", "in"},  {"AsioOut", "out"},
                                       {"AsioIn", "in"},    {"MidiOut", "out"}, {"MidiIn", "in"}};
  return kind < 6 ? table[kind] : KindInfo{nullptr, nullptr};
}

std::string sectionOf(unsigned kind) {
  const KindInfo info = kindInfo(kind);
  if (kind == 2 || kind == 3) return std::string(info.section) + " " + asioDriverName();
  return info.section;
}

}  // namespace

DeviceSettingsServices& deviceSettingsServices() { return gServices; }

bool IsAsioMode() { return (static_cast<uint32_t>(MainSettings.Flags4) & 0x20000u) != 0; }

int GetVirtualWaveOutCount() { return gVirtualOut.load(std::memory_order_acquire); }
void SetVirtualWaveOutCount(int count) { gVirtualOut.store(std::clamp(count, 0, 128)); }

int GetWaveOutDeviceTotal() {
  return std::min<int>(static_cast<int>(plat::waveOutGetNumDevs()) + GetVirtualWaveOutCount(),
                       kMaxOutputDevices);
}

void ClearOutputDeviceTables() {
  OutputDevices = OutputDeviceTables{};
  std::fill(std::begin(OutputDevices.waveOutOrder), std::end(OutputDevices.waveOutOrder), -1);
  std::fill(std::begin(OutputDevices.asioOrder), std::end(OutputDevices.asioOrder), -1);
}

void ResetOutputDeviceOrder() {
  OutputDeviceTables& t = OutputDevices;
  if (IsAsioMode()) {
    if (!*asioDriverName()) {
      t.asioPairCount = t.asioVisibleCount = 0;
      return;
    }
    int pairs = gServices.asioOutputPairs ? std::max(0, gServices.asioOutputPairs()) : 0;
    pairs = std::min(pairs, 128);
    t.asioPairCount = pairs;
    t.asioVisibleCount = pairs > 4 ? 4 : pairs;
    std::fill(std::begin(t.asioOrder), std::end(t.asioOrder), -1);
    for (int i = 0; i < pairs; ++i) t.asioOrder[i] = i;
    for (int i = t.asioVisibleCount; i < pairs; ++i) t.asio[i].flags = 1;
    return;
  }
  t.waveOutCount = GetWaveOutDeviceTotal();
  std::fill(std::begin(t.waveOutOrder), std::end(t.waveOutOrder), -1);
  for (int i = 0; i < t.waveOutCount; ++i) t.waveOutOrder[i] = i;
}

int GetOutputDeviceCount() {
  OutputDeviceTables& t = OutputDevices;
  if (IsAsioMode()) {
    if (t.asioVisibleCount == 0) ResetOutputDeviceOrder();
    return t.asioVisibleCount;
  }
  if (t.waveOutCount == 0) ResetOutputDeviceOrder();
  return t.waveOutCount;
}

int GetOutputUnitCount() {
  if (IsAsioMode() && asioRunning()) return asioOutPairs();
  return SysBase ? GetWaveOutDeviceTotal() : 0;
}

int MapOutputDevice(int position) {
  if (position < 0) return position;
  OutputDeviceTables& t = OutputDevices;
  const bool asio = IsAsioMode();
  if ((asio ? t.asioVisibleCount : t.waveOutCount) == 0) ResetOutputDeviceOrder();
  const int* order = asio ? t.asioOrder : t.waveOutOrder;
  if (position >= kMaxOutputDevices) position = 0;
  if (order[position] >= 0) return order[position];
  return order[0] >= 0 ? order[0] : 0;
}

OutputDeviceEntry* GetOutputDeviceEntry(int device) {
  if (device < 0 || device >= kMaxOutputDevices) return nullptr;
  return IsAsioMode() ? &OutputDevices.asio[device] : &OutputDevices.waveOut[device];
}

OutputDeviceEntry* GetWaveOutEntry(int device) {
  if (device < 0 || device >= kMaxOutputDevices) return nullptr;
  return &OutputDevices.waveOut[device];
}

PlayUnit* GetUnitOfDevice(int device) {
  if (!MultiUnitMode.load()) return &PlayUnits[0];
  OutputDeviceTables& t = OutputDevices;
  if (t.waveOutCount == 0) {
    t.waveOutCount = GetWaveOutDeviceTotal();
    for (int i = 0; i < t.waveOutCount; ++i) t.waveOutOrder[i] = i;
  }
  for (int i = 0; i < kMaxOutputDevices; ++i)
    if (t.waveOutOrder[i] == device) return &PlayUnits[i];
  return nullptr;
}

const char* GetOutputDeviceName(int position, char* out, int size, unsigned flags) {
  if (!out || size <= 0) return nullptr;
  out[0] = 0;
  OutputDeviceTables& t = OutputDevices;
  const unsigned channelFlags = flags & 6u;
  if (IsAsioMode()) {
    int pair = position;
    if (!(flags & 8)) {
      if (t.asioVisibleCount == 0) ResetOutputDeviceOrder();
      if (position < 0 || position >= t.asioVisibleCount || t.asioOrder[position] < 0)
        return nullptr;
      pair = MapOutputDevice(position);
      OutputDeviceEntry& e = t.asio[pair];
      if (e.alias[0]) {
        copyCut(out, size, e.alias);
        if (channelFlags) DeriveChannelDeviceName(out, size, channelFlags);
        return e.alias;
      }
    }
    std::snprintf(out, static_cast<size_t>(size), "%s Out (%2d+%2d)", asioDriverName(),
                  2 * pair + 1, 2 * pair + 2);
  } else {
    if (t.waveOutCount == 0) ResetOutputDeviceOrder();
    if (position < 0 || position >= t.waveOutCount || t.waveOutOrder[position] < 0) return nullptr;
    const int device = MapOutputDevice(position);
    OutputDeviceEntry& e = t.waveOut[device];
    if (e.alias[0]) {
      copyCut(out, size, e.alias);
      if (channelFlags) DeriveChannelDeviceName(out, size, channelFlags);
      return e.alias;
    }
    waveOutName(device, out, size);
  }
  if (channelFlags) DeriveChannelDeviceName(out, size, channelFlags);
  return nullptr;
}

void DeriveChannelDeviceName(char* name, int size, unsigned flags) {
  if (!name || size <= 0 || !(flags & 6)) return;
  const bool left = (flags & 2) != 0;
  std::string s(name);
  if (const size_t pp = s.find("++", 1); pp != std::string::npos && pp >= 1) {
    if (left) {
      s.resize(pp);
    } else {
      size_t from = pp + 2;
      while (from < s.size() && s[from] == ' ') ++from;
      s = s.substr(from);
    }
    copyCut(name, size, s.c_str());
    return;
  }
  const size_t plus = s.rfind('+');
  if (plus != std::string::npos) {
    std::string w = s;
    long at = static_cast<long>(plus);
    int digits = 0;
    int pluses = 0;
    while (at > 0 && at < static_cast<long>(w.size())) {
      const char c = w[static_cast<size_t>(at)];
      if (c >= '0' && c <= '9') {
        ++digits;
      } else if (c == ' ') {
        if (!left && at > 0) {
          const char before = w[static_cast<size_t>(at - 1)];
          if (before != ' ' && before != '(') break;
        }
      } else if (c == '+') {
        if (++pluses > 1) break;
      } else {
        break;
      }
      w.erase(static_cast<size_t>(at), 1);
      if (!left) --at;
    }
    if (digits > 0) {
      copyCut(name, size, w.c_str());
      return;
    }
  }
  s += left ? "-L" : "-R";
  copyCut(name, size, s.c_str());
}

int BuildDeviceOrder(int* order, OutputDeviceEntry* entries, int count, int includeHidden) {
  count = std::clamp(count, 0, kMaxOutputDevices);
  for (int i = 0; i < kMaxOutputDevices; ++i) order[i] = -1;
  if (count == 0) return 0;
  int* pos = new int[static_cast<size_t>(count)];
  for (int e = 0; e < count; ++e) pos[e] = entries[e].position;
  SettleListPositions(pos, count);
  int written = 0;
  for (int rank = 1; rank <= count; ++rank)
    for (int e = 0; e < count; ++e) {
      if (pos[e] != rank) continue;
      entries[e].position = rank;
      if (includeHidden || !(entries[e].flags & 1)) order[written++] = e;
    }
  delete[] pos;
  return written;
}

int CopyOutputDeviceList(OutputDeviceEntry* entries, int* order, int count, int asio) {
  count = std::clamp(count, 0, kMaxOutputDevices);
  OutputDeviceTables& t = OutputDevices;
  std::memcpy(entries, asio ? t.asio : t.waveOut, sizeof(OutputDeviceEntry) * count);
  std::memcpy(order, asio ? t.asioOrder : t.waveOutOrder, sizeof(int) * count);
  int names;
  if (asio) {
    names =
        IsAsioMode() && asioRunning() ? asioOutPairs() : (t.asioPairCount ? t.asioPairCount : 128);
  } else {
    names = GetWaveOutDeviceTotal();
  }
  names = std::min(names, count);
  for (int i = 0; i < names; ++i) {
    if (entries[i].alias[0]) continue;
    if (asio)
      std::snprintf(entries[i].alias, sizeof entries[i].alias, "%s Out (%2d+%2d)", asioDriverName(),
                    2 * i + 1, 2 * i + 2);
    else
      waveOutName(i, entries[i].alias, sizeof entries[i].alias);
  }
  return BuildDeviceOrder(order, entries, count, 1);
}

void ApplyOutputDeviceList(OutputDeviceEntry* entries, int* order, int count, int asio) {
  count = std::clamp(count, 0, kMaxOutputDevices);
  OutputDeviceTables& t = OutputDevices;
  if (asio) {
    if (IsAsioMode()) t.asioPairCount = std::min(asioOutPairs(), 128);
    if (t.asioPairCount > 0) {
      t.asioVisibleCount = BuildDeviceOrder(order, entries, t.asioPairCount, 0);
      std::memcpy(t.asio, entries, sizeof(OutputDeviceEntry) * count);
      std::memcpy(t.asioOrder, order, sizeof(int) * count);
    }
    return;
  }
  const int devices = GetWaveOutDeviceTotal();
  for (int i = 0; i < devices && i < count; ++i) {
    char name[128];
    waveOutName(i, name, sizeof name);
    if (std::strcmp(entries[i].alias, name) == 0) entries[i].alias[0] = 0;
  }
  t.waveOutCount = BuildDeviceOrder(order, entries, devices, 0);
  std::memcpy(t.waveOut, entries, sizeof(OutputDeviceEntry) * count);
  std::memcpy(t.waveOutOrder, order, sizeof(int) * count);
  if (!IsAsioMode()) InitMultiChannelMME(0, 1);
}

void SaveDeviceSettings(unsigned kind, OutputDeviceEntry* entries, int count, const char* file) {
  if (!SysBase || kind > 5 || !entries) return;
  if ((kind == 2 || kind == 3) && !*asioDriverName()) return;
  if (kind <= 1 || kind >= 4) count = kindCount(kind);
  if ((kind == 2 || kind == 3) && IsAsioMode() && asioRunning())
    count = kind == 2 ? asioOutPairs() : asioInPairs();
  count = std::clamp(count, 0, kMaxOutputDevices);
  const std::string section = sectionOf(kind);
  const KindInfo info = kindInfo(kind);
  for (int i = 0; i < count; ++i) {
    char key[16], name[160], value[512];
    std::snprintf(key, sizeof key, "%s%02d", info.prefix, i);
    deviceNameOf(kind, i, name, sizeof name);
    std::snprintf(value, sizeof value, "\"%s\",%d,%d,\"%s\"", name,
                  static_cast<int>(entries[i].flags), entries[i].position, entries[i].alias);
    WriteIniStringToFile(section.c_str(), key, value, file);
  }
  WriteIniIntToFile(section.c_str(), "Devices", count, file);
}

namespace {
// The text between the first pair of double quotes (at most size - 1
// bytes); returns the characters consumed up to the closing quote plus one.
int extractQuoted(const char* text, char* out, int size) {
  out[0] = 0;
  const char* open = std::strchr(text, '"');
  if (!open) return 0;
  const char* close = std::strchr(open + 1, '"');
  if (!close) return 0;
  const int n = std::min<int>(static_cast<int>(close - open - 1), size - 1);
  std::memcpy(out, open + 1, static_cast<size_t>(n));
  out[n] = 0;
  return static_cast<int>(close - text) + 1;
}
}  // namespace

int LoadDeviceSettings(unsigned kind, OutputDeviceEntry* entries, const char* file) {
  if (!SysBase || kind > 5 || !entries) return 0;
  if ((kind == 2 || kind == 3) && !*asioDriverName()) return 0;
  const std::string section = sectionOf(kind);
  int count;
  if (kind == 2 || kind == 3) {
    count = GetIniInt(section.c_str(), "Devices", 128, file);
    if (IsAsioMode() && asioRunning()) count = kind == 2 ? asioOutPairs() : asioInPairs();
  } else {
    count = kindCount(kind);
  }
  count = std::clamp(count, 0, kMaxOutputDevices);
  const KindInfo info = kindInfo(kind);
  for (int i = 0; i < count; ++i) {
    char key[16], name[160], def[512];
    std::snprintf(key, sizeof key, "%s%02d", info.prefix, i);
    deviceNameOf(kind, i, name, sizeof name);
    std::snprintf(def, sizeof def, "%s\",%d,%d,\"%s", name, static_cast<int>(entries[i].flags),
                  entries[i].position, entries[i].alias);
    std::string text = GetIniString(section.c_str(), key, def, file);
    if (text.size() <= 2) continue;
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\"\"") != 0) text += '"';
    if (text.front() != '"') text.insert(text.begin(), '"');
    char stored[129], alias[129];
    const int used = extractQuoted(text.c_str(), stored, sizeof stored);
    if (used <= 0) continue;
    int flags = 0, position = 0;
    if (std::sscanf(text.c_str() + used, ",%d,%d", &flags, &position) != 2) continue;
    const char* rest = std::strchr(text.c_str() + used + 1, ',');
    rest = rest ? std::strchr(rest + 1, ',') : nullptr;
    alias[0] = 0;
    if (rest) extractQuoted(rest, alias, sizeof alias);
    ApplyDeviceSetting(kind, entries, stored, flags, position, alias);
  }
  return count;
}

void ApplyDeviceSetting(unsigned kind, OutputDeviceEntry* entries, const char* name, int flags,
                        int position, const char* alias) {
  if (!name || !*name || !SysBase || kind > 5 || !entries) return;
  const int devices = std::min(kindCount(kind), kMaxOutputDevices);
  for (int i = 0; i < devices; ++i) {
    char own[160];
    deviceNameOf(kind, i, own, sizeof own);
    if (std::strcmp(own, name) != 0) continue;
    entries[i].flags = static_cast<uint32_t>(flags);
    entries[i].position = position;
    if (alias && *alias) copyCut(entries[i].alias, sizeof entries[i].alias, alias);
    return;
  }
}

void SaveOutputDeviceSettings(int asioOnly) {
  OutputDeviceTables& t = OutputDevices;
  if (!asioOnly) SaveDeviceSettings(0, t.waveOut, t.waveOutCount, nullptr);
  SaveDeviceSettings(2, t.asio, t.asioPairCount, nullptr);
}

int LoadOutputDeviceSettings(int asioOnly) {
  OutputDeviceTables& t = OutputDevices;
  if (!asioOnly) {
    LoadDeviceSettings(0, t.waveOut, nullptr);
    t.waveOutCount = BuildDeviceOrder(t.waveOutOrder, t.waveOut, GetWaveOutDeviceTotal(), 0);
  }
  const int loaded = LoadDeviceSettings(2, t.asio, nullptr);
  t.asioPairCount = IsAsioMode() && asioRunning() ? asioOutPairs() : loaded;
  t.asioVisibleCount = BuildDeviceOrder(t.asioOrder, t.asio, t.asioPairCount, 0);
  return t.asioVisibleCount;
}

int IsValueInList(int value, const int* list, int count) {
  return FindValueIndex(value, list, count) >= 0 ? 1 : 0;
}

int FindValueIndex(int value, const int* list, int count) {
  if (!list) return -1;
  for (int i = 0; i < count; ++i)
    if (list[i] == value) return i;
  return -1;
}
