// The main frame's bars: the toolbar set (up to ten tool bars, index 0 to
// 9), the workspace toolbar and the button bars that show the buttons of a
// dialog template.
//
// The tool bars carry no buttons yet: their bitmaps and button layouts come
// with the toolbar customisation. Their dock state is kept per workspace in
// section "W<id>" of the toolbar settings file.
//
// Main thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/ui/frame/ToolBar.h"

class CMainFrame;

// A bar of push buttons in one row (a dialog template's buttons); each click
// reaches the frame as WM_COMMAND with the button's id.
class CButtonRowBar : public plat::ControlBar {
 public:
  struct Item {
    plat::UINT id;
    std::string text;
  };
  bool createRow(plat::FrameWindow* frame, plat::UINT id, const std::vector<Item>& items,
                 const std::string& title);
  int buttonCount() const { return static_cast<int>(buttons_.size()); }
  plat::HWND button(int index) const { return buttons_.at(static_cast<size_t>(index)); }

  plat::Size calcFixedLayout(bool stretch, bool horz) override;
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 protected:
  void onDetached() override;

 private:
  std::vector<plat::HWND> buttons_;
  plat::Size size_{0, 0};
};

// The button bars of dialog templates 7586 (id 40509) and 7583 (id 40510).
class CInternetDialogToolBar : public CButtonRowBar {
 public:
  static constexpr plat::UINT kTemplateButtons = 7586, kTemplateOnline = 7583;
  // The buttons of a dialog template (empty for an unknown one).
  static std::vector<Item> templateButtons(plat::UINT dialogTemplate);
  bool create(CMainFrame* frame, plat::UINT id);
};

// The workspace toolbar: the active workspace's name.
class CWorkSpaceToolBar : public CButtonRowBar {
 public:
  static constexpr plat::UINT kBarId = 40508, kTitleText = 40508, kWorkspaceButton = 40520;
  bool create(CMainFrame* frame);
  void setWorkspace(int id);
  static std::string buttonText(int id);
};

class ToolbarSet {
 public:
  static constexpr int kBars = 10;
  // The control ids of bars 0 to 9.
  static constexpr std::array<plat::UINT, kBars> kBarIds = {59392, 19394, 19395, 19396, 19397,
                                                            19398, 19399, 19400, 19401, 19402};
  // Layout flags.
  static constexpr unsigned kDockState = 1, kButtonLayouts = 2, kOnlyWhenChanged = 4;

  // Bitmaps and button layouts (none yet).
  void Init();
  // Makes the ten bars (titles 608, 609, 610 and 612 for bars 0 to 3; bar 2
  // hidden). -1 when a bar cannot be made.
  int CreateBars(CMainFrame* frame);
  plat::ToolBar* GetBar(int index);
  bool sideBySide() const { return sideBySide_; }
  void setSideBySide(bool on) { sideBySide_ = on; }
  // Section "W" + the workspace id (0: the active one) of the toolbar
  // settings file, or the given section; remembers the workspace in the frame.
  void LoadLayout(CMainFrame* frame, int workspace, const char* section, unsigned flags);
  void SaveLayout(CMainFrame* frame, int workspace, const char* section, unsigned flags);
  void setChanged(bool changed) { changed_ = changed; }
  bool changed() const { return changed_; }
  void destroy();

 private:
  std::array<plat::ToolBar, kBars> bars_;
  std::array<bool, kBars> made_{};
  bool sideBySide_ = true;
  bool changed_ = false;
};

// The workspace in force (workspaces are kept by the workspace list; 0 until
// it lands).
int ActiveWorkspaceId();
void SetActiveWorkspaceId(int id);
// "W%d" with the workspace id.
std::string WorkspaceSection(int workspace);
// The toolbar settings file (empty: the main settings file).
std::string ToolbarSettingsFile();
// The menu configuration of a workspace (0: the active one) in `file`
// (null or empty: the main settings file): section "MenuConfig" for
// workspace 0, "MenuConfig%d" for others, with "MenuConfigEntries" and the
// entries (none while the menus are not configurable).
void SaveMenuConfig(const char* file, int workspaceId);
// The workspace list in the toolbar settings file: "WorkspaceSetup"
// ("LastVIPWorkspaceID", "LastWaveWorkspaceID", "ActiveWorkspaceID",
// "Count") and one "Workspace%d" section each ("Name", "WorkspaceID",
// "Flags"). The list holds the active workspace.
void SaveWorkspaceSetup();
