#include "engine/VipRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/ChannelStrip.h"
#include "AudioEffects/EffectBlockProcessing.h"
#include "AudioEffects/EffectChainSetup.h"
#include "AudioEffects/EffectPlayStart.h"
#include "DSP/Dither.h"
#include "MIDI/MidiClock.h"
#include "MIDI/MidiPlayback.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "VST/HostTimeInfo.h"
#include "core/AccessLocks.h"
#include "core/ProjectRecords.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "engine/StripStages.h"
#include "engine/DeviceFormats.h"
#include "engine/EngineServices.h"
#include "engine/GainStages.h"
#include "engine/MidiPlaybackLink.h"
#include "engine/MixBuffer.h"
#include "engine/OutputConversion.h"
#include "engine/PlayPosition.h"
#include "engine/PlaySpeed.h"
#include "engine/PlayUnit.h"
#include "engine/RenderCore.h"
#include "engine/TrackAudibility.h"
#include "engine/TrackRender.h"
#include "engine/UnitBlockRing.h"
#include "platform/base/RealTime.h"

int BounceRenderFlags = 0;

namespace {

constexpr uint32_t kPlayCycleRecording = 0x400000;
constexpr uint32_t kUnitStateFadeIn = 0x4;
constexpr uint32_t kUnitStateFadeOut = 0x8;

bool mix16() { return MixFormat.load(std::memory_order_relaxed) == kMixFormat16; }
int frameBytes() { return mix16() ? 4 : 8; }

float* frameAt(void* buffer, int frame) {
  return reinterpret_cast<float*>(static_cast<uint8_t*>(buffer) +
                                  static_cast<size_t>(frame) * frameBytes());
}

int projectLatency(ProjektInfo* project) {
  VipRenderSet* set = FindVipRenderSet(project);
  return set ? set->pluginLatency : 0;
}

// Logged once per run of failures of one kind (never per buffer).
void logOnce(int& flag, const char* text) {
  if (flag) return;
  flag = 1;
  shellHook().WriteLogEntry(text, false, nullptr, nullptr);
}
int g_speedLogged = 0;

void recordBuffer(PlayUnit* unit, VipRenderContext* context, int frames, bool endedBefore,
                  bool endedInside) {
  const int count = std::clamp(unit->bufferCount, 1, kMaxUnitBuffers);
  int& index = unit->bufferRecordIndex;
  if (index < 0 || index >= count) index = 0;
  UnitBufferRecord& r = unit->unitBufferRecords[index];
  r.startPosition = endedBefore ? -1 : unit->readPosition;
  r.endPosition = endedBefore ? -1 : unit->readPosition + frames;
  r.outputCounter = unit->outputCounter;
  r.flags = endedBefore ? 2u : endedInside ? 4u : 0u;
  if (context->speed < 0) r.flags |= 8;
  index = (index + 1) % count;
}

// The master section's own plug-ins on the mix. When the master chain
// pulled the mix, its plug-in wrapper (Pre) ran the pre list already.
int runMasterPlugins(VipRenderContext* context, float* mix, int frames, bool chainPulled) {
  MasterSection* m = context->set ? context->set->master : nullptr;
  if (!m || !(m->flags & 0x800) || (m->flags & 0x20)) return 1;
  const uint32_t f = mix16() ? 32 : 0;
  return (chainPulled || ProcessVstPluginList(&m->prePlugins, mix, frames, f)) &&
         ProcessVstPluginList(&m->postPlugins, mix, frames, f);
}

// What the master chain's fill function renders from: set by
// RenderVipAtSpeed for the one ProcessBlock call (one unit is rendered at a
// time), cleared after it, so that a chain asking outside a render gets
// nothing.
struct MasterPullRecord {
  PlayUnit* unit = nullptr;
  VipRenderContext* context = nullptr;
  float* trackBuffer = nullptr;
  float* scratch = nullptr;
  int meterSlot = -1;
};
MasterPullRecord g_masterPull;

// The master chain's fill callback: the arrangement from the context's
// position, rendered as the direct path renders it.
int masterChainFill(AudioFillContext*, void* buffer, int bytes) {
  const MasterPullRecord r = g_masterPull;
  if (!r.unit || !r.context || !buffer || bytes <= 0) return 0;
  VipFillContext fill;
  fill.mode = mix16() ? 6 : 7;
  fill.start = r.context->position;
  fill.target = buffer;
  fill.targetBytes = bytes;
  fill.unit = r.unit;
  fill.context = r.context;
  fill.trackBuffer = r.trackBuffer;
  fill.scratch = r.scratch;
  fill.meterSlot = r.meterSlot;
  return PullVipAudio(&fill);
}

// The master chain that pulls the mix of this render, or null: the master
// section outputs through the rendered unit, no live input, the track
// bounce does not skip the master effects, and the chain was bound at the
// play start (globally and locally playing with its fill function).
IAudioEffect* pullingMasterChain(VipRenderContext* context) {
  if (SkipMasterEffects()) return nullptr;
  IAudioEffect* chain = FirstMasterChain(context->project);
  if (!chain) return nullptr;
  constexpr unsigned bound =
      EFFECT_GLOBAL_PLAYING | EFFECT_LOCAL_PLAYING | EFFECT_HAS_ASYNCH_FILL_FUNC;
  return (chain->GetStateFlags() & bound) == bound ? chain : nullptr;
}

int installedRender(PlayUnit* unit, int meterSlot, int reserved, int floatOutput) {
  return RenderArrangementBuffer(unit, meterSlot, reserved, floatOutput);
}

int installedLatency(ProjektInfo* project) { return projectLatency(project); }

}  // namespace

VipRenderContext& vipRenderContext() {
  static VipRenderContext context;
  return context;
}

RenderJumpHistory& renderJumpHistory() {
  static RenderJumpHistory history;
  return history;
}

void InstallVipRenderer() {
  EngineServices& s = engineServices();
  s.renderVipBuffer = &installedRender;
  s.pluginLatency = &installedLatency;
  InstallChannelStripStages();
}

int MasterRecordsOutput(ProjektInfo* project, PlayUnit* unit) {
  if (unit && unit->deviceIndex < 0) return 0;
  MasterSection* m = ExistingMasterSection(project);
  if (!m) return 0;
  if (GetLiveInputMode(project, nullptr, 0) && m->output == -2) return 0;
  return (m->flags & kChannelRecordOutput) ? 1 : 0;
}

int64_t GetPlayStartPosition(ProjektInfo* project) {
  if (!project) return 0;
  if (project->pi_PlayMode & 0x8000000) {
    int64_t start = 0, end = 0;
    const RangeInfo& r = project->pi_RangeInfo;
    if (auto f = engineServices().computeRunRegion) {
      f(project, r.ri_Left, r.ri_Right, project->pi_PlayMode, &start, &end, 1);
      return start;
    }
  }
  return GetPlayCursor(project);
}

void ResetTrackMeterSlots(VipRenderContext* context, ProjektInfo*, int armed, int meterSlot) {
  if (!context || !context->set || meterSlot < 0 || meterSlot >= kMeterSlots) return;
  for (int i = 0; i < context->set->trackCount; ++i) {
    TrackRenderState& t = context->set->tracks[i];
    if (armed && RecordingRunning.load() && (t.track->si_TrackFlags & kTrackRecordArmed)) continue;
    t.meter.left[meterSlot] = 0;
  }
}

void RepeatLoopPass(VipRenderContext*, float* buffer, int frames, int from, int to) {
  if (!buffer || frames <= 0 || to <= from) return;
  if (mix16()) {
    auto* s = reinterpret_cast<uint32_t*>(buffer);
    for (int i = 0; i < frames; ++i) s[to + i] = s[from + i];
  } else {
    for (int i = 0; i < frames; ++i) {
      buffer[2 * (to + i)] = buffer[2 * (from + i)];
      buffer[2 * (to + i) + 1] = buffer[2 * (from + i) + 1];
    }
  }
}

int RefreshVipRegion(PlayUnit* unit, VipRenderContext* context, int* addedLatency) {
  if (!unit || !context) return 0;
  // The unit's own region stays untouched: a copy computes the new one.
  PlayUnit copy = *unit;
  copy.readPosition = context->position;
  const int ok = SyncUnitRegion(&copy, nullptr);
  context->regionStart = copy.loopStart;
  context->regionEnd = copy.loopEnd;
  context->position = copy.readPosition;
  if (addedLatency) {
    const uint32_t f = unit->playFlags & ~0x10u;
    *addedLatency = f && !(f & (0x40 | 0x800)) ? projectLatency(context->project) : 0;
  }
  return ok;
}

int RenderVipTracks(PlayUnit* unit, VipRenderContext* context, float* buffer, float* trackBuffer,
                    float* scratch, int64_t position, int frames, int offset, int meterSlot) {
  ProjektInfo* project = context ? context->project : nullptr;
  VipRenderSet* set = context ? context->set : nullptr;
  if (!project || !set || frames <= 0) return frames <= 0 ? 1 : 0;
  const int latency = set->pluginLatency;
  if (!unit->clockMaster && unit->blockRing) {
    // The clock master rendered this unit's tracks into its ring.
    int64_t at = position;
    int want = frames;
    if (ReadUnitBlocks(unit, reinterpret_cast<uint8_t*>(frameAt(buffer, offset)), &at, &want))
      return 1;
  }
  AdvanceUnitRings(project, position, frames, unit);
  if (latency > 0) BeginUnitBlock(unit, position, frames, 1);
  TakeLatencyCarry(unit, frameAt(buffer, offset), frames);

  for (int i = 0; i < set->trackCount; ++i) {
    TrackRenderState& t = set->tracks[i];
    if (TrackIsFolder(t.track)) continue;
    t.state &= ~kTrackBlockBits;
    t.state &= ~kTrackBlockMuted;
    if (IsTrackMuted(project, t.track, -1)) t.state |= kTrackBlockMuted;
    t.bus[0].flags &= ~kBusBlockMarks;
    t.instrumentOutput = 0;
    if ((t.state & kTrackBlockMuted) && !(t.state & kTrackLiveMonitored)) t.bus[0].filled = 0;
    // A track on another open unit has that unit's block opened.
    const MixerChannel* ch = t.channel;
    if (ch && project->pi_OutputMode != 1 && ch->outputDevice >= 0 &&
        ch->outputDevice < kPlayUnitCount) {
      PlayUnit* other = &PlayUnits[ch->outputDevice];
      if (other != unit && other->state != 0 && other->blockRing)
        BeginUnitBlock(other, position, frames, 0);
    }
  }

  RenderJumpHistory& h = renderJumpHistory();
  if (h.lastEnd >= 0 && position != h.lastEnd && !h.frozen) {
    h.entries[h.next] = RenderJump{h.lastEnd, position};
    h.next = (h.next + 1) % kRenderJumpEntries;
    h.count = std::min(h.count + 1, kRenderJumpEntries);
  }
  h.lastEnd = position + frames;
  SetHostTimeInfo(position, frames, -1, -1);

  RenderTrackInstruments(unit, unit, project, position, frames, offset, 0, 1, 0);
  TrackBlockRecord block;
  block.reverse = context->speed < 0;
  block.liveMode = GetLiveInputMode(project, nullptr, 0);
  SetMidiWindowStart(nullptr, position);
  int ok = 1;
  for (int i = 0; i < set->trackCount && ok; ++i)
    ok = RenderTrack(project, &set->tracks[i], unit, context, buffer, trackBuffer, scratch,
                     position, frames, offset, meterSlot, &block);
  AdvanceMidiClock(project, frames, context->speed);
  EndHostTimeInfo(-1);
  return ok;
}

int RenderVipSegment(PlayUnit* unit, VipRenderContext* context, float* buffer, float* trackBuffer,
                     float* scratch, int64_t position, int frames, int offset, int meterSlot) {
  VipFloatWork& w = unit->floatWork;
  if (w.frames > 0 && w.position != position) w.frames = 0;  // a jump: the look-ahead is stale
  if (w.data && w.frames > 0) {
    const int n = std::min(frames, w.frames);
    MixBuffer(frameAt(buffer, offset), frameAt(w.data, w.offset), 0, n, 0, kMixCopy, 1.0f);
    w.frames -= n;
    w.offset += n;
    w.position += n;
    if (n == frames) return 1;
    position += n;
    frames -= n;
    offset += n;
  }
  const int whole = static_cast<int>(
      std::min<int64_t>({unit->framesPerBuffer, context->regionEnd - position, w.capacity / 8}));
  if (w.data && frames < unit->framesPerBuffer && position + frames < context->regionEnd &&
      offset == 0 && whole > frames && (GetIniValue(135) & 4)) {  // "MultiCPUExtension1010"
    // A whole buffer is rendered ahead and the request served from it.
    ClearMixBuffer(w.data, whole, 0, 0);
    if (!RenderVipTracks(unit, context, w.data, trackBuffer, scratch, position, whole, 0,
                         meterSlot))
      return 0;
    MixBuffer(frameAt(buffer, offset), w.data, 0, frames, 0, kMixCopy, 1.0f);
    w.frames = whole - frames;
    w.offset = frames;
    w.position = position + frames;
    return 1;
  }
  return RenderVipTracks(unit, context, buffer, trackBuffer, scratch, position, frames, offset,
                         meterSlot);
}

int RenderVipForward(PlayUnit* unit, VipRenderContext* context, float* buffer, float* trackBuffer,
                     float* scratch, int frames, int offset, int meterSlot) {
  if (!RefreshVipRegion(unit, context, nullptr)) return 0;
  if (unit->endState) return 1;
  int rendered = 0;
  for (int guard = 0; guard < 4; ++guard) {
    const int64_t length = context->regionEnd - context->regionStart;
    if (length <= 0) return 0;
    const int64_t toEnd = context->regionEnd - context->position;
    const int want = frames - rendered;
    if (want < toEnd) {
      if (!RenderVipSegment(unit, context, buffer, trackBuffer, scratch, context->position, want,
                            offset + rendered, meterSlot))
        return 0;
      context->position += want;
      unit->countdown += want;
      return 2;
    }
    if (toEnd > 0) {
      const int n = static_cast<int>(toEnd);
      if (!RenderVipSegment(unit, context, buffer, trackBuffer, scratch, context->position, n,
                            offset + rendered, meterSlot))
        return 0;
      rendered += n;
      unit->countdown += n;
    }
    if (unit->playFlags & kPlayRegionChanged) {
      unit->playFlags &= ~kPlayRegionChanged;
      context->position = context->regionEnd;
      if (!RefreshVipRegion(unit, context, nullptr)) return 0;
      unit->flags |= kUnitRegionReread;
    }
    if (unit->playFlags & kPlayRestart) {
      unit->playFlags = kPlayFromStart;
      context->position = -1;
      if (!RefreshVipRegion(unit, context, nullptr)) return 0;
      // The objects' effects start over from where they are read next.
      StopTracksObjectsLocalPlay(context->project);
      unit->flags |= kUnitRestarted;
      continue;  // the loop starts over
    }
    if ((unit->playFlags & kPlayOnceMask) ||
        ((unit->playFlags & kPlayCycleRecording) && RecordingRunning.load())) {
      PlaybackEndReached.store(1);
      unit->endState = 4;
      context->position = context->regionStart;
      return 1;
    }
    // Wrap to the region start.
    MidiLoopJump(context->project, unit->loopEnd);
    StopTracksObjectsLocalPlay(context->project);
    unit->flags |= kUnitRegionWrapped;
    PlaybackEndReached.store(0);
    context->position = context->regionStart;
    const int rest = frames - rendered;
    if (rest <= 0) return 1;
    const int len = static_cast<int>(std::min<int64_t>(length, INT32_MAX));
    if (rest >= len) {
      if (!RenderVipSegment(unit, context, buffer, trackBuffer, scratch, context->position, len,
                            offset + rendered, meterSlot))
        return 0;
      RepeatLoopPass(context, buffer, rest - len, offset + rendered, offset + rendered + len);
      context->loopRepeat = rest - len;
      context->position = context->regionStart + rest % len;
    } else {
      if (!RenderVipSegment(unit, context, buffer, trackBuffer, scratch, context->position, rest,
                            offset + rendered, meterSlot))
        return 0;
      context->position += rest;
    }
    unit->countdown += rest;
    return 1;
  }
  return 0;
}

int RenderVipBackward(PlayUnit* unit, VipRenderContext* context, float* buffer, float* trackBuffer,
                      float* scratch, int frames, int offset, int meterSlot) {
  if (!RefreshVipRegion(unit, context, nullptr)) return 0;
  if (unit->endState) return 1;
  const int64_t length = context->regionEnd - context->regionStart;
  if (length <= 0 || frames > length) return 0;
  int rendered = 0;
  while (rendered < frames) {
    const int64_t toStart = context->position - context->regionStart;
    const int n = static_cast<int>(std::min<int64_t>(frames - rendered, toStart));
    if (n > 0) {
      if (!RenderVipSegment(unit, context, buffer, trackBuffer, scratch, context->position - n, n,
                            offset + rendered, meterSlot))
        return 0;
      ReverseMixBuffer(context->project, static_cast<float*>(buffer), offset + rendered, n, 2);
      context->position -= n;
      rendered += n;
      unit->countdown += n;
    }
    if (rendered >= frames) break;
    if (unit->playFlags & kPlayOnceMask) {
      PlaybackEndReached.store(1);
      unit->endState = 4;
      context->position = context->regionEnd;
      return 1;
    }
    MidiLoopJump(context->project, unit->loopEnd);
    StopTracksObjectsLocalPlay(context->project);
    unit->flags |= kUnitRegionWrapped;
    context->position = context->regionEnd;
  }
  return rendered == frames ? 1 : 2;
}

int PullVipAudio(VipFillContext* fill) {
  if (!fill || !fill->unit || !fill->context || fill->busy) return 0;
  if (fill->mode != 6 && fill->mode != 7) return -1;
  PlayUnit* unit = fill->unit;
  VipRenderContext* context = fill->context;
  const int fb = fill->mode == 6 ? 4 : 8;
  fill->busy = 1;
  context->position = fill->start;
  const int frames = fill->targetBytes / fb;
  ClearMixBuffer(fill->target, frames, 0, 0);
  const int chunk = std::max(1, unit->framesToRender);
  int ok = 1;
  for (int done = 0; done < frames && ok;) {
    const int n = std::min(chunk, frames - done);
    ok = context->speed > 0
             ? RenderVipForward(unit, context, static_cast<float*>(fill->target), fill->trackBuffer,
                                fill->scratch, n, done, fill->meterSlot)
             : RenderVipBackward(unit, context, static_cast<float*>(fill->target),
                                 fill->trackBuffer, fill->scratch, n, done, fill->meterSlot);
    done += n;
  }
  fill->start = context->position;
  fill->busy = 0;
  return ok ? 1 : 0;
}

int BindMasterChainPull(ProjektInfo* project) {
  VipRenderSet* set = FindVipRenderSet(project);
  IAudioEffect* chain = FirstMasterChain(project);
  if (!set || !chain || GetLiveInputMode(project, nullptr, 0)) return 0;
  if (!(chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING)) return 0;
  // The local start without a fill function (the effects' play start) is
  // made again with the arrangement as the chain's input.
  if (chain->GetStateFlags() & EFFECT_LOCAL_PLAYING) chain->LocalPlayStop();
  const int kind = mix16() ? 6 : 7;
  int out = 0;
  chain->GetProperty(5, &out);
  if (out == 0) {
    chain->SetProperty(4, kind);
    chain->SetProperty(5, kind);
  }
  set->masterPullSource = AudioFillSource{};
  set->masterPullSource.kind = 0;
  set->masterPullSource.data = project;
  const int64_t start = std::max<int64_t>(GetPlayStartPosition(project), 0);
  if (chain->SetFillFunction(&set->masterPullSource, start, &masterChainFill) < 0) return 0;
  if (chain->LocalPlayStart(0) < 0) {
    chain->SetFillFunction(nullptr, -1, nullptr);
    return 0;
  }
  return 1;
}

int RenderVipAtSpeed(PlayUnit* unit, VipRenderContext* context, float* mix, float* trackBuffer,
                     float* scratch, int64_t start, int frames, int offset, int meterSlot) {
  if (!unit || !context || !mix) return 0;
  MasterSection* master = context->set ? context->set->master : nullptr;
  bool masterPulls = false;
  if (master && !SkipMasterEffects() && !GetLiveInputMode(context->project, nullptr, 0) &&
      master->output == context->busIndex) {
    unit->flags |= kUnitMasterPulls;
    masterPulls = true;
  }
  if (std::fabs(std::fabs(context->speed) - 1.0) >= 0.000001) {
    // Play speeds other than 1 go through a resample effect, which this
    // build does not have.
    logOnce(g_speedLogged, "RenderVipAtSpeed: no resample effect for play speeds other than 1");
    return 0;
  }
  const bool endedBefore = unit->endState != 0;
  VipFillContext fill;
  fill.mode = mix16() ? 6 : 7;
  fill.start = start;
  fill.target = frameAt(mix, offset);
  fill.targetBytes = frames * frameBytes();
  fill.unit = unit;
  fill.context = context;
  fill.trackBuffer = trackBuffer;
  fill.scratch = scratch;
  fill.meterSlot = meterSlot;
  int ok = 0;
  bool chainPulled = false;
  if (masterPulls) {
    // The whole master chain processes the arrangement's mix: it pulls the
    // block through masterChainFill. The play lock is held from the look-up
    // on, so that the chain cannot leave its slot meanwhile. A failing
    // chain fails the buffer; it is stopped by the play stop, not here on
    // the rendering thread.
    CPlayLock lock(1);
    if (IAudioEffect* chain = pullingMasterChain(context)) {
      chainPulled = true;
      context->position = start;
      g_masterPull = MasterPullRecord{unit, context, trackBuffer, scratch, meterSlot};
      ok = chain->ProcessBlock(fill.target, static_cast<unsigned>(fill.targetBytes), nullptr,
                               nullptr) >= 0;
      g_masterPull = MasterPullRecord{};
    }
  }
  if (!chainPulled) ok = PullVipAudio(&fill) > 0;
  if (ok) ok = runMasterPlugins(context, frameAt(mix, offset), frames, chainPulled);
  CaptureMasterLevels(unit, context, mix, nullptr, offset, frames, 0, meterSlot);
  recordBuffer(unit, context, frames, endedBefore, !endedBefore && unit->endState != 0);
  return ok;
}

int RenderVipBlock(VipRenderContext* context, PlayUnit* unit, void* deviceBuffer, float* mix,
                   float* trackBuffer, float* scratch, int armed, int frames, int meterSlot,
                   int floatOutput) {
  ResetTrackMeterSlots(context, context->project, armed, meterSlot);
  if (mix16()) mix = static_cast<float*>(deviceBuffer);
  if (!mix) return 0;
  const int live = GetLiveInputMode(context->project, nullptr, 0);
  if (!live && unit->latencyPreroll > 0) {
    // The plug-in latency is rendered ahead and not heard.
    int left = unit->latencyPreroll;
    while (left > 0) {
      const int chunk = left % frames ? left % frames : frames;
      if (!RenderVipAtSpeed(unit, context, mix, trackBuffer, scratch, context->position, chunk, 0,
                            -1))
        return 0;
      left -= chunk;
    }
    unit->latencyPreroll = 0;
    ClearMixBuffer(mix, frames, 0, 0);
  }
  int result = 1;
  if (std::fabs(context->speed) >= 0.001) {
    const int64_t blockStart = context->position;
    result = RenderVipAtSpeed(unit, context, mix, trackBuffer, scratch, context->position, frames,
                              0, meterSlot);
    // The metronome clicks into the clock master's output (never into a
    // bounce), once per output block.
    if (result && unit->clockMaster && !BounceRenderFlags && !(unit->flags & kUnitBounce))
      PlayMetronomeBlock(context->project, unit, mix, frames, blockStart, mix16());
  } else {
    ClearMixBuffer(mix, frames, 0, 0);
    const int count = std::clamp(unit->bufferCount, 1, kMaxUnitBuffers);
    int& index = unit->bufferRecordIndex;
    if (index < 0 || index >= count) index = 0;
    unit->unitBufferRecords[index] =
        UnitBufferRecord{unit->readPosition, -1, unit->outputCounter, 0};
    index = (index + 1) % count;
    return 1;
  }
  if (live == 1) return result;
  if (!floatOutput && !mix16() && deviceBuffer) {
    if (!BounceRenderFlags) {
      const float g = MasterOutputGain();
      if (std::fabs(g - 1.0f) >= 0.000001f) ApplyGain(mix, 0, frames * 2, g * 65535.0f);
    }
    ConvertMixToDevice(unit, unit->sampleKind, deviceBuffer, mix, frames);
  }
  return result;
}

void ApplyJumpFades(PlayUnit* unit) {
  if (!unit) return;
  if (unit->stateBits & kUnitStateJump) {
    unit->stateBits |= kUnitStateFadeOut;
    const int last = unit->lastRingIndex;
    if (last >= 0 && last < kMaxUnitBuffers && unit->ringBuffers[last]) {
      const uint32_t keep = unit->stateBits;
      unit->stateBits = (keep & ~kUnitStateFadeIn) | kUnitStateFadeOut;
      DeclickUnitBuffer(unit, unit->ringBuffers[last], unit->framesPerBuffer);
      unit->stateBits |= keep & kUnitStateFadeIn;
    }
    unit->stateBits |= kUnitStateFadeIn;
  }
  if ((unit->stateBits & (kUnitStateFadeIn | kUnitStateFadeOut)) && unit->ringIndex >= 0 &&
      unit->ringIndex < kMaxUnitBuffers && unit->ringBuffers[unit->ringIndex])
    DeclickUnitBuffer(unit, unit->ringBuffers[unit->ringIndex], unit->framesPerBuffer);
}

void DeclickUnitBuffer(PlayUnit* unit, void* buffer, int frames) {
  if (!unit || !buffer || frames <= 0) return;
  const bool fadeOut = unit->stateBits & (kUnitStateFadeOut | kUnitStateJump);
  const bool fadeIn = unit->stateBits & kUnitStateFadeIn;
  if (!fadeIn && !fadeOut) return;
  const int n = std::min(frames, 1024);
  auto ramp = [&](int first, int count, bool up) {
    for (int i = 0; i < count; ++i) {
      const int step = up ? i : count - 1 - i;
      const double g = (static_cast<double>(step) * 0x3FFF / std::max(count - 1, 1)) / 16384.0;
      for (int c = 0; c < 2; ++c) {
        const int v = 2 * (first + i) + c;
        switch (unit->sampleKind) {
          case kSampleKindFloat: {
            float* f = static_cast<float*>(buffer);
            f[v] = static_cast<float>(f[v] * g);
            break;
          }
          case kSampleKind32: {
            int32_t* s = static_cast<int32_t*>(buffer);
            s[v] = static_cast<int32_t>(s[v] * g);
            break;
          }
          case kSampleKind24: {
            uint8_t* p = static_cast<uint8_t*>(buffer) + 3 * v;
            int32_t x = static_cast<int32_t>((p[0] << 8) | (p[1] << 16) | (p[2] << 24)) >> 8;
            x = static_cast<int32_t>(x * g);
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(x >> 8);
            p[2] = static_cast<uint8_t>(x >> 16);
            break;
          }
          default: {
            short* s = static_cast<short*>(buffer);
            s[v] = static_cast<short>(s[v] * g);
            break;
          }
        }
      }
    }
  };
  if (fadeIn) ramp(0, n, true);
  if (fadeOut) {
    ramp(frames - n, n, false);
    unit->stateBits |= kUnitStateFadeIn;
  } else {
    unit->stateBits &= ~kUnitStateFadeIn;
  }
  unit->stateBits &= ~(kUnitStateFadeOut | kUnitStateJump);
}

int RenderArrangementBuffer(PlayUnit* unit, int meterSlot, int,
                            int floatOutput) CORVADYNE_NONBLOCKING {
  if (!unit || !unit->project) return 0;
  ProjektInfo* project = unit->project;
  VipRenderSet* set = FindVipRenderSet(project);
  if (!set || !set->prepared || !unit->mixBuffer || !unit->sharedRenderBuffer ||
      !unit->channelBuffers[0])
    return 0;
  const int frames = unit->framesToRender;
  if (frames <= 0 || int64_t{frames} * 8 > unit->mixBufferBytes ||
      int64_t{frames} * 8 > unit->sharedRenderBytes)
    return 0;

  VipRenderContext& c = vipRenderContext();
  c.project = project;
  c.set = set;
  c.position = unit->readPosition;
  if (RangeInfo* r = GetEditRange(project, static_cast<int>(unit->playFlags))) {
    c.rangeLeft = std::min(r->ri_Left, r->ri_Right);
    c.rangeRight = std::max(r->ri_Left, r->ri_Right);
  }
  c.speed = GetUnitPlaySpeed(unit);
  if (project->pi_PlayMode & kPiPlayModeReverse) c.speed = -std::fabs(c.speed);
  c.firstTrack = unit->firstChannel;
  c.endTrack = unit->endChannel;
  c.sampleKind = unit->sampleKind;
  c.busIndex = unit->busIndex;
  c.regionStart = unit->loopStart;
  c.regionEnd = unit->loopEnd;
  c.loopRepeat = 0;
  const int64_t oldLength = project->pi_Length;

  EngineServices& services = engineServices();
  if (unit->deviceIndex >= 0 && unit->clockMaster && meterSlot >= 0 &&
      services.resetVisualisationQueue)
    services.resetVisualisationQueue(meterSlot);
  if (meterSlot >= 0 && meterSlot < kMeterSlots)
    renderLevels().meterLeft[meterSlot] = renderLevels().meterRight[meterSlot] = 0;

  const uint32_t before = unit->playFlags;
  uint8_t* device = unit->ringIndex >= 0 && unit->ringIndex < kMaxUnitBuffers
                        ? unit->ringBuffers[unit->ringIndex]
                        : nullptr;
  if (!RenderVipBlock(&c, unit, device, unit->mixBuffer, unit->sharedRenderBuffer,
                      reinterpret_cast<float*>(unit->channelBuffers[0]), 0, frames, meterSlot,
                      floatOutput))
    return 0;
  const bool restartConsumed = (before & kPlayRestart) && (unit->playFlags & kPlayFromStart);
  const bool changeConsumed =
      (before & kPlayRegionChanged) && !(unit->playFlags & kPlayRegionChanged);

  const int advance = static_cast<int>(std::fabs(c.speed) * frames);
  unit->countdown = std::max(0, unit->countdown - advance);
  if ((unit->endState == 0 || unit->endState == 4) && advance > 0) {
    int64_t start = changeConsumed ? c.regionStart : unit->loopStart;
    int64_t end = changeConsumed ? c.regionEnd : unit->loopEnd;
    if (project->pi_Length > oldLength && end > oldLength && end <= project->pi_Length)
      end = c.regionEnd;
    const int64_t length = std::max<int64_t>(end - start, 1);
    if (restartConsumed) {
      // The stretch up to the old region's end, then on from the range start.
      const int64_t before = std::clamp<int64_t>(end - unit->unitPosition, 0, advance);
      LogPlayPosition(unit, unit->unitPosition, static_cast<int>(before), 0);
      LogPlayPosition(unit, c.rangeLeft, static_cast<int>(advance - before), 0);
      unit->unitPosition = c.rangeLeft + (advance - before);
    } else if (c.speed > 0) {
      if (unit->unitPosition + advance < end) {
        LogPlayPosition(unit, unit->unitPosition, advance, 0);
        unit->unitPosition += advance;
      } else {
        if (unit->unitPosition > end) unit->unitPosition = end;
        LogPlayPosition(unit, unit->unitPosition, static_cast<int>(end - unit->unitPosition), 0);
        if (unit->endState == 4) {
          unit->unitPosition = unit->loopStart;
          unit->endState = 1;
        } else {
          unit->unitPosition = start + (unit->unitPosition + advance - end) % length;
        }
      }
    } else {
      if (unit->unitPosition - advance >= start) {
        LogPlayPosition(unit, unit->unitPosition - advance, advance, 0);
        unit->unitPosition -= advance;
      } else if (unit->endState == 4) {
        unit->unitPosition = unit->loopEnd;
        unit->endState = 1;
      } else {
        const int64_t over = advance - (unit->unitPosition - start);
        unit->unitPosition = end - over % length;
      }
    }
  }
  if (unit->stateBits & (kUnitStateFadeIn | kUnitStateFadeOut | kUnitStateJump))
    ApplyJumpFades(unit);
  unit->lastRingIndex = unit->ringIndex;
  unit->readPosition = c.position;
  return 1;
}
