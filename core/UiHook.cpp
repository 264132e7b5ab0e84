#include "core/UiHook.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<UiHook*> g_hook{nullptr};

ConsoleUiHook& consoleDefault() {
  static ConsoleUiHook hook;
  return hook;
}

}  // namespace

UiHook& uiHook() {
  UiHook* hook = g_hook.load(std::memory_order_acquire);
  return hook ? *hook : consoleDefault();
}

void setUiHook(UiHook* hook) { g_hook.store(hook, std::memory_order_release); }

std::vector<int> messageButtonIds(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok: return {kIdOk};
    case MessageButtons::OkCancel: return {kIdOk, kIdCancel};
    case MessageButtons::AbortRetryIgnore: return {kIdAbort, kIdRetry, kIdIgnore};
    case MessageButtons::YesNoCancel: return {kIdYes, kIdNo, kIdCancel};
    case MessageButtons::YesNo: return {kIdYes, kIdNo};
    case MessageButtons::RetryCancel: return {kIdRetry, kIdCancel};
  }
  return {kIdOk};
}

int ConsoleUiHook::messageBox(const MessageBoxRequest& request) {
  std::vector<int> ids = messageButtonIds(request.buttons);
  int index = request.defaultButton;
  if (index < 0 || index >= static_cast<int>(ids.size())) index = 0;
  std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
  return ids[static_cast<size_t>(index)];
}

int ConsoleUiHook::requester(const RequesterRequest& request) {
  if (request.buttons.empty()) return -1;
  int index = request.defaultButton;
  if (index < 0 || index >= static_cast<int>(request.buttons.size())) index = 0;
  std::fprintf(stderr, "[%s] %s -> %s\n", request.caption.c_str(), request.text.c_str(),
               request.buttons[static_cast<size_t>(index)].c_str());
  return index;
}

FileAnswer ConsoleUiHook::fileRequester(const FileRequest& request) {
  std::fprintf(stderr, "[%s] no file requester without a display; cancelled\n",
               request.title.c_str());
  return {};
}

void ConsoleUiHook::beginProgress(const std::string& title, const std::string& text, bool) {
  std::lock_guard lock(mutex_);
  title_ = title;
  lastPercent_ = -1;
  std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
}

void ConsoleUiHook::updateProgress(double fraction, const std::string&) {
  int percent = static_cast<int>(fraction * 100.0);
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  std::lock_guard lock(mutex_);
  // One line per tenth keeps logs readable.
  if (percent / 10 == lastPercent_ / 10) return;
  lastPercent_ = percent;
  std::fprintf(stderr, "[%s] %d%%\n", title_.c_str(), percent);
}

bool ConsoleUiHook::progressCancelled() { return false; }

void ConsoleUiHook::endProgress() {
  std::lock_guard lock(mutex_);
  lastPercent_ = -1;
}
