// What the effect host (CAudioHost) and the project access (CProjectAccess)
// need of the tiers above the effects: the transport, the main window and
// the editor frames, the mixer's strips and surround set-up, the sample
// lookups of the file layer, the arrangement's object lookups and the
// application's new-project command.
//
// The program's start-up installs what exists (app/EffectHostWiring.cpp);
// an unset entry answers as a program without that part: nothing plays or
// stops, there is no main window (messages answer 0, no editor frame is
// made), no mixer strip or surround set-up is known, lookups find nothing.
// Main thread only, like the host operations that call them.
#pragma once

#include <cstdint>

class IAudioEffect;
struct EffectWorkArea;
struct NewProjektParams;
struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;
struct SurroundSetupRecord;

struct EffectHostServices {
  // Transport (engine): MySpace(project, 0), StopPlayback, TogglePlayback,
  // StopAudioOutUnits, the range start (GetPlayCursor), the played or
  // active project, live input monitoring (GetLiveInputMode), the play
  // position or range left, whether playback runs.
  int (*spacePlayStop)(ProjektInfo* project) = nullptr;
  void (*stopPlayback)(unsigned flags) = nullptr;
  void (*togglePlayback)(ProjektInfo* project, int a, int b) = nullptr;
  int (*stopAudioOutUnits)(unsigned flags) = nullptr;
  int64_t (*playCursor)(ProjektInfo* project) = nullptr;
  ProjektInfo* (*playOrActiveProject)() = nullptr;
  int (*liveInputMode)(ProjektInfo* project) = nullptr;
  int64_t (*playPosOrRangeLeft)(ProjektInfo* project) = nullptr;
  bool (*isPlaying)() = nullptr;
  // The project being played (null when none) and making another one the
  // played project.
  ProjektInfo* (*playedProject)() = nullptr;
  void (*setPlayedProject)(ProjektInfo* project) = nullptr;

  // The main window and editor frames (program GUI).
  void* (*mainFrame)() = nullptr;
  intptr_t (*sendToMainWindow)(unsigned message, uintptr_t wParam, intptr_t lParam) = nullptr;
  bool (*desktopWorkArea)(EffectWorkArea* area) = nullptr;
  void* (*effectWindow)(int operation, void* window, void* rectOrValue, int reserved,
                        uint8_t flag) = nullptr;
  void (*setEditorCaption)(void* window, int ownerKind, int ownerIndex,
                           IAudioEffect* effect) = nullptr;
  // Runs the destructive effects' options dialog; true with the option
  // word when confirmed.
  bool (*showDestructiveEffectOptions)(int* options) = nullptr;
  // The analyzer window of the visualisation for a parent; 0 when none.
  void* (*openAnalyzerWindow)(void* parent) = nullptr;

  // Mixer strips and the surround set-up (the mixer).
  void (*setStripControl)(ProjektInfo* project, SampleInfo* track, int control,
                          int value) = nullptr;
  int (*dynamicsModuleState)(IAudioEffect* effect, int value, int mode) = nullptr;
  SurroundSetupRecord* (*surroundSetup)(ProjektInfo* project) = nullptr;
  // Sets the mixer's master control 214.
  void (*setMasterControl)(int control, double value) = nullptr;

  // Project documents (program GUI and file layer).
  void (*redrawProject)(ProjektInfo* project) = nullptr;
  int (*flushWaveProjectHeader)(ProjektInfo* project) = nullptr;
  ProjektInfo* (*findSampleInfoByFile)(const char* name, int searchFlags, unsigned flags,
                                       const char* path) = nullptr;
  ProjektInfo* (*createNoiseSampleProject)(ProjektInfo* source, int kind,
                                           unsigned flags) = nullptr;
  ProjektInfo* (*findExternalNoiseSample)() = nullptr;
  int (*deleteSoundFile)(const char* path, int flag) = nullptr;
  int (*closeTemporaryProject)(ProjektInfo* project) = nullptr;
  int (*projectUsesSample)(ProjektInfo* project, ProjektInfo* sample) = nullptr;
  bool (*isMidiProject)(ProjektInfo* project) = nullptr;
  int (*currentTrackIndex)(ProjektInfo* project) = nullptr;
  // Opens an audio file an effect uses (impulse response, noise sample).
  ProjektInfo* (*openEffectSampleProject)(const char* path, ProjektInfo* project, int word,
                                          int sampleRate, unsigned flags) = nullptr;
  // The project's copy resampled to a rate.
  ProjektInfo* (*resampleEffectSampleProject)(ProjektInfo* project, int rate, int closeSource,
                                              int markUsage) = nullptr;

  // The side-chain recording: the export bounce of the arrangement into a
  // file (BounceForExport with the mode flags; null when it failed), and
  // the live input monitoring of a track (whether it is active for the
  // project and the track, switching it, whether the track monitors its
  // input).
  ProjektInfo* (*bounceForExport)(ProjektInfo* project, const char* target,
                                  unsigned modeFlags) = nullptr;
  bool (*liveInputActive)(ProjektInfo* project, SampleInfo* track) = nullptr;
  void (*setLiveInputMonitoring)(int on) = nullptr;
  bool (*trackMonitorsInput)(ProjektInfo* project, SampleInfo* track) = nullptr;
};

EffectHostServices& effectHostServices();
