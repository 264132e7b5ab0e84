#include "project/ProjectFileStrip.h"
#include "AudioEffects/EffectPathCheck.h"
#include "AudioEffects/EffectPlayStart.h"
#include "project/ProjectFileReader.h"

#include "project/ProjectFileEffects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "core/AccessLocks.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SampleFileIO.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/TrackCurves.h"
#include "core/UndoCopies.h"
#include "core/UiHook.h"
#include "platform/base/Paths.h"
#include "platform/base/TextEncoding.h"
#include "project/ProjectFileMidi.h"
#include "project/ProjectFileInfo.h"
#include "project/ProjectFileMarkers.h"
#include "project/ProjectFileMaster.h"
#include "project/ProjectFileSetups.h"
#include "project/ProjectFileTracks.h"
#include "project/ProjectFileWave.h"
#include "project/RubberCurves.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTextTooManyTracks = 625;
constexpr int kTextUndoLoad = 562;
constexpr uint32_t kTextNotOurFile = 21994;
constexpr uint32_t kTextDamagedFile = 21995;
constexpr uint32_t kTextMissingSource = 21365;
constexpr uint32_t kTextLoadAudio = 38;
constexpr uint32_t kTextFilterHdp = 21262;
constexpr uint32_t kTextFilterMedia = 1061;
constexpr uint32_t kTextLoadRam = 21273;
constexpr uint32_t kTextFilterRap = 21263;
constexpr uint32_t kTextLoadMidi = 369;
constexpr uint32_t kTextFilterMidi = 361;

// A "Suchen" whose file requester is cancelled asks again; after this many
// rounds the source is skipped, so a requester that always cancels cannot
// hold the read forever.
constexpr int kMaxSearchRounds = 8;

std::vector<std::pair<std::string, std::string>>& relocations() {
  static std::vector<std::pair<std::string, std::string>> memory;
  return memory;
}

SampleInfo* asTrack(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
ProjektInfo* asProject(ListNode* n) { return reinterpret_cast<ProjektInfo*>(n); }
RubberCurve* asCurve(ListNode* n) { return reinterpret_cast<RubberCurve*>(n); }

SampleInfo* trackAt(ProjektInfo* p, int index) {
  int i = 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n), ++i)
    if (i == index) return asTrack(n);
  return nullptr;
}

std::string formatText(uint32_t id, const char* fallback, const std::string& a) {
  const std::string pattern = LoadTextById(id, fallback);
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, pattern.c_str(), a.c_str());
  return buffer;
}

// --- Header and project-info chunks ---------------------------------------------

int readSvip(ProjectReadContext& ctx, const ProjectChunk& c) {
  if (projectFileReadHooks().pleaseWaitText) projectFileReadHooks().pleaseWaitText("Loading VIP");
  uint8_t b[kSvipBytes] = {};
  PutI64(b, 0, 44100);
  PutI32(b, 8, 2);
  PutI32(b, 16, 44100);
  PutI32(b, 72, 5);
  if (!ctx.in->readFixed(c, b, sizeof b)) return 0;
  if (ctx.project) return 0;  // a second header
  VipHeader h = UnpackVipHeader(b);
  if (h.formatMark == kHeaderFormatMarkForeign) {
    ctx.error = formatText(kTextNotOurFile, "This is not a %s file!", GetAppTitleText());
    MessageBoxText(ctx.error.c_str(), kMbOk | kMbIconError);
    return 0;
  }
  ctx.formatMark = h.formatMark;
  ctx.version = h.version;
  int tracks = h.tracks;
  if (tracks < 0) tracks = 0;
  if (tracks >= kMaxFileTracks + 2) {
    tracks = kMaxFileTracks;
    MessageBoxId(kTextTooManyTracks, kMbOk | kMbIconWarning);
  }
  int master = 0;
  if (h.version >= 8502 && (h.flags & kVipHeaderHasMaster)) {
    if (h.masterPosition > 0) {
      ++tracks;
      master = h.masterPosition;
    }
  } else if ((h.flags & kVipHeaderMasterOld) && tracks >= 2) {
    if (h.masterPosition > 0)
      master = h.masterPosition;
    else
      --tracks;
  }
  NewProjektParams r;
  r.np_Length = h.length;
  r.np_Bits = 16;
  r.np_SampleFlags = 1;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = tracks;
  r.np_Folder = ctx.folder.c_str();
  r.np_Name = ctx.name.c_str();
  r.np_SampleRate = h.sampleRate > 0 ? h.sampleRate : 44100;
  r.np_Template = 9;
  r.np_Tempo = 120.0;
  r.np_TicksPerQuarter = 384;
  r.np_MasterTrack = master;
  r.np_Options = 0xA0 | ((*ctx.options & kReadNoActivate) ? 8u : 0u);
  ProjektInfo* p = GlobalNewProjekt(&r);
  if (!p) {
    ctx.error = "no project";
    return 0;
  }
  ctx.project = p;
  ctx.created = true;
  p->pi_Flags2 |= kPiFlags2Loading;
  p->pi_Displays = 1;
  p->pi_CurrentDisplay = 0;
  std::snprintf(p->pi_SavedPath, kPathBytes, "%s", h.path.c_str());
  const int count = p->pi_Mode;
  for (int d = 0; d < 3; ++d) {
    p->pi_VisibleStartChannels[d] = std::clamp(h.visibleStart[d], 0, std::max(count - 1, 0));
    p->pi_VisibleEndChannels[d] = std::clamp(h.visibleEnd[d], 0, count);
  }
  if (ListNode* first = ListFirst(&p->pi_Samples)) {
    for (int d = 0; d < 3; ++d) {
      asTrack(first)->si_Displays[d].s0 = h.visibleFrom[d];
      asTrack(first)->si_Displays[d].s1 = h.visibleTo[d];
    }
  }
  p->pi_RangeInfo.ri_Left = h.rangeLeft;
  p->pi_RangeInfo.ri_Right = h.rangeRight;
  p->pi_SecondRange[0] = h.second[0];
  p->pi_SecondRange[1] = h.second[1];
  return 1;
}

int readKindHeader(ProjectReadContext& ctx, const ProjectChunk& c) {
  if (!ctx.target || ctx.project) return 0;
  ctx.project = ctx.target;
  if (c.id == kFccSmix) ctx.project->pi_CurrentTrack = 0;  // a whole mixer setup
  return 1;
}

// --- Lists --------------------------------------------------------------------------

int readTracks(ProjectReadContext& ctx, const ProjectChunk& list) {
  ProjektInfo* p = ctx.project;
  return ctx.in->forEachChunk(list, [&](const ProjectChunk& c) {
    if (c.id != kFccList || (c.type != kFccTrck && c.type != kFccTrcm)) return ChunkVisit::Next;
    int number = ++ctx.nextTrack;
    if (number > kMaxFileTracks) {
      if (c.type != kFccTrcm) return ChunkVisit::Next;
      number = kMaxFileTracks + 1;
    }
    const int index = (*ctx.options & kReadSingleTrack) ? ctx.start : number - 1;
    SampleInfo* track = index < p->pi_Mode ? trackAt(p, index) : nullptr;
    // A setup of the same project finds its tracks by identity, wherever
    // they stand now; a track it does not know is skipped.
    if ((*ctx.options & kReadMerge) && (*ctx.options & kReadMatchById) &&
        !(*ctx.options & kReadSingleTrack)) {
      uint32_t identity = 0;
      int32_t id = 0;
      track = PeekTrackIdentity(ctx, c, &identity, &id) ? FindTrackByIdentity(p, identity, id)
                                                        : nullptr;
    }
    if (!track) return ChunkVisit::Next;
    if (projectFileReadHooks().pleaseWaitText) {
      char text[40];
      std::snprintf(text, sizeof text, "Loading Track %d", number);
      projectFileReadHooks().pleaseWaitText(text);
    }
    if (uiHook().progressCancelled()) {
      ctx.cancelled = true;
      return ChunkVisit::Stop;
    }
    return ReadVipTracks(ctx, c, track) ? ChunkVisit::Next : ChunkVisit::Fail;
  });
}

struct ChunkReaderRow {
  FOURCC id;  // chunk id, or for a LIST its type
  bool isList;
  ProjectChunkReader read;
};

// The chunk readers by id. Chunks of other families join here.
const ChunkReaderRow kChunkReaders[] = {
    {kFccSvip, false, readSvip},
    {kFccSobj, false, readKindHeader},
    {kFccSmix, false, readKindHeader},
    {kFccTmix, false, readKindHeader},
    {kFccShdp, false, ReadHdWaveHeader},
    {kFccSrap, false, ReadRamWaveHeader},
    {kFccData, false, ReadRamData},
    {kFccLwav, false, ReadSplitParts},
    {kFccMp3t, false, ReadDecoderChunk},
    {kFccObjs, true, ReadObjectFileObjects},
    {kFccProi, false, ReadProjectInfoChunk},
    {kFccPcdt, false, ReadCdDataChunk},
    {kFccPhys, true, ReadSourceList},
    {kFccTrks, true, readTracks},
    {kFccRngs, true, ReadRangeList},
    {kFccCrss, true, ReadMarkerList},
    {kFccCrsd, true, ReadMarkerList},
    {kFccStvl, true, ReadViewSlots},
    {kFccInfoList, true, ReadInfoList},
    {kFccMpli, false, ReadMidiProjectChunk},
    {kFccMdrl, true, ReadDrumMapList},
    {kFccSchl, true, ReadSideChainList},
    {kFccScvh, false, ReadMidiProjectChunk},
    {kFccTeq1, false, ReadMasterChunk},
    {kFccTeq2, false, ReadMasterChunk},
    {kFccTeq3, false, ReadMasterChunk},
    {kFccTeq4, false, ReadMasterChunk},
    {kFccTpq1, false, ReadMasterChunk},
    {kFccTpq2, false, ReadMasterChunk},
    {kFccTpq3, false, ReadMasterChunk},
    {kFccTpq4, false, ReadMasterChunk},
    {kFccComp, false, ReadMasterChunk},
    {kFccSurr, false, ReadMasterChunk},
    {kFccNsml, false, ReadMasterChunk},
    {kFccMix1, false, ReadMasterChunk},
    {kFccMipl, false, ReadMasterChunk},
    {kFccMix0, false, ReadSnapshotChunk},
    {kFccVsti, false, ReadPluginChunk},
    {kFccAufx, true, ReadPluginChunk},
    {Fcc("mdrx"), false, ReadPluginChunk},
    {Fcc("nmdx"), false, ReadPluginChunk},
    {Fcc("2mdx"), false, ReadPluginChunk},
    {Fcc("vstx"), false, ReadPluginChunk},
    {Fcc("vsdw"), false, ReadPluginChunk},
    {Fcc("idrx"), false, ReadPluginChunk},
    {Fcc("id2x"), false, ReadPluginChunk},
    {Fcc("q1dx"), false, ReadOldAuxChunk},
    {Fcc("q2dx"), false, ReadOldAuxChunk},
    {Fcc("nq1x"), false, ReadOldAuxChunk},
    {Fcc("nq2x"), false, ReadOldAuxChunk},
};

ProjectChunkReader findReader(const ProjectChunk& c) {
  const bool list = c.id == kFccList;
  const FOURCC key = list ? c.type : c.id;
  for (const ChunkReaderRow& row : kChunkReaders)
    if (row.isList == list && row.id == key) return row.read;
  return nullptr;
}

// Files before version 7005: volume, pan and surround curves reach from 0 to
// the project end.
void extendOldCurves(ProjektInfo* p) {
  for (ListNode* t = ListFirst(&p->pi_Samples); t; t = ListNext(t)) {
    SampleInfo* track = asTrack(t);
    for (ListNode* n = ListFirst(&track->si_Curves); n; n = ListNext(n)) {
      RubberCurve* curve = asCurve(n);
      if (!(curve->rc_Id == 0 || curve->rc_Id == 1 || curve->rc_Id == 19)) continue;
      auto* first = reinterpret_cast<RubberListEntry*>(ListFirst(&curve->rc_Points));
      auto* last = reinterpret_cast<RubberListEntry*>(ListLast(&curve->rc_Points));
      if (!first) continue;
      const float value = static_cast<float>(GetCurveDefaultValue(nullptr, curve->rc_Id));
      if (first->rle_Position > 0) {
        if (RubberListEntry* point = CreateRubberListEntry(__FILE__, __LINE__)) {
          point->rle_Position = 0;
          point->rle_Value = value;
          ListAddHead(&curve->rc_Points, &point->rle_Node, &curve->rc_PointCount, 0);
        }
      }
      if (last->rle_Position < p->pi_Length) {
        if (RubberListEntry* point = CreateRubberListEntry(__FILE__, __LINE__)) {
          point->rle_Position = p->pi_Length;
          point->rle_Value = value;
          ListAddTail(&curve->rc_Points, &point->rle_Node, &curve->rc_PointCount, 0);
        }
      }
    }
  }
}

void finishVip(ProjectReadContext& ctx) {
  ProjektInfo* p = ctx.project;
  for (ListNode* t = ListFirst(&p->pi_Samples); t; t = ListNext(t)) {
    SampleInfo* track = asTrack(t);
    if ((track->si_TrackKind & kTrackKindMaster) && p->pi_MasterSettings != track) {
      track->si_TrackKind &= ~kTrackKindMaster;
      std::snprintf(track->si_Label, sizeof track->si_Label, "%s", "Invalid Master");
    }
  }
  if (ctx.version < 7005) extendOldCurves(p);
  AttachMidiObjectSources(p);
  if (!(*ctx.options & (kReadMerge | kReadNoUndo))) {
    if (projectFileReadHooks().pleaseWaitText) projectFileReadHooks().pleaseWaitText("Create Undo");
    CreateUndoProjekt(p, kTextUndoLoad, 0, 0, nullptr);
  }
  MakeProjectId(p);
}

// A project the failed read made stays open, but must not be saved over the
// file it came from without asking for a name.
void markPartlyRead(ProjectReadContext& ctx) {
  if (!ctx.project) return;
  ctx.project->pi_Flags2 &= ~kPiFlags2Loading;
  if (!ctx.created) return;
  ctx.project->pi_HasFileName = 0;
  if (ctx.project->pi_Changes < 1) ctx.project->pi_Changes = 1;
}

bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

// A stored path as a path of this system, with each name matched without
// case where the exact one is missing; empty when it does not exist. Only
// absolute paths resolve: a relative path from a file has no base here.
std::string resolveStored(const std::string& stored) {
  const std::string path = plat::fromWindowsPath(stored);
  if (path.empty() || path[0] != '/') return {};
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) return path;
  if (auto found = plat::findCaseInsensitive("/", path.substr(1));
      found && fs::is_regular_file(*found, ec))
    return found->string();
  return {};
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return folder + ((last == '/' || last == '\\') ? "" : "/") + name;
}

std::string parentOf(const std::string& path) {
  const std::string p = plat::fromWindowsPath(path);
  const size_t cut = p.find_last_of('/');
  return cut == std::string::npos ? std::string() : cut == 0 ? "/" : p.substr(0, cut);
}

std::string lastNameOf(const std::string& path) {
  std::string p = plat::fromWindowsPath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t cut = p.find_last_of('/');
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

bool startsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && plat::equalsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

struct SourceSearch {
  ProjektInfo* vip;
  int kind;
  uint32_t* options;
  bool cancelled = false;
  ProjektInfo* found = nullptr;

  bool tryPath(const std::string& candidate, int openKind) {
    if (cancelled || found) return found != nullptr;
    const std::string path = resolveStored(candidate);
    if (path.empty() || !projectFileReadHooks().openSource) return false;
    int cancel = 0;
    found = projectFileReadHooks().openSource(path.c_str(), openKind, vip, &cancel);
    if (cancel) cancelled = true;
    return found != nullptr;
  }
};

}  // namespace

ProjectFileReadHooks& projectFileReadHooks() {
  static ProjectFileReadHooks hooks;
  return hooks;
}

std::vector<MissingSource>& MissingSourceList() {
  static std::vector<MissingSource> list;
  return list;
}

void ClearSourceRelocations() { relocations().clear(); }

void ReportDamagedProjectFile(ProjectReadContext& ctx, const char* what) {
  if (!ctx.error.empty()) return;
  const std::string pattern =
      LoadTextById(kTextDamagedFile, "Die Projektdatei \"%s\" ist beschädigt (%s).");
  char text[1200];
  std::snprintf(text, sizeof text, pattern.c_str(), ctx.path.c_str(), what);
  ctx.error = text;
  MessageBoxText(ctx.error.c_str(), kMbOk | kMbIconError);
}

int LoadPhysicalFile(ProjektInfo* project, const uint8_t* entry, const char* projectPath,
                     int sourceNumber, int* skipped, uint32_t* options, unsigned,
                     ProjektInfo** out) {
  if (out) *out = nullptr;
  if (!project || !entry || !options) return 0;
  const int kind = GetI16(entry, 258);
  std::string folder = GetText(entry, 0, 130);
  std::string name = lastNameOf(GetText(entry, 130, 128));
  const std::string audio = GetText(entry, 260, kPathBytes);
  const std::string audioName = audio.empty() ? std::string() : lastNameOf(audio);
  const std::string projectFolder = parentOf(projectPath ? projectPath : "");
  SourceSearch s{project, kind, options};

  // 1. The project was moved: the source folder moves with it.
  const std::string savedFolder = parentOf(project->pi_SavedPath);
  const std::string storedFolder = plat::fromWindowsPath(folder);
  if (!savedFolder.empty() && !projectFolder.empty() &&
      !plat::equalsIgnoreCase(savedFolder, projectFolder) &&
      startsWithNoCase(storedFolder, savedFolder)) {
    const std::string moved = projectFolder + storedFolder.substr(savedFolder.size());
    const std::string audioFile = kind == 5 ? fs::path(name).stem().string() + ".wav" : name;
    if (!resolveStored(joinPath(moved, audioFile)).empty()) {
      folder = moved;
      *options |= kReadMovedSourceFound;
    }
  }
  if (!isPlainName(name)) name.clear();
  // 2. Already open.
  if (SysBase && !name.empty()) {
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n && !s.found; n = ListNext(n)) {
      ProjektInfo* w = asProject(n);
      std::string wFolder = w->pi_Path;
      while (wFolder.size() > 1 && wFolder.back() == '/') wFolder.pop_back();
      if (plat::equalsIgnoreCase(w->pi_Name, name) &&
          plat::equalsIgnoreCase(wFolder, plat::fromWindowsPath(folder)))
        s.found = w;
    }
  }
  const int openKind = kind;
  if (!name.empty()) s.tryPath(joinPath(folder, name), openKind);  // 3
  std::string nameWithExt = name;
  if (!audio.empty() && !name.empty()) {  // 4
    nameWithExt = fs::path(name).stem().string() + fs::path(audioName).extension().string();
    s.tryPath(joinPath(projectFolder, nameWithExt), openKind);
  }
  if (!audio.empty()) {
    if (audioName.size() > 4 &&
        plat::equalsIgnoreCase(audioName.substr(audioName.size() - 4), ".syn") &&
        resolveStored(audio).empty() && isPlainName(audioName))  // 5
      s.tryPath(joinPath(GetPathById(98), audioName), openKind);
    s.tryPath(audio, openKind);  // 6
    if (isPlainName(audioName)) s.tryPath(joinPath(folder, audioName), openKind);
  }
  const std::string last1 = lastNameOf(folder);
  const std::string last2 = lastNameOf(parentOf(folder));
  if (!name.empty() && isPlainName(last1)) {
    s.tryPath(joinPath(joinPath(projectFolder, last1), name), openKind);  // 7
    if (isPlainName(last2))
      s.tryPath(joinPath(joinPath(joinPath(projectFolder, last2), last1), name), openKind);  // 8
  }
  if (!s.found && !s.cancelled && !projectFolder.empty()) {  // 9
    std::error_code ec;
    for (fs::directory_iterator it(projectFolder, ec), end; !ec && it != end && !s.found;
         it.increment(ec)) {
      if (!it->is_directory(ec)) continue;
      const std::string sub = it->path().string();
      if (!name.empty()) s.tryPath(joinPath(sub, name), openKind);
      if (isPlainName(audioName)) s.tryPath(joinPath(sub, audioName), openKind);
      if (s.found) ++project->pi_Changes;
    }
  }
  if (!name.empty()) s.tryPath(joinPath(parentOf(projectFolder), name), openKind);  // 10
  for (const auto& [from, to] : relocations()) {                                    // 11
    if (!name.empty() && plat::equalsIgnoreCase(from, plat::fromWindowsPath(folder)))
      s.tryPath(joinPath(to, name), openKind);
  }
  int freezePending = 0;
  if (!s.found && !s.cancelled && projectFileReadHooks().freezeStoreSource)  // 13
    s.found = projectFileReadHooks().freezeStoreSource(folder.c_str(), name.c_str(), options,
                                                       &freezePending);
  // 14. Ask (not for a freeze file whose restore now waits for its object).
  if (!s.found && !s.cancelled && !freezePending && !(*options & kReadSkipAllMissing)) {
    const std::string shown = audio.empty() ? joinPath(folder, name) : audio;
    const std::string text = formatText(
        kTextMissingSource,
        "Die Audiodatei (Wave-Projekt) \"%s\" des virtuellen Projekts kann nicht geöffnet werden.",
        shown);
    for (int round = 0; round < kMaxSearchRounds && !s.found; ++round) {
      const int answer =
          ThreeReq(text.c_str(), ReqButtonText("Suchen"), ReqButtonText("Alle überspringen"),
                   ReqButtonText("Überspringen"), 0);
      if (answer == 2) {
        *options |= kReadSkipAllMissing;
        break;
      }
      if (answer != 1) break;
      FileRequest request;
      uint32_t title = kTextLoadAudio, filter = audio.empty() ? kTextFilterHdp : kTextFilterMedia;
      if (kind == 1) {
        title = kTextLoadRam;
        filter = kTextFilterRap;
      } else if (kind == 2) {
        title = kTextLoadMidi;
        filter = kTextFilterMidi;
      } else if (kind != 0 && kind != 5) {
        continue;
      }
      request.title = LoadTextById(title, "");
      request.filter = LoadTextById(filter, "");
      const FileAnswer chosen = uiHook().fileRequester(request);
      if (chosen.empty() || !projectFileReadHooks().openSource) continue;
      int cancel = 0;
      s.found = projectFileReadHooks().openSource(chosen.front().c_str(), kind, project, &cancel);
      if (s.found) {
        ++project->pi_Changes;
        relocations().emplace_back(plat::fromWindowsPath(folder),
                                   chosen.front().parent_path().string());
      }
    }
  }
  if (!s.found) {
    if (s.cancelled) return 1;
    if (skipped) ++*skipped;
    MissingSourceList().push_back(
        {audio.empty() ? joinPath(folder, GetText(entry, 130, 128)) : audio, sourceNumber});
    return 1;
  }
  s.found->pi_SourceNumber = sourceNumber;
  if (!audio.empty()) std::snprintf(s.found->pi_SavedPath, kPathBytes, "%s", audio.c_str());
  if (out) *out = s.found;
  return 1;
}

namespace {

int readForm(ProjectReadContext& ctx, const ProjectChunk& form) {
  int64_t cursor = form.data;
  ProjectChunk c;
  for (;;) {
    const ChunkStep step = ctx.in->next(&cursor, form.end, &c);
    if (step == ChunkStep::End) {
      if (8 + static_cast<int64_t>(form.size) <= ctx.in->fileSize()) return 1;
      ReportDamagedProjectFile(ctx, "Datei gekürzt");
      return 0;
    }
    if (step == ChunkStep::Damaged) {
      ReportDamagedProjectFile(ctx, "Chunk-Größe");
      return 0;
    }
    if (c.id == kFccList && !ctx.project) {
      ReportDamagedProjectFile(ctx, "kein Projektkopf");
      return 0;
    }
    ProjectChunkReader read = findReader(c);
    if (!read) continue;
    if (!read(ctx, c)) {
      ReportDamagedProjectFile(ctx, "Chunk");
      return 0;
    }
    if (ctx.cancelled) return 1;
  }
}

}  // namespace

ProjektInfo* ReadProjectFile(const char* path, HMMIO file, int, ProjektInfo* target, int start,
                             int position, int positionHigh, uint32_t* options) {
  if (!path) return nullptr;
  uint32_t localOptions = 0;
  ProjectReadContext ctx;
  ctx.options = options ? options : &localOptions;
  *ctx.options &= ~kReadMatchById;  // an answer of this read
  ctx.path = path;
  const fs::path p(path);
  ctx.folder = p.parent_path().string();
  ctx.name = p.filename().string();
  ctx.target = target;
  ctx.start = start;
  if (positionHigh >= 1) ctx.insertAt = static_cast<uint32_t>(position);
  plat::File own;
  plat::File* f = file ? &file->file() : nullptr;
  if (!f) {
    if (!own.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting))
      return nullptr;
    f = &own;
  }
  ProjectFileIn in(*f);
  ctx.in = &in;
  ProjectChunk form;
  if (!in.form(&form)) return nullptr;
  const int ok = readForm(ctx, form);
  if (ctx.project) ResolveMarkerTempos(ctx.project);
  if (!ok || !ctx.project) {
    if (ok && !ctx.project) ReportDamagedProjectFile(ctx, "kein Projektkopf");
    markPartlyRead(ctx);
    return nullptr;
  }
  ProjektInfo* project = ctx.project;
  if (ctx.skipped && projectFileReadHooks().redrawProject)
    projectFileReadHooks().redrawProject(project);
  // A wave file read as one part may continue in part files beside it.
  if (project->pi_Kind == kProjektKindWave && ctx.created) {
    auto* first = asTrack(ListFirst(&project->pi_Samples));
    if (first && first->si_Extension && first->si_Extension->se_Path[0] &&
        !(first->si_Flags & kSiRF64Handle) &&
        first->si_Size * FileBytesPerValue(first) <= kLargeWavePartSize)
      RescanSplitWaveParts(project);
  }
  if (project->pi_Kind == kProjektKindVip && ctx.created) finishVip(ctx);
  // Effect paths the user replaced make the loaded project count as changed.
  int effectPathChanges = 0;
  if (project->pi_Kind == kProjektKindVip) {
    ReadStripChunks(project);
    ReadProjectEffectLists(project, ctx.folder, p.stem().string());
    if (projectFileReadHooks().finishFreezeRestores)
      projectFileReadHooks().finishFreezeRestores(project);
    // Effect files whose paths no longer hold are offered a replacement.
    if (ctx.created) {
      CheckProjectEffects(project, ctx.folder, ctx.name, ctx.version);
      const int before = project->pi_Changes;
      ReportEffectPathChanges(project, ctx.folder, ctx.name);
      effectPathChanges = project->pi_Changes - before;
    }
    // The run-time state of the tracks and the master starts over from
    // the settings just read; the chains themselves start with the play.
    CPlayLock lock;
    PrepareProjectEffects(project, kPrepareEffectsStateOnly);
  }
  project->pi_Flags2 &= ~kPiFlags2Loading;
  if (ctx.created) {
    project->pi_HasFileName = 1;
    project->pi_Changes = ctx.relocated + effectPathChanges;
  }
  return project;
}

int ReadProjectInfoOfFile(const char* path, uint8_t* buffer) {
  if (!path || !buffer) return 0;
  std::memset(buffer, 0, kProiBytes);
  plat::File f;
  if (!f.open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting)) return 0;
  ProjectFileIn in(f);
  ProjectChunk form;
  if (!in.form(&form)) return 0;
  int64_t cursor = form.data;
  ProjectChunk c;
  while (in.next(&cursor, form.end, &c) == ChunkStep::Chunk) {
    if (c.id == kFccProi) return in.readFixed(c, buffer, kProiBytes) ? 1 : 0;
  }
  return 0;
}
