// What the sample store and the project lifecycle need of other subsystems:
// the audio engine (device counts, output and input units, the disk-cache and
// playback threads), the mixer, the plug-in hosts, the codecs and overview
// workers, the project file writer and the application shell's path table
// and project windows.
//
// Each owner installs its functions at start-up; tests install their own.
// An unset function does nothing and answers as a program without that
// subsystem would: no devices, nothing playing, no window, no overview
// computed (the project keeps its overview-pending mark), no threads to
// start. No default claims to have done work it did not do.
// Main thread unless a function says otherwise.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;
struct NewProjektParams;
struct PlayListEntry;

struct SampleStoreHooks {
  // The audio engine.
  int (*waveInCount)() = nullptr;
  int (*waveOutCount)() = nullptr;
  void (*resetUnits)() = nullptr;  // output unit routing to -1, input units reset
  // Multichannel MME output and input devices, with the Flags4 word of the
  // main settings file as it stands before loading (default 0x40000).
  void (*setUpMultiChannelMme)(int32_t flags4) = nullptr;
  bool (*startDiskCache)(uint64_t physicalBytes) = nullptr;
  bool (*startPlayback)() = nullptr;
  void (*stopEngineThreads)() = nullptr;
  bool (*isPlaying)() = nullptr;
  void (*stopPlayback)(int flags) = nullptr;
  ProjektInfo* (*playProject)() = nullptr;
  // A project is being deleted: the engine (its disk cache) forgets it.
  void (*clearPlayProject)(ProjektInfo*) = nullptr;
  // A project is being deleted: the background overview build lets go of
  // it, waiting while it is building one of its samples.
  void (*releaseFromOverviewWorker)(ProjektInfo*) = nullptr;
  bool (*isRecording)() = nullptr;
  // The shell's path table: the folder of an id into out; false when unknown.
  bool (*pathById)(int id, char* out, int size) = nullptr;
  // Object and range editing: the disk-space check of a new disk wave project
  // (0 stop, 1 enough, 2 not enough room). Unset: the free space of the
  // folder's file system is compared with the project's bytes.
  int (*checkDiskSpaceForWave)(const NewProjektParams*) = nullptr;
  // The mixer and surround panner.
  void (*attachProjectToMixer)(ProjektInfo*, int mode) = nullptr;
  void (*releaseProjectFromMixer)(ProjektInfo*) = nullptr;
  // A track record is freed (FreeSampleRecord): its channel record goes
  // with it, so that no later record at the same address finds it.
  void (*releaseTrackFromMixer)(SampleInfo*) = nullptr;
  // The plug-in hosts: remove every slot of the project with release flags.
  void (*removeProjectPlugins)(ProjektInfo*, unsigned flags) = nullptr;
  // The MIDI engine: per-project state.
  void (*initProjectMidi)(ProjektInfo*) = nullptr;
  void (*freeProjectMidi)(ProjektInfo*) = nullptr;
  // The effect framework: a new virtual project's master effect chain.
  void (*initProjectEffects)(ProjektInfo*) = nullptr;
  // ... and the release of every effect chain of a project being deleted.
  void (*releaseProjectEffects)(ProjektInfo*) = nullptr;
  // ... and of an object whose last reference goes (FreePlayListEntry): its
  // effect chains and its equalizer, dynamics and echo records.
  void (*releaseObjectEffects)(PlayListEntry*) = nullptr;
  // Codecs and overviews: level 1 from the audio (1 when computed), level 2
  // from level 1, the background worker, the clipboard test.
  int (*buildSubSample)(SampleInfo*) = nullptr;
  void (*buildSubSubSample)(SampleInfo*) = nullptr;
  void (*queuePeakComputation)(ProjektInfo*, SampleInfo*) = nullptr;
  bool (*isClipboardProject)(ProjektInfo*) = nullptr;
  // The project file writer (header file of a new disk project).
  int (*saveProject)(ProjektInfo*) = nullptr;
  // The shell: does the project have a window; close it (the window's answer).
  bool (*hasProjectWindow)(ProjektInfo*) = nullptr;
  // Whether the project's window is shown (unset: every window counts as
  // shown, so no project with a window is closed behind the user's back).
  bool (*isProjectWindowVisible)(ProjektInfo*) = nullptr;
  int (*closeProjectWindow)(ProjektInfo*) = nullptr;
  // The project file code: drops the project's lock (its lock file).
  void (*releaseProjectLock)(ProjektInfo*) = nullptr;
  // Broadcast of project events (2: closing).
  void (*broadcastProjectEvent)(ProjektInfo*, int event) = nullptr;
  // The audio engine's disk cache: give back the sample's cache entries and
  // close the cache's handles on its file and split parts; the part count.
  // Called before split parts close and before a sample record is freed.
  // Unset: the cache holds nothing of the sample.
  int (*releaseSampleFromDiskCache)(SampleInfo*) = nullptr;
  // Wave mode: the wave project linked to a VIP in wave mode while it is
  // loaded (unset or null: nothing linked); the hand-back of the VIP's
  // markers, ranges and tags to it with the removal of the VIP's objects;
  // the release of the link when either side is deleted.
  ProjektInfo* (*linkedWaveProject)(ProjektInfo* vip) = nullptr;
  void (*handBackWaveMode)(ProjektInfo* vip) = nullptr;
  void (*releaseLinkedWaveProject)(ProjektInfo* project) = nullptr;
  // Recording: the name of an audio input device for effect file stamps
  // (unset: no name).
  void (*recordInputName)(int input, char* out, int size) = nullptr;
  // The arranger: its default colours and drawing callbacks at start-up.
  void (*setArrangerDefaults)() = nullptr;
};

SampleStoreHooks& sampleStoreHooks();
