// corvadyne: the multitrack audio and MIDI workstation.
#include "AudioEffects/AudioEffectsHooks.h"
#include "arranger/model/ObjectPositions.h"
#include "app/QtShellHook.h"
#include "app/QtUiHook.h"
#include "arranger/model/TrackObjectCopy.h"
#include "arranger/model/ObjectSplit.h"
#include "core/UiHook.h"
#include "core/WaveMode.h"
#include "engine/AudioThreadKind.h"
#include "engine/EngineStartup.h"
#include "formats/FormatsHooks.h"
#include "online/NewsFeed.h"
#include "platform/base/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/wnd/Window.h"
#include "project/MarkerLists.h"
#include "project/ProjectNotifications.h"
#include "record/AsioUnitTable.h"
#include "record/RecordFlags.h"

int main(int argc, char** argv) {
  plat::Application application(argc, argv);
  InstallEngineHooks();
  InstallPlaybackServices();
  InstallAudioEffectsHooks();
  InstallRecordHooks();
  InstallAsioUnitTable();
  InstallOnlineHooks();
  InstallMarkerHooks();
  InstallRangeLookupHooks();
  InstallArrangerModelServices();
  InstallProjectNotifications();
  InstallWaveProjectServices();
  InstallWaveModeHooks();
  InstallFormatsHooks();
  // Requests of the engine tier are answered by the window layer, with a
  // display or offscreen. Until the GUI library's main frame exists, a
  // message-only window of the layer receives what is posted to the frame.
  QtShellHook shellHooks;
  plat::HWND frame =
      plat::CreateWindowEx(0, "Static", "corvadyne", 0, 0, 0, 0, 0, plat::HWND_MESSAGE, 0);
  shellHooks.setMainFrame(frame);
  setShellHook(&shellHooks);
  QtUiHook uiHooks;
  setUiHook(&uiHooks);
  application.showMainWindow("corvadyne");
  if (application.isOffscreen()) plat::log(plat::LogLevel::Info, "running without a display");
  int code = application.run();
  ClosePlaybackServices();
  setUiHook(nullptr);
  setShellHook(nullptr);
  plat::DestroyWindow(frame);
  return code;
}
