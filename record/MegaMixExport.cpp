#include "record/MegaMixExport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "arranger/model/RangeProjects.h"
#include "arranger/model/VipTracks.h"
#include "core/FileRequester.h"
#include "core/Lists.h"
#include "core/PathTable.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/ProjectRecords.h"
#include "core/Requesters.h"
#include "core/SampleTime.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UndoCopies.h"
#include "core/UsageStatistics.h"
#include "core/WaveProjectInsert.h"
#include "engine/OverviewWorker.h"
#include "engine/TrackAudibility.h"
#include "record/BounceMarks.h"
#include "record/BounceRender.h"
#include "record/BounceWrappers.h"
#include "record/TrackObjectLists.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExportFolderId = 4;
constexpr int kTextNewObject = 542;

void putLE32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

void putText(uint8_t* at, const char* text) {
  std::snprintf(reinterpret_cast<char*>(at), 260, "%s", text ? text : "");
}

void reportFile(const std::string& path) {
  const std::string text = "Die Datei \"" + path + "\" konnte nicht erstellt werden.";
  BounceLog(("ExportMegaMix - " + text).c_str());
  MessageBoxText(text.c_str(), 0);
}

}  // namespace

void FillMegaMixRecord(FileInfoRecord* record, const char* name, const char* path,
                       int64_t lengthMs) {
  std::memset(record->bytes, 0, sizeof record->bytes);
  putText(record->bytes + 0, name);
  putText(record->bytes + 260, path);
  putLE32(record->bytes + 580, 3);
  putLE32(record->bytes + 844, static_cast<uint32_t>(std::max<int64_t>(0, lengthMs)));
  putText(record->bytes + 1008, path);
}

int ExportMegaMix(ProjektInfo* vip) {
  if (!vip || vip->pi_Kind != kProjektKindVip) return 0;
  // The set-up file first: a cancel leaves the project as it was.
  char folder[kPathBytes], file[kPathBytes], chosen[kPathBytes] = "";
  std::snprintf(folder, sizeof folder, "%s", GetPathByIdStatic(kExportFolderId, vip));
  std::snprintf(file, sizeof file, "%s.MKS", fs::path(vip->pi_Name).stem().c_str());
  if (!FileRequester(21276, folder, file,
                     FilterText(LoadTextById(
                         1068, "Orvanta mega mix Setup Datei (*.mks)|*.mks||")),
                     kFileReqSave, nullptr, chosen))
    return 0;
  const fs::path chosenPath(chosen);
  const std::string base = (chosenPath.parent_path() / chosenPath.stem()).string();

  const std::vector<SampleInfo*> tracks = ProjectTrackList(vip);
  const int trackCount = static_cast<int>(tracks.size());
  std::vector<uint32_t> savedFlags;
  for (SampleInfo* t : tracks) savedFlags.push_back(t->si_TrackFlags & (kTrackMute | kTrackSolo));

  RangeInfo& range = vip->pi_RangeInfo;
  int64_t start = 0, length = 0;
  int first = 0;
  if (range.ri_Left == range.ri_Right) {
    length = GetVipContentEnd(vip, 0);
  } else {
    start = std::min(range.ri_Left, range.ri_Right);
    length = std::max(range.ri_Left, range.ri_Right) - start;
    first = std::max(0, range.ri_StartChannel);
  }

  std::vector<FileInfoRecord> table(kMegaMixTracks);
  for (FileInfoRecord& r : table) std::memset(r.bytes, 0, sizeof r.bytes);
  int result = 1;
  // Passes past the last track would bounce with every track muted: none.
  for (int i = 0; i < kMegaMixPasses && first + i < trackCount; ++i) {
    const int j = first + i;
    SampleInfo* track = tracks[j];
    char name[32];
    std::snprintf(name, sizeof name, "%02d.wav", i);
    const std::string path = base + name;
    vip->pi_CurrentTrack = j;
    if (!ListFirst(&track->si_Objects)) continue;  // no objects: no file, no entry
    MuteAllTracks(vip);
    for (SampleInfo* t : tracks) t->si_TrackFlags &= ~kTrackSolo;
    track->si_TrackFlags &= ~kTrackMute;
    range.ri_Left = start;
    range.ri_Right = start + length;
    ProjektInfo* bounced =
        BounceForExport(vip, path.c_str(), 0, 0, 0, nullptr, 0, 0, 0, 0);
    if (!bounced) {
      reportFile(path);
      result = 0;
      break;
    }
    SetPathById(kExportFolderId, vip, (fs::path(path).parent_path().string() + "/").c_str());
    CutTrackRange(vip, track, 0, vip->pi_Length, kCutTrackNoShift);
    if (SampleInfo* s = reinterpret_cast<SampleInfo*>(ListFirst(&bounced->pi_Samples)))
      QueuePeakComputation(bounced, s);
    ProjektInfo* current = SysBase ? SysBase->sb_CurrentProjekt : nullptr;
    if (SysBase) SysBase->sb_CurrentProjekt = bounced;
    InsertWaveProjectObject(vip, start, j, 0xC0C0C0, 0x804000, 0,
                            fs::path(path).stem().c_str(), 0, nullptr, 1, 0, 0);
    if (SysBase) SysBase->sb_CurrentProjekt = current;
    FillMegaMixRecord(&table[i], fs::path(path).filename().c_str(), path.c_str(),
                      SamplesToMs64(bounced, bounced->pi_Length));
  }
  const std::string setup = base + ".mks";
  if (!WriteMegaMixFile(setup.c_str(), table.data(), vip->pi_Tempo)) reportFile(setup);
  RecordUsageEvent("Export Orvanta mega mix File.fct");

  for (size_t k = 0; k < tracks.size(); ++k)
    tracks[k]->si_TrackFlags =
        (tracks[k]->si_TrackFlags & ~(kTrackMute | kTrackSolo)) | savedFlags[k];
  range.ri_Left = range.ri_Right = 0;
  NotifyProjectChanged(vip);
  CreateUndoProjekt(vip, kTextNewObject, 0, 0, nullptr);
  return result;
}
