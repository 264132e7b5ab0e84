#include "app/Cor4App.h"
#include "app/DocCommands.h"

#include "app/HeartbeatWiring.h"
#include "app/DockingWiring.h"
#include "app/FrameToolCommands.h"

#include "app/CorStatusBar.h"
#include "app/CoreWindowHooks.h"
#include "app/CrashGuard.h"
#include "core/SyncTrace.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "app/AppCommands.h"
#include "app/DocTemplate.h"
#include "app/MainFrame.h"
#include "app/MessageLoop.h"
#include "app/QtShellHook.h"
#include "app/QtUiHook.h"
#include "app/ShellRegistration.h"
#include "app/ShellSettings.h"
#include "app/SplashWnd.h"
#include "app/WindowPlacement.h"
#include "app/Startup.h"
#include "app/WaitBoxes.h"
#include "core/Settings.h"
#include "core/SettingsFiles.h"
#include "core/SettingsIni.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "app/NoiseReductionWiring.h"
#include "AudioEffects/ui/AutomationMenuWindow.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "formats/WindowsMediaExport.h"
#include "platform/base/KeyStore.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/TextCatalogue.h"
#include "platform/base/Time.h"
#include "platform/ui/wnd/Window.h"
#include "project/ProjectTemplate.h"
#include "transport/ScrubState.h"
#include "transport/ConnectedPrograms.h"
#include "app/FrameCommands.h"

namespace fs = std::filesystem;

uint32_t StartupTickCount = 0;
int StartupQuitRequest = 0;

namespace {

CCor4App* g_app = nullptr;
constexpr uint32_t kFlagEmptyProjectAtStart = 0x2000;
constexpr uint32_t kWmCommand = 0x0111;
constexpr int kCaptionHeight = 19;

uint64_t millisecondsSinceStart() {
  return static_cast<uint32_t>(plat::tickCountMs() - StartupTickCount);
}

// The common controls of the window layer answer as version 6.0 does.
int commonControlsVersion() { return 600; }

QRect workArea() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->availableGeometry();
  return QRect(0, 0, 1920, 1080);
}
int desktopWorkAreaRight() { return workArea().right() + 1; }
int fullScreenClientHeight() { return workArea().height() - kCaptionHeight; }

template <typename F>
void run(F* entry, const char* what) {
  if (entry)
    entry();
  else
    plat::log(plat::LogLevel::Debug, "start-up: %s not available, skipped", what);
}

fs::path runningExecutable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path("corvadyne") : exe;
}

// The language catalogue: German is built in; any other language of the
// user's locale takes the English catalogue of the resources. A missing
// catalogue leaves the built-in texts.
void loadLanguage() {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::string lang;
  for (const char* n : names)
    if (const char* v = std::getenv(n); v && *v) {
      lang = v;
      break;
    }
  if (lang.rfind("de", 0) == 0) return;
  if (auto file = plat::resourcePath("texts/en.texts")) {
    if (!plat::loadLanguageCatalogue(*file))
      plat::log(plat::LogLevel::Warning, "start-up: %s not loaded, German texts stay",
                file->c_str());
  }
}

}  // namespace

StartupServices& startupServices() {
  static StartupServices services;
  return services;
}

std::vector<StartupTableRow> StartupTable() {
  const StartupServices& s = startupServices();
  return {
      {"CMainFrame::LoadFrame", "main frame (set by the program)", s.createMainFrame != nullptr},
      {"CheckCdKitDllPlacement", "CD import, mastering and burning", s.checkCdKitDllPlacement != nullptr},
      {"InitMultimediaTimerCaps", "audio engine: timing thread", s.initMultimediaTimerCaps != nullptr},
      {"CheckProcessorSetup", "options dialogs", s.checkProcessorSetup != nullptr},
      {"LoadWorkspaces", "options dialogs: workspaces", s.loadWorkspaces != nullptr},
      {"DockingManager LoadDockingOptions/LoadLayout", "docking windows", s.loadDockingLayout != nullptr},
      {"InitTimeDisplayCaptions", "transport windows", s.initTimeDisplayCaptions != nullptr},
      {"InitMixerWindowClasses", "mixer windows", s.initMixerWindowClasses != nullptr},
      {"LoadAcceleratorSet", "shortcut editor", s.loadAcceleratorSets != nullptr},
      {"LoadMenuConfiguration", "menu configuration", s.loadMenuConfiguration != nullptr},
      {"InitInternetSession", "online services", s.initInternetSession != nullptr},
      {"RegisterCmMessages/LoadControlPanel", "controller panel", s.registerControlPanelMessages != nullptr},
      {"OpenReWire", "plug-in hosts", s.openReWire != nullptr},
      {"ReadSessionFile", "application shell: session files", s.readSessionFile != nullptr},
      {"ReopenVisuWindows", "visualisation", s.reopenVisuWindows != nullptr},
      {"InitMasterEffectChain/FreeMasterEffectChain", "effect chains", s.initMasterEffectChain != nullptr},
      {"PreloadProjectTemplate", "project templates", s.preloadProjectTemplate != nullptr},
      {"CheckFileCacheSetting", "options dialogs", s.checkFileCacheSetting != nullptr},
      {"OpenAutoRiffmoot", "recording and mixdown", s.openAutoRiffmoot != nullptr},
      {"LoadEditorCursors", "MIDI editors", s.loadEditorCursors != nullptr},
      {"CloseSyncDevices", "transport synchronisation", s.closeSyncDevices != nullptr},
      {"FreeMixerResources", "mixer windows", s.freeMixerResources != nullptr},
      {"FreeCurveClipboards/FreeEffectSampleBuffers", "effect chains", s.freeEffectResources != nullptr},
      {"DeleteTemporaryFiles", "options dialogs", s.deleteTemporaryFiles != nullptr},
      {"remote control window announcement", "transport", s.remoteControlAnnounced != nullptr},
      {"CrashGuardFilter (crash report and dialog)", "crash guard", CrashGuardInstalled()},
  };
}

bool GetAppDataSettingsFolder(fs::path* out) {
  const char* title = LoadTextById(57344, "corvadyne");
  fs::path folder = plat::configFolder() / (title && *title ? title : "corvadyne");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) {
    plat::log(plat::LogLevel::Warning, "settings folder %s cannot be made", folder.c_str());
    return false;
  }
  if (out) *out = folder;
  return true;
}

fs::path LocateMainSettingsFile() {
  const fs::path file = MainSettingsFilePath();
  std::error_code ec;
  bool writable = false;
  if (fs::exists(file, ec)) {
    // Append "[Test]" and cut the file back: the content stays as it was.
    const auto size = fs::file_size(file, ec);
    if (!ec) {
      std::FILE* f = std::fopen(file.c_str(), "ab");
      if (f) {
        const bool wrote = std::fwrite("[Test]", 1, 6, f) == 6 && std::fflush(f) == 0;
        std::fclose(f);
        if (wrote) {
          fs::resize_file(file, size, ec);
          writable = !ec;
        }
      }
    }
  } else {
    std::ofstream created(file, std::ios::binary);
    writable = static_cast<bool>(created);
  }
  if (writable) {
    // The toolbar settings file beside it, created when missing.
    std::string toolbars;
    GetSettingsFilePath(toolbars, 0x210006, 0x1021);
    if (!toolbars.empty() && !fs::exists(toolbars, ec)) {
      fs::create_directories(fs::path(toolbars).parent_path(), ec);
      std::ofstream created(toolbars, std::ios::binary);
      if (!created) plat::log(plat::LogLevel::Warning, "%s cannot be created", toolbars.c_str());
    }
    return file;
  }
  fs::path folder;
  if (!GetAppDataSettingsFolder(&folder)) return file;
  const fs::path moved = folder / (file.stem().string() + ".ini");
  plat::log(plat::LogLevel::Warning, "%s cannot be written; the settings live in %s", file.c_str(),
            moved.c_str());
  SetMainSettingsFilePath(moved);
  return moved;
}

WorkingSetRequest WorkingSetRequestFor(int megabytes, uint64_t totalVirtualBytes) {
  WorkingSetRequest r;
  if (megabytes <= 0) return r;
  if (megabytes == 1) megabytes = 128;
  r.apply = true;
  r.minBytes = static_cast<uint64_t>(megabytes) << 20;
  r.maxBytes = totalVirtualBytes > 0x7FFFFFFFull ? 0xFFFFFFFFull : 0x7FFFFFFFull;
  return r;
}

void ApplyWorkingSetSize() {
  const WorkingSetRequest r =
      WorkingSetRequestFor(GetIniInt("Setup", "WorkingSetSize", 128), 0xFFFFFFFFFFFFull);
  if (!r.apply) return;
  // The system has no settable working set: the call is reported as not
  // done, with no sizes read back.
  if (GetIniInt("Setup", "WorkingSetSizeLog", 1) == 0) return;
  char line[200];
  std::snprintf(line, sizeof line, "SetProcessWorkingSetSize %s  MinSize: %u  MaxSize: %u  %s",
                "failed", 0u, 0u, "GetProcessWorkingSetSize failed");
  shellHook().WriteLogEntry(line, true, nullptr, nullptr);
  WriteIniInt("Setup", "WorkingSetSizeLog", 0);
}

void ProbeProgramDrive() {
  struct statvfs info {};
  if (::statvfs(plat::programFolder().c_str(), &info) != 0)
    plat::log(plat::LogLevel::Debug, "program folder's file system not readable");
}

CCor4App* TheApp() { return g_app; }

CCor4App::CCor4App(int argc, const char* const* argv)
    : commandLine_(argc, argv), programPath_(runningExecutable()) {
  g_app = this;
}

CCor4App::~CCor4App() {
  if (g_app == this) g_app = nullptr;
}

bool CCor4App::registerShellTypes() {
  ShellRegistration registration(programPath_);
  const CCorMultiDocTemplate* docTemplate =
      commands_ ? &commands_->docTemplate() : template_.get();
  registration.RegisterShellFileType(docTemplate, nullptr);
  for (int id : {kHybridProjectDocString, kVirtualProjectDocString}) {
    const std::string text = plat::findText(static_cast<uint32_t>(id)).value_or("");
    registration.RegisterShellFileType(docTemplate, text.c_str());
  }
  return registration.commit();
}

bool CCor4App::RegisterDocumentTypes() {
  if (!template_) template_ = std::make_unique<CCorMultiDocTemplate>(kProjectTemplateResource);
  return registerShellTypes();
}

bool CCor4App::InitInstance() {
  const StartupServices& s = startupServices();
  // 1. Switches.
  step(1);
  if (commandLine_.firstIs("-unregister") || commandLine_.firstIs("/unregister")) return false;
  if (commandLine_.firstIs("-register") || commandLine_.firstIs("/register")) {
    registrationRun_ = true;
    registrationFailed_ = !RegisterDocumentTypes();
  }
  // 2. Where the settings live; a registration run ends here.
  step(2);
  LocateMainSettingsFile();
  if (registrationRun_) return false;
  // 3. Process set-up: numbers are read and written with '.'.
  step(3);
  std::setlocale(LC_NUMERIC, "C");
  ::setenv("KMP_DUPLICATE_LIB_OK", "TRUE", 1);
  settingsHooks().millisecondsSinceStart = &millisecondsSinceStart;
  settingsHooks().commonControlsVersion = &commonControlsVersion;
  settingsHooks().desktopWorkAreaRight = &desktopWorkAreaRight;
  settingsHooks().fullScreenClientHeight = &fullScreenClientHeight;
  // The log line needs the settings file and the shell's log.
  if (shell_) setShellHook(shell_);
  // The crash guard: the crash log opened, the report's fixed lines made,
  // the fault handlers in place before anything else can fault.
  InstallCrashGuard();
  ApplyWorkingSetSize();
  // 4. There is no restart under another account here.
  // 5. The clock of the time since start, the standard flags.
  step(5);
  StartupTickCount = plat::tickCountMs();
  showSplash_ = commandLine_.showSplash();
  EnableSplash(showSplash_);
  // 6. and 7. Timer capabilities, the CD kit.
  step(6);
  run(s.initMultimediaTimerCaps, "InitMultimediaTimerCaps");
  step(7);
  if (s.checkCdKitDllPlacement && s.checkCdKitDllPlacement() == 0) return false;
  // 8. The layer's menus and tooltips have no animations or fades of their
  // own to switch off; the desktop's effects are never touched.
  step(8);
  savedUiEffects_ = 0;
  // 10. The language texts (before the settings, whose defaults use them).
  step(10);
  loadLanguage();
  // 9., 11. and 12. The root record, the devices and MIDI names, the main
  // settings (with the recent files and own colours).
  step(9);
  ProbeProgramDrive();
  ScrubInitDefaults();
  started_ = true;
  StartProgram({shell_, ui_, shell_ ? &ShellSettingsAfterLoad : nullptr});
  step(11);
  step(12);
  saveSettingsAtExit_ = MainSettingsLoaded();
  // 13. to 16.
  step(13);
  if (GetIniValue(154) == 0) run(s.checkProcessorSetup, "CheckProcessorSetup");
  step(16);
  run(s.loadWorkspaces, "LoadWorkspaces");
  // 17. The document template; frames and views share one class name.
  step(17);
  RegisterFrameOrViewClass();
  // The project windows' menus in the language of the texts.
  LoadLanguageMenu();
  commands_ = std::make_unique<CCor4AppCommands>();
  commands_->ReadRecentFilesFromSettings();
  InstallProjectWindowHooks();
  // 18. to 20. The main frame (main's message-only frame until the frame
  // windows land), the docking layout, the shortcut tables.
  step(18);
  // Status texts and progress go to the main frame's pane 0 once it exists.
  InstallMainFrameStatusHooks();
  InstallCoreWindowHooks();
  // The main frame's heartbeat calls what exists of its callees.
  InstallHeartbeat();
  // The processing table's commands run the destructive effect driver.
  InstallDocumentProcessingServices();
  // The docking tool windows and their layout's load, reopen and save.
  InstallDockingWiring();
  // The main frame's tool-window commands, their filter and its menu
  // notifications.
  InstallFrameToolCommands();
  // The project loader stops when the please-wait box's cancel was clicked.
  InstallWaitBoxHooks();
  if (shell_) shell_->setStatusTextHandler(&ShowMainFrameStatusText);
  if (ui_) ui_->setFrameProgress({&BeginFrameProgress, &UpdateFrameProgress, &EndFrameProgress});
  if (s.createMainFrame) {
    // Its creation shows the splash window and builds the frame's bars.
    frame_ = s.createMainFrame();
    if (!frame_) return false;
    ownFrame_ = true;
    if (shell_) shell_->setMainFrame(frame_);
    // Project windows go into its MDI client.
    commands_->AttachMainFrame(GetMainFrame());
  } else {
    frame_ = shell_ ? static_cast<plat::HWND>(shell_->MainFrame()) : nullptr;
  }
  step(19);
  run(s.loadDockingLayout, "DockingManager::LoadLayout");
  run(s.initTimeDisplayCaptions, "InitTimeDisplayCaptions");
  run(s.initMixerWindowClasses, "InitMixerWindowClasses");
  step(20);
  keyRoutingServices().mainFrame = [] {
    // None once the frame has closed.
    const plat::HWND f = TheApp() ? TheApp()->mainFrame() : nullptr;
    return plat::IsWindow(f) ? f : static_cast<plat::HWND>(nullptr);
  };
  run(s.loadAcceleratorSets, "LoadAcceleratorSet");
  run(s.loadMenuConfiguration, "LoadMenuConfiguration");
  // 21. and 22.
  step(21);
  if (GetIniInt("Setup", "NoInternetInit", 0) == 0) run(s.initInternetSession, "InitInternetSession");
  step(22);
  // The peer channel on which the maker's other programs announce
  // themselves; without it they are simply not heard.
  OpenConnectedProgramChannel();
  run(s.registerControlPanelMessages, "RegisterCmMessages");
  if (GetIniValue(57) == 0 && (static_cast<uint32_t>(MainSettings.Flags7) & 0x8))
    run(s.openReWire, "OpenReWire");
  // 23. The session file, window mode.
  step(23);
  const std::string session =
      (fs::path(plat::fromWindowsPath(MainSettings.SessionDirectory)) /
       "STARTUP.COR")
          .string();
  std::error_code ec;
  const bool haveSession = fs::exists(session, ec);
  if (haveSession && s.readSessionFile) {
    s.readSessionFile(session.c_str(), 0);
  } else if (ownFrame_ && frame_) {
    // The placement "Main", maximised at the first start.
    plat::SetWindowText(frame_, LoadTextById(179, "corvadyne"));
    RestoreWindowPlacement(frame_, "Main", kPlaceSize | kPlaceMaximized | kPlaceNoMinimized);
    plat::UpdateWindow(frame_);
  }
  if (StartupQuitRequest) return false;
  // 24. Shell open and the document types; the program's path in the key
  // store.
  step(24);
  registerShellTypes();
  plat::keyStore().setString(plat::RegistryRoot::LocalMachine, "SOFTWARE\\Orvanta\\ProgramPathes",
                             "Tonehall", programPath_.string());
  // 25. and 26.
  step(25);
  run(s.reopenVisuWindows, "ReopenVisuWindows");
  step(26);
  if (s.initMasterEffectChain && s.initMasterEffectChain() == 0) return false;
  // 27. The session file, project mode.
  step(27);
  if (haveSession && s.readSessionFile) s.readSessionFile(session.c_str(), 1);
  // 28.
  step(28);
  run(s.preloadProjectTemplate, "PreloadProjectTemplate");
  CSplashWnd::Hide(CSplashWnd::kStartupReady);
  run(s.checkFileCacheSetting, "CheckFileCacheSetting");
  // 29. The command line.
  step(29);
  commandLineResult_ = HandleCommandLine(commandLine_);
  // 30. An empty project when asked for and nothing else opened.
  step(30);
  const bool remote = s.remoteControlAnnounced && s.remoteControlAnnounced();
  if (!remote && (static_cast<uint32_t>(MainSettings.Flags) & kFlagEmptyProjectAtStart) &&
      commandLineResult_.projectsOpened == 0) {
    if (ProjektInfo* vip = CreateDefaultVip(6, 0)) {
      ShowProjectWindow(vip);
      if (s.openAutoRiffmoot) s.openAutoRiffmoot(vip);
    }
  }
  // 31. The editors' cursors, the title.
  step(31);
  run(s.loadEditorCursors, "LoadEditorCursors");
  if (frame_) plat::SetWindowText(frame_, LoadTextById(179, "corvadyne"));
  // A project window opened from the command line names itself in it.
  if (ownFrame_)
    if (CMainFrame* frame = GetMainFrame()) frame->onUpdateFrameTitle(true);
  InstallNoiseReductionHooks();
  InstallAutomationMenuWindow();
  InstallFrameCommands();
  app::InstallMessageLoop();
  return true;
}

int CCor4App::ExitInstance() {
  const StartupServices& s = startupServices();
  app::UninstallMessageLoop();
  CloseConnectedProgramChannel();
  // The recent files go to the settings' list, which is saved below; the
  // project windows and their documents go while the projects still exist.
  if (commands_) {
    commands_->WriteRecentFilesToSettings();
    commands_.reset();
  }
  // 1. to 4. The driver, the timing and video threads and the master chain
  // go down with StopProgram below; the effects word has nothing to
  // restore.
  if (s.freeMasterEffectChain) s.freeMasterEffectChain();
  // 5. to 7. The settings while every subsystem still answers, the devices
  // and MIDI, the root record; then the shell's colours, recent files and
  // the settings backup.
  if (started_) {
    run(s.closeSyncDevices, "CloseSyncDevices");
    StopProgram();
    if (SysBase == nullptr) {
      run(s.freeMixerResources, "FreeMixerResources");
      run(s.freeEffectResources, "FreeEffectSampleBuffers");
      run(s.deleteTemporaryFiles, "DeleteTemporaryFiles");
    }
    if (shell_) ShellSettingsAtExit();
    started_ = false;
  }
  template_.reset();
  // The Windows Media runtime taken at start-up (InstallFormatsHooks).
  FreeWindowsMediaProxy();
  // What the driver threads traced since the last heartbeat.
  FlushSyncTrace();
  UninstallCrashGuard();
  return 0;
}

ProjektInfo* CCor4App::OnNewProjekt() { return RunNewProjectCommand(); }

void CCor4App::AddToRecentFileList(const char* path) { AddPathToRecentFileList(path); }

void CCor4App::WinHelp(uintptr_t data, unsigned) { ShowHtmlHelpTopic(static_cast<unsigned>(data)); }
