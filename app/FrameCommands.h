// The main frame's own commands: the option switches of the settings'
// option words, the window arrangement and its restore, the language
// switch, the dither description texts and the commands whose dialogs
// belong to other subsystems (greyed by their update handlers until those
// land). AddFrameCommands puts them into the frame's command map; the
// application does so once the frame exists (InstallFrameCommands).
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/wnd/Window.h"

namespace plat {
class CommandUi;
}
class CMainFrame;
struct ProjektInfo;

// Command ids of the frame.
constexpr unsigned kCmdTileSideBySide = 57651, kCmdRestorePlacements = 33021;
constexpr unsigned kCmdFollowPlay = 33956, kCmdFollowPlayCentred = 33957;
constexpr unsigned kCmdPrecisionFloat = 33259, kCmdPrecision16 = 33258;
constexpr unsigned kCmdOutput32 = 33550, kCmdOutput24 = 33551, kCmdOutput16 = 33552;
constexpr unsigned kCmdVipToolTips = 33553;
constexpr unsigned kCmdOpenManual = 39694;

// "Language.dll kann nicht geladen werden": the English texts (resources
// texts/en.texts) take the place of the language library.
constexpr const char* kLanguageLoadError = "Language.dll kann nicht geladen werden";

// english nonzero: the English texts and menus; 0: the German ones. The
// frame's menu bar is rebuilt either way. 1 on success; 0 when the English
// texts cannot be loaded (the message comes, German stays).
int SwitchLanguageDll(int english);

// " (<name><suffix>)", or "" when the dither type has no name (see the
// .cpp). A static buffer that the next call overwrites.
const char* GetDitherDescription(int kind);
// The dither item's text rebuilt: the shortcut part (from the last tab) is
// kept, an old " (...)" description cut, the current description and the
// shortcut appended.
std::string DitherMenuText(const std::string& current);
void SetDitherMenuText(plat::CommandUi& ui);

// The plug-ins in all virtual projects, which a change of the internal
// precision would reload; the two-button requester asks first when there
// are any. True when the change may go ahead.
bool ConfirmPrecisionChange();
// How many plug-ins the virtual projects hold (unset: none known).
extern int (*CountVipPluginsHook)();

// Dropped files: a drop on a virtual project's window is that window's
// own; otherwise each file opens by its kind (OpenDroppedFile).
void OnDropFiles(const std::vector<std::string>& paths, plat::Point point);
// A file by its kind: notes, texts and rich texts are ignored; project,
// sound, MIDI and list files open (and, from the user, enter the recent
// list). A shared library is offered as a plug-in only after the user
// agrees (RegisterDroppedPluginDllHook); any other file is refused with
// text 21270. The project opened, else null.
ProjektInfo* OpenDroppedFile(const char* path, int fromUser);
// Registers a plug-in library (unset: plug-in registration is not there).
extern int (*RegisterDroppedPluginDllHook)(const char* path);

void AddFrameCommands(CMainFrame& frame);
// The language hook of the application's commands, and the frame's
// commands when the frame exists.
void InstallFrameCommands();
bool FrameCommandsInstalled();
