#include "app/QtUiHook.h"

#include <QCoreApplication>
#include <QThread>

#include "platform/base/Log.h"
#include "platform/ui/wnd/CommonDialogs.h"

namespace {

// Runs fn on the main thread and answers its result; on the main thread
// directly. Without an application the fallback answers.
template <typename Fn, typename Fallback>
auto onMainThread(Fn fn, Fallback fallback) -> decltype(fn()) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return fallback();
  if (QThread::currentThread() == app->thread()) return fn();
  decltype(fn()) result{};
  QMetaObject::invokeMethod(
      app, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
  return result;
}

}  // namespace

unsigned QtUiHook::messageBoxType(const MessageBoxRequest& request) {
  unsigned type = 0;
  switch (request.buttons) {
    case MessageButtons::Ok:
      type = plat::MB_OK;
      break;
    case MessageButtons::OkCancel:
      type = plat::MB_OKCANCEL;
      break;
    case MessageButtons::AbortRetryIgnore:
      type = plat::MB_ABORTRETRYIGNORE;
      break;
    case MessageButtons::YesNoCancel:
      type = plat::MB_YESNOCANCEL;
      break;
    case MessageButtons::YesNo:
      type = plat::MB_YESNO;
      break;
    case MessageButtons::RetryCancel:
      type = plat::MB_RETRYCANCEL;
      break;
  }
  switch (request.icon) {
    case MessageIcon::None:
      break;
    case MessageIcon::Error:
      type |= plat::MB_ICONERROR;
      break;
    case MessageIcon::Question:
      type |= plat::MB_ICONQUESTION;
      break;
    case MessageIcon::Warning:
      type |= plat::MB_ICONWARNING;
      break;
    case MessageIcon::Information:
      type |= plat::MB_ICONINFORMATION;
      break;
  }
  if (request.defaultButton > 0 && request.defaultButton < 4)
    type |= static_cast<unsigned>(request.defaultButton) << 8;
  if (request.helpContext) type |= plat::MB_HELP;
  return type;
}

int QtUiHook::messageBox(const MessageBoxRequest& request) {
  return onMainThread(
      [&] {
        return plat::MessageBox(static_cast<plat::HWND>(owner_), request.text, request.caption,
                                messageBoxType(request));
      },
      [&] { return console_.messageBox(request); });
}

int QtUiHook::requester(const RequesterRequest& request) {
  bool ticked = false;
  RequesterRequest plain = request;
  plain.flags &= ~kRequesterCheckBox;
  return requesterWithCheckBox(plain, ticked);
}

int QtUiHook::requesterWithCheckBox(const RequesterRequest& request, bool& ticked) {
  ticked = false;
  return onMainThread(
      [&] {
        // The requester dialogs' own check box text.
        static const std::string checkText = "Do not show this message again";
        bool withBox = request.flags & kRequesterCheckBox;
        unsigned icon = (request.flags & kRequesterIcon) ? plat::MB_ICONQUESTION : 0;
        return plat::requesterBox(static_cast<plat::HWND>(owner_), request.text, request.caption,
                                  request.buttons, request.defaultButton, icon,
                                  withBox ? &checkText : nullptr, withBox ? &ticked : nullptr);
      },
      [&] { return console_.requesterWithCheckBox(request, ticked); });
}

FileAnswer QtUiHook::fileRequester(const FileRequest& request) {
  return onMainThread(
      [&] {
        plat::FileDialogRequest r;
        using M = FileRequest::Mode;
        using D = plat::FileDialogRequest::Mode;
        r.mode = request.mode == M::Open           ? D::Open
                 : request.mode == M::OpenMultiple ? D::OpenMultiple
                 : request.mode == M::Save         ? D::Save
                                                   : D::Folder;
        r.owner = static_cast<plat::HWND>(owner_);
        r.title = request.title;
        r.filter = request.filter;
        r.filterIndex = request.filterIndex;
        r.initialFolder = request.initialFolder;
        r.initialName = request.initialName;
        r.defaultExtension = request.defaultExtension;
        return FileAnswer(plat::runFileDialog(r).paths);
      },
      [&] { return console_.fileRequester(request); });
}

namespace {

// Runs fn on the main thread: directly there, queued from other threads
// (progress never waits for the user interface). False without an
// application.
template <typename Fn>
bool queueOnMainThread(Fn fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  if (QThread::currentThread() == app->thread())
    fn();
  else
    QMetaObject::invokeMethod(app, fn, Qt::QueuedConnection);
  return true;
}

}  // namespace

void QtUiHook::beginProgress(const std::string& title, const std::string& text, bool cancellable) {
  auto progress = progress_;
  progress->resetCancelled();
  auto owner = static_cast<plat::HWND>(owner_);
  auto frame = frame_;
  if (!queueOnMainThread([progress, frame, owner, title, text, cancellable] {
        frame->onFrame = frame->begin && frame->begin(text.empty() ? title : text);
        if (!frame->onFrame) progress->open(owner, title, text, cancellable);
      }))
    console_.beginProgress(title, text, cancellable);
}

void QtUiHook::updateProgress(double fraction, const std::string& text) {
  auto progress = progress_;
  auto frame = frame_;
  if (!queueOnMainThread([progress, frame, fraction, text] {
        if (!(frame->onFrame && frame->update && frame->update(fraction, text)))
          progress->update(fraction, text);
      }))
    console_.updateProgress(fraction, text);
}

bool QtUiHook::progressCancelled() {
  return QCoreApplication::instance() ? progress_->cancelled() : console_.progressCancelled();
}

void QtUiHook::endProgress() {
  auto progress = progress_;
  auto frame = frame_;
  if (!queueOnMainThread([progress, frame] {
        if (frame->onFrame && frame->end) frame->end();
        frame->onFrame = false;
        progress->close();
      }))
    console_.endProgress();
}
