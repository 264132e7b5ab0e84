#include "core/WaveProjectFiles.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/AccessLocks.h"
#include "core/FileNames.h"
#include "core/FileOperations.h"
#include "core/FolderHelpers.h"
#include "core/PageCache.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/SampleFileIO.h"
#include "core/SampleStore.h"
#include "core/SampleStoreHooks.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UiHook.h"
#include "core/UndoCopies.h"
#include "core/WaveMetadata.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTextRenameExists = 334;
constexpr uint32_t kTextVipRenameExists = 335;
constexpr uint32_t kTextCannotDelete = 336;
constexpr uint32_t kButtonOverwrite = 333;
constexpr uint32_t kButtonCancel = 21368;
constexpr uint32_t kButtonNewName = 604;
constexpr uint32_t kTextRenameTitle = 21238;
constexpr uint32_t kTextSaveAsTitle = 21293;
constexpr uint32_t kTextWaveFilter = 21265;
constexpr uint32_t kTextInUse = 21334;
constexpr uint32_t kTextWrongChannels = 21239;
constexpr uint32_t kTextJoinQuestion = 21414;
constexpr uint32_t kButtonJoin = 21415;
constexpr uint32_t kButtonToStereo = 634;
constexpr uint32_t kTextSameProject = 21287;
constexpr uint32_t kTextKindsDiffer = 21288;
constexpr uint32_t kTextNotForMidi = 19143;
constexpr uint32_t kTextRamAndDisk = 21289;
constexpr uint32_t kTextStereoChannel = 21401;
constexpr uint32_t kTextBitsDiffer = 21290;

WaveProjectFileTestHooks g_testHooks;

SampleInfo* asSample(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }
ProjektInfo* asProject(ListNode* n) { return reinterpret_cast<ProjektInfo*>(n); }
SampleInfo* firstChannel(ProjektInfo* p) { return asSample(ListFirst(&p->pi_Samples)); }

bool hasFile(const SampleInfo* s) {
  return s && (s->si_Flags & kSiDisk) && s->si_Extension && s->si_Extension->se_Path[0];
}

bool samePath(const std::string& a, const std::string& b) {
  if (strcasecmp(a.c_str(), b.c_str()) == 0) return true;
  std::error_code ec;
  return fs::exists(a, ec) && fs::equivalent(a, b, ec);
}

// The same file for a move: equal names or one file (a name differing only
// in case is another file here).
bool sameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

bool fileExists(const std::string& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

std::string joined(const char* folder, const char* name) {
  char out[kPathBytes];
  JoinPath(folder, name, out);
  return out;
}

std::string fileName(const char* path) {
  char name[kPathBytes];
  SplitPathDirName(path, nullptr, name);
  return name;
}

std::string folderOf(const char* path) {
  char folder[kPathBytes];
  SplitPathDirName(path, folder, nullptr);
  SetTrailingBackslash(folder, 0);
  return folder;
}

// --- Closing and opening a sample's file around a move ------------------------

void closeSampleFile(ProjektInfo* project, SampleInfo* s) {
  WriteAllPagesForSI(project, s, 0);
  FreeAllPagesForSI(s);
  CPageAccess lock;
  SampleExtension* ext = s->si_Extension;
  if (s->si_Flags & kSiHasSplitParts) CloseLargeWaveParts(s);
  if (ext->se_Mmio) {
    MyMmioClose(ext->se_Mmio);
    ext->se_Mmio = nullptr;
  }
  if (ext->se_Handle) {
    ext->se_Handle->close();
    delete ext->se_Handle;
    ext->se_Handle = nullptr;
  }
}

bool openSampleFile(SampleInfo* s) {
  CPageAccess lock;
  SampleExtension* ext = s->si_Extension;
  bool ok;
  if ((s->si_Flags2 & kSiReadOnly) && !(s->si_Flags & kSiRF64Handle)) {
    ext->se_Mmio = MyMmioOpen(ext->se_Path, MMIO_READ, 0);
    ok = ext->se_Mmio != nullptr;
  } else {
    ok = OpenSampleFile(s, 0) != 0;
  }
  if (ok && (s->si_Flags & kSiHasSplitParts))
    InitLargeWave(s, static_cast<int64_t>(FileBytesPerValue(s)) * s->si_Size, 0, 0);
  return ok;
}

// One file move of these operations; refuses to replace an existing file
// (targets were checked, and agreed overwrites deleted, before).
bool moveFile(const std::string& from, const std::string& to) {
  const int n = g_testHooks.moves++;
  if (g_testHooks.failMoveAt >= 0 && n >= g_testHooks.failMoveAt) return false;
  if (sameFile(from, to)) return true;
  if (fileExists(to)) return false;
  return MoveFileAskOverwrite(from.c_str(), to.c_str(), 0, 1) == -1;
}

// --- The plan of a rename and its journal ---------------------------------------

struct Move {
  ProjektInfo* project;
  SampleInfo* sample;  // null for a file without sample record
  std::string from;
  std::string to;
};

class Journal {
 public:
  // Moves the file (a sample's file is closed around it) and notes it.
  bool run(const Move& m) {
    if (m.sample) {
      if (sameFile(m.from, m.to)) return true;
      closeSampleFile(m.project, m.sample);
      const bool moved = moveFile(m.from, m.to);
      if (moved) {
        std::snprintf(m.sample->si_Extension->se_Path, kPathBytes, "%s", m.to.c_str());
        if (m.sample->si_Flags & kSiHasSplitParts)
          RenameLargeWaveParts(m.sample, m.from.c_str(), m.to.c_str());
        done_.push_back(m);
      }
      if (!openSampleFile(m.sample) && moved) return false;
      return moved;
    }
    if (!fileExists(m.from) || sameFile(m.from, m.to)) return true;
    if (!moveFile(m.from, m.to)) return false;
    done_.push_back(m);
    return true;
  }
  bool runAll(const std::vector<Move>& moves) {
    for (const Move& m : moves)
      if (!run(m)) return false;
    return true;
  }
  // Moves everything back, newest first.
  void rollBack() {
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
      std::error_code ec;
      if (it->sample) {
        closeSampleFile(it->project, it->sample);
        fs::rename(it->to, it->from, ec);
        std::snprintf(it->sample->si_Extension->se_Path, kPathBytes, "%s", it->from.c_str());
        if (it->sample->si_Flags & kSiHasSplitParts)
          RenameLargeWaveParts(it->sample, it->to.c_str(), it->from.c_str());
        openSampleFile(it->sample);
      } else {
        fs::rename(it->to, it->from, ec);
      }
    }
    done_.clear();
  }
  void forget() { done_.clear(); }

 private:
  std::vector<Move> done_;
};

bool pairsOf(const SampleInfo* s) { return s && (s->si_State & kSiStateOverviewMinMax); }

// The moves that give channel `s` (index in a project of `channels`
// channels) the names of `name` in `folder`.
void planChannel(std::vector<Move>& plan, ProjektInfo* project, SampleInfo* s, const char* folder,
                 const char* name, int channels, int index) {
  char to[kPathBytes];
  if (hasFile(s) &&
      BuildChannelFileName(to, folder, name, project->pi_Flags | (s->si_Flags & kSiWaveFile),
                           channels, index, project->pi_AudioExt, nullptr))
    plan.push_back({project, s, s->si_Extension->se_Path, to});
  SampleInfo* ov = s ? s->si_Overview : nullptr;
  if (hasFile(ov) &&
      BuildOverviewFileName(to, folder, name, project->pi_Flags, pairsOf(s) ? index + 2 : index))
    plan.push_back({project, ov, ov->si_Extension->se_Path, to});
}

void planProject(std::vector<Move>& plan, ProjektInfo* p, const char* folder, const char* name) {
  int i = 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n), ++i)
    planChannel(plan, p, asSample(n), folder, name, p->pi_Mode, i);
}

std::string headerPath(ProjektInfo* p) { return joined(p->pi_Path, p->pi_Name); }

void saveHeader(ProjektInfo* p) {
  if (sampleStoreHooks().saveProject) sampleStoreHooks().saveProject(p);
}

// 1 when every target is free; else the first conflict in the outputs.
int checkPlan(const std::vector<Move>& plan, int overwrite, char* outOld, char* outNew) {
  for (const Move& m : plan) {
    char to[kPathBytes];
    std::snprintf(to, sizeof to, "%s", m.to.c_str());
    if (!CheckRenameTarget(m.from.c_str(), to, overwrite, outOld, outNew)) return 0;
  }
  return 1;
}

// Asks about a conflict as the rename does: 1 when the targets are free
// (after deleting them with the user's consent), 0 to stop.
int resolveConflicts(const std::vector<Move>& plan, uint32_t textId) {
  char oldName[kPathBytes] = "", newName[kPathBytes] = "";
  if (checkPlan(plan, 0, oldName, newName)) return 1;
  const std::string text = FormatTextArgs(LoadTextById(textId), {oldName, newName});
  if (!TwoReq(text.c_str(), kButtonOverwrite, kButtonCancel, nullptr, 0)) return 0;
  if (checkPlan(plan, 1, oldName, newName)) return 1;
  MessageBoxText(FormatTextArgs(LoadTextById(kTextCannotDelete), {oldName, newName}).c_str(),
                 kMbOk | kMbIconError);
  return 0;
}

void showAllChannels(ProjektInfo* p, int last) {
  for (int d = 0; d < 3; ++d) {
    p->pi_VisibleStartChannels[d] = 0;
    p->pi_VisibleEndChannels[d] = last;
  }
}

bool sameFolder(const char* a, const char* b) {
  char x[kPathBytes], y[kPathBytes];
  std::snprintf(x, sizeof x, "%s", a);
  std::snprintf(y, sizeof y, "%s", b);
  return ComparePathsIgnoringTrailingBackslash(x, y) == 0;
}

bool nameInUse(const char* folder, const char* name) {
  if (!SysBase) return false;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    ProjektInfo* p = asProject(n);
    if (strcasecmp(p->pi_Name, name) == 0 && sameFolder(p->pi_Path, folder)) return true;
  }
  return false;
}

}  // namespace

WaveProjectFileTestHooks& waveProjectFileTestHooks() { return g_testHooks; }

int CheckRenameTarget(const char* oldPath, char* newPath, int overwrite, char* outOld,
                      char* outNew) {
  if (!oldPath || !newPath) return 0;
  if (samePath(oldPath, newPath) || !fileExists(newPath)) return 1;
  if (!overwrite) {
    if (outOld) std::snprintf(outOld, kPathBytes, "%s", oldPath);
    if (outNew) std::snprintf(outNew, kPathBytes, "%s", newPath);
    return 0;
  }
  if (MyDeleteFile(newPath, 0, 0) && !fileExists(newPath)) return 1;
  if (outOld) std::snprintf(outOld, kPathBytes, "%s", oldPath);
  if (outNew) std::snprintf(outNew, kPathBytes, "%s", newPath);
  return 0;
}

int CheckChannelRenameTarget(ProjektInfo* project, SampleInfo* sample, int index,
                             const char* newName, int overwrite, char* outOld, char* outNew) {
  if (!project || !sample || !newName) return 0;
  std::vector<Move> plan;
  planChannel(plan, project, sample, project->pi_Path, newName, project->pi_Mode, index);
  return checkPlan(plan, overwrite, outOld, outNew);
}

int CheckProjectRenameTargets(ProjektInfo* project, const char* newPath, int overwrite,
                              char* outOld, char* outNew) {
  if (!project || !newPath) return 0;
  std::vector<Move> plan;
  planProject(plan, project, folderOf(newPath).c_str(), fileName(newPath).c_str());
  plan.push_back({project, nullptr, headerPath(project), newPath});
  return checkPlan(plan, overwrite, outOld, outNew);
}

int RenameChannelFile(ProjektInfo* project, SampleInfo* sample, int index, const char* newName,
                      int which) {
  if (!project || !sample || !newName) return 0;
  if (!hasFile(sample)) return 1;
  char to[kPathBytes];
  const bool built =
      which == 0 ? BuildChannelFileName(to, project->pi_Path, newName,
                                        project->pi_Flags | (sample->si_Flags & kSiWaveFile),
                                        project->pi_Mode, index, project->pi_AudioExt, nullptr)
                 : BuildOverviewFileName(to, project->pi_Path, newName, project->pi_Flags,
                                         pairsOf(sample) ? index + 2 : index);
  if (!built) return 0;
  Journal journal;
  return journal.run({project, sample, sample->si_Extension->se_Path, to}) ? 1 : 0;
}

int RenameChannelFileByPath(SampleInfo* sample, int index, const char* newPath, int which,
                            int count) {
  if (!sample || !newPath) return 0;
  if (!hasFile(sample)) return 1;
  char to[kPathBytes];
  std::snprintf(to, sizeof to, "%s", newPath);
  // A decoder source keeps its old extension.
  const uint32_t source = (sample->si_Flags & kSiCompressed) ? sample->si_Flags : 0;
  const bool built = which == 0
                         ? BuildChannelFileNameFromPath(to, sample->si_Flags, count, index, source)
                         : BuildOverviewFileNameFromPath(to, sample->si_Flags,
                                                         pairsOf(sample) ? index + 2 : index);
  if (!built) return 0;
  Journal journal;
  return journal.run({FindProjectOfSample(sample), sample, sample->si_Extension->se_Path, to}) ? 1
                                                                                               : 0;
}

namespace {

// Renames the project's files to newName in its folder, noting every move.
bool renameWaveFiles(ProjektInfo* p, const char* newName, Journal& journal) {
  std::vector<Move> plan;
  planProject(plan, p, p->pi_Path, newName);
  if (!journal.runAll(plan)) return false;
  SampleInfo* first = firstChannel(p);
  if (first && (first->si_Flags & kSiDisk)) {
    saveHeader(p);
    if (!journal.run({p, nullptr, headerPath(p), joined(p->pi_Path, newName)})) return false;
  }
  std::snprintf(p->pi_Name, kPathBytes, "%s", newName);
  return true;
}

}  // namespace

int RenameWaveProjectFiles(ProjektInfo* project, const char* newName) {
  if (!project || !newName || !*newName) return 0;
  Journal journal;
  char oldName[kPathBytes];
  std::snprintf(oldName, sizeof oldName, "%s", project->pi_Name);
  if (!renameWaveFiles(project, newName, journal)) {
    journal.rollBack();
    std::snprintf(project->pi_Name, kPathBytes, "%s", oldName);
    return 0;
  }
  return 1;
}

int RenameProject(ProjektInfo* project, char* newPath) {
  if (!project || !newPath || !*newPath) return 0;
  const std::string folder = folderOf(newPath);
  const std::string name = fileName(newPath);
  if (project->pi_Kind == kProjektKindVip) {
    char title[kPathBytes];
    std::snprintf(title, sizeof title, "%s", name.c_str());
    if (!RenameVipCompanions(project, title)) return 0;
    Journal journal;
    if (!journal.run({project, nullptr, headerPath(project), newPath})) return 0;
    std::snprintf(project->pi_Path, kPathBytes, "%s", folder.c_str());
    std::snprintf(project->pi_Name, kPathBytes, "%s", name.c_str());
    return 1;
  }
  std::vector<Move> plan;
  planProject(plan, project, folder.c_str(), name.c_str());
  SampleInfo* first = firstChannel(project);
  const bool disk = first && (first->si_Flags & kSiDisk);
  const bool midi = (project->pi_Flags & 8) != 0;
  std::string header = newPath;
  if (disk) {
    char h[kPathBytes];
    std::snprintf(h, sizeof h, "%s", newPath);
    SetProjectExtByFlags(h, first->si_Flags);
    header = h;
  }
  std::vector<Move> all = plan;
  if (disk || midi) all.push_back({project, nullptr, headerPath(project), header});
  if (disk && !resolveConflicts(all, kTextRenameExists)) return 0;
  Journal journal;
  if (midi && !journal.run(all.back())) return 0;
  if (!journal.runAll(plan)) {
    journal.rollBack();
    return 0;
  }
  if (disk) {
    saveHeader(project);
    if (!journal.run(all.back())) {
      journal.rollBack();
      return 0;
    }
    char ascFrom[kPathBytes], ascTo[kPathBytes];
    std::snprintf(ascFrom, sizeof ascFrom, "%s", headerPath(project).c_str());
    std::snprintf(ascTo, sizeof ascTo, "%s", header.c_str());
    SetExtASC(ascFrom, 1);
    SetExtASC(ascTo, 1);
    if (fileExists(ascFrom) && !fileExists(ascTo)) journal.run({project, nullptr, ascFrom, ascTo});
  } else if (!midi) {
    ++project->pi_Changes;
  }
  std::snprintf(project->pi_Path, kPathBytes, "%s", folder.c_str());
  std::snprintf(project->pi_Name, kPathBytes, "%s", fileName(header.c_str()).c_str());
  return 1;
}

int RenameVipCompanions(ProjektInfo* vip, const char* newName) {
  if (!vip || !newName) return 0;
  SampleStoreHooks& hooks = sampleStoreHooks();
  std::vector<ProjektInfo*> used;
  if (SysBase) {
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
      ProjektInfo* w = asProject(n);
      for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
        for (ListNode* o = ListFirst(&asSample(t)->si_Objects); o; o = ListNext(o)) {
          auto* e = reinterpret_cast<PlayListEntry*>(o);
          if (e->ple_Kind == kEntryObject && e->ple_Project == w &&
              std::find(used.begin(), used.end(), w) == used.end())
            used.push_back(w);
        }
    }
  }
  if (hooks.isRecording && hooks.isRecording()) {
    for (ProjektInfo* w : used) w->pi_HasFileName = 1;
    return 1;
  }
  char mcpFrom[kPathBytes], mcpTo[kPathBytes];
  std::snprintf(mcpFrom, sizeof mcpFrom, "%s", headerPath(vip).c_str());
  std::snprintf(mcpTo, sizeof mcpTo, "%s", joined(vip->pi_Path, fileName(newName).c_str()).c_str());
  SetFileExtension(mcpFrom, ".mcp", 1);
  SetFileExtension(mcpTo, ".mcp", 1);
  if (fileExists(mcpFrom)) {
    Journal journal;
    if (!journal.run({vip, nullptr, mcpFrom, mcpTo})) return 0;
  }
  if (vip->pi_HasFileName) return 1;
  char oldTitle[kPathBytes], newTitle[kPathBytes];
  std::snprintf(oldTitle, sizeof oldTitle, "%s", vip->pi_Name);
  std::snprintf(newTitle, sizeof newTitle, "%s", fileName(newName).c_str());
  if (char* dot = std::strrchr(oldTitle, '.')) *dot = 0;
  if (char* dot = std::strrchr(newTitle, '.')) *dot = 0;
  const size_t oldLen = std::strlen(oldTitle);
  if (oldLen == 0) return 1;
  for (ProjektInfo* w : used) {
    if (strncasecmp(w->pi_Name, oldTitle, oldLen) != 0) continue;
    char target[kPathBytes];
    std::snprintf(target, sizeof target, "%s%s", newTitle, w->pi_Name + oldLen);
    std::string path = joined(w->pi_Path, target);
    std::vector<Move> plan;
    planProject(plan, w, w->pi_Path, target);
    plan.push_back({w, nullptr, headerPath(w), path});
    if (!resolveConflicts(plan, kTextVipRenameExists)) return 0;
    char p[kPathBytes];
    std::snprintf(p, sizeof p, "%s", path.c_str());
    if (!RenameProject(w, p)) return 0;
    NotifyProjectChanged(w);
  }
  int i = 0;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t), ++i)
    if (!(asSample(t)->si_TrackKind & kTrackKindMaster))
      std::snprintf(asSample(t)->si_Name, kPathBytes, "%s",
                    (std::string(newTitle) + " " + std::to_string(i + 1)).c_str());
  return 1;
}

int RenameProjectCommand(ProjektInfo* project) {
  if (!project || (project->pi_Kind != kProjektKindWave && project->pi_Kind != kProjektKindVip))
    return 0;
  FileRequest request;
  request.mode = FileRequest::Mode::Save;
  request.title = LoadTextById(kTextRenameTitle);
  request.initialFolder = project->pi_Path;
  request.initialName = project->pi_Name;
  const FileAnswer answer = uiHook().fileRequester(request);
  if (answer.empty()) return 1;
  char path[kPathBytes];
  std::snprintf(path, sizeof path, "%s", answer.front().string().c_str());
  const char* dot = std::strrchr(project->pi_Name, '.');
  std::string ext = dot ? dot : "";
  if (strcasecmp(ext.c_str(), ".wav") == 0) ext = ".HDP";
  if (!ext.empty()) SetFileExtension(path, ext.c_str(), 1);
  if (project->pi_Kind == kProjektKindVip && (project->pi_State & kPiStateWaveMode)) {
    std::snprintf(project->pi_Path, kPathBytes, "%s", folderOf(path).c_str());
    std::snprintf(project->pi_Name, kPathBytes, "%s", fileName(path).c_str());
    ++project->pi_Changes;
    project->pi_HasFileName = 1;
    NotifyProjectChanged(project);
    return 1;
  }
  if (!RenameProject(project, path)) return 0;
  project->pi_HasFileName = 1;
  NotifyProjectChanged(project);
  saveHeader(project);
  return 1;
}

int MakeSplitProjectName(const char* path, char* out, int first) {
  if (!path || !out) return 0;
  char folder[kPathBytes], name[kPathBytes];
  SplitPathDirName(path, folder, name);
  std::string title = name;
  std::string ext;
  if (size_t dot = title.rfind('.'); dot != std::string::npos) {
    ext = title.substr(dot);
    title.resize(dot);
  }
  if (title.size() > 20) title.resize(20);
  for (int n = std::max(first, 0); n < 1000; ++n) {
    char candidate[kPathBytes];
    std::snprintf(candidate, sizeof candidate, "%s%d%s", title.c_str(), n, ext.c_str());
    if (!nameInUse(folder, candidate)) {
      std::snprintf(out, kPathBytes, "%s", candidate);
      return 1;
    }
  }
  return 0;
}

namespace {

// Asks for another name for a split part after a conflict (the split of a
// VIP's projects): 1 with name replaced, 0 to stop.
int askNewSplitName(ProjektInfo* p, const char* oldName, const char* conflict, char* name) {
  const std::string text = FormatTextArgs(LoadTextById(kTextRenameExists), {oldName, conflict});
  if (!TwoReq(text.c_str(), kButtonNewName, kButtonCancel, nullptr, 0)) return 0;
  FileRequest request;
  request.mode = FileRequest::Mode::Save;
  request.title = LoadTextById(kTextSaveAsTitle);
  request.filter = LoadTextById(kTextWaveFilter);
  request.initialFolder = p->pi_Path;
  request.initialName = name;
  const FileAnswer answer = uiHook().fileRequester(request);
  if (answer.empty()) return 0;
  std::snprintf(name, kPathBytes, "%s", answer.front().filename().string().c_str());
  SetExtHDP(name, 1);
  return 1;
}

ProjektInfo* split(ProjektInfo* p, bool forVip) {
  if (!p || p->pi_Kind != kProjektKindWave) return nullptr;
  if (IsProjectInUse(p)) {
    MessageBoxId(kTextInUse, kMbOk | kMbIconWarning);
    return nullptr;
  }
  if (p->pi_Mode != 2) {
    MessageBoxId(kTextWrongChannels, kMbOk | kMbIconWarning);
    return nullptr;
  }
  char name1[kPathBytes], name2[kPathBytes];
  if (!MakeSplitProjectName(p->pi_Name, name2, 2) || !MakeSplitProjectName(p->pi_Name, name1, 1)) {
    MsgCannotOpenNewWaveProject();
    return nullptr;
  }
  SampleInfo* left = firstChannel(p);
  SampleInfo* right = asSample(ListNext(&left->si_Node));
  const bool disk = left->si_Flags & kSiDisk;
  // Every target is checked before anything is made or moved.
  for (int attempt = 0;; ++attempt) {
    std::vector<Move> plan;
    planChannel(plan, p, left, p->pi_Path, name1, 1, 0);
    planChannel(plan, p, right, p->pi_Path, name2, 1, 0);
    if (disk) {
      plan.push_back({p, nullptr, headerPath(p), joined(p->pi_Path, name1)});
      plan.push_back({p, nullptr, "", joined(p->pi_Path, name2)});
    }
    if (!forVip) {
      if (!resolveConflicts(plan, kTextRenameExists)) return nullptr;
      break;
    }
    char oldName[kPathBytes] = "", conflict[kPathBytes] = "";
    if (checkPlan(plan, 0, oldName, conflict)) break;
    if (attempt > 0) return nullptr;
    const bool second = fs::path(conflict).stem() == fs::path(name2).stem();
    char* which = second ? name2 : name1;
    if (!askNewSplitName(p, oldName, conflict, which)) return nullptr;
  }
  for (int d = 0; d < 3; ++d) {
    p->pi_VisibleStartChannels[d] = 0;
    p->pi_VisibleEndChannels[d] = 1;
  }
  const std::string newHeader = joined(p->pi_Path, name2);
  const bool headerExisted = fileExists(newHeader);
  NewProjektParams request;
  request.np_Kind = kProjektKindWave;
  request.np_Folder = p->pi_Path;
  request.np_Tracks = 0;
  request.np_Length = 0;
  request.np_Bits = 16;
  request.np_SampleFlags = p->pi_Flags & 0x3FFF;
  request.np_Tempo = p->pi_Tempo;
  request.np_SampleRate = p->pi_SampleRate;
  request.np_TicksPerQuarter = p->pi_TicksPerQuarter;
  request.np_Name = name2;
  ProjektInfo* q = GlobalNewProjekt(&request);
  if (!q || q == p || q->pi_Mode != 0) {
    MsgCannotOpenNewWaveProject();
    return nullptr;
  }
  q->pi_Displays = p->pi_Displays;
  q->pi_OptionSet = p->pi_OptionSet;
  q->pi_ViewFlags = p->pi_ViewFlags;
  q->pi_CurrentDisplay = 1;
  std::snprintf(q->pi_AudioExt, sizeof q->pi_AudioExt, "%s", p->pi_AudioExt);

  Journal journal;
  auto undo = [&] {
    journal.rollBack();
    if (IsSampleOfProject(q, right)) {
      ListRemove(&right->si_Node, &q->pi_Mode, 0);
      ListAddTail(&p->pi_Samples, &right->si_Node, &p->pi_Mode, 0);
    }
    DeleteProjekt(q);
    std::error_code ec;
    if (!headerExisted) fs::remove(newHeader, ec);
  };
  // The second channel moves to the new project under its names.
  std::vector<Move> moveRight;
  planChannel(moveRight, p, right, p->pi_Path, name2, 1, 0);
  if (!journal.runAll(moveRight)) {
    undo();
    return nullptr;
  }
  ListRemove(&right->si_Node, &p->pi_Mode, 0);
  ListAddTail(&q->pi_Samples, &right->si_Node, &q->pi_Mode, 0);
  char oldName[kPathBytes];
  std::snprintf(oldName, sizeof oldName, "%s", p->pi_Name);
  if (!renameWaveFiles(p, name1, journal)) {
    std::snprintf(p->pi_Name, kPathBytes, "%s", oldName);
    undo();
    return nullptr;
  }
  journal.forget();
  SetTrackLabel(q, right, 0, 0, 0);
  for (int d = 0; d < 3; ++d) {
    q->pi_VisibleStartChannels[d] = 0;
    q->pi_VisibleEndChannels[d] = 1;
  }
  q->pi_Length = p->pi_Length;
  for (ListNode* m = ListFirst(&p->pi_Markers[0]); m; m = ListNext(m)) {
    auto* e = reinterpret_cast<MarkerListEntry*>(m);
    AddMarker(q, e->mle_Start, e->mle_Name);
  }
  for (ListNode* r = ListFirst(&p->pi_Ranges); r; r = ListNext(r)) {
    auto* e = reinterpret_cast<MarkerListEntry*>(r);
    AddRange(q, e->mle_Start, e->mle_End, e->mle_Name);
  }
  q->pi_RangeInfo = p->pi_RangeInfo;
  q->pi_SampleRate = p->pi_SampleRate;
  q->pi_CurrentDisplay = p->pi_CurrentDisplay;
  p->pi_HasFileName = q->pi_HasFileName = 0;
  p->pi_Changes = q->pi_Changes = p->pi_Changes + 1;
  saveHeader(q);
  NotifyProjectChanged(p);
  return q;
}

}  // namespace

int SplitWaveProjectCommand(ProjektInfo* project) { return split(project, false) ? 1 : 0; }

ProjektInfo* SplitWaveProject(ProjektInfo* project) {
  if (project) {
    FreePlayList(&project->pi_WaveUndoList, &project->pi_WaveUndoCount, 0);
    project->pi_WaveUndoPosition = 0;
  }
  return split(project, true);
}

void SplitStereoProjectsOfVip(ProjektInfo* vip) {
  if (!vip || vip->pi_Kind != kProjektKindVip || !SysBase) return;
  std::vector<ProjektInfo*> stereo;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    ProjektInfo* w = asProject(n);
    if (w->pi_Mode != 2) continue;
    for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
      for (ListNode* o = ListFirst(&asSample(t)->si_Objects); o; o = ListNext(o))
        if (reinterpret_cast<PlayListEntry*>(o)->ple_Project == w &&
            std::find(stereo.begin(), stereo.end(), w) == stereo.end())
          stereo.push_back(w);
  }
  for (ProjektInfo* w : stereo) {
    SampleInfo* right = asSample(ListNext(ListFirst(&w->pi_Samples)));
    // The objects keep their channel locks; the split itself needs the
    // project free, so their users are set aside around it.
    const int users[2] = {firstChannel(w)->si_Users, right->si_Users};
    firstChannel(w)->si_Users = right->si_Users = 0;
    ProjektInfo* q = SplitWaveProject(w);
    firstChannel(w)->si_Users = users[0];
    right->si_Users = users[1];
    if (!q) continue;
    for (ListNode* p = ListFirst(&SysBase->sb_PLProjekts); p; p = ListNext(p)) {
      ProjektInfo* v = asProject(p);
      bool changed = false;
      for (ListNode* t = ListFirst(&v->pi_Samples); t; t = ListNext(t))
        for (ListNode* o = ListFirst(&asSample(t)->si_Objects); o; o = ListNext(o)) {
          auto* e = reinterpret_cast<PlayListEntry*>(o);
          if (e->ple_Kind == kEntryObject && e->ple_Sample == right) {
            e->ple_Project = q;
            changed = true;
          }
        }
      if (changed) {
        ++v->pi_Changes;
        ClearUndoList(v, 0, 0);
      }
    }
  }
  BroadcastProjectEvent(vip, 15, 0);
  NotifyProjectChanged(vip);
}

int JoinWaveProjects(ProjektInfo* target, ProjektInfo* source) {
  if (!target || !source) return 0;
  const std::string question =
      FormatTextArgs(LoadTextById(kTextJoinQuestion), {source->pi_Name, target->pi_Name});
  const int answer = ThreeReq(question.c_str(), kButtonJoin, kButtonCancel, kButtonToStereo, 0);
  if (answer == 2) return 0;
  auto refuse = [](uint32_t id) {
    MessageBoxId(id, kMbOk | kMbIconWarning);
    return 0;
  };
  if (target == source) return refuse(kTextSameProject);
  if (target->pi_Kind != source->pi_Kind || target->pi_Kind != kProjektKindWave)
    return refuse(kTextKindsDiffer);
  if (target->pi_Mode != 1 || source->pi_Mode != 1) return refuse(kTextWrongChannels);
  if ((target->pi_Flags | source->pi_Flags) & 8) return refuse(kTextNotForMidi);
  if ((target->pi_Flags & kSiRam) != (source->pi_Flags & kSiRam)) return refuse(kTextRamAndDisk);
  SampleInfo* t0 = firstChannel(target);
  SampleInfo* s0 = firstChannel(source);
  if ((t0->si_Flags | s0->si_Flags) & kSiStereo) return refuse(kTextStereoChannel);
  if (t0->si_Bits != s0->si_Bits) return refuse(kTextBitsDiffer);
  // Merging into one interleaved stereo channel is the channel merge of the
  // wave editing code, which this program does not have yet.
  if (answer == 5) return 0;
  if (IsProjectInUse(target) || IsProjectInUse(source)) return refuse(kTextInUse);
  if (!sameFolder(target->pi_Path, source->pi_Path) && !(t0->si_Flags & kSiDisk)) return 0;

  std::vector<Move> plan;
  planChannel(plan, target, t0, target->pi_Path, target->pi_Name, 2, 0);
  planChannel(plan, target, s0, target->pi_Path, target->pi_Name, 2, 1);
  for (Move& m : plan)
    if (m.sample == s0 || m.sample == s0->si_Overview) m.project = source;
  char oldName[kPathBytes] = "", newName[kPathBytes] = "";
  if (!checkPlan(plan, 0, oldName, newName)) {
    MessageBoxText(FormatTextArgs(LoadTextById(kTextRenameExists), {oldName, newName}).c_str(),
                   kMbOk | kMbIconError);
    return 0;
  }
  // The shorter project is lengthened first; undone when a move fails.
  ProjektInfo* shorter = target->pi_Length < source->pi_Length ? target : source;
  const int64_t oldLength = shorter->pi_Length;
  const int64_t length = std::max(target->pi_Length, source->pi_Length);
  SampleInfo* grown = firstChannel(shorter);
  const int64_t grownSize = grown->si_Size;
  // The overview levels follow the channel (128 values per step, in pairs
  // when they hold minimum and maximum); they are pictures, so a level that
  // cannot follow is left for the next overview scan.
  auto setLength = [&](int64_t size) {
    if (!SetSampleSize(grown, size, 0, 0)) return false;
    int64_t levelSize = size;
    for (SampleInfo* level = grown->si_Overview; level; level = level->si_Overview) {
      levelSize /= 128;
      SetSampleSize(level, levelSize * (pairsOf(grown) ? 2 : 1), 0, 0);
    }
    return true;
  };
  if (oldLength < length && grownSize < length && !setLength(length)) return 0;
  shorter->pi_Length = length;

  Journal journal;
  if (!journal.runAll(plan)) {
    journal.rollBack();
    if (grown->si_Size != grownSize) setLength(grownSize);
    shorter->pi_Length = oldLength;
    return 0;
  }
  journal.forget();
  std::vector<std::string> leftBehind;
  for (const Move& m : plan)
    if (m.project == source) leftBehind.push_back(m.from);
  ListRemove(&s0->si_Node, &source->pi_Mode, 0);
  ListAddTail(&target->pi_Samples, &s0->si_Node, &target->pi_Mode, 0);
  SetTrackLabel(target, s0, 1, 0, 1);
  target->pi_Length = length;
  showAllChannels(target, target->pi_Mode);
  target->pi_Changes += source->pi_Changes + 1;
  // The source goes; of the files it leaves only the program's own
  // temporary and edit files are deleted, never a sound or header file the
  // user may still want.
  SampleStoreHooks& hooks = sampleStoreHooks();
  if (hooks.hasProjectWindow && hooks.hasProjectWindow(source) && hooks.closeProjectWindow)
    hooks.closeProjectWindow(source);
  else
    DeleteProjekt(source);
  for (const std::string& f : leftBehind)
    if (fileExists(f) && IsOwnTemporaryFile(f.c_str())) MyDeleteFile(f.c_str(), 0, 0);
  saveHeader(target);
  NotifyProjectChanged(target);
  return 1;
}

namespace {

void dropWaveUndo(ProjektInfo* p) {
  FreePlayList(&p->pi_WaveUndoList, &p->pi_WaveUndoCount, 0);
  p->pi_WaveUndoPosition = 0;
}

std::vector<std::string> sampleFiles(SampleInfo* s) {
  std::vector<std::string> files;
  for (SampleInfo* level = s; level; level = level->si_Overview)
    if (level->si_Extension && level->si_Extension->se_Path[0])
      files.push_back(level->si_Extension->se_Path);
  return files;
}

// Deletes a channel with its overviews; of its files only the program's
// own are deleted.
void deleteChannel(ProjektInfo* p, SampleInfo* s) {
  const std::vector<std::string> files = sampleFiles(s);
  DeleteOneSample(p, s, 0);
  for (const std::string& f : files)
    if (fileExists(f) && IsOwnTemporaryFile(f.c_str())) MyDeleteFile(f.c_str(), 0, 0);
}

// A WAVE project's single channel is "<title>.wav", its channels of two
// "<title>.wa0" and "<title>.wa1": the first channel follows the count.
void renameFirstChannel(ProjektInfo* p) {
  SampleInfo* first = firstChannel(p);
  if (!first || !(first->si_Flags & kSiWaveFile)) return;
  std::vector<Move> plan;
  char to[kPathBytes];
  if (hasFile(first) && BuildChannelFileName(to, p->pi_Path, p->pi_Name, p->pi_Flags | kSiWaveFile,
                                             p->pi_Mode, 0, p->pi_AudioExt, nullptr)) {
    char oldName[kPathBytes], newName[kPathBytes];
    plan.push_back({p, first, first->si_Extension->se_Path, to});
    if (!checkPlan(plan, 0, oldName, newName)) return;
    Journal journal;
    journal.run(plan.front());
  }
}

}  // namespace

SampleInfo* CreateChannelWithOverviews(ProjektInfo* project, SampleInfo* like, int index) {
  if (!project || !like) return nullptr;
  const bool ram = !(like->si_Flags & kSiDisk);
  // Requests count frames: the store doubles a stereo channel's length.
  auto framesOf = [](const SampleInfo* s) {
    return (s->si_Flags & kSiStereo) ? s->si_Size / 2 : s->si_Size;
  };
  SampleCreateParams r;
  r.np_Length = framesOf(like);
  r.np_FileKind = IsInt32File(like) ? 1 : 0;
  r.np_Bits = like->si_Bits;
  r.np_SampleFlags = (like->si_Flags & ~(kStorageKindMask | kSiKeepFileTime | kSiCompressed)) |
                     (ram ? kStorageRam : kStorageNewFile);
  char name[kPathBytes] = "";
  if (!ram && !BuildChannelFileName(name, project->pi_Path, project->pi_Name,
                                    project->pi_Flags | (like->si_Flags & kSiWaveFile),
                                    project->pi_Mode + 1, index, project->pi_AudioExt, nullptr))
    return nullptr;
  const bool pairs = pairsOf(like);
  char overviewName[kPathBytes] = "";
  SampleInfo* likeOverview = like->si_Overview;
  const bool diskOverview = hasFile(likeOverview);
  if (diskOverview && !BuildOverviewFileName(overviewName, project->pi_Path, project->pi_Name,
                                             project->pi_Flags, pairs ? index + 2 : index))
    return nullptr;
  // A new file never replaces one that is there.
  if ((name[0] && fileExists(name)) || (overviewName[0] && fileExists(overviewName)))
    return nullptr;
  SampleInfo* s = CreateSample(project, &r, ram ? nullptr : name);
  if (!s) return nullptr;
  s->si_SampleRate = like->si_SampleRate;
  s->si_State |= like->si_State & kSiStateOverviewMinMax;
  s->si_OverviewLevel = 0;
  if (likeOverview) {
    SampleCreateParams r1;
    r1.np_Length = framesOf(likeOverview);
    r1.np_Bits = likeOverview->si_Bits;
    r1.np_SampleFlags = (likeOverview->si_Flags & ~(kStorageKindMask | kSiKeepFileTime)) |
                        (diskOverview ? kStorageNewFile : kStorageRam);
    SampleInfo* level1 = CreateSample(project, &r1, diskOverview ? overviewName : nullptr);
    SampleInfo* level2 = nullptr;
    if (level1 && likeOverview->si_Overview) {
      SampleCreateParams r2;
      r2.np_Length = framesOf(likeOverview->si_Overview);
      r2.np_Bits = likeOverview->si_Overview->si_Bits;
      r2.np_SampleFlags =
          (likeOverview->si_Overview->si_Flags & ~(kStorageKindMask | kSiKeepFileTime)) |
          kStorageRam;
      level2 = CreateSample(project, &r2, nullptr);
    }
    if (!level1 || (likeOverview->si_Overview && !level2)) {
      if (level1) deleteChannel(project, level1);
      deleteChannel(project, s);
      std::error_code ec;
      if (name[0]) fs::remove(name, ec);
      if (overviewName[0]) fs::remove(overviewName, ec);
      return nullptr;
    }
    level1->si_OverviewLevel = 1;
    level1->si_State |= likeOverview->si_State & kSiStateOverviewMinMax;
    level1->si_SampleRate = likeOverview->si_SampleRate;
    s->si_Overview = level1;
    if (level2) {
      level2->si_OverviewLevel = 2;
      level2->si_State |= likeOverview->si_Overview->si_State & kSiStateOverviewMinMax;
      level1->si_Overview = level2;
    }
  }
  return s;
}

int CopySampleContent(ProjektInfo*, SampleInfo* from, SampleInfo* to) {
  if (!from || !to || to->si_Size < from->si_Size) return 0;
  int ok = 1;
  for (SampleInfo *a = from, *b = to; a && b && ok; a = a->si_Overview, b = b->si_Overview) {
    const int64_t n = std::min(a->si_Size, b->si_Size);
    if (n == 0) continue;
    VPointer* r = CreateSamplePointer(a, 0, kVpRead, __FILE__, __LINE__, 1);
    VPointer* w = CreateSamplePointer(b, 0, kVpWrite, __FILE__, __LINE__, 1);
    if (!r || !w) ok = 0;
    for (int64_t i = 0; ok && i < n; ++i) PutNextSample(w, GetNextSample(r));
    if (r) FreeVPointer(r, __FILE__, __LINE__);
    if (w) FreeVPointer(w, __FILE__, __LINE__);
  }
  return ok;
}

int MakeStereoCommand(ProjektInfo* project) {
  if (!project || project->pi_Kind != kProjektKindWave) return 0;
  if (IsProjectInUse(project)) {
    MessageBoxId(kTextInUse, kMbOk | kMbIconWarning);
    return 0;
  }
  dropWaveUndo(project);
  SampleInfo* first = firstChannel(project);
  if (project->pi_Mode != 1 || !first || (first->si_Flags & kSiStereo)) return 0;
  SampleInfo* second = CreateChannelWithOverviews(project, first, 1);
  if (!second) return 0;
  if (!CopySampleContent(project, first, second)) {
    deleteChannel(project, second);
    return 0;
  }
  ListAddTail(&project->pi_Samples, &second->si_Node, &project->pi_Mode, 0);
  SetTrackLabel(project, second, 1, 0, 1);
  renameFirstChannel(project);
  showAllChannels(project, 2);
  ++project->pi_Changes;
  NotifyProjectChanged(project);
  return 1;
}

int MakeMonoCommand(ProjektInfo* project) {
  if (!project || project->pi_Kind != kProjektKindWave) return 0;
  if (IsProjectInUse(project)) {
    MessageBoxId(kTextInUse, kMbOk | kMbIconWarning);
    return 0;
  }
  dropWaveUndo(project);
  SampleInfo* first = firstChannel(project);
  if (project->pi_Mode != 2 || !first || (first->si_Flags & kSiStereo)) return 0;
  SampleInfo* second = asSample(ListNext(&first->si_Node));
  // Each value becomes the average of both, chunk by chunk (the level-1
  // overviews alike, so the picture follows without a new scan).
  constexpr int64_t kChunk = 65536;
  std::vector<double> mix;
  for (SampleInfo *a = first, *b = second; a && b; a = a->si_Overview, b = b->si_Overview) {
    const int64_t n = std::min(a->si_Size, b->si_Size);
    for (int64_t at = 0; at < n; at += kChunk) {
      const int64_t count = std::min(kChunk, n - at);
      mix.assign(static_cast<size_t>(count), 0.0);
      VPointer* ra = CreateSamplePointer(a, at, kVpRead, __FILE__, __LINE__, 1);
      VPointer* rb = CreateSamplePointer(b, at, kVpRead, __FILE__, __LINE__, 1);
      if (!ra || !rb) {
        if (ra) FreeVPointer(ra, __FILE__, __LINE__);
        if (rb) FreeVPointer(rb, __FILE__, __LINE__);
        return 0;
      }
      for (double& v : mix) v = (GetNextSample(ra) + GetNextSample(rb)) / 2.0;
      FreeVPointer(ra, __FILE__, __LINE__);
      FreeVPointer(rb, __FILE__, __LINE__);
      VPointer* w = CreateSamplePointer(a, at, kVpWrite, __FILE__, __LINE__, 1);
      if (!w) return 0;
      for (double v : mix) PutNextSample(w, v);
      FreeVPointer(w, __FILE__, __LINE__);
    }
  }
  ListRemove(&second->si_Node, &project->pi_Mode, 0);
  deleteChannel(project, second);
  renameFirstChannel(project);
  showAllChannels(project, 1);
  ++project->pi_Changes;
  NotifyProjectChanged(project);
  return 1;
}
