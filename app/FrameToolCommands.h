// The main frame's tool-window commands and what goes with them:
// - the command table: each row a command id or an inclusive id range, the
//   owner it waits for while that owner's code does not exist, and the
//   handler (null while it waits: the row's update handler disables the
//   command); the update handlers tick and enable as each command says;
// - the view option word, the display option word, the CD meter state,
//   the dynamic menu kind, the menu state and the time of the last menu
//   selection;
// - the frame's command filter (nothing but a few commands while recording,
//   while the time-stretch dialog shows, while the shortcut editor has the
//   focus on its key field) and its menu notifications.
//
// InstallFrameToolCommands points the main frame's services at these; the
// frame then adds the table to its message map when it is made.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/frame/CommandTarget.h"

class CMainFrame;

// The view option word (shared with the documents and views): 0x400 the
// track editor is off, 0x20000 the video window is hidden.
constexpr uint32_t kViewTrackEditorOff = 0x400, kViewVideoHidden = 0x20000;
extern uint32_t ViewOptionWord;
// The display option word: 0x4000000 the DSP performance display of the
// status line is on.
constexpr uint32_t kDisplayDspPerformance = 0x4000000;
extern uint32_t DisplayOptionWord;
// The CD meter's last chosen medium kind and its option word (bit 0).
extern int LastCdMeterMedium;
extern uint32_t CdMeterOptions;
// The kind of the dynamic pop-up menu last built: 8 the main menu, ':' the
// tutorial video list, '>' the skin set list.
constexpr uint8_t kMenuKindMain = 8, kMenuKindTutorials = ':', kMenuKindSkinSets = '>';
extern uint8_t DynamicMenuKind;
// 2 after a menu item was selected; bit value 4 is set by the visualisation
// windows' own menus.
constexpr int kMenuStateItemSelected = 2;
extern int FrameMenuState;
// tickCountMs of the last menu selection in the frame.
extern uint32_t FrameMenuSelectTime;

// Command ids of the table.
namespace toolcmd {
constexpr plat::UINT kOpenHdWave = 32898, kOpenRamWave = 32897, kLoadAudio = 32983,
                     kLoadMidi = 33528, kImportAudio = 32803, kImportAudio2 = 32805,
                     kRiffmootWindow = 32903, kRecord = 33217, kDspDisplay = 33274,
                     kNewWorkspace = 33812, kRenameWorkspace = 33824, kDeleteWorkspace = 33813,
                     kVipWorkspace = 33891, kWaveWorkspace = 33892, kWaveformGenerator = 33279,
                     kTransportConsole = 33158, kTimeDisplay = 33140, kVisualisation = 33275,
                     kVideoWindow = 42237, kPlayWindow = 5157, kUpperHalf = 33060,
                     kTrackEditor = 42322, kResetAsio = 33961, kBatch = 33975, kManager = 34417,
                     kHelpAssistant = 42023, kRiffmoot = 42197, kCommunity = 42335,
                     kDownloadSounds = 42539, kDownloadSynth = 39805, kForum = 33903,
                     kCdToc = 33535, kVideoDouble = 33900, kVideoOwn = 33897, kVideoHalf = 33898,
                     kVideoQuarter = 33899, kShareHost = 42501, kShareGuest = 42502,
                     kAutoUpdate = 39822, kCdMediumFirst = 42028, kCdMediumLast = 42036,
                     kCdMedium15 = 42345, kCdMedium16 = 42346, kCdOptionOn = 42037,
                     kCdOptionOff = 42038, kTutorialFirst = 34400, kTutorialLast = 34404,
                     kDynamicFirst = 34600, kDynamicLast = 36399, kTrackMenuFirst = 34000,
                     kTrackMenuLast = 34127, kHelp = 57670;
// The bars whose show/hide the frame's table carries.
constexpr plat::UINT kBarIds[] = {59392, 19394, 42508, 42509, 19395, 19396, 19397, 19399,
                                  19398, 40510, 33580, 19401, 40508, 40509, 19412};
}  // namespace toolcmd

// The worker messages the frame forwards (WM_USER based).
constexpr plat::UINT kMsgObjectEditor = 1141, kMsgSurroundPanner = 1151, kMsgSkinChanged = 1143,
                     kMsgMixerFollowObject = 1147, kMsgPluginIdle = 1169,
                     kMsgPlayMidiEvent = 1180, kMsgSetPlayCursor = 1175, kMsgBeep = 1185,
                     kMsgStartUpdater = 1163;
// 1175 moves the cursor with these SetPlayCursor flags.
constexpr unsigned kPlayCursorFlags = 19;

// A row of the command table. run is null while the owner does not exist.
struct FrameToolCommand {
  plat::UINT first, last;
  const char* waitsFor;  // the owner a null handler waits for
  void (*run)(plat::UINT id);
};
const std::vector<FrameToolCommand>& FrameToolCommandTable();
// The row holding id, null when the table has none.
const FrameToolCommand* FindFrameToolCommand(plat::UINT id);
// An owner (or a test) sets the handler of the row holding id; false when
// the table has no such row.
bool SetFrameToolCommand(plat::UINT id, void (*run)(plat::UINT id));

// What the table's built handlers reach of owners that are not built yet;
// unset ones make those handlers do nothing (and their items greyed).
struct FrameToolServices {
  // The video window (null: none) and the own size of the mixer project's
  // video stream (false without one).
  plat::HWND (*videoWindow)() = nullptr;
  bool (*videoSize)(int* width, int* height) = nullptr;
  // The modeless time-stretch, pitch-shift and resample dialog is visible.
  bool (*stretchDialogVisible)() = nullptr;
  // The keyboard shortcut editor is visible.
  bool (*shortcutEditorVisible)() = nullptr;
  // The tutorial videos; a skin set chosen by number (FillSkinSetCombo).
  void (*playTutorialVideo)(int index) = nullptr;
  void (*chooseSkinSet)(int index) = nullptr;
  // The active project's CD meter medium kind (null: none).
  int* (*projectMediumKind)() = nullptr;
  // The layer's beep; the updater program's start; the owners of the
  // frame's other worker messages (answers the message's result).
  // The install settings file that holds key (its "Online" section); the
  // least form is the program folder's "Install.cfg".
  std::string (*installSettingsFile)(const char* key) = nullptr;
  void (*beep)(int frequency, int durationMs) = nullptr;
  void (*startUpdater)() = nullptr;
  plat::LRESULT (*forwardedMessage)(plat::UINT msg, plat::WPARAM wParam,
                                    plat::LPARAM lParam) = nullptr;
};
FrameToolServices& frameToolServices();

// A web page address the shell may open: http or https, no spaces or
// control characters. The pages' addresses come from settings files that
// online updates rewrite, so nothing else is handed on.
bool IsWebPageUrl(const std::string& url);
// Opens the page with xdg-open (an argument, never through a shell); false,
// with a log line, for a refused address or without xdg-open.
bool OpenWebPage(const std::string& url);
// The commands of the frame's filter, while recording runs.
bool IsSwallowedWhileRecording(plat::UINT id);
// The frame's filter: true when the request is swallowed (reported handled;
// an update request disables the item).
bool FrameCommandFilter(plat::UINT id, int code, plat::CommandUi* ui);
// Adds the table's commands and update handlers to the frame's map.
void AddFrameToolCommands(CMainFrame* frame);
// The frame's WM_INITMENU and WM_MENUSELECT before the framework handles
// them (false: the framework handles the message as usual), and the worker
// messages above (true, with their result).
bool FrameToolMessage(CMainFrame* frame, plat::UINT msg, plat::WPARAM wParam,
                      plat::LPARAM lParam, plat::LRESULT* result);

// After the frame's layout: every visible minimised VIP, then wave project
// window moves by the change of the MDI client's bottom and stays inside it
// at its lower edge.
void KeepMinimisedWindowsAtTheBottom(CMainFrame* frame, const plat::Rect& clientBefore);

// Points the main frame's services at the above (application start-up).
void InstallFrameToolCommands();
