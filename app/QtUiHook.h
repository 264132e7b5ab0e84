// The engine tier's user-interface hook on the window layer: message boxes
// and requesters as the layer's boxes, file requesters on its file dialog.
// Requests from other threads are carried to the main thread and waited for.
// Progress shows in a modeless progress window; calls from other threads
// are handed to the main thread without waiting, and a Cancel there is seen
// by progressCancelled() on any thread.
//
// Construct on the main thread once the QApplication exists.
#pragma once

#include <memory>

#include "app/ProgressWindow.h"
#include "core/UiHook.h"

class QtUiHook : public UiHook {
 public:
  // The owner of the boxes: a layer window handle, or null.
  void setOwner(void* owner) { owner_ = owner; }

  // The main frame's progress bar: each answers false when there is none,
  // and the progress window shows instead. Main thread.
  struct FrameProgress {
    bool (*begin)(const std::string& text) = nullptr;
    bool (*update)(double fraction, const std::string& text) = nullptr;
    void (*end)() = nullptr;
  };
  void setFrameProgress(const FrameProgress& frame) { static_cast<FrameProgress&>(*frame_) = frame; }

  int messageBox(const MessageBoxRequest& request) override;
  int requester(const RequesterRequest& request) override;
  int requesterWithCheckBox(const RequesterRequest& request, bool& ticked) override;
  FileAnswer fileRequester(const FileRequest& request) override;
  void beginProgress(const std::string& title, const std::string& text, bool cancellable) override;
  void updateProgress(double fraction, const std::string& text) override;
  bool progressCancelled() override;
  void endProgress() override;

  // The layer's message box type for a request.
  static unsigned messageBoxType(const MessageBoxRequest& request);
  // The progress window while one is open (tests).
  plat::HWND progressWindow() const { return progress_->hwnd(); }

 private:
  void* owner_ = nullptr;
  ConsoleUiHook console_;
  // Shared with the calls queued for the main thread, which may outlive us.
  std::shared_ptr<ProgressWindow> progress_ = std::make_shared<ProgressWindow>();
  struct FrameState : FrameProgress {
    bool onFrame = false;  // the running progress shows on the frame
  };
  std::shared_ptr<FrameState> frame_ = std::make_shared<FrameState>();
};
