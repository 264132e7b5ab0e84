#include "platform/ui/Application.h"

#include <QApplication>
#include <QMainWindow>
#include <QSocketNotifier>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "platform/base/Log.h"
#include "platform/ui/wnd/Window.h"

namespace plat {
namespace {

int g_signalPipe[2] = {-1, -1};
Application::StopHandler g_stopHandler = nullptr;
EventGuard g_eventGuard = nullptr;

// Qt's event delivery, every event through the program's guard.
class GuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (!g_eventGuard) return QApplication::notify(receiver, event);
    struct Delivery {
      GuardedApplication* app;
      QObject* receiver;
      QEvent* event;
    } delivery{this, receiver, event};
    return g_eventGuard(
        [](void* context) {
          auto* d = static_cast<Delivery*>(context);
          return d->app->QApplication::notify(d->receiver, d->event);
        },
        &delivery);
  }
};

void onStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Chooses the offscreen platform when no display is reachable and the user
// has not chosen a platform.
void choosePlatform() {
  if (std::getenv("QT_QPA_PLATFORM")) return;
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace

void setEventGuard(EventGuard guard) { g_eventGuard = guard; }

struct Application::Impl {
  std::unique_ptr<QApplication> app;
  std::unique_ptr<QMainWindow> mainWindow;
  std::unique_ptr<QSocketNotifier> signalNotifier;
};

Application::Application(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
  choosePlatform();
  impl_->app = std::make_unique<GuardedApplication>(argc, argv);
  QApplication::setApplicationName("corvadyne");
  QApplication::setOrganizationName("Orvanta");

  if (::pipe(g_signalPipe) == 0) {
    impl_->signalNotifier =
        std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(impl_->signalNotifier.get(), &QSocketNotifier::activated, [] {
      char byte;
      [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &byte, 1);
      log(LogLevel::Info, "stop requested, closing");
      if (g_stopHandler && g_stopHandler()) return;
      QApplication::closeAllWindows();
      QApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
  } else {
    log(LogLevel::Warning, "no signal pipe; SIGTERM ends the program without clean-up");
  }
}

Application::~Application() {
  g_stopHandler = nullptr;
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  impl_->signalNotifier.reset();
  impl_->mainWindow.reset();
  impl_->app.reset();
  for (int& fd : g_signalPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void Application::showMainWindow(const std::string& title) {
  impl_->mainWindow = std::make_unique<QMainWindow>();
  impl_->mainWindow->setWindowTitle(QString::fromStdString(title));
  impl_->mainWindow->resize(1024, 700);
  impl_->mainWindow->show();
}

void Application::showMainWindow(void* windowHandle) {
  HWND hwnd = static_cast<HWND>(windowHandle);
  ShowWindow(hwnd, SW_SHOW);
  if (QWidget* host = hostWidget(hwnd))
    QObject::connect(host, &QObject::destroyed, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
}

void Application::setStopHandler(StopHandler handler) { g_stopHandler = handler; }

int Application::run() { return QApplication::exec(); }

bool Application::isOffscreen() const {
  return QGuiApplication::platformName() == QLatin1String("offscreen");
}

}  // namespace plat
