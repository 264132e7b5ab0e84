// CResizableDockingWindow: the bar that holds one tool window (a
// visualisation window, a manager window or the transport console) at an
// edge of the main frame, floating in a mini frame of its own, or hidden.
// It is the frame kit's sizing bar (plat::SizingControlBar) with the
// program's own non-client geometry, fixed-size bars, the corner sizing of
// a floating bar, the fast idle mode while an edge is dragged, the close
// paths that close the tool window and the context menu that switches
// docking off.
//
// The tool window is the bar's first child window (DockToolWindow
// re-parents it); the bar does not own it as an object.
//
// DockingOptions say for each kind of tool window whether it is docked;
// they live in the layout section of the tool-bar settings file
// ("EnableDockingManager", "EnableDockingTransport", "EnableDockingVisu").
//
// What the bars need of the main frame and of the tool windows' subsystems
// stands in DockingServices; the program installs it at start-up (the main
// frame, the manager windows, the transport console, the visualisation).
// An unset entry answers "no such window".
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "controls/DockingManager.h"
#include "platform/ui/frame/FrameWindow.h"
#include "platform/ui/frame/SizingControlBar.h"

class CResizableDockingWindow;
using DockingWindowList = std::vector<std::unique_ptr<CResizableDockingWindow>>;

// The docking commands (menu "POPUP_DISABLE_DOCKING").
constexpr plat::UINT ID_DISABLE_MANAGER_DOCKING = 42596, ID_DISABLE_VISU_DOCKING = 42597,
                     ID_DISABLE_TRANSPORT_DOCKING = 42598, ID_ENABLE_MANAGER_DOCKING = 42599,
                     ID_ENABLE_VISU_DOCKING = 42600, ID_ENABLE_TRANSPORT_DOCKING = 42601;

struct DockingServices {
  // The main frame and what it keeps for docking.
  plat::FrameWindow* (*mainFrame)() = nullptr;
  DockingManager* (*dockingManager)() = nullptr;
  DockingWindowList* (*dockingWindows)() = nullptr;
  // CMainFrame::DockToolWindow (the third argument is not used).
  CResizableDockingWindow* (*dockToolWindow)(plat::HWND tool, plat::UINT controlId, int unused,
                                             int key, int cx, int cy) = nullptr;
  int (*activeWorkspaceId)() = nullptr;
  // The application's fast idle mode (idle every 50 ms instead of 500).
  void (*setFastIdleMode)(int on) = nullptr;
  // Manager windows: the open ones, the number (and selected page) of the
  // one a window is (-1: none), the caption, opening count new ones.
  std::vector<plat::HWND> (*managerWindows)() = nullptr;
  int (*managerNumber)(plat::HWND window, int* page) = nullptr;
  void (*updateManagerCaption)(plat::HWND window) = nullptr;
  void (*openManagerWindows)(int count) = nullptr;
  // The transport console.
  bool (*isTransportConsoleOpen)() = nullptr;
  void (*toggleTransportConsole)() = nullptr;
  plat::HWND (*transportConsole)() = nullptr;
  // Visualisation windows of the first engine: wrap them all, reopen them,
  // and the number and settings of the window a bar's child is (null: not
  // a visualisation window).
  int (*dockVisuWindows)() = nullptr;
  int (*reopenVisuWindows)(int firstEngine, int createDefault, int mode) = nullptr;
  VisuWindowSettings* (*visuWindowOf)(plat::HWND window, int* number) = nullptr;
  // The first visualisation engine's ten slots.
  VisuWindowSettings* (*visuEngineSlots)() = nullptr;
};
DockingServices& dockingServices();

// The frame, its docking manager and its list, or null.
plat::FrameWindow* DockingMainFrame();
DockingManager* MainDockingManager();
DockingWindowList* MainDockingWindows();

class CResizableDockingWindow : public plat::SizingControlBar {
 public:
  CResizableDockingWindow();
  ~CResizableDockingWindow() override;
  // The bar a window is, or null: how other windows ask whether their
  // parent is a docking bar (the run-time class test).
  static CResizableDockingWindow* FromHandle(plat::HWND hwnd);
  // Replaces the background brush of the bar's window; the bar owns the
  // brush (and deletes the one it was given before).
  void SetBackgroundBrush(plat::HBRUSH brush);

  int m_bFixedSize = 0;  // BOOL
  plat::Size m_sizeFixed{0, 0};
  plat::UINT m_nLastDockBarID = 0;
  int m_nWindowKey = -1;

  int Create(const char* title, plat::FrameWindow* parent, plat::UINT controlId, int key,
             plat::DWORD style);
  int SetFixedClientSize(int on, int cx, int cy);
  void SetMinimumSizes(int horzCx, int horzCy, int vertCx, int vertCy, int floatCx, int floatCy);
  void SetBarSizes(int horzCx, int horzCy, int vertCx, int vertCy, int floatCx, int floatCy);
  void GetBarSizes(plat::Size* horz, plat::Size* vert, plat::Size* floating) const;
  plat::UINT controlId() const { return barId(); }

  void calcClientArea(plat::Rect& rc, plat::UINT dockBarId) override;
  plat::Size calcDynamicLayout(int length, plat::DWORD mode) override;
  void onUpdateCmdUi(plat::FrameWindow* target, bool disableIfNoHandler) override;
  void beginEdgeTracking(int hitTest, plat::Point screen) override;
  void endEdgeTracking(bool accept) override;

  void OnSize(plat::UINT type, int cx, int cy);
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 protected:
  void onClose();
  void onRButtonDown(plat::UINT flags, plat::Point client);
  bool paintsChild() const;

 private:
  plat::HBRUSH ownBrush_ = nullptr;
};

int CloseDockedToolWindow(CResizableDockingWindow* bar, plat::HWND child);

struct DockingOptionsRecord {
  int bManager = 1;
  int bTransport = 0;
  int bVisu = 1;
};
extern DockingOptionsRecord DockingOptions;

void LoadDockingOptions();
void SaveDockingOptions();
void SetManagerDocking(int on);
void SetTransportDocking(int on);
void SetVisuDocking(int on);

// The menu resource of the context menu.
constexpr const char* kDockingPopupMenu = "POPUP_DISABLE_DOCKING";
