#include "app/Startup.h"
#include "engine/OverviewWorker.h"
#include "record/TrackUnfreeze.h"

#include <cstring>
#include <string>

#include "AudioEffects/AudioEffectsHooks.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "AudioEffects/ChannelSettings.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/ObjectPositions.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/TrackObjectCopy.h"
#include "core/MainThread.h"
#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/SettingsFiles.h"
#include "core/SystemBase.h"
#include "core/ShellHooks.h"
#include "core/UiHook.h"
#include "core/UsageStatistics.h"
#include "core/WaveMode.h"
#include "DSP/SignalWrappers.h"
#include "engine/AudioThreadKind.h"
#include "engine/EngineDspHooks.h"
#include "app/ProjectToolWiring.h"
#include "app/DestructiveEffectWiring.h"
#include "app/EffectProcessingWiring.h"
#include "app/MixerSetupWiring.h"
#include "app/EffectHostWiring.h"
#include "AudioEffects/ObjectTempoPitch.h"
#include "AudioEffects/EffectLibrary.h"
#include "arranger/model/TrackArming.h"
#include "engine/SideChainRender.h"
#include "AudioEffects/EffectEditorUtilities.h"
#include "app/RangeCommandWiring.h"
#include "engine/EngineStartup.h"
#include "engine/MidiDevices.h"
#include "MIDI/MidiHooks.h"
#include "MIDI/MidiStartup.h"
#include "engine/MidiIoLink.h"
#include "engine/MidiPlaybackLink.h"
#include "engine/MtcSync.h"
#include "engine/OutputUnits.h"
#include "app/MidiFileHooks.h"
#include "app/SoundFileLoading.h"
#include "formats/ExportDriver.h"
#include "formats/FormatsHooks.h"
#include "online/NewsFeed.h"
#include "platform/base/Log.h"
#include "project/MarkerLists.h"
#include "project/ObjectSources.h"
#include "project/ProjectFileReader.h"
#include "project/ProjectFileWriter.h"
#include "project/ProjectLock.h"
#include "project/ProjectNotifications.h"
#include "project/ProjectTemplate.h"
#include "record/AsioUnitTable.h"
#include "record/Bouncing.h"
#include "record/BouncingExport.h"
#include "record/RecordCacheLink.h"
#include "record/RecordFlags.h"
#include "record/PlayBounds.h"
#include "record/RecordStart.h"
#include "record/RecordMarkerQueue.h"
#include "record/RecordUnit.h"
#include "record/RecordThread.h"
#include "record/InputDeviceTables.h"
#include "record/WaveInData.h"

namespace {

ShellHook* g_shell = nullptr;
UiHook* g_ui = nullptr;
ProgramRunState g_run;

// Overrun and lost-buffer markers come from the wave-in callback, the record
// thread and the driver thread; the marker list belongs to the main thread,
// so the marker is queued there without allocating and added by the main
// thread's next idle pass, if the project is still loaded by then.
constexpr uint32_t kOverrunMarkerFlag = 0x40;

void overrunMarker(RecordUnit* unit, const char* name, int64_t position) {
  if (unit && unit->project) QueueRecordMarker(unit->project, name, position);
}

void addQueuedMarker(const QueuedRecordMarker& queued, void*) {
  if (!IsProjectLoaded(queued.project)) return;
  CursorEntryRequest request;
  request.position = queued.position;
  request.name = queued.name;
  request.mode = 1;
  if (MarkerListEntry* marker = NewCursorEntry(queued.project, request, 0))
    marker->mle_Flags |= kOverrunMarkerFlag;
}

void InstallRecordMarkerHook() { recordThreadHooks().addOverrunMarker = &overrunMarker; }

// Track resets that take the template project's first track find the
// template already open (a lookup never loads it).
ProjektInfo* cachedTemplateProject() { return GetProjectTemplate(0); }
void InstallTemplateProjectLookup() { SetTemplateProjectLookup(&cachedTemplateProject); }

// Installs every hook of the engine tier whose owner exists (the installed
// rows of app/HookTable.cpp). Hooks the settings loader calls come first.
void installEngineTierHooks() {
  InstallEngineHooks();
  InstallEngineDspHooks();
  InstallFormatsHooks();
  // The export driver renders through the mixdown: the one call of it.
  exportDriverHooks().render = [](ProjektInfo* project, int64_t start, int64_t end,
                                  ExportRenderSink sink, void* user) {
    return BouncingIntern(project, start, end, sink, user);
  };
  InstallBounceExportHook();
  InstallDeviceSettingsHooks();
  InstallUsageStatisticsHooks();
  InstallSettingsFilesHooks();
  // The project writer's usage events go to the usage statistics.
  projectFileWriteServiceHooks().recordUsageEvent = &RecordUsageEvent;
  InstallAudioEffectsHooks();
  InstallMixerModelHooks();
  InstallTemplateProjectLookup();
  InstallMixerSetupServices();
  InstallEffectHostServices();
  InstallObjectTempoPitchServices();
  InstallSideChainRenderer();
  InstallSideChainUndoServices();
  // A side chain's source track is muted through the arrangement's track
  // mute.
  SetSideChainMuteHook([](ProjektInfo* project, int track, bool on) {
    SetTrackMute(project, track, on ? 1 : 0, -1, 1, 1);
  });
  InstallRecordHooks();
  InstallOnlineHooks();
  InstallAsioUnitTable();
  InstallRecordCacheOnDiskCache();
  InstallRecordMarkerHook();
  InstallInputLevelHooks();
  InstallRecordStartHooks();
  InstallRecordingEngineServices();
  // Playback and every offline render run between the play mode's bounds.
  InstallPlayBoundsService();
  InstallMarkerHooks();
  InstallMidiHooks();
  InstallMidiIoServices();
  InstallMidiPlaybackServices();
  InstallMidiFileHooks();
  InstallSoundFileLoadingHooks();
  InstallRangeLookupHooks();
  InstallArrangerModelServices();
  InstallProjectNotifications();
  InstallProjectSourceOpener();
  // A virtual project read from a file brings its MIDI and synchronisation
  // settings; a new one starts from the system's.
  projectFileReadHooks().currentSyncGroup = &CurrentSyncGroup;
  projectFileReadHooks().applySyncGroup = [](ProjektInfo* p) { ApplyProjectSyncSettings(p, 1); };
  // Freeze data: the save's follow-ups and the reader's freeze store.
  InstallFreezeHooks();
  InstallProjectLockHooks();
  InstallWaveProjectServices();
  InstallWaveModeHooks();
  InstallRangeCommandHooks();
  InstallProjectToolHooks();
  InstallEffectProcessingHooks();
  InstallDestructiveEffectHooks();
}

}  // namespace

bool ProgramShellInstalled() { return g_shell && &shellHook() == g_shell; }
bool ProgramUiInstalled() { return g_ui && &uiHook() == g_ui; }

bool StartProgram(const ProgramShell& shell) {
  g_run = {};
  bool ok = true;
  // 1. The window layer's answers, so that every later step can report.
  g_shell = shell.shell;
  g_ui = shell.ui;
  if (g_shell) setShellHook(g_shell);
  if (g_ui) setUiHook(g_ui);
  // 2. The hooks of the engine tier.
  installEngineTierHooks();
  // The MIDI engine and the port tables, before the settings load the
  // port order over them.
  StartMidiEngineAndPorts();
  // 3. The root record with its start values, then the main settings over
  // them (the device counts clamp the stored devices).
  if (!StartupDefaults()) {
    plat::log(plat::LogLevel::Error, "start-up: the root record could not be set up");
    ok = false;
  }
  // The play units' numbers and the table that tells a finished buffer's
  // unit from a stale pointer: without it every finished buffer is dropped
  // and playback ends after the buffers queued at its start.
  NumberOutputUnits();
  LoadMainSettings(nullptr, nullptr);
  g_run.settingsLoaded = MainSettingsLoaded();
  if (g_run.settingsLoaded && shell.afterSettingsLoaded) shell.afterSettingsLoaded();
  if (!g_run.settingsLoaded) {
    plat::log(plat::LogLevel::Error, "start-up: the main settings were not loaded");
    ok = false;
  }
  ApplyMidiEngineSettings();
  // 4. The FFT plans of the signal primitives, made here on the main thread
  // so that no audio thread ever plans.
  InitFftCache();
  // 5. Devices: the renderer, the disk cache reader and the driver host,
  // with the engine's settings.
  InstallPlaybackServices();
  // 6. MIDI input devices.
  if (InitMidiIo()) {
    g_run.midiInDevices = MidiInDeviceCount();
  } else {
    plat::log(plat::LogLevel::Error, "start-up: the MIDI input devices could not be set up");
    ok = false;
  }
  return ok;
}

void StopProgram() {
  // 1. The settings, while every subsystem still answers.
  g_run.settingsSaved = SaveMainSettings(nullptr, nullptr, nullptr);
  if (!g_run.settingsSaved)
    plat::log(plat::LogLevel::Warning, "exit: the main settings were not written");
  // 2. The low-latency driver, then the MIDI input.
  ClosePlaybackServices();
  FreeMidiIo();
  // 3. The record thread last (bounded wait).
  StopRecordThread();
  g_run.recordThreadStopped = !RecordThreadRunning();
  TakeQueuedRecordMarkers(nullptr, nullptr);  // their projects are closing
  // The background overview builds end before their projects go.
  StopOverviewWorker();
  ReleaseEffectProcessing();
  // The effects' scratch buffers, once no audio thread runs.
  FreeScratchBuffers();
  FreeSystemBase();
  if (g_ui) setUiHook(nullptr);
  if (g_shell) setShellHook(nullptr);
  g_ui = nullptr;
  g_shell = nullptr;
}

const ProgramRunState& LastProgramRun() { return g_run; }

int AddQueuedRecordMarkers() { return TakeQueuedRecordMarkers(&addQueuedMarker, nullptr); }
