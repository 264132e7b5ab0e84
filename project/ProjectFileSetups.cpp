#include "project/ProjectFileSetups.h"

#include "project/ProjectFileEffects.h"

#include "project/ProjectFileObjects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/Texts.h"
#include "core/UiHook.h"
#include "core/SystemBase.h"
#include "platform/base/File.h"
#include "project/ProjectFileInfo.h"
#include "project/ProjectFileMarkers.h"
#include "project/MarkerLists.h"
#include "project/ProjectFileMaster.h"
#include "project/ProjectFileTracks.h"

namespace {

SampleInfo* asTrack(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
PlayListEntry* asObject(ListNode* n) { return reinterpret_cast<PlayListEntry*>(n); }
ProjektInfo* asProject(ListNode* n) { return reinterpret_cast<ProjektInfo*>(n); }

constexpr uint32_t kObjectSelected = 0x1;

bool isMaster(ProjektInfo* p, SampleInfo* t) {
  return p->pi_MasterSettings == t || (t->si_TrackKind & kTrackKindMaster);
}

bool anySelectedFrom(ProjektInfo* vip, ProjektInfo* source) {
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
    for (ListNode* o = ListFirst(&asTrack(t)->si_Objects); o; o = ListNext(o))
      if (asObject(o)->ple_Kind == kEntryObject && (asObject(o)->ple_Flags & kObjectSelected) &&
          asObject(o)->ple_Project == source)
        return true;
  return false;
}

int writeKindHeader(ProjectWriteContext& ctx, FOURCC id) {
  VipHeader h;
  h.length = ctx.project->pi_Length;
  h.sampleRate = ctx.project->pi_SampleRate;
  h.path = ctx.path;
  uint8_t b[kSvipBytes];
  PackKindHeader(h, b);
  return ctx.out->chunk(id, b, sizeof b) ? 1 : 0;
}

// LIST "phys" of the open sources the selected objects use.
int writeSelectedSources(ProjectWriteContext& ctx) {
  ProjectFileOut& out = *ctx.out;
  if (!out.beginList(kFccList, kFccPhys)) return 0;
  int32_t next = 0;
  if (SysBase) {
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
      ProjektInfo* w = asProject(n);
      const bool used = anySelectedFrom(ctx.project, w);
      w->pi_SourceNumber = used ? next++ : -1;
      if (!used) continue;
      const char* audio = "";
      if (ListNode* first = ListFirst(&w->pi_Samples))
        if (SampleExtension* e = asTrack(first)->si_Extension) audio = e->se_Path;
      const int kind = (w->pi_Flags & kSiRam) ? 1 : (w->pi_State & 0x100) ? 5 : 0;
      uint8_t entry[kFileEntryBytes];
      PackFileEntry(w->pi_Path, w->pi_Name, kind, audio, entry);
      if (!out.chunk(kFccFile, entry, sizeof entry)) return 0;
    }
  }
  return out.end() ? 1 : 0;
}

// The master effect chain among the kept plug-in chunks.
int writeMasterChain(ProjectWriteContext& ctx) {
  if (MasterWritesEffectList(ctx.project)) return WriteMasterEffectList(*ctx.out, ctx.project);
  const ProjektInfo* p = ctx.project;
  const uint8_t* b = p->pi_PluginChunks;
  const int64_t size = p->pi_PluginChunkBytes;
  for (int64_t at = 0; b && at + 8 <= size;) {
    const int64_t bytes = 8 + static_cast<int64_t>(GetU32(b, at + 4));
    const int64_t step = bytes + (bytes & 1);
    if (at + bytes > size) break;
    if (GetU32(b, at) == kFccList && bytes >= 12 && GetU32(b, at + 8) == kFccAufx)
      return ctx.out->put(b + at, static_cast<size_t>(std::min(step, size - at))) ? 1 : 0;
    at += step;
  }
  return 1;
}

int writeTrackSetups(ProjectWriteContext& ctx, SampleInfo* only) {
  ProjectFileOut& out = *ctx.out;
  if (!out.beginList(kFccList, kFccTrks)) return 0;
  for (ListNode* n = ListFirst(&ctx.project->pi_Samples); n; n = ListNext(n)) {
    SampleInfo* t = asTrack(n);
    if (only && t != only) continue;
    const bool master = isMaster(ctx.project, t);
    if (!out.beginList(kFccList, master ? kFccTrcm : kFccTrck) ||
        !WriteTrackChunks(ctx, t, master) || !out.end())
      return 0;
  }
  return out.end() ? 1 : 0;
}

constexpr uint32_t kTextSaveAs = 21293;
constexpr uint32_t kTextFilterObjects = 350;
constexpr uint32_t kTextFilterMix = 20000;
constexpr uint32_t kTextSaveMixer = 20001;
constexpr uint32_t kTextFilterTrk = 20023;

// The project's name with the extension replaced.
std::string nameWith(const ProjektInfo* p, const char* extension) {
  std::filesystem::path name(p->pi_Name[0] ? p->pi_Name : "Untitled");
  name.replace_extension(extension);
  return name.filename().string();
}

// The chosen file of a save requester, with the extension when it has none;
// empty when cancelled.
std::string askSaveName(const std::string& title, const std::string& filter,
                        const std::filesystem::path& folder, const std::string& name,
                        const char* extension) {
  FileRequest request;
  request.mode = FileRequest::Mode::Save;
  request.title = title;
  request.filter = filter;
  request.initialFolder = folder;
  request.initialName = name;
  request.defaultExtension = extension + 1;
  const FileAnswer chosen = uiHook().fileRequester(request);
  if (chosen.empty()) return {};
  std::filesystem::path path = chosen.front();
  if (!path.has_extension()) path += extension;
  return path.string();
}

}  // namespace

ProjectSetupHooks& projectSetupHooks() {
  static ProjectSetupHooks hooks;
  return hooks;
}

int SaveSelectedObjectsCommand(ProjektInfo* p, void* context) {
  if (!p) return 0;
  const std::string title = LoadTextById(kTextSaveAs, "Projekt speichern als...");
  const std::string filter = LoadTextById(kTextFilterObjects, "");
  const std::string path = askSaveName(title, filter, p->pi_Path, nameWith(p, ".OBJ"), ".OBJ");
  if (path.empty()) return 0;
  return WriteThroughTemporaryFile(path.c_str(), 1, [&](ProjectFileOut& out) {
    return WriteObjectFile(p, path.c_str(), out, context);
  });
}

int SaveMixerSetupCommand(ProjektInfo* p, int withSnapshots, SampleInfo* track) {
  if (!p) return 0;
  std::filesystem::path folder = p->pi_Path;
  if (track && projectSetupHooks().trackSetupFolder) {
    const std::string presets = projectSetupHooks().trackSetupFolder();
    if (!presets.empty()) folder = presets;
  }
  const char* extension = track ? ".TRK" : ".MIX";
  const std::string title = LoadTextById(kTextSaveMixer, "Speichere Mixer...");
  const std::string filter = LoadTextById(track ? kTextFilterTrk : kTextFilterMix, "");
  const std::string path = askSaveName(title, filter, folder, nameWith(p, extension), extension);
  if (path.empty()) return 0;
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    char text[kPathBytes + 100];
    std::snprintf(text, sizeof text,
                  "Das Projekt\n%s\nexistiert bereits!\nSoll es überschrieben werden?",
                  path.c_str());
    if (TwoReqText(text, "Überschreiben", "&Abbruch", nullptr, 0) != 1) return 0;
  }
  return StoreMixerSetup(p, path.c_str(), withSnapshots ? -2 : -1, track);
}

int WriteObjectFile(ProjektInfo* p, const char* path, ProjectFileOut& out, void* context) {
  if (!p || !path) return 0;
  ProjectWriteContext ctx;
  ctx.out = &out;
  ctx.project = p;
  ctx.path = path;
  ctx.context = context;
  if (!out.beginList(kFccRiff, kFccKprx) || !writeKindHeader(ctx, kFccSobj) ||
      !writeSelectedSources(ctx))
    return 0;
  for (ListNode* t = ListFirst(&p->pi_Samples); t; t = ListNext(t))
    for (ListNode* o = ListFirst(&asTrack(t)->si_Objects); o; o = ListNext(o))
      if ((asObject(o)->ple_Flags & kObjectSelected) && !WriteObjectList(ctx, asObject(o)))
        return 0;
  return out.end() ? 1 : 0;
}

int WriteMixerPresetFile(ProjektInfo* p, const char* path, ProjectFileOut& out, int withSnapshots,
                         SampleInfo* track) {
  if (!p || !path) return 0;
  ProjectWriteContext ctx;
  ctx.out = &out;
  ctx.project = p;
  ctx.path = path;
  if (!out.beginList(kFccRiff, kFccKprx)) return 0;
  if (track) {
    if (!writeKindHeader(ctx, kFccTmix) || !writeTrackSetups(ctx, track)) return 0;
  } else if (!writeKindHeader(ctx, kFccSmix) || !WriteProjectInfoChunks(ctx) ||
             !WriteMasterSection(ctx, withSnapshots != 0) || !writeMasterChain(ctx) ||
             !writeTrackSetups(ctx, nullptr)) {
    return 0;
  }
  return out.end() ? 1 : 0;
}

int StoreMixerSetup(ProjektInfo* p, const char* path, int slot, SampleInfo* track) {
  if (!p || !path) return 0;
  const int written = WriteThroughTemporaryFile(path, 1, [&](ProjectFileOut& out) {
    return WriteMixerPresetFile(p, path, out, slot == -2, track);
  });
  if (!written) return 0;
  if ((slot >= 0 && slot < kSnapshotSlots) || slot == kSnapshotTemporarySlot) {
    plat::File f;
    if (!f.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) return 1;
    const int64_t size = f.size();
    if (size <= 0 || size > kMaxSnapshotBytes) return 1;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (f.readAt(bytes.data(), bytes.size(), 0) == size)
      StoreMixerSnapshot(p, slot, bytes.data(), bytes.size());
  }
  return 1;
}

int ReadObjectFileObjects(ProjectReadContext& ctx, const ProjectChunk& list) {
  ProjektInfo* p = ctx.project;
  if (!p) return 0;
  // The caller's track and position, else the edit track (the range's first
  // track when the range spans tracks, else the current one) at the range
  // start.
  int index = p->pi_CurrentTrack;
  int64_t at = p->pi_RangeInfo.ri_Left;
  if (ctx.insertAt >= 0) {
    index = ctx.start;
    at = ctx.insertAt;
  } else if (p->pi_RangeInfo.ri_EndChannel > p->pi_RangeInfo.ri_StartChannel &&
             p->pi_RangeInfo.ri_StartChannel >= 0) {
    index = p->pi_RangeInfo.ri_StartChannel;
  }
  SampleInfo* track = nullptr;
  int i = 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n && !track; n = ListNext(n), ++i)
    if (i == index) track = asTrack(n);
  if (!track) track = asTrack(ListFirst(&p->pi_Samples));
  if (!track) return 0;
  PlayListEntry* object = nullptr;
  if (!ReadObjectList(ctx, list, track, std::max<int64_t>(at, 0), &object)) return 0;
  if (!object) return 1;
  object->ple_Flags &= ~0x3u;
  object->ple_Group = 0;
  if ((*ctx.options & kReadImport) && p->pi_Length < object->ple_EndZeit)
    GrowProjectLengthChecked(
        p, object->ple_EndZeit + (p->pi_SampleRate > 0 ? p->pi_SampleRate : 44100), 0);
  if (!IsTakeFileRead(ctx) && projectFileReadHooks().redrawProject)
    projectFileReadHooks().redrawProject(p);
  return 1;
}
