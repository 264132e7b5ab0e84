#include "engine/ASIO/AsioMonitoring.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Memory.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/AudioThreadKind.h"
#include "engine/EngineServices.h"

namespace {

constexpr MemType kMemMatrix = 13;

MonitorProject* (*g_source)(ProjektInfo*) = nullptr;
float* g_matrix = nullptr;
float* g_spare = nullptr;
int32_t g_size = 0;  // entries allocated
std::atomic<int32_t> g_published{0};
std::atomic<int32_t> g_columns{0};
float* g_work = nullptr;
int32_t g_workSize = 0;

uint32_t flags4() { return static_cast<uint32_t>(MainSettings.Flags4); }

bool conditionsHold(ProjektInfo* project) {
  return (g_EngineRun.load() & kEngineRunMonitoring) && project && g_AsioRunning &&
         project == GetMonitoredProject() && !(g_EngineRun.load() & 0x80000000u);
}

struct DeviceLock {
  DeviceLock() { AudioDeviceSection.enter(); }
  ~DeviceLock() { AudioDeviceSection.leave(); }
};

void freeMatrices() {
  MyGlobalFreeMemPtr(g_matrix, static_cast<unsigned>(g_size * sizeof(float)), kMemMatrix);
  MyGlobalFreeMemPtr(g_spare, static_cast<unsigned>(g_size * sizeof(float)), kMemMatrix);
  g_matrix = g_spare = nullptr;
  g_size = 0;
}

// The input-kind gains: left row (a, b) and right row (c, d) for sources
// (x, x + 1).
void kindGains(int kind, float g[4]) {
  switch (kind) {
    case 1:
      g[0] = 1, g[1] = 0, g[2] = 1, g[3] = 0;
      break;
    case 2:
      g[0] = 0, g[1] = 1, g[2] = 0, g[3] = 1;
      break;
    case 8:
      g[0] = g[1] = g[2] = g[3] = 0.5f;
      break;
    default:
      g[0] = 1, g[1] = 0, g[2] = 0, g[3] = 1;
      break;
  }
}

}  // namespace

void SetMonitorProjectSource(MonitorProject* (*source)(ProjektInfo*)) { g_source = source; }
bool MonitorProjectSourceInstalled() { return g_source != nullptr; }
MonitorProject* GetMonitorProject(ProjektInfo* project) {
  return g_source && project ? g_source(project) : nullptr;
}

const float* AsioMonitoringMatrix(int32_t* count) {
  const int32_t n = g_published.load(std::memory_order_acquire);
  if (count) *count = n;
  return n ? g_matrix : nullptr;
}
int32_t AsioMonitoringColumns() { return g_columns.load(std::memory_order_relaxed); }

void FreeMonitoringMatrix() {
  {
    DeviceLock lock;
    g_published = 0;
  }
  freeMatrices();
  MyGlobalFreeMemPtr(g_work, static_cast<unsigned>(g_workSize * sizeof(float)), kMemMatrix);
  g_work = nullptr;
  g_workSize = 0;
}

int BuildMonitoringMatrix(MonitorProject& p, float* matrix, int32_t G, int on, int32_t I,
                          int32_t O) {
  const int32_t T = p.trackCount;
  const int32_t R = I + 2 * T + 1 + G;
  const int32_t cols = O + G;
  const int32_t need = std::max(1, 2 * T * R);
  if (need > g_workSize) {
    auto* w = static_cast<float*>(
        MyGlobalAllocMemPtr(static_cast<unsigned>(need * sizeof(float)), kMemMatrix));
    if (!w) return 0;
    MyGlobalFreeMemPtr(g_work, static_cast<unsigned>(g_workSize * sizeof(float)), kMemMatrix);
    g_work = w;
    g_workSize = need;
  }
  std::memset(g_work, 0, static_cast<size_t>(need) * sizeof(float));
  auto left = [&](int32_t t) { return g_work + static_cast<size_t>(2 * t) * R; };
  auto right = [&](int32_t t) { return g_work + static_cast<size_t>(2 * t + 1) * R; };
  const bool live = p.liveInputMode;
  const bool armedRule = on != 0;
  const bool classic = !(flags4() & 0x80000000u);
  int32_t solo = 0;
  std::vector<bool> isBus(static_cast<size_t>(T), false);
  for (int32_t t = 0; t < T; ++t) {
    MonitorTrack& tr = p.tracks[t];
    if (tr.flags & kTrackSolo) ++solo;
    const bool fill = (armedRule && (tr.flags & kTrackArmed)) || (on && tr.inputSettingsComplete) ||
                      (on && (tr.flags & kTrackInputMonitoring)) || live;
    float* L = left(t);
    float* Rr = right(t);
    if (fill) {
      bool fed = false;
      float g[4];
      kindGains(tr.inputKind, g);
      for (int32_t j : tr.instrumentOutputs) {
        if (j < 0 || j + 1 >= G) continue;
        fed = true;
        L[0] = 1.0f;
        if (classic) {
          const int32_t s = 1 + I + 2 * T + j;
          L[s] += g[0], L[s + 1] += g[1], Rr[s] += g[2], Rr[s + 1] += g[3];
        } else {
          float* ml = matrix + static_cast<size_t>(I + 2 * t) * cols + O + j;
          float* mr = matrix + static_cast<size_t>(I + 2 * t + 1) * cols + O + j;
          ml[0] += g[0], ml[1] += g[1], mr[0] += g[2], mr[1] += g[3];
        }
      }
      if (classic && !fed && tr.inputPair >= 0 && 2 * tr.inputPair + 1 < I) {
        L[0] = 1.0f;
        const int32_t s = 1 + 2 * tr.inputPair;
        L[s] += g[0], L[s + 1] += g[1], Rr[s] += g[2], Rr[s + 1] += g[3];
      }
      if (!classic) {
        L[0] = 1.0f;
        L[1 + I + 2 * t] += 1.0f;
        Rr[1 + I + 2 * t + 1] += 1.0f;
      }
    } else if (tr.typeWord & kTypeBusMask) {
      isBus[static_cast<size_t>(t)] = true;
    }
    if (tr.muted || (tr.flags & kTrackLiveSilent)) L[0] = 0.0f;
    if (L[0] == 0.0f) continue;
    for (const char* c = tr.chain ? tr.chain : ""; *c; ++c) {
      switch (*c) {
        case 'G':
        case 'H': {
          if (live || !(classic || isBus[static_cast<size_t>(t)])) break;
          const int32_t v = tr.volume[*c == 'H'];
          if (v == 32767) break;
          const float f = static_cast<float>(v + 32768) / 65535.0f;
          for (int32_t s = 1; s < R; ++s) L[s] *= f, Rr[s] *= f;
          break;
        }
        case 'I':
        case 'J': {
          if (live) break;
          for (int32_t i = 0; i < tr.sendCount; ++i) {
            const MonitorSend& send = tr.sends[i];
            if (((send.flags & 2) != 0) != (*c == 'J') || (send.flags & 1)) continue;
            if (send.target <= t || send.target >= T) continue;
            float* tl = left(send.target);
            float* tr2 = right(send.target);
            tl[0] = 1.0f;
            for (int32_t s = 1; s < R; ++s) tl[s] += send.gain * L[s], tr2[s] += send.gain * Rr[s];
          }
          break;
        }
        case 'K': {
          if (!classic || tr.pan == 0) break;
          const int32_t q = tr.pan;
          const float gl = q > 0 ? static_cast<float>(32768 - q) / 32768.0f : 1.0f;
          const float gr = q < 0 ? static_cast<float>(q + 32768) / 32768.0f : 1.0f;
          for (int32_t s = 1; s < R; ++s) L[s] *= gl, Rr[s] *= gr;
          break;
        }
        default:
          break;
      }
    }
    // Output routing.
    if (tr.typeWord & kTypeToBusTrack) {
      const int32_t target = tr.output;
      if (target <= t || target >= T) continue;
      float* tl = left(target);
      float* tr2 = right(target);
      tl[0] = 1.0f;
      const float f = live ? 0.0f : 1.0f;
      for (int32_t s = 1; s < R; ++s) tl[s] += f * L[s], tr2[s] += f * Rr[s];
      continue;
    }
    const int32_t o = tr.output;
    if (o < 0 || 2 * o + 1 >= O) continue;
    const bool onMaster = p.masterOutputPair == o;
    float u[2];
    if (live) {
      u[0] = u[1] = onMaster && tr.isMasterTrack ? 1.0f : 0.0f;
    } else if (onMaster) {
      const int32_t lv = p.masterVolume[0];
      const int32_t rv = p.masterVolume[1] == -131072 ? lv : p.masterVolume[1];
      const float extra =
          MainSettings.MonitoringVolume * (solo > 0 ? MainSettings.SoloVolume : 1.0f);
      u[0] = static_cast<float>(lv + 32768) / 65535.0f * extra;
      u[1] = static_cast<float>(rv + 32768) / 65535.0f * extra;
    } else {
      u[0] = u[1] = 1.0f;
    }
    for (int32_t s = 0; s + 1 < R; ++s) {
      matrix[static_cast<size_t>(s) * cols + 2 * o] += u[0] * L[1 + s];
      matrix[static_cast<size_t>(s) * cols + 2 * o + 1] += u[1] * Rr[1 + s];
    }
  }
  return 1;
}

void UpdateMonitoringMatrix(ProjektInfo* project, int mode) {
  if (!conditionsHold(project)) return;
  MonitorProject* view = GetMonitorProject(project);
  if (!view) return;
  const uint32_t run = g_EngineRun.load();
  int b = 0;
  bool live = false;
  switch (mode) {
    case 0:
      b = 0;
      break;
    case 1:
    case 3:
      b = (run & 0x4) ? 1 : 0;
      break;
    case 2:
    case 4:
      b = mode;
      live = view->liveInputMode;
      break;
    case 5:
      b = 5;
      live = view->liveInputMode && view->playing;
      break;
    default:
      b = mode;
      break;
  }
  if (!(static_cast<uint32_t>(MainSettings.Flags3) & 0x2) && !live) b = 0;
  if (mode == 4 && b == 0 && !(view->monitoringFlags & kProjectMonitoringOn)) b = 1;
  if (mode == 0) view->monitoringFlags &= ~kProjectMonitoringOn;
  if (b == 1 && mode != 3) {
    const bool wasOn = (view->monitoringFlags & kProjectMonitoringOn) != 0;
    int32_t next = 0;
    for (int32_t t = 0; t < view->trackCount; ++t) {
      MonitorTrack& tr = view->tracks[t];
      tr.roomNumber = (!wasOn && GetIniValue(121) != 0 && tr.desynchronise) ? next++ : 0;
    }
  }
  if (b != 0 && mode != 3) view->monitoringFlags |= kProjectMonitoringOn;

  const int32_t G = view->instrumentOutputs;
  const int32_t I = g_AsioHost.inputBuffers, O = g_AsioHost.outputBuffers;
  const int32_t size = (I + 2 * view->trackCount + G) * (O + G);
  {
    DeviceLock lock;
    g_published = 0;
  }
  if (g_matrix && g_size != size) freeMatrices();
  if (!g_matrix && size > 0) {
    g_matrix = static_cast<float*>(
        MyGlobalAllocMemPtr(static_cast<unsigned>(size * sizeof(float)), kMemMatrix));
    g_spare = static_cast<float*>(
        MyGlobalAllocMemPtr(static_cast<unsigned>(size * sizeof(float)), kMemMatrix));
    g_size = size;
    if (!g_matrix || !g_spare) {
      freeMatrices();
      return;
    }
  }
  if (!g_matrix) return;
  std::memset(g_matrix, 0, static_cast<size_t>(size) * sizeof(float));
  if (!BuildMonitoringMatrix(*view, g_matrix, G, b, I, O)) return;
  g_columns = O + G;
  g_published.store(size, std::memory_order_release);
}

void UpdateTrackMonitoring(ProjektInfo* project, int on) {
  if (!conditionsHold(project)) return;
  MonitorProject* view = GetMonitorProject(project);
  if (!view) return;
  if (!(g_EngineRun.load() & 0x4)) on = 0;
  const int32_t G = view->instrumentOutputs;
  const int32_t I = g_AsioHost.inputBuffers, O = g_AsioHost.outputBuffers;
  const int32_t size = (I + 2 * view->trackCount + G) * (O + G);
  if (!g_matrix || size != g_published.load()) {
    UpdateMonitoringMatrix(project, on);
    return;
  }
  std::memset(g_spare, 0, static_cast<size_t>(size) * sizeof(float));
  if (!BuildMonitoringMatrix(*view, g_spare, G, on, I, O)) return;
  std::memcpy(g_matrix, g_spare, static_cast<size_t>(size) * sizeof(float));
}

void SetLiveInputMonitoring(int on) {
  ProjektInfo* project = asioHostHooks().mixerProject ? asioHostHooks().mixerProject() : nullptr;
  MonitorProject* view = GetMonitorProject(project);
  if (on) {
    if (view) view->monitoringFlags &= ~kProjectMonitoringOn;
    MainSettings.Flags4 = static_cast<int32_t>(flags4() | kFlags4EngineMonitoring);
    g_EngineRun.fetch_or(kEngineRunMonitoring);
    if (!EnsureAsioOpen(1)) {
      MainSettings.Flags4 = static_cast<int32_t>(flags4() & ~kFlags4EngineMonitoring);
      g_EngineRun.fetch_and(~kEngineRunMonitoring);
    } else if (project) {
      UpdateMonitoringMatrix(project, on);
    }
  } else {
    if (project) UpdateMonitoringMatrix(project, 0);
    MainSettings.Flags4 = static_cast<int32_t>(flags4() & ~kFlags4EngineMonitoring);
    g_EngineRun.fetch_and(~kEngineRunMonitoring);
    if (!(flags4() & kFlags4AsioMode) && g_AsioRunning && GetIniValue(95) < 2) CloseAsio(0);
  }
}

namespace {
std::atomic<void (*)()> g_inputUnitMonitoringOff{nullptr};
}  // namespace

void SetInputUnitMonitoringOff(void (*off)()) { g_inputUnitMonitoringOff.store(off); }

void SetInputMonitoringMode(int mode) {
  uint32_t bit = static_cast<uint32_t>(mode);
  // Bit 0x80000000 reads as a negative int but is a bit, not a list code.
  if (mode < 0 && bit != 0x80000000u) {
    bit = mode == -1                 ? kFlags4EngineMonitoring
          : mode == -2               ? 0x80000000u
          : mode == -3 || mode == -4 ? 0x100000u
                                     : 0u;
  }
  if (!(flags4() & kFlags4AsioMode)) {
    if (auto off = g_inputUnitMonitoringOff.load()) off();
    MainSettings.Flags2 &= ~4;
    return;
  }
  if (bit == 0) {
    SetLiveInputMonitoring(0);
    return;
  }
  ProjektInfo* project = asioHostHooks().mixerProject ? asioHostHooks().mixerProject() : nullptr;
  if ((flags4() & kFlags4EngineMonitoring) && project) UpdateTrackMonitoring(project, 0);
  uint32_t f = flags4() & ~(0x80000000u | 0x100000u | 0x200000u);
  if (bit == 0x80000000u)
    f |= 0x80000000u;
  else if (bit == 0x100000u)
    f |= 0x80000000u | 0x100000u;
  MainSettings.Flags4 = static_cast<int32_t>(f);
  if (f & kFlags4EngineMonitoring) {
    if (project) UpdateMonitoringMatrix(project, 1);
  } else {
    SetLiveInputMonitoring(1);
  }
}
