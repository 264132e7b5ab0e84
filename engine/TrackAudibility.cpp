#include "engine/TrackAudibility.h"

#include <algorithm>

#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "engine/EngineServices.h"
#include "engine/PlayUnit.h"

namespace {

constexpr uint32_t kFlagsMultitrackRecord = 0x4;
constexpr uint32_t kFlagsMonitorInputs = 0x8;
constexpr uint32_t kFlagsArmedSilentWhileRecording = 0x200;
constexpr int kSettingQuickPunchMonitoring = 100;

uint32_t mainFlags() { return static_cast<uint32_t>(MainSettings.Flags); }

int quickPunchMonitoringOff() {
  if (auto f = engineServices().isQuickPunchMonitoringOff) return f();
  const bool on = (mainFlags() & kFlagsMultitrackRecord) &&
                  (static_cast<uint32_t>(MainSettings.Flags4) & 0x20000) &&
                  GetIniValue(kSettingQuickPunchMonitoring);
  return on ? 0 : 1;
}

bool audible(const SampleInfo* t) {
  return !(t->si_TrackFlags & kTrackImplicitMute) &&
         !((t->si_TrackFlags & kTrackMute) && !(t->si_TrackFlags & kTrackSolo));
}

}  // namespace

uint32_t IsFolderTrack(const SampleInfo* track) {
  if (!track) return 0;
  return (track->si_TrackFlags & kTrackFolder) | static_cast<uint32_t>(track->si_FolderTracks != 0);
}

int TrackIsFolder(const SampleInfo* track) { return IsFolderTrack(track) ? 1 : 0; }

int IsTrackMuted(ProjektInfo* project, SampleInfo* track, int mode) {
  (void)project;
  if (!track) return 1;
  const uint32_t flags = track->si_TrackFlags;
  if (mode == -3) return (flags & kTrackMute) && !(flags & kTrackSolo) ? 1 : 0;
  if (IsFolderTrack(track)) return 1;
  if (track->si_State & kTrackNeverMuted) return 0;
  const int scrubbed = GetScrubTrackIndex();
  if (scrubbed >= 0 && mode <= 1)
    return track->si_TrackIndex == scrubbed || (track->si_TrackKind & kTrackKindBusMask) ? 0 : 1;
  if (mode != -2 && !audible(track)) return 1;
  return (track->si_State & (kTrackRenderMute | kTrackBounceDestination)) ? 1 : 0;
}

int TrackHasContent(ProjektInfo* context, SampleInfo* track, int64_t position, int* frames,
                    int* silentLead) {
  if (!track) return 0;
  const bool armed = (track->si_TrackFlags & kTrackRecordArmed) != 0;
  if ((mainFlags() & kFlagsMonitorInputs) && armed) return 1;
  if (track->si_ObjectCount <= 0) return 0;
  if (!armed) return 1;
  EngineServices& s = engineServices();
  if (mainFlags() & kFlagsMultitrackRecord) {
    const int input = s.getRecordInputDevice ? s.getRecordInputDevice(context) : -1;
    if (input < 0 || GetLiveInputMode(context, nullptr, 0) != 0 || quickPunchMonitoringOff() == 0)
      return 1;
    int64_t punchIn = 0, punchOut = 0;
    if (!s.punchRange || !s.punchRange(context, track, &punchIn, &punchOut)) return 1;
    const uint32_t recordState = s.recordStateWord ? s.recordStateWord() : 0;
    if (recordState == 0 || (recordState & 0x1)) return 1;
    if (!frames) return 1;
    if (position < punchIn) {
      *frames = static_cast<int>(std::min<int64_t>(*frames, punchIn - position));
      return 1;
    }
    if (position >= punchOut) return 1;
    if (position + *frames <= punchOut) return 0;
    if (silentLead) *silentLead = static_cast<int>(punchOut - position);
    return 1;
  }
  const uint32_t transport = s.transportStateWord ? s.transportStateWord() : 0;
  if ((mainFlags() & kFlagsArmedSilentWhileRecording) &&
      (RecordingRunning.load() || (transport & 0x10000)))
    return 0;
  return 1;
}

int TrackFeedsOutput(ProjektInfo* project, SampleInfo* track) {
  if (!track) return 0;
  if ((track->si_TrackFlags & kTrackRecordArmed) && (mainFlags() & kFlagsMonitorInputs)) return 1;
  if (track->si_Channels == 2) return 1;
  auto heard = [](const SampleInfo* t) { return t && audible(t) && t->si_ObjectCount > 0; };
  if (heard(track)) return 1;
  return project && heard(GetPartnerTrack(project, track)) ? 1 : 0;
}

int TrackHasMeter(ProjektInfo* project, SampleInfo* track) {
  if (!project || !track) return 0;
  EngineServices& s = engineServices();
  if (s.perBufferMetering && s.perBufferMetering(project) && s.trackMeterSubscribed &&
      s.trackMeterSubscribed(track))
    return 1;
  if (s.isTrackStripShown && s.isTrackStripShown(project, track)) return 1;
  if (s.findTrackMeterDisplay && s.findTrackMeterDisplay(project, track->si_TrackIndex) >= 0)
    return 1;
  return track->si_TrackIndex == project->pi_CurrentTrack && s.mixerHasStrips && s.mixerHasStrips()
             ? 1
             : 0;
}
