// The object menu of a virtual project: grouping, colours, names, the
// object clipboard, selection, duplicates, hotspot, locks, muting, looping
// and the automation point deletion.
#include "app/Cor4Doc.h"
#include "app/DocCommands.h"
#include "app/DocumentChecks.h"
#include <algorithm>

#include "arranger/model/ObjectPositions.h"
#include "core/Lists.h"
#include "core/ProjectLifecycle.h"
#include "app/MessageLoop.h"
#include "core/ProjectNotifications.h"
#include "core/ProjectRecords.h"
#include "engine/PlayUnit.h"
#include "core/UsageStatistics.h"
#include "platform/ui/wnd/Window.h"
#include "core/Requesters.h"
#include "core/SettingsSwitches.h"
#include "core/TrackCurves.h"
#include "core/UndoCopies.h"
#include "project/MarkerLists.h"
#include "project/ObjectEdits.h"
#include "project/ObjectNudge.h"
#include "formats/SampleLookup.h"

namespace {

using doccmd::AddCommand;
using doccmd::AddServiceCommand;
using doccmd::AddUpdate;
using S = DocumentServices;

using doccmd::kOptionDeleteMoves;
constexpr uint32_t kTextDeleteCurve = 1716;
constexpr int kUndoCurvePointsDeleted = 565;

bool objectsVip(ProjektInfo* p) { return IsVip(p) && !IsWaveModeVip(p); }

// The shared update handlers of the object menu.
void selectedUpdate(ProjektInfo* p, plat::CommandUi& ui) { EnableIfObjectsSelected(p, &ui, 0); }
void objectsVipUpdate(ProjektInfo* p, plat::CommandUi& ui) { ui.enable(objectsVip(p)); }
void vipUpdate1(ProjektInfo* p, plat::CommandUi& ui) { EnableForVip(p, &ui, 1); }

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

// pi_Options bit 0x1000: the groups-dissolved mode.
constexpr uint32_t kOptionGroupsDissolved = 0x1000;
constexpr int kUndoGroupsDissolved = 0x10A64C, kUndoMute = 0x10838C, kUndoLooped = 0x1080E2;
constexpr int kToolbarLatch = 17, kToolbarRelease = 16, kToolbarAsk = -2;
constexpr uint32_t kFlags2ArrangementLocked = 0x20000;
// Beatwright works on sources below 2^31 samples.
constexpr int64_t kBeatwrightLimit = int64_t{1} << 31;

bool down(int vk) { return (plat::GetKeyState(vk) & 0x8000) != 0; }

template <typename F>
void forEachObject(ProjektInfo* p, F&& f) {
  for (ListNode* t = ListFirst(&p->pi_Samples); t; t = ListNext(t))
    for (ListNode* n = ListFirst(&reinterpret_cast<SampleInfo*>(t)->si_Objects); n;) {
      ListNode* next = ListNext(n);
      auto* e = reinterpret_cast<PlayListEntry*>(n);
      if (e->ple_Kind == kEntryObject) f(e);
      n = next;
    }
}

// FindObjectInProject: whether the object still belongs to the project.
bool inProject(ProjektInfo* p, const PlayListEntry* object) {
  bool found = false;
  if (object) forEachObject(p, [&](PlayListEntry* e) { found = found || e == object; });
  return found;
}

bool groupsDissolved(const ProjektInfo* p) { return p && (p->pi_Options & kOptionGroupsDissolved); }

// 42327: the group of the last selected object is dissolved.
void dissolveLastGroup(ProjektInfo* p) {
  const auto& ungroup = documentServices().ungroupObject;
  if (ungroup && inProject(p, LastSelectedObject))
    ungroup(p, LastSelectedObject, CountSelectedObjects(p, kCountNoMidi) < 2 ? 1 : 0, 1);
}

// 42572: every object is ungrouped (the mode going on) or regrouped (off).
void toggleGroupsDissolved(ProjektInfo* p) {
  const S& s = documentServices();
  if (!s.ungroupObject) return;
  const bool on = groupsDissolved(p);
  if (on && s.deselectObjectsInRange) s.deselectObjectsInRange(p, 0, 0, p->pi_Length, 1);
  forEachObject(p, [&](PlayListEntry* e) { s.ungroupObject(p, e, on ? 1 : 0, 0); });
  ++p->pi_Changes;
  RedrawProject(p, 1, 1);
  CreateUndoProjekt(p, kUndoGroupsDissolved, 0, 0, nullptr);
  NotifyObjectSelected(p, nullptr, 15);
  p->pi_Options ^= kOptionGroupsDissolved;
  if (s.setToolbarToggle) s.setToolbarToggle(42572, on ? kToolbarRelease : kToolbarLatch);
}

// "Gruppe auflösen" by the keys held.
void ungroupCommand(ProjektInfo* p) {
  if (!RequireVipProject(p)) return;
  if (groupsDissolved(p)) {
    toggleGroupsDissolved(p);
    return;
  }
  const bool alt = down(plat::VK_MENU), shift = down(plat::VK_SHIFT), ctrl = down(plat::VK_CONTROL);
  const auto& ungroup = documentServices().ungroupSelected;
  if ((LastInputKind & kInputSysKey) || (!alt && !shift)) {
    if (ungroup) ungroup(p, 0);
  } else if (alt && ctrl) {
    if (ungroup) ungroup(p, 1);
  } else if (alt != shift) {
    dissolveLastGroup(p);
  } else {
    toggleGroupsDissolved(p);
  }
}

// Beatwright's object: the last selected one of a VIP, the first one of a
// VIP in wave mode.
PlayListEntry* beatwrightObject(ProjektInfo* p) {
  if (!IsVip(p)) return nullptr;
  if (!IsWaveModeVip(p)) return inProject(p, LastSelectedObject) ? LastSelectedObject : nullptr;
  PlayListEntry* first = nullptr;
  forEachObject(p, [&](PlayListEntry* e) {
    if (!first) first = e;
  });
  return first;
}

// The points of one curve in [start, end). The question is about this
// curve: the track's other curves keep their points (the track-wide
// EditRubberBandPointsInRange would take theirs too).
void removeCurvePointsInRange(RubberCurve* curve, int64_t start, int64_t end) {
  curve = RubberCurvePointOwner(curve);
  if (!curve) return;
  for (ListNode* n = ListFirst(&curve->rc_Points); n;) {
    ListNode* next = ListNext(n);
    auto* point = reinterpret_cast<RubberListEntry*>(n);
    if (point->rle_Position >= start && point->rle_Position < end) {
      ListRemove(n, &curve->rc_PointCount, 0);
      FreeRubberListEntry(point);
    }
    n = next;
  }
  curve->rc_CachedPoint = nullptr;
  curve->rc_CachedPosition = 0;
  curve->rc_Flags &= ~0x3000u;
}

// Option 62: splitting at a cursor leaves the selection alone.
constexpr int kOptionSplitKeepsSelection = 62;
// pi_Options bit 0x20, cleared while the tracks are bounced.
constexpr uint32_t kOptionBounceCleared = 0x20;

PlayListEntry* objectAt(SampleInfo* track, int64_t pos) {
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
    auto* e = reinterpret_cast<PlayListEntry*>(n);
    if (e->ple_Kind == kEntryObject && e->ple_StartZeit <= pos && pos < e->ple_EndZeit) return e;
  }
  return nullptr;
}

void deselectAll(ProjektInfo* p) {
  forEachObject(p, [](PlayListEntry* e) { e->ple_Flags &= ~kPleSelected; });
  InvalidateSelectionCountCache();
}

void selectOnly(ProjektInfo* p, PlayListEntry* object) {
  object->ple_Flags |= kPleSelected;
  LastSelectedObject = object;
  InvalidateSelectionCountCache();
  if (const auto& group = documentServices().applyObjectGroupOp) group(p, object, 13);
}

// Split (32942 mode 0, 33973 mode 1): at both ends of a range, or at the
// cursor, where the object under it on the current track becomes the
// selection when no object under the cursor is selected.
void splitCommand(ProjektInfo* p, int mode) {
  const S& s = documentServices();
  if (!s.splitObjects || !RequireVipProject(p)) return;
  int64_t start = p->pi_RangeInfo.ri_Left, end = p->pi_RangeInfo.ri_Right;
  if (OutputRunsFor(p) && s.getPlayPosOrRangeLeft) start = end = s.getPlayPosOrRangeLeft(p, 0);
  if (start != end) {
    s.splitObjects(p, std::min(start, end), std::max(start, end), 1, mode);
    return;
  }
  if (!GetIniValue(kOptionSplitKeepsSelection)) {
    bool selectedUnder = false;
    for (ListNode* t = ListFirst(&p->pi_Samples); t && !selectedUnder; t = ListNext(t)) {
      PlayListEntry* e = objectAt(reinterpret_cast<SampleInfo*>(t), start);
      selectedUnder = e && (e->ple_Flags & kPleSelected);
    }
    SampleInfo* track = GetVipTrack(p, GetCurrentTrackIndex(p));
    PlayListEntry* under = track ? objectAt(track, start) : nullptr;
    if (!selectedUnder && under) {
      deselectAll(p);
      if (s.refreshObjectSelectionMarks) s.refreshObjectSelectionMarks(p);
      selectOnly(p, under);
    }
  }
  s.splitObjects(p, start, start, 1, mode);
}

}  // namespace

void SelectNeighbourObject(ProjektInfo* p, int previous, int keepSelection) {
  if (!p) return;
  SampleInfo* track = GetVipTrack(p, GetCurrentTrackIndex(p));
  if (!track) return;
  PlayListEntry *first = nullptr, *last = nullptr;
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
    auto* e = reinterpret_cast<PlayListEntry*>(n);
    if (e->ple_Kind != kEntryObject || !(e->ple_Flags & kPleSelected)) continue;
    if (!first) first = e;
    last = e;
  }
  PlayListEntry* neighbour = nullptr;
  const auto step = [&](PlayListEntry* from) {
    for (ListNode* n = previous ? ListPrev(&from->ple_Node) : ListNext(&from->ple_Node); n;
         n = previous ? ListPrev(n) : ListNext(n))
      if (reinterpret_cast<PlayListEntry*>(n)->ple_Kind == kEntryObject)
        return reinterpret_cast<PlayListEntry*>(n);
    return static_cast<PlayListEntry*>(nullptr);
  };
  if (first) {
    neighbour = step(previous ? first : last);
  } else {
    const int64_t at = p->pi_RangeInfo.ri_Right;
    neighbour = objectAt(track, at);
    if (!neighbour)
      for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
        auto* e = reinterpret_cast<PlayListEntry*>(n);
        if (e->ple_Kind != kEntryObject) continue;
        if (previous && e->ple_EndZeit <= at &&
            (!neighbour || e->ple_EndZeit > neighbour->ple_EndZeit))
          neighbour = e;
        if (!previous && e->ple_StartZeit >= at &&
            (!neighbour || e->ple_StartZeit < neighbour->ple_StartZeit))
          neighbour = e;
      }
  }
  if (!neighbour) return;
  if (!keepSelection) deselectAll(p);
  selectOnly(p, neighbour);
  CenterDisplayOnPosition(p, p->pi_CurrentDisplay >= 0 ? p->pi_CurrentDisplay : 0,
                          neighbour->ple_StartZeit, 1, 1);
  RedrawProject(p, 1, 1);
  NotifyObjectSelected(p, neighbour, 21);
}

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
        removeCurvePointsInRange(c, std::min(p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right),
                                 std::max(p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right));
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
  vipRow(doc, 32812, &S::groupSelectedObjects, [](const auto& f, ProjektInfo* p) { f(p); }, &selectedUpdate);
  vipRow(doc, 32910, &S::setObjectBackgroundColor, [](const auto& f, ProjektInfo* p) { f(p); }, &selectedUpdate);
  vipRow(doc, 32933, &S::setObjectForegroundColor, [](const auto& f, ProjektInfo* p) { f(p); }, &selectedUpdate);
  vipRow(doc, 32911, &S::editObjectName, [](const auto& f, ProjektInfo* p) { f(p); }, &selectedUpdate);
  vipRow(doc, 32810, &S::copyObjectsToClip, [](const auto& f, ProjektInfo* p) { f(p, 0); }, &selectedUpdate);
  vipRow(doc, 32811, &S::cutObjectsToClip, [](const auto& f, ProjektInfo* p) { f(p, 0x22); }, &selectedUpdate);
  vipRow(doc, 32819, &S::deleteObjects, [](const auto& f, ProjektInfo* p) {
    f(p, GetIniValue(kOptionDeleteMoves) && GetProjectSampleBits(p, 1) != 0 ? 27 : 1);
  }, &selectedUpdate);
  vipRow(doc, 32864, &S::deleteObjects, [](const auto& f, ProjektInfo* p) { f(p, 9); }, &vipUpdate1);
  vipRow(doc, 32818, &S::setObjectHotspot, [](const auto& f, ProjektInfo* p) { f(p, 0); }, &selectedUpdate);
  vipRow(doc, 42054, &S::setObjectHotspot, [](const auto& f, ProjektInfo* p) { f(p, 1); }, &selectedUpdate);
  vipRow(doc, 32815, &S::lockObjects, [](const auto& f, ProjektInfo* p) { f(p); }, &selectedUpdate);
  vipRow(doc, 32817, &S::unlockObjects, [](const auto& f, ProjektInfo* p) { f(p); }, &selectedUpdate);
  vipRow(doc, 32940, &S::selectObjectsByRange, [](const auto& f, ProjektInfo* p) { f(p, 0, 0); }, &objectsVipUpdate);
  vipRow(doc, 33951, &S::selectObjectsByRange, [](const auto& f, ProjektInfo* p) { f(p, 1, 0); }, &objectsVipUpdate);
  vipRow(doc, 42536, &S::selectObjectsByRange, [](const auto& f, ProjektInfo* p) { f(p, 0, 1); }, &objectsVipUpdate);
  vipRow(doc, 32941, &S::invertObjectSelection, [](const auto& f, ProjektInfo* p) { f(p); }, &objectsVipUpdate);

  vipRow(
      doc, 32814, &S::pasteObjects, [](const auto& f, ProjektInfo* p) { f(p, 0x22); },
      [](ProjektInfo* p, plat::CommandUi& ui) {
        ui.enable(IsVip(p) && FindClipboardSample(kProjektKindVip) != nullptr);
      });
  AddServiceCommand(doc, 32981, &S::showManagerPage, [](const auto& f, ProjektInfo*) { f(1); },
                    &vipUpdate1);
  vipRow(
      doc, 33926, &S::deselectObjectsInRange,
      [](const auto& f, ProjektInfo* p) {
        f(p, 0, 0, p->pi_Length, 1);
        if (const auto& marks = documentServices().refreshObjectSelectionMarks) marks(p);
      },
      [](ProjektInfo* p, plat::CommandUi& ui) {
        ui.enable(objectsVip(p) && CountSelectedObjects(p, 256) > 0);
      });
  // The neighbours: next and previous, alone or added to the selection.
  const struct {
    plat::UINT id;
    int previous, keep;
  } neighbours[] = {{33954, 0, 0}, {42614, 0, 1}, {33955, 1, 0}, {42613, 1, 1}};
  for (const auto& row : neighbours) {
    AddCommand(doc, row.id, [row](ProjektInfo* p) {
      if (RequireVipProject(p)) SelectNeighbourObject(p, row.previous, row.keep);
    });
    AddUpdate(doc, row.id, &objectsVipUpdate);
  }
  // Splitting and rejoining.
  for (const plat::UINT id : {32942u, 33973u})
    AddServiceCommand(
        doc, id, &S::splitObjects,
        [mode = id == 33973 ? 1 : 0](const auto&, ProjektInfo* p) { splitCommand(p, mode); },
        [](ProjektInfo* p, plat::CommandUi& ui) {
          bool objects = false;
          forEachObject(p, [&](PlayListEntry*) { objects = true; });
          ui.enable(objectsVip(p) && !(p->pi_Flags2 & kFlags2ArrangementLocked) && objects);
        });
  vipRow(
      doc, 33941, &S::rejoinObjects, [](const auto& f, ProjektInfo* p) { f(p, 0); },
      [](ProjektInfo* p, plat::CommandUi& ui) {
        ui.enable(objectsVip(p) && documentServices().rejoinObjects(p, 1) != 0);
      });
  // The object editor: closed when open, else opened on the selection.
  AddCommand(doc, 32973, [](ProjektInfo* p) {
    const S& s = documentServices();
    if (!s.isObjectEditorOpen || !s.closeObjectEditor || !s.openObjectEditor) return;
    if (s.isObjectEditorOpen()) {
      s.closeObjectEditor();
      return;
    }
    if (!objectsVip(p) || (p->pi_Flags2 & kFlags2ArrangementLocked)) return;
    if (CountSelectedObjects(p, 0) == 0) {
      SampleInfo* track = GetVipTrack(p, GetCurrentTrackIndex(p));
      if (PlayListEntry* at = track ? objectAt(track, p->pi_RangeInfo.ri_Left) : nullptr) {
        at->ple_Flags |= kPleSelected;
        LastSelectedObject = at;
        InvalidateSelectionCountCache();
        if (s.refreshObjectSelectionMarks) s.refreshObjectSelectionMarks(p);
        NotifyObjectSelected(p, at, 21);
      } else if (s.selectObjectsByRange) {
        s.selectObjectsByRange(p, 0, 0);
      }
    }
    if (CountSelectedObjects(p, 0) > 0) s.openObjectEditor(p, GetCurrentTrackIndex(p));
  });
  doccmd::AddEntryUpdate(
      doc, 32973,
      [] {
        const S& s = documentServices();
        return s.isObjectEditorOpen && s.closeObjectEditor && s.openObjectEditor;
      },
      [](ProjektInfo*, plat::CommandUi& ui) {
        ui.enable(true);
        ui.setCheck(documentServices().isObjectEditorOpen() ? 1 : 0);
      });
  vipRow(doc, 39834, &S::duplicateAndMoveObjects, [](const auto& f, ProjektInfo* p) { f(p); });
  // Track bouncing: option bit 0x20 is clear while it runs.
  AddServiceCommand(
      doc, 32960, &S::bounceProject,
      [](const auto& f, ProjektInfo* p) {
        if (!objectsVip(p)) return;
        InputMonitoringPause pause(p);
        struct Restore {
          ProjektInfo* p;
          uint32_t bit;
          ~Restore() { p->pi_Options = (p->pi_Options & ~kOptionBounceCleared) | bit; }
        } restore{p, p->pi_Options & kOptionBounceCleared};
        p->pi_Options &= ~kOptionBounceCleared;
        ProcessingBracket bracket;
        f(p, 0);
      },
      [](ProjektInfo* p, plat::CommandUi& ui) { ui.enable(objectsVip(p) && !RecordingRuns()); });

  // MIDI bouncing: the whole project or the selected MIDI objects in the
  // range.
  AddCommand(doc, 36729, [](ProjektInfo* p) {
    const S& s = documentServices();
    if (!objectsVip(p) || !s.bounceMidi || !s.bounceMidiSelection) return;
    InputMonitoringPause pause(p);
    if (TwoReqId(932, 933, 934, nullptr, 0) == 1)
      s.bounceMidi(p, 1);
    else
      s.bounceMidiSelection(p, 1, 1);
  });
  AddUpdate(doc, 36729, [](ProjektInfo* p, plat::CommandUi& ui) {
    const S& s = documentServices();
    ui.enable(objectsVip(p) && s.bounceMidi && s.bounceMidiSelection);
  });

  // The curve effects of the last selected object.
  AddServiceCommand(doc, 33054, &S::showObjectCurveEffects, [](const auto& f, ProjektInfo* p) {
    if (inProject(p, LastSelectedObject)) f(LastSelectedObject);
  });
  // Playing over several sound cards: not while the output runs.
  AddCommand(doc, 33001, [](ProjektInfo* p) {
    const S& s = documentServices();
    if (!s.isSingleCardMode || !s.setMultiCardPlayback || PlaybackRunning.load() != 0) return;
    s.setMultiCardPlayback(p, s.isSingleCardMode(p) ? 1 : 0);
  });
  AddUpdate(doc, 33001, [](ProjektInfo* p, plat::CommandUi& ui) {
    const S& s = documentServices();
    const bool ready = s.isSingleCardMode && s.setMultiCardPlayback;
    ui.enable(ready && objectsVip(p) && PlaybackRunning.load() == 0);
    ui.setCheck(ready && p && !s.isSingleCardMode(p) ? 1 : 0);
  });

  // Duplicates (the arrangement's own copy).
  AddCommand(doc, 32939, [](ProjektInfo* p) {
    if (RequireVipProject(p)) DuplicateObjects(p);
  });
  AddUpdate(doc, 32939, &selectedUpdate);

  // A looped object, in its undo bracket; no VIP check.
  AddServiceCommand(
      doc, 32994, &S::makeLoopedObject,
      [](const auto& f, ProjektInfo* p) {
        UndoBracket undo(p, kUndoLooped);
        f(p);
      },
      [](ProjektInfo* p, plat::CommandUi& ui) {
        ui.enable(objectsVip(p));
        ui.setCheck(LastSelectedObject && (LastSelectedObject->ple_Flags & 0x40) ? 1 : 0);
      });

  // Groups.
  AddCommand(doc, 32813, &ungroupCommand);
  AddUpdate(doc, 32813, [](ProjektInfo* p, plat::CommandUi& ui) {
    const auto& toggle = documentServices().setToolbarToggle;
    if (!toggle || toggle(42572, kToolbarAsk) < 0) {
      if (toggle && groupsDissolved(p)) toggle(42572, kToolbarLatch);
      EnableIfObjectsSelected(p, &ui, 0);
      if (groupsDissolved(p)) ui.enable(true);
      return;
    }
    ui.enable(true);
    ui.setCheck(toggle(42572, kToolbarAsk) > 0 ? 1 : 0);
    if (!groupsDissolved(p)) toggle(42572, kToolbarRelease);
  });
  AddCommand(doc, 42327, [](ProjektInfo* p) {
    if (RequireVipProject(p)) dissolveLastGroup(p);
  });
  AddUpdate(doc, 42327, [](ProjektInfo* p, plat::CommandUi& ui) {
    ui.enable(IsVip(p) && documentServices().ungroupObject);
  });
  AddCommand(doc, 42572, [](ProjektInfo* p) {
    if (RequireVipProject(p)) toggleGroupsDissolved(p);
  });
  AddUpdate(doc, 42572, [](ProjektInfo* p, plat::CommandUi& ui) {
    ui.enable(objectsVip(p) && documentServices().ungroupObject);
    ui.setCheck(groupsDissolved(p) ? 1 : 0);
  });

  // Muting the selection, in its undo bracket.
  AddServiceCommand(
      doc, 33676, &S::objectMuteState,
      [](const auto& f, ProjektInfo* p) {
        if (!RequireVipProject(p)) return;
        UndoBracket undo(p, kUndoMute);
        f(p, f(p, 2) ? 0 : 1);
        MarkProjectModified(p);
      },
      [](ProjektInfo* p, plat::CommandUi& ui) {
        ui.enable(objectsVip(p) && !(p->pi_Flags2 & kFlags2ArrangementLocked) &&
                  CountSelectedObjects(p, 0) > 0);
        ui.setCheck(documentServices().objectMuteState(p, 2) ? 1 : 0);
      });

  // Beatwright.
  AddCommand(doc, 39871, [](ProjektInfo* p) {
    RecordUsageEvent("Beatwright Opened.fct");
    PlayListEntry* object = beatwrightObject(p);
    if (!object || !object->ple_Project) {
      MessageBoxId(kTextNoObjectsSelected, kMbOk | kMbIconWarning);
      return;
    }
    if (object->ple_Project->pi_Length >= kBeatwrightLimit) {
      MessageBoxText("Files over 2GB are not supported by Beatwright !", kMbOk | kMbIconWarning);
      return;
    }
    if (const auto& open = documentServices().openBeatwright) open(object->ple_Project, p, 0, 0);
  });
  doccmd::AddEntryUpdate(
      doc, 39871, [] { return static_cast<bool>(documentServices().openBeatwright); }, nullptr);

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
