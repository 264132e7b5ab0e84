#include "app/AppCommands.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "app/CommandLine.h"
#include "app/Cor4Doc.h"
#include "app/Cor4View.h"
#include "app/DocumentChecks.h"
#include "app/MessageLoop.h"
#include "app/MainFrame.h"
#include "app/SoundFileLoading.h"
#include "app/WindowPlacement.h"
#include "core/FileRequester.h"
#include "core/MainThread.h"
#include "core/NewProjectRequest.h"
#include "core/PathTable.h"
#include "core/ProgramState.h"
#include "core/Progress.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectNotifications.h"
#include "core/Requesters.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/SettingsFiles.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UiHook.h"
#include "core/UsageStatistics.h"
#include "core/WaveMode.h"
#include "engine/CacheContentLog.h"
#include "engine/OutputUnits.h"
#include "engine/PlayPositionFollow.h"
#include "formats/VipPlacement.h"
#include "formats/SoundFileImport.h"
#include "NewStyleMixer/model/MixerLayoutName.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Process.h"
#include "platform/ui/frame/MenuBar.h"
#include "platform/ui/wnd/Window.h"
#include "project/ProjectOpenSave.h"
#include "project/ProjectTemplate.h"

namespace fs = std::filesystem;

char CdWriteLogPath[260] = "";
void (*SwitchLanguageDllHook)(int language) = nullptr;

namespace {

CCor4AppCommands* g_commands = nullptr;
RecentFileOpener g_recentOpener = nullptr;

// ModeFlags (the program state word) bits of the new-project command.
constexpr uint32_t kModeNoWaveWindow = 0x800, kModeWaveReadOnly = 0x1000, kModeInVip = 0x2000,
                   kModeInVipWhenShown = 0x4000, kModeNoVipForWave = 0x8000;
// ModeFlags2 (the program option word) bit 4: new wave projects are
// protected and marked.
constexpr uint32_t kMode2ProtectNewWave = 0x4;
// Flags4 0x400: wave projects may get a window without request flag 1.
constexpr uint32_t kFlags4WaveWindows = 0x400;
// Flags 0x2000000: the mixer opens with a new virtual project.
constexpr uint32_t kFlagsMixerWithNewVip = 0x2000000;
// The option pages (all wait for the options dialogs).
constexpr plat::UINT kCmdAudioSetupPage = 33816;  // "Audio-Setup"
constexpr plat::UINT kOptionPages[] = {33880, 34269, 5158, 32954, 32808, 33879, 42370, 42389};
constexpr uint32_t kPiStateWaveModeVip = kPiStateWaveMode;

bool isWaveLike(ProjektInfo* p) {
  return p->pi_Kind == kProjektKindWave || (p->pi_State & kPiStateWaveModeVip);
}

int countWaveLikeWindows() {
  int n = 0;
  if (!SysBase) return 0;
  for (ListHead* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts})
    for (ListNode* node = ListFirst(list); node; node = ListNext(node)) {
      ProjektInfo* p = reinterpret_cast<ProjektInfo*>(node);
      if (isWaveLike(p) && DocumentOfProject(p)) ++n;
    }
  return n;
}

int countOpenVips() {
  int n = 0;
  if (!SysBase) return 0;
  for (ListNode* node = ListFirst(&SysBase->sb_PLProjekts); node; node = ListNext(node)) ++n;
  return n;
}

plat::HWND windowOf(ProjektInfo* p) {
  CCor4Doc* doc = DocumentOfProject(p);
  return doc && doc->frame() ? doc->frame()->hwnd() : nullptr;
}

void redrawMainMenu() {
  // Nothing of the menu is hidden in this configuration (RemoveHiddenMenuCommands).
  if (plat::HWND f = GetMainFrameHwnd()) plat::DrawMenuBar(f);
}

// The platform's new-file command through the project template.
plat::Document* newProjectWindow() {
  CCor4AppCommands* c = TheAppCommands();
  if (!c) {
    plat::log(plat::LogLevel::Warning, "new project window: no document template");
    return nullptr;
  }
  return c->docTemplate().openDocumentFile(nullptr);
}

ProjektInfo* defaultRecentOpener(const char* path, unsigned flags) {
  return OpenFileByType(path, flags);
}

bool endsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && ::strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

std::string loadText(uint32_t id, const char* fallback) { return LoadTextById(id, fallback); }

}  // namespace

// ---------------------------------------------------------------------------
// The new-project command.

ProjektInfo* RunNewProjectCommand() {
  CreatedNewProjekt = nullptr;
  NewProjektParams* r = PendingNewProjekt;
  const uint32_t mode = GetProgramStateWord();
  const uint32_t mode2 = GetProgramOptionWord();
  bool made = false;
  if (r && r->np_Kind == kProjektKindWave) {
    uint32_t& f = r->np_Options;
    if (r->np_Show && !(mode & kModeNoWaveWindow)) f |= kNewProjectWindow;
    if (mode & kModeWaveReadOnly) f |= kNewProjectReadOnlyState;
    if ((mode & kModeInVipWhenShown) && r->np_Show && !IsWaveEditWorkspace()) f |= kNewProjectInVip;
    if (mode & kModeInVip) f |= kNewProjectInVip;
    if (r->np_Format & kNewProjectFormatOwnMenu) f &= ~kNewProjectInVip;
    if (f & kNewProjectInVip) f |= kNewProjectReadOnlyState;
    if (!(f & kNewProjectReadOnlyState) && r->np_Folder && IsPathOnCdRom(r->np_Folder))
      f |= kNewProjectReadOnlyState;
    const bool protectedByOption =
        (mode2 & kMode2ProtectNewWave) && !(f & kNewProjectReadOnlyState);
    if (protectedByOption) f |= kNewProjectReadOnlyState;
    NewProjektParams copy = *r;
    ProjektInfo* p = GlobalNewProjekt(&copy);
    if (!p) return nullptr;
    if (protectedByOption) p->pi_ViewFlags |= kPiViewProtectedNew;
    CreatedNewProjekt = p;
    made = true;
    BroadcastProjectEvent(p, 23, 0);
    const bool window = (copy.np_Options & kNewProjectWindow) ||
                        (static_cast<uint32_t>(MainSettings.Flags4) & kFlags4WaveWindows);
    if ((copy.np_Options & kNewProjectUnlisted) || !window) return p;
    if ((copy.np_Options & (kNewProjectWindow | kNewProjectInVip)) ==
        (kNewProjectWindow | kNewProjectInVip)) {
      if (!(mode & kModeNoVipForWave)) CreateVIPForWaveProject(p, nullptr, 0);
      return p;
    }
  } else if (r) {
    if (mode & kModeInVip) r->np_Options |= kNewProjectInVip;
    if (r->np_Options & kNewProjectWithoutWindow) {
      CreatedNewProjekt = GlobalNewProjekt(r);
      return CreatedNewProjekt;
    }
  }
  if (!IsMainThread() || IsQuietMode()) {
    if (!made && r) CreatedNewProjekt = GlobalNewProjekt(r);
    return CreatedNewProjekt;
  }
  plat::Document* doc = newProjectWindow();
  redrawMainMenu();
  ProjektInfo* p = CreatedNewProjekt;
  if (!doc || !p) {
    // A window that could not be made took its project with it.
    CreatedNewProjekt = doc ? p : nullptr;
    return CreatedNewProjekt;
  }
  const plat::HWND window = windowOf(p);
  if (!window) return p;
  if (r && r->np_Show && isWaveLike(p) && countWaveLikeWindows() <= 1)
    RestoreWindowPlacement(window, "WaveProject", kPlaceSize | kPlaceMaximized);
  if (r && !r->np_Show) plat::ShowWindow(window, plat::SW_MINIMIZE);
  plat::PostMessage(window, WM_PROJECT_WINDOW_READY, 0, 0);
  if (r && p->pi_Kind == kProjektKindVip &&
      !(r->np_Options & (kNewProjectWithoutWindow | kNewProjectUnlisted)) &&
      (static_cast<uint32_t>(MainSettings.Flags) & kFlagsMixerWithNewVip)) {
    const int vips = countOpenVips();
    ProjektInfo* preloaded = GetProjectTemplate(0);
    const bool second =
        SysBase && vips == 2 && preloaded && preloaded != p && IsVIPProject(preloaded);
    if (vips == 1 || second)
      PostMainFrameMessage(
          plat::WM_COMMAND,
          MixerLayoutName() == kRecorderMixerLayoutName ? kCmdRecorderMixer : kCmdMixer, 0);
  }
  return p;
}

void ShowProjectWindow(ProjektInfo* p) {
  if (!p || !(IsVIPProject(p) || IsProjectLoaded(p)) || DocumentOfProject(p)) return;
  if (p->pi_Kind == kProjektKindWave) {
    if (ProjektInfo* vip = FindVIPOfWaveProject(p)) {
      SetActiveProject(vip);
      if (plat::HWND w = windowOf(vip)) {
        if (CMainFrame* frame = GetMainFrame()) frame->mdiActivate(w);
      }
      return;
    }
  }
  // A project made without a window (a project file read from the command
  // line, File > Open or the recent files; a default virtual project) gets
  // the frame menu of the request that would have made it with one: its
  // kind, and flag 2 for a virtual project in wave mode or with ModeFlags
  // 0x2000, so that a virtual project shows its own menu and not the
  // template's.
  NewProjektParams adopted;
  adopted.np_Kind = p->pi_Kind;
  adopted.np_Show = 1;
  if (p->pi_Kind == kProjektKindVip &&
      ((p->pi_State & kPiStateWaveMode) || (GetProgramStateWord() & kModeInVip)))
    adopted.np_Options |= kNewProjectInVip;
  NewProjektParams* pending = PendingNewProjekt;
  PendingNewProjekt = &adopted;
  CreatedNewProjekt = p;
  AdoptingExistingProject = true;
  plat::Document* doc = newProjectWindow();
  AdoptingExistingProject = false;
  PendingNewProjekt = pending;
  redrawMainMenu();
  if (doc)
    if (plat::HWND w = windowOf(p)) plat::PostMessage(w, WM_PROJECT_WINDOW_READY, 0, 0);
  CreatedNewProjekt = nullptr;
}

// ---------------------------------------------------------------------------
// Recent files.

std::string RecentFileEntryFor(const std::string& path) {
  static const struct {
    const char* side;
    const char* entered;
  } kSideFiles[] = {{".HDP", ".wav"}, {".WA0", ".HDP"}, {".WA1", ".HDP"}, {".HMP", ".mp3"},
                    {".HAP", ".aif"}, {".HGP", ".ogg"}, {".HPP", ".MPG"}, {".HFP", ".flac"}};
  for (const auto& e : kSideFiles)
    if (endsWithNoCase(path, e.side)) return path.substr(0, path.size() - 4) + e.entered;
  return path;
}

void AddPathToRecentFileList(const char* path) {
  if (!path || !*path) return;
  CCor4AppCommands* c = TheAppCommands();
  if (!c) return;
  c->recentFiles().add(RecentFileEntryFor(path));
  c->WriteRecentFilesToSettings();
}

void SetRecentFileOpener(RecentFileOpener opener) { g_recentOpener = opener; }

// ---------------------------------------------------------------------------
// Help.

std::string HelpPageForTopic(unsigned topic) {
  const fs::path folder = plat::programFolder() / "help";
  if (topic) {
    std::ifstream topics(folder / "topics");
    std::string line;
    while (std::getline(topics, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      unsigned long id = 0;
      std::string page;
      if (!(fields >> id >> page) || id != topic) continue;
      // Only plain page names inside the help folder.
      if (page.find('/') != std::string::npos || page.find("..") != std::string::npos) break;
      std::error_code ec;
      if (fs::is_regular_file(folder / page, ec)) return (folder / page).string();
      break;
    }
  }
  return (folder / "index.html").string();
}

int ShowHtmlHelpTopic(unsigned topic) {
  const std::string page = HelpPageForTopic(topic);
  std::error_code ec;
  if (!fs::is_regular_file(page, ec)) {
    plat::log(plat::LogLevel::Warning, "help: %s is missing", page.c_str());
    return 0;
  }
  const std::string viewer = findOnPath("xdg-open");
  if (viewer.empty()) {
    plat::log(plat::LogLevel::Warning, "help: xdg-open is not installed; the page is %s",
              page.c_str());
    return 0;
  }
  return plat::startProgram({viewer, page}) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The CD writing log.

namespace {
std::FILE* g_cdLog = nullptr;
int g_cdLogNesting = 0;
}  // namespace

int OpenCdWriteLog(int file) {
  if (g_cdLog) {
    ++g_cdLogNesting;
    return 1;
  }
  if (!CdWriteLogPath[0]) return 0;
  // Read and write, created when missing, never truncated: earlier runs stay.
  g_cdLog = std::fopen(CdWriteLogPath, "a+");
  if (!g_cdLog) return 0;
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char date[32], time[32];
  std::snprintf(date, sizeof date, "%d.%d.%d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
  std::snprintf(time, sizeof time, "%d:%d:%d", t.tm_hour, t.tm_min, t.tm_sec);
  const std::string format = loadText(8950, "\n==== CD writing log %s %s (file %d) ====\n");
  std::fprintf(g_cdLog, format.c_str(), date, time, file);
  std::fflush(g_cdLog);
  g_cdLogNesting = 1;
  return 1;
}

int CloseCdWriteLog(int force) {
  if (!g_cdLog) return 0;
  if (force)
    g_cdLogNesting = 0;
  else if (g_cdLogNesting > 0)
    --g_cdLogNesting;
  if (g_cdLogNesting == 0) {
    std::fclose(g_cdLog);
    g_cdLog = nullptr;
  }
  return 1;
}

int CdWriteLogNesting() { return g_cdLog ? g_cdLogNesting : 0; }

void ReportCdWriteMessage(unsigned type, const char* text) {
  static const struct {
    uint32_t textId;
    const char* fallback;
    uint32_t icon;
  } kTypes[] = {{3004, "Notice", kMbIconInformation},
                {3005, "Warning", kMbIconWarning},
                {3006, "ERROR", kMbIconError},
                {3007, "FATAL ERROR", kMbIconError}};
  if (type > 3) return;
  const std::string body = text ? text : "";
  if (g_cdLog) {
    if (type == 0) {
      std::fputs("\n", g_cdLog);
    } else {
      const std::string kind = loadText(kTypes[type].textId, kTypes[type].fallback).substr(0, 28);
      std::fprintf(g_cdLog, "%s:\n", kind.c_str());
    }
    std::fprintf(g_cdLog, "%s\n", body.c_str());
    std::fflush(g_cdLog);
    return;
  }
  MessageBoxRequest box;
  box.text = body;
  const std::string title = loadText(3010, "%s - CD");
  char caption[256];
  std::snprintf(caption, sizeof caption, title.c_str(), loadText(57344, "corvadyne").c_str());
  box.caption = caption;
  box.icon = type == 0   ? MessageIcon::Information
             : type == 1 ? MessageIcon::Warning
                         : MessageIcon::Error;
  if (!IsQuietMode()) uiHook().messageBox(box);
}

// ---------------------------------------------------------------------------
// The command target.

CCor4AppCommands* TheAppCommands() { return g_commands; }

CCor4AppCommands::CCor4AppCommands()
    : template_(std::make_unique<CCorMultiDocTemplate>(kProjectTemplateResource)),
      recent_(plat::ID_FILE_MRU_FILE1, "Recent File List", "File%d", kRecentFileCount, 30) {
  g_commands = this;
  addCommands();
}

CCor4AppCommands::~CCor4AppCommands() {
  AttachMainFrame(nullptr);
  if (g_commands == this) g_commands = nullptr;
}

void CCor4AppCommands::AttachMainFrame(CMainFrame* frame) {
  if (subclassed_ && client_.hwnd()) plat::detachBehavior(client_.hwnd(), &client_);
  subclassed_ = false;
  template_->setMainFrame(frame);
  if (frame) subclassed_ = client_.SubclassWindow(frame->mdiClient());
}

void CCor4AppCommands::ReadRecentFilesFromSettings() {
  recent_.readList([](const std::string&, const std::string& key) {
    // "File1".. of the settings' list.
    const int i = std::atoi(key.c_str() + 4) - 1;
    return i >= 0 && i < static_cast<int>(RecentFileList.size()) ? RecentFileList[i]
                                                                 : std::string();
  });
}

void CCor4AppCommands::WriteRecentFilesToSettings() const {
  RecentFileList.assign(kRecentFileCount, std::string());
  for (int i = 0; i < recent_.count() && i < kRecentFileCount; ++i)
    RecentFileList[static_cast<size_t>(i)] = recent_[i];
}

bool CCor4AppCommands::onCmdMsg(plat::UINT id, int code, plat::CommandUi* ui) {
  return dispatchOwn(id, code, ui);
}

void CCor4AppCommands::openRecentEntry(int index) {
  if (index < 0 || index >= recent_.count()) {
    plat::log(plat::LogLevel::Warning, "recent files: there is no entry %d", index + 1);
    return;
  }
  const std::string path = recent_[index];
  ClearProgramOptionBits(kModeKeepRecentEntry);
  RecentFileOpener open = g_recentOpener ? g_recentOpener : &defaultRecentOpener;
  ProjektInfo* p = open(path.c_str(), 0x40000);
  if (p) {
    ShowProjectWindow(p);
    if (IsVIPProject(p) || IsProjectLoaded(p)) AddPathToRecentFileList(GetProjectFilePath(p, 0));
  } else if (!(GetProgramOptionWord() & kModeKeepRecentEntry)) {
    // The entry may have moved while the opening ran.
    for (int i = 0; i < recent_.count(); ++i)
      if (recent_[i] == path) {
        recent_.remove(i);
        break;
      }
    WriteRecentFilesToSettings();
  }
  ClearProgramOptionBits(kModeKeepRecentEntry);
}

void CCor4AppCommands::addCommands() {
  auto enabled = [](plat::CommandUi& ui) { ui.enable(true); };
  auto disabled = [](plat::CommandUi& ui) { ui.enable(false); };
  addCommand(kCmdAbout, [] {
    const std::string text = std::string(loadText(57344, "corvadyne")) +
                             "\n\nMehrspur-Audio- und MIDI-Workstation\n"
                             "Lizenz: GPL-3.0-or-later";
    MessageBoxText(text.c_str(), kMbIconInformation);
  });
  addUpdate(kCmdAbout, [](plat::CommandUi&) {});
  addCommand(kCmdNewProjekt, [] { RunNewProjectCommand(); });
  addUpdate(kCmdNewProjekt, enabled);
  // The option pages and the drive administration open with the options
  // dialogs; until they land the items stay greyed.
  for (plat::UINT page : kOptionPages) {
    addCommand(page, [page] {
      plat::log(plat::LogLevel::Info, "system options page %u: not available yet", page);
    });
    addUpdate(page, disabled);
  }
  addCommand(kCmdAudioSetupPage, [] {
    RecordUsageEvent("ExtendedSystemOption opened.tonha15");
    plat::log(plat::LogLevel::Info, "system options (audio setup): not available yet");
  });
  addUpdate(kCmdAudioSetupPage, disabled);
  addCommand(plat::ID_FILE_CLOSE, [] {});
  addCommand(kCmdDriveAdmin, [] {
    DumpCacheContentLog();
    plat::log(plat::LogLevel::Info, "drive administration: not available yet");
  });
  addUpdate(kCmdDriveAdmin, enabled);
  for (int language : {0, 1}) {
    addCommand(language ? kCmdLanguage1 : kCmdLanguage0, [language] {
      if (SwitchLanguageDllHook)
        SwitchLanguageDllHook(language);
      else
        plat::log(plat::LogLevel::Info, "language switch: not available yet");
    });
    addUpdate(language ? kCmdLanguage1 : kCmdLanguage0, [](plat::CommandUi&) {});
  }
  addCommandRange(plat::ID_FILE_MRU_FILE1, plat::ID_FILE_MRU_LAST, [this](plat::UINT id) {
    openRecentEntry(static_cast<int>(id - plat::ID_FILE_MRU_FILE1));
  });
  addUpdate(plat::ID_FILE_MRU_FILE1, [this](plat::CommandUi& ui) { recent_.updateMenu(ui); });
  addUpdateRange(plat::ID_FILE_MRU_FILE1 + 1, plat::ID_FILE_MRU_LAST, [this](plat::CommandUi& ui) {
    ui.enable(static_cast<int>(ui.id() - plat::ID_FILE_MRU_FILE1) < recent_.count());
  });
  addCommand(kCmdImportProject, [] {
    char folder[kPathBytes] = "", name[kPathBytes] = "", path[kPathBytes] = "";
    GetPathById(2, folder, sizeof folder, nullptr, nullptr);
    if (!FileRequester(21275, folder, name, 21433, kFileReqShowReadOnly, nullptr, path)) return;
    SetPathById(2, nullptr, folder);
    ProcessingCancelState& state = processingCancelState();
    state.goOn = 1;
    // Kind 9 (show, ask for the destination) with the kind test (2): a
    // sound file is read as what it is, not as raw data.
    ProjektInfo* p = OpenSoundFileAsProject(nullptr, path, nullptr, 1, 9 | 2);
    if (p) ShowProjectWindow(p);
    if (state.goOn) AddPathToRecentFileList(path);
    state.goOn = 1;
  });
  addUpdate(kCmdImportProject, enabled);
  addCommand(kCmdOpenVip, [] {
    char folder[kPathBytes] = "", name[kPathBytes] = "", path[kPathBytes] = "";
    GetPathById(39, folder, sizeof folder, nullptr, nullptr);
    if (!FileRequester(21272, folder, name, 21264, 0, nullptr, path)) return;
    SetPathById(39, nullptr, folder);
    if (ProjektInfo* p = OpenProjectFile(path, 1, 1, 1, kOpenWarnOutside)) ShowProjectWindow(p);
  });
  addUpdate(kCmdOpenVip, enabled);
  // The platform's new file: a pending request through the template;
  // without one (the File menu's "New") a new virtual project of the
  // default layout gets its window.
  addCommand(plat::ID_FILE_NEW, [] {
    if (PendingNewProjekt || CreatedNewProjekt) {
      newProjectWindow();
      return;
    }
    if (ProjektInfo* vip = CreateDefaultVip(6, 0)) ShowProjectWindow(vip);
  });
  addUpdate(plat::ID_FILE_NEW, enabled);
  // Opening a file through the template only previews it, and print setup
  // has nothing to set up: both stay greyed.
  addCommand(plat::ID_FILE_OPEN, [] {});
  addUpdate(plat::ID_FILE_OPEN, disabled);
  addCommand(kCmdPrintSetup, [] {});
  addUpdate(kCmdPrintSetup, disabled);
  addCommand(kCmdHelp, [] { ShowHtmlHelpTopic(0); });
  addUpdate(kCmdHelp, enabled);
}

// ---------------------------------------------------------------------------
// Hooks of the engine tier.

namespace {

bool hasProjectWindow(ProjektInfo* p) { return DocumentOfProject(p) != nullptr; }

bool isProjectWindowVisible(ProjektInfo* p) {
  const plat::HWND w = windowOf(p);
  return w && plat::IsWindowVisible(w);
}

// The window closes as the user closes it (with its save question); 1 when
// the project is gone.
int closeProjectWindow(ProjektInfo* p) {
  const plat::HWND w = windowOf(p);
  if (!w) return 0;
  plat::SendMessage(w, plat::WM_CLOSE, 0, 0);
  return IsVIPProject(p) || IsProjectLoaded(p) ? 0 : 1;
}

void updateProjectTitle(ProjektInfo* p) {
  if (CCor4Doc* doc = DocumentOfProject(p)) doc->UpdateProjectTitle();
}

void postMainFrameCommand(int command) {
  PostMainFrameMessage(plat::WM_COMMAND, static_cast<plat::WPARAM>(command), 0);
}

ProjektInfo* projectByName(const char* name) {
  if (!name || !SysBase) return nullptr;
  for (ListHead* list : {&SysBase->sb_PLProjekts, &SysBase->sb_Projekts})
    for (ListNode* node = ListFirst(list); node; node = ListNext(node)) {
      ProjektInfo* p = reinterpret_cast<ProjektInfo*>(node);
      const char* path = GetProjectFilePath(p, 0);
      if (::strcasecmp(p->pi_Name, name) == 0 || (path && ::strcasecmp(path, name) == 0)) return p;
    }
  return nullptr;
}

int isProjectNameOpen(const char* name) { return projectByName(name) ? 1 : 0; }

int closeProjectByName(const char* name) {
  ProjektInfo* p = projectByName(name);
  if (!p) return 1;
  CloseProject(p, 1);
  return IsVIPProject(p) || IsProjectLoaded(p) ? 0 : 1;
}

void drawPlayCursor(ProjektInfo* p, int64_t, int64_t position, unsigned) {
  if (CCor4View* view = ViewOfProject(p)) view->setPlayCursor(position);
}

int visibleArea(ProjektInfo* p, int64_t* start, int64_t* width) {
  // The view shows the whole project.
  if (!ViewOfProject(p) || p->pi_Length <= 0) return 0;
  if (start) *start = 0;
  if (width) *width = p->pi_Length;
  return 1;
}

void moveVisibleArea(ProjektInfo*, int64_t) {}
int followLocked(ProjektInfo*) { return 0; }

// Files named on the command line open in project windows.
ProjektInfo* openFromCommandLine(const char* path, uint32_t flags) {
  const std::string p = path ? path : "";
  ProjektInfo* project = endsWithNoCase(p, ".vip") ? OpenProjectFile(path, 0, 1, 1, flags)
                                                   : OpenFileByType(path, flags);
  if (project) ShowProjectWindow(project);
  return project;
}

}  // namespace

namespace {
// The nudge rule of the key routing asks for the selected objects whose
// source is no MIDI project.
int countAudioObjectsSelected(ProjektInfo* project) {
  return CountSelectedObjects(project, kCountNoMidi);
}
}  // namespace

void InstallProjectWindowHooks() {
  commandLineServices().openFileByType = &openFromCommandLine;
  SampleStoreHooks& store = sampleStoreHooks();
  store.hasProjectWindow = &hasProjectWindow;
  store.isProjectWindowVisible = &isProjectWindowVisible;
  store.closeProjectWindow = &closeProjectWindow;
  ProjectOpenSaveHooks& project = projectOpenSaveHooks();
  project.addToRecentFileList = &AddPathToRecentFileList;
  project.postMainFrameCommand = &postMainFrameCommand;
  project.updateProjectTitle = &updateProjectTitle;
  PlaybackServices& playback = playbackServices();
  playback.isProjectNameOpen = &isProjectNameOpen;
  playback.closeProjectByName = &closeProjectByName;
  FollowServices& follow = followServices();
  follow.drawPlayCursor = &drawPlayCursor;
  follow.visibleArea = &visibleArea;
  follow.moveVisibleArea = &moveVisibleArea;
  follow.followLocked = &followLocked;
  // A loaded file that cannot go into its virtual project opens in a window
  // of its own.
  vipPlacementHooks().showProjectWindow = &ShowProjectWindow;
  KeyRoutingServices& keys = keyRoutingServices();
  keys.invalidateSelectionCountCache = &InvalidateSelectionCountCache;
  keys.countSelectedObjects = &countAudioObjectsSelected;
}

bool ProjectWindowHooksInstalled() {
  return sampleStoreHooks().hasProjectWindow == &hasProjectWindow &&
         sampleStoreHooks().closeProjectWindow == &closeProjectWindow &&
         projectOpenSaveHooks().addToRecentFileList == &AddPathToRecentFileList &&
         projectOpenSaveHooks().updateProjectTitle == &updateProjectTitle &&
         playbackServices().closeProjectByName == &closeProjectByName &&
         followServices().drawPlayCursor == &drawPlayCursor &&
         keyRoutingServices().invalidateSelectionCountCache == &InvalidateSelectionCountCache;
}
