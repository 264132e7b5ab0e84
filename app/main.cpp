// corvadyne: the multitrack audio and MIDI workstation.
#include "AudioEffects/AudioEffectsHooks.h"
#include "core/UiHook.h"
#include "engine/AudioThreadKind.h"
#include "online/NewsFeed.h"
#include "platform/base/Log.h"
#include "platform/ui/Application.h"
#include "project/MarkerLists.h"
#include "record/RecordFlags.h"

int main(int argc, char** argv) {
  plat::Application application(argc, argv);
  InstallEngineHooks();
  InstallAudioEffectsHooks();
  InstallRecordHooks();
  InstallOnlineHooks();
  InstallMarkerHooks();
  // Until the GUI library supplies its own, requests of the engine tier are
  // answered on the console.
  ConsoleUiHook consoleHook;
  setUiHook(&consoleHook);
  application.showMainWindow("corvadyne");
  if (application.isOffscreen()) plat::log(plat::LogLevel::Info, "running without a display");
  int code = application.run();
  setUiHook(nullptr);
  return code;
}
