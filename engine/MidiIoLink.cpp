#include "engine/MidiIoLink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "MIDI/MidiIoServices.h"
#include "MIDI/MidiPortTables.h"
#include "engine/MidiDevices.h"
#include "engine/OutputDevices.h"

namespace {

// SetMidiRoute over the thru routes: the track channel is the output
// channel (the input channel byte selects nothing more here).
int setRoute(int input, int output, uint32_t channelBits, int trackChannel, int inputChannel,
             uint32_t routeFlags, uint16_t filter, int* instrumentInput, const DrumMap* drumMap) {
  (void)inputChannel;
  if (instrumentInput) *instrumentInput = -1;
  uint32_t startTime = 0;
  return SetMidiThruRoute(input, output, channelBits, trackChannel, 0, routeFlags, filter,
                          &startTime, drumMap);
}

int removeRoute(int input, int output) { return ClearMidiThruRoute(input, output); }
int sendOnRoute(int input, int output, uint32_t message) {
  return SendOnMidiThruRoute(input, output, message);
}
int sendShort(uint32_t message, int output, int deferred) {
  return SendMidiShortMessage(message, output, deferred);
}
int closeInput(int device, uint32_t usage) { return CloseMidiInDevice(device, usage); }

void toDeviceEntries(const MidiPortEntry* from, OutputDeviceEntry* to, int count) {
  for (int i = 0; i < count; ++i) {
    to[i] = OutputDeviceEntry{};
    to[i].flags = from[i].portFlags;
    to[i].position = from[i].listPosition;
    // The alias is stored only where the user changed the name.
    if (std::strcmp(from[i].shownName, from[i].deviceName) != 0)
      std::snprintf(to[i].alias, sizeof to[i].alias, "%s", from[i].shownName);
  }
}

void saveOrder(unsigned kind, MidiPortEntry* entries, int count) {
  count = std::clamp(count, 0, kMaxMidiPorts);
  OutputDeviceEntry converted[kMaxMidiPorts];
  toDeviceEntries(entries, converted, count);
  SaveDeviceSettings(kind, converted, count, nullptr);
}

int loadOrder(unsigned kind, MidiPortEntry* entries, int count) {
  count = std::clamp(count, 0, kMaxMidiPorts);
  OutputDeviceEntry converted[kMaxMidiPorts];
  toDeviceEntries(entries, converted, count);
  const int loaded = LoadDeviceSettings(kind, converted, nullptr);
  for (int i = 0; i < count; ++i) {
    entries[i].portFlags = converted[i].flags;
    entries[i].listPosition = converted[i].position;
    if (converted[i].alias[0])
      std::snprintf(entries[i].shownName, sizeof entries[i].shownName, "%s", converted[i].alias);
  }
  return loaded;
}

// The device names the settings file stores: the port tables' entries.
int tableName(const MidiPortTable& t, int device, char* out, int size) {
  if (!out || size <= 0) return 0;
  if (device < 0 || device >= t.entryCount) {
    out[0] = 0;
    return 0;
  }
  std::snprintf(out, static_cast<size_t>(size), "%s", t.entries[device].deviceName);
  return 1;
}
int outCount() { return MidiOutputPorts().entryCount; }
int inCount() { return MidiInputPorts().entryCount; }
int outName(int device, char* out, int size) {
  return tableName(MidiOutputPorts(), device, out, size);
}
int inName(int device, char* out, int size) {
  return tableName(MidiInputPorts(), device, out, size);
}

}  // namespace

void InstallMidiIoServices() {
  MidiIoServices& io = midiIoServices();
  io.setMidiRoute = &setRoute;
  io.removeMidiRoute = &removeRoute;
  io.sendOnMidiRoute = &sendOnRoute;
  io.sendMidiShortMessage = &sendShort;
  io.closeMidiInDevice = &closeInput;
  io.saveDeviceOrder = &saveOrder;
  io.loadDeviceOrder = &loadOrder;
  DeviceSettingsServices& d = deviceSettingsServices();
  d.midiOutCount = &outCount;
  d.midiInCount = &inCount;
  d.midiOutName = &outName;
  d.midiInName = &inName;
}
