// The application's share of the message loop: every retrieved message runs
// inside the fault guard, idle work (the command state of menus and bars) is
// paced to once per 500 ms (50 ms while a docking window is resized), only
// key and mouse-button messages restart it, and keys become commands through
// the shortcut tables, the scrub keys and the key-sequence detector, except
// where an edit field must get them.
//
// InstallMessageLoop puts PumpMessage, IsIdleMessage and OnIdle into the
// window layer (message hook, idle handler, Qt event guard). The services
// that other subsystems answer stand in KeyRoutingServices; an unset entry
// is skipped as the step says for a missing window or project.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/ui/wnd/WinDefs.h"

struct ProjektInfo;

// When idle work last ran (message clock, ms); 0 forces the next pass.
extern uint32_t LastIdleTick;
// Set while a docking window is resized with the mouse.
extern int FastIdleMode;
// 1 mouse button, 2 menu item, 4 system key, 0x1004 key down.
constexpr uint32_t kInputMouse = 1, kInputMenu = 2, kInputSysKey = 4, kInputKeyDown = 0x1004;
extern uint32_t LastInputKind;
extern int KeyIsDown;
// 0 idle, 1 auto-repeat, 2/-2 while another part handles a held key.
extern int32_t KeyRepeatState;
extern uint32_t LastKeyDownTime, LastKeyUpTime;
// The key-sequence detector's state word and time stamp.
extern unsigned KeySequenceState, KeySequenceTime;
// The command a key held with the left button started; 0 after a release.
extern int HeldKeyCommand;
// 0 skips the frame's accelerators (the mixer window turns them off).
extern int AppShortcutsEnabled;
// Set by the object-nudge commands once an object was moved with them.
extern int ObjectNudgeUsed;

// The mixer's inline edit ("MixerEdit") takes every key but the edit
// navigation keys; 1 when it takes this one.
int MixerFilterKey(ProjektInfo* project, const plat::MSG* msg);

void EnableAppShortcuts();
void DisableAppShortcuts();

int IsEditControlWindow(plat::HWND hwnd);
int IsInCaptionedFrameOrView(plat::HWND hwnd);
int IsLetterKey(unsigned code);
int IsDigitKey(unsigned code);
int IsNumericEditKey(unsigned code);
int IsEditNavigationKey(unsigned code);
int IsKeyHeldForMouse(int vkey);

// The class the frame kit gives frames and views.
constexpr const char* kFrameOrViewClass = "AfxFrameOrView42s";
// Registers it (once) for frames and views that are made before the kit.
void RegisterFrameOrViewClass();

// Held by the track deletion code while it rebuilds a project's tracks.
class ScopedBusyFlag {
 public:
  ScopedBusyFlag() : value_(1) {}
  void Set() { value_ = 1; }
  void Clear() { value_ = 0; }
  int value() const { return value_; }

 private:
  int value_;
};

// Opened around file requesters and other modal dialogs.
class CModalSession {
 public:
  explicit CModalSession(int value);
  ~CModalSession();
  CModalSession(const CModalSession&) = delete;
  CModalSession& operator=(const CModalSession&) = delete;
};
int GetModalSessionValue();
int GetModalSessionValue2();
void SetModalSessionValue2(int value);
int ModalSessionDepthNow();

// What the key routing asks of other subsystems. Unset entries answer "no
// such window, project or state".
struct KeyRoutingServices {
  // The main frame (commands are posted and sent to it).
  plat::HWND (*mainFrame)() = nullptr;
  // The VST host: a synth editor has reserved the keyboard.
  int (*synthKeyboardReserved)() = nullptr;
  // The active project's view, and whether it has an active in-place or
  // track edit (HasActiveInPlaceEdit / HasActiveTrackEdit).
  int (*activeProjectHasView)() = nullptr;
  int (*hasActiveInPlaceEdit)() = nullptr;
  // The transport's time-entry edit and its hand-back of the focus.
  int (*isTimeEntryEdit)(plat::HWND hwnd) = nullptr;
  void (*returnFocusFromTimeEdit)() = nullptr;
  // The shortcut editor is open.
  int (*shortcutEditorOpen)() = nullptr;
  // Space bar to the project's key handler (DoKeyDown) when no selected
  // object lies under the cursor; 0 when it did not take it.
  int (*spaceToProjectKeyHandler)(ProjektInfo* project) = nullptr;
  // The nudge rule: object under the mouse (exactly one selected).
  int (*countSelectedObjects)(ProjektInfo* project) = nullptr;
  void (*applyCommandToObjectUnderMouse)(ProjektInfo* project, int command) = nullptr;
  // The temporary drawing mode of a project (bit 0x100000 of ModeFlags).
  int (*inDrawingMode)() = nullptr;
  void (*endDrawingMode)() = nullptr;
  // A temporary play mode that a held key started (EndTemporaryPlayMode).
  void (*endTemporaryPlayMode)() = nullptr;
  // The project and output unit the scrub keys act on.
  ProjektInfo* (*playOrActiveProject)() = nullptr;
  // Key-up of the scrub keys: the main output unit's stop and hand-back
  // (position, cache flush, edit range, effects reset); null: none.
  int64_t (*scrubStopAtUnitPosition)(ProjektInfo* project, int cursorFollow) = nullptr;
  // The sample-rate conversion and time-stretch dialog: visible, and the
  // delete command on its project when the range is empty.
  int (*stretchDialogVisible)() = nullptr;
  void (*stretchDialogDelete)() = nullptr;
  // The skin menu is the open system menu (menu type 9); its choice.
  int (*skinMenuOpen)() = nullptr;
  void (*chooseSkinSet)(int set) = nullptr;
  // The mixer project's tooltip relay.
  int (*relayMixerTooltip)(const plat::MSG* msg) = nullptr;
  // The selection-count cache of the project views.
  void (*invalidateSelectionCountCache)() = nullptr;
};
KeyRoutingServices& keyRoutingServices();

// The idle work the base class does: the command user interface of menus
// and bars (WM_IDLEUPDATECMDUI to the main frame). Counted for tests.
int IdleWorkPasses();

namespace app {

// The four steps of the loop; PumpMessageStep is the layer's message hook.
bool PumpMessageStep(plat::MSG* msg, bool* restartIdle);
bool OnIdle(long count);
bool IsIdleMessage(const plat::MSG* msg);
bool PreTranslateMessage(plat::MSG* msg);
// Runs work inside the fault guard; false when a fault was stopped.
bool RunGuarded(bool (*work)(void* context), void* context);

// Installs the steps above into the window layer (and Qt's events into the
// guard); Uninstall takes them out (tests, exit).
void InstallMessageLoop();
void UninstallMessageLoop();
bool MessageLoopInstalled();

// Faults the guard has stopped since start.
int GuardedFaults();

}  // namespace app
