#include "app/HookTable.h"

#include "app/HeartbeatCallees.h"

#include <string>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/ChannelSettings.h"
#include "app/Startup.h"
#include "app/MixerSetupWiring.h"
#include "app/EffectHostWiring.h"
#include "AudioEffects/ObjectTempoPitch.h"
#include "AudioEffects/EffectLibrary.h"
#include "AudioEffects/EffectPlayStart.h"
#include "AudioEffects/AutomationMenu.h"
#include "AudioEffects/MixerSetup.h"
#include "engine/SideChainRender.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/ObjectStretch.h"
#include "arranger/model/TrackArming.h"
#include "core/EngineHooks.h"
#include "core/FileRequester.h"
#include "core/FolderHelpers.h"
#include "core/ProjectFileNames.h"
#include "core/MusicalTimeHook.h"
#include "core/ProjectNotifications.h"
#include "core/RangeShortcuts.h"
#include "core/SampleReaderHooks.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/ShellHooks.h"
#include "core/UiHook.h"
#include "core/UndoServices.h"
#include "core/WaveMetadata.h"
#include "core/WaveProjectServices.h"
#include "engine/ASIO/AsioMonitoring.h"
#include "formats/AiffFile.h"
#include "formats/AudioInterfaces.h"
#include "formats/ExportDriver.h"
#include "formats/FileListImport.h"
#include "formats/FlacFile.h"
#include "formats/Mp3Export.h"
#include "formats/Mp3Reader.h"
#include "formats/RealExport.h"
#include "formats/SampleLookup.h"
#include "formats/VipPlacement.h"
#include "formats/WaveExporter.h"
#include "engine/ASIO/AsioUnits.h"
#include "engine/DeviceLayer.h"
#include "DSP/ComboBoxList.h"
#include "DSP/DspServices.h"
#include "DSP/DestructiveEffect.h"
#include "DSP/EffectProcessingHooks.h"
#include "DSP/ProjectToolHooks.h"
#include "DSP/RangeCommandHooks.h"
#include "MIDI/MidiFileServices.h"
#include "engine/DiskCache.h"
#include "engine/EngineServices.h"
#include "engine/TrackPeakMeters.h"
#include "engine/MultiChannelDevices.h"
#include "engine/ObjectRender.h"
#include "engine/ObjectSource.h"
#include "project/MarkerLists.h"
#include "engine/OverviewWorker.h"
#include "engine/OutputUnits.h"
#include "engine/PlayPositionFollow.h"
#include "engine/OutputDevices.h"
#include "MIDI/MidiIoServices.h"
#include "MIDI/Metronome.h"
#include "MIDI/MidiBounce.h"
#include "MIDI/MidiPlayback.h"
#include "MIDI/MidiTrackState.h"
#include "engine/StripStages.h"
#include "project/ProjectOpenSave.h"
#include "project/ProjectFileReader.h"
#include "project/ProjectFileWriter.h"
#include "project/ProjectFileWave.h"
#include "record/RecordCacheLink.h"
#include "record/RecordThread.h"
#include "record/InputMonitoring.h"
#include "record/LiveInputFeed.h"
#include "record/MidiRecordLink.h"
#include "record/RecordStart.h"
#include "record/RecordState.h"
#include "record/PlayBounds.h"

namespace {

const SettingsHooks& settings() { return settingsHooks(); }

// Waiting rows: the hook stays unset until its owner lands; the engine then
// answers as the hook's declaration says for an unset hook.
#define WAITING(hook, owner) \
  ProgramHook { hook, nullptr, owner, nullptr }

}  // namespace

namespace {
std::vector<ProgramHook> withHeartbeatRows(std::vector<ProgramHook> table) {
  // The main frame heartbeat's callees: set by the application object's
  // InstallHeartbeat, or waiting for their owners.
  static std::vector<std::string> names;
  const auto& rows = HeartbeatCalleeRows();
  names.reserve(rows.size());
  for (const HeartbeatCalleeRow& row : rows) {
    names.push_back(std::string("heartbeatCallees().") + row.name);
    table.push_back({names.back().c_str(), row.waitingFor ? nullptr : "CCor4App step 18: InstallHeartbeat",
                     row.waitingFor, row.waitingFor ? nullptr : row.set});
  }
  return table;
}
}  // namespace

namespace {
bool (*g_documentServicesProbe)() = nullptr;
bool (*g_frameCommandsProbe)() = nullptr;
}  // namespace

void SetDocumentServicesProbe(bool (*probe)()) { g_documentServicesProbe = probe; }
void SetFrameCommandsProbe(bool (*probe)()) { g_frameCommandsProbe = probe; }

const std::vector<ProgramHook>& ProgramHookTable() {
  static const std::vector<ProgramHook> table = withHeartbeatRows({
      // The window layer.
      {"setShellHook (ShellHook)", "main: QtShellHook", nullptr, &ProgramShellInstalled},
      {"setUiHook (UiHook)", "main: QtUiHook", nullptr, &ProgramUiInstalled},
      {"playbackServices().statusText (the main frame's status panes)",
       "CCor4App step 18: InstallMainFrameStatusHooks", nullptr,
       [] { return playbackServices().statusText != nullptr; }},

      // Engine and core.
      {"sampleStoreHooks().waveInCount/waveOutCount", "InstallDeviceSettingsHooks", nullptr,
       [] { return sampleStoreHooks().waveInCount && sampleStoreHooks().waveOutCount; }},
      {"SetAudioThreadKindHook", "InstallEngineHooks", nullptr, &AudioThreadKindHookInstalled},
      {"SetDeviceSectionSpinHook", "InstallEngineHooks", nullptr, &DeviceSectionSpinHookInstalled},
      {"engineServices().renderVipBuffer", "InstallPlaybackServices: InstallVipRenderer", nullptr,
       [] { return engineServices().renderVipBuffer != nullptr; }},
      {"SetObjectSourceServices", "InstallPlaybackServices: InstallDiskCacheReader", nullptr,
       [] { return GetObjectSourceServices() != nullptr; }},
      {"sampleStoreHooks().releaseSampleFromDiskCache/clearPlayProject",
       "InstallPlaybackServices: InstallDiskCacheReader", nullptr,
       [] {
         return sampleStoreHooks().releaseSampleFromDiskCache &&
                sampleStoreHooks().clearPlayProject;
       }},
      {"asioDeviceServices()", "InstallPlaybackServices: InstallAsioDeviceServices", nullptr,
       [] { return asioDeviceServices().ensureOpen != nullptr; }},
      {"settingsHooks().waveInCount/waveOutCount", "InstallDeviceSettingsHooks", nullptr,
       [] { return settings().waveInCount && settings().waveOutCount; }},
      {"settingsHooks().midiInCount/midiOutCount", "InstallDeviceSettingsHooks", nullptr,
       [] { return settings().midiInCount && settings().midiOutCount; }},
      {"settingsHooks().rebuildDeviceLists/saveDeviceLists", "InstallDeviceSettingsHooks", nullptr,
       [] { return settings().rebuildDeviceLists && settings().saveDeviceLists; }},
      {"settingsHooks().syncSettingsLoaded", "InstallDeviceSettingsHooks", nullptr,
       [] { return settings().syncSettingsLoaded != nullptr; }},

      // Settings services.
      {"settingsHooks().openUsageStatistics/packUsageStatistics", "InstallUsageStatisticsHooks",
       nullptr, [] { return settings().openUsageStatistics && settings().packUsageStatistics; }},
      {"projectFileWriteServiceHooks().recordUsageEvent", "StartProgram: RecordUsageEvent", nullptr,
       [] { return projectFileWriteServiceHooks().recordUsageEvent != nullptr; }},
      {"settingsHooks().interfaceFontName", "InstallSettingsFilesHooks", nullptr,
       [] { return settings().interfaceFontName != nullptr; }},
      {"settingsHooks().millisecondsSinceStart/commonControlsVersion/desktopWorkAreaRight/"
       "fullScreenClientHeight",
       "CCor4App::InitInstance", nullptr,
       [] {
         return settings().millisecondsSinceStart && settings().commonControlsVersion &&
                settings().desktopWorkAreaRight && settings().fullScreenClientHeight;
       }},

      // Audio file formats.
      {"projectOpenSaveHooks().checkFile/saveSoundFileProject/saveWaveProjectHeader",
       "InstallFormatsHooks", nullptr,
       [] {
         return projectOpenSaveHooks().checkFile && projectOpenSaveHooks().saveSoundFileProject &&
                projectOpenSaveHooks().saveWaveProjectHeader;
       }},
      {"sampleStoreHooks().buildSubSample/buildSubSubSample", "InstallFormatsHooks", nullptr,
       [] { return sampleStoreHooks().buildSubSample && sampleStoreHooks().buildSubSubSample; }},
      {"overviewWorkerHooks().buildOverview/requestStop", "InstallFormatsHooks", nullptr,
       [] {
         return overviewWorkerHooks().buildOverview != nullptr &&
                overviewWorkerHooks().requestStop != nullptr;
       }},
      {"sampleStoreHooks().releaseFromOverviewWorker (WaitWhileOverviewBusy)",
       "InstallFormatsHooks", nullptr,
       [] { return sampleStoreHooks().releaseFromOverviewWorker != nullptr; }},
      {"SetSoundFileDeletion (DeleteSoundFileAndCompanions)", "InstallFormatsHooks", nullptr,
       [] { return InstalledSoundFileDeletion() != nullptr; }},
      {"RegisterVideoExportFactory(kExportWave, CreateACMExport)", "InstallFormatsHooks", nullptr,
       [] {
         VideoExport2* e = CreateVideoExport(kExportWave);
         delete e;
         return e != nullptr;
       }},
      {"RegisterVideoExportFactory(kExportWindowsMedia, CreateWMVExport)", "InstallFormatsHooks",
       nullptr,
       [] {
         VideoExport2* e = CreateVideoExport(kExportWindowsMedia);
         delete e;
         return e != nullptr;
       }},
      {"RegisterVideoExportFactory(kExportRealAudio, CreateRealExport)", "InstallFormatsHooks",
       nullptr,
       [] {
         VideoExport2* e = CreateVideoExport(kExportRealAudio);
         delete e;
         return e != nullptr;
       }},
      WAITING("SetRealExportDialogHook (CRealExDlg, dialog 399)",
              "the export dialogs (a later GUI issue)"),
      WAITING("SetWmvExportDialogHook (CWMVExDlg, dialog 962)",
              "the export dialogs (a later GUI issue)"),
      WAITING("SetWvxConfigDialogHook (CWVXConfig, dialog 846)",
              "the export dialogs (a later GUI issue)"),
      WAITING("SetWmvCdTextHook (CCDText in mode 1, control 4207 of dialog 962)",
              "the export dialogs (a later GUI issue)"),
      {"RegisterAudioReaderFactory(ReaderClass::Wave, CreateACMReader)", "InstallFormatsHooks",
       nullptr,
       [] {
         AudioReader2* r = CreateWaveReader("probe.wav", 1);
         delete r;
         return r != nullptr;
       }},
      {"RegisterAudioReaderFactory(ReaderClass::VideoAudio, CreateQVVReader)",
       "InstallFormatsHooks", nullptr,
       [] {
         int kind = 0;
         AudioReader2* r = CreateAudioReader("probe.qvv", &kind, 1);
         delete r;
         return r != nullptr && kind == kExportVideoAudio;
       }},
      {"RegisterAudioReaderFactory/RegisterVideoExportFactory (AIFF: CAIFFReader, CAIFFExport)",
       "InstallFormatsHooks", nullptr,
       [] {
         VideoExport2* e = CreateVideoExport(kExportAiff);
         delete e;
         int kind = 0;
         AudioReader2* r = CreateAudioReader("probe.aif", &kind, 1);
         delete r;
         return e != nullptr && r != nullptr;
       }},
      {"RegisterAudioReaderFactory/RegisterVideoExportFactory (FLAC: CFlacReader, CFlacExport)",
       "InstallFormatsHooks", nullptr,
       [] {
         VideoExport2* e = CreateVideoExport(kExportFlac);
         delete e;
         int kind = 0;
         AudioReader2* r = CreateAudioReader("probe.flac", &kind, 0);
         delete r;
         return e != nullptr && r != nullptr;
       }},
      {"RegisterAudioReaderFactory/RegisterVideoExportFactory (Ogg Vorbis: COGGReader, COGGExport)",
       "InstallFormatsHooks", nullptr,
       [] {
         VideoExport2* e = CreateVideoExport(kExportOggVorbis);
         delete e;
         int kind = 0;
         AudioReader2* r = CreateAudioReader("probe.ogg", &kind, 0);
         delete r;
         return e != nullptr && r != nullptr;
       }},
      {"SetOggMetadataReader (ReadOggMetadata)", "InstallFormatsHooks", nullptr,
       [] { return GetOggMetadataReader() != nullptr; }},
      WAITING("SetOggBitrateDialog (CChooseOGGBitrate, 2200)",
              "the export dialogs (a later GUI issue)"),
      WAITING("SetAiffWriterSetupDialog (CAIFFWriterSetup, 652)",
              "the export dialogs (a later GUI issue)"),
      WAITING("SetFlacEncoderDialog (CFlacEncoderDlg, 1436)",
              "the export dialogs (a later GUI issue)"),
      {"RegisterVideoExportFactory(kExportMp3, NewMP3Export)", "InstallFormatsHooks", nullptr,
       [] {
         VideoExport2* e = CreateVideoExport(kExportMp3);
         const bool ok = dynamic_cast<CMP3Export*>(e) != nullptr;
         delete e;
         return ok;
       }},
      {"RegisterAudioReaderFactory(ReaderClass::Mp3, NewMP3Reader)", "InstallFormatsHooks", nullptr,
       [] {
         int kind = -1;
         AudioReader2* r = CreateAudioReader("probe.mp3", &kind, 1);
         const bool ok = dynamic_cast<CMP3Reader*>(r) != nullptr;
         delete r;
         return ok;
       }},
      WAITING("SetFHOptionsDialogHook (the built-in MP3 encoder's options, dialog 774)",
              "the MP3 export's dialogs (GUI)"),
      {"exportDriverHooks().render (BouncingIntern)", "installEngineTierHooks", nullptr,
       [] { return exportDriverHooks().render != nullptr; }},
      {"exportDriverHooks().renderIntoExporter (BounceRangeIntoExporter)",
       "InstallBounceExportHook", nullptr,
       [] { return exportDriverHooks().renderIntoExporter != nullptr; }},
      {"exportDriverHooks().closeMonitoring/reopenMonitoring (the export commands' monitoring)",
       "InstallBounceExportHook", nullptr,
       [] {
         return exportDriverHooks().closeMonitoring != nullptr &&
                exportDriverHooks().reopenMonitoring != nullptr;
       }},
      WAITING("document command 33725 (ExportMegaMix)", "the document's command dispatch (GUI)"),
      WAITING("document commands 33003, 33555, 33269, 33554, 33726, 33559, 39688, 42240, 42583 "
              "(RunExportCommand)",
              "the document's command dispatch (GUI)"),
      WAITING("document commands 32960, 32984, 32914, 34477, 34490 (TrackBounce)",
              "the document's command dispatch (GUI)"),
      WAITING("the freeze commands (FreezeTrackCore, ObjectFreezeEach, ObjectFreezeSpan, "
              "UnfreezeTrack, ObjectUnfreezeSelected, OpenFreezeProject, DeleteFreezeDataCommand)",
              "the document's command dispatch and the track menu (GUI)"),
      WAITING("SetChooseBitrateHook (the bit-rate dialog 509)", "the MP3 export's dialogs (GUI)"),
      WAITING("SetAcmChooserHook (the codec chooser window)",
              "the codec chooser window (a later GUI issue)"),
      WAITING("compressedWaveChoiceHooks().chooseCompressor (DS_ExportCodec, dialog 332)",
              "the export dialogs (a later GUI issue)"),
      WAITING("compressedWaveChoiceHooks().chooseFormat (DSCompProp, dialog 355)",
              "the export dialogs (a later GUI issue)"),
      WAITING("ExportCompressedWave (wave project command 33518)",
              "the document's export commands (issue 86)"),
      {"decoderChunkHooks() (the \"mp3t\" reopen chunk)", "InstallFormatsHooks", nullptr,
       [] { return decoderChunkHooks().reopen && decoderChunkHooks().write; }},
      {"fileImportHooks().loadAudioFile/openFileByType/openProjectFile (LoadAudioFile)",
       "InstallSoundFileLoadingHooks", nullptr,
       [] { return fileImportHooks().loadAudioFile && fileImportHooks().openFileByType; }},
      {"sampleReaderHooks() (samples read through readers)", "InstallFormatsHooks", nullptr,
       [] { return sampleReaderHooks().readBlock && sampleReaderHooks().release; }},
      {"SetObjectReaderUpdate/sampleReaderHooks().releaseObject (UpdateObjectReaders)",
       "InstallFormatsHooks", nullptr,
       [] { return GetObjectReaderUpdate() && sampleReaderHooks().releaseObject; }},
      {"vipPlacementHooks().isPlaying/playPosition/setPlayCursor", "InstallSoundFileLoadingHooks",
       nullptr,
       [] {
         const VipPlacementHooks& h = vipPlacementHooks();
         return h.isPlaying && h.playPosition && h.setPlayCursor;
       }},
      {"vipPlacementHooks().showProjectWindow (ShowProjectWindow)",
       "CCor4App step 17: InstallProjectWindowHooks", nullptr,
       [] { return vipPlacementHooks().showProjectWindow != nullptr; }},
      WAITING("vipPlacementHooks().mapPosByTimeStamp/snapToGrid (MapPosByTimeStampRange, "
              "SnapPositionToGrid)",
              "arranger views (the time-stamp mapping and the musical grid)"),
      WAITING("SetRawImportFormatDialog (CImportFormat), "
              "FileRequesterHook::askWaveFormat (CWaveFormat)",
              "the import dialogs (a later GUI issue)"),
      WAITING("FileRequesterHook::askImportOptions (CFormatImportOptions, dialog 692)",
              "the import dialogs (a later GUI issue)"),
      {"fileImportHooks().stopPlayback/setPlayCursor", "InstallSoundFileLoadingHooks", nullptr,
       [] { return fileImportHooks().stopPlayback && fileImportHooks().setPlayCursor; }},
      WAITING("fileImportHooks().redrawProject", "arranger views (the project redraw)"),

      // The tempo map.
      {"markerServiceHooks() tempo entries", "InstallMidiHooks", nullptr,
       [] { return markerServiceHooks().recalcTempoMap != nullptr; }},
      {"midiFileServices().findLoadedFile/clearRecordRange", "InstallMidiFileHooks", nullptr,
       [] { return midiFileServices().findLoadedFile && midiFileServices().clearRecordRange; }},
      {"setMusicalTimeHook", "InstallMidiHooks", nullptr,
       [] { return musicalTimeHook() != nullptr; }},

      {"midiIoServices() routes, short messages, port order", "InstallMidiIoServices", nullptr,
       [] { return midiIoServices().setMidiRoute && midiIoServices().saveDeviceOrder; }},
      {"midiPlaybackServices() speed, latency, ranges, mute test", "InstallMidiPlaybackServices",
       nullptr,
       [] { return midiPlaybackServices().playSpeed && midiPlaybackServices().objectMuted; }},
      {"midiPlayClock() play window of position releases", "InstallMidiPlaybackServices", nullptr,
       [] { return midiPlayClock().playStart && midiPlayClock().timeOffsetMs; }},
      {"midiBounceServices().playbackRunning (the bounce's guards)", "InstallMidiPlaybackServices",
       nullptr, [] { return midiBounceServices().playbackRunning != nullptr; }},
      {"metronomeServices() play, record and output state", "InstallMidiPlaybackServices", nullptr,
       [] { return metronomeServices().recordingRuns && metronomeServices().audioBlockFrames; }},
      {"metronomeServices().loadWave (the click files)", "InstallFormatsHooks", nullptr,
       [] { return metronomeServices().loadWave != nullptr; }},
      {"SetObjectEffectsRelease (the consolidation's effect reset)", "InstallMidiPlaybackServices",
       nullptr, &ObjectEffectsReleaseInstalled},
      {"deviceSettingsServices() MIDI names and counts", "InstallMidiIoServices", nullptr,
       [] { return deviceSettingsServices().midiOutName && deviceSettingsServices().midiInCount; }},

      // Signal primitives.
      {"dspServices().getPlayOrActiveProject/togglePlayback", "InstallEngineDspHooks", nullptr,
       [] { return dspServices().getPlayOrActiveProject && dspServices().togglePlayback; }},
      {"dspServices().findSampleInfoByFile", "InstallFormatsHooks", nullptr,
       [] { return dspServices().findSampleInfoByFile != nullptr; }},

      // Recording.
      {"settingsHooks().recordFlagsLoaded/recordFormatType*", "InstallRecordHooks", nullptr,
       [] { return settings().recordFlagsLoaded && settings().recordFormatTypeForSave; }},
      {"SetMultiChannelInputHook", "InstallRecordHooks", nullptr, &MultiChannelInputHookInstalled},
      {"SetVirtualInputPairLookup", "InstallRecordHooks", nullptr,
       &VirtualInputPairLookupInstalled},
      {"SetAsioUnitTable", "InstallAsioUnitTable", nullptr,
       [] { return GetAsioUnitTable() != nullptr; }},
      {"SetRecordCacheThreadLink", "InstallRecordCacheOnDiskCache", nullptr,
       [] { return GetRecordCacheThreadLink().wake != nullptr; }},
      {"diskCacheRecordHooks()", "InstallRecordCacheOnDiskCache", nullptr,
       [] { return diskCacheRecordHooks().writeFullest != nullptr; }},
      {"recordThreadHooks().addOverrunMarker", "InstallRecordMarkerHook", nullptr,
       [] { return recordThreadHooks().addOverrunMarker != nullptr; }},
      {"recordThreadHooks().meterInput (MeasureInputLevels)", "InstallInputLevelHooks", nullptr,
       [] { return recordThreadHooks().meterInput != nullptr; }},
      {"SetInputUnitMonitoringOff", "InstallInputLevelHooks", nullptr,
       &InputUnitMonitoringOffInstalled},
      {"meterServices().trackInputLevels (GetTrackInputLevels)", "InstallInputLevelHooks", nullptr,
       [] { return meterServices().trackInputLevels != nullptr; }},
      {"engineServices() recording entries (isVipRecording, getRecordInputDevice, "
       "recordStateWord, recordModeWord)",
       "InstallRecordingEngineServices", nullptr,
       [] {
         const EngineServices& s = engineServices();
         return s.isVipRecording && s.getRecordInputDevice && s.recordStateWord && s.recordModeWord;
       }},

      // Effects, online, project and arrangement model.
      {"settingsHooks().disableAmpSimDefaults/setHumPresetDefaults", "InstallAudioEffectsHooks",
       nullptr, [] { return settings().disableAmpSimDefaults && settings().setHumPresetDefaults; }},
      {"sampleStoreHooks().initProjectEffects/releaseProjectEffects", "InstallAudioEffectsHooks",
       nullptr,
       [] {
         return sampleStoreHooks().initProjectEffects && sampleStoreHooks().releaseProjectEffects;
       }},
      {"sampleStoreHooks().releaseObjectEffects", "InstallAudioEffectsHooks", nullptr,
       [] { return sampleStoreHooks().releaseObjectEffects != nullptr; }},
      WAITING("SetEffectEditorHook (effect editors and the effect rack window)",
              "the effect rack issue (effect algorithms and rack pages)"),
      WAITING("RegisterEffectClass (effect classes in place of their least forms)",
              "the effect algorithm issues (reverb, echo, dynamics, restoration, rack)"),
      WAITING("SetModuleStateHooks (mixer controls and object editor refreshes)",
              "the mixer window issue"),
      {"SetAutomationMenuPresenter (the automation menu's popup menus)",
       "CCor4App::InitInstance: InstallAutomationMenuWindow", nullptr,
       [] { return GetAutomationMenuPresenter() != nullptr; }},
      {"SetComboBoxDialogSend (the denoiser dialog's noise-print combo box)",
       "CCor4App::InitInstance: InstallNoiseReductionHooks", nullptr,
       [] { return GetComboBoxDialogSend() != nullptr; }},
      WAITING("timeStretchDialogHooks() (tempo-change and advanced pitch shifter dialogs)",
              "the time-stretch engine issue (its tempo-change and pitch shifter dialogs)"),
      {"mixerSetupServices().hasMasterSection/insertTracks/outputDeviceCount/inputDeviceCount",
       "InstallMixerSetupServices", nullptr, &MixerSetupServicesInstalled},
      {"mixerSetupServices().isTrackExcluded", "InstallMixerSetupServices", nullptr,
       [] { return mixerSetupServices().isTrackExcluded != nullptr; }},
      WAITING("mixerSetupServices().trackBusFlags/setMaster/setTrackOutput/"
              "setTrackPan/shiftHeld/refresh/storeSetupName and bus insertion",
              "the mixer window issue (mixer setup page and ShowMixerSetupDialog)"),
      {"effectHostServices() transport, sample lookups, header flush, effect sample projects "
       "(open, resample), export bounce, live input",
       "InstallEffectHostServices", nullptr, &EffectHostServicesInstalled},
      WAITING("effectHostServices().mainFrame/sendToMainWindow/desktopWorkArea/effectWindow/"
              "setEditorCaption/showDestructiveEffectOptions (main window and editor frames)",
              "the main frame issue and the effect rack issue (CDspFXWindow)"),
      WAITING("effectHostServices().setStripControl/dynamicsModuleState/surroundSetup/"
              "setMasterControl/currentTrackIndex/isMidiProject",
              "the mixer window issue and the arranger view issue"),
      WAITING("effectHostServices().openAnalyzerWindow", "the visualisation issue"),
      {"SetSideChainMuteHook (SetTrackMute of a side chain's source track)",
       "installEngineTierHooks", nullptr, [] { return GetSideChainMuteHook() != nullptr; }},
      WAITING("automationTargetServices() (sends, plug-in slots, instrument, controller names)",
              "the mixer window and plug-in host issues"),
      {"SetTrackChannelLookup", "InstallMixerModelHooks", nullptr,
       [] { return GetTrackChannelLookup() != nullptr; }},
      {"SetTrackRoutingCopy", "InstallMixerModelHooks", nullptr,
       [] { return GetTrackRoutingCopy() != nullptr; }},
      {"sampleStoreHooks().releaseProjectFromMixer", "InstallMixerModelHooks", nullptr,
       [] { return sampleStoreHooks().releaseProjectFromMixer != nullptr; }},
      {"sampleStoreHooks().releaseTrackFromMixer", "InstallMixerModelHooks", nullptr,
       [] { return sampleStoreHooks().releaseTrackFromMixer != nullptr; }},
      {"undoServices().copyTrackMixer/releaseTrackMixer/selectMasterSection",
       "InstallMixerModelHooks", nullptr,
       [] {
         const UndoServices& u = undoServices();
         return u.copyTrackMixer && u.releaseTrackMixer && u.selectMasterSection;
       }},
      {"sampleStoreHooks().attachProjectToMixer", "InstallMixerModelHooks", nullptr,
       [] { return sampleStoreHooks().attachProjectToMixer != nullptr; }},
      {"SetStripEngineStages", "InstallPlaybackServices: InstallVipRenderer", nullptr,
       &ChannelStripStagesInstalled},
      {"SetTrackPlayResetHook", "InstallPlaybackServices: InstallVipRenderer", nullptr,
       [] { return GetTrackPlayResetHook() != nullptr; }},
      WAITING("SetEffectPlayPluginHooks instrumentMessage (the instruments' play and stop "
              "messages of the play start and stop)",
              "VST plug-in host: software instruments"),
      WAITING("SetEffectPlayPluginHooks stopProjectPlugins (the plug-ins of every track and "
              "object stopped at the play stop)",
              "VST plug-in host"),
      {"settingsHooks().newsFeedItemList", "InstallOnlineHooks", nullptr,
       [] { return settings().newsFeedItemList != nullptr; }},
      {"SetMergeDuplicateMarkerHook", "InstallMarkerHooks", nullptr,
       &MergeDuplicateMarkerHookInstalled},
      {"rangeShortcutHooks().findRangeByName", "InstallRangeLookupHooks", nullptr,
       [] { return rangeShortcutHooks().findRangeByName != nullptr; }},
      {"undoServices()", "InstallArrangerModelServices", nullptr,
       [] { return undoServices().copyTrackObjects != nullptr; }},
      {"projectNotificationHooks()", "InstallProjectNotifications", nullptr,
       [] { return projectNotificationHooks().markerChanged != nullptr; }},
      {"waveProjectServices()", "InstallWaveProjectServices", nullptr,
       [] { return waveProjectServices().splitPlayListEntry != nullptr; }},
      {"sampleStoreHooks().linkedWaveProject/handBackWaveMode", "InstallWaveModeHooks", nullptr,
       [] { return sampleStoreHooks().linkedWaveProject != nullptr; }},
      {"rangeCommandHooks() file and overview entries", "InstallRangeCommandHooks", nullptr,
       [] {
         const RangeCommandHooks& h = rangeCommandHooks();
         return h.buildProjectSubSamples && h.redrawProjectsUsingSample &&
                h.flushWaveProjectHeader && h.freeDiskSpace && h.saveProjectAs;
       }},
      {"projectToolHooks() new project, close, transport, usage events", "InstallProjectToolHooks",
       nullptr,
       [] {
         const ProjectToolHooks& h = projectToolHooks();
         return h.newProject && h.closeAndDeleteTempFiles && h.closeProject && h.stopPlayback &&
                h.isPlaying && h.recordUsageEvent;
       }},
      {"effectProcessingHooks() effect chains, object render, preview playback and project",
       "InstallEffectProcessingHooks", nullptr,
       [] {
         const EffectProcessingHooks& h = effectProcessingHooks();
         return h.createEffectChain && h.renderObjectWithEffects && h.playPreviewSource &&
                h.preparePlayback && h.createPreviewProject && h.findSelectedObject &&
                h.livePreviewState;
       }},
      {"destructiveEffectHooks() input monitoring, the shift of later objects, the reader flag",
       "InstallDestructiveEffectHooks", nullptr,
       [] {
         const DestructiveEffectHooks& h = destructiveEffectHooks();
         return h.monitoringActive && h.closeMonitoring && h.openMonitoring && h.objectsMayShift &&
                h.shiftObjectsAfter && h.readerNotWritable;
       }},
      WAITING("destructiveEffectHooks().effectDialog (the settings dialogs of codes 2, 3, 4, 10, "
              "30, 31, 32, 34, 35, 38, 39 and 69)",
              "the equalizer, dynamics, declipper, reverb, convolution, FFT filter, noise "
              "reduction, dehisser, plug-in, echo and distortion dialogs"),
      WAITING("destructiveEffectHooks().normalizeDialog (RunNormalizeDialog)", "normalize dialog"),
      WAITING("destructiveEffectHooks().timeStretchDialog (code 23)",
              "time-stretch and resampling dialog"),
      WAITING("destructiveEffectHooks().openEffectEditor (OpenEffectEditor of code 200)",
              "effect framework editors"),
      WAITING("destructiveEffectHooks().effectStretchFactor (the object stretch factor of type 25)",
              "time-stretch engine"),
      {"markerServiceHooks().setProjectLengthChecked", "InstallRangeCommandHooks", nullptr,
       [] { return markerServiceHooks().setProjectLengthChecked != nullptr; }},
      {"undoServices().waveUndo", "InstallRangeCommandHooks: InstallWaveUndoHooks", nullptr,
       [] { return undoServices().waveUndo != nullptr; }},
      {"undoServices().discardWaveUndo", "InstallRangeCommandHooks: InstallWaveUndoHooks", nullptr,
       [] { return undoServices().discardWaveUndo != nullptr; }},
      {"sampleStoreHooks().releaseProjectLock", "InstallProjectLockHooks", nullptr,
       [] { return sampleStoreHooks().releaseProjectLock != nullptr; }},
      {"projectFileReadHooks().openSource", "InstallProjectSourceOpener", nullptr,
       [] { return projectFileReadHooks().openSource != nullptr; }},
      {"projectFileReadHooks().currentSyncGroup/applySyncGroup",
       "installEngineTierHooks: CurrentSyncGroup, ApplyProjectSyncSettings", nullptr,
       [] {
         return projectFileReadHooks().currentSyncGroup && projectFileReadHooks().applySyncGroup;
       }},
      {"settingsHooks().isTransportConsoleOpen (the console flag of the saved settings)",
       "CCor4App step 18: InstallDockingWiring (InstallTransportConsoleHooks)", nullptr,
       [] { return settingsHooks().isTransportConsoleOpen != nullptr; }},

      // The project windows of the application object.
      {"sampleStoreHooks().hasProjectWindow/isProjectWindowVisible/closeProjectWindow",
       "CCor4App step 17: InstallProjectWindowHooks", nullptr,
       [] {
         const SampleStoreHooks& h = sampleStoreHooks();
         return h.hasProjectWindow && h.isProjectWindowVisible && h.closeProjectWindow;
       }},
      {"projectOpenSaveHooks().addToRecentFileList/postMainFrameCommand/updateProjectTitle",
       "CCor4App step 17: InstallProjectWindowHooks", nullptr,
       [] {
         const ProjectOpenSaveHooks& h = projectOpenSaveHooks();
         return h.addToRecentFileList && h.postMainFrameCommand && h.updateProjectTitle;
       }},
      {"playbackServices().isProjectNameOpen/closeProjectByName",
       "CCor4App step 17: InstallProjectWindowHooks", nullptr,
       [] {
         return playbackServices().isProjectNameOpen && playbackServices().closeProjectByName;
       }},
      {"followServices() (the project window's view draws and follows the play cursor)",
       "CCor4App step 17: InstallProjectWindowHooks", nullptr,
       [] { return followServices().drawPlayCursor && followServices().visibleArea; }},
      {"SwitchLanguageDllHook (commands 32987 and 32988) and the frame's commands",
       "CCor4App step 31: InstallFrameCommands", nullptr, [] { return g_frameCommandsProbe && g_frameCommandsProbe(); }},
      WAITING("CountVipPluginsHook (ConfirmPrecisionChange, commands 33258 and 33259)",
              "plug-in hosts: the plug-ins of the virtual projects"),
      WAITING("StretchDialogVetoesClose (a project window's SC_CLOSE)",
              "sample-rate conversion and time-stretch dialog"),
      WAITING("SetMixerLayoutName (a new VIP's mixer command 33271 or 42593)",
              "the mixer window issue"),
      WAITING("documentServices().copyRangeToWaveClip (CopyWaveRangeToClip)",
              "edit and undo commands: the wave clipboard copy"),
      WAITING("documentServices() display movers (ZoomDisplay*, ScrollDisplay*), "
              "stopPosition, getPlayPosOrRangeLeft, getEditRangeAlt",
              "arranger views and transport"),
      WAITING("documentServices() range movers (MoveRangeByType/Alt, SetRangeTrackSpan, "
              "MoveCursorScroll*, MoveToMarker*, MoveToObjectEdge*)",
              "arranger range editing"),
      WAITING("documentServices() edit operations (Copy/CutObjectsToClip, CutVipRange, "
              "CutWaveRange, ExtractRange, InsertSilence, PasteClipToVip, InsertClipIntoWave, "
              "DeleteWaveRange, DeleteObjects, DeleteVipTracks, the selection tick stamps, "
              "CheckCdMarkersBeforeDelete, DeleteSelectedAutomationPoints, clip mixing, "
              "StripSilenceFromObjects, OpenCrossfadeEditor, ShowUndoHistory)",
              "arranger and wave edit operations, CD markers, undo history window"),
      WAITING("documentServices() object operations (grouping, colours, name, hotspot, locks, "
              "selection, MakeLoopedObject, HalveSampleCountInObjects)",
              "arranger object editing"),
      {"documentServices().runOfflineProcess (RunOfflineProcess: the destructive effect driver), "
       "documentServices().checkProjectStateForSave (CheckProjectStateForSave: project saving)",
       "CCor4App step 18: InstallDocumentProcessingServices", nullptr,
       [] { return g_documentServicesProbe && g_documentServicesProbe(); }},
      WAITING("documentServices() processing (InvertPhase, "
              "ScaleRangeAmplitude, SilenceRange, ShowFadeDialog, ShowFilterDialog)",
              "offline processing service and its dialogs"),
      WAITING("documentServices() exports and tools (ExportProject, "
              "ExportObjectList, ExportTrackList, IsMetronomeOn, SetMetronome, "
              "UpdateTransportTempoDisplay)",
              "export dialogs, project saving, metronome, transport console"),
      WAITING("projectOpenSaveHooks().commitMixerNameEdit (CommitMixerNameEdit before a save)",
              "the mixer window: its track-name edit"),
      WAITING("RecordingCommandFilter (CCor4Doc::OnCmdMsg while recording)",
              "main frame: the recording filter"),

      // Waiting for their owners.
      WAITING("mainFrameServices().rememberTransportConsolePlacement",
              "the transport console issue"),
      WAITING("mainFrameServices().storeVisuWindowSettings", "the visualisation windows issue"),
      WAITING("mainFrameServices().projectDisplayFlags (RepaintMarkedProjects)",
              "the arrangement view issue (a project window's display flags)"),
      WAITING("SetMonitorProjectSource", "mixer channel model (NewStyleMixer): track description"),
      WAITING("dspServices().drawLevelMeter/drawCentreMeter", "destructive processing dialogs"),
      WAITING("rangeCommandHooks().fadeDialog/filterDialog/removeSilenceDialog/removeDcDialog",
              "destructive processing dialogs (Fade, CFilter, CRemoveSilence, CRemoveDC)"),
      WAITING("rangeCommandHooks().paintProjectTracks/redrawProjectDisplays/"
              "centerDisplayOnPosition",
              "arranger view: track painting and display scrolling"),
      WAITING("rangeCommandHooks().generatorDialog/timeCodeDialog (CGenerator, CGeneratorSMPTE)",
              "destructive processing dialogs"),
      WAITING("effectProcessingHooks().drawRangeOnTracks/bringToTop",
              "arranger view: range drawing and window order"),
      WAITING("effectProcessingHooks().resetFftDisplays", "FFT filter and noise reduction dialogs"),
      WAITING("fftFilterHooks().recomputeFftFilterCurve (RecomputeFftFilterCurve)",
              "the FFT filter and spectral restoration issue (its spectral editor)"),
      WAITING("effectProcessingHooks().releaseBeatMarkers", "tempo detection and beat markers"),
      WAITING("projectToolHooks().findMasterEffect/clearMasterEffectOptions",
              "effect framework: master effect chain"),
      {"projectToolHooks().objectTempoFactor", "InstallObjectTempoPitchServices", nullptr,
       [] { return projectToolHooks().objectTempoFactor != nullptr; }},
      WAITING("projectToolHooks().fxPresetFolder (unset: the user data folder's Presets/)",
              "skinned controls and dialog base: preset folders"),
      WAITING("projectToolHooks().activateProject/updateProjectTitle/resetProjectView/"
              "markCurrentDisplay/currentPosition",
              "arranger views and main frame"),
      WAITING("rangeCommandHooks().reopenSampleFiles",
              "application shell: ReopenProjectSampleFiles"),
      WAITING("settingsHooks() GUI entries (fonts, skins, dialogs)", "GUI library and main frame"),
      WAITING("settingsHooks().setWaveFormatQuery/setDeviceLayerFlag400",
              "wave device layer options"),
      WAITING("RebuildInputDeviceList/RebuildMidiDeviceLists (settings device lists)",
              "recording and MIDI device lists"),
      WAITING("midiDeviceHooks()", "controller panel, keyboard remote and MIDI editor"),
      WAITING("syncHooks() unit starts and device state", "transport synchronisation"),
      WAITING("asioSyncHooks()", "transport synchronisation"),
      WAITING("asioLiveHooks()", "mixer channel model (NewStyleMixer)"),
      WAITING("asioHostHooks()", "driver options dialog"),
      WAITING("asioInstrumentHooks()", "VST instruments"),
      WAITING("SetRecordClockFollower", "recording subsystem (unset: SyncFollowRecordClock)"),
      {"recordEngineHooks().stopRecording (StopRecording)", "InstallRecordStartHooks", nullptr,
       [] { return recordEngineHooks().stopRecording != nullptr; }},
      {"playbackServices().stopRecordingRun (StopRecording when playback stops)",
       "InstallRecordStartHooks", nullptr,
       [] { return playbackServices().stopRecordingRun != nullptr; }},
      {"engineServices().punchRange (GetTrackPunchRange)", "InstallRecordStartHooks", nullptr,
       [] { return engineServices().punchRange != nullptr; }},
      {"engineServices().computeRunRegion (ComputePlayBounds)", "InstallPlayBoundsService", nullptr,
       [] { return engineServices().computeRunRegion == &ComputePlayBounds; }},
      {"recordEngineHooks().updatePunchState (UpdatePunchState)", "InstallRecordStartHooks",
       nullptr, [] { return recordEngineHooks().updatePunchState != nullptr; }},
      {"recordEngineHooks().updateRecordObjects (UpdateRecordObjects)", "InstallRecordStartHooks",
       nullptr, [] { return recordEngineHooks().updateRecordObjects != nullptr; }},
      {"trackArmingHooks().isRecording (a track disarmed while its arrangement records)",
       "InstallRecordStartHooks", nullptr,
       [] { return trackArmingHooks().isRecording != nullptr; }},
      {"liveTakeObjectHooks() (ReplaceLiveTakeObjectId, ForgetLiveTakeObject)",
       "InstallRecordStartHooks", nullptr,
       [] { return liveTakeObjectHooks().forgetLiveTakeObject != nullptr; }},
      {"projectOpenSaveHooks().writeBackVipToWaveFile/offerTrackBounceWriteBack "
       "(RebounceFreezeProject, AskWriteBack)",
       "installEngineTierHooks: InstallFreezeHooks", nullptr,
       [] {
         return projectOpenSaveHooks().writeBackVipToWaveFile &&
                projectOpenSaveHooks().offerTrackBounceWriteBack;
       }},
      {"projectFileReadHooks().freezeStoreSource/restorePendingFreeze/finishFreezeRestores "
       "(RecreateFreezeFile, RestorePendingFreeze, FinishFreezeRestores)",
       "installEngineTierHooks: InstallFreezeHooks", nullptr,
       [] {
         return projectFileReadHooks().freezeStoreSource &&
                projectFileReadHooks().restorePendingFreeze &&
                projectFileReadHooks().finishFreezeRestores;
       }},
      WAITING("SetBounceOptionsDialog (CBouncing; unset: the remembered options as they stand)",
              "track bounce dialog (GUI)"),
      WAITING("recordEngineHooks() dialog/multitrack window (unset: no dialog or window)",
              "record dialog and multitrack record window"),
      {"SetObjectRenderServices trackInputBuffer (FeedLiveInput, LiveInputOfTrack: record-armed "
       "tracks in live input mode play their units' copies)",
       "InstallRecordStartHooks", nullptr, &LiveInputFeedInstalled},
      WAITING("RecordFormatKind and the record encoder's settings from the record dialog's format "
              "choice (unset: takes record as wave)",
              "record dialogs: record format"),
      {"recordStartHooks() MIDI record seams (openMidiRecordInputs PrepareMidiInputs, "
       "beginMidiRecording StartMidiInputs, endMidiRecording StopMidiInputs, "
       "finishMidiRecording, closeMidiRecordInputs CloseMidiInputs, refreshMidiRecordTimer "
       "MidiRecordTimer) and midiRecordServices() (the input devices, ClearRecordRangeOnTracks)",
       "InstallRecordStartHooks: InstallMidiRecordServices", nullptr, &MidiRecordServicesInstalled},
      WAITING("midiRecordServices().deliverInstrumentEvent and the per-block FetchLiveMidiInput "
              "of the playback and ASIO threads (unset: live MIDI input reaches no software "
              "instrument)",
              "VST host: plug-in slot lists"),
      WAITING("midiRecordServices().recordControllerPoint (RecordControllerPoint; unset: drained "
              "MIDI input makes no automation)",
              "object and range editing: automation recorder"),
      WAITING("StartRecordingOnSync from the time-code chase when sync arrives (unset: a start "
              "slaved to external sync waits)",
              "transport synchronisation"),
      WAITING("the record dialog's recording of a wave project on one unit (PrepareRecordTargets "
              "and UpdateAfterRecording without an arrangement; nothing records a wave project "
              "yet)",
              "record dialogs: record and stop commands"),
      WAITING("recordStartHooks().showProjectWindow (ShowRecordProject: the window of a wave "
              "project recorded without an arrangement; unset: none is shown)",
              "main frame: project windows"),
      WAITING("recordStartHooks() keepTakeQuery/noRecordTrackQuery (unset: takes kept; query "
              "324 through the requesters)",
              "record dialogs: keep-take query and record display"),
      {"recordStartHooks() startPlayback/stopPlayback/playbackRunning/playPosition (PreLoadPlay, "
       "StartPlayback, StopPlayback)",
       "InstallRecordStartHooks", nullptr,
       [] {
         const RecordStartHooks& h = recordStartHooks();
         return h.startPlayback && h.stopPlayback && h.playbackRunning && h.playPosition;
       }},
      WAITING("StartRecording and ToggleVipRecording from the record command, the play command "
              "and the space bar in VIP record mode and the punch toggle (no command reaches a "
              "recording yet)",
              "main frame: commands and keys"),
      WAITING("SetMultitrackRecordModeQuery (unset: single recordings through the record cache)",
              "recording subsystem: multitrack record mode"),
      WAITING("monitoringHooks().dispatchOneMessage (unset: the waits pump nothing)",
              "main frame: message pump"),
      WAITING("midiEditorHooks()", "MIDI editor windows"),
      WAITING("midiInputEditorHook() (MIDI input to the editor, message 1173)",
              "MIDI editor windows"),
      WAITING("midiIoServices().monitoringApplies/updateMonitoringMatrix",
              "mixer channel model (NewStyleMixer): input monitoring"),
      WAITING("midiIoServices().flashActivityLed", "transport toolbars"),
      WAITING("midiIoServices().findProjectInstrument/trackInstrument", "VST plug-in host"),
      {"midiPlaybackServices().punchMarkers/recordOptions (GetPunchMarkerPositions, the punch "
       "by markers)",
       "InstallRecordStartHooks", nullptr,
       [] {
         return midiPlaybackServices().punchMarkers != nullptr &&
                midiPlaybackServices().recordOptions != nullptr;
       }},
      WAITING("BounceContext instrumentSink/queueMidiBlock (VSTPlugin::QueueMidiBlock)",
              "VST plug-in host: software instruments"),
      WAITING("SetInstrumentPresenceProbe (unset: a masked channel copy finds no instrument and "
              "keeps the destination's)",
              "VST plug-in host: software instruments"),
      {"metronomeServices().recordInputPosition/setRecordStartPositions (the record input's "
       "position, the punch range)",
       "InstallRecordStartHooks", nullptr,
       [] {
         return metronomeServices().recordInputPosition != nullptr &&
                metronomeServices().setRecordStartPositions != nullptr;
       }},
      WAITING("SetAudioClickEnabled and the metronome settings page",
              "transport toolbars and the metronome settings page"),
      WAITING("midiBounceServices().redrawArrangement/openInMidiEditor/tellMidiEditor and the "
              "MIDI Bounce, merge and consolidate commands of the menus",
              "arranger window and MIDI editor windows"),
      WAITING("MidiPlayUnit meter/meterOwner (the output unit's MIDI level meter)",
              "main frame heartbeat: play cursor and monitoring meters"),
      WAITING("midiFileServices().askImport (unset: one object)", "MIDI import and export dialogs"),
      WAITING("midiFileServices().newProject (unset: GlobalNewProjekt)",
              "application object: the new-project command"),
      WAITING("midiFileServices().isVipInCdMode", "CD import, mastering and burning"),
      WAITING("midiFileServices().activateProject", "main frame"),
      WAITING("setFileRequesterHook", "common file dialogs of the GUI library"),
      WAITING("SetEffectEditorHooks/SetEffectTraceHook", "effect editor windows"),
      {"SetTemplateProjectLookup (the cached template project)", "InstallTemplateProjectLookup",
       nullptr, [] { return GetTemplateProjectLookup() != nullptr; }},
      WAITING("SetEffectTargetHooks", "effect rack and mixer"),
      WAITING("SetEffectCurveServices", "effect automation curves of the arranger"),
      {"SetSideChainRenderHook", "InstallSideChainRenderer", nullptr, &SideChainRendererInstalled},
      {"undoServices().cloneSideChains/freeSideChains", "InstallSideChainUndoServices", nullptr,
       &SideChainUndoServicesInstalled},
      {"SetObjectStretchServices: the object tempo/pitch getters and setters",
       "InstallObjectTempoPitchServices", nullptr, &ObjectTempoPitchServicesInstalled},
      WAITING("SetFillContextServices/SetStretchFeedServices and the object stretch services' "
              "transport, stretch engine, redraw and tooltip entries",
              "object time stretching"),
      WAITING("SetObjectRenderServices computeTrackObjectOverlaps/objectEdgeDragActive (the "
              "record start installs only the track input)",
              "object render services of the arranger"),
      WAITING("FlushWaveProjectHeaderHook", "wave project header writer"),
      WAITING("sampleStoreHooks() playback, mixer and peak entries", "main frame and transport"),
      WAITING("sampleStoreHooks().resetUnits/setUpMultiChannelMme/startDiskCache/startPlayback/"
              "stopEngineThreads",
              "engine start of StartupDefaults (unit reset and engine threads)"),
      WAITING("markerEntryHooks().playingPosition", "transport"),
      {"fileNameWindowHooks() (but setComboDropWidth)/fillRectHooks()",
       "CCor4App step 18: InstallCoreWindowHooks", nullptr,
       [] { return fileNameWindowHooks().clientWidth && fillRectHooks().fillSolid; }},
      WAITING("fileNameWindowHooks().setComboDropWidth",
              "the window layer's combo box (drop-down width)"),
      WAITING("lockOptionsHooks()/objectEditHooks()/objectDialogHooks()/timeFieldHooks()",
              "arranger windows"),
      WAITING("rubberCurveHooks()", "arranger curve editing"),
      {"projectOpenSaveHooks().loadCancelled (IsPleaseWaitCancelled)",
       "CCor4App step 18: InstallWaitBoxHooks", nullptr,
       [] { return projectOpenSaveHooks().loadCancelled != nullptr; }},
      WAITING("projectFileWriteHooks()/projectSetupHooks()/projectOpenSaveHooks() (but "
              "loadCancelled)",
              "document and project dialogs"),
      WAITING("markerServiceHooks()/markerManagerHooks()", "marker manager window"),
      WAITING("overviewWorkerHooks()/diskCacheHooks()", "main frame refresh"),
      WAITING("sampleLookupHooks().paintProjectTracks", "arranger views"),
      WAITING("sampleLookupHooks().mixerProject", "main frame"),
      WAITING("sampleLookupHooks().resetProjectView", "arranger views"),
      {"sampleLookupHooks().openFileByType (FindSampleInfoByFile option 4)",
       "InstallSoundFileLoadingHooks", nullptr,
       [] { return sampleLookupHooks().openFileByType != nullptr; }},
      WAITING("waveWritingHooks().announceSavedProjectFile", "transport: AnnounceSavedProjectFile"),
      WAITING("plat::setInstalledDriversSource", "driver list (unset: the audio backends)"),
      WAITING("masterRecordingServices().writeTrackFrames (the master recording's track write; "
              "unset: a drained batch is not written)",
              "recording subsystem: master recording into a project"),
      WAITING("MainMasterRecordingQueue().Push from the buffer-switch and playback paths (the "
              "master section's record bit and target)",
              "mixer master section: master recording"),
      WAITING("MainTimecodeRing().Push from the MIDI timecode input", "transport: MIDI timecode input"),
  });
  return table;
}
