#include "app/EffectHostWiring.h"

#include "AudioEffects/EffectHostServices.h"
#include "DSP/ProjectToolHooks.h"
#include "core/ProjectRecords.h"
#include "engine/ASIO/AsioLiveTracks.h"
#include "engine/ASIO/AsioMonitoring.h"
#include "engine/EngineServices.h"
#include "engine/PlayPosition.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackControl.h"
#include "formats/EffectSampleProjects.h"
#include "formats/SampleLookup.h"
#include "project/MarkerLists.h"
#include "project/ProjectOpenSave.h"
#include "record/BounceWrappers.h"
#include "core/ProjectLifecycle.h"

void InstallEffectHostServices() {
  EffectHostServices& s = effectHostServices();
  s.spacePlayStop = [](ProjektInfo* project) { return MySpace(project, 0); };
  s.stopPlayback = &StopPlayback;
  s.togglePlayback = &TogglePlayback;
  s.stopAudioOutUnits = &StopAudioOutUnits;
  s.playCursor = &GetPlayCursor;
  s.playOrActiveProject = &GetPlayOrActiveProject;
  s.liveInputMode = [](ProjektInfo* project) { return GetLiveInputMode(project, nullptr, 0); };
  // While playback runs the position is the play cursor, else the range left.
  s.playPosOrRangeLeft = [](ProjektInfo* project) -> int64_t {
    return TransportPlaying() ? GetPlayCursor(project) : project->pi_RangeInfo.ri_Left;
  };
  s.isPlaying = [] { return TransportPlaying() != 0; };
  s.playedProject = &GetPlayProject;
  s.setPlayedProject = [](ProjektInfo* project) { SetPlayProject(project); };

  s.flushWaveProjectHeader = &FlushWaveProjectHeader;
  s.redrawProject = [](ProjektInfo* project) { RedrawProject(project, 0, 0); };
  s.findSampleInfoByFile = [](const char* name, int searchFlags, unsigned flags, const char* path) {
    return FindSampleInfoByFile(name, searchFlags, flags, path);
  };
  s.createNoiseSampleProject = [](ProjektInfo* source, int kind, unsigned flags) {
    return CreateNoiseSampleProject(source, kind, flags);
  };
  s.findExternalNoiseSample = &FindExternalNoiseSample;
  s.deleteSoundFile = [](const char* path, int flag) {
    return DeleteSoundFileAndCompanions(path, flag, 0);
  };
  s.closeTemporaryProject = &CloseProjectAndDeleteTempFiles;
  s.projectUsesSample = &ProjectUsesSample;
  // Effects open their samples without an owner: failures stay silent and
  // the effect works without its file.
  s.openEffectSampleProject = [](const char* path, ProjektInfo* project, int, int sampleRate,
                                 unsigned flags) {
    return OpenEffectSampleProject(path, project, nullptr, sampleRate, flags);
  };
  s.resampleEffectSampleProject = [](ProjektInfo* project, int rate, int closeSource,
                                     int markUsage) {
    return ResampleEffectSampleProject(project, rate, closeSource != 0, markUsage != 0);
  };

  s.bounceForExport = [](ProjektInfo* project, const char* target, unsigned modeFlags) {
    return BounceForExport(project, target, 0, 0, 0, nullptr, 0, 0, 0, modeFlags);
  };
  s.liveInputActive = [](ProjektInfo* project, SampleInfo*) {
    return GetLiveInputMode(project, nullptr, 0) != 0;
  };
  s.setLiveInputMonitoring = &SetLiveInputMonitoring;
  s.trackMonitorsInput = [](ProjektInfo* project, SampleInfo* track) {
    return LiveTrackMonitorsInput(project, GetTrackIndex(track), 0) != 0;
  };
}

bool EffectHostServicesInstalled() {
  const EffectHostServices& s = effectHostServices();
  return s.spacePlayStop && s.stopPlayback && s.togglePlayback && s.stopAudioOutUnits &&
         s.playCursor && s.playOrActiveProject && s.liveInputMode && s.playPosOrRangeLeft &&
         s.isPlaying && s.playedProject && s.setPlayedProject && s.flushWaveProjectHeader &&
         s.redrawProject && s.findSampleInfoByFile && s.createNoiseSampleProject &&
         s.findExternalNoiseSample && s.deleteSoundFile && s.closeTemporaryProject &&
         s.projectUsesSample && s.openEffectSampleProject && s.resampleEffectSampleProject &&
         s.bounceForExport && s.liveInputActive && s.setLiveInputMonitoring && s.trackMonitorsInput;
}
