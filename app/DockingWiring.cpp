#include "app/DockingWiring.h"

#include "DSP/ui/VisuWindow.h"
#include "app/Cor4App.h"
#include "app/MainFrame.h"
#include "app/MessageLoop.h"
#include "controls/DockingWindow.h"
#include "core/Settings.h"
#include "manager/CManager.h"
#include "transport/TransportConsole.h"

void LoadDockingLayoutAtStartup() {
  LoadDockingOptions();
  if (DockingManager* m = MainDockingManager()) {
    m->CloseDockingWindows(-1);
    m->LoadLayout();
  }
}

void ReopenDockedToolWindowsAtStartup() {
  DockingManager* m = MainDockingManager();
  if (!m) return;
  const DockingServices& s = dockingServices();
  if (m->PrepareVisuSlots() && s.reopenVisuWindows) s.reopenVisuWindows(1, 0, 2);
  if ((static_cast<uint32_t>(MainSettings.Flags) & 0x100000u) && s.isTransportConsoleOpen &&
      !s.isTransportConsoleOpen() && s.toggleTransportConsole)
    s.toggleTransportConsole();
  if (DockingOptions.bManager) m->ReopenManagerWindows();
}

void SwitchWorkspace(int id, bool rebuild) {
  if (id == ActiveWorkspaceId()) return;
  DockingManager* m = MainDockingManager();
  if (m) {
    m->SaveLayout();
    m->CloseDockingWindows(-1);
  }
  SetActiveWorkspaceId(id);
  if (m && rebuild) {
    m->LoadLayout();
    m->ReopenDockedWindows(-1);
  }
}

void InstallDockingWiring() {
  InstallMainFrameDockingServices();
  DockingServices& s = dockingServices();
  s.setFastIdleMode = [](int on) { FastIdleMode = on; };
  InstallManagerWindowHooks();
  InstallTransportConsoleHooks();
  InstallVisuWindowHooks();
  StartupServices& start = startupServices();
  start.loadDockingLayout = &LoadDockingLayoutAtStartup;
  start.reopenVisuWindows = &ReopenDockedToolWindowsAtStartup;
  MainFrameServices& frame = mainFrameServices();
  frame.saveDockingLayout = [] {
    if (DockingManager* m = MainDockingManager()) m->SaveLayout();
  };
  frame.saveAndCloseManagerWindows = &SaveAndCloseManagerWindows;
}
