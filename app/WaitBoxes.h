// The please-wait box and the abort window of long operations that run on
// the main thread (import, export, processing, CD writing, analysis).
//
// Neither box runs a message loop or disables a window: the operation
// constructs a box, updates its text or progress, now and then pumps through
// PumpWaitMessages (core/Progress.h), which serves only paints, the audio
// devices' messages and the window registered in AbortWindowHandle (input
// for other windows waits until the operation returns), polls the box's
// cancelled flag or ContinueFlag, and destroys the box. In silent mode
// (the program state word's quiet bit) the boxes show nothing and their
// flags stay 0.
//
// Main thread only (HidePleaseWait checks it).
#pragma once

#include <atomic>
#include <string>

#include "controls/BeautyDialog.h"

class CPleaseWait;
class CAbortWindow;

// The open please-wait box, or null.
extern CPleaseWait* CurrentPleaseWait;
// The window whose messages PumpWaitMessages dispatches; null when none.
extern plat::HWND AbortWindowHandle;
// The abort window opened last while it is open (it has a window); null
// when none. The main frame's progress bar hands it its fraction.
extern CAbortWindow* CurrentAbortWindow;
// An abort window that keeps further abort windows windowless; null when none.
extern CAbortWindow* ExclusiveAbortWindow;
// SW_RESTORE, or SW_SHOWMAXIMIZED when the main frame was maximised when the
// last please-wait box opened.
extern int MainFrameShowCommand;
// Set by the main frame's activation handling when the program was activated
// while an operation ran; SetPleaseWaitText then shows the frame again.
extern std::atomic<bool> MainFrameShowRequested;
// The go-on flag of long operations (core/Progress.h's processing go-on
// flag): 1 normally; the abort button sets 0; the operation's starter sets
// it back to 1.
extern std::atomic<int>& ContinueFlag;

constexpr unsigned kPleaseWaitDialog = 651, kAbortWindowDialog = 690;
constexpr int kWaitTitleText = 288, kWaitMessageText = 103, kWaitCancelButton = 6145;
constexpr int kAbortBar = 3878, kAbortPercentText = 4049, kAbortButton = 4043;
// The texts of the abort: the ask-before-abort question and its buttons,
// and the line the box shows afterwards.
constexpr unsigned kAskAbortText = 1628, kAskAbortGoOn = 21247, kAskAbortStop = 21248,
                   kAbortedText = 283;

class CPleaseWait : public CBeautyDialog {
 public:
  // The box is up when this returns (unless noWindow or silent mode).
  CPleaseWait(const char* text, int noWindow, int showCancel);
  ~CPleaseWait() override;

  void Close();
  bool IsCancelled() const { return cancelled_; }
  bool HasWindow() const;
  bool WasPainted() const { return painted_; }

  bool onInitDialog() override;
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  void onOK() override {}
  void onCancel() override {}

 private:
  std::string firstText_;
  bool painted_ = false;
  bool noWindow_ = false;
  bool showCancel_ = false;
  bool cancelled_ = false;
  bool silent_ = false;
};

// Sets the current box's message line (text 103), registers the box as the
// abort window and pumps once.
void SetPleaseWaitText(const char* text);
// The current box's cancelled flag; 0 without a box.
int IsPleaseWaitCancelled();
// Hides the current box (main thread only; elsewhere nothing happens).
void HidePleaseWait();

class CAbortWindow : public CBeautyDialog {
 public:
  // The window is up when this returns, unless silent mode is on or an
  // exclusive abort window exists (then the object has no window and its
  // calls show nothing). parent null: the main frame.
  CAbortWindow(const char* text, int exclusive, plat::HWND parent);
  ~CAbortWindow() override;

  // 0.0 to 1.0: the bar at fraction x 1000, the percentage "%d %%" written
  // only when it changed.
  void SetProgress(float fraction);
  // The text, shortened in the middle to fit text 288.
  void SetText(const char* text);
  bool HasWindow() const;

  // Read by the owner.
  int cancelled = 0;

  bool onInitDialog() override;
  bool preTranslateMessage(plat::MSG* msg) override;
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  void onOK() override {}
  void onCancel() override {}

 private:
  void onAbortButton();

  const char* text_ = nullptr;
  bool silent_ = false;
};

// Installs what the engine tier reads of the boxes (the project loader's
// cancel check). Called by the application object at start-up.
void InstallWaitBoxHooks();
bool WaitBoxHooksInstalled();
