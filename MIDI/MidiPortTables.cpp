#include "MIDI/MidiPortTables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "MIDI/MidiIoServices.h"
#include "core/ListPositions.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/midi/MidiPorts.h"

namespace {

constexpr uint32_t kDevicesChangedText = 444;
constexpr uint32_t kDeviceOpenErrorText = 19144;
constexpr const char* kNotAvailable = "<n.a.>";

MidiPortTable gInputs;
MidiPortTable gOutputs;
bool gChanged = false;
const MidiDeviceNameSource* gSource = nullptr;

std::vector<std::string> platformNames(bool inputs) {
  const plat::MidiDeviceList& list = plat::scannedMidiDevices();
  std::vector<std::string> names;
  for (const plat::MidiDeviceInfo& d : inputs ? list.inputs() : list.outputs())
    names.push_back(d.name);
  return names;
}

std::vector<std::string> deviceNames(bool inputs) {
  std::vector<std::string> names;
  if (gSource && (inputs ? gSource->inputs : gSource->outputs))
    names = inputs ? gSource->inputs() : gSource->outputs();
  else
    names = platformNames(inputs);
  if (names.size() > kMaxMidiPorts) names.resize(kMaxMidiPorts);
  return names;
}

void copyName(char* out, size_t size, const char* text) {
  std::snprintf(out, size, "%s", text ? text : "");
}

const char* answer(char* out, int size, const char* text) {
  if (out && size > 0) std::snprintf(out, static_cast<size_t>(size), "%s", text);
  return out;
}

void identity(MidiPortTable& t) {
  for (int i = 0; i < kMaxMidiPorts; ++i) t.map[i] = i;
}

void fill(MidiPortTable& t, const std::vector<std::string>& names) {
  std::memset(static_cast<void*>(t.entries), 0, sizeof t.entries);
  identity(t);
  for (size_t i = 0; i < names.size(); ++i) {
    copyName(t.entries[i].shownName, sizeof t.entries[i].shownName, names[i].c_str());
    copyName(t.entries[i].deviceName, sizeof t.entries[i].deviceName, names[i].c_str());
  }
  t.entryCount = t.portCount = static_cast<int32_t>(names.size());
}

// One table's rescan; true when an entry moved or was reset.
bool rescan(MidiPortTable& t, const std::vector<std::string>& names) {
  MidiPortTable saved = t;
  int savedCount = std::clamp(saved.entryCount, 0, kMaxMidiPorts);
  bool changed = false;
  const int devices = static_cast<int>(names.size());
  for (int d = 0; d < devices; ++d) {
    MidiPortEntry& entry = t.entries[d];
    if (d < t.entryCount && names[static_cast<size_t>(d)] == entry.deviceName) continue;
    changed = true;
    int found = -1;
    for (int s = 0; s < savedCount; ++s) {
      if (names[static_cast<size_t>(d)] == saved.entries[s].deviceName) {
        found = s;
        break;
      }
    }
    if (found >= 0) {
      entry = saved.entries[found];
      t.map[d] = saved.map[found];
      // The saved copy's last entry takes the found one's place.
      --savedCount;
      saved.entries[found] = saved.entries[savedCount];
      saved.map[found] = saved.map[savedCount];
    } else {
      std::memset(static_cast<void*>(&entry), 0, sizeof entry);
      copyName(entry.shownName, sizeof entry.shownName, names[static_cast<size_t>(d)].c_str());
      copyName(entry.deviceName, sizeof entry.deviceName, names[static_cast<size_t>(d)].c_str());
      t.map[d] = -1;
    }
  }
  if (devices != t.entryCount) changed = true;
  t.entryCount = devices;
  if (t.portCount > devices) t.portCount = devices;
  return changed;
}

const char* portName(const MidiPortTable& t, bool inputs, int port, char* out, int size,
                     unsigned flags) {
  if (flags & kMidiNameFromDevice) {
    const std::vector<std::string> names = deviceNames(inputs);
    if (port < 0 || static_cast<size_t>(port) >= names.size())
      return answer(out, size, kNotAvailable);
    return answer(out, size, names[static_cast<size_t>(port)].c_str());
  }
  if (inputs && port == kAllMidiInputsPort) return answer(out, size, "ALL Inputs");
  if (port < 0 || port >= t.portCount || port >= kMaxMidiPorts)
    return answer(out, size, kNotAvailable);
  const int entry = t.map[port];
  if (entry < 0 || entry >= t.entryCount) return answer(out, size, kNotAvailable);
  return answer(out, size, t.entries[entry].shownName);
}

int mapped(const MidiPortTable& t, int port) {
  if (port < 0 || port >= kMaxMidiPorts) return -1;
  return t.map[port];
}

int findPort(const MidiPortTable& t, int device) {
  for (int p = 0; p < std::min(t.portCount, kMaxMidiPorts); ++p)
    if (t.map[p] == device) return p;
  return 0;
}

int loadOrder(MidiPortTable& t, unsigned kind) {
  const auto load = midiIoServices().loadDeviceOrder;
  const int count = std::clamp(t.entryCount, 0, kMaxMidiPorts);
  if (load) load(kind, t.entries, count);
  t.portCount = BuildMidiPortOrder(t.map, t.entries, count, false);
  return t.portCount;
}

}  // namespace

MidiPortTable& MidiInputPorts() { return gInputs; }
MidiPortTable& MidiOutputPorts() { return gOutputs; }

void SetMidiDeviceNameSource(const MidiDeviceNameSource* source) { gSource = source; }

void ResetMidiPortTables() {
  for (MidiPortTable* t : {&gInputs, &gOutputs}) {
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    identity(*t);
  }
  gChanged = false;
}

int ScanMidiDevicesAtStart() {
  fill(gInputs, deviceNames(true));
  fill(gOutputs, deviceNames(false));
  return 1;
}

int RescanMidiDevices(unsigned flags) {
  const bool inChanged = rescan(gInputs, deviceNames(true));
  const bool outChanged = rescan(gOutputs, deviceNames(false));
  gChanged = inChanged || outChanged;
  if (gChanged && !(flags & kMidiRescanQuiet)) MessageBoxId(kDevicesChangedText, kMbOk);
  return 1;
}

bool MidiDevicesChangedAtLastRescan() { return gChanged; }

int BuildMidiPortOrder(int32_t* map, MidiPortEntry* entries, int count, bool includeOff) {
  if (!map) return 0;
  for (int i = 0; i < kMaxMidiPorts; ++i) map[i] = -1;
  count = std::clamp(count, 0, kMaxMidiPorts);
  if (!entries || count == 0) return 0;
  int pos[kMaxMidiPorts];
  for (int e = 0; e < count; ++e) pos[e] = entries[e].listPosition;
  SettleListPositions(pos, count);
  int written = 0;
  for (int rank = 1; rank <= count; ++rank)
    for (int e = 0; e < count; ++e) {
      if (pos[e] != rank) continue;
      entries[e].listPosition = rank;
      if (includeOff || !(entries[e].portFlags & kMidiPortOff)) map[written++] = e;
    }
  return written;
}

void SaveMidiPortTable(MidiPortTable* copy, const MidiPortTable* table) {
  if (!copy || !table) return;
  std::memcpy(copy->entries, table->entries, sizeof copy->entries);
  std::memcpy(copy->map, table->map, sizeof copy->map);
  copy->entryCount = table->entryCount;
  copy->portCount = BuildMidiPortOrder(copy->map, copy->entries, copy->entryCount, true);
}

void RestoreMidiPortTable(MidiPortTable* table, const MidiPortEntry* saved, int32_t* mapBuffer,
                          int count) {
  if (!table || !saved || !mapBuffer) return;
  count = std::clamp(count, 0, kMaxMidiPorts);
  MidiPortEntry entries[kMaxMidiPorts];
  std::memcpy(entries, saved, sizeof(MidiPortEntry) * static_cast<size_t>(count));
  table->entryCount = count;
  table->portCount = BuildMidiPortOrder(mapBuffer, entries, count, false);
  std::memcpy(table->entries, entries, sizeof(MidiPortEntry) * static_cast<size_t>(count));
  std::memcpy(table->map, mapBuffer, sizeof table->map);
}

const char* GetMidiInputPortName(int port, char* out, int size, unsigned flags) {
  return portName(gInputs, true, port, out, size, flags);
}

const char* GetMidiDeviceName(int port, char* out, int size, unsigned flags) {
  return portName(gOutputs, false, port, out, size, flags);
}

bool IsOutputPortOff(int device) {
  return device >= 0 && device < kMaxMidiPorts &&
         (gOutputs.entries[device].portFlags & kMidiPortOff);
}

void ShowMidiDeviceOpenError(uint32_t device) {
  const bool input = device & kMidiDeviceInput;
  const int index = static_cast<int>(device & ~kMidiDeviceInput);
  const MidiPortTable& t = input ? gInputs : gOutputs;
  if (index < 0 || index >= t.entryCount) return;
  const std::string format = LoadTextById(kDeviceOpenErrorText);
  // The device name is data, never part of the format.
  std::string text;
  const size_t at = format.find("%s");
  text = at == std::string::npos
             ? format
             : format.substr(0, at) + t.entries[index].shownName + format.substr(at + 2);
  MessageBoxText(text.c_str(), kMbOk | kMbIconWarning);
}

int GetTrackInputDevice(SampleInfo* track) {
  if (!track) return MainSettings.GlobalMidiRecordDevice;
  return mapped(gInputs, track->si_MidiInDevice);
}

int GetTrackMidiOutputDevice(SampleInfo* track) {
  if (!track) return MainSettings.GlobalMidiPlayDevice;
  return mapped(gOutputs, track->si_MidiOutDevice);
}

int GetTrackRegisteredInputDevice(SampleInfo* track) {
  if (!track) return -1;
  const int port = track->si_Midi.registeredInPort;
  return port >= 0 && port < gInputs.portCount ? mapped(gInputs, port) : -1;
}

int GetTrackRegisteredOutputDevice(SampleInfo* track) {
  if (!track) return -1;
  const int port = track->si_Midi.registeredOutPort;
  return port >= 0 && port < gOutputs.portCount ? mapped(gOutputs, port) : -1;
}

int FindInputPortOfDevice(int device) { return findPort(gInputs, device); }
int FindOutputPortOfDevice(int device) { return findPort(gOutputs, device); }

void SaveMidiOutputPortOrder() {
  if (auto save = midiIoServices().saveDeviceOrder) save(4, gOutputs.entries, gOutputs.entryCount);
}

void SaveMidiInputPortOrder() {
  if (auto save = midiIoServices().saveDeviceOrder) save(5, gInputs.entries, gInputs.entryCount);
}

int LoadMidiInputPortOrder() { return loadOrder(gInputs, 5); }
int LoadMidiOutputPortOrder() { return loadOrder(gOutputs, 4); }

void SetMidiSourceFlag(ProjektInfo* project) {
  if (project) project->pi_Flags |= kMidiSourceProjectFlag;
}

bool HasMidiSourceFlag(const ProjektInfo* project) {
  return project && (project->pi_Flags & kMidiSourceProjectFlag);
}
