// The object menu of a virtual project: grouping, colours, names, the
// object clipboard, selection, duplicates, hotspot, locks, muting, looping
// and the automation point deletion.
#include "app/Cor4Doc.h"
#include "app/DocCommands.h"
#include "app/DocumentChecks.h"
#include "arranger/model/RangeProjects.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/SettingsSwitches.h"
#include "core/TrackCurves.h"
#include "core/UndoCopies.h"
#include "project/MarkerLists.h"
#include "project/ObjectEdits.h"
#include "project/ObjectNudge.h"

namespace {

using doccmd::AddCommand;
using doccmd::AddServiceCommand;
using doccmd::AddUpdate;
using S = DocumentServices;

constexpr int kOptionDeleteMoves = 45;
constexpr uint32_t kTextDeleteCurve = 1716;
constexpr int kUndoCurvePointsDeleted = 565;

bool objectsVip(ProjektInfo* p) { return IsVip(p) && !IsWaveModeVip(p); }

// A VIP-only object command: one DocumentServices entry called with the
// project once RequireVipProject passed.
template <typename Entry, typename Call>
void vipRow(CCor4Doc& doc, plat::UINT id, Entry S::* entry, Call call,
            doccmd::UpdateRule rule = [](ProjektInfo* p, plat::CommandUi& ui) { ui.enable(IsVip(p)); }) {
  AddServiceCommand(
      doc, id, entry,
      [call](const auto& f, ProjektInfo* p) {
        if (RequireVipProject(p)) call(f, p);
      },
      std::move(rule));
}

}  // namespace

// Curve 0 volume, 1 panorama, 19 surround.
int DeleteCurvePointsInRange(ProjektInfo* p, int curve) {
  if (!p) return 0;
  const S& s = documentServices();
  if (s.deleteSelectedAutomationPoints) {
    if (const int deleted = s.deleteSelectedAutomationPoints(p, curve)) return deleted;
  }
  SampleInfo* track = GetVipTrack(p, GetCurrentTrackIndex(p));
  RubberCurve* c = track ? GetTrackRubberCurve(track, curve, 0) : nullptr;
  if (c && c->rc_PointCount > 0) {
    switch (ThreeReqId(kTextDeleteCurve, ReqButton{1156}, ReqButton{1157}, ReqButton{21320}, 0)) {
      case 1:  // "Ja"
        ReleaseRubberList(c);
        break;
      case 5:  // "Bereich"
        if (RangeEmpty(p)) return 0;
        EditRubberBandPointsInRange(track, p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right, 2);
        break;
      default:
        return 0;
    }
  } else {
    return 0;
  }
  CreateUndoProjekt(p, kUndoCurvePointsDeleted, 0, 0, nullptr);
  RedrawProject(p, 1, 1);
  return 1;
}

void AddDocObjectCommands(CCor4Doc& doc) {
  vipRow(doc, 32812, &S::groupSelectedObjects, [](const auto& f, ProjektInfo* p) { f(p); });
  vipRow(doc, 32910, &S::setObjectBackgroundColor, [](const auto& f, ProjektInfo* p) { f(p); });
  vipRow(doc, 32933, &S::setObjectForegroundColor, [](const auto& f, ProjektInfo* p) { f(p); });
  vipRow(doc, 32911, &S::editObjectName, [](const auto& f, ProjektInfo* p) { f(p); });
  vipRow(doc, 32810, &S::copyObjectsToClip, [](const auto& f, ProjektInfo* p) { f(p, 0); });
  vipRow(doc, 32811, &S::cutObjectsToClip, [](const auto& f, ProjektInfo* p) { f(p, 0x22); });
  vipRow(doc, 32819, &S::deleteObjects, [](const auto& f, ProjektInfo* p) {
    f(p, GetIniValue(kOptionDeleteMoves) && GetProjectSampleBits(p, 1) != 0 ? 27 : 1);
  });
  vipRow(doc, 32864, &S::deleteObjects, [](const auto& f, ProjektInfo* p) { f(p, 9); });
  vipRow(doc, 32818, &S::setObjectHotspot, [](const auto& f, ProjektInfo* p) { f(p, 0); });
  vipRow(doc, 42054, &S::setObjectHotspot, [](const auto& f, ProjektInfo* p) { f(p, 1); });
  vipRow(doc, 32815, &S::lockObjects, [](const auto& f, ProjektInfo* p) { f(p); });
  vipRow(doc, 32817, &S::unlockObjects, [](const auto& f, ProjektInfo* p) { f(p); });
  vipRow(doc, 32940, &S::selectObjectsByRange, [](const auto& f, ProjektInfo* p) { f(p, 0, 0); });
  vipRow(doc, 33951, &S::selectObjectsByRange, [](const auto& f, ProjektInfo* p) { f(p, 1, 0); });
  vipRow(doc, 42536, &S::selectObjectsByRange, [](const auto& f, ProjektInfo* p) { f(p, 0, 1); });
  vipRow(doc, 32941, &S::invertObjectSelection, [](const auto& f, ProjektInfo* p) { f(p); });

  // Duplicates (the arrangement's own copy).
  AddCommand(doc, 32939, [](ProjektInfo* p) {
    if (RequireVipProject(p)) DuplicateObjects(p);
  });
  AddUpdate(doc, 32939, [](ProjektInfo* p, plat::CommandUi& ui) { ui.enable(IsVip(p)); });

  // A looped object, in its undo bracket; no VIP check.
  AddServiceCommand(
      doc, 32994, &S::makeLoopedObject,
      [](const auto& f, ProjektInfo* p) {
        UndoBracket undo(p, 0x1080E2);
        f(p);
      },
      [](ProjektInfo* p, plat::CommandUi& ui) {
        ui.enable(objectsVip(p));
        ui.setCheck(LastSelectedObject && (LastSelectedObject->ple_Flags & 0x40) ? 1 : 0);
      });

  // Automation points: volume, panorama, surround.
  const struct {
    plat::UINT id;
    int curve;
  } curves[] = {{32993, 0}, {33273, 1}, {33565, 19}};
  for (const auto& row : curves) {
    AddCommand(doc, row.id, [curve = row.curve](ProjektInfo* p) {
      if (RequireVipProject(p)) DeleteCurvePointsInRange(p, curve);
    });
    AddUpdate(doc, row.id, [](ProjektInfo* p, plat::CommandUi& ui) { ui.enable(IsVip(p)); });
  }
}
