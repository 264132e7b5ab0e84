#include "app/ProgressDialogs.h"

#include <cstdarg>
#include <cstdio>

#include "app/MainFrame.h"
#include "controls/ProgramResources.h"
#include "core/Progress.h"
#include "core/Texts.h"
#include "online/ui/DialogPump.h"
#include "platform/ui/wnd/AnimationControl.h"
#include "platform/ui/wnd/ProgressControl.h"

using namespace plat;

namespace {

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessage(item, msg, wParam, lParam) : 0;
}

// (position - lower) x 100 / (upper - lower); an empty range counts as done
// instead of dividing by zero.
int percentOf(long long position, long long lower, long long upper) {
  if (upper <= lower) return 100;
  return static_cast<int>((position - lower) * 100 / (upper - lower));
}

}  // namespace

// --- CProgressDlg1 ------------------------------------------------------------

CProgressDlg1::CProgressDlg1(int titleId) {
  if (titleId) titleId_ = titleId;
}

CProgressDlg1::~CProgressDlg1() {
  if (IsWindow(hwnd())) {
    DestroyWindow();
    PumpWaitMessages(1);
  }
}

int CProgressDlg1::Create(HWND parent) {
  owner_ = parent ? GetAncestorTopLevel(parent) : nullptr;
  ownerDisabled_ = false;
  if (owner_ && IsWindowEnabled(owner_)) {
    EnableWindow(owner_, false);
    ownerDisabled_ = true;
  }
  if (!CreateDialogById(static_cast<int>(kProgressDlg1Template), parent, this)) {
    if (ownerDisabled_ && IsWindow(owner_)) EnableWindow(owner_, true);
    ownerDisabled_ = false;
    return 0;
  }
  CenterWindowOnDesktop(hwnd());
  ShowWindow(hwnd(), SW_SHOW);
  PumpWaitMessages(1);
  return 1;
}

bool CProgressDlg1::onInitDialog() {
  HWND bar = GetDlgItem(hwnd(), kProgressDlg1Bar);
  SendMessage(bar, PBM_SETRANGE32, static_cast<WPARAM>(lower_), upper_);
  SendMessage(bar, PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
  SendMessage(bar, PBM_SETPOS, static_cast<WPARAM>(lower_), 0);
  SetWindowText(hwnd(), LoadTextById(static_cast<uint32_t>(titleId_), "Fortschritt"));
  return true;
}

void CProgressDlg1::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  if (IsWindow(hwnd()))
    SendDlgItemMessage(hwnd(), kProgressDlg1Bar, PBM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}

void CProgressDlg1::pump() { PumpDialogMessages(this); }

void CProgressDlg1::SetPos(int position) {
  pump();
  if (!IsWindow(hwnd())) return;
  SendDlgItemMessage(hwnd(), kProgressDlg1Bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  const int percent = percentOf(position, lower_, upper_);
  char text[32];
  std::snprintf(text, sizeof text, "%d%c", percent == 100 ? 100 : percent % 100, '%');
  if (dlgItemText(hwnd(), kProgressDlg1Percent) != text)
    SetDlgItemText(hwnd(), kProgressDlg1Percent, text);
}

int CProgressDlg1::CheckCancelButton() {
  pump();
  const int c = cancel_;
  cancel_ = 0;
  return c;
}

void CProgressDlg1::onCancel() {
  cancel_ = 1;
  cancelled_ = 1;
}

bool CProgressDlg1::DestroyWindow() {
  if (ownerDisabled_ && IsWindow(owner_)) EnableWindow(owner_, true);
  ownerDisabled_ = false;
  return IsWindow(hwnd()) && plat::DestroyWindow(hwnd());
}

void CProgressDlg1::PostClose() {
  if (IsWindow(hwnd())) PostMessage(hwnd(), WM_CLOSE, 0, 0);
}

// --- CdgThreadNotify ----------------------------------------------------------

void CdgThreadNotify::SetRange(int lower, int upper) {
  lower_.store(lower);
  upper_.store(upper);
}

void CdgThreadNotify::SetPos(unsigned position) {
  const long long lower = lower_.load(), upper = upper_.load();
  const long long p = position;
  if (p < lower || p > upper) return;
  pos_.store(static_cast<int>(p));
  const int percent = percentOf(p, lower, upper);
  if (percent != percent_.load()) {
    percent_.store(percent);
    changed_.store(1);
  }
}

void CdgThreadNotify::OffsetPos(int delta) { SetPos(static_cast<unsigned>(pos_.load() + delta)); }

void CdgThreadNotify::SetDone(int result) {
  result_.store(result);
  done_.store(1, std::memory_order_release);
}

int CdgThreadNotify::GetResult() const { return IsDone() ? result_.load() : 0; }

int CdgThreadNotify::TakePercent() {
  changed_.store(0);
  return percent_.load();
}

// --- CProgressDlg ---------------------------------------------------------------

CProgressDlg::CProgressDlg(HWND parent)
    : CBeautyDialog(kProgressDlgTemplate, parent, BDS_DEFAULT) {}

bool CProgressDlg::onInitDialog() {
  CBeautyDialog::onInitDialog();
  HWND bar = GetDlgItem(hwnd(), kProgressDlgBar);
  SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendMessage(bar, PBM_SETPOS, 0, 0);
  SetTimer(hwnd(), kProgressDlgTimer, kProgressDlgTimerMs);
  SetWindowText(hwnd(), title.empty() ? "running..." : title);
  return true;
}

LRESULT CProgressDlg::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER && wParam == kProgressDlgTimer) {
    if (notify_.HasChanged())
      SendDlgItemMessage(hwnd(), kProgressDlgBar, PBM_SETPOS,
                         static_cast<WPARAM>(notify_.TakePercent()), 0);
    if (notify_.IsDone()) {
      KillTimer(hwnd(), kProgressDlgTimer);
      EndDialog(hwnd(), notify_.GetResult());
      return 0;
    }
  }
  return CBeautyDialog::windowProc(msg, wParam, lParam);
}

void CProgressDlg::onCancel() {
  notify_.Cancel();
  if (HWND button = GetDlgItem(hwnd(), IDCANCEL)) EnableWindow(button, false);
}

// --- the kit's bar --------------------------------------------------------------

ProgressBar::ProgressBar(HWND dialog, MsgBar::Kind kind) : bar_(MsgBar::Create(dialog, kind)) {
  if (bar_) attachBehavior(bar_->Window(), this);
}

ProgressBar::~ProgressBar() { Release(); }

int ProgressBar::Release() {
  if (!bar_) return 0;
  if (IsWindow(bar_->Window())) detachBehavior(bar_->Window(), this);
  const int result = MsgBar::Destroy(bar_);
  bar_ = nullptr;
  return result;
}

void ProgressMessage::SetMessage(int textId, ...) {
  if (!bar_) return;
  va_list args;
  va_start(args, textId);
  bar_->SetText(MsgBar::Format(textId, args));
  va_end(args);
}

void ProgressMessage::SetSecondMessage(int argc, char** argv) {
  if (!bar_) return;
  std::string text;
  for (int i = 0; i < argc && argv; ++i) {
    if (!argv[i]) continue;
    if (!text.empty()) text += ' ';
    text += argv[i];
  }
  bar_->SetSecondText(text);
}

// --- helpers ----------------------------------------------------------------

void PlayBusyAnimation(DialogBehavior* dialog) {
  if (dialog && IsWindow(dialog->hwnd()))
    SendDlgItemMessage(dialog->hwnd(), kBusyAnimationControl, ACM_PLAY, static_cast<WPARAM>(-1),
                       MAKELPARAM(0, 0xFFFF));
}

void StopBusyAnimation(DialogBehavior* dialog) {
  if (dialog && IsWindow(dialog->hwnd()))
    SendDlgItemMessage(dialog->hwnd(), kBusyAnimationControl, ACM_STOP, 0, 0);
}

bool OpenBusyAnimation(DialogBehavior* dialog) {
  if (!dialog || !IsWindow(dialog->hwnd())) return false;
  const auto strip =
      FindProgramResource("animation", std::to_string(kBusyAnimationResource), ".png");
  if (!strip) return false;
  const std::string path = strip->string();
  return SendDlgItemMessage(dialog->hwnd(), kBusyAnimationControl, ACM_OPEN, 0,
                            reinterpret_cast<LPARAM>(path.c_str())) != 0;
}

void StartNormalizeProgress(ProgressRange* range, int64_t start, int64_t length, int arg,
                            unsigned callback) {
  StartProgressEx(range, start, start + length, kNormalizeProgressText, arg, 0, callback);
}
