// The application shell's services for the engine tier over the window
// layer and Qt: the main thread, requests handed to it, messages posted to
// layer windows, the mouse capture, the program's log file, and the key
// state and foreground flag (core/KeyState.h) fed from Qt's input events,
// and the wait boxes of long operations (app/WaitBoxes.h): the abort windows
// the engine tier opens, the selective pump that serves only the registered
// abort window, paints and audio messages while input for other windows
// waits, hiding the please-wait box, and the queued commands a requester
// dispatches before it shows.
//
// Construct and install on the main thread once the QApplication exists.
#pragma once

#include <QObject>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ShellHooks.h"

class CAbortWindow;

class QtShellHook : public QObject, public ShellHook {
 public:
  QtShellHook();
  ~QtShellHook() override;

  // The main frame: a layer window handle (null: none).
  void setMainFrame(WindowHandle frame) { mainFrame_ = frame; }
  // The main frame's status line (null: none, ShowStatusText answers false).
  using StatusTextHandler = bool (*)(std::string_view text);
  void setStatusTextHandler(StatusTextHandler handler) { statusText_ = handler; }
  bool ShowStatusText(std::string_view text) override { return statusText_ && statusText_(text); }
  // The log folder (default: the crash log's folder, path id 57).
  void setLogFolder(std::filesystem::path folder);

  int WriteLogEntry(std::string_view text, bool withHeader, const char* logName,
                    const char* folder) override;
  bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam,
                         intptr_t lParam) override;
  WindowHandle MainFrame() override { return mainFrame_; }
  uint32_t MainThreadId() override { return mainThread_; }
  void MainThreadRequestsPosted() override;
  void ReleaseMouseCapture() override;
  void ProcessInputEvents() override;
  bool OpenDocument(const char* path) override;
  WindowHandle OpenAbortWindow(std::string_view text, bool exclusive) override;
  void CloseAbortWindow(WindowHandle box) override;
  // The open abort window (CurrentAbortWindow), whoever opened it.
  void SetAbortWindowProgress(float fraction) override;
  // Whether a registered abort window (AbortWindowHandle) exists.
  bool AbortWindowOpen() override;
  // The layer's wait pump: the kinds asked for, and with kPumpAbortWindow
  // the registered abort window's messages (its abort button clears the
  // go-on flag); other windows' input stays queued. Main thread only.
  void PumpWaitMessages(unsigned kinds) override;
  void HidePleaseWaitWindow() override;
  void DispatchQueuedCommandsExceptCancel() override;
  // The registered abort window, null while none is open.
  WindowHandle abortWindow() const;

  // The log file's name in the log folder.
  static constexpr const char* kLogName = "crash.log";

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WindowHandle mainFrame_ = nullptr;
  StatusTextHandler statusText_ = nullptr;
  uint32_t mainThread_ = 0;
  std::mutex logMutex_;
  std::filesystem::path logFolder_;
  // The abort windows opened through OpenAbortWindow, with their texts.
  struct OpenAbortBox {
    std::string text;
    std::unique_ptr<CAbortWindow> box;
  };
  std::vector<std::unique_ptr<OpenAbortBox>> abortBoxes_;
};
