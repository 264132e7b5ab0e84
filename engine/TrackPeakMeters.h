// The segment level meters of the tracks of a virtual project: the layout
// of a meter's 48 segments and their dB thresholds, peaks with hold and a
// timed decay, the three time-stamped meter queues the renderers fill, and
// their drain on the main frame's heartbeat.
//
// Renderers (playback, ASIO thread) only push queue entries
// (PushMeterQueueEntry, under the queue's list lock, bounded, no
// allocation); everything else runs on the main thread. Drawing, the
// mixer's strips and the control surface are the GUI tier's: it installs
// MeterServices; without them levels are kept and nothing is drawn.
#pragma once

#include <cstdint>

struct ProjektInfo;

constexpr int kMeterSegments = 48;
constexpr uint32_t kMeterVisible = 0x2;
constexpr uint32_t kMeterClipped = 0x20;
constexpr uint32_t kMeterNewPeak = 0x40;

struct MeterSegment {
  int32_t left, top, right, bottom;
  uint32_t lit, unlit;  // colour values 0x00BBGGRR
  int32_t drawn;        // 4 lit, 8 unlit
  int32_t threshold;
};

struct TrackMeter {
  MeterSegment segments[kMeterSegments];
  int32_t segmentCount;
  int32_t x, width, y, height;
  uint32_t flags;
  int32_t peakHold;
  int32_t level;
  int32_t peakTime;
  double decay;
  int32_t maximum;
  int32_t drawThroughMixer;
};

struct MeterServices {
  // The project's display flags (0x40 and 0x200: track meters shown, 0x80
  // segments from the right). Default 0x240.
  uint32_t (*displayFlags)(ProjektInfo* project) = nullptr;
  // The four meters of a track (left, right output; left, right input).
  TrackMeter* (*trackMeters)(ProjektInfo* project, int track) = nullptr;
  int (*trackIsStereo)(ProjektInfo* project, int track) = nullptr;
  int (*trackIsRightChannel)(ProjektInfo* project, int track) = nullptr;
  // The visible track range [first, end) of the project window.
  void (*visibleTracks)(ProjektInfo* project, int* first, int* end) = nullptr;
  int (*controlSurfaceChannel)(ProjektInfo* project, int track) = nullptr;  // -1 none
  void (*sendControlSurface)(int code, int value, int kind, int channel) = nullptr;
  void (*mixerLevels)(ProjektInfo* project, int track, int left, int right, int time) = nullptr;
  void (*fillSegment)(ProjektInfo* project, const MeterSegment& segment, uint32_t colour) = nullptr;
  void (*resetMixerMeters)(ProjektInfo* project) = nullptr;
  // Track flags: 0x100 record-armed, 0x10000000 input shown.
  uint32_t (*trackFlags)(ProjektInfo* project, int track) = nullptr;
  // The project's option to show input by track flag 0x10000000.
  int (*inputDisplayOption)(ProjektInfo* project) = nullptr;
  int (*trackInputMonitoring)(ProjektInfo* project, int track) = nullptr;
  // The input levels per channel of the track's engine record.
  void (*trackInputLevels)(ProjektInfo* project, int track, int* left, int* right) = nullptr;
  int (*trackIsEightBitKind)(ProjektInfo* project, int track) = nullptr;
  int (*currentTrack)(ProjektInfo* project) = nullptr;  // -1 none
  void (*drawMixerMeters)(ProjektInfo* project) = nullptr;
  // The mixer's input display of a track; its result is UpdateInputMeters'.
  int (*mixerInputDisplay)(ProjektInfo* project, int track) = nullptr;
};
MeterServices& meterServices();

void LayoutTrackMeter(ProjektInfo* project, TrackMeter* meter, int x, int y, int width, int height,
                      unsigned flags);
void PushMeterPeak(TrackMeter* meter, int value, int time);
int DecayMeter(TrackMeter* meter, int value, int now);
void ResetTrackMeter(TrackMeter* meter, ProjektInfo* project, int resetPeak);
void DrawTrackMeter(TrackMeter* meter, ProjektInfo* project, void* dc);
void ResetLevelMeters(ProjektInfo* project, int resetPeaks, int bufferFrames,
                      int visualisationOnly);
void SetTrackMeterLevels(ProjektInfo* project, int track, int left, int right, int time,
                         unsigned flags);
void DrawProjectMeters(ProjektInfo* project, int noDraw, int time, unsigned flags);
// Decays the output and input meters of every track that shows input with
// its input level; 0, or the mixer's result when the current track shows input.
int UpdateInputMeters(ProjektInfo* project, int allArmed);
int DrainMeterQueues(ProjektInfo* project, int now, int64_t position);

// Meter queues 0..2 (list locks 7..9). A stamp of kMeterDueAtOnce is due at
// once. Render thread; false when the queue is full.
constexpr int64_t kMeterDueAtOnce = -1000000;
constexpr int64_t kMeterTaken = -1000001;
bool PushMeterQueueEntry(int queue, int64_t stamp, int track, int left, int right);
int MeterQueueLength(int queue);
void FlushMeterQueues();
// The control surface value of a level: level x 4095 / 32767, 65520 from 0x7FFF1.
int ControlSurfaceMeterValue(int level);
