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
