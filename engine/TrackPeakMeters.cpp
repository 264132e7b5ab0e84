#include "engine/TrackPeakMeters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "DSP/Dither.h"
#include "core/AccessLocks.h"
#include "core/ProjectRecords.h"
#include "engine/OutputUnits.h"
#include "platform/base/Time.h"

namespace {

MeterServices gMeters;

constexpr double kExponents[46] = {
    0.00075, 0.04, 0.075, 0.1,  0.125, 0.15, 0.2, 0.3, 0.35, 0.4, 0.45, 0.5, 0.6, 0.65, 0.7, 0.75,
    0.8,     0.85, 0.9,   0.95, 1.0,   1.1,  1.2, 1.3, 1.4,  1.5, 1.6,  1.7, 1.8, 1.9,  2.0, 2.1,
    2.2,     2.3,  2.4,   2.5,  2.6,   2.7,  2.8, 2.9, 3.0,  3.1, 3.2,  3.5, 3.7, 3.8};

bool validMeter(const TrackMeter* m) { return reinterpret_cast<uintptr_t>(m) >= 4096; }

uint32_t displayFlags(ProjektInfo* p) {
  return gMeters.displayFlags ? gMeters.displayFlags(p) : 0x240;
}

void raisePeakHold(TrackMeter* m, int value) {
  for (int i = m->segmentCount - 1; i >= 0; --i)
    if (value >= m->segments[i].threshold) {
      if (m->segments[i].threshold > m->peakHold) m->peakHold = m->segments[i].threshold;
      return;
    }
}

struct MeterQueueEntry {
  int64_t stamp;
  int32_t track, left, right;
};
constexpr int kQueueCapacity = 4096;
struct MeterQueue {
  MeterQueueEntry entries[kQueueCapacity];
  int count = 0;
};
MeterQueue* queues() {
  static MeterQueue* q = new MeterQueue[3];
  return q;
}
uint32_t gLastDraw = 0;

}  // namespace

MeterServices& meterServices() { return gMeters; }

void LayoutTrackMeter(ProjektInfo* project, TrackMeter* m, int x, int y, int width, int height,
                      unsigned flags) {
  const uint32_t display = displayFlags(project);
  if (!validMeter(m) || !(display & 0x200)) return;
  m->segmentCount = kMeterSegments;
  m->x = x;
  m->width = width;
  m->y = y;
  m->height = height;
  m->flags = flags;
  m->drawThroughMixer = 0;
  const int w = width / kMeterSegments;
  int left = x - 3;
  for (int i = 0; i < kMeterSegments; ++i) {
    MeterSegment& s = m->segments[(display & 0x80) ? kMeterSegments - 1 - i : i];
    s.left = left;
    s.right = left + w;
    s.top = y + 1;
    s.bottom = y + height - 1;
    left += w + 1;
  }
  for (int i = 0; i < kMeterSegments; ++i) {
    MeterSegment& s = m->segments[i];
    s.lit = i <= 27 ? 0x00FF00u : 0x00FFFFu;
    s.unlit = i <= 27 ? 0x404040u : 0x808080u;
    s.drawn = 0;
  }
  m->segments[46].lit = MixFormat.load() == kMixFormatFloat ? 0x6400C8u : 0x0000FFu;
  m->segments[46].unlit = 0x404040u;
  m->segments[47].lit = m->segments[47].unlit = 0;
  m->segments[47].threshold = 0xFFFE;
  for (int i = 46; i >= 1; --i)
    m->segments[i].threshold = static_cast<int>(65536.0 / std::pow(10.0, kExponents[46 - i]));
  m->segments[0].threshold = 0;
}

void PushMeterPeak(TrackMeter* m, int value, int time) {
  if (!validMeter(m)) return;
  if (value >= m->level) {
    m->level = value;
    m->peakTime = time;
    if (value > 32766) m->flags |= kMeterClipped;
    m->flags |= kMeterNewPeak;
  }
  if (m->level > 0 || m->peakHold > 0)
    raisePeakHold(m, m->level);
  else
    m->peakHold = 0;
}

int DecayMeter(TrackMeter* m, int value, int now) {
  if (!validMeter(m)) return 0;
  if (value < m->level) {
    const int t = m->peakTime;
    if (t > 0 && t < now) {
      double level = m->level;
      if (m->flags & kMeterNewPeak) {
        if (now - t > 100) level *= std::exp(-(now - t - 100) / 333.0);
      } else if (level > 0) {
        level *= std::exp(-(now - t) / 333.0);
      }
      m->level = std::max(static_cast<int>(level), value);
    }
    m->flags &= ~kMeterNewPeak;
  } else {
    m->level = value;
    if (value > 32766) m->flags |= kMeterClipped;
    m->flags |= kMeterNewPeak;
  }
  m->peakTime = now;
  if (value >= 0) raisePeakHold(m, value);
  return m->level;
}

void ResetTrackMeter(TrackMeter* m, ProjektInfo* project, int resetPeak) {
  if (!validMeter(m)) return;
  m->level = 0;
  m->maximum = 0;
  if (resetPeak) {
    m->peakHold = 0;
    m->flags &= ~kMeterClipped;
  }
  m->decay = 0.95;
  if (m->flags & kMeterVisible) DrawTrackMeter(m, project, nullptr);
}

void DrawTrackMeter(TrackMeter* m, ProjektInfo* project, void*) {
  if (!validMeter(m) || !(displayFlags(project) & 0x200) || !(m->flags & kMeterVisible)) return;
  const bool running = PlaybackRunning.load() || RecordingRunning.load();
  for (int i = 0; i < m->segmentCount; ++i) {
    MeterSegment& s = m->segments[i];
    const bool lit = s.threshold == m->peakHold || (running && m->level >= s.threshold);
    s.drawn = lit ? 4 : 8;
    if (gMeters.fillSegment) gMeters.fillSegment(project, s, lit ? s.lit : s.unlit);
  }
}

void ResetLevelMeters(ProjektInfo* project, int resetPeaks, int, int) {
  if (project && project->pi_Kind == kProjektKindVip && (displayFlags(project) & 0x240) == 0x240 &&
      gMeters.trackMeters) {
    for (int t = 0; t < project->pi_Mode; ++t)
      if (TrackMeter* m = gMeters.trackMeters(project, t)) {
        ResetTrackMeter(&m[0], project, resetPeaks);
        ResetTrackMeter(&m[1], project, resetPeaks);
      }
  }
  if (gMeters.resetMixerMeters) gMeters.resetMixerMeters(project);
}

void SetTrackMeterLevels(ProjektInfo* project, int track, int left, int right, int time, unsigned) {
  if (gMeters.mixerLevels) gMeters.mixerLevels(project, track, left, right, time);
  if (!project || project->pi_Kind != kProjektKindVip || !(displayFlags(project) & 0x200)) return;
  if (track < 0 || track >= project->pi_Mode || !gMeters.trackMeters) return;
  TrackMeter* m = gMeters.trackMeters(project, track);
  if (!m) return;
  const bool stereo = gMeters.trackIsStereo && gMeters.trackIsStereo(project, track);
  if (stereo) {
    PushMeterPeak(&m[0], left, time);
    PushMeterPeak(&m[1], right, time);
    return;
  }
  const int v =
      gMeters.trackIsRightChannel && gMeters.trackIsRightChannel(project, track) ? right : left;
  PushMeterPeak(&m[0], v, time);
  PushMeterPeak(&m[1], v, time);
}

int ControlSurfaceMeterValue(int level) {
  return level >= 0x7FFF1 ? 65520 : static_cast<int>(int64_t{level} * 4095 / 32767);
}

void DrawProjectMeters(ProjektInfo* project, int noDraw, int time, unsigned) {
  if (!project || project->pi_Kind != kProjektKindVip || !(displayFlags(project) & 0x200) ||
      !gMeters.trackMeters)
    return;
  int first = 0, end = project->pi_Mode;
  if (gMeters.visibleTracks) gMeters.visibleTracks(project, &first, &end);
  for (int t = 0; t < project->pi_Mode; ++t) {
    const int channel =
        gMeters.controlSurfaceChannel ? gMeters.controlSurfaceChannel(project, t) : -1;
    const bool visible = t >= first && t < end;
    if (!visible && channel < 0) continue;
    TrackMeter* m = gMeters.trackMeters(project, t);
    if (!m) continue;
    DecayMeter(&m[0], -1, time);
    DecayMeter(&m[1], -1, time);
    if (channel >= 0 && gMeters.sendControlSurface)
      gMeters.sendControlSurface(418, ControlSurfaceMeterValue(std::max(m[0].level, m[1].level)), 5,
                                 channel);
    if (!noDraw && visible) {
      DrawTrackMeter(&m[0], project, nullptr);
      DrawTrackMeter(&m[1], project, nullptr);
    }
  }
}

namespace {

bool showsInput(ProjektInfo* project, int track, int allArmed) {
  const uint32_t flags = gMeters.trackFlags ? gMeters.trackFlags(project, track) : 0;
  if (allArmed || (flags & 0x100)) return true;
  if (gMeters.inputDisplayOption && gMeters.inputDisplayOption(project))
    return (flags & 0x10000000u) != 0;
  return gMeters.trackInputMonitoring && gMeters.trackInputMonitoring(project, track);
}

}  // namespace

int UpdateInputMeters(ProjektInfo* project, int allArmed) {
  if (!project || project->pi_Kind != kProjektKindVip || !gMeters.trackMeters) return 0;
  const int now = static_cast<int>(plat::tickCountMs());
  int first = 0, end = project->pi_Mode;
  if (gMeters.visibleTracks) gMeters.visibleTracks(project, &first, &end);
  const int current = gMeters.currentTrack ? gMeters.currentTrack(project) : -1;
  bool currentShowsInput = false;
  for (int t = 0; t < project->pi_Mode; ++t) {
    if (!showsInput(project, t, allArmed)) continue;
    if (t == current) currentShowsInput = true;
    TrackMeter* m = gMeters.trackMeters(project, t);
    if (!m) continue;
    int left = 0, right = 0;
    if (gMeters.trackInputLevels) gMeters.trackInputLevels(project, t, &left, &right);
    if (gMeters.trackIsStereo && gMeters.trackIsStereo(project, t)) {
      // both channels as they are
    } else if (gMeters.trackIsEightBitKind && gMeters.trackIsEightBitKind(project, t)) {
      left = right = std::max(left, right);
    } else if (gMeters.trackIsRightChannel && gMeters.trackIsRightChannel(project, t)) {
      left = right;
    } else {
      right = left;
    }
    DecayMeter(&m[0], left, now);
    DecayMeter(&m[1], right, now);
    DecayMeter(&m[2], left, now);
    DecayMeter(&m[3], right, now);
  }
  for (int t = std::max(0, first); t < end && t < project->pi_Mode; ++t) {
    if (TrackMeter* m = gMeters.trackMeters(project, t)) {
      DrawTrackMeter(&m[0], project, nullptr);
      DrawTrackMeter(&m[1], project, nullptr);
    }
  }
  if (gMeters.drawMixerMeters) gMeters.drawMixerMeters(project);
  if (currentShowsInput && gMeters.mixerInputDisplay)
    return gMeters.mixerInputDisplay(project, current);
  return 0;
}

bool PushMeterQueueEntry(int queue, int64_t stamp, int track, int left, int right) {
  if (queue < 0 || queue > 2) return false;
  CListAccess guard(1, 7 + queue);
  MeterQueue& q = queues()[queue];
  if (q.count >= kQueueCapacity) return false;
  q.entries[q.count++] = MeterQueueEntry{stamp, track, left, right};
  return true;
}

int MeterQueueLength(int queue) {
  if (queue < 0 || queue > 2) return 0;
  CListAccess guard(1, 7 + queue);
  return queues()[queue].count;
}

void FlushMeterQueues() {
  for (int q = 0; q < 3; ++q) {
    CListAccess guard(1, 7 + q);
    queues()[q].count = 0;
  }
}

int DrainMeterQueues(ProjektInfo* project, int now, int64_t position) {
  int64_t latest = -1;
  for (int qi = 0; qi < 3; ++qi) {
    CListAccess guard(1, 7 + qi);
    MeterQueue& q = queues()[qi];
    int kept = 0;
    for (int i = 0; i < q.count; ++i) {
      MeterQueueEntry e = q.entries[i];
      const bool due =
          e.stamp == kMeterDueAtOnce || (e.stamp != kMeterTaken && e.stamp <= position);
      if (due) {
        latest = std::max<int64_t>(latest, e.stamp == kMeterDueAtOnce ? 1 : e.stamp);
        SetTrackMeterLevels(project, e.track, e.left, e.right, now, 0);
        e.stamp = kMeterTaken;
      }
      // Taken entries go, except the last two of the queue.
      if (e.stamp != kMeterTaken || i >= q.count - 2) q.entries[kept++] = e;
    }
    q.count = kept;
  }
  if (latest < 0) {
    if (!PlaybackRunning.load()) return 0;
    if (static_cast<uint32_t>(now) - gLastDraw < 500) return 0;
  }
  if (GetMainAudioOutUnit(project)) {
    DrawProjectMeters(project, 0, now, 0);
    gLastDraw = static_cast<uint32_t>(now);
  }
  return latest >= 0 ? 1 : 0;
}
