#include "engine/ASIO/AsioLiveTracks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DSP/Dither.h"
#include "core/Memory.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "engine/ASIO/AsioBufferSwitch.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/ASIO/AsioInstruments.h"
#include "engine/ASIO/AsioSampleConversion.h"
#include "engine/GainStages.h"
#include "engine/MixBuffer.h"
#include "engine/PlayUnit.h"
#include "engine/TrackRender.h"
#include "engine/UnitBlockRing.h"

// engine/TrackAudibility.h (its track flag names clash with the monitoring
// view's).
int TrackHasMeter(ProjektInfo* project, SampleInfo* track);

AsioBusMix g_AsioBusMix = {};
AsioInputPeaks g_AsioInputPeaks = {{-1000.0f, -1000.0f}, {-1, -1}};

namespace {

constexpr MemType kMemAsio = 50;
AsioLiveHooks g_liveHooks;
bool g_haveBus = false;
bool g_previousPlaying = false;
int32_t g_soloCount = 0;
// Per-track state when the mixer side keeps none.
AsioLiveTrackState* g_states = nullptr;
int32_t g_stateCount = 0;

// Grows a typed block to `count` elements; the contents are kept only when
// `keep` (else zeroed). False when memory is missing (the old block stays).
template <class T>
bool grow(T*& block, int32_t& capacity, int32_t count, bool keep = false) {
  if (count <= capacity && block) return true;
  auto* fresh =
      static_cast<T*>(MyGlobalAllocMemPtr(static_cast<unsigned>(count * sizeof(T)), kMemAsio));
  if (!fresh) return false;
  std::memset(static_cast<void*>(fresh), 0, static_cast<size_t>(count) * sizeof(T));
  if (keep && block)
    std::memcpy(static_cast<void*>(fresh), block, static_cast<size_t>(capacity) * sizeof(T));
  MyGlobalFreeMemPtr(block, static_cast<unsigned>(capacity * sizeof(T)), kMemAsio);
  block = fresh;
  capacity = count;
  return true;
}

void rampIn(float* slice, int32_t frames) {
  ApplyGainRamp(slice, 0, 2 * frames, 0, 16383, 65535, 2);
}
void rampOut(float* slice, int32_t frames) {
  ApplyGainRamp(slice, 0, 2 * frames, 16383, 0, 65535, 2);
}

int32_t slicePtrCapacity = 0, busFloatCapacity = 0, fillCapacity = 0, baseCapacity = 0;
int32_t inputFloatCapacity = 0, lastCapacity = 0;
int32_t g_liveInputTrack = -1;

// The arrangement renderer's state of the track in the live input mode,
// when the project has a prepared render set (float slices only).
TrackRenderState* rendererTrack(ProjektInfo* project, int32_t trackIndex) {
  if (MixFormat.load(std::memory_order_relaxed) == kMixFormat16) return nullptr;
  VipRenderSet* set = FindVipRenderSet(project);
  if (!set || !set->prepared || trackIndex < 0 || trackIndex >= set->trackCount) return nullptr;
  return &set->tracks[trackIndex];
}

PlayUnit* unitOf(ProjektInfo* project) {
  for (PlayUnit& u : PlayUnits)
    if (u.project == project && u.state != 0) return &u;
  return nullptr;
}

bool monitorsInput(ProjektInfo* project, const MonitorTrack& t, int32_t index, int mode) {
  if (g_liveHooks.trackMonitorsInput)
    return g_liveHooks.trackMonitorsInput(project, index, mode) != 0;
  return (t.flags & (kTrackInputMonitoring | kTrackArmed)) != 0;
}

// The ASIO input buffer index of the track's left input channel, or -1 when
// the pair has no two input buffers.
int32_t inputBufferOf(const MonitorTrack& t) {
  if (t.inputPair < 0 || 2 * t.inputPair + 1 >= kAsioMaxChannels) return -1;
  const int32_t k = g_AsioInputMap[2 * t.inputPair];
  if (k < 0 || k + 1 >= g_AsioHost.inputBuffers) return -1;
  if (g_AsioInputMap[2 * t.inputPair + 1] != k + 1) return -1;
  return k;
}

// The bus of an output pair: its position among the created output pairs.
int32_t busOfPair(int32_t pair) {
  if (pair < 0 || 2 * pair >= kAsioMaxChannels) return -1;
  const int32_t k = g_AsioOutputMap[2 * pair];
  return k < 0 ? -1 : (k - g_AsioHost.inputBuffers) / 2;
}

}  // namespace

AsioLiveHooks& asioLiveHooks() { return g_liveHooks; }

int LiveTrackMonitorsInput(ProjektInfo* project, int32_t track, int mode) {
  MonitorProject* view = GetMonitorProject(project);
  if (!view || !(view->monitoringFlags & kProjectMonitoringOn) || track < 0 ||
      track >= view->trackCount)
    return 0;
  return monitorsInput(project, view->tracks[track], track, mode) ? 1 : 0;
}
bool AsioHaveBusRecords() { return g_haveBus; }

int32_t LiveFadeFrames(int32_t rate, int32_t samples) { return std::min(rate * 3 / 1000, samples); }

void ResetAsioInputPeaks() { g_AsioInputPeaks = {{-1000.0f, -1000.0f}, {-1, -1}}; }

float InputPeakLevelDb(float peak) { return PeakLevelDb(peak); }

void UpdateInputPeakPair(const float peak[2], const bool clip[2], int64_t position) {
  for (int side = 0; side < 2; ++side) {
    const float db = InputPeakLevelDb(clip[side] ? 33000.0f : peak[side]);
    if (db <= g_AsioInputPeaks.levelDb[side]) continue;
    g_AsioInputPeaks.levelDb[side] = db;
    if (position >= 0) g_AsioInputPeaks.position[side] = position;
  }
}

bool AsioLiveMemoryReady(int32_t tracks, int32_t outputBuffers, int32_t bufferSize) {
  AsioBusMix& b = g_AsioBusMix;
  g_haveBus = false;
  if (bufferSize <= 0 || tracks < 0) return false;
  const int32_t block = 2 * bufferSize;
  const int32_t pairs = outputBuffers / 2;
  if (!grow(b.mix, b.mixCapacity, (outputBuffers + tracks) * block + 1)) return false;
  if (!grow(b.trackSlices, slicePtrCapacity, tracks + 1)) return false;
  if (!grow(b.scratch, b.scratchCapacity, 4 * bufferSize)) return false;
  if (!grow(b.trackInputs, inputFloatCapacity, tracks * block + 1)) return false;
  const int32_t busFrames = 8 * bufferSize;
  if (!grow(b.busBlocks, busFloatCapacity, pairs * busFrames * 2 + 1)) return false;
  if (!grow(b.busFill, fillCapacity, pairs + 1)) return false;
  if (!grow(b.busBase, baseCapacity, pairs + 1)) return false;
  if (!grow(b.busLast, lastCapacity, 2 * pairs + 2)) return false;
  if (!grow(g_states, g_stateCount, tracks + 1, true)) return false;
  if (b.blockLength != block)
    std::memset(b.trackInputs, 0, static_cast<size_t>(inputFloatCapacity) * sizeof(float));
  if (b.busFrames != busFrames || b.busCount != pairs) {
    std::memset(b.busFill, 0, static_cast<size_t>(fillCapacity) * sizeof(int32_t));
    std::memset(b.busBase, 0, static_cast<size_t>(baseCapacity) * sizeof(int32_t));
  }
  b.busFrames = busFrames;
  b.blockLength = block;
  b.trackCount = tracks;
  b.busCount = pairs;
  std::memset(b.trackSlices, 0, static_cast<size_t>(tracks) * sizeof(float*));
  g_haveBus = true;
  return true;
}

void PresizeAsioLiveMemory(ProjektInfo* project) {
  MonitorProject* view = project ? GetMonitorProject(project) : nullptr;
  const int32_t tracks = std::max(64, view ? view->trackCount : 0);
  AsioLiveMemoryReady(tracks, g_AsioHost.outputBuffers, g_AsioHost.bufferSize);
  g_haveBus = false;
}

void PrepareLiveBusBuffers(ProjektInfo* project, int32_t bufferSize) {
  VipRenderSet* set = FindVipRenderSet(project);
  if (!set || bufferSize <= 0) return;
  const int bytes = (set->pluginLatency + 2 * bufferSize) * 8;
  for (int i = 0; i < set->trackCount; ++i) {
    BusBuffer& live = set->tracks[i].bus[1];
    if (live.storage && live.capacity >= bytes) continue;
    live.frameBytes = 8;
    PrepareTrackBusBuffer(&set->tracks[i], bytes, 1);
  }
}

void FreeAsioLiveMemory() {
  AsioBusMix& b = g_AsioBusMix;
  MyGlobalFreeMemPtr(b.mix, static_cast<unsigned>(b.mixCapacity * sizeof(float)), kMemAsio);
  MyGlobalFreeMemPtr(b.trackSlices, static_cast<unsigned>(slicePtrCapacity * sizeof(float*)),
                     kMemAsio);
  MyGlobalFreeMemPtr(b.busLast, static_cast<unsigned>(lastCapacity * sizeof(float)), kMemAsio);
  lastCapacity = 0;
  MyGlobalFreeMemPtr(b.trackInputs, static_cast<unsigned>(inputFloatCapacity * sizeof(float)),
                     kMemAsio);
  inputFloatCapacity = 0;
  MyGlobalFreeMemPtr(b.scratch, static_cast<unsigned>(b.scratchCapacity * sizeof(float)), kMemAsio);
  MyGlobalFreeMemPtr(b.busBlocks, static_cast<unsigned>(busFloatCapacity * sizeof(float)),
                     kMemAsio);
  MyGlobalFreeMemPtr(b.busFill, static_cast<unsigned>(fillCapacity * sizeof(int32_t)), kMemAsio);
  MyGlobalFreeMemPtr(b.busBase, static_cast<unsigned>(baseCapacity * sizeof(int32_t)), kMemAsio);
  MyGlobalFreeMemPtr(g_states, static_cast<unsigned>(g_stateCount * sizeof(AsioLiveTrackState)),
                     kMemAsio);
  b = {};
  g_states = nullptr;
  g_stateCount = slicePtrCapacity = busFloatCapacity = fillCapacity = baseCapacity = 0;
  g_haveBus = false;
}

void SendTrackToBus(const float* slice, int32_t samples, int32_t outputIndex, int mode,
                    float gain) {
  AsioBusMix& b = g_AsioBusMix;
  if (outputIndex < 0 || !g_haveBus || outputIndex >= b.busCount) return;
  const int32_t offset = b.busBase[outputIndex];
  if (offset + samples > b.busFrames) return;  // the queue is full: drop this pass
  float* bus = b.busBlocks + (static_cast<size_t>(outputIndex) * b.busFrames + offset) * 2;
  if (mode == 1) {
    for (int32_t i = 0; i < samples; ++i) {
      bus[2 * i] += gain * slice[2 * i];
      bus[2 * i + 1] += gain * slice[2 * i];
    }
  } else {
    for (int32_t i = 0; i < 2 * samples; ++i) bus[i] += gain * slice[i];
  }
  b.busFill[outputIndex] = std::max(b.busFill[outputIndex], offset + samples);
}

void ReadOutputBus(int32_t outputIndex, float* mix, int32_t samples, int32_t exponent, bool discard,
                   int32_t previousExponent) {
  AsioBusMix& b = g_AsioBusMix;
  if (outputIndex < 0 || !g_haveBus || outputIndex >= b.busCount) return;
  float* bus = b.busBlocks + static_cast<size_t>(outputIndex) * b.busFrames * 2;
  int32_t& fill = b.busFill[outputIndex];
  int32_t take = samples;
  if (exponent == kSpeedStop)
    take = samples;
  else if (exponent > 0)
    take = samples << exponent;
  else if (exponent < 0)
    take = samples >> -exponent;
  take = std::min(take, fill);
  if (take <= 0) return;
  if (!discard) {
    if (exponent == 0 || exponent == kSpeedStop) {
      for (int32_t i = 0; i < 2 * take; ++i) mix[i] += bus[i];
    } else if (exponent > 0) {
      const int32_t step = 1 << exponent;
      for (int32_t f = 0; f * step < take; ++f) {
        mix[2 * f] += bus[2 * f * step];
        mix[2 * f + 1] += bus[2 * f * step + 1];
      }
    } else {
      // Linear stretch by 2^-n from the last frame of the previous read.
      const int32_t k = 1 << -exponent;
      const int32_t frames = std::min(samples, take * k);
      float* last = b.busLast + 2 * outputIndex;
      float* out = b.scratch;
      const uint32_t step = 65536u / static_cast<uint32_t>(k);
      for (int32_t i = 0; i < frames; ++i) {
        const uint32_t pos = static_cast<uint32_t>(i) * step;
        const int32_t idx = static_cast<int32_t>(pos >> 16);
        const float frac = static_cast<float>(pos & 0xFFFF) / 65536.0f;
        for (int c = 0; c < 2; ++c) {
          const float a = idx == 0 ? last[c] : bus[2 * (idx - 1) + c];
          const float z = bus[2 * idx + c];
          out[2 * i + c] = a + (z - a) * frac;
        }
      }
      last[0] = bus[2 * (take - 1)];
      last[1] = bus[2 * (take - 1) + 1];
      if (previousExponent == 0) {
        // From normal speed: the stretched data fade in while the raw
        // frames fade out.
        ApplyGainRamp(out, 0, 2 * frames, 0, 16383, 65535, 2);
        ApplyGainRamp(bus, 0, 2 * take, 16383, 0, 65535, 2);
        for (int32_t i = 0; i < 2 * take; ++i) mix[i] += bus[i];
      }
      for (int32_t i = 0; i < 2 * frames; ++i) mix[i] += out[i];
    }
  }
  if (exponent >= 0 || exponent == kSpeedStop || discard) {
    float* last = b.busLast + 2 * outputIndex;
    last[0] = bus[2 * (take - 1)];
    last[1] = bus[2 * (take - 1) + 1];
  }
  const int32_t rest = fill - take;
  std::memmove(bus, bus + 2 * take, static_cast<size_t>(2 * rest) * sizeof(float));
  std::memset(bus + 2 * rest, 0, static_cast<size_t>(2 * take) * sizeof(float));
  fill = rest;
}

void RenderLiveTracks(ProjektInfo* project, MonitorProject& view, int32_t samples, int32_t index,
                      uint32_t flags) {
  g_soloCount = 0;
  g_liveInputTrack = -1;
  for (int32_t t = 0; t < view.trackCount; ++t) {
    g_soloCount += (view.tracks[t].flags & kTrackSolo) != 0;
    if ((flags & kLiveInputMode) && view.tracks[t].isLiveInputTrack) g_liveInputTrack = t;
  }
  const bool noFades = GetIniValue(8) != 0;
  if ((flags & kLivePlaying) && !g_previousPlaying && !noFades) flags |= kLiveStartFade;
  g_previousPlaying = (flags & kLivePlaying) != 0;
  if (g_AsioStopCountdown.load() == 999 && !noFades) flags |= kLiveStopFade;
  AsioLiveTrackState* states =
      g_liveHooks.trackStates ? g_liveHooks.trackStates(project) : g_states;
  if (!states) return;
  const int32_t count = std::min(view.trackCount, g_AsioBusMix.trackCount);
  for (int32_t t = 0; t < count; ++t)
    RenderLiveTrack(project, view, t, states[t], samples, index, flags);
}

void RenderLiveTrack(ProjektInfo* project, MonitorProject& view, int32_t trackIndex,
                     AsioLiveTrackState& state, int32_t samples, int32_t index, uint32_t flags) {
  AsioBusMix& b = g_AsioBusMix;
  if (!g_haveBus || !(view.monitoringFlags & kProjectMonitoringOn)) return;
  if (trackIndex >= b.trackCount) return;
  const MonitorTrack& t = view.tracks[trackIndex];
  const int32_t input = inputBufferOf(t);
  const bool liveMode = (flags & kLiveInputMode) != 0;
  const bool playing = (flags & kLivePlaying) != 0;
  bool mixIn = false;
  bool fadeIn = false, fadeOut = false;
  bool objectsFadeIn = false, objectsFadeOut = false;
  if (!liveMode) {
    if (!monitorsInput(project, t, trackIndex, -1)) return;
    mixIn = (t.flags & (kTrackInputMonitoring | kTrackArmed)) && t.firstMonitorSetting == 0;
  } else {
    const bool monitored = monitorsInput(project, t, trackIndex, playing ? 3 : 2);
    const bool was = (state.liveState & kLiveInputMonitored) != 0;
    if (monitored != was) {
      state.liveState ^= kLiveInputMonitored;
      (monitored ? fadeIn : fadeOut) = true;
    }
    mixIn = monitored;
    bool heard = !monitored || (static_cast<uint32_t>(MainSettings.Flags8) & 0x1000);
    const bool wasHeard = (state.liveState & kLiveObjectsMuted) == 0;
    if (heard != wasHeard) {
      if (!playing) {
        state.liveState |= kLiveObjectsMuted;
      } else if (heard) {
        state.liveState &= ~kLiveObjectsMuted;
        objectsFadeIn = !(flags & kLiveStartFade);
      } else {
        state.liveState |= kLiveObjectsMuted;
        objectsFadeOut = true;
      }
    }
    if (g_AsioSpeedExponent.load(std::memory_order_relaxed) != 0) mixIn = fadeIn = fadeOut = false;
  }
  if (input < 0) mixIn = fadeIn = fadeOut = false;
  float* slice = b.mix + static_cast<size_t>(trackIndex) * b.blockLength;
  const int32_t half = index & 1;
  const bool muted = g_AsioMonitoringMute.load(std::memory_order_relaxed) > 0;
  if ((!mixIn && !fadeOut) || muted) {
    std::memset(slice, 0, static_cast<size_t>(2 * samples) * sizeof(float));
  } else {
    const AsioHostState& h = g_AsioHost;
    const void* l = h.bufferInfos[input].buffers[half];
    const void* r = h.bufferInfos[input + 1].buffers[half];
    const ASIOSampleType lt = h.channelInfos[input].type, rt = h.channelInfos[input + 1].type;
    switch (t.inputKind) {
      case 8:
        std::memset(slice, 0, static_cast<size_t>(2 * samples) * sizeof(float));
        for (int side = 0; side < 2; ++side) {
          AddAsioInputToFloat(lt, l, slice + side, samples, 1, 0.5f, b.scratch);
          AddAsioInputToFloat(rt, r, slice + side, samples, 1, 0.5f, b.scratch);
        }
        break;
      case 1:
        ConvertAsioInputToFloat(lt, l, slice, samples, 1, b.scratch);
        ConvertAsioInputToFloat(lt, l, slice + 1, samples, 1, b.scratch);
        break;
      case 2:
        ConvertAsioInputToFloat(rt, r, slice, samples, 1, b.scratch);
        ConvertAsioInputToFloat(rt, r, slice + 1, samples, 1, b.scratch);
        break;
      default:
        ConvertAsioInputToFloat(lt, l, slice, samples, 1, b.scratch);
        ConvertAsioInputToFloat(rt, r, slice + 1, samples, 1, b.scratch);
        break;
    }
    const int32_t n = LiveFadeFrames(static_cast<int32_t>(h.sampleRate), samples);
    if (fadeIn) rampIn(slice, n);
    if (fadeOut) {
      rampOut(slice, n);
      std::memset(slice + 2 * n, 0, static_cast<size_t>(2 * (samples - n)) * sizeof(float));
    }
  }
  TrackRenderState* rs = liveMode ? rendererTrack(project, trackIndex) : nullptr;
  const bool bus = (t.typeWord & kTypeBusMask) && !(t.typeWord & kTypeInstrumentFed);
  // Instruments that feed this track through the matrix's instrument columns.
  const int32_t G = g_AsioInstruments.totalOutputs;
  int32_t count = 0;
  const float* matrix = AsioMonitoringMatrix(&count);
  const int32_t columns = AsioMonitoringColumns();
  const int32_t I = g_AsioHost.inputBuffers, O = g_AsioHost.outputBuffers;
  if (G > 0 && matrix && count >= (G + 2 * view.trackCount + I) * columns && O + G <= columns) {
    bool zeroed = false;
    for (int32_t j = 0; j < G; ++j) {
      const float gains[2] = {matrix[(I + 2 * trackIndex) * columns + O + j],
                              matrix[(I + 2 * trackIndex + 1) * columns + O + j]};
      if (gains[0] == 0.0f && gains[1] == 0.0f) continue;
      int32_t number = 0;
      const int32_t instrument = FindInstrumentOutput(project, j, &number);
      const int rendered =
          RenderInstrumentOnce(project, instrument, samples, &g_AsioInstrumentCounter);
      const float* out = AsioInstrumentOutput(project, instrument, number);
      // A bus waits for its slower sources: the instrument's output goes
      // through the bus's live delay line by the difference.
      const auto& ih = asioInstrumentHooks();
      const int32_t own = ih.latency && instrument >= 0 ? ih.latency(project, instrument) : 0;
      const int32_t d = rs ? rs->latency[kLatInput] - own : 0;
      for (int side = 0; side < 2; ++side) {
        if (gains[side] == 0.0f || !out) continue;
        if (!zeroed) {
          std::memset(slice, 0, static_cast<size_t>(2 * samples) * sizeof(float));
          zeroed = true;
        }
        if (d <= 0 || !liveMode || !bus || !rs) {
          if (rendered)
            AddAsioInputToFloat(kAsioFloat32LSB, out, slice + side, samples, 1, gains[side],
                                nullptr);
          continue;
        }
        BusBuffer& line = rs->bus[1];
        line.frameBytes = 8;
        BusWriteExtra extra;
        extra.extraFrames = FindVipRenderSet(project)->pluginLatency + samples;
        extra.gain = gains[side];
        WriteBusBuffer(&line, d, out, 0, samples,
                       (side == 0 ? kMixMonoLeft : kMixMonoRight) | kMixForceFloat, &extra);
      }
    }
  }
  if (muted) std::memset(slice, 0, static_cast<size_t>(2 * samples) * sizeof(float));

  // Object play data (live input mode).
  const bool heardNow = (state.liveState & kLiveObjectsMuted) == 0 || objectsFadeOut;
  if (liveMode && playing && heardNow && state.playData && state.playSamples > 0) {
    const int channels = state.playKind == 4 ? 1 : 2;
    const int32_t n = std::min(samples, state.playSamples);
    float* data = const_cast<float*>(state.playData);
    const int32_t fade = LiveFadeFrames(static_cast<int32_t>(g_AsioHost.sampleRate), n);
    int32_t frames = n;
    if ((flags & kLiveStartFade) || objectsFadeIn)
      ApplyGainRamp(data, 0, fade * channels, 0, 16383, 65535, channels);
    if ((flags & kLiveStopFade) || objectsFadeOut) {
      ApplyGainRamp(data, 0, fade * channels, 16383, 0, 65535, channels);
      frames = fade;
    }
    if (channels == 2) {
      AddFloat(slice, data, 2 * frames);
    } else {
      for (int32_t i = 0; i < frames; ++i) {
        slice[2 * i] += data[i];
        slice[2 * i + 1] += data[i];
      }
    }
  }

  // A bus track and the live-input track hear what was sent to their input:
  // a bus of the renderer's set through its live delay line (the sources
  // are aligned there by their latencies), else the plain bus input.
  const bool liveInputTrack = trackIndex == g_liveInputTrack;
  float* own = b.trackInputs + static_cast<size_t>(trackIndex) * b.blockLength;
  if (liveMode && (liveInputTrack || bus)) {
    if (rs && bus && !liveInputTrack)
      ReadBusBuffer(slice, &rs->bus[1], samples, kMixForceFloat, nullptr, 0);
    AddFloat(slice, own, 2 * samples);
    std::memset(own, 0, static_cast<size_t>(2 * samples) * sizeof(float));
  }
  // The live delay line moves on by the switch, also for a silent track.
  struct Consume {
    ProjektInfo* project;
    TrackRenderState* rs;
    int32_t samples;
    ~Consume() {
      if (rs) ConsumeTrackBusBuffer(project, rs, samples, 1);
    }
  } consume{project, rs, samples};

  // The channel strip, with the renderer's sleep detection and meter marks
  // in the live input mode.
  const bool sleepOn =
      rs && (static_cast<uint32_t>(MainSettings.Flags8) & 0x400000) && !liveInputTrack;
  int asleep = 0;
  if (rs) ClearTrackMeterMarks(project, rs);
  if (sleepOn) {
    int counting = 0;
    DetectTrackSleep(project, rs, slice, 0, samples, samples, 0, &counting, &asleep);
  }
  if (!asleep) {
    if (g_liveHooks.processTrackChain) {
      g_liveHooks.processTrackChain(project, trackIndex, slice, samples);
    } else if (rs) {
      TrackChainRecord rec;
      rec.project = project;
      rec.track = rs;
      rec.buffer = slice;
      rec.frames = samples;
      rec.liveMode = 1;
      ProcessTrackChain(project, trackIndex, 2, rs, &rec, 0);
    }
    if (sleepOn) CountTrackSilence(project, rs, slice, 0, samples, nullptr, nullptr);
  }
  if (rs) ResetTrackMeterHolds(project, rs);
  if (asleep) return;
  if (rs && !liveInputTrack && TrackHasMeter(project, rs->track)) {
    // The meters of the strip's output, stamped with the output time.
    VipRenderSet* set = FindVipRenderSet(project);
    const int lead = set->pluginLatency - rs->latency[kLatPlugin] - rs->latency[kLatInput];
    int l = 0, r = 0;
    MeasureBlockPeaks(unitOf(project), slice, samples, &l, &r, 1u << (trackIndex & 31), -lead, 2);
    rs->clip[0] = l >= 32767;
    rs->clip[1] = r >= 32767;
    rs->meter.left[0] = l;
    rs->meter.right[0] = r;
    SetTrackClipMarks(rs, &rs->meter, 0);
  }
  if (liveMode && liveInputTrack) {
    // The live-input track's levels: a full-scale sample sets the clip mark.
    float peak[2] = {0.0f, 0.0f};
    for (int32_t i = 0; i < samples; ++i)
      for (int c = 0; c < 2; ++c) peak[c] = std::max(peak[c], std::fabs(slice[2 * i + c]));
    const bool clip[2] = {peak[0] >= 1.0f, peak[1] >= 1.0f};
    const float scaled[2] = {std::min(peak[0], 1.0f) * 32767.0f,
                             std::min(peak[1], 1.0f) * 32767.0f};
    UpdateInputPeakPair(scaled, clip, -1);
  }
  if ((t.flags & kTrackLiveSilent) || t.output == -2) return;
  int32_t target = -1;
  if (liveMode) {
    if (t.typeWord & kTypeToBusTrack)
      target = t.output;
    else if (view.masterThroughLiveInput && !t.isMasterTrack && !liveInputTrack &&
             t.output == view.masterOutputPair)
      target = g_liveInputTrack;
    if ((t.typeWord & kTypeToBusTrack) || target >= 0) {
      // Into the target's bus input. A bus track at or before this one gets
      // nothing; the live-input track takes it in its next pass.
      if (rs && target > trackIndex && target != g_liveInputTrack &&
          rendererTrack(project, target)) {
        SendRecord send;
        send.buffer = slice;
        send.frames = samples;
        send.busIndex = 1;
        SendToBus(project, rs, target, slice, 0, samples, &send);
      } else if (target >= 0 && target < b.trackCount &&
                 (target > trackIndex || target == g_liveInputTrack)) {
        AddFloat(b.trackInputs + static_cast<size_t>(target) * b.blockLength, slice, 2 * samples);
      }
      return;
    }
    float gain = 1.0f;
    if (liveInputTrack && GetIniValue(105) == 0) {
      gain = MainSettings.MonitoringVolume;
      if (g_soloCount) gain *= MainSettings.SoloVolume;
    }
    SendTrackToBus(slice, samples, busOfPair(t.output), 2, gain);
  } else {
    b.trackSlices[trackIndex] = slice;
  }
}
