// A fixture with the program's real main frame on a manual message clock,
// the shell hooks of the window layer, the dialog templates and a scripted
// user-interface hook: the program's boxes open over it as in the program.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "app/CoreWindowHooks.h"
#include "app/MainFrame.h"
#include "app/QtShellHook.h"
#include "app/SplashWnd.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/ShellHooks.h"
#include "platform/base/Paths.h"
#include "platform/ui/frame/MenuResources.h"
#include "platform/ui/wnd/Dialog.h"
#include "platform/ui/wnd/Window.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"

class OverMainFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(&clock);
    plat::registerFrameKitClasses();
    plat::clearMenuResources();
    ASSERT_GT(plat::loadMenuResources(plat::programFolder() / "menus"), 0);
    plat::clearDialogTemplates();
    ASSERT_GT(plat::loadDialogTemplates(plat::programFolder() / "dialogs"), 0);
    InitGUILibrary(nullptr, nullptr, 12, 1);
    SetMainSettingsFilePath(dir.path() / "corvadyne.ini");
    savedFlags2 = MainSettings.Flags2;
    MainSettings.Flags2 |= 0x8;
    // The boxes are photographed over the frame alone.
    savedSplash = SplashEnabled();
    EnableSplash(0);
    shell = std::make_unique<QtShellHook>();
    setShellHook(shell.get());
    InstallCoreWindowHooks();
    frame = std::make_unique<CMainFrame>();
    plat::Rect r{0, 0, 900, 600};
    ASSERT_TRUE(frame->loadFrame(kMainFrameResource,
                                 plat::WS_OVERLAPPEDWINDOW | plat::FWS_ADDTOTITLE, nullptr, &r));
    plat::ShowWindow(frame->hwnd(), plat::SW_SHOW);
    shell->setMainFrame(frame->hwnd());
    plat::pumpMessages();
  }
  void TearDown() override {
    plat::setModalTestHook(nullptr);
    frame.reset();
    setShellHook(nullptr);
    shell.reset();
    MainSettings.Flags2 = savedFlags2;
    EnableSplash(savedSplash ? 1 : 0);
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(nullptr);
    plat::clearMenuResources();
    plat::clearDialogTemplates();
    SetMainSettingsFilePath({});
  }
  // The screen as it shows the frame and the boxes over it.
  static bool saveOverFrame(const char* name) {
    plat::pumpMessages();
    return plat::saveScreenPng({0, 0, 900, 600}, name);
  }

  testkit::TempDir dir;
  plat::ManualClock clock;
  testkit::ScriptedUiHook ui;
  std::unique_ptr<QtShellHook> shell;
  std::unique_ptr<CMainFrame> frame;
  int32_t savedFlags2 = 0;
  bool savedSplash = true;
};
