// What the audio engine needs of subsystems above it or beside it: the
// arrangement renderer, recording and mixdown, transport and scrubbing, the
// plug-in latency, the arranger's range and display calls, the mixer's
// meters, the visualisation and the peak history.
//
// Those subsystems install their entries at start-up; tests install
// scripted ones. An unset entry answers as a program without that
// subsystem: no virtual-project renderer (a VIP render fails), no
// recording, no scrubbing, no live input, no plug-in latency, no views. The
// range record of the project is still kept (cursor moves write it), and
// the play project is the one set with SetPlayProject while playback runs
// or starts (else the active project).
//
// Each entry states its threads; the render-path entries (marked "render
// thread") are called on the playback, ASIO or bounce thread and must
// neither block nor allocate.
#pragma once

#include <cstdint>

struct PlayUnit;
struct ProjektInfo;
struct RangeInfo;
struct SampleInfo;

struct EngineServices {
  // Render thread. Renders one buffer of a virtual project; 1 or 0.
  int (*renderVipBuffer)(PlayUnit* unit, int meterSlot, int reserved, int floatOutput) = nullptr;
  // Render thread. Starts buffer `slot` in the visualisation's timing.
  void (*resetVisualisationQueue)(int slot) = nullptr;
  // Render thread. Adds a master peak pair (16-bit scale) to the history.
  void (*addPeakPosition)(PlayUnit* unit, int left, int right, int64_t time) = nullptr;
  // Render thread. Clears the played channels' per-buffer peaks of a slot.
  void (*resetBufferPeaks)(PlayUnit* unit, int meterSlot) = nullptr;

  // Any thread. The project played while output runs, else the active one.
  ProjektInfo* (*getPlayOrActiveProject)() = nullptr;
  // Any thread. 0, 1 or 2; a null project asks whether any project is in it.
  int (*getLiveInputMode)(ProjektInfo* project, void* reserved, int flags) = nullptr;
  // Any thread. Scrubbing: whether it runs, the scrubbed track (negative:
  // all), the buffer switch's scrub position (negative: none).
  int (*isScrubbing)() = nullptr;
  int (*scrubTrackIndex)() = nullptr;
  int64_t (*scrubPosition)() = nullptr;
  // Any thread. The project's plug-in latency in frames.
  int (*pluginLatency)(ProjektInfo* project) = nullptr;

  // Recording state. Any thread.
  int (*isVipRecording)(ProjektInfo* project) = nullptr;
  int (*getRecordInputDevice)(ProjektInfo* project) = nullptr;  // negative: none
  int (*isQuickPunchMonitoringOff)() = nullptr;                 // 1 unless the quick mode is on
  uint32_t (*recordStateWord)() = nullptr;
  uint32_t (*transportStateWord)() = nullptr;
  uint32_t (*recordModeWord)() = nullptr;  // the record settings' mode word
  // The punch range of a record-armed track; 1 when there is one.
  int (*punchRange)(ProjektInfo* project, SampleInfo* track, int64_t* punchIn,
                    int64_t* punchOut) = nullptr;
  // The play region of a play request from the range (default: the range).
  void (*computeRunRegion)(ProjektInfo* project, int64_t rangeLeft, int64_t rangeRight,
                           unsigned flags, int64_t* start, int64_t* end, int playMode) = nullptr;

  // Main thread. The arranger's range edits and views.
  RangeInfo* (*getEditRange)(ProjektInfo* project, int flags) = nullptr;
  void (*endRangeEdit)(ProjektInfo* project, int flags) = nullptr;
  // Default: writes the project's range, clamped to [0, length].
  void (*setRangeClamped)(ProjektInfo* project, int64_t left, int64_t right) = nullptr;
  void (*drawRangeOnTracks)(ProjektInfo* project, RangeInfo* range, int mode) = nullptr;
  void (*showRangeStatusText)(ProjektInfo* project, int flag) = nullptr;
  void (*redrawProjectDisplays)(ProjektInfo* project) = nullptr;
  void (*centerDisplayOnPosition)(ProjektInfo* project, int track, int64_t position) = nullptr;
  // The view option word (bit 2 follows the cursor).
  uint32_t (*getViewOptions)() = nullptr;
  void (*setViewOptions)(uint32_t options) = nullptr;
  // Default: the position notification of core/ProjectNotifications.h, 1.
  int (*movePositionDisplays)(ProjektInfo* project, int64_t position, int option) = nullptr;

  // Main thread. Playback control (default: nothing plays, a start answers 0).
  void (*resetAllAudioOutUnits)(ProjektInfo* project) = nullptr;
  void (*stopPlayback)(unsigned flags) = nullptr;
  int (*startProjectPlayback)(ProjektInfo* project, unsigned flags) = nullptr;

  // Any thread. The mixer's strips and meter displays.
  int (*perBufferMetering)(ProjektInfo* project) = nullptr;
  int (*trackMeterSubscribed)(SampleInfo* track) = nullptr;
  int (*isTrackStripShown)(ProjektInfo* project, SampleInfo* track) = nullptr;
  int (*findTrackMeterDisplay)(ProjektInfo* project, int channelIndex) = nullptr;
  int (*mixerHasStrips)() = nullptr;
};

// The installed entries (a plain record; set them before audio runs).
EngineServices& engineServices();

// The entries with their defaults, for the engine's own callers.
int RenderVipBuffer(PlayUnit* unit, int meterSlot, int reserved, int floatOutput);
ProjektInfo* GetPlayOrActiveProject();
int GetLiveInputMode(ProjektInfo* project, void* reserved, int flags);
int IsScrubbing();
int GetScrubTrackIndex();
int64_t GetScrubPosition();
int GetProjectPluginLatency(ProjektInfo* project);
int IsVipRecording(ProjektInfo* project);
RangeInfo* GetEditRange(ProjektInfo* project, int flags);
void SetRangeClamped(ProjektInfo* project, int64_t left, int64_t right);
