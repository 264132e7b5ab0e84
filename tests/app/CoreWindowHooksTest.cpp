#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/CoreWindowHooks.h"
#include "core/FolderHelpers.h"
#include "core/ProjectFileNames.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/wnd/Window.h"

namespace {

class CoreWindowHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::resetWindowSystemForTesting();
    saved = fileNameWindowHooks();
    savedFill = fillRectHooks();
    InstallCoreWindowHooks();
  }
  void TearDown() override {
    fileNameWindowHooks() = saved;
    fillRectHooks() = savedFill;
    plat::resetWindowSystemForTesting();
  }
  FileNameWindowHooks saved;
  FillRectHooks savedFill;
};

TEST_F(CoreWindowHooks, APathIsFittedToItsWindowAndFillsKeepTheBackground) {
  ASSERT_TRUE(CoreWindowHooksInstalled());
  plat::HWND w = plat::CreateWindowEx(0, "Static", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 120,
                                      20, nullptr, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(fileNameWindowHooks().clientWidth(w), 120);
  const std::string longPath = "C:/Projects/Orchestra/Strings/Violins/First desk/take 12.wav";
  char path[260];
  std::snprintf(path, sizeof path, "%s", longPath.c_str());
  FitPathToWindow(w, path);
  EXPECT_LT(std::strlen(path), longPath.size());
  EXPECT_LE(fileNameWindowHooks().textWidth(w, path), 120) << path;
  EXPECT_NE(std::string(path).find("take 12.wav"), std::string::npos) << path;

  plat::HDC dc = plat::CreateCompatibleDC(nullptr);
  auto bmp = plat::Bitmap::createCompatible(8, 8);
  plat::SelectObject(dc, bmp.get());
  plat::SetBkColor(dc, 0x123456);
  const FillRectangle r{1, 1, 4, 4};
  EXPECT_EQ(FillRectWithColor(dc, &r, 0x0000FF), 1);
  EXPECT_EQ(plat::GetPixel(dc, 2, 2), 0x0000FFu);
  EXPECT_EQ(plat::GetPixel(dc, 5, 5) == 0x0000FFu, false);
  EXPECT_EQ(dc->bkColor(), 0x123456u);
  plat::DeleteDC(dc);

  plat::HWND box = plat::CreateWindowEx(0, "ComboBox", "", plat::WS_CHILD | plat::WS_VISIBLE, 0, 0,
                                        100, 80, w, 5);
  ASSERT_NE(box, nullptr);
  plat::SendMessage(box, plat::CB_ADDSTRING, 0, reinterpret_cast<plat::LPARAM>("first item"));
  EXPECT_EQ(fileNameWindowHooks().comboItemCount(box), 1);
  char text[6];
  EXPECT_EQ(fileNameWindowHooks().comboItemText(box, 0, text, sizeof text), 5);
  EXPECT_STREQ(text, "first");
  plat::DestroyWindow(w);
}

}  // namespace
