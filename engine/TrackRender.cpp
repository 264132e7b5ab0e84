#include "engine/TrackRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "DSP/Dither.h"
#include "AudioEffects/ChannelStrip.h"
#include "AudioEffects/EffectPlayStart.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "core/AccessLocks.h"
#include "core/ProjectRecords.h"
#include "core/SettingsSwitches.h"
#include "engine/BounceUnit.h"
#include "engine/EngineServices.h"
#include "engine/MidiPlaybackLink.h"
#include "engine/MixBuffer.h"
#include "engine/ObjectRender.h"
#include "engine/OutputConversion.h"
#include "engine/PlayUnit.h"
#include "engine/TrackAudibility.h"
#include "engine/UnitBlockRing.h"
#include "engine/VipRender.h"
#include "platform/base/RealTime.h"

namespace {

constexpr int kMaxRenderSets = 16;
VipRenderSet g_sets[kMaxRenderSets];

bool mix16() { return MixFormat.load(std::memory_order_relaxed) == kMixFormat16; }
int frameBytes() { return mix16() ? 4 : 8; }

float* frameAt(float* buffer, int frame) {
  return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(buffer) +
                                  static_cast<size_t>(frame) * frameBytes());
}

void freeSetTracks(VipRenderSet& s) {
  for (int i = 0; i < s.trackCount; ++i) {
    TrackRenderState& t = s.tracks[i];
    FreeBusStorage(&t.bus[0]);
    FreeBusStorage(&t.bus[1]);
    for (BusBuffer& c : t.capture) FreeBusStorage(&c);
  }
  delete[] s.tracks;
  s.tracks = nullptr;
  s.trackCount = 0;
}

// The block's per-channel peaks in 16-bit scale and whether a side reached
// full scale.
void blockPeaks(const float* buffer, int frames, int* left, int* right) {
  float l = 0, r = 0;
  if (mix16()) {
    const short* s = reinterpret_cast<const short*>(buffer);
    for (int f = 0; f < frames; ++f) {
      l = std::max(l, std::fabs(float(s[2 * f])));
      r = std::max(r, std::fabs(float(s[2 * f + 1])));
    }
  } else {
    for (int f = 0; f < frames; ++f) {
      l = std::max(l, std::fabs(buffer[2 * f]) * 32767.0f);
      r = std::max(r, std::fabs(buffer[2 * f + 1]) * 32767.0f);
    }
  }
  *left = static_cast<int>(std::min(l, 32767.0f));
  *right = static_cast<int>(std::min(r, 32767.0f));
}

}  // namespace

// The channel strip of one track block: the strip dispatcher
// (AudioEffects/ChannelStrip.h) runs the channel's modules in its module
// order; the engine's pan, level and send stages are reached through the
// stages installed by InstallChannelStripStages.
int ProcessTrackChain(ProjektInfo*, int, int channels, TrackRenderState* track,
                      TrackChainRecord* rec, int mode) {
  if (!track || !rec || !rec->buffer || mode == -1) return 1;
  TrackRenderState* t = track;
  MixerChannel* ch = t->channel;
  if (!ch) return 1;
  float* block = frameAt(rec->buffer, rec->offset);
  TrackRenderContext ctx;
  ctx.samples = rec->buffer;
  ctx.frameOffset = rec->offset;
  ctx.frames = rec->frames;
  ctx.project = rec->project;
  ctx.engineTrack = t;
  ctx.position = rec->position;
  ctx.channel = ch;
  ctx.master = FindVipRenderSet(rec->project) ? FindVipRenderSet(rec->project)->master : nullptr;
  ctx.eqSnapshot = &t->eqSnapshot;
  ctx.pass = 1;
  if (rec->flags & kChainBounce) {
    ctx.mode |= kTrackRenderBounce;
    // A track bounce without the track effects: the strip bypasses them.
    if (BounceSkipsTrackEffects()) ctx.bypass = 1;
  }
  if (mix16())
    ProcessTrackModulesInt16(rec->project, t->track, 0, short(channels),
                             reinterpret_cast<short*>(block), rec->frames, &ctx);
  else
    ProcessTrackModulesFloat(rec->project, t->track, 0, short(channels), block, rec->frames, &ctx,
                             0);
  return ctx.pluginFailures ? 0 : 1;
}

// --- Render sets -----------------------------------------------------------

bool AnyVipRenderSetPrepared() {
  for (const VipRenderSet& s : g_sets)
    if (s.project && s.prepared) return true;
  return false;
}

void ResetTrackPlayState(ProjektInfo* project, SampleInfo* track) {
  VipRenderSet* set = FindVipRenderSet(project);
  if (!set || !set->tracks || !track) return;
  for (int i = 0; i < set->trackCount; ++i)
    if (set->tracks[i].track == track) {
      set->tracks[i].state &= ~kTrackSleeping;
      set->tracks[i].silenceCounter = 0;
    }
}

VipRenderSet* FindVipRenderSet(const ProjektInfo* project) {
  if (!project) return nullptr;
  for (VipRenderSet& s : g_sets)
    if (s.project == project) return &s;
  return nullptr;
}

VipRenderSet* PrepareVipRenderSet(ProjektInfo* project, int busBytes) {
  if (!project) return nullptr;
  VipRenderSet* set = FindVipRenderSet(project);
  if (!set)
    for (VipRenderSet& s : g_sets)
      if (!s.project) {
        set = &s;
        break;
      }
  if (!set) return nullptr;
  int count = 0;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) ++count;
  if (set->project != project || set->trackCount != count) {
    if (set->effectsStarted) StopProjectEffects(set->project);
    freeSetTracks(*set);
    *set = VipRenderSet{};
    set->tracks = new (std::nothrow) TrackRenderState[std::max(count, 1)];
    if (!set->tracks) return nullptr;
    set->trackCount = count;
    set->project = project;
  }
  set->master = GetMasterSection(project, 0, 1);
  if (!set->master) return nullptr;
  if (!PrepareVstPluginList(&set->master->prePlugins) ||
      !PrepareVstPluginList(&set->master->postPlugins))
    return nullptr;
  int i = 0;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n), ++i) {
    TrackRenderState& t = set->tracks[i];
    t.track = reinterpret_cast<SampleInfo*>(n);
    t.index = i;
    t.channel = GetMixerChannel(t.track, 1);
    if (!t.channel) return nullptr;
    if (!PrepareVstPluginList(&t.channel->prePlugins) ||
        !PrepareVstPluginList(&t.channel->postPlugins))
      return nullptr;
    t.state = 0;
    t.silenceCounter = 0;
    t.mix = TrackMixModule{};
    t.meter = TrackMeterRecord{};
    t.eqSnapshot.outputGainDb = kNoSnapshotGain;
    for (int k = 0; k < 2; ++k) {
      t.bus[k].frameBytes = k == 1 || !mix16() ? 8 : 4;
      if (!PrepareBusBuffer(&t.bus[k], busBytes)) return nullptr;
      t.bus[k].flags = 0;
    }
    // The live path captures each track per unit buffer record.
    if (GetLiveInputMode(project, nullptr, 0))
      for (BusBuffer& c : t.capture)
        if (!PrepareBusBuffer(&c, busBytes)) return nullptr;
  }
  set->prepared = true;
  return set;
}

bool StartVipRenderSetEffects(ProjektInfo* project, int blockFrames) {
  VipRenderSet* set = FindVipRenderSet(project);
  if (!set || !set->prepared) return false;
  if (set->effectsStarted) return true;
  // The effect chains of the master, the tracks and the objects start here,
  // on the main thread, never on the rendering thread: once per play run,
  // with the block the engine renders.
  SetEffectEngineFormat(blockFrames, mix16());
  // The engine does not run yet: in monitoring mode 1 without a record
  // pass the track chains hear of the monitoring instead of starting.
  SetEffectLiveInputMode(GetLiveInputMode(project, nullptr, 0), !IsVipRecording(project));
  PrepareProjectEffects(project, 0);
  BindMasterChainPull(project);
  set->effectsStarted = true;
  return true;
}

void ReleaseVipRenderSet(ProjektInfo* project) {
  VipRenderSet* set = FindVipRenderSet(project);
  if (!set) return;
  if (set->effectsStarted) StopProjectEffects(project);
  if (set->master) {
    ReleaseVstPluginList(&set->master->prePlugins);
    ReleaseVstPluginList(&set->master->postPlugins);
  }
  for (int i = 0; i < set->trackCount; ++i)
    if (MixerChannel* ch = set->tracks[i].channel) {
      ReleaseVstPluginList(&ch->prePlugins);
      ReleaseVstPluginList(&ch->postPlugins);
    }
  freeSetTracks(*set);
  *set = VipRenderSet{};
}

// --- Helpers ----------------------------------------------------------------

int TrackOutputDelay(const PlayUnit* unit, const TrackRenderState* track, int projectLatency) {
  if (!unit || !track) return 0;
  const int d = unit->minLatency - track->latency[kLatPlugin] - track->latency[kLatInput];
  return std::clamp(d, 0, std::max(projectLatency, 0));
}

void ClearTrackMeterMarks(ProjektInfo*, TrackRenderState* track) {
  if (track) track->meter.flags &= ~0x7u;
}

TrackMeterRecord* ResetTrackMeterHolds(ProjektInfo*, TrackRenderState* track) {
  if (!track) return nullptr;
  TrackMeterRecord& m = track->meter;
  if (!(m.flags & 0x7))
    for (int32_t& h : m.holds) h = kMeterNoHold;
  m.floatHold = -131072.0f;
  return &m;
}

void ZeroFillTrackTail(float* buffer, int offset, int frames, int progress, int leadFrames, int) {
  if (!buffer) return;
  if (progress > 0 && progress < frames)
    ClearMixBuffer(buffer, frames - progress, offset + progress, 0);
  if (leadFrames > 0) ClearMixBuffer(buffer, std::min(leadFrames, frames), offset, 0);
}

int MixBusInput(TrackRenderState*, float* buffer, int offset, int frames, int progress,
                BusBuffer* busBuffer) {
  if (!buffer || !busBuffer) return 0;
  float* block = frameAt(buffer, offset);
  const int taken =
      ReadBusBuffer(block, busBuffer, frames, progress > 0 ? 0u : kMixCopy, nullptr, 0);
  const int covered = progress > 0 ? std::max(progress, taken) : taken;
  if (covered < frames) ClearMixBuffer(buffer, frames - covered, offset + covered, 0);
  return taken;
}

void DetectTrackSleep(ProjektInfo*, TrackRenderState* track, float* buffer, int offset, int frames,
                      int progress, int, int* silentCounting, int* skipChain) {
  *skipChain = 0;
  const bool silent = progress <= 0 || IsMixBlockSilent(frameAt(buffer, offset), 2, frames, 0);
  if (!(track->state & kTrackSleeping)) {
    if (progress <= 0) ClearMixBuffer(buffer, frames, offset, 0);
  } else if (silent) {
    *skipChain = 1;
  } else {
    track->state &= ~kTrackSleeping;
    track->silenceCounter = 0;
  }
  if (silentCounting) *silentCounting = track->silenceCounter > 0;
}

void CountTrackSilence(ProjektInfo* project, TrackRenderState* track, float* buffer, int offset,
                       int frames, int* silentCounting, int* silent) {
  const bool quiet = IsMixBlockSilent(frameAt(buffer, offset), 2, frames, 0);
  if (silent) *silent = quiet;
  if (!quiet || track->silenceCounter < 0) {
    track->silenceCounter = 0;
    if (silentCounting) *silentCounting = 0;
    return;
  }
  if (track->releaseLength < 0) {
    track->silenceCounter = 1;
    return;
  }
  track->silenceCounter = track->silenceCounter > 0 ? track->silenceCounter + frames : frames + 1;
  if (silentCounting) *silentCounting = 1;
  VipRenderSet* set = FindVipRenderSet(project);
  const int latency = set ? set->pluginLatency : 0;
  if (track->silenceCounter - 1 >= track->releaseLength + latency) track->state |= kTrackSleeping;
}

void SetTrackClipMarks(TrackRenderState* track, TrackMeterRecord* meter, int meterSlot) {
  if (!track) return;
  if (meter && meterSlot >= 0 && meterSlot < kMeterSlots) {
    if (track->clip[0]) meter->left[meterSlot] = kMeterClipped;
    if (track->clip[1]) meter->right[meterSlot] = kMeterClipped;
  }
  track->clip[0] = track->clip[1] = false;
}

void CaptureTrackOutput(PlayUnit* unit, ProjektInfo*, TrackRenderState*, BusBuffer* record, int at,
                        const float* source, int sourceOffset, int frames, uint32_t flags) {
  if (!unit || !record || !record->storage || !source || frames <= 0 || at < 0) return;
  const int channels = (flags & 0x200) ? 1 : 2;
  const int frameBytes = channels * 4;
  record->frameBytes = frameBytes;
  // The capture record holds capacity bytes: never copy beyond them.
  const int room = record->capacity / frameBytes - at;
  const int n = std::min(frames, room);
  if (n <= 0) return;
  auto* base = reinterpret_cast<uint8_t*>(record->storage);
  if (record->filled < at)
    std::memset(base + static_cast<size_t>(record->filled) * frameBytes, 0,
                static_cast<size_t>(at - record->filled) * frameBytes);
  uint8_t* dst = base + static_cast<size_t>(at) * frameBytes;
  const auto* src =
      reinterpret_cast<const uint8_t*>(source) + static_cast<size_t>(sourceOffset) * frameBytes;
  if (dst != src) std::memmove(dst, src, static_cast<size_t>(n) * frameBytes);
  if (flags & 0x100000) {
    auto* f = reinterpret_cast<float*>(dst);
    for (int i = 0, j = n - 1; i < j; ++i, --j)
      for (int c = 0; c < channels; ++c) std::swap(f[i * channels + c], f[j * channels + c]);
  }
  record->cursor = record->storage;
  record->filled = at + n;
}

int RenderSideChainTrack(PlayUnit* unit, ProjektInfo* project, TrackRenderState* exclude,
                         int trackId, float* buffer, float* scratch, int64_t position, int frames,
                         int offset) {
  if (!unit || !project || unit->project != project || !buffer) return 0;
  VipRenderSet* set = FindVipRenderSet(project);
  if (!set || trackId < 0 || trackId >= set->trackCount) return 0;
  TrackRenderState* t = &set->tracks[trackId];
  if (t == exclude || TrackIsFolder(t->track)) return 0;
  ObjectRenderContext oc;
  oc.project = project;
  int filled = 0;
  const int ok = RenderTrackObjects(unit, &oc, t->track, scratch, buffer, position, frames, offset,
                                    0, &filled);
  if (filled < frames) ClearMixBuffer(buffer, frames - filled, offset + filled, 0);
  // A side-chain source is heard only through the effect that reads it.
  t->state |= kTrackBlockMuted;
  return ok;
}

void RenderTrackInstruments(PlayUnit*, PlayUnit*, ProjektInfo*, int64_t, int, int, int, int, int) {
  // No software instruments are hosted in this build.
}

// engine/ASIO/AsioLiveTracks.h (its monitoring view's flag names clash
// with the track flags here).
int LiveTrackMonitorsInput(ProjektInfo* project, int32_t track, int mode);

// --- RenderTrack ------------------------------------------------------------

int RenderTrack(ProjektInfo* project, TrackRenderState* t, PlayUnit* unit,
                VipRenderContext* context, float* mix, float* trackBuffer, float* scratch,
                int64_t position, int frames, int offset, int meterSlot,
                const TrackBlockRecord* block) CORVADYNE_NONBLOCKING {
  if (!t || !t->track || TrackIsFolder(t->track)) return 1;
  // The track's MIDI objects play their events for this block.
  PlayTrackMidiObjects(project, t->track, unit, context, frames);
  // The track block starts at the track buffer's front; offset places it
  // in the mix.
  const int mixOffset = offset;
  offset = 0;
  VipRenderSet* set = context ? context->set : FindVipRenderSet(project);
  const int latency = set ? set->pluginLatency : 0;
  MixerChannel* ch = t->channel;
  const uint32_t type = ch ? ch->typeWord : 0;
  t->clip[0] = t->clip[1] = false;

  const bool masterTrack = ch && (ch->flags & kChannelMasterTrack);
  const bool muted = t->state & kTrackBlockMuted;
  const bool renderOwn = !masterTrack && (!muted || (t->state & kTrackLiveMonitored));
  const bool soloThrough = t->state & kTrackFeedsSoloInstrument;
  bool busInput = (type & kChannelBusKinds) && !(type & kChannelInstrumentFed) && t->bus[0].storage;
  const bool routed = (type & kChannelRoutedToBus) && !(t->state & kTrackRoutingSuspended);
  ClearTrackMeterMarks(project, t);

  const int outputDelay = TrackOutputDelay(unit, t, latency);
  int progress = 0, lead = 0;
  int n = frames;
  bool content = false;
  // A track whose input the live pass monitors is heard through it.
  const bool monitoring =
      (!block || block->liveMode != 1) && LiveTrackMonitorsInput(project, t->index, -1);
  if (renderOwn && !monitoring)
    content = TrackHasContent(project, t->track, position, &n, &lead) != 0;
  if (content) {
    ObjectRenderContext oc;
    oc.project = project;
    oc.playSpeed = context ? context->speed : 1.0;
    int filled = 0;
    const int ahead = t->latency[kLatSkipped];
    // Live pre-roll: the strip of a track rendered ahead first takes the
    // frames its latency skips, block-wise and not heard; the last part of
    // a block follows a silent lead.
    while (t->pendingPreroll > 0 && t->pendingPreroll <= ahead) {
      const int p = t->pendingPreroll;
      const int part = p % frames ? p % frames : frames;
      const int silentLead = frames - part;
      const int64_t at = position + ahead - p;
      int got = 0;
      if (silentLead > 0) ClearMixBuffer(trackBuffer, silentLead, offset, 0);
      if (!RenderTrackObjects(unit, &oc, t->track, scratch, trackBuffer, at, part,
                              offset + silentLead, 0, &got))
        return 0;
      if (got < part) ClearMixBuffer(trackBuffer, part - got, offset + silentLead + got, 0);
      TrackChainRecord rec;
      rec.project = project;
      rec.track = t;
      rec.buffer = trackBuffer;
      rec.offset = offset;
      rec.frames = frames;
      rec.position = at - silentLead;
      rec.reverse = block ? block->reverse : 0;
      rec.liveMode = block ? block->liveMode : 0;
      if (unit && (unit->flags & kUnitBounce)) rec.flags |= kChainBounce;
      {
        CPlayLock lock(1);
        if (!ProcessTrackChain(project, t->index, 2, t, &rec, 0)) return 0;
      }
      t->pendingPreroll -= part;
      ClearTrackMeterMarks(project, t);
      ResetTrackMeterHolds(project, t);
    }
    if (!RenderTrackObjects(unit, &oc, t->track, scratch, trackBuffer, position + ahead, n, offset,
                            0, &filled))
      return 0;
    progress = filled;
    if (lead > 0) ClearMixBuffer(trackBuffer, std::min(lead, frames), offset, 0);
    if ((type & kChannelBusKinds) && t->latency[kLatInput] > 0 && progress > 0) {
      // A bus's own objects wait in its delay line like its sources.
      if (progress < frames) ClearMixBuffer(trackBuffer, frames - progress, offset + progress, 0);
      SendToBus(project, t, kNoBusTarget, trackBuffer, offset, frames, nullptr);
      progress = 0;
      busInput = t->bus[0].storage != nullptr;
    }
  } else if (!busInput) {
    ConsumeTrackBusBuffer(project, t, frames, 0);
    ResetTrackMeterHolds(project, t);
    return 1;
  }
  ZeroFillTrackTail(trackBuffer, offset, frames, progress, 0, 0);
  if (busInput) {
    MixBusInput(t, trackBuffer, offset, frames, progress, &t->bus[0]);
    progress = frames;
  }
  if (block && block->liveMode == 1) {
    // Live input: the block waits in the capture record of the unit's
    // buffer for the driver thread; it is neither summed nor sent.
    BusBuffer* record = &t->capture[std::clamp(unit->bufferRecordIndex, 0, kCaptureRecords - 1)];
    if (record->storage) {
      if (mixOffset == 0) record->filled = 0;
      if (progress < frames) ClearMixBuffer(trackBuffer, frames - progress, progress, 0);
      const uint32_t flags =
          (context && context->loopRepeat ? 0x400000u : 0u) | (block->reverse ? 0x100000u : 0u);
      CaptureTrackOutput(unit, project, t, record, mixOffset, trackBuffer, 0, frames, flags);
    }
    ConsumeTrackBusBuffer(project, t, frames, 0);
    return 1;
  }

  int silentCounting = 0, skip = 0, silent = 0;
  DetectTrackSleep(project, t, trackBuffer, offset, frames, progress, 0, &silentCounting, &skip);
  if (!skip) progress = frames;
  SetTrackClipMarks(t, &t->meter, meterSlot);
  if (!skip) {
    TrackChainRecord rec;
    rec.project = project;
    rec.track = t;
    rec.buffer = trackBuffer;
    rec.channels = 2;
    rec.offset = offset;
    rec.frames = frames;
    rec.position = position - t->pendingPreroll;
    rec.reverse = block ? block->reverse : 0;
    rec.liveMode = block ? block->liveMode : 0;
    if (unit && (unit->flags & kUnitBounce)) rec.flags |= kChainBounce;
    CPlayLock lock(1);
    if (!ProcessTrackChain(project, t->index, 2, t, &rec, 0)) return 0;
    CountTrackSilence(project, t, trackBuffer, offset, frames, &silentCounting, &silent);
  }

  // Metering of the strip's output: the clip marks, then (during playback)
  // the peaks into the meter slot and the track's peak history, stamped
  // with the output time at which the block is heard.
  if (!skip && progress > 0 && t->track->si_Channels == 2) {
    float* out = frameAt(trackBuffer, offset);
    int l = 0, r = 0;
    blockPeaks(out, frames, &l, &r);
    t->clip[0] = l >= 32767;
    t->clip[1] = r >= 32767;
    if (meterSlot < 0 || meterSlot >= kMeterSlots) {
      t->clip[0] = t->clip[1] = false;
    } else if (t->clip[0] && t->clip[1]) {
      t->meter.left[meterSlot] = t->meter.right[meterSlot] = kMeterClipped;
      t->clip[0] = t->clip[1] = false;
    } else {
      if (TrackHasMeter(project, t->track)) {
        const int lead = unit->countdown - t->latency[kLatPlugin] - t->latency[kLatInput];
        const uint32_t mask = 1u << (t->index & 31);
        if (t->clip[0] || t->clip[1])
          AddPeakPosition(unit, unit->outputCounter + lead, t->clip[0] ? kMeterClipped : 0,
                          t->clip[1] ? kMeterClipped : 0, mask, 2);
        int ml = l, mr = r;
        if (!BounceRenderFlags) MeasureBlockPeaks(unit, out, frames, &ml, &mr, mask, -lead, 2);
        t->meter.left[meterSlot] = ml;
        t->meter.right[meterSlot] = mr;
      }
      SetTrackClipMarks(t, &t->meter, meterSlot);
      if (t->meter.left[meterSlot] > 0 || t->meter.right[meterSlot] > 0)
        t->meter.flags &= ~0x60000u;
    }
  }

  // Summing.
  const bool feeds = TrackFeedsOutput(project, t->track) || busInput;
  if (feeds && !skip && progress > 0 && !soloThrough && t->track->si_Channels == 2 && !muted) {
    if (routed) {
      if (ch && t->index < ch->targetBus) {
        SendRecord send;
        send.buffer = trackBuffer;
        send.sourceOffset = offset;
        send.frames = frames;
        send.position = position;
        SendToBus(project, t, ch->targetBus, trackBuffer, offset, frames, &send);
      }
    } else {
      PlayUnit* target = (!ch || project->pi_OutputMode == 1 || ch->outputDevice < 0 ||
                          ch->outputDevice >= kPlayUnitCount)
                             ? unit
                             : &PlayUnits[ch->outputDevice];
      if (target == unit || target->state == 0 || !target->blockRing) {
        const int direct = frames - std::min(outputDelay, frames);
        if (direct > 0)
          MixBuffer(frameAt(mix, mixOffset + outputDelay), frameAt(trackBuffer, offset), 0, direct,
                    0, 0, 1.0f);
        if (outputDelay > 0)
          WriteUnitBlock(unit, frameAt(trackBuffer, offset + direct), 0, frames - direct,
                         std::max(0, outputDelay - frames), kWriteToLatencySlot);
      } else {
        const int d = std::clamp(
            target->minLatency - t->latency[kLatPlugin] - t->latency[kLatInput], 0, latency);
        WriteUnitBlock(target, frameAt(trackBuffer, offset), 0, frames, d, 0);
      }
    }
  }

  ConsumeTrackBusBuffer(project, t, frames, 0);
  ResetTrackMeterHolds(project, t);
  return 1;
}
