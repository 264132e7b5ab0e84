// The progress displays of the video export, the CD writing and import, the
// bounce and the normalise functions, beside the abort window:
// - CProgressDlg1, a modeless box its caller drives step by step on the main
//   thread; it disables its owner and checks for a cancel click while it
//   pumps messages;
// - CProgressDlg with CdgThreadNotify, a modal box for work on a worker
//   thread: the worker writes its progress into the hand-over object, the
//   box polls it every 400 ms and ends with the worker's result;
// - ProgressBar and ProgressMessage, window objects on the CD writing kit's
//   message bar (cd/ui/MsgBar.h);
// - the busy animation of a dialog and the normalise progress.
//
// Main thread only, except CdgThreadNotify (one worker and the main thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "cd/ui/MsgBar.h"
#include "controls/BeautyDialog.h"
#include "platform/ui/wnd/Dialog.h"

struct ProgressRange;

constexpr unsigned kProgressDlg1Template = 330, kProgressDlg1Title = 331;
constexpr int kProgressDlg1Bar = 1003, kProgressDlg1Percent = 1004;
constexpr unsigned kProgressDlgTemplate = 224;
constexpr int kProgressDlgBar = 1001;
constexpr plat::UINT_PTR kProgressDlgTimer = 1;
constexpr plat::UINT kProgressDlgTimerMs = 400;
constexpr int kBusyAnimationControl = 30001;
constexpr int kBusyAnimationResource = 30000;
constexpr unsigned kNormalizeProgressText = 284;

// The step-by-step box over a disabled owner.
class CProgressDlg1 : public plat::DialogBehavior {
 public:
  // titleId 0 keeps 331.
  explicit CProgressDlg1(int titleId = 0);
  // Destroys a live window and pumps once.
  ~CProgressDlg1() override;

  // 1 when the box is up (centred on the desktop, its owner disabled).
  int Create(plat::HWND parent);
  void SetRange(int lower, int upper);
  // Pumps, moves the bar and rewrites "%d%c" only when the percentage changed.
  void SetPos(int position);
  // Pumps, then returns the cancel flag and clears it.
  int CheckCancelButton();
  // Re-enables the owner, then destroys the window.
  bool DestroyWindow();
  void PostClose();

  bool onInitDialog() override;
  // Button 2 or Escape: the cancel flag; the box stays open.
  void onCancel() override;
  void onOK() override {}

 private:
  void pump();

  int titleId_ = kProgressDlg1Title;
  int lower_ = 0, upper_ = 100, step_ = 10;
  int cancel_ = 0;
  int cancelled_ = 0;  // also set by the click, never cleared
  plat::HWND owner_ = nullptr;
  bool ownerDisabled_ = false;
};

// Progress handed from one worker thread to the dialog's timer. Each field
// is an atomic of its own: the worker writes, the main thread reads, and a
// reader may see the position of one update with the percentage of the
// next, never a torn value.
class CdgThreadNotify {
 public:
  void SetRange(int lower, int upper);
  // Ignored outside the range; a new percentage marks the object changed.
  void SetPos(unsigned position);
  void OffsetPos(int delta);
  void SetDone(int result);
  bool IsDone() const { return done_.load(std::memory_order_acquire) != 0; }
  bool IsCancelled() const { return cancel_.load() != 0; }
  void Cancel() { cancel_.store(1); }
  // The result once done, else 0.
  int GetResult() const;
  bool HasChanged() const { return changed_.load() != 0; }
  // The percentage; clears the changed mark.
  int TakePercent();
  void* GetUserData() const { return userData_.load(); }
  void SetUserData(void* data) { userData_.store(data); }
  int Position() const { return pos_.load(); }

 private:
  std::atomic<int> changed_{0};
  std::atomic<int> percent_{0};
  std::atomic<int> lower_{0}, upper_{100};
  std::atomic<int> pos_{0};
  std::atomic<void*> userData_{nullptr};
  std::atomic<int> cancel_{0};
  std::atomic<int> done_{0};
  std::atomic<int> result_{0};
};

// The modal box of worker-thread work: DoModal returns the worker's result.
class CProgressDlg : public CBeautyDialog {
 public:
  explicit CProgressDlg(plat::HWND parent);

  CdgThreadNotify& Notify() { return notify_; }
  // The window title; empty shows "running...".
  std::string title;

  bool onInitDialog() override;
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  // The cancel request is raised and button 2 disabled; the box stays open
  // until the worker reports done.
  void onCancel() override;
  void onOK() override {}

 private:
  CdgThreadNotify notify_;
};

// A window object on the kit's progress bar in a dialog.
class ProgressBar : public plat::WindowBehavior {
 public:
  explicit ProgressBar(plat::HWND dialog, MsgBar::Kind kind = MsgBar::kProgressBar);
  ~ProgressBar() override;
  // Detaches and destroys the kit's bar; the kit's result.
  int Release();
  MsgBar* bar() const { return bar_; }

 protected:
  MsgBar* bar_ = nullptr;
};

// The same bar as a message line.
class ProgressMessage : public ProgressBar {
 public:
  explicit ProgressMessage(plat::HWND dialog) : ProgressBar(dialog, MsgBar::kMessageLine) {}
  // The text of the id formatted with the arguments (63 characters at most).
  void SetMessage(int textId, ...);
  // The arguments, one after the other, in the second text.
  void SetSecondMessage(int argc, char** argv);
};

// The animation control 30001 of a dialog.
void PlayBusyAnimation(plat::DialogBehavior* dialog);
void StopBusyAnimation(plat::DialogBehavior* dialog);
// Opens animation 30000 (the program's frame strip); false when missing.
bool OpenBusyAnimation(plat::DialogBehavior* dialog);

// The main frame's progress for start .. start + length with text 284.
void StartNormalizeProgress(ProgressRange* range, int64_t start, int64_t length, int arg,
                            unsigned callback);
