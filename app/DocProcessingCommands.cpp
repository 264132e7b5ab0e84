// The offline effects and sample tools of a project window.
#include <algorithm>

#include "DSP/DestructiveEffect.h"
#include "DSP/SampleCountChange.h"
#include "app/Cor4Doc.h"
#include "app/CorMDIChildWnd.h"
#include "app/DocCommands.h"
#include "app/DocumentChecks.h"
#include "app/HookTable.h"
#include "arranger/model/RangeEditServices.h"
#include "core/Lists.h"
#include "core/Progress.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "engine/PlaybackControl.h"
#include "formats/AudioInterfaces.h"
#include "project/MarkerLists.h"
#include "record/RecordState.h"
#include "record/TrackUnfreeze.h"
#include "core/Requesters.h"
#include "core/UsageStatistics.h"
#include "project/ProjectOpenSave.h"
#include "platform/ui/wnd/Window.h"

namespace {

using doccmd::AddCommand;
using doccmd::AddServiceCommand;
using doccmd::AddUpdate;
using S = DocumentServices;

// pi_State bits of the channel choice of "N&ull setzen".
constexpr uint32_t kStateLeftOnly = 0x1000, kStateRightOnly = 0x800;

// The sample-rate conversion dialog's use counter.
int SampleRateDialogUses = 0;

// The keyboard focus goes back to the project's frame window.
void refocus(CCor4Doc& doc) {
  if (CCorMDIChildWnd* f = doc.frame())
    if (plat::IsWindow(f->hwnd())) plat::SetFocus(f->hwnd());
}

void objectProcessing(ProjektInfo* p, plat::CommandUi& ui) { EnableForObjectProcessing(p, &ui); }
void waveEdit(ProjektInfo* p, plat::CommandUi& ui) { EnableForWaveEdit(p, &ui, 1); }

constexpr const char* kLoopRangeName = "F1";
constexpr uint32_t kTextFreezeDeleted = 399, kTextUnusedSamplesDeleted = 676;
// pi_State bit 0x20000: samples were removed from the wave project.
constexpr uint32_t kStateSamplesRemoved = 0x20000;
constexpr uint32_t kStorageTopBit = 0x80000000u;
// StopPlayback: stop and reset the toggle, leave the cursor.
constexpr unsigned kStopForEdit = 17;

void setRange(ProjektInfo* p, int64_t left, int64_t right) {
  RangeInfo r = p->pi_RangeInfo;
  r.ri_Left = left;
  r.ri_Right = right;
  SetProjectRange(p, &p->pi_RangeInfo, &r, 5);
}

// Loop building on a wave project: the material before the loop start is
// crossfaded into the loop's end, so that the end runs smoothly into the
// start. The crossfade starts at the nearest cursor marker before S that
// lies after S - (E - S), else half the loop length before S (at least 0).
void buildLoop(ProjektInfo* p) {
  const S& s = documentServices();
  if (!s.crossfadeWithClip || !IsWaveProject(p)) return;
  ProcessingRuns.store(1);
  processingCancelState().goOn = 1;
  if (OutputRunsFor(p)) MySpace(p, 0);
  if (CheckDestructiveEdit(p, 0)) {
    if (RangeEmpty(p)) {
      RangeInfo all = p->pi_RangeInfo;
      all.ri_Left = 0;
      all.ri_Right = p->pi_Length;
      all.ri_StartChannel = all.ri_EndChannel = -1;
      SetProjectRange(p, &p->pi_RangeInfo, &all, 5);
    }
    const int64_t start = std::min(p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right);
    const int64_t end = std::max(p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right);
    if (s.storeRangeWithName) s.storeRangeWithName(p, kLoopRangeName, 1);
    int64_t from = -1;
    for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n)) {
      const int64_t at = reinterpret_cast<MarkerListEntry*>(n)->mle_Start;
      if (at < start && at > start - (end - start) && at > from) from = at;
    }
    if (from < 0) from = std::max<int64_t>(0, start - (end - start) / 2);
    setRange(p, from, start);
    if (from < start) CopyWaveRangeToClip(p);
    if (processingCancelState().goOn == 1) {
      setRange(p, end, end);
      s.crossfadeWithClip(p, start, end);
    }
    if (s.selectNamedRange) s.selectNamedRange(p, kLoopRangeName, 1);
  }
  processingCancelState().goOn = 1;
  ProcessingRuns.store(0);
}

void splitStereo(ProjektInfo* p) {
  const auto& split = documentServices().splitStereoToMono;
  if (!split || !CanSplitStereo(p) || !IsWaveProject(p)) return;
  InputMonitoringPause pause(p);
  int64_t start = std::min(p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right);
  int64_t end = std::max(p->pi_RangeInfo.ri_Left, p->pi_RangeInfo.ri_Right);
  if (start == end) {
    start = 0;
    end = p->pi_Length;
  }
  ProcessingBracket bracket;
  split(p, start, end, (p->pi_Flags & kSiRam) ? 1 : 0);
  RecordUsageEvent("SplitStereoProject.fct");
}

void deleteUnusedSamples(ProjektInfo* p) {
  const S& s = documentServices();
  StopPlayback(kStopForEdit);
  InputMonitoringPause pause(p);
  if (IsWaveProject(p)) {
    if ((p->pi_Flags & kPiFlagMidiAny) || ProjectReaderFlag8Clear(p) || (p->pi_Flags & kSiRam))
      return;
    p->pi_State &= ~kStateSamplesRemoved;
    if (s.askDeleteUnusedSamples && s.deleteUnusedWaveSamples && s.askDeleteUnusedSamples(p) == 1 &&
        !(p->pi_State & kStateSamplesRemoved) && !(p->pi_Flags & kStorageTopBit))
      s.deleteUnusedWaveSamples(p);
  } else if (IsVip(p) && s.deleteUnusedVipSamples && s.deleteUnusedVipSamples(p) != 0) {
    MarkProjectModified(p);
    MessageBoxId(kTextUnusedSamplesDeleted, kMbOk);
  }
}

}  // namespace

void InstallDocumentProcessingServices() {
  documentServices().runOfflineProcess = [](ProjektInfo* p, int code, int noDialog, int typeId) {
    return ProcessDestructiveEffect(p, code, noDialog, typeId, 0, nullptr);
  };
  documentServices().checkProjectStateForSave = &CheckProjectStateForSave;
  SetDocumentServicesProbe([] {
    return documentServices().runOfflineProcess && documentServices().checkProjectStateForSave;
  });
}

void AddDocProcessingCommands(CCor4Doc& doc) {
  // The processing dispatcher's table: command, code, parameter.
  const struct {
    plat::UINT id;
    int code, parameter;
    const char* usageEvent;
    int* counter;
  } offline[] = {
      {32871, 27, 0, nullptr, nullptr},
      {32919, 200, 80, nullptr, nullptr},
      {32873, 28, 0, "Object Normalization.fct", nullptr},
      {32918, 200, 25, nullptr, &SampleRateDialogUses},
      {33993, 23, 0, nullptr, nullptr},
      {32998, 200, 78, nullptr, nullptr},
  };
  for (const auto& row : offline) {
    AddServiceCommand(
        doc, row.id, &S::runOfflineProcess,
        [row](const auto& f, ProjektInfo* p) {
          if (row.usageEvent) RecordUsageEvent(row.usageEvent);
          if (row.counter) ++*row.counter;
          f(p, row.code, 0, row.parameter);
        },
        row.id == 33993 ? doccmd::UpdateRule([](ProjektInfo* p, plat::CommandUi& ui) {
          ui.enable(IsWaveProject(p) || IsWaveModeVip(p));
        })
                        : doccmd::UpdateRule(&objectProcessing));
  }

  // Reverb: checks and gives the focus back; no processing follows.
  AddCommand(doc, 32920, [&doc](ProjektInfo* p) {
    CheckDestructiveEdit(p, 0);
    refocus(doc);
  });
  AddUpdate(doc, 32920, [](ProjektInfo* p, plat::CommandUi& ui) { EnableForWaveEdit(p, &ui, 0); });

  AddServiceCommand(
      doc, 32872, &S::showFadeDialog,
      [&doc](const auto& f, ProjektInfo* p) {
        if (CheckDestructiveEdit(p, 1)) f(p);
        refocus(doc);
      },
      &waveEdit);
  AddServiceCommand(
      doc, 32936, &S::showFilterDialog,
      [](const auto& f, ProjektInfo* p) {
        if (CheckDestructiveEdit(p, 0)) f(p);
      },
      [](ProjektInfo* p, plat::CommandUi& ui) { EnableForWaveEdit(p, &ui, 0); });
  // Phase: both channels, left, right.
  const struct {
    plat::UINT id;
    int channels;
  } phases[] = {{32870, 3}, {33264, 1}, {33265, 2}};
  for (const auto& row : phases)
    AddServiceCommand(
        doc, row.id, &S::invertPhase,
        [&doc, channels = row.channels](const auto& f, ProjektInfo* p) {
          if (CheckDestructiveEdit(p, 1)) f(p, channels);
          refocus(doc);
        },
        &waveEdit);

  // Doubling and halving the sample count.
  AddCommand(doc, 32951, [](ProjektInfo* p) {
    if (CheckDestructiveEdit(p, 0)) DoubleSampleCount(p);
  });
  AddUpdate(doc, 32951, [](ProjektInfo* p, plat::CommandUi& ui) { EnableForWaveEdit(p, &ui, 0); });
  AddCommand(doc, 32952, [](ProjektInfo* p) {
    if (IsVip(p)) {
      const auto& f = documentServices().halveSampleCountInObjects;
      if (f && CheckVipSourcesWritable(p)) f(p);
      return;
    }
    if (!CheckProjectWritable(p, 1, 0)) return;
    if (IsProjectInUse(p)) {
      MessageBoxId(kTextInUseByVip, kMbOk | kMbIconWarning);
      return;
    }
    HalveSampleCount(p);
  });
  AddUpdate(doc, 32952, [](ProjektInfo* p, plat::CommandUi& ui) { EnableForWaveEdit(p, &ui, 0); });

  // Loop building, the stereo split, unused samples and freeze data.
  AddCommand(doc, 32967, &buildLoop);
  AddUpdate(doc, 32967, [](ProjektInfo* p, plat::CommandUi& ui) {
    EnableForWaveEdit(p, &ui, 1);
    if (!documentServices().crossfadeWithClip || !IsWaveProject(p)) ui.enable(false);
  });
  AddServiceCommand(
      doc, 33538, &S::splitStereoToMono, [](const auto&, ProjektInfo* p) { splitStereo(p); },
      [](ProjektInfo* p, plat::CommandUi& ui) { ui.enable(IsWaveProject(p) && CanSplitStereo(p)); });
  AddCommand(doc, 33017, &deleteUnusedSamples);
  AddUpdate(doc, 33017, [](ProjektInfo* p, plat::CommandUi& ui) { ui.enable(p && !RecordingRuns()); });
  AddServiceCommand(
      doc, 39758, &S::deleteFreezeFiles,
      [](const auto& f, ProjektInfo* p) {
        CloseUnusedFreezeProjects();
        if (f(p, 0) != 0) MessageBoxId(kTextFreezeDeleted, kMbOk);
      },
      [](ProjektInfo* p, plat::CommandUi& ui) {
        ui.enable(documentServices().deleteFreezeFiles(p, 1) != 0);
      });
  // Bit resolution: a wave project converts, a VIP in wave mode bounces.
  AddCommand(doc, 32914, [](ProjektInfo* p) {
    if (!CheckDestructiveEdit(p, 1)) return;
    InputMonitoringPause pause(p);
    const S& s = documentServices();
    if (IsWaveProject(p)) {
      if (!s.convertBitDepth) return;
      ProcessingBracket bracket;
      s.convertBitDepth(p);
    } else if (IsWaveModeVip(p) && s.bounceProject) {
      s.bounceProject(p, 1);
    }
  });
  AddUpdate(doc, 32914, [](ProjektInfo* p, plat::CommandUi& ui) {
    EnableForWaveEdit(p, &ui, 1);
    const S& s = documentServices();
    if (!(IsWaveProject(p) ? static_cast<bool>(s.convertBitDepth) : static_cast<bool>(s.bounceProject)))
      ui.enable(false);
  });

  AddServiceCommand(
      doc, 32867, &S::silenceRange,
      [](const auto& f, ProjektInfo* p) {
        if (!CheckDestructiveEdit(p, 1)) return;
        const int channels = (p->pi_State & kStateLeftOnly) ? 1 : (p->pi_State & kStateRightOnly) ? 2 : 0;
        f(p, channels);
      },
      &waveEdit);
  AddServiceCommand(
      doc, 32869, &S::scaleRangeAmplitude,
      [](const auto& f, ProjektInfo* p) {
        if (CheckDestructiveEdit(p, 1)) f(p, 1);
      },
      &waveEdit);
  AddServiceCommand(
      doc, 32868, &S::scaleRangeAmplitude,
      [](const auto& f, ProjektInfo* p) {
        if (CheckDestructiveEdit(p, 1)) f(p, -1);
      },
      &waveEdit);
}
