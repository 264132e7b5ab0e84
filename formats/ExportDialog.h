// The export dialog's logic and the export commands' driver.
//
// CFormatExportDialog holds what the dialog decides: the RIFF64 choice and
// the creation settings of section "Export" (read when it is made, written
// back when it goes), the exporter its format-settings button made, the
// wave format chosen for an uncompressed export, the range radios and the
// description texts. The window is the file requester's (asked through
// core/FileRequester.h with the panel of FileRequesterExportPanel).
//
// ExportProjectWithDialog is the driver of the nine export commands
// (RunExportCommand maps a command to its format kind).
//
// Main thread.
#pragma once

#include <memory>
#include <string>

#include "core/FileRequester.h"
#include "core/ProjectRecords.h"
#include "formats/AudioInterfaces.h"

class CFormatExportDialog {
 public:
  CFormatExportDialog(ProjektInfo* project, bool mp3Surround);
  ~CFormatExportDialog();
  CFormatExportDialog(const CFormatExportDialog&) = delete;
  CFormatExportDialog& operator=(const CFormatExportDialog&) = delete;

  // The export-wide choices, kept between exports while the program runs.
  static bool exportWholeProject;
  static bool exportCdRange;
  static bool playExportedFile;
  static int lastFilterIndex;

  int GetSelectedKind(int filterIndex);
  // The radio and enabled states of a fresh dialog, into the panel.
  void OnInitDialog(FileRequesterExportPanel& panel);
  // Reads the choices of the panel (radios and check box).
  void TakePanel(const FileRequesterExportPanel& panel);
  // The description of the selected kind and the length to export, into
  // the panel; false when no exporter can be made for the kind.
  bool UpdateFormatInfo(FileRequesterExportPanel& panel, int filterIndex);
  // The format-settings button (659).
  void OnFormatSettings(int filterIndex);
  void OnRangeOnly();
  void OnWholeProject();

  // The exporter the format-settings button left (owned; released to the
  // caller by TakeExporter) and its kind.
  VideoExport2* Exporter() const { return exporter_.get(); }
  VideoExport2* TakeExporter() { return exporter_.release(); }
  int ExporterKind() const { return exporterKind_; }
  const WAVEFORMATEX& ChosenWaveFormat() const { return chosenWave_; }

  bool rf64 = false;
  int fileCreateMode = 0;
  int fileCreateFlags = 1;
  bool fromDriver = false;

 private:
  ProjektInfo* project_;
  bool mp3Surround_;
  std::unique_ptr<VideoExport2> exporter_;
  int exporterKind_ = -1;
  WAVEFORMATEX chosenWave_{};
};

// The export of a command: 1 when a file was written.
int ExportProjectWithDialog(ProjektInfo* project, int kind);
// The format kind of an export command (33003 wave ... 42583 FLAC); -1 for
// other ids.
int ExportCommandKind(int commandId);
int RunExportCommand(ProjektInfo* project, int commandId);
