// A user-interface hook for tests: answers are queued in advance, every
// request is recorded. A request with no queued answer takes the default
// button (file requesters: cancel) and is flagged as unanswered.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "core/UiHook.h"

namespace testkit {

class ScriptedUiHook : public UiHook {
 public:
  struct Record {
    enum class Kind { MessageBox, Requester, FileRequester, ProgressBegin, ProgressUpdate, ProgressEnd };
    Kind kind;
    std::string text;     // message or requester text, progress text
    std::string caption;  // caption or title
    std::vector<std::string> buttons;
    double fraction = 0.0;
    bool answered = true;  // false when no answer was queued
  };

  // Installs itself for the lifetime of the object.
  ScriptedUiHook();
  ~ScriptedUiHook() override;

  void queueMessageAnswer(int id);
  void queueRequesterAnswer(int index);
  void queueFileAnswer(FileAnswer answer);
  // Progress reports a cancel after this many updates (-1: never).
  void cancelProgressAfter(int updates);

  std::vector<Record> records() const;
  size_t unanswered() const;

  int messageBox(const MessageBoxRequest& request) override;
  int requester(const RequesterRequest& request) override;
  FileAnswer fileRequester(const FileRequest& request) override;
  void beginProgress(const std::string& title, const std::string& text, bool cancellable) override;
  void updateProgress(double fraction, const std::string& text) override;
  bool progressCancelled() override;
  void endProgress() override;

 private:
  mutable std::mutex mutex_;
  std::deque<int> messageAnswers_;
  std::deque<int> requesterAnswers_;
  std::deque<FileAnswer> fileAnswers_;
  std::vector<Record> records_;
  int cancelAfter_ = -1;
  int updates_ = 0;
};

}  // namespace testkit
