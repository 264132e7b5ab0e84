// The docking layout: for every tool window that sits or sat in a docking
// bar (CResizableDockingWindow), where it was (edge, floating, its three
// sizes, its last floating position), whether it is open, the order in which
// windows closed and, for visualisation windows, their settings; and the
// order of the bars in the four dock bars (DockArrangement.h). One manager
// belongs to the main frame.
//
// The layout lives per workspace in section "W<active workspace id>" of the
// tool-bar settings file ("DockingMgtCount", "Entry%ld_...",
// "DockingArrangementCount%ld", "DockBar%ld_Entry%ld"); reading goes to the
// main settings file while no tool-bar settings file exists.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/DockArrangement.h"
#include "controls/VisuWindowSettings.h"
#include "platform/ui/gdi/Geometry.h"

class CResizableDockingWindow;
namespace plat {
class DockBar;
class ControlBar;
}  // namespace plat

// The kinds of tool window a docking bar holds (its control id).
constexpr int DOCKID_VISUALISATION = 660, DOCKID_MANAGER = 739, DOCKID_TRANSPORT = 33158;

struct DockingEntry {
  int32_t ControlID = 0;
  int32_t Idx = -1;
  int32_t InternalState = 0;
  int32_t IdDockBar = 59422;
  int32_t bFloating = 0;
  plat::Size SizeHorz{-1, -1};
  plat::Size SizeVert{-1, -1};
  plat::Size SizeFloat{-1, -1};
  plat::Point LastFloatPos{0, 0};
  int32_t ClosingCount = -1;
  VisuWindowSettings VisuSettings = DefaultDockedVisuSettings();

  // An entry prepared for a lookup of that control id (closing count -1: a
  // window is being opened; 0: read from the file).
  static DockingEntry Prepared(int controlId, int key, int closingCount);
  // Takes the bar's place: its dock bar, floating state, last floating
  // position and its three sizes.
  void TakeBarPlacement(const CResizableDockingWindow& bar);
};

class DockingManager {
 public:
  DockingManager();

  // Index 0 top, 1 left, 2 bottom, 3 right.
  std::array<DockArrangement, 4> m_Arrangement;
  // The visualisation slots handed between the docked windows and the
  // first visualisation engine.
  std::array<VisuWindowSettings, 10> m_VisuSlots;
  std::vector<DockingEntry> m_Entries;

  static int ArrangementIndexOf(int dockBarId);
  static int DockBarIdOfArrangement(int index);

  void FindEntry(DockingEntry& query);
  void StoreEntry(DockingEntry& entry);
  void FindReopenEntry(DockingEntry& query);
  void FindUnusedOpenEntry(DockingEntry& query);
  CResizableDockingWindow* FindDockingWindow(int controlId, int key);

  // Stores an open entry for every visible bar with a tool window (of that
  // control id, -1 for all), as the layout's save does.
  void StoreOpenEntries(int controlId);
  void SaveLayout();
  void LoadLayout();
  void CloseDockingWindows(int controlId);
  void ReopenDockedWindows(int controlId);
  void ReopenManagerWindows();

  void StoreVisuWindowPlacements();
  void HandOverVisuSlots();
  bool PrepareVisuSlots();

  // Arrangement memory (DockArrangement.cpp).
  void CaptureArrangement();
  void DockAtRememberedPlace(CResizableDockingWindow* bar, const DockingEntry& entry);
  // The live list of a dock bar, with the array index of each item.
  static DockArrangement LiveArrangement(const plat::DockBar* dockBar,
                                         std::vector<int>* arrayIndex = nullptr);
  // The item that stands for a bar in a live list; false for a bar of a
  // known kind that holds no tool window.
  static bool ItemOfBar(const plat::ControlBar* bar, DockArrangementItem* item);

 private:
  void writeEntry(const DockingEntry& e, int index, const char* file, const char* section);
  bool readEntry(DockingEntry& e, int index, const char* file, const char* section);
};

// The section of the active workspace ("W%d") and the files: the tool-bar
// settings file to write, the file to read (empty: the main settings file).
std::string DockingLayoutSection();
std::string DockingLayoutWriteFile();
std::string DockingLayoutReadFile();
