#include "app/MessageLoop.h"

#include <strings.h>

#include <QCoreApplication>

#include <cstring>
#include <exception>
#include <string>

#include "MIDI/MidiPlayback.h"
#include "NewStyleMixer/model/KeySequence.h"
#include "app/CrashGuard.h"
#include "app/Startup.h"
#include "core/MainThread.h"
#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/ShellHooks.h"
#include "dialogs/ShortcutTable.h"
#include "engine/PlaySpeed.h"
#include "platform/base/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/wnd/Window.h"
#include "transport/ScrubState.h"

using namespace plat;

uint32_t LastIdleTick = 0;
int FastIdleMode = 0;
uint32_t LastInputKind = 0;
int KeyIsDown = 0;
int32_t KeyRepeatState = 0;
uint32_t LastKeyDownTime = 0, LastKeyUpTime = 0;
unsigned KeySequenceState = 0, KeySequenceTime = 0;
int HeldKeyCommand = 0;
int AppShortcutsEnabled = 1;
int ObjectNudgeUsed = 0;

namespace {

int ModalSessionDepth = 0;
int ModalSessionValue = 0;
int ModalSessionValue2 = 0;
int idleWorkPasses = 0;
int guardedFaults = 0;
int faultNesting = 0;
int faultsInChain = 0;
bool installed = false;

constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;
constexpr UINT MM_WOM_OPEN = 0x3BB, MM_WOM_DONE = 0x3BD, MM_WIM_DATA = 0x3C0,
               MM_MIM_DATA = 0x3C3;
constexpr unsigned VK_RMENU = 0xA5;
constexpr int kSpaceCommand = 33924;
constexpr int kAdminDialogCommand = 32975;
constexpr uint32_t kFaultsBeforeGivingUp = 100;

bool keyDown(unsigned vk) { return GetKeyState(static_cast<int>(vk)) < 0; }

HWND mainFrame() {
  const KeyRoutingServices& s = keyRoutingServices();
  return s.mainFrame ? s.mainFrame() : nullptr;
}

void updateRepeatStateDown(LPARAM lParam) {
  if (!(lParam & kKeyPreviousStateBit))
    KeyRepeatState = 0;
  else if (KeyRepeatState == 0)
    KeyRepeatState = 1;
}

void updateRepeatStateUp() { KeyRepeatState = KeyRepeatState == 2 ? -2 : 0; }

ProjektInfo* scrubProject() {
  const KeyRoutingServices& s = keyRoutingServices();
  return s.playOrActiveProject ? s.playOrActiveProject() : nullptr;
}

// Left and Right drive the play speed while the scrub state exists.
void scrubKeys(const MSG* msg) {
  ScrubState* scrub = GetScrubState(1);
  if (!scrub) return;
  const unsigned key = static_cast<unsigned>(msg->wParam);
  if (key != VK_LEFT && key != VK_RIGHT) return;
  if (msg->message == WM_KEYDOWN) {
    if (scrub->active) ScrubSwitchMode(scrubProject(), 2);
    double speed = MainSettings.ScrubbingSpeed;
    if (keyDown(VK_SHIFT)) speed /= 2;
    SetPlaySpeed(key == VK_LEFT ? -speed : speed);
    scrub->position = 1;
    scrub->keyScrub = 1;
    scrub->startFlag1 = 0;
    scrub->startFlag2 = 0;
    return;
  }
  if (msg->message != WM_KEYUP) return;
  scrub->keyScrub = 0;
  const unsigned other = key == VK_LEFT ? VK_RIGHT : VK_LEFT;
  if (keyDown(other)) return;
  SetPlaySpeed(0);
  const KeyRoutingServices& s = keyRoutingServices();
  if (ProjektInfo* project = scrubProject(); project && s.scrubStopAtUnitPosition) {
    const int64_t position = s.scrubStopAtUnitPosition(project, scrub->positionResetOnCursorKeyUp);
    scrub->position = position == 0 ? 1 : position;
  }
  scrub->startFlag2 = 1;
  ScrubSetMode(1);
}

// The key-down rules of the key routing; true when the message is consumed.
bool keyDownRules(MSG* msg, int* allow) {
  const KeyRoutingServices& s = keyRoutingServices();
  const unsigned key = static_cast<unsigned>(msg->wParam);
  LastInputKind = kInputKeyDown;
  KeyIsDown = 1;
  updateRepeatStateDown(msg->lParam);
  if (msg->time != LastKeyDownTime) {
    const unsigned code = TrackKeySequence(msg->message, key, msg->lParam, &KeySequenceState,
                                           &KeySequenceTime, msg->time);
    LastKeyDownTime = msg->time;
    if (code == kKeySequenceAdmin) {
      if (HWND frame = mainFrame()) PostMessage(frame, WM_COMMAND, kAdminDialogCommand, 0);
      return true;
    }
  }
  if (s.synthKeyboardReserved && s.synthKeyboardReserved()) *allow = 0;
  const int captioned = GetIniValue(122);
  if (captioned != 0 && IsInCaptionedFrameOrView(msg->hwnd) &&
      !(key == VK_SPACE && captioned <= 1))
    *allow = 0;
  if (IsEditControlWindow(msg->hwnd) && s.activeProjectHasView && s.activeProjectHasView()) {
    if (s.hasActiveInPlaceEdit && s.hasActiveInPlaceEdit()) {
      if (!IsEditNavigationKey(key)) *allow = 0;
    } else if (*allow && MixerFilterKey(GetActiveProject(), msg)) {
      *allow = 0;
    }
    if (s.isTimeEntryEdit && s.isTimeEntryEdit(msg->hwnd)) {
      if (key == VK_RETURN || key == VK_TAB) {
        if (s.returnFocusFromTimeEdit) s.returnFocusFromTimeEdit();
        return true;
      }
      if (!IsEditNavigationKey(key)) *allow = 0;
    }
  }
  const int keyOptions = GetIniValue(138);
  if ((keyOptions & 1) && keyDown(VK_RMENU)) {
    if (key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU && key != VK_RMENU &&
        !(s.shortcutEditorOpen && s.shortcutEditorOpen())) {
      if (const int command = LookupShortcutCommand(static_cast<int>(key)))
        if (HWND frame = mainFrame()) SendMessage(frame, WM_COMMAND, static_cast<WPARAM>(command), 0);
    }
    return true;
  }
  if ((keyOptions & 2) && key == VK_SPACE && *allow) {
    if (const int command = LookupShortcutCommand(static_cast<int>(VK_SPACE))) {
      ProjektInfo* project = scrubProject();
      const bool toProject = command == kSpaceCommand && project && s.spaceToProjectKeyHandler &&
                             s.spaceToProjectKeyHandler(project);
      if (!toProject)
        if (HWND frame = mainFrame()) SendMessage(frame, WM_COMMAND, static_cast<WPARAM>(command), 0);
      return true;
    }
  }
  if (ObjectNudgeUsed && (keyOptions & 4) && keyDown(VK_LBUTTON)) {
    if (ProjektInfo* project = GetActiveProject()) {
      const int command = LookupShortcutCommand(static_cast<int>(key));
      if (command == 32929 || command == 33797 || command == 57635 || command == 57637) {
        if (s.countSelectedObjects && s.countSelectedObjects(project) == 1 &&
            s.applyCommandToObjectUnderMouse) {
          s.applyCommandToObjectUnderMouse(project, command);
          HeldKeyCommand = command;
        }
        return true;
      }
    }
  }
  if (key == VK_ESCAPE && s.inDrawingMode && s.inDrawingMode() && s.endDrawingMode) {
    s.endDrawingMode();
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
  }
  return false;
}

}  // namespace

int MixerFilterKey(ProjektInfo*, const MSG* msg) {
  if (!msg || strcasecmp(className(msg->hwnd).c_str(), "MixerEdit") != 0) return 0;
  return IsEditNavigationKey(static_cast<unsigned>(msg->wParam)) ? 0 : 1;
}

KeyRoutingServices& keyRoutingServices() {
  static KeyRoutingServices services;
  return services;
}

void EnableAppShortcuts() { AppShortcutsEnabled = 1; }
void DisableAppShortcuts() { AppShortcutsEnabled = 0; }

int IsEditControlWindow(HWND hwnd) {
  if (!hwnd) return 0;
  char name[257] = {};
  GetClassName(hwnd, name, sizeof name);
  for (const char* edit : {"Edit", "RichEdit", "MixerEdit"})
    if (strcasecmp(name, edit) == 0) return 1;
  return 0;
}

int IsInCaptionedFrameOrView(HWND hwnd) {
  for (HWND h = hwnd; h && IsWindow(h); h = GetParent(h)) {
    if (strcasecmp(className(h).c_str(), kFrameOrViewClass) == 0 &&
        (windowStyle(h) & WS_CAPTION) == WS_CAPTION)
      return 1;
  }
  return 0;
}

int IsLetterKey(unsigned code) { return (code >= 65 && code <= 90) || (code >= 97 && code <= 122); }
int IsDigitKey(unsigned code) { return (code >= 48 && code <= 57) || (code >= 96 && code <= 105); }
int IsNumericEditKey(unsigned code) {
  return IsDigitKey(code) || (code >= 43 && code <= 46) || code == 58 || code == VK_ADD ||
         code == VK_SUBTRACT || code == VK_OEM_PLUS || code == VK_OEM_MINUS;
}
int IsEditNavigationKey(unsigned code) {
  switch (code) {
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN:
      return 1;
    case 'A':
      return keyDown(VK_CONTROL) ? 1 : 0;
    default:
      return 0;
  }
}

int IsKeyHeldForMouse(int vkey) {
  if (LastInputKind & kInputSysKey) return 0;
  return GetAsyncKeyState(vkey) < 0 ? 1 : 0;
}

void RegisterFrameOrViewClass() {
  WNDCLASS existing;
  if (GetClassInfo(kFrameOrViewClass, &existing)) return;
  WNDCLASS wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &DefWindowProc;
  wc.lpszClassName = kFrameOrViewClass;
  RegisterClass(wc);
}

CModalSession::CModalSession(int value) {
  ++ModalSessionDepth;
  ModalSessionValue = value;
  ModalSessionValue2 = 0;
}
CModalSession::~CModalSession() {
  --ModalSessionDepth;
  ModalSessionValue2 = 0;
}
int GetModalSessionValue() { return ModalSessionDepth > 0 ? ModalSessionValue : 0; }
int GetModalSessionValue2() { return ModalSessionDepth > 0 ? ModalSessionValue2 : 0; }
void SetModalSessionValue2(int value) { ModalSessionValue2 = value; }
int ModalSessionDepthNow() { return ModalSessionDepth; }

int IdleWorkPasses() { return idleWorkPasses; }

namespace app {

int GuardedFaults() { return guardedFaults; }

bool RunGuarded(bool (*work)(void* context), void* context) {
  ++faultNesting;
  bool result = false;
  bool faulted = false;
  std::string what;  // built only for a fault: every message passes here
  if (CrashGuardInstalled()) {
    // Signals and exceptions alike: the crash report, the Crash Guard
    // dialog, and on with the next message (or the end of the program).
    if (!RunUnderCrashGuard(work, context, &result)) ++guardedFaults;
    --faultNesting;
    return result;
  }
  try {
    result = work(context);
  } catch (const std::exception& e) {
    faulted = true;
    what = std::string("fault in a message handler: ") + e.what();
  } catch (...) {
    faulted = true;
    what = "fault in a message handler";
  }
  --faultNesting;
  if (faulted) {
    ++guardedFaults;
    ++faultsInChain;
    plat::log(plat::LogLevel::Error, "%s", what.c_str());
    shellHook().WriteLogEntry(what, true, nullptr, nullptr);
    // More than 100 faults without a cleanly handled message between them
    // (nested loops, or every message failing) end the program.
    if (faultsInChain > static_cast<int>(kFaultsBeforeGivingUp)) {
      plat::log(plat::LogLevel::Error, "more than %u nested faults, ending", kFaultsBeforeGivingUp);
      PostQuitMessage(1);
      if (QCoreApplication::instance()) QCoreApplication::exit(1);
    }
  }
  if (faultNesting == 0 && !faulted) faultsInChain = 0;
  return result;
}

bool IsIdleMessage(const MSG* msg) {
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      LastIdleTick = 0;
      if (keyRoutingServices().invalidateSelectionCountCache)
        keyRoutingServices().invalidateSelectionCountCache();
      return true;
    case WM_PAINT:
    case WM_SETCURSOR:
    case WM_NCHITTEST:
    case WM_TIMER:
    case MM_WIM_DATA:
    case MM_MIM_DATA:
      return false;
    default:
      break;
  }
  if (msg->message >= MM_WOM_OPEN && msg->message <= MM_WOM_DONE) return false;
  if (msg->message >= WM_USER) return false;
  return isIdleMessageDefault(msg);
}

bool OnIdle(long count) {
  // Markers the record paths queued go into their projects at every pass.
  if (count == 0) AddQueuedRecordMarkers();
  if (count == 0) {
    const uint32_t now = GetTickCount();
    const int64_t interval = FastIdleMode ? 50 : 500;
    // Signed comparisons: a clock that wrapped (now below the last tick)
    // runs the work.
    const int64_t n = static_cast<int32_t>(now);
    const int64_t last = static_cast<int32_t>(LastIdleTick);
    if (LastIdleTick != 0 && n > last && n < last + interval) return false;
    LastIdleTick = now;
  }
  // The base class: the command user interface of the frame and its bars.
  if (count == 0) {
    ++idleWorkPasses;
    if (HWND frame = mainFrame()) SendMessage(frame, WM_IDLEUPDATECMDUI, 1, 0);
    // "Midi-Device not available !" while MIDI playback's countdown runs.
    if (const char* warning = TickMidiWarningCountdown()) PostStatusText(warning);
  }
  return count < 1;
}

bool PreTranslateMessage(MSG* msg) {
  const KeyRoutingServices& s = keyRoutingServices();
  int allow = AppShortcutsEnabled;
  const UINT m = msg->message;
  // 1. The skin menu's set numbers.
  if (m == WM_SYSCOMMAND && msg->wParam >= 34600 && msg->wParam <= 36399 && s.skinMenuOpen &&
      s.skinMenuOpen()) {
    if (s.chooseSkinSet) s.chooseSkinSet(static_cast<int>(msg->wParam) - 34600);
    return true;
  }
  // 2. The mixer project's tooltip.
  if (m == WM_MOUSEMOVE && s.relayMixerTooltip) s.relayMixerTooltip(msg);
  // 3. Mouse buttons.
  if (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN) LastInputKind = kInputMouse;
  if (m == WM_LBUTTONUP || m == WM_RBUTTONUP) {
    LastInputKind = kInputMouse;
    HeldKeyCommand = 0;
  }
  // 4. System keys feed the key-sequence detector.
  if (m == WM_SYSKEYDOWN) {
    LastInputKind = kInputSysKey;
    TrackKeySequence(m, static_cast<unsigned>(msg->wParam), msg->lParam, &KeySequenceState,
                     &KeySequenceTime, msg->time);
  }
  // 5. Key down.
  if (m == WM_KEYDOWN && keyDownRules(msg, &allow)) return true;
  // 6. Key up.
  if (m == WM_KEYUP) {
    KeyIsDown = 0;
    updateRepeatStateUp();
    if (msg->time != LastKeyUpTime) {
      TrackKeySequence(m, static_cast<unsigned>(msg->wParam), msg->lParam, &KeySequenceState,
                       &KeySequenceTime, msg->time);
      LastKeyUpTime = msg->time;
    }
    if (s.endTemporaryPlayMode) s.endTemporaryPlayMode();
  }
  // 7. The scrub keys.
  if (m == WM_KEYDOWN || m == WM_KEYUP) scrubKeys(msg);
  // 8. The sample-rate conversion and time-stretch dialog keeps most keys.
  if (s.stretchDialogVisible && s.stretchDialogVisible()) {
    if (m != WM_KEYDOWN) return false;
    const unsigned key = static_cast<unsigned>(msg->wParam);
    if (key == VK_DELETE) {
      if (s.stretchDialogDelete) s.stretchDialogDelete();
      return true;
    }
    if (key != VK_TAB && key != VK_SPACE && key != VK_END && key != VK_HOME) return false;
  } else if (!allow) {
    return false;
  }
  // 9. The base class: the window's and the frame's pre-translation.
  return preTranslate(msg);
}

bool PumpMessageStep(MSG* msg, bool* restartIdle) {
  *restartIdle = IsIdleMessage(msg);
  struct Step {
    MSG* msg;
    bool consumed;
  } step{msg, false};
  RunGuarded(
      [](void* context) {
        auto* st = static_cast<Step*>(context);
        st->consumed = PreTranslateMessage(st->msg);
        if (!st->consumed) DispatchMessage(st->msg);
        return true;
      },
      &step);
  return step.consumed;
}

void InstallMessageLoop() {
  setMessageHook(&PumpMessageStep);
  setIdleHandler(&OnIdle);
  setEventGuard(&RunGuarded);
  installed = true;
}

void UninstallMessageLoop() {
  setMessageHook(nullptr);
  setIdleHandler(nullptr);
  setEventGuard(nullptr);
  installed = false;
}

bool MessageLoopInstalled() { return installed; }

}  // namespace app
