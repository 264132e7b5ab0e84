#include "engine/MultiChannelDevices.h"

#include <atomic>
#include <cstring>
#include <exception>

#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "engine/DeviceLayer.h"
#include "engine/OutputDevices.h"
#include "engine/OutputUnits.h"
#include "engine/PlaybackThread.h"
#include "platform/audio/AudioDeviceList.h"

using namespace plat;

namespace {

bool pairInUse(int device) {
  OutputDeviceEntry* e = GetWaveOutEntry(device);
  // Opens and closes on the main thread change the bit while a group plays.
  return e && (std::atomic_ref<int32_t>(e->groupFlags).load() & kGroupOpenThroughGroup);
}

// The leader entry's device number of a unit's group, -1 when none.
int leaderOf(const PlayUnit* unit) {
  const OutputDeviceEntry* e = GetWaveOutEntry(unit->deviceIndex);
  if (!e) return -1;
  if (e->groupFlags & kGroupLeader) return unit->deviceIndex;
  if (e->groupFlags & kGroupVirtualPair) return e->partnerIndex;
  return -1;
}

void copyPair(uint8_t* dst, const uint8_t* src, int frames, int c, int k, int bps, int channels) {
  for (int f = frames - 1; f >= 0; --f) {
    uint8_t* to = dst + (static_cast<size_t>(f) * c + 2 * k) * bps;
    const uint8_t* left = src + static_cast<size_t>(f) * channels * bps;
    const uint8_t* right = channels == 1 ? left : left + bps;
    // memmove: the writer's own pair may overlap its spread-out frames.
    std::memmove(to + bps, right, static_cast<size_t>(bps));
    std::memmove(to, left, static_cast<size_t>(bps));
  }
}

std::atomic<void (*)()> gDetectInputs{nullptr};

void initOutputs();

}  // namespace

void SetMultiChannelInputHook(void (*detectInputs)()) { gDetectInputs.store(detectInputs); }
bool MultiChannelInputHookInstalled() { return gDetectInputs.load() != nullptr; }

void InitMultiChannelMME(int inputs, int outputs) {
  if (inputs)
    if (void (*detect)() = gDetectInputs.load()) detect();
  if (outputs) initOutputs();
}

namespace {

void initOutputs() {
  SetVirtualWaveOutCount(0);
  if (GetIniInt("Setup", "NoMultiChannelMME", 0) != 0) return;
  if (!(static_cast<uint32_t>(MainSettings.Flags4) & 0x4000u)) return;
  const int physical = static_cast<int>(waveOutGetNumDevs());
  if (physical > 127) return;
  int virtualCount = 0;
  try {
    for (int d = 0; d < physical; ++d) {
      OutputDeviceEntry* e = GetWaveOutEntry(d);
      e->groupFlags = e->pairCount = e->pairsOpened = e->partnerIndex = 0;
      for (int n = 3; n >= 1; --n) {
        if (physical + virtualCount + n > kMaxOutputDevices) continue;
        const plat::WaveFormat f =
            plat::WaveFormat::extensible(44100, static_cast<uint16_t>(2 * n + 2), 16,
                                         stereoPairChannelMask(static_cast<unsigned>(n)));
        if (DLLwaveOutOpen(nullptr, nullptr, d, &f, WAVE_FORMAT_QUERY, 1) != MMSYSERR_NOERROR)
          continue;
        const int v = physical + virtualCount;
        e->groupFlags = kGroupLeader;
        e->pairCount = n;
        e->partnerIndex = v;
        for (int k = 0; k < n; ++k) {
          OutputDeviceEntry* pe = GetWaveOutEntry(v + k);
          pe->groupFlags = kGroupVirtualPair;
          pe->pairCount = n;
          pe->pairsOpened = 0;
          pe->partnerIndex = d;
        }
        virtualCount += n;
        break;
      }
    }
  } catch (const std::exception&) {
    WriteEngineLog("InitMultiChannelMME crashed");
  }
  SetVirtualWaveOutCount(virtualCount);
}

}  // namespace

void ChooseOutputGroupMasters() {
  const int physical = static_cast<int>(DLLwaveOutGetNumDevs());
  const int total = physical + GetVirtualWaveOutCount();
  for (int v = physical; v < total; ++v) {
    const OutputDeviceEntry* e = GetWaveOutEntry(v);
    if (!e || !(e->groupFlags & kGroupVirtualPair)) continue;
    const int leader = e->partnerIndex;
    const OutputDeviceEntry* lead = GetWaveOutEntry(leader);
    if (!lead || lead->partnerIndex != v) continue;  // handle each group from its first pair
    const int n = lead->pairCount;
    PlayUnit* physicalUnit = GetUnitOfDevice(leader);
    for (int k = 0; k < n; ++k)
      if (PlayUnit* u = GetUnitOfDevice(v + k); u && u != physicalUnit) u->flags &= ~0x20u;
    if (physicalUnit && physicalUnit->deviceHandle && (physicalUnit->flags & 0x40)) {
      physicalUnit->flags |= 0x20;
    } else {
      for (int k = 0; k < n; ++k) {
        PlayUnit* u = GetUnitOfDevice(v + k);
        if (!u || !(u->flags & 0x40)) continue;
        PlayUnit* master = u;
        PlayUnit* second = n >= 2 ? GetUnitOfDevice(v + 1) : nullptr;
        PlayUnit* third = n >= 3 ? GetUnitOfDevice(v + 2) : nullptr;
        if (second && second->clockMaster)
          master = second;
        else if (third && third->clockMaster)
          master = third;
        master->flags |= 0x20;
        if (physicalUnit && physicalUnit != master) physicalUnit->flags &= ~0x20u;
        break;
      }
    }
    v += n - 1;
  }
}

int MergeOutputPairs(PlayUnit* unit, int index) {
  if (!unit || index < 0 || index >= kMaxUnitBuffers) return 0;
  const int leader = leaderOf(unit);
  const OutputDeviceEntry* lead = GetWaveOutEntry(leader);
  if (!lead) return 0;
  const int pairs = lead->pairsOpened > 0 ? lead->pairsOpened : lead->pairCount;
  PlayUnit* members[4] = {GetUnitOfDevice(leader), nullptr, nullptr, nullptr};
  bool inUse[4] = {pairInUse(leader), false, false, false};
  if (!members[0]) return 0;
  for (int k = 1; k <= pairs; ++k) {
    members[k] = GetUnitOfDevice(lead->partnerIndex + k - 1);
    inUse[k] = pairInUse(lead->partnerIndex + k - 1);
    if (!members[k]) return 0;
  }
  PlayUnit* writer = nullptr;
  int writerPair = -1;
  for (int k = 0; k <= pairs && !writer; ++k)
    if (inUse[k] && (members[k]->flags & 0x20)) {
      writer = members[k];
      writerPair = k;
    }
  if (!writer) return 1;
  uint8_t* dst = writer->ringBuffers[index];
  const int bps = writer->bytesPerSample;
  if (!dst || bps <= 0 || writer->channels <= 0) return 0;
  const int c = 2 * pairs + 2;
  const int frames = writer->bufferBytes / bps / writer->channels;
  const bool copyable = bps == 2 || bps == 3 || bps == 4;
  // The writer's own pair first: it is spread out inside its own buffer.
  if (copyable) copyPair(dst, dst, frames, c, writerPair, bps, writer->channels);
  for (int k = 0; k <= pairs; ++k) {
    if (k == writerPair) continue;
    if (inUse[k] && copyable && members[k]->ringBuffers[index]) {
      copyPair(dst, members[k]->ringBuffers[index], frames, c, k, bps, members[k]->channels);
    } else {
      for (int f = 0; f < frames; ++f)
        std::memset(dst + (static_cast<size_t>(f) * c + 2 * k) * bps, 0,
                    static_cast<size_t>(2 * bps));
    }
  }
  WAVEHDR* header = writer->waveHeaders[index];
  if (!header) return 0;
  header->lpData = reinterpret_cast<char*>(dst);
  header->dwBufferLength = static_cast<DWORD>(frames * c * bps);
  if (!(header->dwFlags & WHDR_PREPARED)) {
    if (waveOutPrepareHeader(writer->deviceHandle, header, sizeof *header) != MMSYSERR_NOERROR)
      return 0;
  }
  if (DLLwaveOutWrite(writer, &writer->deviceHandle, header) != MMSYSERR_NOERROR) return 0;
  ++writer->buffersWritten;
  std::atomic_ref<int32_t>(writer->queuedBuffers).fetch_add(1);
  return 1;
}

int SendMultiChannelBuffer(PlayUnit* unit, WAVEHDR* header, int arg) {
  (void)arg;
  if (!unit || !(unit->flags & 0x10)) return 0;
  int index = -1;
  for (int i = 0; i < kMaxUnitBuffers; ++i)
    if (unit->waveHeaders[i] == header) index = i;
  if (index < 0) return 0;
  const int leader = leaderOf(unit);
  const OutputDeviceEntry* lead = GetWaveOutEntry(leader);
  if (!lead) return 0;
  // Each member unit renders once (outside multi-unit mode every pair is
  // served by the main unit).
  PlayUnit* rendered[4] = {};
  int renderedCount = 0;
  auto renderOnce = [&](PlayUnit* u) {
    for (int i = 0; i < renderedCount; ++i)
      if (rendered[i] == u) return 1;
    rendered[renderedCount++] = u;
    return SendOneBuffer(u->waveHeaders[index], 0);
  };
  int result = 1;
  PlayUnit* physical = GetUnitOfDevice(leader);
  if (physical && pairInUse(leader) && (physical->flags & 0x40) && physical->waveHeaders[index])
    result &= renderOnce(physical);
  const int pairs = lead->pairsOpened > 0 ? lead->pairsOpened : lead->pairCount;
  for (int k = 0; k < pairs; ++k) {
    PlayUnit* u = GetUnitOfDevice(lead->partnerIndex + k);
    if (u && pairInUse(lead->partnerIndex + k) && (u->flags & 0x40) && u->waveHeaders[index])
      result &= renderOnce(u);
  }
  return result & MergeOutputPairs(unit, index);
}

void SendAllMultiChannelBuffers() {
  const int units = std::max(1, GetOutputUnitCount());
  for (int i = 0; i < units && i < kPlayUnitCount; ++i) {
    PlayUnit& u = PlayUnits[i];
    if (!(u.flags & 0x20) || !(u.flags & 0x40) || !u.deviceHandle) continue;
    for (int b = 0; b < u.bufferCount && b < kMaxUnitBuffers; ++b) MergeOutputPairs(&u, b);
  }
}
