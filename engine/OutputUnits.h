// The life of the output units: open (for a project, a preview source, a
// sample file), preload, start, stop, reset and close, and the table-wide
// operations on all units.
//
// Main thread: every operation here. Opens allocate the ring of device
// buffers, the headers and their buffer records; the playback thread
// (engine/PlaybackThread.h) refills started units; stop, reset and the
// table tests wait for the playback thread's idle event (1000 or 2000 ms)
// except on the playback thread itself.
//
// States: 0 closed, 256 opened, 512 preloaded, 768 started, 1024 stopped,
// 1280 reset. The engine-wide words below are shared with the playback
// thread, hence atomics.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/PlayUnit.h"

struct SampleInfo;

constexpr int kUnitClosed = 0;
constexpr int kUnitOpened = 256;
constexpr int kUnitPreloaded = 512;
constexpr int kUnitStarted = 768;
constexpr int kUnitStopped = 1024;
constexpr int kUnitReset = 1280;

extern std::atomic<int> StopInProgress;
extern std::atomic<int> MultiUnitMode;
extern std::atomic<int> UnitsClosed;
// 0 idle; 1 the next play toggle stops; 2 the next toggle only clears it.
extern std::atomic<int> PlayToggleState;
// The stop request polled by the playback thread and the bounce and record loops.
extern std::atomic<int> PlaybackAbort;
extern std::atomic<int> PreviewWithoutCursor;

// What the units need of higher tiers; unset entries answer as a program
// without them (one output, no status bar, no mix recording).
struct PlaybackServices {
  // Main thread. Shows a status text in a pane of the main frame.
  void (*statusText)(const char* text, int pane, uint32_t kind) = nullptr;
  // The output device of a track (default 0) and the number of outputs a
  // project plays to (default 1).
  int (*trackOutputDevice)(SampleInfo* track) = nullptr;
  int (*projectOutputCount)(ProjektInfo* project) = nullptr;
  // Mix recording of a virtual project's output: whether the master asks
  // for it, whether a project of that file name is open, and the close of
  // such a project through the normal close with its save question (true
  // when it is closed).
  int (*masterRecordsOutput)(ProjektInfo* project, PlayUnit* unit) = nullptr;
  int (*isProjectNameOpen)(const char* name) = nullptr;
  int (*closeProjectByName)(const char* name) = nullptr;
  // Creates the mix-record wave project; null when none was created.
  ProjektInfo* (*newMixRecordProject)(ProjektInfo* played, const char* name) = nullptr;
  // Main thread. The record stop StopPlayback calls for a recording that
  // plays along with a virtual project in a record mode (unset: the stop
  // only clears the recording word).
  void (*stopRecordingRun)(ProjektInfo* project, int flags) = nullptr;
};
PlaybackServices& playbackServices();

// Shows a status text: directly on the main thread, posted from others.
void ShowEngineStatusText(const char* text, int pane, uint32_t kind);

// Gives every unit its table index and registers the table with the
// pointer checks of core/ProjectLifecycle.h. StartupDefaults' part for the units.
void NumberOutputUnits();

int OpenProjectOutUnit(PlayUnit* unit, ProjektInfo* project, int device, void* notifyWindow,
                       unsigned requestFlags);
int OpenAudioOutUnit(PlayUnit* unit, int device, void* notifyWindow, int channels, int bufferCount,
                     int framesPerBuffer, int rate, int playMode, ProjektInfo* project);
// The unit owns `file` from here on (also on failure).
int OpenFileOutUnit(PlayUnit* unit, int device, void* notifyWindow, int channels, int bufferCount,
                    int framesPerBuffer, int rate, int playMode, ProjektInfo* project, int bits,
                    std::FILE* file, int bytes);
int OpenUnitDevice(PlayUnit* unit);
int AllocUnitBuffers(PlayUnit* unit);
int PreloadAudioOutUnit(PlayUnit* unit, int start, unsigned requestFlags);
int StartAOU(PlayUnit* unit);
void StopAudioOutUnit(PlayUnit* unit);
void ResetAudioOutUnit(PlayUnit* unit);
int CloseAudioOutUnit(PlayUnit* unit);
int CloseAllAudioOutUnits();
void ResetAllAudioOutUnits(ProjektInfo* project);
void StopProjectOutUnits(ProjektInfo* project);

PlayUnit* GetMainAudioOutUnit(ProjektInfo* project, int* index = nullptr);
PlayUnit* GetTrackOutUnit(ProjektInfo* project, SampleInfo* track);
int IsTrackOnUnit(ProjektInfo* project, SampleInfo* track, int device);
int IsUnitUsedByProject(ProjektInfo* project, int device, int byState);
int AllUnitsFinished(ProjektInfo* project);
int AreOutUnitsIdle();
int AnyOutUnitOpen();
int OutUnitsHaveOpenIdleDevice();
int GetTrackOutputDevice(SampleInfo* track);
PlayUnit* FindPlayingUnitOfBus(int bus);
int IsBusPlaying(int bus);
// The project plays to one output.
bool ProjectPlaysToOneOutput(ProjektInfo* project);

// The frames per buffer a project open chooses ("StudioBuffer",
// "TestBuffer", "RamBuffer" with the 192 kHz rule).
int UnitFramesForProject(ProjektInfo* project);
// "BufferNumber", at least 1 and at most 10.
int ConfiguredBufferCount();

// The file name of a mix recording: `base` without its extension (and two
// final digits), then "%02d.HDP" with the first number 0..99 whose name is
// not open. False when all hundred are taken.
bool ChooseMixRecordName(const char* base, char* out, int size);
