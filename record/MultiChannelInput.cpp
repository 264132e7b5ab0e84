#include "record/MultiChannelInput.h"

#include <atomic>
#include <cstring>
#include <exception>

#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "engine/PlaybackThread.h"
#include "platform/audio/AudioDeviceList.h"
#include "record/WaveInDevices.h"

#include "engine/OutputDevices.h"
#include "record/RecordBuffers.h"
#include "record/RecordThread.h"
#include "record/RecordUnit.h"

namespace {

InputGroupEntry g_entries[kMaxRecordUnits];
std::atomic<int> g_virtualIn{0};

bool pairInUse(int device) {
  InputGroupEntry* e = GetWaveInGroupEntry(device);
  // Opens and closes on the main thread change the bit while a group records.
  return e && (std::atomic_ref<int32_t>(e->groupFlags).load() & kGroupOpenThroughGroup);
}

bool openedThroughGroup(const RecordUnit* unit) {
  return unit && (unit->flags & (kRuGroupOpened | kRuGroupOpened2));
}

int leaderOf(const RecordUnit* unit) {
  const InputGroupEntry* e = GetWaveInGroupEntry(unit->deviceIndex);
  if (!e) return -1;
  if (e->groupFlags & kGroupLeader) return unit->deviceIndex;
  if (e->groupFlags & kGroupVirtualPair) return e->partnerIndex;
  return -1;
}

// Copies channels 2k (and 2k + 1 for a stereo member) of `frames` frames of
// c channels into the member's fill buffers; the rest is dropped when no
// fill buffer is left.
void splitPair(RecordUnit* member, const uint8_t* src, int frames, int c, int k, int bps) {
  const int channels = member->channels == 1 ? 1 : 2;
  const int frameBytes = channels * bps;
  const size_t srcFrameBytes = static_cast<size_t>(c) * bps;
  const uint8_t* from = src + static_cast<size_t>(2 * k) * bps;
  int left = frames;
  while (left > 0) {
    int room = 0;
    uint8_t* dst = IO_GetRecordFillBuffer(member, &room);
    const int roomFrames = dst ? room / frameBytes : 0;
    if (roomFrames <= 0) break;
    const int n = roomFrames < left ? roomFrames : left;
    for (int f = 0; f < n; ++f) {
      std::memcpy(dst + static_cast<size_t>(f) * frameBytes, from, static_cast<size_t>(frameBytes));
      from += srcFrameBytes;
    }
    const int bytes = n * frameBytes;
    if (auto meter = recordThreadHooks().meterInput) meter(member, dst, bytes);
    IO_ReturnRecordFillBuffer(member, dst, bytes);
    left -= n;
  }
}

}  // namespace

InputGroupEntry* GetWaveInGroupEntry(int device) {
  return device >= 0 && device < kMaxRecordUnits ? &g_entries[device] : nullptr;
}

int GetVirtualWaveInCount() { return g_virtualIn.load(std::memory_order_acquire); }

void InitMultiChannelInputs() {
  g_virtualIn.store(0);
  ClearWaveInGroupEntries();  // no group outlives a run that finds none
  if (GetIniInt("Setup", "NoMultiChannelMME", 0) != 0) return;
  if (!(static_cast<uint32_t>(MainSettings.Flags4) & 0x4000u)) return;
  const int physical = static_cast<int>(plat::waveInGetNumDevs());
  if (physical > 127) return;
  int virtualCount = 0;
  try {
    for (int d = 0; d < physical; ++d) {
      InputGroupEntry* e = GetWaveInGroupEntry(d);
      for (int n = 3; n >= 1; --n) {
        if (physical + virtualCount + n > kMaxRecordUnits) continue;
        const plat::WaveFormat f =
            plat::WaveFormat::extensible(44100, static_cast<uint16_t>(2 * n + 2), 16,
                                         plat::stereoPairChannelMask(static_cast<unsigned>(n)));
        if (DLLwaveInOpen(nullptr, nullptr, d, &f, plat::WAVE_FORMAT_QUERY, 1) !=
            plat::MMSYSERR_NOERROR)
          continue;
        const int v = physical + virtualCount;
        *e = {kGroupLeader, n, 0, v};
        for (int k = 0; k < n; ++k) *GetWaveInGroupEntry(v + k) = {kGroupVirtualPair, n, 0, d};
        virtualCount += n;
        break;
      }
    }
  } catch (const std::exception&) {
    WriteEngineLog("InitMultiChannelMME crashed");
  }
  g_virtualIn.store(virtualCount);
}

void ClearWaveInGroupEntries() { std::memset(g_entries, 0, sizeof g_entries); }

RecordUnit* GetRecordUnitOfDevice(int device) {
  if (device < 0) return nullptr;
  for (int i = 0; i < kMaxRecordUnits; ++i)
    if (RecordUnit* u = GetRecordUnit(i); u->deviceIndex == device) return u;
  return nullptr;
}

void ChooseInputGroupMasters() {
  for (int v = 0; v < kMaxRecordUnits; ++v) {
    const InputGroupEntry* e = GetWaveInGroupEntry(v);
    if (!(e->groupFlags & kGroupVirtualPair)) continue;
    const int leader = e->partnerIndex;
    const InputGroupEntry* lead = GetWaveInGroupEntry(leader);
    if (!lead || lead->partnerIndex != v) continue;  // handle each group from its first pair
    const int n = lead->pairCount;
    if (n <= 0) continue;
    RecordUnit* physicalUnit = GetRecordUnitOfDevice(leader);
    for (int k = 0; k < n; ++k)
      if (RecordUnit* u = GetRecordUnitOfDevice(v + k); u && u != physicalUnit)
        u->flags &= ~kRuGroupMaster;
    if (openedThroughGroup(physicalUnit)) {
      physicalUnit->flags |= kRuGroupMaster;
    } else {
      for (int k = 0; k < n; ++k) {
        RecordUnit* u = GetRecordUnitOfDevice(v + k);
        if (!openedThroughGroup(u)) continue;
        u->flags |= kRuGroupMaster;
        if (physicalUnit) physicalUnit->flags &= ~kRuGroupMaster;
        break;
      }
    }
    v += n - 1;
  }
}

void SplitMultiChannelInput(RecordUnit* unit, plat::WAVEHDR* header) {
  if (!unit || !header || !header->lpData) return;
  const int leader = leaderOf(unit);
  const InputGroupEntry* lead = GetWaveInGroupEntry(leader);
  if (!lead) return;
  const int pairs = lead->pairsOpened > 0 ? lead->pairsOpened : lead->pairCount;
  if (pairs <= 0 || pairs > 3) return;
  RecordUnit* members[4] = {GetRecordUnitOfDevice(leader), nullptr, nullptr, nullptr};
  bool inUse[4] = {pairInUse(leader), false, false, false};
  if (!members[0]) return;
  for (int k = 1; k <= pairs; ++k) {
    members[k] = GetRecordUnitOfDevice(lead->partnerIndex + k - 1);
    inUse[k] = pairInUse(lead->partnerIndex + k - 1);
    if (!members[k]) return;
  }
  bool masterInUse = false;
  for (int k = 0; k <= pairs; ++k)
    if (inUse[k] && (members[k]->flags & kRuGroupMaster)) masterInUse = true;
  if (!masterInUse) return;
  const int bps = unit->bytesPerSample;
  if (bps < 1 || bps > 4) return;
  const int c = 2 * pairs + 2;
  const int frames = static_cast<int>(header->dwBytesRecorded / static_cast<unsigned>(bps * c));
  const auto* src = reinterpret_cast<const uint8_t*>(header->lpData);
  for (int k = 0; k <= pairs; ++k)
    // A member of another sample width cannot take these samples.
    if (inUse[k] && members[k]->bytesPerSample == bps)
      splitPair(members[k], src, frames, c, k, bps);
}

int LookUpVirtualInputPair(int device, int* leader, int* pair) {
  const InputGroupEntry* e = GetWaveInGroupEntry(device);
  if (!e || !(e->groupFlags & kGroupVirtualPair)) return 0;
  const InputGroupEntry* lead = GetWaveInGroupEntry(e->partnerIndex);
  if (!lead || !(lead->groupFlags & kGroupLeader)) return 0;
  *leader = e->partnerIndex;
  *pair = device - lead->partnerIndex + 1;
  return 1;
}
