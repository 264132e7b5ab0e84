// The program's application object over Qt: creates the Qt application (on
// the offscreen platform when there is no display), shows the main window and
// runs the event loop until the window closes or the process is asked to
// stop (SIGINT, SIGTERM).
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

namespace plat {

// Runs the delivery of each of Qt's own events (QApplication::notify) inside
// the program's guard: the guard calls deliver(context) once and returns its
// result, or false when it stopped a fault. Null: no guard.
using EventGuard = bool (*)(bool (*deliver)(void* context), void* context);
void setEventGuard(EventGuard guard);

class Application {
 public:
  Application(int& argc, char** argv);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Shows an empty top-level main window with the given title.
  void showMainWindow(const std::string& title);

  // Shows a window of the window layer as the main window: the event loop
  // ends when the window is gone.
  void showMainWindow(void* windowHandle);

  // Runs the event loop; returns the exit code.
  int run();

  // True when Qt runs without a display.
  bool isOffscreen() const;

  // What a stop request (SIGINT, SIGTERM) does: the handler's answer true
  // means it took the request (the program's main frame closes as if asked
  // by the user); without a handler, or when it answers false, every window
  // closes and the event loop ends.
  using StopHandler = bool (*)();
  void setStopHandler(StopHandler handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
