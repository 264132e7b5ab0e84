#include "app/WaitBoxes.h"

#include <cstdio>
#include <cstring>

#include "app/MainFrame.h"
#include "core/MainThread.h"
#include "core/ProgramState.h"
#include "core/Progress.h"
#include "core/ProjectFileNames.h"
#include "core/Requesters.h"
#include "core/Texts.h"
#include "engine/PlaybackControl.h"
#include "platform/ui/frame/FrameWindow.h"
#include "platform/ui/wnd/ProgressControl.h"
#include "project/ProjectOpenSave.h"

using namespace plat;

CPleaseWait* CurrentPleaseWait = nullptr;
HWND AbortWindowHandle = nullptr;
CAbortWindow* CurrentAbortWindow = nullptr;
CAbortWindow* ExclusiveAbortWindow = nullptr;
int MainFrameShowCommand = SW_RESTORE;
std::atomic<bool> MainFrameShowRequested{false};
std::atomic<int>& ContinueFlag = processingCancelState().goOn;

namespace {

// Brings the main frame forward again when a box goes.
void activateMainFrame() {
  if (HWND frame = GetMainFrameHwnd(); frame && IsWindow(frame)) SetActiveWindow(frame);
}

}  // namespace

// --- the please-wait box ----------------------------------------------------

CPleaseWait::CPleaseWait(const char* text, int noWindow, int showCancel)
    : CBeautyDialog(kPleaseWaitDialog, nullptr, BDS_DEFAULT) {
  if (IsQuietMode()) {
    silent_ = true;
    return;
  }
  firstText_ = text ? text : "";
  noWindow_ = noWindow != 0;
  showCancel_ = showCancel != 0;
  HWND frame = GetMainFrameHwnd();
  MainFrameShowCommand = frame && IsZoomed(frame) ? SW_SHOWMAXIMIZED : SW_RESTORE;
  if (noWindow_) return;
  if (!Create(kPleaseWaitDialog, nullptr)) {
    // A box whose window cannot be made behaves as one without a window.
    noWindow_ = true;
    return;
  }
  ShowWindow(hwnd(), SW_SHOW);
  beginWaitCursor();
  CurrentPleaseWait = this;
  // Its messages until it has been painted once and none is left for it.
  for (int round = 0; round < 8 && IsWindow(hwnd()); ++round) {
    const int dispatched = pumpWaitMessages(hwnd(), kWaitPaint);
    if (painted_ && dispatched == 0) break;
  }
}

CPleaseWait::~CPleaseWait() { Close(); }

bool CPleaseWait::HasWindow() const { return !silent_ && !noWindow_ && IsWindow(hwnd()); }

void CPleaseWait::Close() {
  if (silent_) return;
  // Only this box's own registrations: a newer box keeps its own.
  if (CurrentPleaseWait == this) CurrentPleaseWait = nullptr;
  const bool hadWindow = IsWindow(hwnd());
  if (AbortWindowHandle && AbortWindowHandle == hwnd()) AbortWindowHandle = nullptr;
  if (!noWindow_ && hadWindow) {
    endWaitCursor();
    activateMainFrame();
    DestroyWindow(hwnd());
  }
}

bool CPleaseWait::onInitDialog() {
  CBeautyDialog::onInitDialog();
  if (!firstText_.empty()) SetDlgItemText(hwnd(), kWaitTitleText, firstText_);
  if (HWND cancel = GetDlgItem(hwnd(), kWaitCancelButton))
    ShowWindow(cancel, showCancel_ ? SW_SHOW : SW_HIDE);
  return true;
}

LRESULT CPleaseWait::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) painted_ = true;
  if (msg == WM_COMMAND && LOWORD(wParam) == kWaitCancelButton) {
    cancelled_ = true;
    return 0;
  }
  return CBeautyDialog::windowProc(msg, wParam, lParam);
}

void SetPleaseWaitText(const char* text) {
  CPleaseWait* box = CurrentPleaseWait;
  if (box && box->HasWindow()) {
    if (!IsWindowVisible(box->hwnd())) ShowWindow(box->hwnd(), SW_SHOW);
    SetDlgItemText(box->hwnd(), kWaitMessageText, text ? text : "");
    AbortWindowHandle = box->hwnd();
    PumpWaitMessages(0);
  }
  if (MainFrameShowRequested.exchange(false))
    if (HWND frame = GetMainFrameHwnd()) ShowWindow(frame, MainFrameShowCommand);
}

int IsPleaseWaitCancelled() { return CurrentPleaseWait && CurrentPleaseWait->IsCancelled(); }

void HidePleaseWait() {
  CPleaseWait* box = CurrentPleaseWait;
  if (box && box->HasWindow() && IsMainThread()) ShowWindow(box->hwnd(), SW_HIDE);
}

// --- the abort window -------------------------------------------------------

CAbortWindow::CAbortWindow(const char* text, int exclusive, HWND parent)
    : CBeautyDialog(kAbortWindowDialog, parent ? parent : GetMainFrameHwnd(), BDS_DEFAULT) {
  if (IsQuietMode()) {
    silent_ = true;
    return;
  }
  if (ExclusiveAbortWindow) return;
  text_ = text;
  if (!Create(kAbortWindowDialog, GetMainFrameHwnd())) return;
  // Centred on the screen: the position only, shown, no z-order change.
  CenterWindowOnDesktop(hwnd());
  SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  AbortWindowHandle = hwnd();
  CurrentAbortWindow = this;
  if (exclusive) ExclusiveAbortWindow = this;
}

CAbortWindow::~CAbortWindow() {
  if (silent_) return;
  // A windowless box leaves the registrations of the box that blocked it.
  if (ExclusiveAbortWindow == this) ExclusiveAbortWindow = nullptr;
  if (CurrentAbortWindow == this) CurrentAbortWindow = nullptr;
  if (IsWindow(hwnd())) {
    if (AbortWindowHandle == hwnd()) AbortWindowHandle = nullptr;
    DestroyWindow(hwnd());
  }
}

bool CAbortWindow::HasWindow() const { return !silent_ && IsWindow(hwnd()); }

bool CAbortWindow::onInitDialog() {
  CBeautyDialog::onInitDialog();
  if (text_) SetDlgItemText(hwnd(), kWaitTitleText, text_);
  return true;
}

void CAbortWindow::SetProgress(float fraction) {
  if (!HasWindow()) return;
  HWND bar = GetDlgItem(hwnd(), kAbortBar);
  SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 1000));
  SendMessage(bar, PBM_SETPOS, static_cast<WPARAM>(static_cast<int>(fraction * 1000.0f)), 0);
  char percent[64];
  std::snprintf(percent, sizeof percent, "%d %%", static_cast<int>(fraction * 100.0f));
  char shown[64] = {};
  GetWindowText(GetDlgItem(hwnd(), kAbortPercentText), shown, 64);
  if (std::strncmp(shown, percent, 63) != 0) SetDlgItemText(hwnd(), kAbortPercentText, percent);
}

void CAbortWindow::SetText(const char* text) {
  text_ = text;
  if (!text || !HasWindow()) return;
  char line[260];
  std::snprintf(line, sizeof line, "%s", text);
  HWND field = GetDlgItem(hwnd(), kWaitTitleText);
  FitPathToWindow(field, line);
  SetWindowText(field, line);
}

bool CAbortWindow::preTranslateMessage(MSG* msg) {
  if (msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) &&
      (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
    return true;  // only a click on the button aborts
  return CBeautyDialog::preTranslateMessage(msg);
}

LRESULT CAbortWindow::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && LOWORD(wParam) == kAbortButton) {
    onAbortButton();
    return 0;
  }
  return CBeautyDialog::windowProc(msg, wParam, lParam);
}

void CAbortWindow::onAbortButton() {
  if ((GetModeFlags2() & kMode2AskBeforeAbort) &&
      TwoReqId(kAskAbortText, kAskAbortGoOn, kAskAbortStop, nullptr, 0) == 1)
    return;  // "&Weiter": the operation goes on
  if (IsWindow(hwnd()))
    SetDlgItemText(hwnd(), kWaitTitleText,
                   LoadTextById(kAbortedText, "Die Aktion wurde durch den Nutzer abgebrochen!"));
  cancelled = 1;
  SetPlaybackAbortFlag(1);
  ContinueFlag = 0;
}

// --- hooks ------------------------------------------------------------------

void InstallWaitBoxHooks() {
  projectOpenSaveHooks().loadCancelled = [] { return IsPleaseWaitCancelled() != 0; };
}

bool WaitBoxHooksInstalled() { return projectOpenSaveHooks().loadCancelled != nullptr; }
