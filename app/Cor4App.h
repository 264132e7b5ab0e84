// The application object: brings the whole program up in a fixed order
// (InitInstance) and takes it down again (ExitInstance), over the window
// layer's application. The message loop's steps are app/MessageLoop.h; the
// engine-tier hooks and the settings, devices and MIDI start are
// app/Startup.h, which InitInstance runs at its place in the order.
//
// Services other subsystems provide and that have not landed stand in the
// start-up table (StartupServices); an unset entry is skipped with a log
// line naming its owner, so a step never claims work it did not do.
//
// One instance, made and run on the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/ui/wnd/WinDefs.h"

class QtShellHook;
class QtUiHook;
class CCorMultiDocTemplate;
class CCor4AppCommands;
struct ProjektInfo;
namespace plat {
class Application;
}

// timeGetTime at step 5; the settings' time since start is measured from it.
extern uint32_t StartupTickCount;
// Set by start-up steps when the program must end; checked at step 23.
extern int StartupQuitRequest;

// Settles where the main settings file lives: the configured file when it
// can be written (probed by appending "[Test]" and cutting it off again, or
// by creating it), else the same name in the application data settings
// folder. Returns the path now in force.
std::filesystem::path LocateMainSettingsFile();
// The configuration folder for the application's own files
// ($XDG_CONFIG_HOME/Orvanta/<title>/), created; false when it cannot be.
bool GetAppDataSettingsFolder(std::filesystem::path* out);

// The working-set request of "Setup"/"WorkingSetSize" (megabytes, 1 meaning
// 128): apply is false for 0 or less.
struct WorkingSetRequest {
  bool apply = false;
  uint64_t minBytes = 0;
  uint64_t maxBytes = 0;
};
WorkingSetRequest WorkingSetRequestFor(int megabytes, uint64_t totalVirtualBytes);
// Applies the setting; its log line goes to the crash log once per
// installation ("Setup"/"WorkingSetSizeLog" turned to 0).
void ApplyWorkingSetSize();
// Touches the program's drive once (its free space; the result is unused).
void ProbeProgramDrive();

// What a start-up step needs of subsystems that are still to land. Each
// entry names what it stands for; unset entries are skipped.
struct StartupServices {
  // The main frame (step 18); a null answer ends the start-up. Unset: the
  // shell's frame window stands in.
  plat::HWND (*createMainFrame)() = nullptr;
  int (*checkCdKitDllPlacement)() = nullptr;  // 0 ends start-up
  void (*initMultimediaTimerCaps)() = nullptr;
  void (*checkProcessorSetup)() = nullptr;
  void (*loadWorkspaces)() = nullptr;
  void (*loadDockingLayout)() = nullptr;
  void (*initTimeDisplayCaptions)() = nullptr;
  void (*initMixerWindowClasses)() = nullptr;
  void (*loadAcceleratorSets)() = nullptr;
  void (*loadMenuConfiguration)() = nullptr;
  void (*initInternetSession)() = nullptr;
  void (*registerControlPanelMessages)() = nullptr;
  void (*openReWire)() = nullptr;
  // The session file STARTUP.COR: window mode (1) or project mode (0);
  // 1 when it exists and was read.
  int (*readSessionFile)(const char* path, int projectMode) = nullptr;
  void (*reopenVisuWindows)() = nullptr;
  int (*initMasterEffectChain)() = nullptr;  // 0 ends start-up
  void (*freeMasterEffectChain)() = nullptr;
  void (*preloadProjectTemplate)() = nullptr;
  void (*checkFileCacheSetting)() = nullptr;
  void (*openAutoRiffmoot)(ProjektInfo* vip) = nullptr;
  void (*loadEditorCursors)() = nullptr;
  void (*closeSyncDevices)() = nullptr;
  void (*freeMixerResources)() = nullptr;
  void (*freeEffectResources)() = nullptr;
  void (*deleteTemporaryFiles)() = nullptr;
  // A remote control window has announced itself.
  int (*remoteControlAnnounced)() = nullptr;
};
StartupServices& startupServices();

// The entries of the start-up table, with the subsystem each waits for,
// and whether it is set now (diagnostics and the start-up test).
struct StartupTableRow {
  const char* entry;
  const char* owner;
  bool set;
};
std::vector<StartupTableRow> StartupTable();

class CCor4App {
 public:
  // The arguments are read here, before the toolkit's parser takes its own.
  CCor4App(int argc, const char* const* argv);
  ~CCor4App();
  CCor4App(const CCor4App&) = delete;
  CCor4App& operator=(const CCor4App&) = delete;

  // The window layer's answers (main: the Qt hooks); null leaves them unset.
  void setShellHooks(QtShellHook* shell, QtUiHook* ui) {
    shell_ = shell;
    ui_ = ui;
  }
  // The program path the desktop entry and the key store name (default:
  // the running executable).
  void setProgramPath(std::filesystem::path path) { programPath_ = std::move(path); }

  // True when the program is to run; false when it is to end (ExitInstance
  // runs either way).
  bool InitInstance();
  // The exit code.
  int ExitInstance();

  // The work of "/register": the document template and its two project
  // types registered with the desktop.
  bool RegisterDocumentTypes();

  const CommandLine& commandLine() const { return commandLine_; }
  const CommandLineResult& commandLineResult() const { return commandLineResult_; }
  bool registrationRun() const { return registrationRun_; }
  // True when a registration run could not do what it was asked.
  bool registrationFailed() const { return registrationFailed_; }
  bool showSplash() const { return showSplash_; }
  bool settingsLoaded() const { return saveSettingsAtExit_; }
  plat::HWND mainFrame() const { return frame_; }
  const std::filesystem::path& programPath() const { return programPath_; }
  // The application's commands and project windows (made at step 17).
  CCor4AppCommands* commands() const { return commands_.get(); }
  // Command 57648: the project made from the pending request (null: none).
  ProjektInfo* OnNewProjekt();
  // A path into the recent-file list, a side file under the file it
  // stands for.
  void AddToRecentFileList(const char* path);
  // Help on a topic (data; 0: the index). The command word is not used.
  void WinHelp(uintptr_t data, unsigned command);
  // Steps that ran (their numbers), for the start-up test.
  const std::vector<int>& stepsRun() const { return steps_; }

 private:
  bool registerShellTypes();
  void step(int n) { steps_.push_back(n); }

  CommandLine commandLine_;
  CommandLineResult commandLineResult_;
  QtShellHook* shell_ = nullptr;
  QtUiHook* ui_ = nullptr;
  std::filesystem::path programPath_;
  std::unique_ptr<CCorMultiDocTemplate> template_;
  std::unique_ptr<CCor4AppCommands> commands_;
  plat::HWND frame_ = nullptr;
  bool ownFrame_ = false;
  bool registrationRun_ = false;
  bool registrationFailed_ = false;
  bool showSplash_ = true;
  bool saveSettingsAtExit_ = false;
  bool started_ = false;
  uint32_t savedUiEffects_ = 0;
  std::vector<int> steps_;
};

// The application object while it exists (null otherwise).
CCor4App* TheApp();
