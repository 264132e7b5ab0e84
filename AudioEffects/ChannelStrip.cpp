#include "AudioEffects/ChannelStrip.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/IAudioEffect.h"
#include "AudioEffects/StripDsp.h"
#include "DSP/EqSectionDesign.h"
#include "DSP/ScratchBuffers.h"
#include "core/ProjectLifecycle.h"
#include "core/EngineHooks.h"
#include "core/ProjectRecords.h"

namespace {

StripEngineStages g_stages;
bool g_trackBounceRunning = false;
bool g_skipMasterEffects = false;
bool g_masterAlways = false;
std::atomic<int> g_unstarted{0};

constexpr uint32_t kStateFlagNoDriverRun = 0x800000;
constexpr int kWrapperFirst = 302;
constexpr int kWrapperLast = 312;
constexpr int kVolumeWrapper = 304;

// The strip module a wrapper effect type stands for.
int wrapperModule(int type) {
  switch (type) {
    case 302: return kStripModuleEqualizer;
    case 303: return kStripModuleDistortion;
    case 304: return kStripModuleVolume;
    case 305: return kStripModulePluginsPre;
    case 306: return kStripModulePluginsPost;
    case 307: return kStripModuleDynamics;
    case 308: return kStripModulePan;
    case 309: return kStripModuleEcho;
    case 310: return kStripModuleGain;
    case 311: return kStripModuleAuxPre;
    case 312: return kStripModuleAuxPost;
    default: return 0;
  }
}

bool isStripMasterTrack(const ChannelSettings* cs) { return cs->flags & kStripMasterTrack; }

// The level stage's factor for one channel.
inline float levelFactor(int32_t value) { return float(value + 32768) * 0.000015259021896696422f; }

bool monoAllowed(ProjektInfo* project) {
  if (!g_trackBounceRunning) return true;
  return project && project->pi_Kind == 2 && (project->pi_Flags & 0x4000000);
}

struct StripRun {
  ProjektInfo* project;
  SampleInfo* track;
  ChannelSettings* cs;
  TrackRenderContext* ctx;
  float* block;
  int frames;
  int channels;
  bool bypass;
  bool suppressSends;
};

void runStage(StripRun& r, int id);

void runPlugins(StripRun& r, bool pre) {
  ChannelSettings* cs = r.cs;
  if (!(cs->flags & kStripPluginsOn)) return;
  if (isStripMasterTrack(cs) && !pre) return;  // the master's list runs in the Pre position
  VstPluginList* list = pre ? &cs->prePlugins : &cs->postPlugins;
  if (list->count <= 0) return;
  if (r.channels == 2) {
    if (!ProcessVstPluginList(list, r.block, r.frames, 0) && r.ctx) ++r.ctx->pluginFailures;
    return;
  }
  float* stereo = nullptr;
  if (!GetScratchBuffers(&stereo, r.frames * 2, 0, 2, 1, -1) || !stereo) return;
  for (int f = 0; f < r.frames; ++f) stereo[2 * f] = stereo[2 * f + 1] = r.block[f];
  if (!ProcessVstPluginList(list, stereo, r.frames, 0x1000) && r.ctx) ++r.ctx->pluginFailures;
  for (int f = 0; f < r.frames; ++f) r.block[f] = stereo[2 * f];
}

void runLevel(StripRun& r, int32_t value, int isGain) {
  if (g_stages.applyLevel && r.channels == 2) {
    g_stages.applyLevel(r.ctx, r.cs, r.block, r.frames, value, isGain);
    return;
  }
  if (value != 32767) ScaleFloat(r.block, r.frames * r.channels, levelFactor(value), 1);
}

bool scanAfter(int id) {
  switch (id) {
    case kStripModuleDynamics:
    case kStripModulePluginsPre:
    case kStripModulePluginsPost:
    case kStripModuleEcho:
    case kStripModuleDistortion:
    case kStripModuleVolume:
    case kStripModuleGain: return true;
    default: return false;
  }
}

// Holds an entry for one block: its processing lock, its state set to
// calculating and its member list. Audio threads never wait: while the main
// thread holds the entry (play start or stop, a member's removal) the block
// passes. A bounce (kTrackRenderBounce, off the audio threads) waits for
// both locks so that no effect block is skipped in the bounced file.
class EntryHold {
 public:
  EntryHold(IAudioEffect* entry, bool bounce) : entry_(entry) {
    if (!entry->LockProcessing(bounce ? 1 : 0)) return;
    saved_ = entry->GetState();
    entry->SetState(int(EFFECT_CALC));
    lockable_ = dynamic_cast<CAudioEffect*>(entry);
    if (lockable_ && (bounce ? lockable_->Lock(0, 0) : lockable_->TryLock(0))) {
      held_ = true;
      return;
    }
    entry->SetState(saved_);
    entry->UnlockProcessing();
  }
  ~EntryHold() {
    if (!held_) return;
    lockable_->Unlock(0);
    entry_->SetState(saved_);
    entry_->UnlockProcessing();
  }
  EntryHold(const EntryHold&) = delete;
  EntryHold& operator=(const EntryHold&) = delete;
  bool held() const { return held_; }

 private:
  IAudioEffect* entry_;
  CAudioEffect* lockable_ = nullptr;
  int saved_ = 0;
  bool held_ = false;
};

// An entry (or member) runs only when the play start started it on the
// main thread (the start allocates): otherwise its block passes and it is
// counted.
bool startedForBlock(IAudioEffect* e, unsigned need) {
  if ((e->GetStateFlags() & need) == need) return true;
  g_unstarted.fetch_add(1, std::memory_order_relaxed);
  return false;
}

// The FX Inserts module of either strip: every entry in order, its
// members processing the block in place (sampleBytes 4: float, 2: 16-bit)
// and its wrapper members running the strip module they stand for through
// stage(id). Under bypass only the master track's volume wrapper runs (as
// the Volume module).
template <class Stage>
void runInsertChain(ChannelSettings* cs, TrackRenderContext* ctx, bool bypass, void* block,
                    int frames, int channels, int sampleBytes, Stage&& stage) {
  if (!cs->effectChain) return;
  const unsigned bytes = unsigned(frames * channels * sampleBytes) & 0x3FFFFFFFu;
  const bool bounce = ctx && (ctx->mode & kTrackRenderBounce);
  for (int i = 0; i < cs->effectCount; ++i) {
    IAudioEffect* entry = cs->effectChain[i];
    if (!entry) continue;
    if (bypass) {
      if (isStripMasterTrack(cs) && entry->ChainFindByType(kVolumeWrapper, 0x80 | 0x40))  // search only
        stage(kStripModuleVolume);
      continue;
    }
    if (!startedForBlock(entry, EFFECT_GLOBAL_PLAYING)) continue;
    EntryHold hold(entry, bounce);
    if (!hold.held()) continue;
    const int count = entry->ChainGetCount();
    for (int m = 0; m < count; ++m) {
      IAudioEffect* member = entry->ChainGetAt(m);
      if (!member) continue;
      const int type = member->GetType(0);
      if (type >= kWrapperFirst && type <= kWrapperLast) {
        if (const int id = wrapperModule(type)) stage(id);
        continue;
      }
      if (!startedForBlock(member, EFFECT_GLOBAL_PLAYING | EFFECT_LOCAL_PLAYING)) continue;
      member->ProcessFromFill(block, int(bytes), -1, nullptr, nullptr, nullptr);
      if (sampleBytes == 4) ScanSilenceFloat(static_cast<float*>(block), frames * channels, 1);
    }
  }
}

void runInserts(StripRun& r) {
  runInsertChain(r.cs, r.ctx, r.bypass, r.block, r.frames, r.channels, 4,
                 [&r](int id) { runStage(r, id); });
}

void runStage(StripRun& r, int id) {
  ChannelSettings* cs = r.cs;
  const bool keepUnderBypass = id == kStripModulePan || id == kStripModulePanOld ||
                               id == kStripModuleVolume || id == kStripModuleGain ||
                               id == kStripModuleAuxPost || id == kStripModuleAuxPre;
  if (r.bypass && !keepUnderBypass && id != kStripModuleFxInserts) return;
  switch (id) {
    case kStripModuleEqualizer: {
      if (cs->flags & kStripEqOff) break;
      SectionFlagsRef f = SectionFlags(cs->eq.sections[0]);
      if (r.ctx && (r.ctx->mode & kTrackRenderDirect))
        f |= kSectionDirectRender;
      else
        f &= ~kSectionDirectRender;
      RunTrackEqualizerWithSnapshot(&cs->eq, r.ctx ? r.ctx->eqSnapshot : nullptr,
                                    ProjectSampleRate(r.project), r.block, r.frames, r.channels);
      break;
    }
    case kStripModuleDynamics: {
      DynamicsSettings* d = &cs->dynamics;
      if (!DynamicsActive(d, 0) || !(d->w[kDynFlags].u & kDynDynamicsOn)) break;
      if (r.ctx && (r.ctx->mode & kTrackRenderDirect))
        d->w[kDynFlags].u |= kDynDirectRender;
      else
        d->w[kDynFlags].u &= ~kDynDirectRender;
      if (r.channels == 2)
        DynamicsStereoFloat(d, r.block, r.frames);
      else
        DynamicsMonoFloat(d, r.block, r.frames);
      StripClips().left += StripClips().running;
      StripClips().running = 0;
      break;
    }
    case kStripModulePluginsPre: runPlugins(r, true); break;
    case kStripModulePluginsPost: runPlugins(r, false); break;
    case kStripModuleEcho:
      if (cs->echo.feedback != 0 && (cs->echo.flags & kEchoActive))
        EchoFloat(&cs->echo, r.block, r.frames, r.channels, &cs->echoState, r.channels != 2);
      break;
    case kStripModulePan:
    case kStripModulePanOld:
      if (r.channels == 2 && g_stages.applyPan) g_stages.applyPan(r.ctx, cs, r.block, r.frames);
      break;
    case kStripModuleDistortion:
      if (DistortionActive(&cs->dynamics) && (cs->dynamics.w[kDynFlags].u & kDynDistortionOn))
        DistortionFloat(&cs->dynamics, r.block, r.frames, r.channels);
      break;
    case kStripModuleVolume: runLevel(r, cs->volume, 0); break;
    case kStripModuleGain: runLevel(r, cs->gain, 1); break;
    case kStripModuleAuxPost:
    case kStripModuleAuxPre:
      if (!r.suppressSends && g_stages.applyAuxSends && r.channels == 2)
        g_stages.applyAuxSends(r.ctx, cs, r.block, r.frames, id == kStripModuleAuxPre ? 1 : 0);
      break;
    case kStripModuleFxInserts: runInserts(r); break;
    default: break;
  }
  if (scanAfter(id)) ScanSilenceFloat(r.block, r.frames * r.channels, 1);
}

// The 16-bit strip's single module (the loop of ProcessTrackModulesInt16
// and the wrapper members of its inserts).
struct Int16Run {
  ProjektInfo* project;
  ChannelSettings* cs;
  TrackRenderContext* ctx;
  short* block;
  int frames;
  int channels;
  bool bypass;
  bool suppressSends;
};

void runStageInt16(Int16Run& s, int id) {
  ProjektInfo* project = s.project;
  ChannelSettings* cs = s.cs;
  TrackRenderContext* ctx = s.ctx;
  short* block = s.block;
  const int frames = s.frames;
  const int ch = s.channels;
  const int stride = ch;
  const bool bypass = s.bypass;
  const bool suppressSends = s.suppressSends;
  StripClipCounters& clips = StripClips();
  const bool keep = id == kStripModulePan || id == kStripModulePanOld ||
                    id == kStripModuleVolume || id == kStripModuleGain ||
                    id == kStripModuleAuxPost || id == kStripModuleAuxPre;
  if (bypass && !keep && id != kStripModuleFxInserts) return;
  switch (id) {
    case kStripModuleEqualizer:
      if (!(cs->flags & kStripEqOff)) {
        // A section cleared or changed by the editor asks to be designed
        // again, as in the floating-point strip.
        RedesignEqIfAsked(&cs->eq, ProjectSampleRate(project));
        RunObjectEqualizerInt16(&cs->eq, block, frames, ch, stride);  // metered like float
      }
      break;
    case kStripModuleFxInserts:
      runInsertChain(cs, ctx, bypass, block, frames, ch, 2,
                     [&s](int module) { runStageInt16(s, module); });
      break;
    case kStripModuleDynamics:
      if (DynamicsActive(&cs->dynamics, 0) && (cs->dynamics.w[kDynFlags].u & kDynDynamicsOn)) {
        if (ch == 2)
          DynamicsStereoInt16(&cs->dynamics, block, frames);
        else
          DynamicsMonoInt16(&cs->dynamics, block, frames);
        clips.left += clips.running;
        clips.running = 0;
      }
      break;
    case kStripModuleEcho:
      if (cs->echo.feedback != 0 && (cs->echo.flags & kEchoActive))
        EchoInt16(&cs->echo, block, frames, ch, &cs->echoState, ch != 2);
      break;
    case kStripModuleDistortion:
      if (DistortionActive(&cs->dynamics) && (cs->dynamics.w[kDynFlags].u & kDynDistortionOn))
        DistortionInt16(&cs->dynamics, block, frames, ch);
      break;
    case kStripModulePluginsPre:
    case kStripModulePluginsPost:
      if ((cs->flags & kStripPluginsOn) && ch == 2) {
        VstPluginList* list = id == kStripModulePluginsPre ? &cs->prePlugins : &cs->postPlugins;
        if (list->count > 0 &&
            !ProcessVstPluginList(list, reinterpret_cast<float*>(block), frames, 32) && ctx)
          ++ctx->pluginFailures;
      }
      break;
    case kStripModulePan:
    case kStripModulePanOld:
      if (ch == 2 && g_stages.applyPan) g_stages.applyPan(ctx, cs, block, frames);
      break;
    case kStripModuleVolume:
    case kStripModuleGain: {
      const int32_t v = id == kStripModuleVolume ? cs->volume : cs->gain;
      if (ch == 2 && g_stages.applyLevel)
        g_stages.applyLevel(ctx, cs, block, frames, v, id == kStripModuleGain);
      else if (v != 32767)
        ScaleInt16(block, frames * ch, (v + 32768), 1);
      break;
    }
    case kStripModuleAuxPost:
    case kStripModuleAuxPre:
      if (!suppressSends && ch == 2 && g_stages.applyAuxSends)
        g_stages.applyAuxSends(ctx, cs, block, frames, id == kStripModuleAuxPre);
      break;
    default: break;
  }
}

}  // namespace

void SetStripEngineStages(const StripEngineStages& stages) { g_stages = stages; }
const StripEngineStages& GetStripEngineStages() { return g_stages; }
bool& TrackBounceRunning() { return g_trackBounceRunning; }
bool& SkipMasterEffects() { return g_skipMasterEffects; }
bool& StripRenderMasterTrackAlways() { return g_masterAlways; }
int UnstartedStripEntries() { return g_unstarted.load(std::memory_order_relaxed); }
void ResetUnstartedStripEntries() { g_unstarted.store(0, std::memory_order_relaxed); }

void ProcessTrackModulesFloat(ProjektInfo* project, SampleInfo* track, int channelIndex,
                              short channels, float* samples, int frames, TrackRenderContext* ctx,
                              int singleModule) {
  if (frames < 1 || !samples) return;
  MasterSection* master = ctx && ctx->master ? ctx->master : ExistingMasterSection(project);
  if (!master) return;
  ChannelSettings* cs = ctx && ctx->channel ? ctx->channel : GetTrackChannelSettings(track, 0);
  if (!cs) return;
  if (isStripMasterTrack(cs) && !(ctx && ctx->pass) && !g_masterAlways) return;
  StripRun r{project, track, cs, ctx, samples, frames, channels == 2 ? 2 : 1, false, false};
  r.bypass = (ctx && ctx->bypass) || (master->flags & kStripBypassAllTracks);
  r.suppressSends = (master->flags & kStripBypassAllTracks) ||
                    (ctx && (ctx->mode & kTrackRenderDirect) && ctx->pass != 1);
  StripClipCounters& clips = StripClips();
  int savedLeft = 0;
  const bool oddMono = r.channels == 1 && (channelIndex & 1);
  float* gathered = nullptr;
  float* channelBase = nullptr;
  if (r.channels == 2) {
    clips = StripClipCounters{0, 0, 0};
  } else {
    // One channel of an interleaved pair: gathered into a block of its own
    // so that every module sees consecutive samples.
    channelBase = samples + (channelIndex & 1);
    if (oddMono) savedLeft = clips.left;
    clips.left = 0;
    if (!GetScratchBuffers(&gathered, frames, 0, 3, 1, -1) || !gathered) return;
    for (int f = 0; f < frames; ++f) gathered[f] = channelBase[2 * f];
    r.block = gathered;
  }
  if (!singleModule) ScanSilenceFloat(r.block, frames * r.channels, 1);
  if (singleModule) {
    runStage(r, singleModule);
  } else {
    static const uint8_t insertsOnly[2] = {kStripModuleFxInserts, 0};
    const uint8_t* order =
        (cs->effectChain && isStripMasterTrack(cs)) ? insertsOnly : cs->moduleOrder;
    const int length = order == insertsOnly ? 2 : kStripModuleOrderBytes;
    // Sends keep their mixer meaning wherever their byte stands: a pre-fader
    // send gets the block as it was before the first pan or level stage, a
    // post-fader send the block after the last one.
    int firstFader = -1, lastFader = -1, count = 0;
    for (; count < length && order[count]; ++count) {
      const uint8_t id = order[count];
      if (id == kStripModulePan || id == kStripModulePanOld || id == kStripModuleVolume) {
        if (firstFader < 0) firstFader = count;
        lastFader = count;
      }
    }
    float* preFader = nullptr;
    bool postDue = false;
    for (int m = 0; m < count; ++m) {
      const uint8_t id = order[m];
      if (m == firstFader && r.channels == 2 && !r.suppressSends && g_stages.applyAuxSends) {
        for (int k = m + 1; k < count; ++k)
          if (order[k] == kStripModuleAuxPre &&
              GetScratchBuffers(&preFader, frames * 2, 0, 1, 1, -1) && preFader) {
            std::memcpy(preFader, r.block, sizeof(float) * size_t(frames) * 2);
            break;
          }
      }
      if (id == kStripModuleAuxPre && m > firstFader && firstFader >= 0) {
        if (preFader) g_stages.applyAuxSends(ctx, cs, preFader, frames, 1);
        continue;
      }
      if (id == kStripModuleAuxPost && m < lastFader) {
        postDue = true;
        continue;
      }
      runStage(r, id);
      if (m == lastFader && postDue) runStage(r, kStripModuleAuxPost);
    }
    ScanSilenceFloat(r.block, frames * r.channels, 1);
  }
  if (gathered) {
    for (int f = 0; f < frames; ++f) channelBase[2 * f] = gathered[f];
    if (oddMono) {
      clips.right = clips.left;
      clips.left = savedLeft;
    }
  }
  if (!singleModule && r.channels == 2 && (cs->flags & kStripSumToMono) && monoAllowed(project))
    for (int f = 0; f < frames; ++f) {
      const float m = (samples[2 * f] + samples[2 * f + 1]) * 0.5f;
      samples[2 * f] = samples[2 * f + 1] = m;
    }
}

void ProcessTrackModulesInt16(ProjektInfo* project, SampleInfo* track, short channelIndex,
                              short channels, short* samples, int frames, TrackRenderContext* ctx) {
  if (frames < 1 || !samples) return;
  MasterSection* master = ctx && ctx->master ? ctx->master : ExistingMasterSection(project);
  if (!master) return;
  ChannelSettings* cs = ctx && ctx->channel ? ctx->channel : GetTrackChannelSettings(track, 0);
  if (!cs) return;
  const bool bypass = (ctx && ctx->bypass) || (master->flags & kStripBypassAllTracks);
  const bool suppressSends = master->flags & kStripBypassAllTracks;
  const int ch = channels == 2 ? 2 : 1;
  StripClipCounters& clips = StripClips();
  short* block = samples;
  int savedLeft = 0;
  const bool oddMono = ch == 1 && (channelIndex & 1);
  short* channelBase = nullptr;
  if (ch == 2) {
    clips = StripClipCounters{0, 0, 0};
  } else {
    // One channel of an interleaved pair, gathered as in the float strip.
    channelBase = samples + (channelIndex & 1);
    if (oddMono) savedLeft = clips.left;
    clips.left = 0;
    float* scratch = nullptr;
    if (!GetScratchBuffers(&scratch, frames / 2 + 1, 0, 3, 1, -1) || !scratch) return;
    block = reinterpret_cast<short*>(scratch);
    for (int f = 0; f < frames; ++f) block[f] = channelBase[2 * f];
  }
  Int16Run run{project, cs, ctx, block, frames, ch, bypass, suppressSends};
  for (int m = 0; m < kStripModuleOrderBytes && cs->moduleOrder[m]; ++m)
    runStageInt16(run, cs->moduleOrder[m]);
  if (channelBase) {
    for (int f = 0; f < frames; ++f) channelBase[2 * f] = block[f];
    if (oddMono) {
      clips.right = clips.left;
      clips.left = savedLeft;
    }
  }
}

void ProcessMasterModule(int moduleId, void* samples, unsigned bytes, ProjektInfo* owner) {
  if (g_skipMasterEffects || !samples) return;
  // A wrapper bound to no project-level owner plays on the active project.
  ProjektInfo* project = owner ? owner : GetActiveProject();
  MasterSection* m = ExistingMasterSection(project);
  if (!m) return;
  const bool mix16 = g_stages.mix16 && g_stages.mix16();
  const int frames = int(bytes / (mix16 ? 4u : 8u));
  if (frames < 1) return;
  const bool bypass = m->flags & kStripBypassAllTracks;
  switch (moduleId) {
    case kStripModuleEqualizer:
      if (bypass || (m->flags & kStripEqOff)) break;
      // A section cleared (a damaged file) or changed by the editor asks to
      // be designed again, as on the tracks.
      RedesignEqIfAsked(&m->eq, ProjectSampleRate(project));
      if (mix16)
        RunMasterEqualizerInt16(m, static_cast<int16_t*>(samples), frames, 2, 2);
      else
        RunMasterEqualizerFloat(m, static_cast<float*>(samples), frames, 2, 2);
      break;
    case kStripModulePluginsPre:
      if (!bypass && (m->flags & kStripPluginsOn) && m->prePlugins.count > 0)
        ProcessVstPluginList(&m->prePlugins, static_cast<float*>(samples), frames, mix16 ? 32 : 0);
      break;
    case kStripModuleDistortion:
      if (!bypass && (m->dynamics.w[kDynFlags].u & kDynDistortionOn) &&
          DistortionActive(&m->dynamics)) {
        if (mix16)
          DistortionInt16(&m->dynamics, static_cast<int16_t*>(samples), frames, 2);
        else
          DistortionFloat(&m->dynamics, static_cast<float*>(samples), frames, 2);
      }
      break;
    case kStripModuleVolume: {
      const int32_t left = m->volume;
      const int32_t right = m->rightVolume == kNoChannelValue ? m->volume : m->rightVolume;
      for (int c = 0; c < 2; ++c) {
        const int32_t v = c ? right : left;
        if (v == 32767) continue;
        if (mix16) {
          StripClipCounters& clips = StripClips();
          clips.running = 0;
          ScaleInt16(static_cast<int16_t*>(samples) + c, frames, v + 32768, 2);
          (c ? clips.right : clips.left) += clips.running;
          clips.running = 0;
        } else {
          ScaleFloat(static_cast<float*>(samples) + c, frames, levelFactor(v), 2);
        }
      }
      break;
    }
    default: break;
  }
}

void MixMasterToMonoInt16(ProjektInfo* project, int16_t* samples, unsigned*, int frames) {
  MasterSection* m = ExistingMasterSection(project);
  if (!m || !samples || frames < 1 || !(m->flags & kStripSumToMono) || !monoAllowed(project))
    return;
  for (int f = 0; f < frames; ++f) {
    const int16_t v = int16_t((int32_t(samples[2 * f]) + samples[2 * f + 1]) / 2);
    samples[2 * f] = samples[2 * f + 1] = v;
  }
}

void MixMasterToMonoFloat(ProjektInfo* project, float* samples, unsigned*, int frames) {
  MasterSection* m = ExistingMasterSection(project);
  if (!m || !samples || frames < 1 || !(m->flags & kStripSumToMono) || !monoAllowed(project))
    return;
  for (int f = 0; f < frames; ++f) {
    const float v = (samples[2 * f] + samples[2 * f + 1]) * 0.5f;
    samples[2 * f] = samples[2 * f + 1] = v;
  }
}
