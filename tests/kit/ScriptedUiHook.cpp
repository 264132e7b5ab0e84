#include "tests/kit/ScriptedUiHook.h"

namespace testkit {

ScriptedUiHook::ScriptedUiHook() { setUiHook(this); }
ScriptedUiHook::~ScriptedUiHook() { setUiHook(nullptr); }

void ScriptedUiHook::queueMessageAnswer(int id) {
  std::lock_guard lock(mutex_);
  messageAnswers_.push_back(id);
}

void ScriptedUiHook::queueRequesterAnswer(int index) {
  std::lock_guard lock(mutex_);
  requesterAnswers_.push_back(index);
}

void ScriptedUiHook::queueFileAnswer(FileAnswer answer) {
  std::lock_guard lock(mutex_);
  fileAnswers_.push_back(std::move(answer));
}

void ScriptedUiHook::cancelProgressAfter(int updates) {
  std::lock_guard lock(mutex_);
  cancelAfter_ = updates;
}

std::vector<ScriptedUiHook::Record> ScriptedUiHook::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

size_t ScriptedUiHook::unanswered() const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const Record& r : records_) n += r.answered ? 0 : 1;
  return n;
}

int ScriptedUiHook::messageBox(const MessageBoxRequest& request) {
  std::lock_guard lock(mutex_);
  Record r{Record::Kind::MessageBox, request.text, request.caption, {}, 0.0, true};
  int answer;
  if (!messageAnswers_.empty()) {
    answer = messageAnswers_.front();
    messageAnswers_.pop_front();
  } else {
    std::vector<int> ids = messageButtonIds(request.buttons);
    int index = request.defaultButton;
    if (index < 0 || index >= static_cast<int>(ids.size())) index = 0;
    answer = ids[static_cast<size_t>(index)];
    r.answered = false;
  }
  records_.push_back(std::move(r));
  return answer;
}

int ScriptedUiHook::requester(const RequesterRequest& request) {
  std::lock_guard lock(mutex_);
  Record r{Record::Kind::Requester, request.text, request.caption, request.buttons, 0.0, true};
  int answer;
  if (!requesterAnswers_.empty()) {
    answer = requesterAnswers_.front();
    requesterAnswers_.pop_front();
  } else {
    answer = request.defaultButton;
    r.answered = false;
  }
  records_.push_back(std::move(r));
  return answer;
}

FileAnswer ScriptedUiHook::fileRequester(const FileRequest& request) {
  std::lock_guard lock(mutex_);
  Record r{Record::Kind::FileRequester, request.filter, request.title, {}, 0.0, true};
  FileAnswer answer;
  if (!fileAnswers_.empty()) {
    answer = std::move(fileAnswers_.front());
    fileAnswers_.pop_front();
  } else {
    r.answered = false;
  }
  records_.push_back(std::move(r));
  return answer;
}

void ScriptedUiHook::beginProgress(const std::string& title, const std::string& text, bool) {
  std::lock_guard lock(mutex_);
  updates_ = 0;
  records_.push_back({Record::Kind::ProgressBegin, text, title, {}, 0.0, true});
}

void ScriptedUiHook::updateProgress(double fraction, const std::string& text) {
  std::lock_guard lock(mutex_);
  ++updates_;
  records_.push_back({Record::Kind::ProgressUpdate, text, {}, {}, fraction, true});
}

bool ScriptedUiHook::progressCancelled() {
  std::lock_guard lock(mutex_);
  return cancelAfter_ >= 0 && updates_ >= cancelAfter_;
}

void ScriptedUiHook::endProgress() {
  std::lock_guard lock(mutex_);
  records_.push_back({Record::Kind::ProgressEnd, {}, {}, {}, 0.0, true});
}

}  // namespace testkit
