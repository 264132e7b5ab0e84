#include "project/ProjectFileStrip.h"
#include "project/ProjectFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <unistd.h>

#include "core/FailureReport.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/TrackCurves.h"
#include "project/ProjectFileInfo.h"
#include "project/ProjectFileMarkers.h"
#include "project/ProjectFileMaster.h"
#include "project/ProjectFileMidi.h"
#include "project/ProjectFileObjects.h"
#include "project/ProjectFileTracks.h"
#include "project/ProjectFileWave.h"
#include "core/PageCache.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "ProjectFileWriter.cpp";
constexpr uint32_t kTextWriteError = 250;
constexpr uint32_t kPiFlagsMidiProject = 0x8;

SampleInfo* asTrack(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
PlayListEntry* asObject(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }

bool isMaster(ProjektInfo* p, SampleInfo* t) {
  return p->pi_MasterSettings == t || (t->si_TrackKind & kTrackKindMaster);
}

void recordUsage(ProjektInfo* p) {
  auto record = projectFileWriteServiceHooks().recordUsageEvent;
  if (!record) return;
  int used = 0;
  int64_t latest = 0;
  for (ListNode* t = ListFirst(&p->pi_Samples); t; t = ListNext(t)) {
    bool any = false;
    for (ListNode* o = ListFirst(&asTrack(t)->si_Objects); o; o = ListNext(o)) {
      if (asObject(o)->ple_Kind != kEntryObject) continue;
      any = true;
      if (asObject(o)->ple_EndZeit > latest) latest = asObject(o)->ple_EndZeit;
    }
    used += any;
  }
  char text[80];
  std::snprintf(text, sizeof text, "VIP with %d used Tracks saved.fct", used);
  record(text);
  const int64_t rate = p->pi_SampleRate > 0 ? p->pi_SampleRate : 44100;
  std::snprintf(text, sizeof text, "VIP with around %d min saved.fct",
                UsageEventMinutes(latest * 1000 / rate));
  record(text);
}

int writeHeader(ProjectWriteContext& ctx) {
  ProjektInfo* p = ctx.project;
  VipHeader h;
  h.length = p->pi_Length;
  int tracks = 0, masterIndex = -1, index = 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n), ++index) {
    if (isMaster(p, asTrack(n)) && masterIndex < 0)
      masterIndex = index;
    else
      ++tracks;
  }
  h.tracks = tracks;
  if (masterIndex >= 0) {
    h.flags |= kVipHeaderHasMaster;
    if (masterIndex != index - 1) h.masterPosition = masterIndex + 1;
  }
  h.templateIndex = p->pi_TemplateIndex;
  h.sampleRate = p->pi_SampleRate;
  for (int d = 0; d < 3; ++d) {
    h.visibleStart[d] = p->pi_VisibleStartChannels[d];
    h.visibleEnd[d] = p->pi_VisibleEndChannels[d];
  }
  if (ListNode* first = ListFirst(&p->pi_Samples)) {
    for (int d = 0; d < 3; ++d) {
      h.visibleFrom[d] = asTrack(first)->si_Displays[d].s0;
      h.visibleTo[d] = asTrack(first)->si_Displays[d].s1;
    }
  }
  h.path = ctx.headerPath ? ctx.headerPath : ctx.path;
  h.rangeLeft = p->pi_RangeInfo.ri_Left;
  h.rangeRight = p->pi_RangeInfo.ri_Right;
  h.second[0] = p->pi_SecondRange[0];
  h.second[1] = p->pi_SecondRange[1];
  uint8_t b[kSvipBytes];
  PackVipHeader(h, b);
  return ctx.out->chunk(kFccSvip, b, sizeof b) ? 1 : 0;
}

// The chunks of a virtual project in file order. Chunk families of other
// services join here at their place.
const ProjectChunkWriter kVipChunkWriters[] = {
    writeHeader,         WriteSourceList,        WriteDrumMapList,
    WriteScoreViewChunk, WriteSideChainList,     WriteMidiObjectList,
    WriteTrackList,      WriteRangeList,         WriteMarkerLists,
    WriteViewSlots,      WriteProjectInfoChunks, WriteMasterSectionWithSnapshots,
    WritePluginChunks,   WriteInfoList,
};

std::string temporaryPathFor(const std::string& path) {
  const fs::path target(path);
  const std::string stem = target.filename().string();
  for (int i = 0; i < 1000; ++i) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%d-%d.tmp", static_cast<int>(getpid()), i);
    fs::path candidate = target.parent_path() / ("." + stem + suffix);
    std::error_code ec;
    if (!fs::exists(candidate, ec)) return candidate.string();
  }
  return {};
}

}  // namespace

ProjectFileWriteServiceHooks& projectFileWriteServiceHooks() {
  static ProjectFileWriteServiceHooks hooks;
  return hooks;
}

int UsageEventMinutes(int64_t milliseconds) {
  int64_t minutes = milliseconds / 60000;
  if (minutes <= 0) return 1;
  if (minutes > 10) minutes -= minutes % 10;
  return minutes > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(minutes);
}

int WriteTrackList(ProjectWriteContext& ctx) {
  ProjectFileOut& out = *ctx.out;
  ProjektInfo* p = ctx.project;
  if (!out.beginList(kFccList, kFccTrks)) return 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
    SampleInfo* t = asTrack(n);
    const bool master = isMaster(p, t);
    if (!out.beginList(kFccList, master ? kFccTrcm : kFccTrck)) return 0;
    if (!WriteTrackChunks(ctx, t, master) || !WriteTrackCurveChunks(ctx, t)) return 0;
    if (!(ctx.options & kWriteNoSources) && !WriteTrackObjects(ctx, t)) return 0;
    if (!out.end()) return 0;
  }
  return out.end() ? 1 : 0;
}

int WriteVipFile(ProjektInfo* project, const char* path, ProjectFileOut& file, int showError,
                 void* context, unsigned options, const char* headerPath) {
  if (!project || !path) return 0;
  ProjectWriteContext ctx;
  ctx.out = &file;
  ctx.project = project;
  ctx.path = path;
  ctx.headerPath = headerPath;
  ctx.context = context;
  ctx.options = options;
  WriteStripChunks(project);  // the kept mixer chunks from the channel records
  bool ok = file.beginList(kFccRiff, kFccKprx);
  if (ok && !(options & kWriteNoUsageEvents)) recordUsage(project);
  for (ProjectChunkWriter write : kVipChunkWriters) {
    if (!ok) break;
    ok = write(ctx) != 0;
  }
  ok = ok && file.end();
  if (!ok && showError) MessageBoxId(kTextWriteError, kMbOk | kMbIconError);
  return ok ? 1 : 0;
}

int WriteThroughTemporaryFile(const char* path, int showError,
                              const std::function<int(ProjectFileOut&)>& write) {
  if (!path || !*path) return 0;
  // Everything goes to a temporary file beside the target, which then
  // replaces it: a failed write never leaves a broken file.
  const std::string temporary = temporaryPathFor(path);
  plat::File f;
  if (temporary.empty() ||
      !f.open(temporary, plat::FileAccess::ReadWrite, plat::FileDisposition::CreateNew)) {
    if (showError) MessageBoxId(kTextWriteError, kMbOk | kMbIconError);
    return 0;
  }
  int ok;
  {
    ProjectFileOut out(f);
    ok = write(out);
    if (!out.flush()) ok = 0;
  }
  if (ok && !f.flush()) ok = 0;
  if (!f.close()) ok = 0;
  std::error_code ec;
  if (ok) {
    fs::rename(temporary, path, ec);
    if (ec) {
      ok = 0;
      if (showError) MessageBoxId(kTextWriteError, kMbOk | kMbIconError);
    }
  }
  if (!ok) fs::remove(temporary, ec);
  return ok ? 1 : 0;
}

int WriteProjectFile(ProjektInfo* project, const char* path, int force, int showError,
                     void* context, unsigned options, const char* alternativePath) {
  if (!project || !path || !*path) return 0;
  const bool always = (project->pi_State & 0x04000000) || (project->pi_Flags & kSiCompressed);
  if (!always && !force && project->pi_Kind == kProjektKindWave && (project->pi_Flags & kSiDisk) &&
      (project->pi_State & 0x10) && !(project->pi_State & 0x01000000) &&
      !(project->pi_Flags2 & 0x08000000))
    return 1;  // an unchanged HD wave project is not rewritten
  const bool wave = project->pi_Kind == kProjektKindWave;
  if (project->pi_Kind != kProjektKindVip && !wave) return 0;
  if (wave && (project->pi_Flags & kPiFlagsMidiProject)) {
    // MIDI projects are written by the MIDI file service.
    ReportInternalFailure("Writing MIDI projects is not supported", kSource, __LINE__, nullptr);
    return 0;
  }
  if (wave && (project->pi_Flags & kSiDisk) && !WriteAllPagesForProject(project)) {
    if (showError) MessageBoxId(kTextWriteError, kMbOk | kMbIconError);
    return 0;
  }
  const int ok = WriteThroughTemporaryFile(path, showError, [&](ProjectFileOut& out) {
    int done = 0;
    if (!wave)
      done = WriteVipFile(project, path, out, showError, context, options,
                          alternativePath ? alternativePath : path);
    else if (project->pi_Flags & kSiDisk)
      done = WriteWaveProjectFile(project, path, out, 1);
    else
      done = WriteRamProjectFile(project, path, out);
    if (!done && wave && showError) MessageBoxId(kTextWriteError, kMbOk | kMbIconError);
    return done;
  });
  if (!ok) return 0;
  project->pi_State |= 0x10;  // the written mark
  return 1;
}
