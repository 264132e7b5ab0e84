// The visualisation windows of the first visualisation engine in their
// least form: numbered windows (0 and up) that each keep a settings record,
// reopened from the engine's ten settings slots (AnalyzerTables.P) and
// docked in bars of control id 660 while visualisation docking is on. A
// window draws its analyzer's empty display (grid, scale and type) in the
// record's colours; the analyzers themselves and their feed from playback
// come with the visualisation subsystem.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "controls/VisuWindowSettings.h"
#include "platform/ui/wnd/Window.h"

namespace plat {
class FrameWindow;
}

class VisuWindow : public plat::WindowBehavior {
 public:
  explicit VisuWindow(int number, const VisuWindowSettings& settings);
  ~VisuWindow() override;

  int number() const { return m_nNumber; }
  VisuWindowSettings& settings() { return m_Settings; }
  bool create(const plat::Rect& screen);

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  void onDetached() override;

  // The analyzer's name for its type ("Oscilloscope", ...).
  static std::string TypeName(int type);

 private:
  void paint(plat::HDC dc);
  void storeClosedEntry();
  int m_nNumber;
  VisuWindowSettings m_Settings;
};

// The open windows of the first engine, by number.
const std::vector<VisuWindow*>& VisuWindows();
VisuWindow* VisuWindowOf(plat::HWND hwnd);
// Opens window `number` with the settings (a free window at the record's
// rectangle, or docked while visualisation docking is on).
VisuWindow* OpenVisuWindow(int number, const VisuWindowSettings& settings);
int DockVisuWindows();
int ReopenVisuWindows(plat::FrameWindow* frame, int firstEngine, int createDefault, int mode);
void CloseVisuWindows();

void InstallVisuWindowHooks();
