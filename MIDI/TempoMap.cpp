#include "MIDI/TempoMap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "MIDI/Midi1.h"
#include "MIDI/MidiEditorServices.h"
#include "MIDI/MidiEvents.h"
#include "arranger/model/MarkerEntries.h"
#include "core/ProjectNotifications.h"
#include "core/UndoCopies.h"
#include "platform/base/Log.h"
#include "project/MarkerLists.h"

namespace {

constexpr uint32_t kTempoModeDisabled = kTempoBypassed;  // 0x80
constexpr uint32_t kProjectCreatedFlag = 1u << 26;
constexpr uint32_t kMidiProjectFlag = 0x8;

int sigNumerator(const MarkerListEntry* m) { return m->mle_CueId > 0 ? m->mle_CueId : 4; }
int sigDenominator(const MarkerListEntry* m) { return m->mle_Number2 > 0 ? m->mle_Number2 : 4; }

double projectTempo(const ProjektInfo* p) { return p->pi_Tempo >= 1 ? p->pi_Tempo : 120.0; }

bool mapInUse(ProjektInfo* p) {
  const MarkerListEntry* base = BaseTempo(p);
  return !(p->pi_TempoFlags & kTempoMapOff) && base->mle_NextTempoPosition >= 0;
}

// Quarters from record r to sample s through r's tempo and slope; before
// the project start the base tempo holds without a ramp.
double quartersFrom(const MarkerListEntry* r, double s, double rate) {
  const double dt = (s - static_cast<double>(r->mle_Start)) / rate;
  const double slope = dt > 0 ? r->mle_TempoSlope : 0.0;
  return (r->mle_Tempo * dt + 0.5 * slope * dt * dt) / 60.0;
}

// Seconds from record r until dq quarters have passed.
double secondsFor(const MarkerListEntry* r, double dq) {
  const double t0 = r->mle_Tempo;
  const double a = dq > 0 ? r->mle_TempoSlope : 0.0;
  const double disc = t0 * t0 + 2.0 * a * 60.0 * dq;
  if (std::fabs(a) < 1e-12 || disc < 0) return 60.0 * dq / t0;
  return 120.0 * dq / (t0 + std::sqrt(disc));
}

double quartersPerBar(const MarkerListEntry* r) {
  return 4.0 * sigNumerator(r) / sigDenominator(r);
}

bool isPlainMarker(const MarkerListEntry* m) { return !(m->mle_KindFlags & kMarkerTempo); }

void disableByRecalc(MarkerListEntry* m) {
  m->mle_TempoFlags |= kTempoModeDisabled;
  m->mle_TempoWork |= kTempoWorkAutoDisabled;
}

void moveMarker(ProjektInfo* p, MarkerListEntry* m, int64_t position, MarkerListEntry* after) {
  const int64_t delta = position - m->mle_Start;
  ListRemove(&m->mle_Node, &p->pi_MarkerCount[0], -2);
  m->mle_Start = position;
  m->mle_End += delta;
  if (after && after != p->pi_BaseTempo) {
    ListInsert(&p->pi_Markers[0], &m->mle_Node, &after->mle_Node, &p->pi_MarkerCount[0], -2);
  } else if (after) {
    ListInsert(&p->pi_Markers[0], &m->mle_Node, nullptr, &p->pi_MarkerCount[0], -2);
  } else {
    InsertCursorEntrySorted(p, m, 0);
  }
}

MarkerListEntry* firstPendingTempo(ProjektInfo* p) {
  for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n)) {
    MarkerListEntry* m = MarkerFromNode(n);
    if (IsTempoMarker(m) && (m->mle_TempoWork & kTempoWorkPending)) return m;
  }
  return nullptr;
}

// The record whose musical position (quarters, or bars) lies last before
// `pos`.
MarkerListEntry* recordBeforeMusical(ProjektInfo* p, double pos, bool quarters,
                                     MarkerListEntry* start) {
  MarkerListEntry* base = BaseTempo(p);
  if (!mapInUse(p) || pos <= 0) return base;
  MarkerListEntry* r = base;
  ListNode* n = ListFirst(&p->pi_Markers[0]);
  if (start && start != base && IsEnabledTempoMarker(start) &&
      (quarters ? start->mle_QuarterPosition : start->mle_BarPosition) < pos) {
    r = start;
    n = ListNext(&start->mle_Node);
  }
  for (; n; n = ListNext(n)) {
    MarkerListEntry* m = MarkerFromNode(n);
    if (!IsEnabledTempoMarker(m)) continue;
    if ((quarters ? m->mle_QuarterPosition : m->mle_BarPosition) >= pos) break;
    r = m;
  }
  return r;
}

SampleInfo* asTrack(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
PlayListEntry* asObject(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }

bool isMidiObject(const PlayListEntry* o) {
  return o->ple_Project && (o->ple_Project->pi_Flags & kMidiProjectFlag);
}

double quarterAt(ProjektInfo* p, double s) {
  return SamplesToMusicalTime(p, s, nullptr, kMusicalQuarters, 0);
}
double sampleOfQuarter(ProjektInfo* p, double q) {
  return MusicalTimeToSamples(p, q, nullptr, kMusicalQuarters);
}
// Half a sample at s, in quarters.
double halfSampleQuarters(ProjektInfo* p, double s) {
  return 0.5 * (quarterAt(p, s + 0.5) - quarterAt(p, s - 0.5));
}
// q rounded to 1/1024 when that lies within `tolerance` (or always).
double roundedWithin(double q, double tolerance, bool always) {
  const double r = RoundQuarters1024(q);
  return always || std::fabs(r - q) <= tolerance ? r : q;
}

}  // namespace

double ProjectRate(const ProjektInfo* p) {
  return p && p->pi_SampleRate >= 1 ? static_cast<double>(p->pi_SampleRate) : 44100.0;
}

bool IsTempoMarker(const MarkerListEntry* m) { return m && (m->mle_KindFlags & kMarkerTempo) != 0; }

bool IsEnabledTempoMarker(const MarkerListEntry* m) {
  // The byte that holds the disabled bit is read as a signed byte.
  return IsTempoMarker(m) && static_cast<int8_t>(m->mle_TempoFlags & 0xFF) >= 0;
}

MarkerListEntry* InitBaseTempo(ProjektInfo* p) {
  if (!p) return nullptr;
  if (!p->pi_BaseTempo) {
    p->pi_BaseTempo = CreateMarkerListEntry(__FILE__, __LINE__);
    if (!p->pi_BaseTempo) return nullptr;
  }
  MarkerListEntry* b = p->pi_BaseTempo;
  b->mle_Kind = kEntryMarker;
  b->mle_Start = b->mle_End = 0;
  b->mle_CueId = p->pi_BeatsPerBar > 0 ? p->pi_BeatsPerBar : 4;
  b->mle_Number2 = p->pi_BeatUnit > 0 ? p->pi_BeatUnit : 4;
  b->mle_KindFlags = kMarkerTempo;
  b->mle_TempoFlags = 0;
  b->mle_Tempo = projectTempo(p);
  b->mle_BarPosition = b->mle_QuarterPosition = b->mle_TempoSlope = 0.0;
  b->mle_NextTempoPosition = -1;
  b->mle_TempoWork = 0;
  return b;
}

MarkerListEntry* BaseTempo(ProjektInfo* p) {
  if (!p) return nullptr;
  if (p->pi_BaseTempo) return p->pi_BaseTempo;
  return InitBaseTempo(p);
}

MarkerListEntry* TempoMarkerAt(ProjektInfo* p, int64_t position) {
  if (!p) return nullptr;
  MarkerListEntry* found = BaseTempo(p);
  if (!found || !mapInUse(p) || position < 0) return found;
  for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n)) {
    MarkerListEntry* m = MarkerFromNode(n);
    if (m->mle_Start >= position) break;
    if (IsEnabledTempoMarker(m)) found = m;
  }
  return found;
}

MarkerListEntry* FindTempoMarkerFrom(ProjektInfo* p, int64_t position, MarkerListEntry* start,
                                     int count) {
  MarkerListEntry* base = BaseTempo(p);
  if (!base || !mapInUse(p) || position < 0) return base;
  if (!start || start == base || !IsTempoMarker(start) || start->mle_Start >= position)
    return TempoMarkerAt(p, position);
  MarkerListEntry* found =
      IsEnabledTempoMarker(start) ? start : TempoMarkerAt(p, start->mle_Start + 1);
  ListNode* n = ListNext(&start->mle_Node);
  for (int steps = 0; n && steps < count; n = ListNext(n), ++steps) {
    MarkerListEntry* m = MarkerFromNode(n);
    if (m->mle_Start >= position) break;
    if (IsEnabledTempoMarker(m)) found = m;
  }
  return found;
}

MarkerListEntry* FindNextTempoMarker(ProjektInfo* p, int64_t position, MarkerListEntry* marker) {
  if (!p || (p->pi_TempoFlags & kTempoMapOff)) return nullptr;
  const bool fromStart =
      !marker || marker == reinterpret_cast<MarkerListEntry*>(-1) || marker == p->pi_BaseTempo;
  ListNode* n = fromStart ? ListFirst(&p->pi_Markers[0]) : &marker->mle_Node;
  for (; n; n = ListNext(n)) {
    MarkerListEntry* m = MarkerFromNode(n);
    if (m != marker && IsEnabledTempoMarker(m) && m->mle_Start >= position) return m;
  }
  return nullptr;
}

MarkerListEntry* FindNextTempoMarkerAfter(ProjektInfo* p, int64_t position,
                                          MarkerListEntry* marker) {
  if (!p || !marker || marker == p->pi_BaseTempo || (p->pi_TempoFlags & kTempoMapOff))
    return FindNextTempoMarker(p, position, nullptr);
  for (ListNode* n = ListNext(&marker->mle_Node); n; n = ListNext(n)) {
    MarkerListEntry* m = MarkerFromNode(n);
    if (IsEnabledTempoMarker(m) && m->mle_Start >= position) return m;
  }
  return nullptr;
}

double TempoAt(ProjektInfo* p, int64_t position, MarkerListEntry* marker) {
  if (!p) return 120.0;
  const MarkerListEntry* m = marker ? marker : TempoMarkerAt(p, position);
  if (!m) return projectTempo(p);
  return m->mle_Tempo +
         static_cast<double>(position - m->mle_Start) * m->mle_TempoSlope / ProjectRate(p);
}

bool CanMoveTempoMarker(ProjektInfo* p, MarkerListEntry* marker, int64_t position) {
  if (!marker) return false;
  if (!IsEnabledTempoMarker(marker)) return true;
  bool after = false;
  for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n)) {
    MarkerListEntry* m = MarkerFromNode(n);
    if (m == marker) {
      after = true;
      continue;
    }
    if (!IsEnabledTempoMarker(m)) continue;
    if (!after && m->mle_Start >= position) return false;
    if (after && m->mle_Start <= position) return false;
  }
  return true;
}

void CopyTempoFields(MarkerListEntry* d, const MarkerListEntry* s) {
  if (!d || !s) return;
  d->mle_Start = s->mle_Start;
  d->mle_End = s->mle_End;
  d->mle_CueId = s->mle_CueId;
  d->mle_Number2 = s->mle_Number2;
  d->mle_KindFlags = s->mle_KindFlags;
  d->mle_TempoFlags = s->mle_TempoFlags;
  d->mle_BarPosition = s->mle_BarPosition;
  d->mle_QuarterPosition = s->mle_QuarterPosition;
  d->mle_Tempo = s->mle_Tempo;
  d->mle_TempoSlope = s->mle_TempoSlope;
  d->mle_NextTempoPosition = s->mle_NextTempoPosition;
  d->mle_TempoWork = s->mle_TempoWork;
}

void SetTempoMarkerFields(ProjektInfo* p, MarkerListEntry* m, unsigned flags) {
  if (!p || !m) return;
  MarkerListEntry* inForce = TempoMarkerAt(p, m->mle_Start);
  if (flags & 0x10) {
    m->mle_TempoFlags = (m->mle_TempoFlags | kTempoMusical) & ~kTempoSignature;
    const double s = static_cast<double>(m->mle_Start);
    const double q = quarterAt(p, s);
    const double d = halfSampleQuarters(p, s);
    const double snapped = std::floor(q * 64.0 + 0.5) / 64.0;
    double working = s;
    if (std::fabs(snapped - q) < d) working = std::llround(sampleOfQuarter(p, snapped));
    m->mle_BarPosition = SamplesToMusicalTime(p, working, nullptr, 0, 0);
    if (m->mle_Tempo < 1) m->mle_Tempo = TempoAt(p, m->mle_Start, inForce);
  } else if (flags & 0x40) {
    m->mle_CueId = inForce ? sigNumerator(inForce) : p->pi_BeatsPerBar;
    m->mle_Number2 = inForce ? sigDenominator(inForce) : p->pi_BeatUnit;
    m->mle_TempoFlags =
        (m->mle_TempoFlags & ~(kTempoMusical | kTempoSignatureDiffers)) | kTempoSignature;
  } else {
    m->mle_TempoFlags &= ~(kTempoMusical | kTempoSignature);
    m->mle_Tempo = inForce ? TempoAt(p, m->mle_Start, inForce) : projectTempo(p);
  }
  m->mle_KindFlags |= kMarkerTempo;
}

MarkerListEntry* InsertTempoMarker(ProjektInfo* p, int64_t position, unsigned flags, double bpm) {
  if (!p) return nullptr;
  if (flags & 1) TempoStoreObjectMusicalPositions(p, nullptr, 0, nullptr, nullptr);
  if (position < 0) {
    const bool snap = position == -2 && (p->pi_SnapFlags & 1);
    position = std::max<int64_t>(p->pi_RangeInfo.ri_Left, 0);
    if (snap) {
      const double div = p->pi_SnapDivision >= 2 ? 1.0 / p->pi_SnapDivision : 1.0;
      const double q = std::floor(quarterAt(p, static_cast<double>(position)) / div + 0.5) * div;
      position = std::max<int64_t>(0, std::llround(sampleOfQuarter(p, q)));
    }
  }
  // The undo step keeps the map as it was before the marker came.
  if (flags & 0x200) CreateUndoProjekt(p, 513, 0, 0, nullptr);
  CursorEntryRequest request;
  request.position = position;
  request.mode = 1;
  MarkerListEntry* m = NewCursorEntry(p, request, 0);
  if (!m) return nullptr;
  m->mle_NextTempoPosition = -1;
  if (!(flags & 0x50) && bpm > 0) {
    if (bpm < 1)
      plat::log(plat::LogLevel::Warning, "tempo marker of %.3f BPM: below 1, it stays disabled",
                bpm);
    m->mle_Tempo = bpm;
    m->mle_KindFlags |= kMarkerTempo;
  } else {
    SetTempoMarkerFields(p, m, flags & 0x50);
  }
  if (flags & 0x200) {
    if (p->pi_Kind == kProjektKindVip && !(p->pi_Flags & kProjectCreatedFlag)) ++p->pi_Changes;
    TempoRecalcMap(p, 0, nullptr);
    TempoFollowMap(p, nullptr, nullptr, 0);
    RedrawProject(p, 0x3, 0);
    NotifyMarkerChanged(p, m, 0);
  }
  return m;
}

void TempoRecalcMap(ProjektInfo* p, int mode, MarkerListEntry* changed) {
  if (!p) return;
  const double rate = ProjectRate(p);
  MarkerListEntry* base = InitBaseTempo(p);
  if (!base) return;
  if (p->pi_TempoFlags & kTempoMapOff) {
    PublishTempoSnapshot(p, true);
    return;
  }
  const uint32_t options = mode == 0 ? 0 : p->pi_TempoOptions;
  int sigNum = sigNumerator(base), sigDen = sigDenominator(base);
  double e = base->mle_Tempo;

  for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n)) {
    MarkerListEntry* m = MarkerFromNode(n);
    m->mle_TempoWork |= kTempoWorkPending;
    // What this recomputation disabled itself is tested again.
    if (IsTempoMarker(m) && (m->mle_TempoWork & kTempoWorkAutoDisabled)) {
      m->mle_TempoFlags &= ~kTempoModeDisabled;
      m->mle_TempoWork &= ~kTempoWorkAutoDisabled;
    }
  }

  MarkerListEntry* r = base;
  double t = base->mle_Tempo;
  bool changedSeen = false;
  while (MarkerListEntry* m = firstPendingTempo(p)) {
    if (m == changed) changedSeen = true;
    uint32_t& tm = m->mle_TempoFlags;
    const bool signature = (tm & (kTempoSignature | kTempoSignatureDiffers)) != 0;
    const bool barLocked = (tm & kTempoMusical) != 0;
    const bool disabled = (tm & kTempoModeDisabled) != 0;
    const bool snapped = mode == 2 && m == changed && !barLocked;
    const bool keepsQuarter = mode >= 1 && !(options & kTempoOptNoKeepQuarter) &&
                              (mode != 3 || changedSeen) && !barLocked && !disabled &&
                              m->mle_QuarterPosition > 0;
    const double rQpb = quartersPerBar(r);

    // a. Markers that keep a musical place are put back on it.
    if (signature || snapped || keepsQuarter) {
      double tempo = e;
      if ((tm & kTempoInterpolate) && !(tm & kTempoSignature) && m->mle_Tempo >= 1)
        tempo = 0.5 * (e + m->mle_Tempo);
      const double perQuarter = rate * 60.0 / tempo;
      const double ds = static_cast<double>(m->mle_Start - r->mle_Start);
      double dq;
      if (signature) {
        const double bars = r->mle_BarPosition + ds / perQuarter / rQpb;
        dq = (std::floor(bars + 0.5) - r->mle_BarPosition) * rQpb;
      } else if (snapped) {
        double q = r->mle_QuarterPosition + ds / perQuarter;
        if (p->pi_SnapDivision >= 2) {
          const double step = (p->pi_SnapFlags & 4) ? p->pi_SnapDivision : 1.0 / p->pi_SnapDivision;
          q = std::floor(q / step + 0.5) * step;
        }
        dq = RoundQuarters1024(q) - r->mle_QuarterPosition;
      } else {
        dq = RoundQuarters1024(m->mle_QuarterPosition) - r->mle_QuarterPosition;
      }
      if (dq >= 0) {
        const int64_t position = r->mle_Start + std::llround(dq * perQuarter);
        if (position != m->mle_Start) moveMarker(p, m, position, dq == 0 ? r : nullptr);
        if (signature || snapped) tm |= kTempoPlacedByRule;
      }
    }

    // b.
    m->mle_TempoWork &= ~kTempoWorkPending;
    m->mle_NextTempoPosition = -1;
    if (tm & kTempoSignature) m->mle_Tempo = e;
    if (!(tm & kTempoSignatureDiffers)) {
      m->mle_CueId = sigNum;
      m->mle_Number2 = sigDen;
    }
    if (!barLocked && m->mle_Tempo < 1) disableByRecalc(m);
    const double ds = static_cast<double>(m->mle_Start - r->mle_Start);

    // c. The ramp into this marker; a segment without one is constant.
    double slope = 0.0;
    if ((tm & kTempoInterpolate) && !barLocked && m->mle_Tempo != t && ds > 0)
      slope = rate * (m->mle_Tempo - t) / ds;

    // d. Bar position, or for a bar-locked marker the tempo that reaches it.
    const double f = 1.0 / (60.0 * rate) / rQpb;
    if (barLocked) {
      if (tm & kTempoSignatureDiffers) m->mle_BarPosition = std::floor(m->mle_BarPosition + 0.5);
      if (ds <= 0 || m->mle_BarPosition <= r->mle_BarPosition + 0.001) {
        disableByRecalc(m);
      } else {
        const double T = (m->mle_BarPosition - r->mle_BarPosition) / ds / f;
        if (r != base && !(r->mle_TempoFlags & (kTempoMusical | kTempoSignature)))
          tm |= kTempoInterpolate;
        if (tm & kTempoInterpolate) {
          const double end = 2.0 * T - t;
          if (end < 1) {
            disableByRecalc(m);
          } else {
            slope = rate * (end - t) / ds;
            m->mle_Tempo = end;
          }
        } else {
          m->mle_Tempo = T;
          t = T;
        }
      }
    } else {
      const double tempo = std::fabs(slope) > 0.000001 ? 0.5 * (t + m->mle_Tempo) : t;
      m->mle_BarPosition = r->mle_BarPosition + f * ds * tempo;
    }

    // e.
    const double q = r->mle_QuarterPosition + (m->mle_BarPosition - r->mle_BarPosition) * rQpb;
    if (keepsQuarter && std::fabs(q - m->mle_QuarterPosition) < 0.001)
      m->mle_BarPosition =
          r->mle_BarPosition + (m->mle_QuarterPosition - r->mle_QuarterPosition) / rQpb;
    else
      m->mle_QuarterPosition = q;

    // f.
    if (!(tm & kTempoModeDisabled)) {
      r->mle_Tempo = t;
      r->mle_TempoSlope = slope;
      r->mle_NextTempoPosition = m->mle_Start;
      if (signature) {
        sigNum = sigNumerator(m);
        sigDen = sigDenominator(m);
      }
      if (!(tm & kTempoSignature)) e = m->mle_Tempo;
      r = m;
      t = m->mle_Tempo;
      r->mle_TempoSlope = 0.0;  // until a ramp into the next marker
    }
  }

  // Plain markers follow the map at their quarter positions.
  std::vector<MarkerListEntry*> follow;
  for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n)) {
    MarkerListEntry* m = MarkerFromNode(n);
    if (mode >= 1 && (options & kTempoOptPlainFollow) && isPlainMarker(m) &&
        (m->mle_TempoWork & kTempoWorkPending) && m->mle_QuarterPosition > 0)
      follow.push_back(m);
    m->mle_TempoWork &= ~kTempoWorkPending;
  }
  for (MarkerListEntry* m : follow) {
    const int64_t position = std::llround(sampleOfQuarter(p, m->mle_QuarterPosition));
    if (position != m->mle_Start) moveMarker(p, m, position, nullptr);
  }
  PublishTempoSnapshot(p, false);
}

double SamplesToMusicalTime(ProjektInfo* p, double samples, MarkerListEntry** hint, unsigned flags,
                            int rate) {
  if (!p) return 0.0;
  const double r = rate >= 1 ? rate : ProjectRate(p);
  const auto position = static_cast<int64_t>(std::ceil(samples));
  MarkerListEntry* m = (flags & kMusicalFromHint) && hint && *hint
                           ? FindTempoMarkerFrom(p, position, *hint, INT_MAX)
                           : TempoMarkerAt(p, position);
  if (!m) return 0.0;
  if (hint) *hint = m;
  const double dq = quartersFrom(m, samples, r);
  if (flags & kMusicalQuarters) return m->mle_QuarterPosition + dq;
  return m->mle_BarPosition + dq / quartersPerBar(m);
}

double MusicalTimeToSamples(ProjektInfo* p, double position, MarkerListEntry** hint,
                            unsigned flags) {
  if (!p) return 0.0;
  const bool quarters = (flags & kMusicalQuarters) != 0;
  MarkerListEntry* start = (flags & kMusicalFromHint) && hint ? *hint : nullptr;
  MarkerListEntry* m = recordBeforeMusical(p, position, quarters, start);
  if (!m) return 0.0;
  if (hint) *hint = m;
  const double dq = quarters ? position - m->mle_QuarterPosition
                             : (position - m->mle_BarPosition) * quartersPerBar(m);
  return static_cast<double>(m->mle_Start) + secondsFor(m, dq) * ProjectRate(p);
}

double SnapshotSamplesToMusicalTime(const TempoSnapshot* s, double samples, unsigned flags) {
  const MarkerListEntry* m =
      SnapshotTempoMarkerAt(s, static_cast<int64_t>(std::ceil(samples)));
  if (!m) return 0.0;
  const double dq = quartersFrom(m, samples, s->sampleRate >= 1 ? s->sampleRate : 44100.0);
  if (flags & kMusicalQuarters) return m->mle_QuarterPosition + dq;
  return m->mle_BarPosition + dq / quartersPerBar(m);
}

double SnapshotMusicalTimeToSamples(const TempoSnapshot* s, double position, unsigned flags) {
  if (!s || s->count < 1) return 0.0;
  const bool quarters = (flags & kMusicalQuarters) != 0;
  // The record whose musical position lies last before `position`.
  const MarkerListEntry* m = &s->records[0];
  if (m->mle_NextTempoPosition >= 0 && position > 0)
    for (int i = 1; i < s->count; ++i) {
      const MarkerListEntry* r = &s->records[i];
      if (!IsEnabledTempoMarker(r)) continue;
      if ((quarters ? r->mle_QuarterPosition : r->mle_BarPosition) >= position) break;
      m = r;
    }
  const double dq = quarters ? position - m->mle_QuarterPosition
                             : (position - m->mle_BarPosition) * quartersPerBar(m);
  return static_cast<double>(m->mle_Start) +
         secondsFor(m, dq) * (s->sampleRate >= 1 ? s->sampleRate : 44100.0);
}

double QuartersToSamples(ProjektInfo* p, double quarters, MarkerListEntry** hint, unsigned flags) {
  return MusicalTimeToSamples(p, quarters, hint, flags | kMusicalQuarters);
}

void TempoStoreObjectMusicalPositions(ProjektInfo* p, PlayListEntry* o, unsigned flags,
                                      double* origin, ProjektInfo* markerProject) {
  if (!p) return;
  if (!o) {
    if (p->pi_Kind != kProjektKindVip) return;
    for (ListNode* t = ListFirst(&p->pi_Samples); t; t = ListNext(t))
      for (ListNode* n = ListFirst(&asTrack(t)->si_Objects); n; n = ListNext(n))
        if (asObject(n)->ple_Kind == kEntryObject)
          TempoStoreObjectMusicalPositions(p, asObject(n), flags | 0x40000, nullptr, nullptr);
    if (flags & 0x10000) RefreshMidiEditorForObject(p, 0);
    ProjektInfo* mp = markerProject ? markerProject : p;
    for (ListNode* n = ListFirst(&mp->pi_Markers[0]); n; n = ListNext(n)) {
      MarkerListEntry* m = MarkerFromNode(n);
      if (IsTempoMarker(m)) continue;
      const double s = static_cast<double>(m->mle_Start);
      const double q = quarterAt(p, s);
      const double snapped = std::floor(q * 64.0 + 0.5) / 64.0;
      m->mle_QuarterPosition = std::fabs(snapped - q) <= halfSampleQuarters(p, s) ? snapped : q;
    }
    return;
  }
  auto* ext = static_cast<ObjectExtData*>(GetObjectExtData(o, 1));
  if (!ext) return;
  const bool always = (flags & 0x20000) != 0;
  const double start = static_cast<double>(o->ple_StartZeit);
  const double end = static_cast<double>(o->ple_EndZeit);
  const double exactStart = quarterAt(p, start);
  const double roundedStart = RoundQuarters1024(exactStart);
  const double before = quarterAt(p, start - 1), after = quarterAt(p, start + 1);
  ext->startQuarters =
      always || (roundedStart >= before && roundedStart <= after) ? roundedStart : exactStart;
  ProjektInfo* source = o->ple_Project;
  if ((flags & 8) && source && source->midiLengthQuarters != 0) {
    ext->endQuarters = ext->startQuarters + source->midiLengthQuarters;
    source->midiLengthQuarters = 0;
  } else {
    ext->endQuarters = roundedWithin(quarterAt(p, end), halfSampleQuarters(p, end), always);
  }
  const double originSample = start - static_cast<double>(o->ple_SourceStart);
  const double exactOrigin = quarterAt(p, originSample);
  const double originQ = roundedWithin(exactOrigin, halfSampleQuarters(p, originSample), always);
  ext->originResidual = sampleOfQuarter(p, originQ) - originSample;
  ext->startInSource = ext->startQuarters - originQ;
  ext->endInSource = ext->endQuarters - originQ;
  if (always) {
    ext->startInSource = RoundQuarters1024(ext->startInSource);
    ext->endInSource = RoundQuarters1024(ext->endInSource);
  }
  if (origin) *origin = originQ;
  if ((flags & 0x10000) && !(flags & 0x40000)) NotifyMidiEditorObject(p, o);
}

namespace {

bool follows(ProjektInfo* p, SampleInfo* track, PlayListEntry* o, unsigned flags) {
  const bool midi = isMidiObject(o);
  if ((flags & 2) && !midi) return false;
  if ((flags & 1) && !(o->ple_Flags & (1u | (1u << 22)))) return false;
  if (track && (track->si_TrackFlags & kTrackTempoLocked) && !(flags & 4) &&
      !(p->pi_TempoOptions & kTempoOptLockedTracks))
    return false;
  if (midi) return !(p->pi_TempoOptions & kTempoOptMidiStays) || (flags & 0x8000);
  return (p->pi_TempoOptions & kTempoOptAudioFollows) != 0;
}

void followObject(ProjektInfo* p, PlayListEntry* o, unsigned flags) {
  auto* ext = static_cast<ObjectExtData*>(GetObjectExtData(o, 0));
  if (!ext) return;
  const bool midi = isMidiObject(o);
  ProjektInfo* source = o->ple_Project;
  const bool musical = source && (source->pi_Flags & kMidiProjectFlag);
  if (flags & 0x2000) {
    const double now = quarterAt(p, static_cast<double>(o->ple_StartZeit));
    ext->endQuarters += RoundQuarters1024(now - ext->startQuarters);
    ext->startQuarters = now;
    if (midi) {
      o->ple_EndZeit = std::llround(sampleOfQuarter(p, ext->endQuarters));
    } else {
      const double end = static_cast<double>(o->ple_EndZeit);
      ext->endQuarters = roundedWithin(quarterAt(p, end), 2 * halfSampleQuarters(p, end), false);
    }
  } else {
    const int64_t length = o->ple_EndZeit - o->ple_StartZeit;
    o->ple_StartZeit = std::llround(sampleOfQuarter(p, ext->startQuarters));
    o->ple_EndZeit =
        musical ? std::llround(sampleOfQuarter(p, ext->endQuarters)) : o->ple_StartZeit + length;
    const double s = static_cast<double>(o->ple_StartZeit);
    ext->startQuarters = roundedWithin(ext->startQuarters, halfSampleQuarters(p, s), false);
  }
  const double originQ = ext->startQuarters - ext->startInSource;
  const double originSample = sampleOfQuarter(p, originQ) - ext->originResidual;
  if (musical) {
    int64_t from = std::llround(sampleOfQuarter(p, originQ + ext->startInSource) - originSample);
    const int64_t to = std::llround(sampleOfQuarter(p, originQ + ext->endInSource) - originSample);
    if (std::llabs(from) <= 2) from = 0;
    o->ple_SourceStart = from;
    o->ple_SourceEnd = to;
  }
  if (midi) {
    MidiEventArray& events = source->midiEvents;
    MarkerListEntry* hint = nullptr;
    for (int i = 0; i < events.count; ++i) {
      MidiEvent& e = events.events[i];
      if (e.quarterPos < 0) continue;
      SetMidiEventTime(p, o, &e, e.quarterPos, 12, &hint, &originQ);
    }
  }
}

}  // namespace

void TempoFollowMap(ProjektInfo* p, SampleInfo* track, PlayListEntry* o, unsigned flags) {
  if (!p) return;
  if (o) {
    if (follows(p, track, o, flags)) followObject(p, o, flags);
    return;
  }
  if (p->pi_Kind != kProjektKindVip) return;
  for (ListNode* t = ListFirst(&p->pi_Samples); t; t = ListNext(t)) {
    SampleInfo* tr = asTrack(t);
    if (track && tr != track) continue;
    // Objects may change places: take them off and put them back in order.
    std::vector<PlayListEntry*> objects;
    for (ListNode* n = ListFirst(&tr->si_Objects); n; n = ListNext(n))
      if (asObject(n)->ple_Kind == kEntryObject) objects.push_back(asObject(n));
    bool moved = false;
    for (PlayListEntry* obj : objects) {
      if (!follows(p, tr, obj, flags)) continue;
      const int64_t before = obj->ple_StartZeit;
      followObject(p, obj, flags);
      moved |= obj->ple_StartZeit != before;
    }
    if (!moved) continue;
    for (PlayListEntry* obj : objects) ListRemove(&obj->ple_Node, &tr->si_ObjectCount, -2);
    std::stable_sort(objects.begin(), objects.end(), [](PlayListEntry* a, PlayListEntry* b) {
      return a->ple_StartZeit < b->ple_StartZeit;
    });
    for (PlayListEntry* obj : objects)
      ListAddTail(&tr->si_Objects, &obj->ple_Node, &tr->si_ObjectCount, -2);
  }
}
