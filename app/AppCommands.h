// The application object's commands and the project windows they make:
// - the new-project command 57648 (OnNewProjekt) turns the pending
//   new-project request (core/NewProjectRequest.h) into a project with or
//   without a window; ShowProjectWindow gives a project that exists a window;
// - the commands of the application's table (about box, option pages, the
//   drive administration, the language switch, the recent files 57616 to
//   57631, the project import 33507, opening a virtual project 32899, the
//   platform's new-file, open-file and print-setup commands);
// - the recent-file list with its side-file names, kept in step with the
//   settings' list that LoadRecentFileList and SaveRecentFileList read and
//   write;
// - the help topics (HTML pages under the program folder's "help", opened
//   with xdg-open) and the CD writing log.
//
// CCor4AppCommands is the application's command target (the last step of
// every frame's route). It is made at start-up with the document template
// and bound to the main frame once the frame exists.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/CorMDIChildWnd.h"
#include "app/DocTemplate.h"
#include "platform/ui/frame/MultiDocTemplate.h"

class CMainFrame;
struct ProjektInfo;

// Commands of the application's table.
constexpr plat::UINT kCmdNewProjekt = 57648, kCmdAbout = 57664, kCmdOpenVip = 32899,
                     kCmdImportProject = 33507, kCmdDriveAdmin = 32975, kCmdLanguage0 = 32987,
                     kCmdLanguage1 = 32988, kCmdMixer = 33271, kCmdRecorderMixer = 42593,
                     kCmdPrintSetup = 57606, kCmdHelp = 57670;
// ModeFlags2 (the program option word) bit 0x2000: an opening asks that its
// recent entry stays although nothing opened.
constexpr uint32_t kModeKeepRecentEntry = 0x2000;

class CCor4AppCommands : public plat::CommandTarget {
 public:
  CCor4AppCommands();
  ~CCor4AppCommands() override;

  // Binds the template to the frame and subclasses its MDI client; null
  // unbinds (the frame goes).
  void AttachMainFrame(CMainFrame* frame);
  CCorMultiDocTemplate& docTemplate() { return *template_; }
  plat::RecentFileList& recentFiles() { return recent_; }
  CMDIClientWnd& mdiClient() { return client_; }

  // Reads the settings' list (core/SettingsFiles.h) into the menu's list
  // and back.
  void ReadRecentFilesFromSettings();
  void WriteRecentFilesToSettings() const;

  bool onCmdMsg(plat::UINT id, int code, plat::CommandUi* ui) override;

 private:
  void addCommands();
  void openRecentEntry(int index);

  std::unique_ptr<CCorMultiDocTemplate> template_;
  plat::RecentFileList recent_;
  CMDIClientWnd client_;
  bool subclassed_ = false;
};

// The commands while they exist (null otherwise).
CCor4AppCommands* TheAppCommands();

// The new-project command (CCor4App::OnNewProjekt): the project it made,
// also left in CreatedNewProjekt (null when none).
ProjektInfo* RunNewProjectCommand();
void ShowProjectWindow(ProjektInfo* project);
// The recent-file list's entry for a path, with a side file entered under
// the file it stands for (".HDP" as ".wav", ...).
std::string RecentFileEntryFor(const std::string& path);
void AddPathToRecentFileList(const char* path);
// What opens a recent entry (default: OpenFileByType, project files as
// projects); tests replace it.
using RecentFileOpener = ProjektInfo* (*)(const char* path, unsigned flags);
void SetRecentFileOpener(RecentFileOpener opener);

// Help: the page of a topic, else the index; 1 when a viewer was started.
int ShowHtmlHelpTopic(unsigned topic);
// The page a topic opens (the index for topics without a page of their own).
std::string HelpPageForTopic(unsigned topic);

// The CD writing log. The path is filled by the CD writing code.
extern char CdWriteLogPath[260];
int OpenCdWriteLog(int file);
int CloseCdWriteLog(int force);
void ReportCdWriteMessage(unsigned type, const char* text);
int CdWriteLogNesting();

// The language resource switch of the frame commands (unset: nothing to
// switch to yet).
extern void (*SwitchLanguageDllHook)(int language);

// The engine tier's project window hooks: the sample store's window
// queries, the project code's recent list, main-frame commands and titles,
// the output units' project-by-name lookups, the play-cursor follow.
void InstallProjectWindowHooks();
bool ProjectWindowHooksInstalled();
