// The project window frame (CCorMDIChildWnd) and the main frame's MDI
// client (CMDIClientWnd), with the small services of other subsystems they
// call that are kept here until those subsystems land:
// - the close veto of the sample-rate conversion and time-stretch dialog
//   (unset: no veto);
// - the skin sets listed into a menu and chosen by number (FillSkinSetCombo);
// - the toolbar command filter (takes no command yet);
// - the menu help's remembered menu (MenuHelpHook).
//
// A project window refuses SC_CLOSE while the veto answers non-zero, lists
// the skin sets in its system menu when it opens (our own system menu, so
// the list stays there), and marks itself initialised on message 1146.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/frame/MdiWindows.h"

struct ProjektInfo;

// Posted to a new project window once the new-project command is done.
constexpr plat::UINT WM_PROJECT_WINDOW_READY = 1146;
// System menu commands of the skin sets: set number = command - first.
constexpr plat::UINT kSkinSetCommandFirst = 34600, kSkinSetCommandLast = 36399;
// The kind of the system menu that is open (8: the skin menu); 0 none.
constexpr int kSkinMenuKind = 8;
extern int OpenSystemMenuKind;
// timeGetTime of the last menu selection in the MDI client.
extern uint32_t LastMenuSelectTime;

// The time-stretch dialog's close veto (non-zero refuses); null: none.
extern int (*StretchDialogVetoesClose)();

// Skin sets of a kind: the folders of the bitmaps folder (path id 118)
// holding a "surface.ini", sorted by name. With apply 0 and a menu, appends
// one item per set (ids from kSkinSetCommandFirst) and returns the count;
// with apply set, chooses set `index` of `kind` and returns 1 (0 when there
// is no such set). The dialog form (a combo box) is the skin dialog's.
int FillSkinSetCombo(plat::HWND dialog, int index, int kind, int apply, plat::HMENU menu);
std::vector<std::string> SkinSetNames(int kind);
// The chosen set of a kind (-1: none chosen in this run).
int ChosenSkinSet(int kind);
// Tests: another folder to list (empty: path id 118).
void SetSkinSetFolder(const std::filesystem::path& folder);

// The toolbar command filter: true when a bar takes the command.
bool ToolbarCommandFilter(plat::UINT command);
// The menu whose items the menu help explains next.
void MenuHelpHook(plat::HMENU menu);
plat::HMENU MenuHelpMenu();

class CCorMDIChildWnd : public plat::MdiChildWindow {
 public:
  CCorMDIChildWnd();
  ~CCorMDIChildWnd() override;

  // 1 once message 1146 arrived.
  int initialised() const { return initialised_; }
  // Puts the system-command handling in front of the MDI child's own
  // (called by the template right after the child is made).
  void InstallSystemCommandFilter();

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

  // The project shown (set with the document's frame pointer).
  void setProject(ProjektInfo* project) { project_ = project; }
  ProjektInfo* project() const { return project_; }

 private:
  class SystemCommands;
  plat::LRESULT onSystemCommand(plat::WPARAM wParam, plat::LPARAM lParam, bool* handled);
  std::unique_ptr<SystemCommands> systemCommands_;
  ProjektInfo* project_ = nullptr;
  int initialised_ = 0;
  int flag_ = 1;
};

// True for a project window frame that still exists (a project's frame
// pointer is checked before it is followed).
bool IsLiveProjectFrame(const void* frame);

class CMDIClientWnd : public plat::WindowBehavior {
 public:
  // Attaches to the frame's MDI client; false when it cannot.
  bool SubclassWindow(plat::HWND client);
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
};
