// corvadyne: the multitrack audio and MIDI workstation.
#include "RIRIDLibraries/ririd/Source/AnimationManager.h"
#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQV_LayeredWindow.h"
#include "app/AppCommands.h"
#include "app/Cor4App.h"
#include "app/MainFrame.h"
#include "app/QtShellHook.h"
#include "app/QtUiHook.h"
#include "app/RecordFrameRoute.h"
#include "app/ShellSettings.h"
#include "core/SettingsFiles.h"
#include "core/SettingsIni.h"
#include "dialogs/Workspaces.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/frame/MultiDocTemplate.h"
#include "platform/ui/wnd/Window.h"

namespace {

// What the main frame's creation hands over from the stand-in window.
struct MainFrameHandOver {
  CMainFrame* frame = nullptr;
  plat::HWND standIn = nullptr;
  RecordFrameRoute* route = nullptr;
  plat::HWND routed = nullptr;
} g_handOver;

// Step 18 of the start-up: the main frame with its bars, placed later.
plat::HWND createMainFrame() {
  MainFrameHandOver& h = g_handOver;
  if (!h.frame->loadFrame(kMainFrameResource, plat::WS_OVERLAPPEDWINDOW | plat::FWS_ADDTOTITLE))
    return nullptr;
  const plat::HWND frame = h.frame->hwnd();
  // The input units' buffers and the meters' step now reach the frame.
  RemoveRecordFrameRoute(h.routed, h.route);
  if (InstallRecordFrameRoute(frame, h.route)) h.routed = frame;
  SetQVMainWindow(frame);
  plat::DragAcceptFiles(frame, true);
  return frame;
}

// SIGINT and SIGTERM close the main frame as the user would.
bool closeMainFrame() {
  const plat::HWND frame = GetMainFrameHwnd();
  if (!frame || !plat::IsWindow(frame)) return false;
  return plat::PostMessage(frame, plat::WM_CLOSE, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  // Our own parse of the arguments, before the toolkit takes its options.
  CCor4App app(argc, argv);
  plat::Application application(argc, argv);
  // Requests of the engine tier are answered by the window layer, with a
  // display or offscreen. Until the GUI library's main frame exists, a
  // message-only window of the layer receives what is posted to the frame.
  QtShellHook shellHooks;
  // The frame kit's window classes and the program's menu resources.
  plat::registerFrameKitClasses();
  plat::loadMenuResources(plat::programFolder() / "menus");
  plat::HWND frame =
      plat::CreateWindowEx(0, "Static", "corvadyne", 0, 0, 0, 0, 0, plat::HWND_MESSAGE, 0);
  shellHooks.setMainFrame(frame);
  // The input units' filled buffers and the input meters' 30 ms step.
  RecordFrameRoute recordRoute;
  InstallRecordFrameRoute(frame, &recordRoute);
  g_handOver.standIn = frame;
  g_handOver.route = &recordRoute;
  g_handOver.routed = frame;
  // The GUI library's popups (a fader's spring window) are owned by it.
  SetQVMainWindow(frame);
  QtUiHook uiHooks;
  // The settings services' screen size and restart command.
  InstallShellSettingsHooks(argc, argv);
  app.setShellHooks(&shellHooks, &uiHooks);
  int code = 0;
  // The main window: the program's main frame (resource 179) with its bars,
  // made at its step of the start-up, which ends when it cannot be made.
  CMainFrame mainWindow;
  mainWindow.windowMenuPosition = 1;
  g_handOver.frame = &mainWindow;
  startupServices().createMainFrame = &createMainFrame;
  // Step 16: the workspace list of the toolbar settings file.
  startupServices().loadWorkspaces = [] { LoadWorkspaces(ToolbarSettingsFile().c_str()); };
  application.setStopHandler(&closeMainFrame);
  if (app.InitInstance()) {
    // The application's commands (new projects, recent files, help) end
    // every frame's route.
    plat::setAppCommandTarget(app.commands());
    application.showMainWindow(mainWindow.hwnd());
    if (application.isOffscreen()) plat::log(plat::LogLevel::Info, "running without a display");
    code = application.run();
    // Whatever is posted from now on goes to the stand-in again.
    shellHooks.setMainFrame(frame);
  }
  plat::setAppCommandTarget(nullptr);
  const int exitCode = app.ExitInstance();
  // The animation clock and its window go while the window layer still runs.
  qvlibs::animation::AnimationHelper::Release();
  SetQVMainWindow(nullptr);
  if (plat::IsWindow(g_handOver.routed)) RemoveRecordFrameRoute(g_handOver.routed, &recordRoute);
  startupServices().createMainFrame = nullptr;
  startupServices().loadWorkspaces = nullptr;
  plat::DestroyWindow(frame);
  if (app.registrationFailed()) return 1;
  return code != 0 ? code : exitCode;
}
