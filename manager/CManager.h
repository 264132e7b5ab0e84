// CManager, the manager window, in its least form: a numbered tool window
// with the tab strip of its pages, docked in a bar of control id 739 while
// manager docking is on. Its number is the docking key: the first open
// docking entry no bar uses, else the entry to reopen, else the first number
// no other manager window has. The pages themselves (file browser, objects,
// tracks, markers, ranges, instruments, loop library) come with the manager
// subsystem; this window names them and shows none.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/wnd/Window.h"

class CManager : public plat::WindowBehavior {
 public:
  static constexpr int kPages = 7;
  // The system command that switches manager docking on.
  static constexpr plat::UINT kEnableDockingCommand = 42599;

  CManager();
  ~CManager() override;

  int number() const { return m_nNumber; }
  int page() const { return m_nPage; }
  void setPage(int page);
  // Made hidden as a free window (a popup with a caption).
  bool create();
  // Its configuration as far as the docking layout keeps it: with manager
  // docking on, its docking entry as closed (closing count 1), from its bar
  // when it sits in one. The pages' own settings come with the pages.
  void SaveConfig();

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  void onDetached() override;

  static std::string PageName(int page);

 private:
  void paint(plat::HDC dc);
  int m_nNumber = 1;
  int m_nPage = 0;
};

// The open manager windows, in the order they opened.
const std::vector<CManager*>& ManagerWindows();
CManager* ManagerOf(plat::HWND hwnd);
void OpenManagerWindows(int count);
void UpdateManagerCaption(CManager* manager);
// Writes "ManagerConfig"/"Count" to the main settings file, then closes
// every open manager window, the last first.
void SaveAndCloseManagerWindows();

void InstallManagerWindowHooks();
