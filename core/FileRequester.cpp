#include "core/FileRequester.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/FileNames.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SampleFileIO.h"
#include "core/SystemBase.h"
#include "core/WaveProjectServices.h"
#include "core/ProgramState.h"
#include "core/ProjectRecords.h"
#include "core/SampleStoreHooks.h"
#include "core/Texts.h"
#include "core/UiHook.h"

namespace {

constexpr size_t kMaxRecentFolders = 16;
constexpr size_t kMaxHistory = 4;
constexpr size_t kFilterBytes = 2048;

int g_filterIndex = 0;
std::vector<std::string> g_recent;
std::vector<std::string> g_history;
std::string g_projectFolder;

// Stands in when the GUI tier installed no dialog: the user-interface
// hook's plain requester. It knows no filter index or check box.
class PlainFileRequester : public FileRequesterHook {
 public:
  FileRequesterAnswer ask(const FileRequesterQuery& q) override {
    FileRequest r;
    switch (q.mode) {
      case FileRequesterQuery::Mode::Save:
        r.mode = FileRequest::Mode::Save;
        break;
      case FileRequesterQuery::Mode::OpenMultiple:
        r.mode = FileRequest::Mode::OpenMultiple;
        break;
      case FileRequesterQuery::Mode::Folder:
        r.mode = FileRequest::Mode::Folder;
        break;
      default:
        r.mode = FileRequest::Mode::Open;
        break;
    }
    r.title = q.title;
    r.filter = q.filter;
    r.filterIndex = q.filterIndex;
    r.initialFolder = q.folder;
    r.initialName = q.name;
    FileRequesterAnswer a;
    a.paths = uiHook().fileRequester(r);
    a.filterIndex = q.filterIndex;
    a.rawImport = q.rawImport;
    return a;
  }
};

PlainFileRequester g_plain;
FileRequesterHook* g_hook = nullptr;

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

void pushFront(std::vector<std::string>& list, const std::string& folder, size_t limit) {
  if (folder.empty()) return;
  auto same = [&](const std::string& s) { return strcasecmp(s.c_str(), folder.c_str()) == 0; };
  list.erase(std::remove_if(list.begin(), list.end(), same), list.end());
  list.insert(list.begin(), folder);
  if (list.size() > limit) list.resize(limit);
}

void copyOut(char* out, const std::string& text) {
  if (out) std::snprintf(out, kPathBytes, "%s", text.c_str());
}

// The preview of an import dialog plays through the media layer; closing
// the requester stops it.
void stopPreview() {
  if (sampleStoreHooks().stopPlayback && sampleStoreHooks().isPlaying &&
      sampleStoreHooks().isPlaying())
    sampleStoreHooks().stopPlayback(17);
}

FileRequesterQuery baseQuery(uint32_t titleId, const char* startFolder, const char* fileName,
                             std::string filter) {
  FileRequesterQuery q;
  q.titleId = titleId;
  q.title = LoadTextById(titleId, "");
  q.filter = std::move(filter);
  if (q.filter.size() >= kFilterBytes) q.filter.resize(kFilterBytes - 1);
  q.filterIndex = g_filterIndex;
  std::string folder = startFolder ? startFolder : "";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  q.folder = folder;
  q.name = fileName ? fileName : "";
  if (!g_projectFolder.empty())
    q.folderCombo.push_back(LoadTextById(1616, "<Current project folder>"));
  q.folderCombo.push_back(LoadTextById(1624, "<Last folder>"));
  for (const std::string& f : g_recent) q.folderCombo.push_back(f);
  return q;
}

void takeHistory(const FileRequesterAnswer& a) {
  for (const std::string& f : a.visitedFolders) AddFolderToHistory(f.c_str());
}

}  // namespace

void setFileRequesterHook(FileRequesterHook* hook) { g_hook = hook; }
FileRequesterHook& fileRequesterHook() { return g_hook ? *g_hook : g_plain; }

std::string ResolveRequesterFilter(uintptr_t filter, const char* fallback) {
  if (filter < kFilterIdLimit) return LoadTextById(static_cast<uint32_t>(filter), fallback);
  return reinterpret_cast<const char*>(filter);
}

int FileRequester(uint32_t titleId, char* startFolder, char* fileName, uintptr_t filter,
                  unsigned flags, int* optionState, char* output) {
  if (IsQuietMode()) return 1;
  char* out = output ? output : LastFileBuffer();
  out[0] = 0;
  FileRequesterQuery q = baseQuery(titleId, startFolder, fileName, ResolveRequesterFilter(filter));
  q.mode = (flags & kFileReqSave) ? FileRequesterQuery::Mode::Save : FileRequesterQuery::Mode::Open;
  const bool importDialog = (flags & (kFileReqImportDialog | kFileReqImportPreview)) != 0;
  q.preview = (flags & kFileReqImportPreview) != 0;
  if (!importDialog && (flags & kFileReqRawImport)) {
    q.showRawImport = true;
    q.rawImport = optionState && (*optionState & kFileOptionRaw);
  }
  const FileRequesterAnswer a = fileRequesterHook().ask(q);
  takeHistory(a);
  stopPreview();
  if (a.paths.empty()) return 0;
  const std::filesystem::path& chosen = a.paths.front();
  AddRecentFolder(chosen.c_str());
  if (!importDialog) g_filterIndex = a.filterIndex;
  if (fileName) copyOut(fileName, chosen.filename().string());
  if (startFolder) copyOut(startFolder, withSlash(chosen.parent_path().string()));
  copyOut(out, chosen.string());
  if (optionState) {
    if (importDialog)
      *optionState = 0;
    else {
      *optionState &= ~kFileOptionRaw;
      if (q.showRawImport && a.rawImport) *optionState |= kFileOptionRaw;
    }
  }
  return 1;
}

int FileRequesterTo(char* output, uint32_t titleId, char* startFolder, char* fileName,
                    uintptr_t filter, unsigned flags) {
  if (!output) return 0;
  return FileRequester(titleId, startFolder, fileName, filter, flags, nullptr, output);
}

int FileRequesterSimple(uint32_t titleId, char* startFolder, char* fileName, const char* filter) {
  if (IsQuietMode()) return 1;
  LastFileBuffer()[0] = 0;
  FileRequesterQuery q = baseQuery(titleId, startFolder, fileName, filter ? filter : "");
  const FileRequesterAnswer a = fileRequesterHook().ask(q);
  takeHistory(a);
  stopPreview();
  if (a.paths.empty()) return 0;
  g_filterIndex = a.filterIndex;
  copyOut(LastFileBuffer(), a.paths.front().string());
  return 1;
}

int FileRequesterPreview(uint32_t titleId, char* startFolder, char* fileName, uint32_t filterId) {
  if (IsQuietMode()) return 1;
  if (sampleStoreHooks().stopPlayback) sampleStoreHooks().stopPlayback(17);
  if (sampleStoreHooks().resetUnits) sampleStoreHooks().resetUnits();
  LastFileBuffer()[0] = 0;
  FileRequesterQuery q =
      baseQuery(titleId, startFolder, fileName, ResolveRequesterFilter(filterId));
  q.preview = true;
  const FileRequesterAnswer a = fileRequesterHook().ask(q);
  takeHistory(a);
  if (a.paths.empty()) return 0;
  g_filterIndex = a.filterIndex;
  const std::filesystem::path& chosen = a.paths.front();
  copyOut(LastFileBuffer(), chosen.string());
  if (startFolder) copyOut(startFolder, withSlash(chosen.parent_path().string()));
  if (fileName) copyOut(fileName, chosen.filename().string());
  return 1;
}

int FileRequesterMultiple(uint32_t titleId, const char* folder, uintptr_t filter,
                          const char* okText, std::vector<std::filesystem::path>* out) {
  if (out) out->clear();
  if (IsQuietMode() || !out) return 0;
  FileRequesterQuery q = baseQuery(titleId, folder, nullptr, ResolveRequesterFilter(filter));
  q.mode = FileRequesterQuery::Mode::OpenMultiple;
  if (okText) q.okText = okText;
  const FileRequesterAnswer a = fileRequesterHook().ask(q);
  takeHistory(a);
  stopPreview();
  if (a.paths.empty()) return 0;
  g_filterIndex = a.filterIndex;
  *out = a.paths;
  return 1;
}

int BrowseForFolder(uint32_t titleId, char* folder, const char* text) {
  if (IsQuietMode() || !folder) return 0;
  FileRequesterQuery q = baseQuery(titleId, folder, nullptr, "");
  q.mode = FileRequesterQuery::Mode::Folder;
  if (text) q.name = text;
  const FileRequesterAnswer a = fileRequesterHook().ask(q);
  takeHistory(a);
  if (a.paths.empty()) return 0;
  copyOut(folder, withSlash(a.paths.front().string()));
  return 1;
}

namespace {
SoundFileDeletion g_soundFileDeletion = nullptr;
}  // namespace

void SetSoundFileDeletion(SoundFileDeletion deletion) { g_soundFileDeletion = deletion; }
SoundFileDeletion InstalledSoundFileDeletion() { return g_soundFileDeletion; }

int DeleteSoundFileAndCompanions(const char* path) {
  if (!path || !*path) return 0;
  if (g_soundFileDeletion) return g_soundFileDeletion(path, 0, 0);
  std::vector<std::string> files = {path};
  for (int part = 1; part < kMaxSplitParts; ++part) {
    char partPath[kPathBytes], ext[8];
    MakeLargeWavePartName(path, part, partPath, ext);
    files.emplace_back(partPath);
  }
  for (int i = 0; i < 4; ++i) {
    char overview[kPathBytes];
    std::snprintf(overview, sizeof overview, "%s", path);
    if (BuildOverviewFileNameFromPath(overview, 0, i)) files.emplace_back(overview);
  }
  char header[kPathBytes];
  std::snprintf(header, sizeof header, "%s", path);
  SetExtHDP(header, 1);
  files.emplace_back(header);
  int deleted = 0;
  std::error_code ec;
  for (const std::string& f : files)
    if (std::filesystem::is_regular_file(f, ec) && std::filesystem::remove(f, ec)) ++deleted;
  return deleted;
}

namespace {

// The open wave project whose header or audio file is `path`.
ProjektInfo* openWaveProjectOf(const std::string& path) {
  if (!SysBase) return nullptr;
  char header[kPathBytes];
  std::snprintf(header, sizeof header, "%s", path.c_str());
  SetExtHDP(header, 1);
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    auto* w = reinterpret_cast<ProjektInfo*>(n);
    char own[kPathBytes];
    JoinPath(w->pi_Path, w->pi_Name, own);
    if (strcasecmp(own, header) == 0 || strcasecmp(own, path.c_str()) == 0) return w;
    for (ListNode* s = ListFirst(&w->pi_Samples); s; s = ListNext(s)) {
      auto* c = reinterpret_cast<SampleInfo*>(s);
      if (c->si_OverviewLevel == 0 && c->si_Extension &&
          strcasecmp(c->si_Extension->se_Path, path.c_str()) == 0)
        return w;
    }
  }
  return nullptr;
}

}  // namespace

int DeleteWaveProjectRequester(uint32_t titleId, char* folder, uint32_t filterId) {
  std::vector<std::filesystem::path> chosen;
  if (!FileRequesterMultiple(titleId, folder, filterId, LoadTextById(21363, "Löschen"), &chosen))
    return 0;
  std::string names;
  for (const auto& c : chosen) names += c.filename().string() + "\n";
  const std::string q = FormatTextArgs(LoadTextById(684, "%s"), {names});
  if (!TwoReq(q.c_str(), 501, 21248, nullptr, 0)) return 0;
  for (const auto& c : chosen) {
    if (ProjektInfo* open = openWaveProjectOf(c.string())) {
      if (!TwoReqId(21451, 501, 21368, nullptr, 0)) continue;
      if (waveProjectServices().detachProjectFromObjects)
        waveProjectServices().detachProjectFromObjects(open);
      CloseProject(open, 0);
      if (openWaveProjectOf(c.string())) {
        MessageBoxText(
            LoadTextById(21384, "Das Projekt ist noch geöffnet und kann nicht gelöscht werden!"),
            0);
        return 0;
      }
    }
    DeleteSoundFileAndCompanions(c.c_str());
  }
  if (folder && !chosen.empty()) copyOut(folder, withSlash(chosen.front().parent_path().string()));
  return 1;
}

int RememberedFilterIndex() { return g_filterIndex; }
void SetRememberedFilterIndex(int index) { g_filterIndex = index; }

const std::vector<std::string>& RecentImportFolders() { return g_recent; }

void AddRecentFolder(const char* path) {
  if (!path || !*path) return;
  pushFront(g_recent, withSlash(std::filesystem::path(path).parent_path().string()),
            kMaxRecentFolders);
}

const std::vector<std::string>& FolderHistory() { return g_history; }

void AddFolderToHistory(const char* folder) {
  if (!folder || !*folder) return;
  pushFront(g_history, withSlash(folder), kMaxHistory);
}

void SetCurrentProjectFolderForRequesters(const char* folder) {
  g_projectFolder = folder ? folder : "";
}

void ResetFileRequesterState() {
  g_filterIndex = 0;
  g_recent.clear();
  g_history.clear();
  g_projectFolder.clear();
  g_hook = nullptr;
}
