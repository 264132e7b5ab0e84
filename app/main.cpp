// corvadyne: the multitrack audio and MIDI workstation.
#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "app/QtShellHook.h"
#include "app/QtUiHook.h"
#include "app/ShellSettings.h"
#include "core/SettingsFiles.h"
#include "app/Startup.h"
#include "platform/base/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/wnd/Window.h"

int main(int argc, char** argv) {
  plat::Application application(argc, argv);
  // Requests of the engine tier are answered by the window layer, with a
  // display or offscreen. Until the GUI library's main frame exists, a
  // message-only window of the layer receives what is posted to the frame.
  QtShellHook shellHooks;
  plat::HWND frame =
      plat::CreateWindowEx(0, "Static", "corvadyne", 0, 0, 0, 0, 0, plat::HWND_MESSAGE, 0);
  shellHooks.setMainFrame(frame);
  SetSseControlWord();  // with the main frame's creation
  QtUiHook uiHooks;
  // The settings services' screen size and restart command.
  InstallShellSettingsHooks(argc, argv);
  // The ordered start: every hook of app/HookTable.h, settings, devices, MIDI.
  StartProgram({&shellHooks, &uiHooks, &ShellSettingsAfterLoad});
  // The GUI library's settings, read while the main window is made.
  InstallGUILibrary();
  application.showMainWindow("corvadyne");
  if (application.isOffscreen()) plat::log(plat::LogLevel::Info, "running without a display");
  int code = application.run();
  // Settings written back, driver closed, record thread stopped.
  StopProgram();
  // The system colours back, the recent files, then the settings backup and
  // restart step, after the settings were written.
  ShellSettingsAtExit();
  plat::DestroyWindow(frame);
  return code;
}
