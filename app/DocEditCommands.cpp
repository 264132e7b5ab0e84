// The edit menu of a project window: clipboard, deletion, clip mixing,
// undo and redo.
#include "app/Cor4Doc.h"
#include "app/DocCommands.h"
#include "app/DocumentChecks.h"
#include "app/MessageLoop.h"
#include "arranger/model/RangeProjects.h"
#include "arranger/model/VipTracks.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/UndoCopies.h"
#include "dialogs/model/WaveUndoCopies.h"
#include "project/MarkerLists.h"
#include "project/ObjectNudge.h"
#include "platform/ui/wnd/Window.h"

namespace {

using doccmd::AddCommand;
using doccmd::AddServiceCommand;
using doccmd::AddUpdate;
using S = DocumentServices;

using doccmd::kOptionDeleteMoves;
// pi_Flags2 bit 0x20000: the arrangement is locked.
constexpr uint32_t kFlags2ArrangementLocked = 0x20000;
constexpr uint32_t kTextDeleteRuns = 21378;

bool vipUndoOn() { return (MainSettings.UndoFlags & 1) != 0; }

// The held key command: the message filter carries out these key commands
// itself while the left button is down, and the document ignores them.
bool heldKey(plat::UINT id) { return HeldKeyCommand == static_cast<int>(id); }

// Whether the project's mixer window has the keyboard focus.
bool mixerFocused(ProjektInfo* p) {
  const auto& mixer = documentServices().getProjectMixerWindow;
  auto* w = static_cast<plat::HWND>(mixer ? mixer(p) : nullptr);
  if (!w) return false;
  const plat::HWND focus = plat::GetFocus();
  return focus && (focus == w || plat::IsChild(w, focus));
}

// The track-settings copy and paste of the mixer (document commands).
constexpr plat::UINT kCopyTrackSettings = 33882, kPasteTrackSettings = 33883;

bool canUndo(ProjektInfo* p) {
  if (IsWaveProject(p)) {
    const int count = WaveUndoCopyCount(p), kind = NewestWaveUndoKind(p);
    return count > 0 && (kind == 2 || kind == 4 || p->pi_WaveUndoPosition + 1 < count);
  }
  return IsVip(p) && vipUndoOn() && p->pi_RedoCount + 1 < p->pi_UndoCount &&
         !(p->pi_Flags2 & kFlags2ArrangementLocked);
}

bool canRedo(ProjektInfo* p) {
  if (IsWaveProject(p)) {
    const int count = WaveUndoCopyCount(p);
    return count > 0 && (NewestWaveUndoKind(p) == 1 || p->pi_WaveUndoPosition > 0);
  }
  return IsVip(p) && vipUndoOn() && p->pi_RedoCount > 0;
}

void cutWave(ProjektInfo* p) {
  const auto& cut = documentServices().cutWaveRange;
  if (cut && CheckProjectWritable(p, 1, 0)) cut(p, 15);
}

// Paste from the clipboard (33797, 57637).
void insertClip(ProjektInfo* p) {
  const S& s = documentServices();
  if (IsVip(p)) {
    if (s.pasteClipToVip) s.pasteClipToVip(p, 0, 19);
  } else if (s.insertClipIntoWave && CheckProjectWritable(p, 1, 0)) {
    s.insertClipIntoWave(p, 1, 5);
  }
}

bool insertClipReady(ProjektInfo* p) {
  const S& s = documentServices();
  return IsVip(p) ? static_cast<bool>(s.pasteClipToVip) : static_cast<bool>(s.insertClipIntoWave);
}

}  // namespace

void DeleteRangeOrObjects(ProjektInfo* p, unsigned flags) {
  if (!p) return;
  const S& s = documentServices();
  const auto cdMarkersForbid = [&] { return s.checkCdMarkersBeforeDelete && s.checkCdMarkersBeforeDelete(p) != 0; };
  if (IsWaveProject(p)) {
    if (!CheckProjectWritable(p, 1, 0) || cdMarkersForbid() || RangeEmpty(p)) return;
    if (s.deleteWaveRange) s.deleteWaveRange(p, kTextDeleteRuns, 19);
    return;
  }
  if (!IsVip(p)) return;
  if (s.deleteSelectedAutomationPoints && s.deleteSelectedAutomationPoints(p, -1) != 0) return;
  if (cdMarkersForbid() || (flags & 0x400)) return;
  // The objects go when there is no range, or when they were selected after
  // the range was last changed.
  const bool selectedLater = s.lastRangeChangeTick && s.lastObjectSelectionTick &&
                             static_cast<int32_t>(s.lastObjectSelectionTick(p) -
                                                  s.lastRangeChangeTick(p)) > 0;
  if (RangeEmpty(p) ||
      (CountSelectedObjects(p, 0) > 0 && selectedLater && !IsWaveModeVip(p))) {
    if (!s.deleteObjects) return;
    const bool moves = GetIniValue(kOptionDeleteMoves) &&
                       ((flags & 0x10) || ((flags & 0x20) && GetProjectSampleBits(p, 1) != 0));
    s.deleteObjects(p, moves ? 27 : 1);
    return;
  }
  unsigned mode = flags & 0x12;
  if (flags & 0x20) mode |= 0x10;
  if (p->pi_RangeInfo.ri_Left >= GetVipContentEnd(p, 0) && (flags & 0x30)) mode |= 0x90;
  if ((p->pi_RangeInfo.ri_StartChannel >= 0 || (mode & 0x80) || IsWaveModeVip(p)) &&
      s.deleteVipTracks)
    s.deleteVipTracks(p, 0, mode, 0);
}

void AddDocEditCommands(CCor4Doc& doc) {
  // Copy.
  AddCommand(doc, 57634, [&doc](ProjektInfo* p) {
    if (mixerFocused(p)) {
      doc.onCmdMsg(kCopyTrackSettings, plat::CN_COMMAND, nullptr);
    } else if (IsWaveProject(p)) {
      CopyWaveRangeToClip(p);
    } else if (IsVip(p)) {
      if (RangeEmpty(p)) {
        if (const auto& f = documentServices().copyObjectsToClip) f(p, 0x8000);
      } else {
        CopyRangeToNewProject(p, 0);
      }
    }
  });
  AddUpdate(doc, 57634, [](ProjektInfo* p, plat::CommandUi& ui) {
    ui.enable(p && (mixerFocused(p) || !IsVip(p) || !RangeEmpty(p) ||
                    documentServices().copyObjectsToClip));
  });
  // Cut.
  AddCommand(doc, 57635, [](ProjektInfo* p) {
    if (heldKey(57635)) return;
    const S& s = documentServices();
    if (IsWaveProject(p)) {
      cutWave(p);
    } else if (IsVip(p)) {
      if (RangeEmpty(p)) {
        if (s.cutObjectsToClip) s.cutObjectsToClip(p, 0x8823);
      } else if (s.cutVipRange) {
        s.cutVipRange(p, 0, 18);
      }
    }
  });
  AddUpdate(doc, 57635, [](ProjektInfo* p, plat::CommandUi& ui) {
    const S& s = documentServices();
    const bool vipReady = RangeEmpty(p) ? static_cast<bool>(s.cutObjectsToClip)
                                        : static_cast<bool>(s.cutVipRange);
    ui.enable(p && (IsWaveProject(p) ? static_cast<bool>(s.cutWaveRange) : vipReady));
  });
  // Cut with moving: a VIP always cuts the range.
  AddCommand(doc, 33799, [](ProjektInfo* p) {
    const S& s = documentServices();
    if (IsVip(p)) {
      if (s.cutVipRange) s.cutVipRange(p, 0, 18);
    } else if (IsWaveProject(p)) {
      cutWave(p);
    }
  });
  AddUpdate(doc, 33799, [](ProjektInfo* p, plat::CommandUi& ui) {
    const S& s = documentServices();
    ui.enable(HasWritableRange(p) && (IsVip(p) ? static_cast<bool>(s.cutVipRange)
                                               : static_cast<bool>(s.cutWaveRange)));
  });
  // Delete.
  AddCommand(doc, 32804, [](ProjektInfo* p) {
    if (mixerFocused(p)) {
      if (const auto& del = documentServices().mixerDeleteCommand) del(p, 32804);
      return;
    }
    DeleteRangeOrObjects(p, 0x22);
  });
  AddCommand(doc, 33798, [](ProjektInfo* p) { DeleteRangeOrObjects(p, 0x12); });
  // Extract.
  AddServiceCommand(
      doc, 32806, &S::extractRange,
      [](const auto& f, ProjektInfo* p) {
        if ((IsWaveProject(p) || IsWaveModeVip(p)) && !CheckProjectWritable(p, 1, 1)) return;
        f(p);
      },
      [](ProjektInfo* p, plat::CommandUi& ui) { ui.enable(HasWritableRange(p)); });
  AddServiceCommand(doc, 32807, &S::insertSilence,
                    [](const auto& f, ProjektInfo* p) { f(p, -1, -1, -1, -1); });
  AddServiceCommand(doc, 39743, &S::stripSilenceFromObjects, [](const auto& f, ProjektInfo* p) {
    if (IsVip(p) && !IsWaveModeVip(p) && CountSelectedObjects(p, 0) > 0)
      f(p);
    else
      MessageBoxId(kTextNoObjectsSelected, kMbOk | kMbIconWarning);
  });
  AddServiceCommand(
      doc, 32921, &S::openCrossfadeEditor, [](const auto& f, ProjektInfo* p) { f(p); },
      [](ProjektInfo* p, plat::CommandUi& ui) {
        ui.enable(!IsWaveProject(p));
        if (IsWaveProject(p)) ui.setCheck(0);
      });
  // Clip mixing on wave projects.
  const auto waveEdit = [](ProjektInfo* p, plat::CommandUi& ui) { EnableForWaveEdit(p, &ui, 0); };
  AddServiceCommand(
      doc, 33893, &S::crossfadeWithClip,
      [](const auto& f, ProjektInfo* p) {
        if (!CheckDestructiveEdit(p, 0)) return;
        ProcessingBracket bracket;
        f(p, p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right);
      },
      waveEdit);
  AddServiceCommand(
      doc, 32922, &S::mixWithClip,
      [](const auto& f, ProjektInfo* p) {
        if (CheckDestructiveEdit(p, 0)) f(p);
      },
      waveEdit);
  // Overwrite with the clip.
  AddCommand(doc, 32929, [](ProjektInfo* p) {
    if (heldKey(32929)) return;
    const S& s = documentServices();
    if (IsVip(p)) {
      if (s.pasteClipToVip) s.pasteClipToVip(p, 0, 3);
    } else if (s.overwriteWithClip && CheckDestructiveEdit(p, 0)) {
      s.overwriteWithClip(p);
    }
  });
  AddUpdate(doc, 32929, [](ProjektInfo* p, plat::CommandUi& ui) {
    const S& s = documentServices();
    if (IsVip(p)) {
      EnableForClipPaste(p, &ui);
      if (!s.pasteClipToVip) ui.enable(false);
    } else {
      EnableForWaveEdit(p, &ui, 0);
      if (!s.overwriteWithClip) ui.enable(false);
    }
  });
  // Paste, also with moving.
  for (const plat::UINT id : {33797u, 57637u}) {
    AddCommand(doc, id, [id, &doc](ProjektInfo* p) {
      if (heldKey(id)) return;
      if (id == 57637 && mixerFocused(p))
        doc.onCmdMsg(kPasteTrackSettings, plat::CN_COMMAND, nullptr);
      else
        insertClip(p);
    });
    AddUpdate(doc, id, [](ProjektInfo* p, plat::CommandUi& ui) {
      if (mixerFocused(p)) {
        const auto& copied = documentServices().hasCopiedTrackSettings;
        ui.enable(copied && copied());
        return;
      }
      EnableForClipPaste(p, &ui);
      if (!insertClipReady(p)) ui.enable(false);
    });
  }

  // Undo and redo.
  AddCommand(doc, 32968, [](ProjektInfo* p) {
    UndoProjectStep(p, 0x200);
    RedrawProject(p, 0, 1);
  });
  AddUpdate(doc, 32968, [](ProjektInfo* p, plat::CommandUi& ui) { ui.enable(p && canUndo(p)); });
  AddCommand(doc, 32969, [](ProjektInfo* p) {
    RedoProjectStep(p);
    RedrawProject(p, 0, 1);
  });
  AddUpdate(doc, 32969, [](ProjektInfo* p, plat::CommandUi& ui) { ui.enable(p && canRedo(p)); });
  AddCommand(doc, 33046, [](ProjektInfo* p) {
    if (!RequireVipProject(p)) return;
    CreateUndoProjekt(p, 0x108116, 0, 0, nullptr);
    ClearUndoList(p, 0, 0);
  });
  AddUpdate(doc, 33046, [](ProjektInfo* p, plat::CommandUi& ui) { ui.enable(IsVip(p)); });
  AddServiceCommand(
      doc, 33383, &S::showUndoHistory,
      [](const auto& f, ProjektInfo* p) {
        if (RequireVipProject(p)) f(p);
      },
      [](ProjektInfo* p, plat::CommandUi& ui) { EnableForVip(p, &ui, 0); });

  // 39921 and 39922 do nothing here; their state follows the range and the
  // selection.
  for (const plat::UINT id : {39921u, 39922u}) {
    doc.addCommand(id, [] {});
    AddUpdate(doc, id, [id](ProjektInfo* p, plat::CommandUi& ui) {
      const bool some = IsVip(p) && (HasEditableRange(p) || CountSelectedObjects(p, 256) > 0);
      ui.enable(some && (id == 39922 || !IsWaveModeVip(p)));
    });
  }
}
