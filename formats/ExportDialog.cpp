#include "formats/ExportDialog.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/FileNames.h"
#include "core/PathTable.h"
#include "core/Progress.h"
#include "core/Requesters.h"
#include "core/SettingsIni.h"
#include "core/ShellHooks.h"
#include "core/Texts.h"
#include "core/UsageStatistics.h"
#include "formats/CdMarkerQueries.h"
#include "formats/ExportCueSheet.h"
#include "formats/ExportDriver.h"
#include "formats/ExportTags.h"
#include "project/MarkerLists.h"
#include "video/Id3Services.h"

bool CFormatExportDialog::exportWholeProject = false;
bool CFormatExportDialog::exportCdRange = false;
bool CFormatExportDialog::playExportedFile = false;
int CFormatExportDialog::lastFilterIndex = 1;

namespace {

constexpr unsigned kSetupOptionFromDriver = 0x10000000;
constexpr unsigned kSetupOptionSingleFile = 0x40000000;

bool hasRange(ProjektInfo* p) { return p->pi_RangeInfo.ri_Left != p->pi_RangeInfo.ri_Right; }

}  // namespace

CFormatExportDialog::CFormatExportDialog(ProjektInfo* project, bool mp3Surround)
    : project_(project), mp3Surround_(mp3Surround) {
  rf64 = GetIniLong("Export", "RF64", 0) != 0;
  fileCreateMode = GetIniLong("Export", "FileCreateMode", 0);
  fileCreateFlags = GetIniLong("Export", "FileCreateFlags", 1);
}

CFormatExportDialog::~CFormatExportDialog() {
  WriteIniInt("Export", "RF64", rf64 ? 1 : 0);
  WriteIniInt("Export", "FileCreateMode", fileCreateMode);
  WriteIniInt("Export", "FileCreateFlags", fileCreateFlags);
}

int CFormatExportDialog::GetSelectedKind(int filterIndex) {
  return ::GetSelectedKind(filterIndex, mp3Surround_, &rf64);
}

void CFormatExportDialog::OnInitDialog(FileRequesterExportPanel& panel) {
  if (!hasRange(project_)) {
    exportWholeProject = true;
    panel.rangeEnabled = false;
    if (CountCdTrackMarkers(project_, 1) > 0 && HasCdEndMarker(project_)) exportCdRange = true;
  }
  panel.perTrackEnabled = CountCdTrackMarkers(project_, 1) > 0;
  panel.wholeProject = exportWholeProject;
  panel.perTrack = fileCreateMode != 0;
  panel.playExported = playExportedFile;
}

void CFormatExportDialog::TakePanel(const FileRequesterExportPanel& panel) {
  if (panel.wholeProject != exportWholeProject) {
    if (panel.wholeProject)
      OnWholeProject();
    else
      OnRangeOnly();
  }
  fileCreateMode = panel.perTrack ? 1 : 0;
  playExportedFile = panel.playExported;
}

void CFormatExportDialog::OnRangeOnly() {
  exportWholeProject = false;
  exportCdRange = false;
}

void CFormatExportDialog::OnWholeProject() {
  exportWholeProject = true;
  exportCdRange = false;
}

bool CFormatExportDialog::UpdateFormatInfo(FileRequesterExportPanel& panel, int filterIndex) {
  const int kind = GetSelectedKind(filterIndex);
  std::string text = GetExportFormatName(kind) ? GetExportFormatName(kind) : "";
  VideoExport2* e = exporter_ && exporterKind_ == kind ? exporter_.get() : nullptr;
  std::unique_ptr<VideoExport2> temporary;
  if (!e) {
    temporary.reset(CreateVideoExport(kind));
    e = temporary.get();
  }
  bool made = e != nullptr;
  if (e) {
    WAVEFORMATEX projectFormat{};
    GetProjectWaveFormat(project_, &projectFormat, 0);
    e->SetInputFormat(&projectFormat, 0);
    ExportFormatInfo info{};
    info.options |= 2;
    e->GetFormatInfo(&info, nullptr);
    if (info.description[0]) text = info.description;
    if (kind == kExportWave && text == LoadTextById(1076, "Unkomprimiert")) {
      if (!chosenWave_.nSamplesPerSec) chosenWave_ = projectFormat;
      if (chosenWave_.wBitsPerSample > 24) chosenWave_.wBitsPerSample = 16;
      if (chosenWave_.wFormatTag == 3) chosenWave_.wFormatTag = 1;
      chosenWave_.nBlockAlign =
          static_cast<uint16_t>(chosenWave_.wBitsPerSample / 8 * chosenWave_.nChannels);
      chosenWave_.nAvgBytesPerSec = chosenWave_.nSamplesPerSec * chosenWave_.nBlockAlign;
      text = DescribeUncompressedFormat(chosenWave_);
    }
  }
  panel.formatText = text;
  int64_t length = project_->pi_Length;
  if (exportCdRange && CountCdTrackMarkers(project_, 1) > 0)
    length = GetCDEndPosition(project_) - GetFirstCdTrackMarkerPos(project_);
  else if (!exportWholeProject)
    length = project_->pi_RangeInfo.ri_Right - project_->pi_RangeInfo.ri_Left;
  char out[64] = {};
  FormatSmpteProject(project_, length, out);
  panel.lengthText = out;
  panel.rangeEnabled = hasRange(project_);
  panel.perTrackEnabled = CountCdTrackMarkers(project_, 1) > 0;
  return made;
}

void CFormatExportDialog::OnFormatSettings(int filterIndex) {
  const int kind = GetSelectedKind(filterIndex);
  if (!exporter_ || exporterKind_ != kind) {
    exporter_.reset(CreateVideoExport(kind));
    exporterKind_ = exporter_ ? kind : -1;
  }
  if (!exporter_) return;
  WAVEFORMATEX input = chosenWave_;
  if (!input.nSamplesPerSec) GetProjectWaveFormat(project_, &input, 0);
  exporter_->SetInputFormat(&input, 0);
  unsigned options = fromDriver ? kSetupOptionFromDriver : 0;
  if (!(kind == kExportWindowsMedia && fileCreateMode == 0)) options |= kSetupOptionSingleFile;
  if (exporter_->Setup(nullptr, 0, options) == 1) {
    // No compression: the chosen PCM format, and no exporter.
    exporter_->GetFormatInfo(nullptr, &chosenWave_);
    exporter_.reset();
    exporterKind_ = -1;
  }
}

int ExportCommandKind(int id) {
  switch (id) {
    case 33003:
      return kExportWave;
    case 33555:
      return kExportMp3;
    case 33269:
      return kExportMpeg;
    case 33554:
      return kExportWindowsMedia;
    case 33726:
      return kExportRealAudio;
    case 33559:
      return kExportAiff;
    case 39688:
      return kExportOggVorbis;
    case 42240:
      return kExportAac;
    case 42583:
      return kExportFlac;
    default:
      return -1;
  }
}

int RunExportCommand(ProjektInfo* project, int commandId) {
  const int kind = ExportCommandKind(commandId);
  if (kind < 0 || !project) return 0;
  // MPEG and Windows Media make nothing of a MIDI project (a wave project
  // whose storage flags hold 0x8 or 0x8000; a VIP is never one here).
  if ((kind == kExportMpeg || kind == kExportWindowsMedia) && project->pi_Kind != kProjektKindVip &&
      (project->pi_Flags & 0x8008))
    return 0;
  // The export renders with the engine's units: a VIP's input monitoring
  // goes for the export and comes back at the project's rate.
  const ExportDriverHooks& hooks = exportDriverHooks();
  const bool monitoring = project->pi_Kind == kProjektKindVip && hooks.closeMonitoring &&
                          hooks.closeMonitoring(project);
  const int result = ExportProjectWithDialog(project, kind);
  ExportNotAborted = 1;
  if (monitoring && hooks.reopenMonitoring)
    hooks.reopenMonitoring(project, project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100);
  return result;
}

int ExportProjectWithDialog(ProjektInfo* project, int kind) {
  if (!project) return 0;
  CFormatExportDialog dlg(project, kind == kExportMp3Surround);
  dlg.fromDriver = true;
  if (CountCdTrackMarkers(project, 1) <= 1) dlg.fileCreateMode = 0;

  const char* exportFolder = GetPathByIdStatic(4, project);
  std::string name = std::filesystem::path(project->pi_Name).stem().string();
  if (name.empty()) name = "Export";
  const int startIndex = FilterIndexForKind(kind, dlg.rf64);
  FileRequesterExportPanel panel;
  dlg.OnInitDialog(panel);
  dlg.UpdateFormatInfo(panel, startIndex ? startIndex : 1);
  panel.update = [&dlg](FileRequesterExportPanel& p, int index) {
    dlg.TakePanel(p);
    dlg.UpdateFormatInfo(p, index);
  };
  panel.formatSettings = [&dlg](FileRequesterExportPanel& p, int index) {
    dlg.TakePanel(p);
    dlg.OnFormatSettings(index);
    dlg.UpdateFormatInfo(p, index);
  };
  FileRequesterQuery q;
  q.mode = FileRequesterQuery::Mode::Save;
  q.titleId = 21276;
  q.title = LoadTextById(21276, "Projekt exportieren...");
  q.filter = LoadTextById(19404);
  q.filterIndex = startIndex;
  q.folder = exportFolder ? exportFolder : "";
  q.name =
      name + GetExportFormatExtension(GetSelectedKind(startIndex ? startIndex : 1, false, nullptr));
  q.okText = LoadTextById(1058, "&Exportiere");
  q.exportPanel = &panel;
  const FileRequesterAnswer answer = fileRequesterHook().ask(q);
  if (answer.paths.empty()) {
    CFormatExportDialog::lastFilterIndex = answer.filterIndex ? answer.filterIndex : startIndex;
    return 0;
  }
  dlg.TakePanel(panel);
  CFormatExportDialog::lastFilterIndex = answer.filterIndex;
  kind = dlg.GetSelectedKind(answer.filterIndex);
  char path[kPathBytes];
  std::snprintf(path, sizeof path, "%s", answer.paths.front().c_str());
  SetFileExtension(path, GetExportFormatExtension(kind), 1);
  SetPathById(4, project, std::filesystem::path(path).parent_path().c_str());
  AddRecentFolder(path);

  // The exporter: the dialog's when it matches the kind (for kind 0 a
  // compressed format), else a new one; a wave export without one writes
  // the chosen PCM format.
  RecordUsageEvent(GetExportFormatExtension(kind));
  std::unique_ptr<VideoExport2> exporter;
  if (dlg.Exporter() && dlg.ExporterKind() == kind) exporter.reset(dlg.TakeExporter());
  const bool compressedWave = exporter != nullptr;
  if (!exporter) {
    exporter.reset(CreateVideoExport(kind));
    if (!exporter) return 0;
    if (kind == kExportWave) {
      WAVEFORMATEX f = dlg.ChosenWaveFormat();
      if (!f.nSamplesPerSec) GetProjectWaveFormat(project, &f, 0);
      if (f.wBitsPerSample > 24 && f.wFormatTag == 3) f.wBitsPerSample = 16;
      f.cbSize = 0;
      uint8_t preset[kWaveFormatExBytes];
      PackWaveFormatEx(f, preset);
      exporter->Setup(preset, 0, 0);
    }
  }
  WAVEFORMATEX projectFormat{};
  GetProjectWaveFormat(project, &projectFormat, 0);
  exporter->SetInputFormat(&projectFormat, 0);
  if (exporter->Setup(nullptr, 1, 0x10) != 0) return 0;

  int64_t start = 0, end = project->pi_Length;
  if (!CFormatExportDialog::exportWholeProject) {
    start = project->pi_RangeInfo.ri_Left;
    end = project->pi_RangeInfo.ri_Right;
  }
  if (CFormatExportDialog::exportCdRange) {
    start = GetFirstCdTrackMarkerPos(project);
    end = GetCDEndPosition(project);
  }
  if (end <= start) {
    MessageBoxId(21266, 0);
    return 0;
  }
  std::vector<CdTrackFile> files;
  ExportPlayList playList;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const char* extension = GetExportFormatExtension(kind);
  if (dlg.fileCreateMode) {
    const std::string base = ExportBaseName(std::filesystem::path(path).stem().string());
    if (!PlanCdTrackFiles(project, start, end, base, dlg.fileCreateFlags, dlg.fileCreateMode,
                          &files, folder.string(), extension))
      return 0;
    playList.Create((folder / (base + ".m3u")).string());
  } else {
    files.push_back({start, end, std::filesystem::path(path).stem().string()});
    if (dlg.fileCreateFlags & 2)
      WriteExportCueSheet(
          project, kind, path, !CFormatExportDialog::exportWholeProject,
          CFormatExportDialog::exportWholeProject && CFormatExportDialog::exportCdRange);
  }
  int ok = files.empty() ? 0 : 1;
  bool overwrite = false;
  int64_t exportedBytes = 0;
  std::string lastFile;
  int number = 0;
  for (const CdTrackFile& file : files) {
    SetProgressFileCounters(static_cast<int>(files.size()), ++number);
    const std::filesystem::path target = folder / (file.name + extension);
    if (ExportTargetIsLoaded(target.c_str())) {
      ok = 0;
      break;
    }
    if (std::filesystem::exists(target) && !overwrite) {
      const std::string text = FormatTextArgs(LoadTextById(607), {target.string()});
      if (!TwoReq(text.c_str(), 333, 21368, nullptr, 0)) {
        ok = 0;
        break;
      }
      overwrite = true;
    }
    if (playList.IsOpen()) playList.AddLine(target.filename().string());
    WAVEFORMATEX chosen = dlg.ChosenWaveFormat();
    if (!chosen.nBlockAlign) chosen = projectFormat;
    // A wave export through a compressed format of the dialog takes the
    // exporter's own format; PCM takes the chosen one.
    const bool compressed = kind == kExportWave && compressedWave;
    const ExportRenderSettings settings = ExportFileRenderSettings(
        project, kind, exporter.get(), true, &chosen, compressed, dlg.rf64, file.end - file.start);
    AddExportTags(project, exporter.get(), kind, file.marker);
    if (!RenderProjectIntoExporter(project, file.start, file.end, exporter.get(), target.c_str(),
                                   settings)) {
      ok = 0;
      break;
    }
    if (kind == kExportMp3 || kind == kExportMp3Surround) {
      TagExportedMp3(project, file.marker, target.c_str());
      // The ID3v2 tag the encoder left empty gets the length, last.
      if (kind == kExportMp3) {
        const int rate = project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
        WriteId3v2Tags(project, nullptr, target.c_str(),
                       static_cast<int>((file.end - file.start) * 1000 / rate));
      }
    }
    exportedBytes += FileBytes(target);
    lastFile = target.string();
  }
  SetProgressFileCounters(1, 1);
  const std::string list = playList.Path();
  playList.Close();
  AddExportedMegabytes(exportedBytes);
  if (ok && CFormatExportDialog::playExportedFile) {
    if (!list.empty())
      shellHook().OpenDocument(list.c_str());
    else
      exporter->ShowResult();
  }
  return ok;
}
