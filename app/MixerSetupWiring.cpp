#include "app/MixerSetupWiring.h"

#include <climits>

#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/MixerSetup.h"
#include "AudioEffects/TrackHelpers.h"
#include "arranger/model/VipTracks.h"
#include "engine/OutputDevices.h"
#include "record/InputDeviceTables.h"

void InstallMixerSetupServices() {
  MixerSetupServices& s = mixerSetupServices();
  // The routing passes over folders, internal and master tracks.
  s.isTrackExcluded = [](ProjektInfo* project, SampleInfo* track) {
    return IsTrackExcluded(project, track, 3);
  };
  s.hasMasterSection = [](ProjektInfo* project) {
    return GetMasterSection(project, 0, 0) != nullptr;
  };
  // New audio tracks go in behind the last one; the bus kinds are made by the
  // mixer, which installs its own insertion when it lands.
  s.insertTracks = [](ProjektInfo* project, int count, uint32_t kindFlags) {
    if (kindFlags != 2) return 0;
    return InsertVipTracksAt(project, INT_MAX, count);
  };
  s.outputDeviceCount = [] { return GetOutputDeviceCount(); };
  s.inputDeviceCount = [] { return GetInputDeviceCount(); };
}

bool MixerSetupServicesInstalled() {
  const MixerSetupServices& s = mixerSetupServices();
  return s.hasMasterSection && s.insertTracks && s.outputDeviceCount && s.inputDeviceCount;
}
