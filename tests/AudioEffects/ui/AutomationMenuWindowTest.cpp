// The automation menu on the screen: a plug-in with 4000 parameters lists
// 1800 in popups of 250 with their column breaks, the chosen command comes
// back through the presenter, and a picture of the open menu is saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "AudioEffects/AutomationMenu.h"
#include "AudioEffects/ui/AutomationMenuWindow.h"
#include "platform/ui/wnd/Menu.h"
#include "platform/ui/wnd/Window.h"

namespace {

using namespace plat;

// One application object for the whole run, torn down after the windows
// (fonts and their caches go with it).
class WidgetsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!QCoreApplication::instance()) app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override {
    resetWindowSystemForTesting();
    app_.reset();
  }

 private:
  int argc_ = 1;
  char name_[24] = "audioeffects_ui_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};
const auto* const kWidgets = ::testing::AddGlobalTestEnvironment(new WidgetsEnvironment);

class Owner : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    return defaultProc(msg, wParam, lParam);
  }
};

struct AutomationMenuWindow : ::testing::Test {
  void SetUp() override {
    resetWindowSystemForTesting();
    owner = createWindowWith(&behavior, 0, "Static", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                             {100, 100, 500, 400}, nullptr, 0);
    ASSERT_NE(owner, nullptr);
    pumpMessages();
    previous = GetAutomationMenuPresenter();
    InstallAutomationMenuWindow();
  }
  void TearDown() override {
    SetAutomationMenuPresenter(previous);
    setMenuTestHook(nullptr);
    resetWindowSystemForTesting();
  }
  static AutomationMenuItem PluginMenu() {
    std::vector<std::string> texts;
    for (int i = 0; i < 4000; ++i) {
      char t[32];
      std::snprintf(t, sizeof t, "%3d: Param %d", i + 1, i + 1);
      texts.emplace_back(t);
    }
    AutomationMenuItem root;
    AutomationMenuItem read;
    read.command = 100;
    read.text = "Read";
    read.checked = true;
    root.popup.push_back(read);
    AutomationMenuItem line;
    line.separator = true;
    root.popup.push_back(line);
    root.popup.push_back(LayoutParameterPopup("Test plug-in", texts, 40));
    return root;
  }
  Owner behavior;
  HWND owner = nullptr;
  AutomationMenuPresenter previous = nullptr;
};

TEST_F(AutomationMenuWindow, APluginsParametersOpenInPopupsOfTwoHundredFifty) {
  const AutomationMenuItem root = PluginMenu();
  HMENU menu = CreateAutomationPopupMenu(root);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  EXPECT_EQ(GetMenuState(menu, 100, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(menuString(menu, 2, MF_BYPOSITION), "Test plug-in");
  HMENU plugin = GetSubMenu(menu, 2);
  ASSERT_NE(plugin, nullptr);
  // 250 parameters, then the popups "251 - 500" ... "1751 - 1800".
  ASSERT_EQ(GetMenuItemCount(plugin), 250 + 7);
  EXPECT_EQ(menuString(plugin, 250, MF_BYPOSITION), "251 - 500");
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(plugin, 250)), 250);
  EXPECT_EQ(menuString(plugin, 256, MF_BYPOSITION), "1751 - 1800");
  HMENU last = GetSubMenu(plugin, 256);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(GetMenuItemCount(last), 50);
  EXPECT_EQ(GetMenuItemID(last, 49), static_cast<UINT>(kAutomationParameterCommand + 1799));
  // A new column every 40 items.
  EXPECT_EQ(GetMenuState(plugin, 40, MF_BYPOSITION) & MF_MENUBREAK, MF_MENUBREAK);
  EXPECT_EQ(GetMenuState(plugin, 41, MF_BYPOSITION) & MF_MENUBREAK, 0u);
  DestroyMenu(menu);
}

TEST_F(AutomationMenuWindow, TheMenuOpensForTheOwnerAndAnswersTheChosenCommand) {
  const AutomationMenuItem root = PluginMenu();
  const std::string png = (std::filesystem::current_path() / "AutomationMenu.png").string();
  std::filesystem::remove(png);
  bool saved = false;
  int items = 0;
  setMenuTestHook([&](HWND popup, HMENU m) {
    items = GetMenuItemCount(m);
    saved = saveWindowPng(popup, png);
    return static_cast<UINT>(100);
  });
  EXPECT_EQ(ShowAutomationMenu(owner, root, 150, 150), 100);
  EXPECT_EQ(items, 3);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(std::filesystem::exists(png));
  // Cancelled, the answer is 0; an empty model shows nothing.
  setMenuTestHook([](HWND, HMENU) { return 0u; });
  EXPECT_EQ(ShowAutomationMenu(owner, root, 150, 150), 0);
  EXPECT_EQ(ShowAutomationMenu(owner, AutomationMenuItem{}, 150, 150), 0);
  SetAutomationMenuPresenter(nullptr);
  EXPECT_EQ(ShowAutomationMenu(owner, root, 150, 150), 0) << "no presenter";
}

TEST_F(AutomationMenuWindow, APictureOfTheOpenParameterPopup) {
  // The plug-in's own popup opened directly, for a look at the columns.
  AutomationMenuItem root = PluginMenu().popup[2];
  const std::string png = (std::filesystem::current_path() / "AutomationMenuParameters.png").string();
  std::filesystem::remove(png);
  bool saved = false;
  setMenuTestHook([&](HWND popup, HMENU) {
    saved = saveWindowPng(popup, png);
    return 0u;
  });
  EXPECT_EQ(TrackAutomationMenu(owner, root, 0, 0), 0);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(std::filesystem::exists(png));
}

}  // namespace
