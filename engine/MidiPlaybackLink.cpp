#include "engine/MidiPlaybackLink.h"

#include "DSP/Dither.h"
#include "MIDI/Metronome.h"
#include "MIDI/MidiBounce.h"
#include "MIDI/MidiPlayback.h"
#include "MIDI/MidiPortTables.h"
#include "AudioEffects/EffectChainRelease.h"
#include "arranger/model/ObjectStretch.h"
#include "core/AccessLocks.h"
#include "core/Settings.h"
#include "core/ProjectRecords.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/EngineServices.h"
#include "engine/ObjectRender.h"
#include "engine/OutputDevices.h"
#include "engine/OutputUnits.h"
#include "engine/PlayPosition.h"
#include "engine/PlaySpeed.h"
#include "engine/PlayUnit.h"
#include "engine/VipRender.h"

namespace {

constexpr uint32_t kTrackMuted = 0x1;
constexpr uint32_t kTrackMutedBySolo = 0x10;

bool objectMuted(const PlayListEntry* object, const SampleInfo* track) {
  if (IsObjectSilenced(object, track)) return true;
  return track && (track->si_TrackFlags & (kTrackMuted | kTrackMutedBySolo));
}

bool editRange(ProjektInfo* project, int64_t* left, int64_t* right) {
  const RangeInfo* r = GetEditRange(project, 0);
  if (!r) return false;
  *left = r->ri_Left;
  *right = r->ri_Right;
  return true;
}

int liveLatency(ProjektInfo* project) {
  (void)project;
  return IsAsioMode() ? g_AsioHost.inputLatency : 0;
}

bool isMidiObject(const PlayListEntry* o) {
  return o && o->ple_Kind == kEntryObject && HasMidiSourceFlag(o->ple_Project);
}

}  // namespace

void InstallMidiPlaybackServices() {
  MidiPlaybackServices& s = midiPlaybackServices();
  s.playSpeed = [] { return GetPlaySpeed(0); };
  s.liveInputMode = [](ProjektInfo* p) { return GetLiveInputMode(p, nullptr, 0); };
  s.liveInputLatency = liveLatency;
  s.asioOutputLatency = [] {
    return IsAsioMode() ? static_cast<int>(g_AsioHost.outputLatency) : 0;
  };
  s.editRange = editRange;
  s.recordRangeStart = [](ProjektInfo* p) { return p ? p->pi_RangeInfo.ri_Left : int64_t{0}; };
  s.bounceInProgress = [] { return (BounceRenderFlags & 1) != 0; };
  s.recordingRunning = [](ProjektInfo* p) {
    return RecordingRunning.load(std::memory_order_relaxed) != 0 || IsVipRecording(p) != 0;
  };
  s.objectMuted = objectMuted;
  InstallMidiPlaybackClock();
  midiBounceServices().playbackRunning = [] { return PlaybackRunning.load() != 0; };
  // The consolidation's reset of an object's effects (arranger/model/ObjectStretch.h).
  SetObjectEffectsRelease(&ReleaseObjectAudioFX);
  InstallMetronomeServices();
}

void InstallMetronomeServices() {
  MetronomeServices& m = metronomeServices();
  m.playbackRunning = [] { return PlaybackRunning.load() != 0; };
  m.recordingRuns = [] { return RecordingRunning.load(std::memory_order_relaxed) != 0; };
  m.isVipRecording = [](ProjektInfo* p) { return IsVipRecording(p) != 0; };
  m.playPosition = [](ProjektInfo* p) -> int64_t {
    if (!p || !PlaybackRunning.load() || GetPlayProject() != p) return -1;
    PlayUnit* unit = GetMainAudioOutUnit(p);
    return unit ? GetUnitPlayPosition(unit) : -1;
  };
  m.audioOutputFormat = [] { return static_cast<int>(MixFormat.load(std::memory_order_relaxed)); };
  m.audioBlockFrames = [] {
    return IsAsioMode() && g_AsioHost.bufferSize > 0 ? static_cast<int>(g_AsioHost.bufferSize)
                                                     : MainSettings.StudioBuffer;
  };
}

void PlayMetronomeBlock(ProjektInfo* project, PlayUnit* unit, void* mix, int frames,
                        int64_t position, bool sixteenBit) {
  if (!project || !mix || frames <= 0) return;
  MidiPlayUnit view;
  if (unit) {
    view.unitIndex = unit->unitIndex;
    view.playedSamples = unit->outputCounter;
    view.playedVip = project;
    view.flags = unit->playFlags & kMidiUnitPlaysEditRange;
  }
  const unsigned format = sixteenBit ? kMetronome16Bit : 0;
  MetronomeBlock(project, unit ? &view : nullptr, mix, frames, position, format);
  // MIDI clock out of the beat scheduler: the case in which the sync
  // timer (engine/MtcSync.cpp) sends none.
  const uint32_t sync = static_cast<uint32_t>(MainSettings.SyncFlags);
  if ((sync & kSyncFlagsClockOut) && (sync & kSyncFlagsClockOutOn))
    MetronomeBlock(project, unit ? &view : nullptr, mix, frames, position,
                   format | kMetronomeMidiClock);
}

void PlayTrackMidiObjects(ProjektInfo* project, SampleInfo* track, PlayUnit* unit,
                          const VipRenderContext* context, int frames) {
  if (!project || !track || frames <= 0) return;
  if (!track->si_ObjectCount) return;
  MidiPlayUnit view;
  if (unit) {
    view.unitIndex = unit->unitIndex;
    view.playedSamples = unit->outputCounter;
    view.playedVip = project;
    if (context && context->regionEnd > context->regionStart && (unit->playFlags & kPlayOnceMask))
      view.endPosition = context->regionEnd;
  }
  // A MIDI bounce swaps the track states and maps of the tracks it renders
  // under the play lock; the track's objects render once it is done.
  CPlayLock lock(1);
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
    auto* o = reinterpret_cast<PlayListEntry*>(n);
    if (isMidiObject(o))
      PlayMidiObjectBlock(project, unit ? &view : nullptr, o, track, frames, nullptr);
  }
}
