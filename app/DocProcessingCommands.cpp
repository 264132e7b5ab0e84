// The offline effects and sample tools of a project window.
#include "DSP/SampleCountChange.h"
#include "app/Cor4Doc.h"
#include "app/CorMDIChildWnd.h"
#include "app/DocCommands.h"
#include "app/DocumentChecks.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/UsageStatistics.h"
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

}  // namespace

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
