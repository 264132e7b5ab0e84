// corvadyne: the multitrack audio and MIDI workstation.
#include "RIRIDLibraries/ririd/Source/AnimationManager.h"
#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQV_LayeredWindow.h"
#include "app/Cor4App.h"
#include "app/QtShellHook.h"
#include "app/QtUiHook.h"
#include "app/RecordFrameRoute.h"
#include "app/ShellSettings.h"
#include "core/SettingsFiles.h"
#include "core/SettingsIni.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/frame/MultiDocTemplate.h"
#include "platform/ui/wnd/Window.h"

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
  // The GUI library's popups (a fader's spring window) are owned by it.
  SetQVMainWindow(frame);
  SetSseControlWord();  // with the main frame's creation
  QtUiHook uiHooks;
  // The settings services' screen size and restart command.
  InstallShellSettingsHooks(argc, argv);
  app.setShellHooks(&shellHooks, &uiHooks);
  int code = 0;
  // The main window: an MDI frame of the frame kit with its menu bar
  // (resource 179), an empty Qt window when it cannot be made.
  constexpr unsigned kMainFrameResource = 179;
  plat::MdiFrameWindow mainWindow;
  mainWindow.windowMenuPosition = 1;
  // The recent files in its menu, read through the settings accessors;
  // they stay greyed until a document template can open them.
  plat::RecentFileList recentFiles(plat::ID_FILE_MRU_FILE1, "Recent File List", "File%d",
                                   kRecentFileCount);
  plat::DocumentManager documents;
  documents.setRecentFileList(&recentFiles);
  if (app.InitInstance()) {
    // The GUI library's settings, read while the main window is made.
    InstallGUILibrary();
    recentFiles.readList([](const std::string& section, const std::string& key) {
      return GetIniString(section.c_str(), key.c_str(), "");
    });
    plat::setAppCommandTarget(&documents);
    if (mainWindow.loadFrame(kMainFrameResource, plat::WS_OVERLAPPEDWINDOW | plat::FWS_ADDTOTITLE))
      application.showMainWindow(mainWindow.hwnd());
    else
      application.showMainWindow("corvadyne");
    if (application.isOffscreen()) plat::log(plat::LogLevel::Info, "running without a display");
    code = application.run();
  }
  plat::setAppCommandTarget(nullptr);
  const int exitCode = app.ExitInstance();
  // The animation clock and its window go while the window layer still runs.
  qvlibs::animation::AnimationHelper::Release();
  SetQVMainWindow(nullptr);
  RemoveRecordFrameRoute(frame, &recordRoute);
  plat::DestroyWindow(frame);
  if (app.registrationFailed()) return 1;
  return code != 0 ? code : exitCode;
}
