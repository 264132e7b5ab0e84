// The view, range, cursor and display commands of a project window.
#include <algorithm>

#include "app/Cor4Doc.h"
#include "app/DocCommands.h"
#include "app/DocumentChecks.h"
#include "app/MessageLoop.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/RangeEditServices.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/SettingsSwitches.h"
#include "engine/EngineServices.h"
#include "engine/PlayPosition.h"
#include "engine/PlaybackControl.h"
#include "project/MarkerLists.h"
#include "project/ProjectNotifications.h"

namespace {

using doccmd::AddCommand;
using doccmd::AddServiceCommand;
using doccmd::AddUpdate;
using S = DocumentServices;

// Option 106: the object edge movers stay on the current track when it has
// objects.
constexpr int kOptionEdgeOnCurrentTrack = 106;

SampleInfo* firstTrack(ProjektInfo* p) {
  return reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
}

int currentDisplay(const ProjektInfo* p) {
  return p->pi_CurrentDisplay >= 0 && p->pi_CurrentDisplay < 3 ? p->pi_CurrentDisplay : 0;
}

bool hasMarkers(const ProjektInfo* p) { return p && p->pi_MarkerCount[0] > 0; }

void centreOn(ProjektInfo* p, int64_t pos) { CenterDisplayOnPosition(p, currentDisplay(p), pos, 1, 1); }

// The horizontal view commands, each followed by the pitch shifter's view.
template <typename Entry, typename Call>
void horizontal(CCor4Doc& doc, plat::UINT id, Entry S::* entry, Call call) {
  AddServiceCommand(doc, id, entry, [call](const auto& f, ProjektInfo* p) {
    call(f, p);
    projectViewReceivers().RefreshAdvPitchShifterView();
  });
}

// The object edge track: the current track when option 106 is set and it
// has objects, else all tracks.
int edgeTrack(ProjektInfo* p) {
  if (!GetIniValue(kOptionEdgeOnCurrentTrack)) return -1;
  SampleInfo* t = GetVipTrack(p, GetCurrentTrackIndex(p));
  return t && t->si_ObjectCount > 0 ? GetCurrentTrackIndex(p) : -1;
}

constexpr uint32_t kGridOn = 0x1;
constexpr int kGridObject = 1, kGridRange = 2, kGridBar = 3, kGridBeat = 4, kGridFrame = 8;
// pi_Flags2 bit 0x100000: the display layout is locked (no overview).
constexpr uint32_t kFlags2OverviewLocked = 0x100000;
constexpr uint32_t kDisplayOverviewMark = 0x80;

ProjectGrid* gridOf(ProjektInfo* p) {
  const auto& g = documentServices().projectGrid;
  return p && g ? g(p) : nullptr;
}

// Samples of one beat: rate x 60 / tempo.
double beatSpacing(const ProjektInfo* p) {
  return p->pi_Tempo > 0.0 ? p->pi_SampleRate * 60.0 / p->pi_Tempo : 0.0;
}

// The range grid: spacing = range length (1 when 0), offset = start modulo
// the spacing; an empty range keeps both and asks for one.
void rangeGrid(ProjektInfo* p, ProjectGrid& g) {
  const RangeInfo r = p->pi_RangeInfo;
  if (r.ri_Left == r.ri_Right) {
    MsgNeedsMarkedRange();
    return;
  }
  const int64_t start = std::min(r.ri_Left, r.ri_Right);
  const int64_t length = std::max(r.ri_Left, r.ri_Right) - start;
  g.spacing = length > 0 ? static_cast<double>(length) : 1.0;
  const auto step = static_cast<int64_t>(g.spacing);
  g.offset = step != 0 ? start % step : 0;
}

void pageMove(ProjektInfo* p, bool right) {
  const S& s = documentServices();
  auto& mover = right ? s.moveRangeByType : s.moveRangeByTypeAlt;
  if (!mover || IsScrubbing() || KeyRepeatState < 0) return;
  SampleInfo* track = firstTrack(p);
  if (!track) return;
  const bool noneCurrent = p->pi_CurrentDisplay < 0 || p->pi_CurrentDisplay > 2;
  const TrackView& view = track->si_Displays[noneCurrent ? 0 : p->pi_CurrentDisplay];
  if (view.w <= 0) return;
  if (noneCurrent) p->pi_CurrentDisplay = 0;
  int64_t step = (view.s1 - view.s0) / view.w * (KeyRepeatState != 0 ? 5 : 1);
  // On a bar, beat or timecode frame grid the step goes to the next grid
  // position.
  if (const ProjectGrid* g = gridOf(p); g && (g->flags & kGridOn) && s.getGridPosition) {
    const bool framed = g->type == kGridFrame && (g->frameKind == 7 || (g->frameKind >= 9 && g->frameKind <= 16));
    if (g->type == kGridBar || g->type == kGridBeat || framed) {
      const int64_t at = p->pi_RangeInfo.ri_Left;
      const int64_t next = s.getGridPosition(p, at, right ? 1 : -1);
      step = right ? next - at : at - next;
    }
  }
  if (step < 1) step = 1;
  int type = 1;
  if (p->pi_RangeInfo.ri_Left == p->pi_RangeInfo.ri_Right) {
    type = 0;
    if (OutputRunsFor(p) && s.getPlayPosOrRangeLeft) {
      const int64_t pos = s.getPlayPosOrRangeLeft(p, 0);
      RangeInfo at = p->pi_RangeInfo;
      at.ri_Left = at.ri_Right = pos;
      SetProjectRange(p, &p->pi_RangeInfo, &at, 4);
    }
  }
  mover(p, type, right ? step : -step, KeyIsDown);
}

void checkIf(plat::CommandUi& ui, bool on) { ui.setCheck(on ? 1 : 0); }

void overviewMode(ProjektInfo* p) {
  const S& s = documentServices();
  uint32_t* flags = s.displayFlags ? s.displayFlags(p) : nullptr;
  if (!flags || (p->pi_Flags2 & kFlags2OverviewLocked)) return;
  if (p->pi_Displays == 2) {
    p->pi_Displays = 1;
    p->pi_CurrentDisplay = 0;
  } else if (p->pi_Displays == 1) {
    if (s.copyDisplayView) s.copyDisplayView(p, 0, 1);
    p->pi_Displays = 2;
    *flags |= kDisplayOverviewMark;
    p->pi_CurrentDisplay = 1;
    if (s.zoomDisplayVerticalAll) s.zoomDisplayVerticalAll(p);
    if (s.zoomDisplayToProject) s.zoomDisplayToProject(p, 0, 1);
  } else if (p->pi_Displays == 3) {
    if (p->pi_CurrentDisplay == 2) p->pi_CurrentDisplay = 0;
    p->pi_Displays = 2;
    *flags |= kDisplayOverviewMark;
  }
  RedrawProject(p, 9, 1);
}

}  // namespace

void AddDocViewCommands(CCor4Doc& doc) {
  // Horizontal view.
  horizontal(doc, 32775, &S::zoomDisplayToProject, [](const auto& f, ProjektInfo* p) { f(p, 1, 1); });
  horizontal(doc, 32769, &S::scrollDisplayPageLeft, [](const auto& f, ProjektInfo* p) { f(p); });
  horizontal(doc, 32768, &S::scrollDisplayToStart, [](const auto& f, ProjektInfo* p) { f(p); });
  horizontal(doc, 32770, &S::scrollDisplayHalfLeft, [](const auto& f, ProjektInfo* p) { f(p); });
  horizontal(doc, 32773, &S::zoomDisplayToRange, [](const auto& f, ProjektInfo* p) { f(p, 1); });
  horizontal(doc, 32777, &S::scrollDisplayPageRight, [](const auto& f, ProjektInfo* p) { f(p); });
  horizontal(doc, 32778, &S::scrollDisplayToEnd, [](const auto& f, ProjektInfo* p) { f(p); });
  horizontal(doc, 32776, &S::scrollDisplayHalfRight, [](const auto& f, ProjektInfo* p) { f(p); });
  horizontal(doc, 32771, &S::zoomDisplayOneToOne, [](const auto& f, ProjektInfo* p) { f(p); });
  horizontal(doc, 32772, &S::zoomDisplayIn, [](const auto& f, ProjektInfo* p) { f(p, 0); });
  horizontal(doc, 32774, &S::zoomDisplayOut, [](const auto& f, ProjektInfo* p) { f(p, 0); });

  // Positioning the display.
  AddCommand(doc, 33655, [](ProjektInfo* p) {
    const S& s = documentServices();
    int64_t pos = 0;
    if (OutputRunsFor(p)) {
      if (!s.getPlayPosOrRangeLeft) return;
      pos = s.getPlayPosOrRangeLeft(p, 0);
    } else {
      if (!s.stopPosition) return;
      pos = s.stopPosition(p);
      if (pos < 0)
        pos = 0;
      else
        SetRangeClamped(p, pos, pos);
    }
    centreOn(p, pos);
  });
  doccmd::AddEntryUpdate(
      doc, 33655,
      [] { return documentServices().getPlayPosOrRangeLeft && documentServices().stopPosition; },
      nullptr);
  for (const plat::UINT id : {33872u, 33873u}) {
    const bool larger = id == 33873;
    AddServiceCommand(doc, id, &S::getEditRangeAlt, [larger](const auto& f, ProjektInfo* p) {
      const RangeInfo* r = f(p, -2);
      if (!r) return;
      centreOn(p, larger ? std::max(r->ri_Left, r->ri_Right) : std::min(r->ri_Left, r->ri_Right));
    });
  }

  // Vertical view.
  AddServiceCommand(doc, 32797, &S::zoomDisplayVerticalAll, [](const auto& f, ProjektInfo* p) { f(p); });
  AddServiceCommand(doc, 32798, &S::scrollDisplayHalfDown, [](const auto& f, ProjektInfo* p) { f(p); });
  AddServiceCommand(
      doc, 32795, &S::zoomDisplayVerticalToRange,
      [](const auto& f, ProjektInfo* p) {
        if (IsVip(p) || !p->pi_VerticalLock) f(p);
      },
      [](ProjektInfo* p, plat::CommandUi& ui) { ui.enable(IsVip(p) || !p->pi_VerticalLock); });
  AddServiceCommand(doc, 32793, &S::zoomDisplayVerticalOneToOne, [](const auto& f, ProjektInfo* p) { f(p); });
  AddServiceCommand(doc, 33866, &S::zoomDisplayVerticalDefault, [](const auto& f, ProjektInfo* p) { f(p, 1); });
  AddServiceCommand(doc, 32791, &S::scrollDisplayUp, [](const auto& f, ProjektInfo* p) { f(p, 0); });
  AddServiceCommand(doc, 32790, &S::scrollDisplayToTop, [](const auto& f, ProjektInfo* p) { f(p); });
  AddServiceCommand(doc, 32792, &S::scrollDisplayHalfUp, [](const auto& f, ProjektInfo* p) { f(p); });
  AddServiceCommand(doc, 32794, &S::zoomDisplayVerticalIn, [](const auto& f, ProjektInfo* p) { f(p); });
  AddServiceCommand(doc, 32796, &S::zoomDisplayVerticalOut, [](const auto& f, ProjektInfo* p) { f(p); });
  AddServiceCommand(doc, 32799, &S::scrollDisplayDown, [](const auto& f, ProjektInfo* p) { f(p, 0); });
  AddServiceCommand(doc, 32800, &S::scrollDisplayToBottom, [](const auto& f, ProjektInfo* p) { f(p); });

  // Display counts: the document's own entries do nothing.
  for (int n = 1; n <= 3; ++n) {
    const plat::UINT id = 32786 + n;
    doc.addCommand(id, [] {});
    AddUpdate(doc, id, [n](ProjektInfo* p, plat::CommandUi& ui) {
      ui.enable(p != nullptr);
      checkIf(ui, p && p->pi_Displays == n);
    });
  }

  // The overview mode.
  AddServiceCommand(doc, 42495, &S::displayFlags, [](const auto&, ProjektInfo* p) { overviewMode(p); },
                    [](ProjektInfo* p, plat::CommandUi& ui) {
                      ui.enable(true);
                      uint32_t* flags = documentServices().displayFlags(p);
                      checkIf(ui, p->pi_Displays == 2 && flags && (*flags & kDisplayOverviewMark));
                    });

  // The grid; each grid command ends with the transport's tempo display.
  const struct {
    plat::UINT id;
    int action;  // 0 off, 1 on, 2 toggle, else the grid type
  } grids[] = {{32944, 0},     {33047, 1},         {33048, 2},         {33978, kGridObject + 10},
               {33979, kGridRange + 10}, {33980, kGridBar + 10}, {42383, kGridBeat + 10},
               {33981, kGridFrame + 10}};
  for (const auto& row : grids) {
    AddServiceCommand(
        doc, row.id, &S::projectGrid,
        [action = row.action](const auto&, ProjektInfo* p) {
          ProjectGrid* g = gridOf(p);
          if (!g) return;
          if (action == 0) {
            g->flags &= ~kGridOn;
          } else if (action == 1) {
            g->flags |= kGridOn;
          } else if (action == 2) {
            g->flags ^= kGridOn;
            if (const auto& paint = documentServices().paintProjectTracks) paint(p, 1);
          } else {
            g->flags |= kGridOn;
            g->type = action - 10;
            if (g->type == kGridRange) rangeGrid(p, *g);
            if (g->type == kGridBar || g->type == kGridBeat) g->spacing = beatSpacing(p);
          }
          if (const auto& tempo = documentServices().updateTransportTempoDisplay) tempo(-1, -1, 0);
        },
        [action = row.action](ProjektInfo* p, plat::CommandUi& ui) {
          ui.enable(true);
          const ProjectGrid* g = gridOf(p);
          const bool on = g && (g->flags & kGridOn);
          checkIf(ui, action == 0 ? !on : action < 10 ? on : g && g->type == action - 10);
        });
  }

  // Range movers.
  AddServiceCommand(
      doc, 32781, &S::moveRangeByType,
      [](const auto& f, ProjektInfo* p) {
        const RangeInfo& r = p->pi_RangeInfo;
        if (IsVip(p) && r.ri_Left == 0 && r.ri_Right == p->pi_Length) {
          if (const auto& span = documentServices().setRangeTrackSpan) span(p, -1);
          return;
        }
        f(p, 7, 0, 0);
      },
      [](ProjektInfo* p, plat::CommandUi& ui) {
        ui.enable(true);
        checkIf(ui, p->pi_RangeInfo.ri_Left == 0 && p->pi_RangeInfo.ri_Right == p->pi_Length);
      });
  AddServiceCommand(
      doc, 32783, &S::moveRangeByType, [](const auto& f, ProjektInfo* p) { f(p, 6, 0, 0); },
      [](ProjektInfo* p, plat::CommandUi& ui) {
        ui.enable(true);
        checkIf(ui, p->pi_RangeInfo.ri_Left == p->pi_Length && p->pi_RangeInfo.ri_Right == p->pi_Length);
      });
  AddServiceCommand(
      doc, 32782, &S::moveRangeByTypeAlt, [](const auto& f, ProjektInfo* p) { f(p, 6, 0, 0); },
      [](ProjektInfo* p, plat::CommandUi& ui) {
        ui.enable(true);
        checkIf(ui, p->pi_RangeInfo.ri_Left == 0 && p->pi_RangeInfo.ri_Right == 0);
      });
  AddServiceCommand(doc, 32779, &S::moveRangeByTypeAlt, [](const auto& f, ProjektInfo* p) { f(p, 5, 0, 0); });
  AddServiceCommand(doc, 32780, &S::moveRangeByType, [](const auto& f, ProjektInfo* p) { f(p, 5, 0, 0); });
  AddServiceCommand(doc, 33024, &S::moveRangeByTypeAlt, [](const auto& f, ProjektInfo* p) { f(p, 3, 0, 0); });
  AddServiceCommand(doc, 33025, &S::moveRangeByType, [](const auto& f, ProjektInfo* p) { f(p, 3, 0, 0); });
  AddServiceCommand(doc, 32784, &S::moveCursorScrollLeft, [](const auto& f, ProjektInfo* p) { f(p, 1, KeyIsDown); });
  AddServiceCommand(doc, 32785, &S::moveCursorScrollRight, [](const auto& f, ProjektInfo* p) { f(p, 1, KeyIsDown); });
  AddServiceCommand(doc, 33067, &S::moveRangeByTypeAlt, [](const auto&, ProjektInfo* p) { pageMove(p, false); });
  AddServiceCommand(doc, 33068, &S::moveRangeByType, [](const auto&, ProjektInfo* p) { pageMove(p, true); });

  // The range collapsed to its start.
  AddCommand(doc, 42484, [](ProjektInfo* p) {
    RangeInfo r = p->pi_RangeInfo;
    r.ri_Right = r.ri_Left;
    SetProjectRange(p, &p->pi_RangeInfo, &r, 7);
  });
  // The track span: none, the current track, all tracks.
  const struct {
    plat::UINT id;
    int span;
  } spans[] = {{42486, 0}, {42487, 1}, {42485, 2}};
  for (const auto& row : spans)
    AddServiceCommand(doc, row.id, &S::setRangeTrackSpan,
                      [span = row.span](const auto& f, ProjektInfo* p) { f(p, span); });

  // The play cursor to the start of the current display's visible span.
  AddCommand(doc, 34491, [](ProjektInfo* p) {
    SampleInfo* track = firstTrack(p);
    if (!track) return;
    const TrackView& view = track->si_Displays[currentDisplay(p)];
    if (view.w <= 0) return;
    SetPlayCursor(p, view.s0, 3, -1);
  });

  // Numbered markers 1 to 10 at the play position.
  doc.addCommandRange(33026, 33035, [&doc](plat::UINT id) {
    if (ProjektInfo* p = doc.project())
      SetMarkerAtPosition(p, static_cast<int>(id - 33026 + 1), 1, 0, -1, nullptr);
  });

  // Markers and object edges.
  const auto markerUpdate = [](ProjektInfo* p, plat::CommandUi& ui) { ui.enable(hasMarkers(p)); };
  AddServiceCommand(doc, 32978, &S::moveToMarkerLeft, [](const auto& f, ProjektInfo* p) { f(p, ShiftHeld(), 0); }, markerUpdate);
  AddServiceCommand(doc, 32979, &S::moveToMarkerRight, [](const auto& f, ProjektInfo* p) { f(p, ShiftHeld(), 0); }, markerUpdate);
  AddServiceCommand(doc, 33807, &S::moveToMarkerLeft, [](const auto& f, ProjektInfo* p) { f(p, 1, 0); }, markerUpdate);
  AddServiceCommand(doc, 33808, &S::moveToMarkerRight, [](const auto& f, ProjektInfo* p) { f(p, 1, 0); }, markerUpdate);
  const auto vipUpdate = [](ProjektInfo* p, plat::CommandUi& ui) { ui.enable(IsVip(p)); };
  AddServiceCommand(
      doc, 32976, &S::moveToObjectEdgeLeft,
      [](const auto& f, ProjektInfo* p) {
        if (RequireVipProject(p)) f(p, ShiftHeld(), edgeTrack(p));
      },
      vipUpdate);
  AddServiceCommand(
      doc, 32977, &S::moveToObjectEdgeRight,
      [](const auto& f, ProjektInfo* p) {
        if (RequireVipProject(p)) f(p, ShiftHeld(), edgeTrack(p));
      },
      vipUpdate);
  AddServiceCommand(
      doc, 33805, &S::moveToObjectEdgeLeft,
      [](const auto& f, ProjektInfo* p) {
        if (RequireVipProject(p)) f(p, 1, -1);
      },
      vipUpdate);
  AddServiceCommand(
      doc, 33806, &S::moveToObjectEdgeRight,
      [](const auto& f, ProjektInfo* p) {
        if (RequireVipProject(p)) f(p, 1, -1);
      },
      vipUpdate);

  // Auto crossfade.
  const struct {
    plat::UINT id;
    int mode;  // 1 set, 0 clear, -1 toggle
  } fades[] = {{33049, 1}, {33051, 0}, {33050, -1}};
  for (const auto& row : fades) {
    AddCommand(doc, row.id, [mode = row.mode](ProjektInfo* p) {
      p->pi_AutoFade = mode < 0 ? !p->pi_AutoFade : mode;
    });
    AddUpdate(doc, row.id, [mode = row.mode](ProjektInfo* p, plat::CommandUi& ui) {
      ui.enable(IsVip(p));
      const bool on = p && p->pi_AutoFade;
      checkIf(ui, mode == 0 ? p && !on : on);
    });
  }

  // Preload.
  AddCommand(doc, 33014, [](ProjektInfo* p) { MySpace(p, 1); });
  AddCommand(doc, 33671, [](ProjektInfo* p) { MySpace(p, 0); });
}
