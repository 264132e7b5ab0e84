// What the engine tier needs of the application shell and the window system.
//
// Core code posts messages to windows, writes the program's log and asks
// which thread is the main one; those services belong to the application
// shell, a higher tier. The shell installs its ShellHook at start-up; tests
// install a recording one. Without an installed hook the defaults below
// answer: no main frame, no main thread known, log text to standard error.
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
};

// The installed hook; never null (the defaults stand in when none is set).
ShellHook& shellHook();

// Installs a hook; nullptr restores the defaults. The caller keeps the hook
// alive while it is installed.
void setShellHook(ShellHook* hook);
