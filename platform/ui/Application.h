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

class Application {
 public:
  Application(int& argc, char** argv);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Shows an empty top-level main window with the given title.
  void showMainWindow(const std::string& title);

  // Runs the event loop; returns the exit code.
  int run();

  // True when Qt runs without a display.
  bool isOffscreen() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
