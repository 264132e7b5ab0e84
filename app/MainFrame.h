// CMainFrame: the program's one top-level window, an MDI frame of the frame
// kit (resource 179) holding the project windows, the status bar and the
// bars, with the shared images, brushes, palette and velocity colour maps
// that other windows draw with; and the small functions through which the
// rest of the program reaches it.
//
// Creation runs in a fixed order; a required step that fails makes creation
// fail, which ends the start-up. The kit makes the MDI client right after
// the frame's own WM_CREATE, so the steps from the framework's creation on
// run when loadFrame has made both.
//
// Closing (WM_CLOSE, also SIGINT and SIGTERM) stops playback, writes the
// toolbar layout, closes the projects (each asks to save), writes the
// placement "Main", and destroys the frame only when no project is left.
//
// Main thread only, except PostMainFrameMessage.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ToolbarSet.h"
#include "controls/DockingWindow.h"
#include "platform/ui/frame/MdiWindows.h"
#include "platform/ui/frame/StatusBar.h"
#include "platform/ui/gdi/Icon.h"
#include "platform/ui/gdi/Palette.h"

class CDIB;
class CDIBPal;
struct ProjektInfo;

// Shell state bits: 2 the main frame is closing (posting drops messages).
constexpr uint32_t kShellStateClosing = 2;
extern std::atomic<uint32_t> ShellState;
// Shell mode bits: 0x1000000 a posted message box shows; 0x400000 the frame
// closed for good.
constexpr uint32_t kShellModeMessageBox = 0x1000000, kShellModeClosed = 0x400000;
extern std::atomic<uint32_t> ShellMode;

// The shared control-colour brushes (null until the frame makes them).
extern plat::HBRUSH FaceBrush, PanelBrush, WindowBrush, GreyBrush;
constexpr plat::ColorRef kFaceColour = 0xC0C0C0, kPanelColour = 0x00867467, kGreyColour = 0x7C7C7C;
// The shared palette (BuildSharedPalette).
plat::Palette& SharedPalette();
void BuildSharedPalette();
// Entries first .. first + 15 from one colour towards another.
void FillPaletteRamp(plat::PaletteEntry* entries, int first, plat::ColorRef from,
                     plat::ColorRef to);

// 129 colours, index = MIDI velocity 0 to 128.
using VelocityColorMap = std::array<plat::ColorRef, 129>;
// From a 24-bit image at least 128 wide (entries 0..127 its first pixels,
// 128 left as it was), else computed: blue 255 - v, red 2v mod 256.
void ReadVelocityColorMap(VelocityColorMap& map, CDIB* image);

// The frame's messages from other threads.
constexpr plat::UINT WM_MAINFRAME_STATUSTEXT = plat::WM_USER + 120;  // 1144
constexpr plat::UINT WM_MAINFRAME_MESSAGEBOX = plat::WM_USER + 121;  // 1145
constexpr plat::UINT WM_MAINFRAME_PROGRESS = plat::WM_USER + 124;    // 1148
constexpr plat::UINT kHeartbeatTimer = 5173, kHeartbeatMs = 30;
constexpr plat::UINT kNewsFeedTimer = 35177, kNewsFeedDelayMs = 300000;
constexpr plat::UINT kMainFrameResource = 179;
constexpr plat::UINT kStatusIndicator = 21357;
constexpr int kStatusPaneExtra = 50;
// The bitmaps of the resource module, the required images in loading order
// (the last three come after the velocity maps), the optional images and
// the icons.
constexpr std::array<plat::UINT, 4> kFrameBitmaps = {227, 228, 229, 356};
constexpr std::array<plat::UINT, 2> kFrameLateBitmaps = {237, 254};
constexpr std::array<plat::UINT, 18> kRequiredImages = {
    334, 295, 335, 296, 343, 342, 299, 337, 336, 338, 341, 344, 345, 339, 346, 347, 348, 360};
constexpr std::array<plat::UINT, 3> kLateRequiredImages = {380, 349, 350};
constexpr std::array<plat::UINT, 5> kOptionalImages = {478, 485, 486, 571, 648};
constexpr std::array<plat::UINT, 8> kFrameIcons = {474, 642, 721, 718, 719, 720, 722, 764};

// The status bar: the kit's bar, painted and erased as the kit does; its
// frame painting draws only the bar's borders.
class CCorStatusBar : public plat::StatusBar {};

// What closing needs of the engine and the project lists; tests replace it.
struct MainFrameServices {
  bool (*playbackRunning)() = nullptr;
  void (*stopPlayback)(unsigned flags) = nullptr;
  // True when no project is left.
  bool (*closeAllProjects)(int keepClipboard) = nullptr;
  // The usage statistics at the end of a run.
  void (*writeUsageStatistics)() = nullptr;
  // The windows that store their state while the frame closes; unset ones
  // are skipped. The docking windows' layout (DockingManager::SaveLayout).
  void (*saveDockingLayout)() = nullptr;
  void (*rememberTransportConsolePlacement)(int) = nullptr;
  // The visualisation windows of the main (1) or second engine.
  void (*storeVisuWindowSettings)(int mainEngine) = nullptr;
  // Writes "ManagerConfig"/"Count" and closes the open manager windows.
  void (*saveAndCloseManagerWindows)() = nullptr;
  // When the frame's window is gone: the low-latency driver closes (its
  // memory stays for the program's exit).
  void (*releaseEngine)() =
      nullptr;  // A project's display flags word, kept with its window (bit 2: repaint
  // its tracks at the next RepaintMarkedProjects); null without one.
  uint32_t* (*projectDisplayFlags)(ProjektInfo* project) = nullptr;
  // Files dropped on the frame (the point in the frame's client
  // coordinates); unset: a drop does nothing.
  void (*dropFiles)(const std::vector<std::string>& paths, plat::Point point) = nullptr;
  // The tool-window commands (app/FrameToolCommands): added to the frame's
  // map when it is made; the command filter in front of the frame's
  // routing (true: swallowed); the menu notifications before the
  // framework's handling (true: answered with *result). Unset: none.
  void (*addToolCommands)(CMainFrame* frame) = nullptr;
  bool (*filterCommand)(plat::UINT id, int code, plat::CommandUi* ui) = nullptr;
  // After the frame's layout, with the MDI client's window rectangle from
  // before it.
  void (*afterLayout)(CMainFrame* frame, const plat::Rect& clientBefore) = nullptr;
  bool (*toolMessage)(CMainFrame* frame, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam,
                      plat::LRESULT* result) = nullptr;
};
MainFrameServices& mainFrameServices();

class CMainFrame : public plat::MdiFrameWindow {
 public:
  CMainFrame();
  ~CMainFrame() override;

  // Makes the window (resource 179) and runs the creation steps; false when
  // a required step failed (the window is gone again).
  bool loadFrame(plat::UINT resourceId = kMainFrameResource,
                 plat::DWORD style = plat::WS_OVERLAPPEDWINDOW | plat::FWS_ADDTOTITLE,
                 plat::HWND parent = nullptr, const plat::Rect* rect = nullptr) override;

  ToolbarSet& toolbarSet() { return toolbars_; }
  // Null without bit 8 of "Flags2" (no bars then).
  plat::StatusBar* statusBar() { return statusMade_ ? &status_ : nullptr; }
  CWorkSpaceToolBar& workspaceToolBar() { return workspaceBar_; }
  CInternetDialogToolBar& buttonBar(int index) { return index == 0 ? buttonBar1_ : buttonBar2_; }
  bool barsMade() const { return barsMade_; }

  void LoadToolbarLayout(int workspace, const char* section, unsigned flags);
  void SaveToolbarLayout(int workspace, const char* section, unsigned flags);
  int toolbarWorkspace() const { return toolbarWorkspace_; }
  void setToolbarWorkspace(int id) { toolbarWorkspace_ = id; }

  // The shared image of a resource id (null when not loaded or optional and
  // missing).
  CDIB* image(plat::UINT id) const;
  plat::HBITMAP bitmap(plat::UINT id) const;
  plat::HICON icon(plat::UINT id) const;
  const VelocityColorMap& vipVelocityMap() const { return vipMap_; }
  const VelocityColorMap& selectionVelocityMap() const { return selMap_; }
  // The slots LoadDibFile fills when its caller gives none.
  std::unique_ptr<CDIB>& defaultImage() { return defaultImage_; }
  std::unique_ptr<CDIBPal>& defaultPalette() { return defaultPalette_; }

  // Records of the three status panes.
  struct StatusPaneRecord {
    uint32_t kind = 0;
    int64_t time = 0;
    uint8_t held = 0;
    char text[512] = {};
  };
  std::array<StatusPaneRecord, 3> statusPanes;

  // The docking layout and the bars that hold tool windows.
  DockingManager& dockingManager() { return m_DockingManager; }
  DockingWindowList& dockingWindows() { return m_DockingWindows; }
  // Wraps a tool window (a visualisation window, a manager window, the
  // transport console) into a docking bar with that control id and window
  // key, at its remembered place; cx and cy both above 0 make a bar of that
  // fixed client size. Bars that were hidden go first. Null when the bar
  // cannot be made (the tool window stays a child window then).
  CResizableDockingWindow* DockToolWindow(plat::HWND tool, plat::UINT controlId, int unused,
                                          int key, int cx, int cy);

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  // The kit's layout unless the frame is minimised, then the services'
  // after-layout step (minimised project windows keep to the MDI client's
  // lower edge).
  void recalcLayout(bool notify = true) override;
  // The command filter, then the frame kit's routing.
  bool onCmdMsg(plat::UINT id, int code, plat::CommandUi* ui) override;
  // WM_TIMER: the heartbeat (5173) and the news feed's start (35177)
  // (app/Heartbeat.cpp).
  void OnTimer(plat::UINT id);

 protected:
  void onClose() override;
  void onDropFiles(const std::vector<std::string>& paths, plat::Point point) override;
  // Steps 5 to 22 of creation: 0, or -1 when a required step failed.
  int OnCreate();

 private:
  bool createBars();
  bool loadImages(const plat::UINT* ids, size_t count, bool required);
  bool loadBitmaps(const plat::UINT* ids, size_t count);

  // In the order the frame owns them.
  std::map<plat::UINT, std::unique_ptr<plat::Bitmap>> bitmaps_;
  std::map<plat::UINT, std::unique_ptr<CDIB>> images_;
  VelocityColorMap vipMap_{}, selMap_{};
  std::unique_ptr<CDIB> vipMapImage_, selMapImage_;
  std::unique_ptr<CDIB> defaultImage_;
  std::unique_ptr<CDIBPal> defaultPalette_;
  plat::HPEN blackPen_ = nullptr;
  std::map<plat::UINT, plat::HICON> icons_;
  CCorStatusBar status_;
  bool statusMade_ = false;
  CWorkSpaceToolBar workspaceBar_;
  int toolbarWorkspace_ = -1;
  CInternetDialogToolBar buttonBar1_, buttonBar2_;
  ToolbarSet toolbars_;
  bool barsMade_ = false;
  bool toolCommandsAdded_ = false;
  DockingManager m_DockingManager;
  DockingWindowList m_DockingWindows;
};

// Points the docking windows' services at the main frame (its docking
// manager, its list of bars, DockToolWindow); done when the frame is made.
void InstallMainFrameDockingServices();

// The text message 1145 (lParam 0) shows in a box over the frame; any
// thread sets it, the frame empties it after the box.
void SetPendingMainFrameMessage(const std::string& text);
std::string PendingMainFrameMessage();

// With a language catalogue loaded, the English menu bar of the resources
// (texts/en.menu) replaces the German one; false when nothing was loaded.
bool LoadLanguageMenu();

// The access helpers; all do nothing without a frame.
CMainFrame* GetMainFrame();
plat::HWND GetMainFrameHwnd();
plat::HWND GetMainFrameMDIClient();
// Any thread. Posts unless the frame is missing (0) or closing (non-zero,
// as if posted).
plat::LRESULT PostMainFrameMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);
void SendMainFrameMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);
ToolbarSet* GetToolbarSet(CMainFrame* frame);
ProjektInfo* MainFrameGetMixerProject();
void LockMainFrameUpdate(CMainFrame* frame);
void UnlockWindowUpdate();
// Every virtual, then every wave project whose display flags have bit 2
// gets its tracks repainted and the bit cleared.
constexpr uint32_t kDisplayRepaintTracks = 2;
void RepaintMarkedProjects();
// Centres the window on the desktop (integer halves; size and z-order kept).
void CenterWindowOnDesktop(plat::HWND window);
// Reads an image file into the slot (the frame's default slots when image is
// null); with inBitmapsFolder the path is taken in the skin folder (a leading
// "bitmaps\" removed). 1 on success, 0 when the file does not open or read.
int LoadDibFile(CMainFrame* frame, const char* path, std::unique_ptr<CDIB>* image,
                std::unique_ptr<CDIBPal>* palette, bool inBitmapsFolder);
// A program bitmap resource as a new image, or null.
std::unique_ptr<CDIB> LoadDibResource(CMainFrame* frame, plat::UINT id);
// Docks bar on the neighbour's side, just right of (below) it.
void DockControlBarNextTo(CMainFrame* frame, plat::ControlBar* bar, plat::ControlBar* neighbour);
