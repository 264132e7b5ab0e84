// Saving, the export entries and the tool switches of a project window.
#include "app/Cor4Doc.h"
#include "app/DocCommands.h"
#include "app/DocumentChecks.h"
#include "core/Progress.h"
#include "core/ProjectRecords.h"
#include "engine/PlayUnit.h"
#include "project/ProjectOpenSave.h"

namespace {

using doccmd::AddCommand;
using doccmd::AddServiceCommand;
using doccmd::AddUpdate;
using S = DocumentServices;

// The update shared by the export entries: not while recording, not for
// MIDI projects; otherwise a wave project as EnableForWaveProject (0) and
// any VIP.
void exportUpdate(ProjektInfo* p, plat::CommandUi& ui) {
  if (RecordingRuns() || IsMidiProject(p, 1, 1)) {
    ui.enable(false);
    return;
  }
  EnableForWaveProject(p, &ui, 0);
  if (IsVip(p)) ui.enable(true);
}

}  // namespace

void AddDocExportCommands(CCor4Doc& doc) {
  // Saving.
  AddServiceCommand(doc, 57603, &S::checkProjectStateForSave, [](const auto& f, ProjektInfo* p) {
    f(p);
  });
  AddCommand(doc, 57604, [](ProjektInfo* p) { SaveProjectAs(p, 1, nullptr, nullptr, 0, nullptr, 0); });
  AddCommand(doc, 42239, [](ProjektInfo* p) { SaveProjectAs(p, 1, nullptr, nullptr, 4, nullptr, 0); });

  // The export dialogs by format kind; MIDI projects are refused by some.
  const struct {
    plat::UINT id;
    int kind;
    bool notMidi;
  } exports[] = {
      {33003, 0, false}, {33555, 1, false}, {33269, 2, true},  {33554, 3, true},
      {33726, 4, false}, {39688, 7, false}, {42240, 10, false}, {42583, 12, false},
  };
  for (const auto& row : exports)
    AddServiceCommand(
        doc, row.id, &S::exportProject,
        [row](const auto& f, ProjektInfo* p) {
          if (row.notMidi && IsMidiProject(p, 1, 1)) return;
          InputMonitoringPause pause(p);
          f(p, row.kind);
          if (row.id == 33003) processingCancelState().goOn = 1;
        },
        &exportUpdate);

  // The list exports (no monitoring pause).
  AddServiceCommand(doc, 42541, &S::exportObjectList, [](const auto& f, ProjektInfo* p) { f(p); });
  AddServiceCommand(doc, 42542, &S::exportTrackList, [](const auto& f, ProjektInfo* p) { f(p); });

  // Metronome.
  AddCommand(doc, 39824, [](ProjektInfo* p) {
    const S& s = documentServices();
    if (!s.isMetronomeOn || !s.setMetronome) return;
    s.setMetronome(p, s.isMetronomeOn(p) ? 0 : 1);
    if (s.updateTransportTempoDisplay) s.updateTransportTempoDisplay(-1, -1, 1);
  });
  doccmd::AddEntryUpdate(
      doc, 39824,
      [] { return documentServices().isMetronomeOn && documentServices().setMetronome; },
      [](ProjektInfo* p, plat::CommandUi& ui) {
        ui.enable(true);
        ui.setCheck(documentServices().isMetronomeOn(p) ? 1 : 0);
      });
  // 5157: ticked while playback runs.
  AddUpdate(doc, 5157, [](ProjektInfo*, plat::CommandUi& ui) {
    ui.setCheck(PlaybackRunning.load() != 0 ? 1 : 0);
  });
}
