#include "engine/ObjectGain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DSP/Dither.h"
#include "arranger/model/CurveDbScale.h"
#include "core/ProjectRecords.h"
#include "core/TrackCurves.h"
#include "engine/GainStages.h"
#include "engine/MixBuffer.h"

namespace {

constexpr double kVolumeScale = 65537.0 / 4294967296.0;  // 65535 units to a factor
constexpr double kPi = 3.1415925;                        // the fade shapes' own constant
constexpr int kDezipperFrames = 256;

bool mix16() { return MixFormat.load(std::memory_order_relaxed) == kMixFormat16; }

inline double load(const float* p) { return *p; }
inline double load(const short* p) { return *p; }
inline void store(float* p, double v) { *p = static_cast<float>(v); }
inline void store(short* p, double v) {
  long r = std::lrint(v);
  if (r > 32767 || r < -32768) {
    Mix16ClipCount.fetch_add(1, std::memory_order_relaxed);
    r = r > 0 ? 32767 : -32768;
  }
  *p = static_cast<short>(r);
}

// --- Fades -------------------------------------------------------------------

template <typename T>
void cosineFadeIn(T* buf, int volume, int k, int F, int e, int n) {
  for (int i = 0; i < n; ++i) {
    const double f = e + i;
    const double shape = k * 0.005 * (std::cos(f * kPi / F + kPi) + 1) + (1 - k * 0.01) * f / F;
    store(buf + i, load(buf + i) * volume * shape * kVolumeScale);
  }
}

template <typename T>
void cosineFadeOut(T* buf, int volume, int k, int F, int e, int n, int channels) {
  auto gain = [&](double f) {
    return volume * (k * 0.005 * (std::cos(f * kPi / F) + 1) + (1 - k * 0.01) * (F - f) / F) *
           kVolumeScale;
  };
  if (channels == 2) {
    int i = 0;
    for (; i + 1 < n; i += 2) {
      const double g = gain(e + i);
      store(buf + i, load(buf + i) * g);
      store(buf + i + 1, load(buf + i + 1) * g);
    }
    if (i < n) store(buf + i, load(buf + i) * gain(e + i));
    return;
  }
  for (int i = 0; i < n; ++i) store(buf + i, load(buf + i) * gain(e + i));
}

short* as16(float* p) { return reinterpret_cast<short*>(p); }
const short* as16(const float* p) { return reinterpret_cast<const short*>(p); }

// --- Pan step ----------------------------------------------------------------

template <typename T>
void crossFeed(T* buf, int frames, double w) {
  for (int f = 0; f < frames; ++f) {
    const double a = load(buf + 2 * f), b = load(buf + 2 * f + 1);
    store(buf + 2 * f, a - w * b);
    store(buf + 2 * f + 1, b - w * a);
  }
}

template <typename T>
void scaleChannel(T* buf, int frames, int channel, double g) {
  for (int f = 0; f < frames; ++f) store(buf + 2 * f + channel, load(buf + 2 * f + channel) * g);
}

template <typename T>
void panStep(T* buf, int frames, const PlayListEntry* o) {
  if (o->ple_Flags & kPleFlagSwapChannels) {
    for (int f = 0; f < frames; ++f) std::swap(buf[2 * f], buf[2 * f + 1]);
  }
  const double x = o->ple_Pan / 32768.0;
  const double w = o->ple_Pan2;
  if (o->ple_Flags & kPleFlagPanLaw) {
    if constexpr (sizeof(T) == 2)
      PanLaw16(buf, frames, static_cast<float>(x));
    else
      PanLawFloat(buf, frames, static_cast<float>(x));
    if (w != 0) crossFeed(buf, frames, w);
  } else if (o->ple_Flags & kPleFlagDualPan) {
    if constexpr (sizeof(T) == 2)
      DualPan16(buf, frames, static_cast<float>(x), static_cast<float>(w));
    else
      DualPanFloat(buf, frames, static_cast<float>(x), static_cast<float>(w));
  } else if (o->ple_Options & kPleOptionChannelGain) {
    if (o->ple_Pan != 0) scaleChannel(buf, frames, 0, 1 + x);
    if (w != 0) scaleChannel(buf, frames, 1, 1 + w);
  } else {
    if (w != 0) crossFeed(buf, frames, w);
    if (o->ple_Pan > 0) scaleChannel(buf, frames, 0, 1 - x);
    if (o->ple_Pan < 0) scaleChannel(buf, frames, 1, 1 + x);
  }
}

// --- Curve segments ------------------------------------------------------------

struct Point {
  int64_t position;
  double value;
};

const RubberCurve* findCurve(const ListHead* list, int curveId) {
  auto* head = const_cast<ListHead*>(list);
  for (ListNode* n = ListFirst(head); n; n = ListNext(n)) {
    auto* c = reinterpret_cast<const RubberCurve*>(n);
    if (c->rc_Id == curveId) return c;
  }
  return nullptr;
}

bool usable(const RubberCurve* c) {
  if (!c || !(c->rc_Flags & kCurveVisible)) return false;
  const RubberCurve* owner = RubberCurvePointOwner(c);
  return owner && ListFirst(const_cast<ListHead*>(&owner->rc_Points)) != nullptr;
}

double interpolate(const Point& a, const Point& b, int64_t at) {
  if (b.position == a.position) return b.value;
  return a.value + (b.value - a.value) * static_cast<double>(at - a.position) /
                       static_cast<double>(b.position - a.position);
}

// Calls apply(start, end, startValue, endValue) for each piece of [a, b)
// between consecutive points given by next(Point&); the first point's value
// holds before it and the last one's after it.
template <typename Next, typename Apply>
void walkSegments(Next next, int64_t a, int64_t b, Apply apply) {
  if (b <= a) return;
  Point prev;
  if (!next(prev)) return;
  if (a < prev.position) apply(a, std::min(b, prev.position), prev.value, prev.value);
  Point cur;
  while (next(cur)) {
    if (cur.position > prev.position) {
      const int64_t s = std::max(a, prev.position), e = std::min(b, cur.position);
      if (s < e) apply(s, e, interpolate(prev, cur, s), interpolate(prev, cur, e));
    }
    if (cur.position >= b) return;
    prev = cur;
  }
  if (b > prev.position) apply(std::max(a, prev.position), b, prev.value, prev.value);
}

// The points of a curve, forwards.
struct ForwardPoints {
  ListNode* node;
  explicit ForwardPoints(const RubberCurve* c)
      : node(ListFirst(const_cast<ListHead*>(&RubberCurvePointOwner(c)->rc_Points))) {}
  bool operator()(Point& p) {
    if (!node) return false;
    auto* e = reinterpret_cast<const RubberListEntry*>(node);
    p = {e->rle_Position, e->rle_Value};
    node = ListNext(node);
    return true;
  }
};

double q14(double v) { return (v + 32768.0) * 0.25; }

// A curve-valued gain over values [off, off + n): constant when the ends
// agree within `tolerance`, else a ramp; volume in 65536 units.
void applySegmentGain(float* buffer, int off, int n, double vs, double ve, int volume, int channels,
                      double tolerance) {
  if (n <= 0) return;
  if (std::fabs(vs - ve) < tolerance) {
    ApplyGain(buffer, off, n, static_cast<float>(q14(vs) * volume / 16384.0));
  } else {
    ApplyGainRamp(buffer, off, n, static_cast<int>(std::lround(q14(vs))),
                  static_cast<int>(std::lround(q14(ve))), volume, channels);
  }
}

const RubberCurve* trackCurve(const SampleInfo* track, int id) {
  return track ? findCurve(&track->si_Curves, id) : nullptr;
}

// Multiplies each channel of stereo frames by its own factor.
void scaleStereo(float* buffer, int firstFrame, int frames, double g1, double g2) {
  if (mix16()) {
    short* b = as16(buffer) + 2 * firstFrame;
    scaleChannel(b, frames, 0, g1);
    scaleChannel(b, frames, 1, g2);
  } else {
    float* b = buffer + 2 * firstFrame;
    scaleChannel(b, frames, 0, g1);
    scaleChannel(b, frames, 1, g2);
  }
}

}  // namespace

// --- Fades -------------------------------------------------------------------

void FadeIn(float* buffer, int first, const PlayListEntry* object, const SampleInfo*,
            int fadeLength, int offset, int values, int channels) {
  if (!buffer || !object || fadeLength <= 0 || values <= 0) return;
  const int k = std::clamp<int>(object->ple_FadeInCurve, -100, 100);
  if (!(object->ple_Flags & kPleFlagCosineFadeIn)) {
    ParabolicFade(k, mix16() ? reinterpret_cast<float*>(as16(buffer) + first) : buffer + first, 0,
                  object->ple_Volume, fadeLength, offset, values, channels);
    return;
  }
  if (mix16())
    cosineFadeIn(as16(buffer) + first, object->ple_Volume, k, fadeLength, offset, values);
  else
    cosineFadeIn(buffer + first, object->ple_Volume, k, fadeLength, offset, values);
}

void FadeOut(float* buffer, int first, const PlayListEntry* object, const SampleInfo*,
             int fadeLength, int offset, int values, int channels) {
  if (!buffer || !object || fadeLength <= 0 || values <= 0) return;
  const int k = std::clamp<int>(object->ple_FadeOutCurve, -100, 100);
  if (!(object->ple_Flags & kPleFlagCosineFadeOut)) {
    ParabolicFade(k, mix16() ? reinterpret_cast<float*>(as16(buffer) + first) : buffer + first,
                  object->ple_Volume, 0, fadeLength, offset, values, channels);
    return;
  }
  if (mix16())
    cosineFadeOut(as16(buffer) + first, object->ple_Volume, k, fadeLength, offset, values,
                  channels);
  else
    cosineFadeOut(buffer + first, object->ple_Volume, k, fadeLength, offset, values, channels);
}

// --- Pan step ----------------------------------------------------------------

void ApplyObjectPan16(short* buffer, int frames, const PlayListEntry* object) {
  if (buffer && object && frames > 0) panStep(buffer, frames, object);
}

void ApplyObjectPanFloat(float* buffer, int frames, const PlayListEntry* object) {
  if (buffer && object && frames > 0) panStep(buffer, frames, object);
}

// --- Object curves -------------------------------------------------------------

const RubberCurve* FindObjectCurve(const PlayListEntry* object, int curveId) {
  return object ? findCurve(&object->ple_Curves, curveId) : nullptr;
}

void ApplyObjectVolumeCurve(float* buffer, int first, int64_t rangeStart, int64_t rangeEnd,
                            const SampleInfo*, const PlayListEntry* object, int channels) {
  const RubberCurve* curve = FindObjectCurve(object, kCurveVolume);
  if (!buffer || !usable(curve)) return;
  walkSegments(ForwardPoints(curve), rangeStart, rangeEnd,
               [&](int64_t s, int64_t e, double vs, double ve) {
                 const int off = first + static_cast<int>(s - rangeStart) * channels;
                 const int n = static_cast<int>(e - s) * channels;
                 if (vs == ve)
                   ApplyGain(buffer, off, n, static_cast<float>(q14(vs) * 3.99993896484375));
                 else
                   applySegmentGain(buffer, off, n, vs, ve, 65535, channels, 0.0);
               });
}

int ApplyObjectFadeCurve(float* buffer, int first, int64_t rangeStart, int64_t rangeEnd,
                         int64_t fadeLength, const PlayListEntry* object, int curveId,
                         int channels) {
  if (curveId != kCurveFadeIn && curveId != kCurveFadeOut) return 0;
  const RubberCurve* curve = FindObjectCurve(object, curveId);
  if (!buffer || !usable(curve) || fadeLength <= 0) return 0;
  const RubberCurve* owner = RubberCurvePointOwner(curve);
  auto* points = const_cast<ListHead*>(&owner->rc_Points);
  const bool in = curveId == kCurveFadeIn;
  // The implied start point, the curve's points (a fade-out's from its last
  // point, counted back from the fade's end), the implied end point.
  int stage = 0;
  ListNode* node = nullptr;
  auto next = [&](Point& p) {
    if (stage == 0) {
      p = {0, in ? -32768.0 : 32767.0};
      stage = 1;
      node = in ? ListFirst(points) : ListLast(points);
      return true;
    }
    if (stage == 1) {
      if (node) {
        auto* e = reinterpret_cast<const RubberListEntry*>(node);
        const int64_t at = std::clamp<int64_t>(e->rle_Position, 0, fadeLength);
        p = {in ? at : fadeLength - at, e->rle_Value};
        node = in ? ListNext(node) : ListPrev(node);
        return true;
      }
      stage = 2;
    }
    if (stage == 2) {
      p = {fadeLength, in ? 32767.0 : -32768.0};
      stage = 3;
      return true;
    }
    return false;
  };
  walkSegments(next, rangeStart, rangeEnd, [&](int64_t s, int64_t e, double vs, double ve) {
    const int off = first + static_cast<int>(s - rangeStart) * channels;
    applySegmentGain(buffer, off, static_cast<int>(e - s) * channels, vs, ve, object->ple_Volume,
                     channels, 1e-9);
  });
  return 1;
}

// --- Track curves --------------------------------------------------------------

void ApplyTrackCurveGain(ProjektInfo*, const SampleInfo*, float* buffer, int first,
                         int64_t rangeStart, int64_t rangeEnd, int volume, int channels,
                         const RubberCurve* curve, int32_t* lastApplied) {
  if (!buffer || !curve || rangeEnd <= rangeStart) return;
  if (!RubberCurvePointOwner(curve) ||
      !ListFirst(const_cast<ListHead*>(&RubberCurvePointOwner(curve)->rc_Points)))
    return;
  bool firstSegment = true;
  double endValue = 0;
  // On the dB display scale the points are interpolated as display
  // positions and the segment ends turned back into curve values.
  const bool dbScale = (curve->rc_Flags & kCurveFlagDbScale) != 0;
  ForwardPoints points(curve);
  auto next = [&](Point& p) {
    if (!points(p)) return false;
    if (dbScale) p.value = CurveValueToDbPosition(p.value);
    return true;
  };
  walkSegments(next, rangeStart, rangeEnd, [&](int64_t s, int64_t e, double vs, double ve) {
    if (dbScale) {
      vs = CurveDbPositionToValue(vs);
      ve = CurveDbPositionToValue(ve);
    }
    if (firstSegment && lastApplied && *lastApplied != kNoCurveValue &&
        std::fabs(vs - *lastApplied) > 1.0)
      vs = *lastApplied;
    firstSegment = false;
    const int off = first + static_cast<int>(s - rangeStart) * channels;
    applySegmentGain(buffer, off, static_cast<int>(e - s) * channels, vs, ve, volume, channels,
                     0.5);
    endValue = ve;
  });
  if (lastApplied && !firstSegment) *lastApplied = static_cast<int32_t>(std::lround(endValue));
}

void ApplyTrackPanCurve(ProjektInfo*, const SampleInfo*, const float* source, float* stereo,
                        int64_t rangeStart, int64_t rangeEnd, int channels,
                        const RubberCurve* curve, int panMin, int panMax) {
  if (!source || !stereo || !curve || rangeEnd <= rangeStart) return;
  if (!RubberCurvePointOwner(curve)) return;
  const bool is16 = mix16();
  auto src = [&](int64_t frame) {
    const int64_t at = frame * (channels == 2 ? 2 : 1);
    return is16 ? reinterpret_cast<const float*>(as16(source) + at) : source + at;
  };
  auto dst = [&](int64_t frame) {
    return is16 ? reinterpret_cast<float*>(as16(stereo) + 2 * frame) : stereo + 2 * frame;
  };
  // One part that keeps its sign: a ramp of one side only.
  auto ramp = [&](int64_t from, int frames, double vs, double ve) {
    if (frames <= 0) return;
    const bool second = vs > 0 || (vs == 0 && ve > 0);
    const int gs = static_cast<int>(std::lround(second ? 0x7FFF - vs : 0x7FFF + vs));
    const int ge = static_cast<int>(std::lround(second ? 0x7FFF - ve : 0x7FFF + ve));
    if (channels == 2) {
      if (second)
        RampSecondChannel(src(from), dst(from), frames, gs, ge, 1);
      else
        RampFirstChannel(src(from), dst(from), frames, gs, ge, 1);
    } else if (second) {
      RampMonoToSecond(src(from), dst(from), frames, gs, ge);
    } else {
      RampMonoToFirst(src(from), dst(from), frames, gs, ge);
    }
  };
  ForwardPoints points(curve);
  auto next = [&](Point& p) {
    if (!points(p)) return false;
    p.value = std::clamp<double>(p.value, panMin, panMax);
    return true;
  };
  walkSegments(next, rangeStart, rangeEnd, [&](int64_t s, int64_t e, double vs, double ve) {
    const int64_t from = s - rangeStart;
    const int length = static_cast<int>(e - s);
    if ((vs < 0 && ve > 0) || (vs > 0 && ve < 0)) {
      const int cross = static_cast<int>(std::lround(length * vs / (vs - ve)));
      ramp(from, cross, vs, 0.0);
      ramp(from + cross, length - cross, 0.0, ve);
    } else {
      ramp(from, length, vs, ve);
    }
  });
}

// --- Track volume and pan -------------------------------------------------------

void ApplyTrackVolume(TrackMixModule* m, int second) {
  if (!m || !m->buffer || m->frames <= 0) return;
  const int frames = m->frames;
  const int ramped = std::min(frames, kDezipperFrames);
  float* buffer = m->buffer;

  auto constantWithDezipper = [&](int32_t value, TrackAutomationState& state) {
    if (state.lastVolume != kNoCurveValue && state.lastVolume != value) {
      ApplyGainRamp(buffer, 0, 2 * ramped,
                    static_cast<int>(std::lround((state.lastVolume + 32768) * 0.2500038147554742)),
                    static_cast<int>(std::lround((value + 32768) * 0.2500038147554742)), 65536, 2);
      ApplyGain(buffer, 2 * ramped, 2 * (frames - ramped), static_cast<float>(value + 32768));
    } else {
      ApplyGain(buffer, 0, 2 * frames, static_cast<float>(value + 32768));
    }
    state.lastVolume = value;
    state.flags |= kAutomationVolume;
  };

  if (second == 1) {
    constantWithDezipper(m->altVolume, m->altAutomation);
    return;
  }
  if (m->trackFlags & 0x2000000) return;

  TrackAutomationState& st = m->automation;
  const RubberCurve* curve = trackCurve(m->track, kCurveVolume);
  if (usable(curve) && m->volumeOverride == kNoCurveValue) {
    if (!IsMixBlockSilent(buffer, 2, frames, 0)) m->silenceMarker = -1;
    if (m->curveHeld && m->heldValue != kNoCurveValue) {
      ApplyGain(buffer, 0, 2 * frames, static_cast<float>(m->heldValue + 32768));
      return;
    }
    const int64_t at = m->position - m->latency[0] - m->latency[1];
    ApplyTrackCurveGain(m->project, m->track, buffer, 0, at, at + frames, m->volume + 32768, 2,
                        curve, &st.lastVolume);
    st.flags |= kAutomationVolume;
    return;
  }

  const int32_t v = m->volumeOverride != kNoCurveValue ? m->volumeOverride : m->volume;
  if (!m->splitVolumes || m->volumeOverride != kNoCurveValue) {
    constantWithDezipper(v, st);
    return;
  }
  const int32_t v2 = m->volume2;
  const bool changed = (st.lastVolume != kNoCurveValue && st.lastVolume != v) ||
                       (st.lastVolume2 != kNoCurveValue && st.lastVolume2 != v2);
  int done = 0;
  if (changed) {
    const int32_t from1 = st.lastVolume != kNoCurveValue ? st.lastVolume : v;
    const int32_t from2 = st.lastVolume2 != kNoCurveValue ? st.lastVolume2 : v2;
    RampStereo(buffer, buffer, ramped, (from1 + 0x8000) / 2, (v + 0x8000) / 2, (from2 + 0x8000) / 2,
               (v2 + 0x8000) / 2, 1);
    done = ramped;
  }
  scaleStereo(buffer, done, frames - done, (v + 0x8000) * 0.000015259021896696422,
              (v2 + 0x8000) * 0.000015259021896696422);
  st.lastVolume = v;
  st.lastVolume2 = v2;
  st.flags |= kAutomationVolume | kAutomationVolume2;
}

void ApplyTrackPan(TrackMixModule* m, int) {
  if (!m || !m->buffer || m->frames <= 0) return;
  const int frames = m->frames;
  float* buffer = m->buffer;
  TrackAutomationState& st = m->automation;
  const RubberCurve* curve = trackCurve(m->track, kCurvePan);
  if (usable(curve) && m->panOverride == kNoCurveValue) {
    const int64_t at = m->position - m->latency[0] - m->latency[1];
    ApplyTrackPanCurve(m->project, m->track, buffer, buffer, at, at + frames, 2, curve, m->panMin,
                       m->panMax);
    st.lastPan = kNoCurveValue;
    st.flags |= kAutomationPan;
    return;
  }
  const int32_t pan =
      std::clamp(m->panOverride != kNoCurveValue ? m->panOverride : m->pan, m->panMin, m->panMax);
  const bool changed = !mix16() && st.lastPan != kNoCurveValue &&
                       (st.lastPan != pan || st.lastPanState != m->panState);
  if (!changed) {
    if (pan != 0) MixObjectStereo(buffer, 0, buffer, 0, 2 * frames, pan, 0, 1, 0);
  } else {
    // The old balance on a copy of the first frames, cross-faded linearly
    // into the new one.
    const int n = std::min(frames, kDezipperFrames);
    float old[2 * kDezipperFrames];
    std::memcpy(old, buffer, sizeof(float) * 2 * n);
    if (st.lastPan != 0) MixObjectStereo(old, 0, old, 0, 2 * n, st.lastPan, 0, 1, 0);
    if (pan != 0) MixObjectStereo(buffer, 0, buffer, 0, 2 * frames, pan, 0, 1, 0);
    ApplyGainRamp(buffer, 0, 2 * n, 0, 0x4000, 65536, 2);
    ApplyGainRamp(old, 0, 2 * n, 0x4000, 0, 65536, 2);
    AddFloat(buffer, old, 2 * n);
  }
  st.lastPan = pan;
  st.lastPanState = m->panState;
  st.flags |= kAutomationPan;
}
