// What the engine tier needs of the application shell and the window system.
//
// Core code posts messages to windows, writes the program's log and asks
// which thread is the main one; those services belong to the application
// shell, a higher tier. The shell installs its ShellHook at start-up; tests
// install a recording one. Without an installed hook the defaults below
// answer: no main frame, no main thread known, log text to standard error.
// The functions after the first four have defaults that stand for a shell
// without the service (nothing queued, nothing to pump, no status bar), so a
// hook needs to override only what it offers.
//
// Every function may be called from any thread unless it says otherwise.
#pragma once

#include <cstdint>
#include <string_view>

// An opaque window handle of the window layer; null is no window.
using WindowHandle = void*;

class ShellHook {
 public:
  virtual ~ShellHook() = default;

  // Appends text and CR LF to the log file `logName` (null: the default
  // log) in `folder` (null: the program's log folder); with header, a
  // dashed block with the product title and the local date and time comes
  // first. Returns 0 when the log cannot be written.
  virtual int WriteLogEntry(std::string_view text, bool withHeader, const char* logName,
                            const char* folder) = 0;

  // Queues a message for a window; false when it could not be queued.
  virtual bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam) = 0;

  // The main frame window, null while there is none.
  virtual WindowHandle MainFrame() = 0;

  // The thread id (plat::currentThreadId) of the main thread; 0 when unknown.
  virtual uint32_t MainThreadId() = 0;

  // Requests were queued for the main thread (core/MainThread.h): the
  // shell's event loop should call DrainMainThreadRequests() soon. Any thread.
  virtual void MainThreadRequestsPosted() {}

  // Releases the mouse capture, if a window holds it. Main thread only.
  virtual void ReleaseMouseCapture() {}

  // Hides the please-wait window when it exists. Main thread only.
  virtual void HidePleaseWaitWindow() {}

  // Takes every queued command of the calling thread out of its queue and
  // dispatches those that are not Cancel commands (Cancel ones are dropped),
  // so a requester does not answer a click meant for the window below it.
  virtual void DispatchQueuedCommandsExceptCancel() {}

  // Shows text in the first pane of the main frame's status bar; false when
  // there is no status bar. Main thread only.
  virtual bool ShowStatusText(std::string_view text) {
    (void)text;
    return false;
  }

  // Message pumping while the main thread works (see PumpWaitMessages in
  // core/Progress.h). Main thread only.
  enum PumpKind : unsigned {
    kPumpWaveInput = 1,   // wave input data messages
    kPumpWaveOutput = 2,  // wave output done messages
    kPumpPaint = 4,       // paint messages
    kPumpAbortWindow = 8  // every message of the abort window; Enter, Escape
                          // and Space stop the pumping and stay queued
  };
  virtual bool AbortWindowOpen() { return false; }
  virtual void PumpWaitMessages(unsigned kinds) { (void)kinds; }

  // The modeless progress box of long offline work (CAbortWindow): shows
  // text and a cancel button that clears the keep-going flag; the handle
  // closes it again. Null when the shell shows none. Main thread only.
  virtual WindowHandle OpenAbortWindow(std::string_view text, bool exclusive) {
    (void)text;
    (void)exclusive;
    return nullptr;
  }
  virtual void CloseAbortWindow(WindowHandle box) { (void)box; }
  // Moves the open abort window's bar and percentage to fraction (0 to 1);
  // nothing while none is open. Main thread only.
  virtual void SetAbortWindowProgress(float fraction) { (void)fraction; }

  // Opens a document with the desktop's "open" action (the file's own
  // program), started with an argument vector, never through a shell.
  // false when nothing could be started. Main thread only.
  virtual bool OpenDocument(const char* path) {
    (void)path;
    return false;
  }

  // Delivers pending keyboard events to the key-state tracker
  // (core/KeyState.h) while the main thread waits for a key to be released.
  virtual void ProcessInputEvents() {}
};

// The installed hook; never null (the defaults stand in when none is set).
ShellHook& shellHook();

// Installs a hook; nullptr restores the defaults. The caller keeps the hook
// alive while it is installed.
void setShellHook(ShellHook* hook);
