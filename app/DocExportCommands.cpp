// Saving, the export entries and the tool switches of a project window.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "MIDI/SmfExport.h"
#include "app/Cor4Doc.h"
#include "app/DocCommands.h"
#include "app/DocumentChecks.h"
#include "app/MessageLoop.h"
#include "core/FileRequester.h"
#include "core/PathTable.h"
#include "core/ProgramState.h"
#include "core/Progress.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "core/UsageStatistics.h"
#include "engine/PlayUnit.h"
#include "project/ProjectOpenSave.h"
#include "record/BounceWrappers.h"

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

constexpr double kDefaultMidiTempo = 120.0;
// "Flags5" bit 0x4000 (section "Factors"): synchronisation suspended;
// "Flags7" bit 0x1000000 follows it.
constexpr uint32_t kFlags5SyncSuspended = 0x4000, kFlags7SyncSuspended = 0x1000000;
// The program state word bit the recording options clear.
constexpr uint32_t kModeRecordOptionsPending = 0x800000;
constexpr uint32_t kTextExportProject = 21276, kTextWaveFilter = 21265;
constexpr int kPathSamplerZones = 97;

bool listed(ProjektInfo* p) { return IsVIPProject(p) || IsProjectLoaded(p); }
bool midiWave(const ProjektInfo* p) { return IsWaveProject(p) && (p->pi_Flags & kPiFlagMidi); }

void midiExport(ProjektInfo* p) {
  if (!listed(p)) return;
  InputMonitoringPause pause(p);
  ProcessingBracket bracket;
  if (midiWave(p)) {
    if (p->pi_Tempo == 0.0) p->pi_Tempo = kDefaultMidiTempo;
    WriteMidiFile(nullptr, nullptr, p, true, 0, 1);
  } else if (IsVip(p) && !IsWaveModeVip(p)) {
    const S& s = documentServices();
    if (!s.bounceMidi || !s.exportBouncedMidi) return;
    ProjektInfo* midi = s.bounceMidi(p, 0);
    if (!midi) return;
    if (midi->pi_Tempo == 0.0) midi->pi_Tempo = kDefaultMidiTempo;
    std::snprintf(midi->pi_Name, sizeof midi->pi_Name, "%.259s", p->pi_Name);
    s.exportBouncedMidi(midi, p);
  }
}

// The sampler export. The bounce writes the chosen WAVE file and its
// project companions (".H0", ".HDP" beside it), which are deleted
// afterwards. Only the companions that the bounce itself made go: a file of
// that name that was there before belongs to another project, so it is
// moved aside for the bounce and comes back as it was.
void samplerExport(ProjektInfo* p) {
  InputMonitoringPause pause(p);
  char folder[kPathBytes] = "", name[kPathBytes] = "", file[kPathBytes] = "";
  if (const char* start = GetPathByIdStatic(kPathSamplerZones, p))
    std::snprintf(folder, sizeof folder, "%s", start);
  if (!FileRequester(kTextExportProject, folder, name, kTextWaveFilter, kFileReqSave, nullptr, file))
    return;
  if (IsVip(p)) {
    namespace fs = std::filesystem;
    const fs::path chosen(file);
    struct Companion {
      fs::path path, aside;
      bool kept = false;
    } companions[] = {{fs::path(chosen).replace_extension(".H0"), {}},
                      {fs::path(chosen).replace_extension(".HDP"), {}}};
    std::error_code ec;
    for (Companion& c : companions) {
      if (!fs::exists(c.path, ec)) continue;
      for (int n = 0; n < 1000 && !c.kept; ++n) {
        c.aside = c.path;
        c.aside += ".kept" + std::to_string(n);
        if (fs::exists(c.aside, ec)) continue;
        fs::rename(c.path, c.aside, ec);
        c.kept = !ec;
      }
      // A file that cannot be moved aside is not overwritten either.
      if (!c.kept) {
        for (Companion& back : companions)
          if (back.kept) fs::rename(back.aside, back.path, ec);
        MessageBoxText(c.path.c_str(), kMbOk | kMbIconWarning);
        return;
      }
    }
    if (ProjektInfo* bounced =
            BounceForExport(p, file, RangeEmpty(p) ? 1 : 0, 0, 0, nullptr, 0, 0, 3, 64))
      CloseProject(bounced, 1);
    for (Companion& c : companions) {
      fs::remove(c.path, ec);
      if (c.kept) fs::rename(c.aside, c.path, ec);
    }
    RecordUsageEvent("Export Chordmere Sampler.fct");
  } else if (const auto& save = documentServices().saveWaveProjectAsWav) {
    ProcessingBracket bracket;
    save(p, 0, file);
  }
}

// The compressed WAV and AIFF exports: a VIP is mixed into a temporary
// wave project first, which goes again (file and all) afterwards, also
// when the export is refused.
template <typename Export>
void exportThroughWave(ProjektInfo* p, Export&& run) {
  if (IsMidiProject(p, 1, 1)) return;
  InputMonitoringPause pause(p);
  const S& s = documentServices();
  ProjektInfo* wave = p;
  if (IsVip(p)) {
    if (!s.prepareVipForExport || !s.releaseVipExport) return;
    wave = s.prepareVipForExport(p, 0);
    if (!wave) return;
  }
  if (RequireWaveProject(wave, 0)) {
    ProcessingBracket bracket;
    run(wave, p->pi_Name);
  }
  if (wave != p) s.releaseVipExport(wave);
}

// The monitoring pause around an export entry.
template <typename Entry, typename Call>
void pausedExport(CCor4Doc& doc, plat::UINT id, Entry S::* entry, Call call,
                  doccmd::UpdateRule rule = &exportUpdate) {
  AddServiceCommand(
      doc, id, entry,
      [call](const auto& f, ProjektInfo* p) {
        InputMonitoringPause pause(p);
        call(f, p);
      },
      std::move(rule));
}

// Disc backups made (the tool counter).
int BackupUses = 0;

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

  // Through a temporary wave project.
  AddServiceCommand(
      doc, 33518, &S::exportAcmWave,
      [](const auto& f, ProjektInfo* p) {
        exportThroughWave(p, [&f](ProjektInfo* wave, const char* name) { f(wave, name); });
      },
      &exportUpdate);
  AddServiceCommand(
      doc, 33558, &S::exportAiffQuickTime,
      [](const auto& f, ProjektInfo* p) {
        if (IsMidiProject(p, 1, 1)) return;
        const auto& quickTime = documentServices().isQuickTimeAvailable;
        if (!quickTime || !quickTime(0)) return;
        exportThroughWave(p, [&f](ProjektInfo* wave, const char* name) { f(wave, 0, name); });
      },
      &exportUpdate);
  pausedExport(
      doc, 33809, &S::exportMp3External,
      [](const auto& f, ProjektInfo* p) {
        ProcessingBracket bracket(true);
        f(p, p->pi_Name);
      },
      [](ProjektInfo* p, plat::CommandUi& ui) {
        if (RecordingRuns() || IsMidiProject(p, 1, 1) || (IsWaveProject(p) && (p->pi_Flags & kSiRam))) {
          ui.enable(false);
          return;
        }
        EnableForWaveProject(p, &ui, 0);
        if (IsVip(p)) ui.enable(true);
      });
  pausedExport(
      doc, 33004, &S::exportRawDump,
      [](const auto& f, ProjektInfo* p) {
        if (!RequireWaveProject(p, 0)) return;
        ProcessingBracket bracket(true);
        f(p);
      },
      [](ProjektInfo* p, plat::CommandUi& ui) {
        if (RecordingRuns() || IsMidiProject(p, 1, 1)) {
          ui.enable(false);
          return;
        }
        EnableForWaveProject(p, &ui, 0);
      });
  const auto vipUpdate = [](ProjektInfo* p, plat::CommandUi& ui) { ui.enable(IsVip(p)); };
  pausedExport(
      doc, 33725, &S::exportMixFile,
      [](const auto& f, ProjektInfo* p) {
        if (IsVip(p)) f(p);
      },
      vipUpdate);
  pausedExport(
      doc, 32984, &S::bounceProject,
      [](const auto& f, ProjektInfo* p) {
        ProcessingBracket bracket;
        f(p, 1);
      },
      [](ProjektInfo* p, plat::CommandUi& ui) {
        if (RecordingRuns() || IsMidiProject(p, 1, 1)) {
          ui.enable(false);
        } else if (IsWaveProject(p) || IsWaveModeVip(p)) {
          EnableForWaveProject(p, &ui, 1);
        } else {
          ui.enable(CountSelectedObjects(p, 264) != 0);
        }
      });
  AddServiceCommand(doc, 42329, &S::exportPodcast, [](const auto& f, ProjektInfo* p) { f(p); });
  AddServiceCommand(doc, 42540, &S::exportMarkerList, [](const auto& f, ProjektInfo* p) { f(p); });

  // The internet connection switch.
  AddCommand(doc, 33747, [](ProjektInfo*) {
    const S& s = documentServices();
    if (!s.isInternetConnected || !s.hangUpInternet || !s.dialInternet) return;
    if (s.isInternetConnected())
      s.hangUpInternet();
    else
      s.dialInternet();
  });
  AddUpdate(doc, 33747, [](ProjektInfo* p, plat::CommandUi& ui) {
    const S& s = documentServices();
    if (!p || !s.hasDialUpConnection || !s.isInternetConnected || !s.hasDialUpConnection()) {
      ui.enable(false);
      return;
    }
    ui.enable(true);
    ui.setText(s.isInternetConnected() ? LoadTextById(39159, "Internetverbindung trennen")
                                       : LoadTextById(39158, "Internetverbinden..."));
  });
  // Deleting a VIP, in a modal session.
  AddServiceCommand(doc, 33782, &S::showDeleteProjectDialog, [](const auto& f, ProjektInfo* p) {
    CModalSession modal(-1);
    f(p);
  });
  // Disc backups of this project or of any.
  AddServiceCommand(doc, 33871, &S::burnProjectBackup, [](const auto& f, ProjektInfo* p) {
    f(p);
    ++BackupUses;
  });
  AddServiceCommand(doc, 39814, &S::burnProjectBackup, [](const auto& f, ProjektInfo*) {
    f(nullptr);
    ++BackupUses;
  });
  AddServiceCommand(
      doc, 39789, &S::showCopyOutsideWaves, [](const auto& f, ProjektInfo* p) { f(p); },
      [](ProjektInfo* p, plat::CommandUi& ui) {
        ui.enable(IsVip(p) && !IsWaveModeVip(p) && !RecordingRuns());
      });

  // Web publishing: into the HD-wave-project folder, another one when that
  // lies on a CD-ROM drive.
  AddServiceCommand(
      doc, 33744, &S::publishProject,
      [](const auto& publish, ProjektInfo* p) {
        const S& s = documentServices();
        if (!IsVip(p) || !s.showWebPublishing) return;
        InputMonitoringPause pause(p);
        char description[257] = "";
        if (!s.showWebPublishing(p, description, 256)) return;
        char folder[kPathBytes] = "";
        if (const char* f = GetPathByIdStatic(4, p)) std::snprintf(folder, sizeof folder, "%s", f);
        if (s.isCdRomPath && s.isCdRomPath(folder) &&
            !BrowseForFolder(21294, folder, nullptr))
          return;
        publish(p, 2, description, folder);
      },
      [](ProjektInfo* p, plat::CommandUi& ui) { ui.enable(IsVip(p)); });

  // The list exports (no monitoring pause).
  AddServiceCommand(doc, 42541, &S::exportObjectList, [](const auto& f, ProjektInfo* p) { f(p); });
  AddServiceCommand(doc, 42542, &S::exportTrackList, [](const auto& f, ProjektInfo* p) { f(p); });

  // MIDI export.
  AddCommand(doc, 33530, &midiExport);
  AddUpdate(doc, 33530, [](ProjektInfo* p, plat::CommandUi& ui) {
    const S& s = documentServices();
    ui.enable((midiWave(p) && HasContent(p)) ||
              (IsVip(p) && !IsWaveModeVip(p) && CountMidiObjects(p) > 0 && s.bounceMidi &&
               s.exportBouncedMidi));
  });
  // The sampler export: VIPs bounce, wave projects are saved as WAVE files.
  AddCommand(doc, 33902, &samplerExport);
  AddUpdate(doc, 33902, [](ProjektInfo* p, plat::CommandUi& ui) {
    ui.enable(IsVip(p) || (p && documentServices().saveWaveProjectAsWav));
  });

  // Recording options and synchronisation settings: not while a modal
  // session is open.
  AddServiceCommand(doc, 32903, &S::openAutoRiffmoot, [](const auto& f, ProjektInfo* p) {
    if (GetModalSessionValue() != 0) return;
    f(p);
    ClearProgramStateBits(kModeRecordOptionsPending);
  });
  AddServiceCommand(doc, 33007, &S::showSyncSettings, [](const auto& f, ProjektInfo* p) {
    if (GetModalSessionValue() == 0) f(p);
  });
  // "Synchronisation aktiv": the suspension toggles while synchronisation is
  // available and is cleared otherwise.
  AddCommand(doc, 39703, [](ProjektInfo* p) {
    const S& s = documentServices();
    const bool available = s.isSyncAvailable && s.isSyncAvailable(p);
    auto& flags5 = MainSettings.Flags5;
    auto& flags7 = MainSettings.Flags7;
    if (available)
      flags5 ^= kFlags5SyncSuspended;
    else
      flags5 &= ~static_cast<int32_t>(kFlags5SyncSuspended);
    if (flags5 & kFlags5SyncSuspended)
      flags7 |= static_cast<int32_t>(kFlags7SyncSuspended);
    else
      flags7 &= ~static_cast<int32_t>(kFlags7SyncSuspended);
    if (s.updateTransportSync) s.updateTransportSync(p);
  });
  AddUpdate(doc, 39703, [](ProjektInfo* p, plat::CommandUi& ui) {
    const S& s = documentServices();
    const bool available = p && s.isSyncAvailable && s.isSyncAvailable(p);
    ui.enable(available);
    ui.setCheck(available && !(MainSettings.Flags5 & kFlags5SyncSuspended) ? 1 : 0);
  });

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
