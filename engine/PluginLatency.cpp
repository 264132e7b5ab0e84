#include "engine/PluginLatency.h"

#include <algorithm>
#include <cstdio>

#include "NewStyleMixer/model/MixerChannel.h"
#include "core/ProjectRecords.h"
#include "core/SettingsSwitches.h"
#include "engine/EngineServices.h"
#include "engine/PlayUnit.h"
#include "engine/RenderWorkerCounters.h"
#include "engine/TrackRender.h"
#include "platform/base/Thread.h"
#include "platform/base/Time.h"

namespace {

constexpr float kMinSendGain = 0.00003f;

// Offsets and chain latencies from a project file or a plug-in are taken
// within this bound, so that sums and buffer sizes stay in range.
int boundLatency(int64_t frames) {
  return static_cast<int>(std::clamp<int64_t>(frames, -kMaxLatencyFrames, kMaxLatencyFrames));
}
int offsetOf(const MixerChannel* ch) { return ch ? boundLatency(ch->latencyOffset) : 0; }
int chainLatency(ProjektInfo* project, VstPluginList* list, uint32_t flags) {
  return boundLatency(GetPluginChainLatency(project, nullptr, list, flags, 0));
}

// The unit a track plays through: unit 0 when the project plays to one
// output, else the unit of the track's output device.
PlayUnit* trackUnit(const ProjektInfo* project, const MixerChannel* ch) {
  if (!ch || project->pi_OutputMode == 1) return &PlayUnits[0];
  if (ch->outputDevice < 0 || ch->outputDevice >= kPlayUnitCount) return nullptr;
  return &PlayUnits[ch->outputDevice];
}

bool isAuxBus(const MixerChannel* ch) {
  return ch && (ch->typeWord & kChannelAuxBus) && !(ch->typeWord & kChannelInstrumentFed);
}
bool isOutputBus(const MixerChannel* ch) {
  return ch && (ch->typeWord & kChannelOutputBus) && !(ch->typeWord & kChannelInstrumentFed);
}
bool isRouted(const MixerChannel* ch) {
  return ch && (ch->typeWord & kChannelRoutedToBus) && ch->targetBus >= 0;
}

void setStatus(VipRenderSet* set, int latency, int rate) {
  if (latency == 0) {
    set->statusText[0] = 0;
  } else {
    const long ms = static_cast<long>(int64_t{latency} * 1000 / (rate > 0 ? rate : 44100));
    std::snprintf(set->statusText, sizeof set->statusText, "Plugin Latency %ld smpl (%ld ms)",
                  static_cast<long>(latency), ms);
  }
  set->statusTime = plat::tickCountMs();
}

}  // namespace

const char* PluginLatencyStatusText(ProjektInfo* project) {
  VipRenderSet* set = FindVipRenderSet(project);
  return set ? set->statusText : "";
}

void ComputePluginLatency(ProjektInfo* project) {
  VipRenderSet* set = FindVipRenderSet(project);
  if (!project || !set) return;
  // A new render starts: the render workers' failure counts of the last one
  // go (the first seven; engine/RenderWorkerCounters.h).
  ClearRenderWorkerFailureCounters();
  const uint32_t savedPrepared = project->pi_State & kPiStatePrepared;
  struct Restore {
    ProjektInfo* p;
    uint32_t bit;
    ~Restore() { p->pi_State = (p->pi_State & ~kPiStatePrepared) | bit; }
  } restore{project, savedPrepared};

  const bool off = project->pi_Options & kPiOptionNoLatencyCompensation;
  const int live = GetLiveInputMode(project, nullptr, 0);
  const bool useLive = live && !off;
  if (live && off && set->pluginLatency != 0) {
    project->pi_State &= ~kPiStatePrepared;
    plat::sleepMs(100);  // the renderer stops using the old values
  }
  auto rec = [&](TrackRenderState& t) -> int32_t* { return useLive ? t.liveLatency : t.latency; };

  const int n = set->trackCount;
  int release = GetIniValue(151);  // "SilenceDetectionReleaseLength"
  if (release <= 0) release = 32000;
  set->masterTrack = -1;
  for (int i = 0; i < n; ++i) {
    TrackRenderState& t = set->tracks[i];
    std::fill(rec(t), rec(t) + kLatencyFields, 0);
    if (t.channel && (t.channel->flags & kChannelMasterTrack)) set->masterTrack = i;
    t.releaseLength = release;
    t.pendingPreroll = 0;
  }
  if (off) {
    set->pluginLatency = 0;
    set->masterLatency = 0;
    for (PlayUnit& u : PlayUnits)
      if (u.project == project) u.minLatency = 0;
    setStatus(set, 0, project->pi_SampleRate);
    return;
  }
  for (PlayUnit& u : PlayUnits) u.minLatency = -1;

  // Pass A: the earliest track start; a track feeding a fed-back bus is
  // marked like it.
  int lowest = 0;
  for (int i = n - 1; i >= 0; --i) {
    TrackRenderState& t = set->tracks[i];
    const bool bypassed = t.state & kTrackChainBypassed;
    const int start = bypassed || !t.channel ? 0 : -offsetOf(t.channel);
    lowest = std::min(lowest, start);
    MixerChannel* ch = t.channel;
    if (!ch) continue;
    auto fedBack = [&](int target) {
      return target >= 0 && target < n && set->tracks[target].channel &&
             (set->tracks[target].channel->typeWord & kChannelFeedsFedBackBus);
    };
    bool mark = isRouted(ch) && fedBack(ch->targetBus);
    int sendCount = 0;
    const AuxSend* sends = ChannelAuxSends(ch, &sendCount);
    for (int s = 0; s < sendCount && !mark; ++s) mark = fedBack(sends[s].target);
    if (mark) ch->typeWord |= kChannelFeedsFedBackBus;
  }

  // Pass B: forward through the strips.
  int total = 0;
  for (int i = 0; i < n; ++i) {
    TrackRenderState& t = set->tracks[i];
    MixerChannel* ch = t.channel;
    if (!ch || (!live && i == set->masterTrack)) continue;
    int32_t* r = rec(t);
    const bool isBus = ch->typeWord & kChannelBusKinds;
    if (!(isBus && offsetOf(ch) == 0))
      r[kLatInput] -= offsetOf(ch) + lowest;
    else if (!isBus)
      r[kLatInput] -= lowest;
    int acc = r[kLatInput];
    int stage = 0;
    // A live track rendered ahead does not delay the others: its latency is
    // rendered ahead (skipped) and pre-rolled once by the track renderer.
    bool ahead = t.track && (static_cast<uint32_t>(t.track->si_TrackFlags) & kTrackRenderedAhead);
    auto skipAhead = [&] {
      if (!ahead) return;
      ahead = false;
      r[kLatSkipped] = acc;
      r[kLatInput] -= acc;
      t.pendingPreroll = acc;
      acc = 0;
    };
    const bool inserts = ch->flags & kStripPluginsOn;
    for (int m = 0; m < kModuleOrderBytes; ++m) {
      const uint8_t id = ch->moduleOrder[m];
      if (id == 0 || id == 0xFF) break;
      switch (id) {
        case kModuleEqualizer:
          r[kLatAtEq] = acc - r[kLatInput];
          break;
        case kModulePluginsPre:
        case kModulePluginsPost: {
          if (!inserts) break;
          const bool post = id == kModulePluginsPost;
          r[post ? kLatAtPluginsPost : kLatAtPluginsPre] = acc - r[kLatInput];
          VstPluginList* list = post ? &ch->postPlugins : &ch->prePlugins;
          const int l = chainLatency(project, list, live ? 0x10000u : 0u);
          r[kLatStage0 + stage] += l;
          r[kLatPlugin] += l;
          acc = std::min(acc + l, kMaxLatencyFrames);
          if (post && VstListNeverSleeps(list)) t.releaseLength = -1;
          break;
        }
        case kModuleVolume:
          r[kLatAtVolume] = acc - r[kLatInput];
          break;
        case kModulePan:
          r[kLatAtPan] = acc - r[kLatInput];
          break;
        case kModuleAuxPre:
        case kModuleAuxPost: {
          const bool pre = id == kModuleAuxPre;
          skipAhead();
          int sendCount = 0;
          const AuxSend* sends = ChannelAuxSends(ch, &sendCount);
          for (int s = 0; s < sendCount; ++s) {
            const AuxSend& send = sends[s];
            if (((send.flags & kSendPreFader) != 0) != pre || (send.flags & kSendOff)) continue;
            if (!(send.gain > kMinSendGain)) continue;
            if (send.target <= i || send.target >= n) continue;
            TrackRenderState& target = set->tracks[send.target];
            if (!isAuxBus(target.channel)) continue;
            int32_t* tr = rec(target);
            tr[kLatInput] = std::max(tr[kLatInput], acc);
          }
          stage = std::min(stage + 1, 2);
          break;
        }
        default:  // FX inserts: no insert chains on tracks in this build
          break;
      }
    }
    skipAhead();
    if (isRouted(ch)) {
      if (ch->targetBus > i && ch->targetBus < n &&
          isOutputBus(set->tracks[ch->targetBus].channel)) {
        int32_t* br = rec(set->tracks[ch->targetBus]);
        br[kLatInput] = std::max(br[kLatInput], acc);
      }
    } else if (PlayUnit* u = trackUnit(project, ch)) {
      u->minLatency = std::max(u->minLatency, acc);
    }
    total = std::max(total, acc);
    r[kLatMinInput] = r[kLatInput];
  }

  // The master section's own plug-ins.
  int masterLatency = 0;
  MasterSection* master = set->master;
  if (!live && (!master || !(master->flags & 0x20))) {
    if (master && (master->flags & 0x800))
      masterLatency = boundLatency(int64_t{chainLatency(project, &master->prePlugins, 0)} +
                                   chainLatency(project, &master->postPlugins, 0));
    total = std::min(total + masterLatency, kMaxLatencyFrames);
  }

  // Pass C: backwards, buses wait as long as their outputs allow.
  for (int i = n - 1; i >= 0; --i) {
    TrackRenderState& t = set->tracks[i];
    MixerChannel* ch = t.channel;
    if (!ch) continue;
    int32_t* r = rec(t);
    const bool bus = (ch->typeWord & (kChannelOutputBus | kChannelAuxBus)) &&
                     !(ch->typeWord & kChannelInstrumentFed);
    const bool toMaster = master && ch->outputDevice == master->output;
    if (bus) {
      if (!(ch->typeWord & kChannelFeedsFedBackBus)) r[kLatInput] = total - r[kLatPlugin];
      auto lower = [&](int requirement) {
        if (requirement >= r[kLatMinInput] && requirement < r[kLatInput])
          r[kLatInput] = requirement;
      };
      int sendCount = 0;
      const AuxSend* sends = ChannelAuxSends(ch, &sendCount);
      for (int s = 0; s < sendCount; ++s) {
        const AuxSend& send = sends[s];
        if ((send.flags & kSendOff) || send.target <= i || send.target >= n) continue;
        if (!isAuxBus(set->tracks[send.target].channel)) continue;
        const int before = r[kLatStage0] + ((send.flags & kSendPreFader) ? 0 : r[kLatStage0 + 1]);
        lower(rec(set->tracks[send.target])[kLatInput] - before);
      }
      if (isRouted(ch) && ch->targetBus > i && ch->targetBus < n)
        lower(rec(set->tracks[ch->targetBus])[kLatInput] - r[kLatPlugin]);
      else if (trackUnit(project, ch))
        lower(total - (toMaster ? masterLatency : 0) - r[kLatPlugin]);
    }
    if (!isRouted(ch))
      if (PlayUnit* u = trackUnit(project, ch))
        u->minLatency = total - (toMaster ? masterLatency : 0);
  }

  if (useLive)
    for (int i = 0; i < n; ++i)
      std::copy(set->tracks[i].liveLatency, set->tracks[i].liveLatency + kLatencyFields,
                set->tracks[i].latency);

  set->pluginLatency = total;
  set->masterLatency = masterLatency;
  for (PlayUnit& u : PlayUnits)
    if (u.minLatency < 0) u.minLatency = total;
  setStatus(set, total, project->pi_SampleRate);
}
