#include "app/QtShellHook.h"

#include <QApplication>
#include <QKeyEvent>
#include <ctime>
#include <fstream>

#include "app/WaitBoxes.h"
#include "core/KeyState.h"
#include "core/Progress.h"
#include "core/MainThread.h"
#include "core/PathTable.h"
#include "core/SyncTrace.h"
#include "core/Texts.h"
#include "platform/base/Process.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Thread.h"
#include "platform/ui/wnd/Window.h"

QtShellHook::QtShellHook() : mainThread_(plat::currentThreadId()) {
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

QtShellHook::~QtShellHook() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void QtShellHook::setLogFolder(std::filesystem::path folder) {
  std::lock_guard lock(logMutex_);
  logFolder_ = std::move(folder);
}

int QtShellHook::WriteLogEntry(std::string_view text, bool withHeader, const char* logName,
                               const char* folder) {
  if (!text.data()) return 0;
  std::lock_guard lock(logMutex_);
  // The folder's directory part; without one the crash log's folder (path
  // id 57, or the folder a test set). Without a name the crash log itself.
  std::filesystem::path dir;
  if (folder) {
    std::error_code ec;
    const std::filesystem::path given(folder);
    const bool isFolder = (!given.empty() && given.native().back() == '/') ||
                          std::filesystem::is_directory(given, ec);
    dir = isFolder ? given : given.parent_path();
  } else if (!logFolder_.empty()) {
    dir = logFolder_;
  } else {
    dir = std::filesystem::path(GetPathByIdStatic(57)).parent_path();
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::filesystem::path file =
      dir / (logName ? std::filesystem::path(logName).replace_extension(".log").string()
                     : std::string(kLogName));
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) {
    plat::log(plat::LogLevel::Warning, "log file %s cannot be written", file.c_str());
    return 0;
  }
  if (withHeader) out << LogEntryHeader();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out << "\r\n";
  out.flush();
  return out ? 1 : 0;
}

bool QtShellHook::PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam) {
  return plat::PostMessage(static_cast<plat::HWND>(window), message, wParam, lParam);
}

void QtShellHook::MainThreadRequestsPosted() {
  // A queued call: runs on the thread of the application object (the main
  // thread) from its event loop, whichever thread posted.
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [] { DrainMainThreadRequests(); }, Qt::QueuedConnection);
}

void QtShellHook::ReleaseMouseCapture() { plat::ReleaseCapture(); }

void QtShellHook::ProcessInputEvents() {
  if (IsMainThread()) QCoreApplication::processEvents();
}

bool QtShellHook::OpenDocument(const char* path) {
  // The desktop's opener, with the path as one argument: no shell sees it.
  return path && *path && plat::startProgram({"xdg-open", path});
}

WindowHandle QtShellHook::OpenAbortWindow(std::string_view text, bool exclusive) {
  if (!IsMainThread()) return nullptr;
  auto open = std::make_unique<OpenAbortBox>();
  open->text = std::string(text);
  open->box = std::make_unique<CAbortWindow>(open->text.c_str(), exclusive ? 1 : 0, nullptr);
  // Silent mode or an exclusive box: nothing shows, nothing to keep.
  if (!open->box->HasWindow()) return nullptr;
  WindowHandle handle = open->box->hwnd();
  abortBoxes_.push_back(std::move(open));
  return handle;
}

void QtShellHook::CloseAbortWindow(WindowHandle box) {
  for (auto it = abortBoxes_.begin(); it != abortBoxes_.end(); ++it)
    if (!box || (*it)->box->hwnd() == box) {
      abortBoxes_.erase(it);
      return;
    }
}

void QtShellHook::SetAbortWindowProgress(float fraction) {
  if (IsMainThread() && CurrentAbortWindow) CurrentAbortWindow->SetProgress(fraction);
}

bool QtShellHook::AbortWindowOpen() {
  return AbortWindowHandle && plat::IsWindow(AbortWindowHandle);
}

WindowHandle QtShellHook::abortWindow() const {
  return AbortWindowHandle && plat::IsWindow(AbortWindowHandle) ? AbortWindowHandle : nullptr;
}

void QtShellHook::PumpWaitMessages(unsigned kinds) {
  if (!IsMainThread()) return;
  unsigned wait = 0;
  if (kinds & kPumpWaveInput) wait |= plat::kWaitWaveInput;
  if (kinds & kPumpWaveOutput) wait |= plat::kWaitWaveOutput;
  if (kinds & kPumpPaint) wait |= plat::kWaitPaint;
  plat::HWND window = (kinds & kPumpAbortWindow) ? AbortWindowHandle : nullptr;
  plat::pumpWaitMessages(window, wait);
}

void QtShellHook::HidePleaseWaitWindow() { HidePleaseWait(); }

void QtShellHook::DispatchQueuedCommandsExceptCancel() {
  if (IsMainThread()) plat::dispatchQueuedCommands(true);
}

bool QtShellHook::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      // Each key event reaches the window object and then its widget; feed
      // the widget's copy only.
      if (watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (unsigned vk = plat::virtualKeyFromQtKey(key->key())) {
          if (event->type() == QEvent::KeyPress)
            KeyStateKeyDown(static_cast<int>(vk));
          else if (!key->isAutoRepeat())
            KeyStateKeyUp(static_cast<int>(vk));
        }
      }
      break;
    case QEvent::ApplicationStateChange: {
      bool active = static_cast<QApplicationStateChangeEvent*>(event)->applicationState() ==
                    Qt::ApplicationActive;
      if (!active) KeyStateReset();
      SetAppForegroundFlag(active);
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
