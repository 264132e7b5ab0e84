#include "record/InputDeviceTables.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/ASIO/AsioMonitoring.h"
#include "engine/EngineServices.h"
#include "engine/OutputDevices.h"
#include "platform/audio/WaveApi.h"
#include "record/InputUnits.h"
#include "record/MultiChannelInput.h"
#include "record/RecordState.h"
#include "record/RecordUnit.h"

namespace {

struct InputTable {
  InputDeviceRecord records[kInputTableEntries];
  int32_t order[kInputTableEntries];
  int32_t total = 0;    // all inputs (ASIO: the driver's pairs)
  int32_t visible = 0;  // visible positions in the order map
};

InputTable g_mme, g_asio;
bool g_built = false;
int32_t g_rememberedAsioPairs = 0;
std::atomic<int64_t (*)()> g_freeSpaceQuery{nullptr};

bool asio() { return IsAsioMode(); }
InputTable& current() { return asio() ? g_asio : g_mme; }

const char* asioDriverName() {
  if (g_AsioHost.driverInfo.name[0]) return g_AsioHost.driverInfo.name;
  return MainSettings.AsioDriverName;
}

int asioPairs() {
  if (!asioDriverName()[0]) return 0;
  const int pairs =
      g_AsioHost.inputChannels > 0 ? g_AsioHost.inputChannels / 2 : g_rememberedAsioPairs;
  return std::min(pairs, kInputTableEntries);
}

int mmeInputCount() {
  const int n = static_cast<int>(plat::waveInGetNumDevs()) + GetVirtualWaveInCount();
  return std::min(n, kInputTableEntries);
}

// Visible position -> device from the records' positions; hidden records
// are not listed, positions beyond the count go to the end.
int buildOrder(InputTable& t, int count) {
  for (int& o : t.order) o = -1;
  int placed[kInputTableEntries];
  int n = 0;
  for (int d = 0; d < count; ++d)
    if (!(t.records[d].flags & kInputHidden)) placed[n++] = d;
  std::stable_sort(placed, placed + n, [&](int a, int b) {
    auto key = [&](int d) {
      const int p = t.records[d].position;
      return p < 1 || p > count ? count + 1 : p;
    };
    return key(a) < key(b);
  });
  for (int i = 0; i < n; ++i) t.order[i] = placed[i];
  t.visible = n;
  return n;
}

void productName(int device, char* out, int size) {
  plat::WAVEINCAPS caps;
  if (plat::waveInGetDevCaps(static_cast<plat::UINT>(device), &caps, sizeof caps) == 0)
    std::snprintf(out, static_cast<size_t>(size), "%s", caps.szPname);
  else if (size > 0)
    out[0] = 0;
}

void asioDefaultName(int pair, char* out, int size, unsigned flags) {
  const int c0 = 2 * pair, c1 = 2 * pair + 1;
  if ((flags & 1) && c1 < 2 * kAsioMaxChannels) {
    // The driver's input channel infos follow its output ones here only when
    // created; look the names up by channel.
    const char* n0 = "";
    const char* n1 = "";
    for (const ASIOChannelInfo& ci : g_AsioHost.channelInfos) {
      if (!ci.isInput) continue;
      if (ci.channel == c0) n0 = ci.name;
      if (ci.channel == c1) n1 = ci.name;
    }
    std::snprintf(out, static_cast<size_t>(size), "%s In (%s + %s)", asioDriverName(), n0, n1);
    return;
  }
  std::snprintf(out, static_cast<size_t>(size), "%s In (%2d+%2d)", asioDriverName(), c0 + 1,
                c1 + 1);
}

// The engine's recording entries.
int vipRecordingEntry(ProjektInfo* project) { return VipRecordingState(project); }
int recordInputEntry(ProjektInfo* project) { return GetRecordInputDeviceIndex(project); }
uint32_t recordStateEntry() { return sb_RecordState.load(); }
uint32_t recordModeEntry() { return static_cast<uint32_t>(MainSettings.Flags); }

}  // namespace

void ResetInputDeviceTables() {
  g_mme = InputTable{};
  g_asio = InputTable{};
  g_built = false;
}

void BuildInputDeviceMap() {
  if (asio()) {
    InputTable& t = g_asio;
    const int pairs = asioPairs();
    if (!asioDriverName()[0]) {
      t.total = t.visible = 0;
    } else {
      t.total = pairs;
      int shown = pairs > 4 ? 4 : pairs;
      for (int i = 0; i < kInputTableEntries; ++i) {
        t.order[i] = i < shown ? i : -1;
        if (i >= shown) t.records[i].flags |= kInputHidden;
      }
      t.visible = shown;
    }
    g_rememberedAsioPairs = t.total;
  } else {
    InputTable& t = g_mme;
    t.total = mmeInputCount();
    for (int i = 0; i < kInputTableEntries; ++i) t.order[i] = i < t.total ? i : -1;
    t.visible = t.total;
  }
  g_built = true;
}

int GetInputDeviceCount() {
  if (!g_built) BuildInputDeviceMap();
  return current().visible;
}

int MapInputDeviceIndex(int position) {
  if (position < 0) return position;
  if (!g_built) BuildInputDeviceMap();
  const InputTable& t = current();
  if (position < kInputTableEntries && t.order[position] >= 0) return t.order[position];
  return t.order[0] >= 0 ? t.order[0] : 0;
}

InputDeviceRecord* GetInputDeviceInfo(int device) {
  if (device < 0 || device >= kInputTableEntries) return nullptr;
  return &current().records[device];
}

InputDeviceRecord* GetInputDeviceRecord(int position) {
  if (!g_built) BuildInputDeviceMap();
  InputTable& t = current();
  if (position < 0 || position >= t.visible || t.order[position] < 0) return nullptr;
  return &t.records[t.order[position]];
}

InputDeviceEntry* FindInputEntryByDevice(int device) {
  if (!g_built) BuildInputDeviceMap();
  for (int p = 0; p < g_mme.visible; ++p)
    if (g_mme.order[p] == device) return GetRecordUnit(p);
  return nullptr;
}

InputDeviceRecord* GetInputDeviceName(int position, char* out, int size, unsigned flags) {
  if (!out || size <= 0) return nullptr;
  out[0] = 0;
  if (!g_built) BuildInputDeviceMap();
  InputTable& t = current();
  if (position < 0 || position >= t.visible || t.order[position] < 0) return nullptr;
  const int device = t.order[position];
  InputDeviceRecord& r = t.records[device];
  if (!(flags & 8) && r.name[0]) {
    std::snprintf(out, static_cast<size_t>(size), "%s", r.name);
    return &r;
  }
  if (asio())
    asioDefaultName(device, out, size, flags);
  else
    productName(device, out, size);
  return nullptr;
}

int GetInputDeviceTable(InputDeviceRecord* records, int* order, int count, int asioTable) {
  count = std::clamp(count, 0, kInputTableEntries);
  if (!g_built) BuildInputDeviceMap();
  InputTable& t = asioTable ? g_asio : g_mme;
  for (int i = 0; i < count; ++i) {
    records[i] = t.records[i];
    order[i] = t.order[i];
  }
  const int devices = asioTable ? (asioPairs()             ? asioPairs()
                                   : g_rememberedAsioPairs ? g_rememberedAsioPairs
                                                           : kInputTableEntries)
                                : mmeInputCount();
  for (int d = 0; d < devices && d < count; ++d) {
    if (records[d].name[0]) continue;
    if (asioTable)
      asioDefaultName(d, records[d].name, sizeof records[d].name, 0);
    else
      productName(d, records[d].name, sizeof records[d].name);
  }
  InputTable copy;
  for (int i = 0; i < count; ++i) copy.records[i] = records[i];
  return buildOrder(copy, std::min(devices, count));
}

void StoreInputDeviceTable(const InputDeviceRecord* records, const int* order, int count,
                           int asioTable) {
  count = std::clamp(count, 0, kInputTableEntries);
  InputTable& t = asioTable ? g_asio : g_mme;
  if (asioTable) {
    if (IsAsioMode() && asioPairs()) t.total = asioPairs();
    if (t.total == 0) t.total = g_rememberedAsioPairs;
    if (t.total == 0) return;
  }
  for (int i = 0; i < count; ++i) {
    t.records[i] = records[i];
    if (!asioTable) {
      // Only real renames are stored.
      char product[128];
      productName(i, product, sizeof product);
      if (product[0] && std::strcmp(product, t.records[i].name) == 0) t.records[i].name[0] = 0;
    }
  }
  (void)order;
  buildOrder(t, asioTable ? t.total : std::min(count, mmeInputCount()));
  if (!asioTable) t.total = mmeInputCount();
  g_built = true;
}

namespace {

void toEntries(const InputTable& t, OutputDeviceEntry* e) {
  for (int i = 0; i < kInputTableEntries; ++i) {
    e[i] = OutputDeviceEntry{};
    e[i].flags = t.records[i].flags;
    e[i].position = t.records[i].position;
    std::snprintf(e[i].alias, sizeof e[i].alias, "%s", t.records[i].name);
  }
}
void fromEntries(InputTable& t, const OutputDeviceEntry* e) {
  for (int i = 0; i < kInputTableEntries; ++i) {
    t.records[i].flags = e[i].flags;
    t.records[i].position = e[i].position;
    std::snprintf(t.records[i].name, sizeof t.records[i].name, "%s", e[i].alias);
  }
}

}  // namespace

void SaveInputDeviceTables(int asioOnly) {
  static OutputDeviceEntry entries[kInputTableEntries];
  if (!asioOnly) {
    toEntries(g_mme, entries);
    SaveDeviceSettings(1, entries, mmeInputCount(), nullptr);
  }
  toEntries(g_asio, entries);
  SaveDeviceSettings(3, entries, g_asio.total, nullptr);
}

void LoadInputDeviceTables(int keepMarks, int asioOnly) {
  static OutputDeviceEntry entries[kInputTableEntries];
  if (!asioOnly) {
    toEntries(g_mme, entries);
    LoadDeviceSettings(1, entries, nullptr);
    fromEntries(g_mme, entries);
    g_mme.total = mmeInputCount();
    buildOrder(g_mme, g_mme.total);
  }
  toEntries(g_asio, entries);
  LoadDeviceSettings(3, entries, nullptr);
  fromEntries(g_asio, entries);
  if (IsAsioMode() && asioPairs()) g_asio.total = asioPairs();
  buildOrder(g_asio, g_asio.total);
  g_built = true;
  AssignInputDeviceNumbers();
  if (!keepMarks) ClearInputDeviceMarks();
}

void AssignInputDeviceNumbers() {
  for (int i = 0; i < kMaxRecordUnits; ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    if (!u->deviceHandle) u->deviceIndex = MapInputDeviceIndex(i);
  }
}

void ClearInputDeviceMarks() {
  InputTable& t = current();
  for (int p = 0; p < t.visible; ++p)
    if (t.order[p] >= 0) t.records[t.order[p]].flags &= ~kInputGroupMember;
}

int VipRecordingState(ProjektInfo* project) {
  if (!project || project->pi_Kind != kProjektKindVip || (project->pi_Flags & 0x4000000)) return 0;
  if (!(static_cast<uint32_t>(MainSettings.Flags) & 0x4)) return 0;
  if (!RecordRunning.load() && !WaitingForSync) return 0;
  if (!(sb_RecordState.load() & 0x6)) {
    ClearPunchPending();
    return 0;
  }
  return 1;
}

int ClearPunchPending() {
  sb_RecordState.fetch_and(~0x80u);
  return 0;
}

int IsPunchPending() { return static_cast<int>(sb_RecordState.load() & 0x88); }

ProjektInfo* GetRecordingProject() { return RecordRunning.load() ? RecordingProject : nullptr; }

ProjektInfo* GetInputUnitProject(InputDeviceEntry* unit) {
  if (!unit) return nullptr;
  if (unit->ru_TargetOn[0] && unit->ru_TargetProject[0]) return unit->ru_TargetProject[0];
  if (unit->ru_TargetOn[1] && unit->ru_TargetProject[1]) return unit->ru_TargetProject[1];
  return nullptr;
}

InputDeviceEntry* GetRecordInputDevice(ProjektInfo* project) {
  if (!project) return nullptr;
  if (project->pi_Kind == kProjektKindWave) return GetRecordUnit(0);
  for (int i = 0; i < kMaxRecordUnits; ++i) {
    InputDeviceEntry* u = GetRecordUnit(i);
    if (u->project == project && u->clockMaster && u->deviceHandle) return u;
  }
  return nullptr;
}

int GetRecordInputDeviceIndex(ProjektInfo* project) {
  InputDeviceEntry* u = GetRecordInputDevice(project);
  return u ? static_cast<int>(u - GetRecordUnit(0)) : -1;
}

void GetRecordBytesPerSample(ProjektInfo* project, int* hd, int* ram, int* perTrack) {
  const int b = (RecordSampleFormat & 0x2) ? 3 : (RecordSampleFormat & 0x4) ? 4 : 2;
  int h = 0, r = 0, p = 0;
  MonitorProject* view =
      project && project->pi_Kind == kProjektKindVip && !(project->pi_Flags & 0x4000000)
          ? GetMonitorProject(project)
          : nullptr;
  bool anyStereo = false, anyArmed = false;
  if (view) {
    for (int t = 0; t < view->trackCount; ++t) {
      const MonitorTrack& track = view->tracks[t];
      if (!(track.flags & kTrackArmed)) continue;
      anyArmed = true;
      const bool stereo = track.inputKind == 0;
      anyStereo = anyStereo || stereo;
      const int cost = stereo ? 2 * b : b;
      if (track.flags & 0x20000000)
        r += cost;
      else
        h += cost;
    }
  }
  if (anyArmed && h != 0) {
    p = b * (anyStereo ? 2 : 1);
  } else {
    const int mode = RecordDialogChannelMode;
    const int v = mode == 0 || mode == 3 || mode == 4 ? b : 2 * b;
    h = r = p = v;
  }
  if (hd) *hd = h;
  if (ram) *ram = r;
  if (perTrack) *perTrack = p;
}

int64_t GetRecordFolderFreeBytes() {
  if (auto q = g_freeSpaceQuery.load()) return q();
  const char* folder = MainSettings.RecordDirectory[0] ? MainSettings.RecordDirectory : ".";
  struct statvfs vfs {};
  if (::statvfs(folder, &vfs) != 0) return -1;
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

void SetFreeSpaceQueryForTesting(int64_t (*query)()) { g_freeSpaceQuery.store(query); }

int64_t GetFreeRecordSamples(ProjektInfo* project) {
  int hd = 0;
  GetRecordBytesPerSample(project, &hd, nullptr, nullptr);
  if (hd == 0) hd = 2;
  const int64_t free = GetRecordFolderFreeBytes();
  if (free <= 0) return 0;
  const int64_t frames = free / hd - 1048576;
  return frames > 0 ? frames : 0;
}

void InstallRecordingEngineServices() {
  EngineServices& s = engineServices();
  s.isVipRecording = &vipRecordingEntry;
  s.getRecordInputDevice = &recordInputEntry;
  s.recordStateWord = &recordStateEntry;
  s.recordModeWord = &recordModeEntry;
}
