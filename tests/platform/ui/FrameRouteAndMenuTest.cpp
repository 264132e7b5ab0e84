#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/ui/FrameKitFixture.h"

namespace plat::testing {
namespace {

using FrameRoute = FrameKit;

TEST_F(FrameRoute, CommandStopsAtTheFirstLevelOfViewDocumentChildFrameApplication) {
  openThree();
  struct Case {
    UINT id;
    std::vector<std::string> ran;
  };
  const Case cases[] = {
      {kCmdViewOnly, {"view 40001"}},
      {kCmdDocAndUp, {"document 40002"}},  // child, frame and app also have it
      {kCmdChildAndUp, {"child 40003"}},   // the frame also has it
      {kCmdFrameAndApp, {"frame 40004"}},
      {kCmdAppOnly, {"app 40005"}},
      {kCmdNobody, {}},
      {kCmdFiltered, {"frame filter"}},  // the view would not see it anyway
      {34600, {"range 34600"}},
      {35517, {"range 35517"}},
      {36399, {"range 36399"}},
      {36400, {}},
      {34599, {}},
  };
  for (const Case& c : cases) {
    trace_.ran.clear();
    command(c.id);
    EXPECT_EQ(trace_.ran, c.ran) << "command " << c.id;
  }
  // Without an active child the route starts at the frame.
  for (int i = 0; i < 3; ++i) SendMessage(child(i)->hwnd(), WM_CLOSE, 0, 0);
  pumpMessages();
  EXPECT_EQ(frame_->mdiGetActive(), nullptr);
  trace_.ran.clear();
  command(kCmdDocAndUp);
  EXPECT_EQ(trace_.ran, (std::vector<std::string>{"frame 40002"}));
}

TEST_F(FrameRoute, OpeningAMenuRunsTheUpdatesAndGreysWhatNobodyHandles) {
  openThree();
  // The child's own menu is on the frame while a song is active.
  HMENU bar = GetMenu(frame_->hwnd());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(menuString(bar, 1, MF_BYPOSITION), "&Song");
  HMENU song = GetSubMenu(bar, 1);
  int before = frame_->initMenuPopups;
  std::vector<UINT> states;
  setMenuTestHook([&](HWND, HMENU m) {
    for (int i = 0; i < GetMenuItemCount(m); ++i)
      states.push_back(GetMenuState(m, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED);
    return 0u;
  });
  ASSERT_TRUE(openMenuBarItem(frame_->hwnd(), 1));
  EXPECT_EQ(frame_->initMenuPopups, before + 1);
  EXPECT_EQ(frame_->initMenus, 1);
  // View only, the first and the last preset of the document's range.
  EXPECT_EQ(states, (std::vector<UINT>{0, 0, 0}));
  EXPECT_EQ(GetMenu(frame_->hwnd()), song ? bar : nullptr);

  // With every song closed the frame's own menu comes back; its Edit menu
  // has handlers only at the frame and application levels.
  for (int i = 0; i < 3; ++i) SendMessage(child(i)->hwnd(), WM_CLOSE, 0, 0);
  pumpMessages();
  bar = GetMenu(frame_->hwnd());
  EXPECT_EQ(menuString(bar, 1, MF_BYPOSITION), "&Edit");
  states.clear();
  ASSERT_TRUE(openMenuBarItem(frame_->hwnd(), 1));
  // View, document, child, frame, application, nobody, checked (the view).
  EXPECT_EQ(states, (std::vector<UINT>{MF_GRAYED, 0, 0, 0, 0, MF_GRAYED, MF_GRAYED}));
}

TEST_F(FrameRoute, UpdateHandlersCheckAndRenameButKeepTheShortcut) {
  openThree();
  frame_->mdiSetMenu(frame_->defaultMenu(), nullptr);
  HMENU edit = GetSubMenu(GetMenu(frame_->hwnd()), 1);
  SendMessage(frame_->hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 1);
  EXPECT_EQ(GetMenuState(edit, kCmdChecked, MF_BYCOMMAND) & (MF_CHECKED | MF_GRAYED), MF_CHECKED);
  EXPECT_EQ(menuString(edit, kCmdChecked, MF_BYCOMMAND), "C&hecked now\tF5");
  EXPECT_EQ(GetMenuState(edit, kCmdNobody, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  // A disabled command from a menu or accelerator is dropped.
  trace_.ran.clear();
  command(kCmdNobody);
  EXPECT_TRUE(trace_.ran.empty());
  // The accelerator of the frame's table reaches the view.
  input(views_[2]->hwnd(), WM_KEYDOWN, VK_F1 + 4, 1);
  EXPECT_EQ(trace_.ran, (std::vector<std::string>{"view checked"}));
}

TEST_F(FrameRoute, AltThenFOpensTheFirstMenuAndItsMnemonicChoosesTheItem) {
  SetFocus(frame_->hwnd());
  UINT seenFirst = 0;
  setMenuTestHook([&](HWND popup, HMENU m) {
    seenFirst = GetMenuItemID(m, 0);
    SendMessage(popup, WM_KEYDOWN, 'O', 1);  // &Open...
    return 0u;
  });
  // Alt pressed and released alone: the bar's first item lights up.
  input(frame_->hwnd(), WM_SYSKEYDOWN, VK_MENU, kKeyContextBit);
  input(frame_->hwnd(), WM_SYSKEYUP, VK_MENU,
        kKeyContextBit | kKeyPreviousStateBit | kKeyTransitionBit);
  EXPECT_EQ(menuBarHotItem(frame_->hwnd()), 0);
  input(frame_->hwnd(), WM_KEYDOWN, 'F', 1);
  EXPECT_EQ(seenFirst, ID_FILE_NEW);
  EXPECT_EQ(trace_.ran, (std::vector<std::string>{"app 57601"}));
  EXPECT_EQ(menuBarHotItem(frame_->hwnd()), -1);

  // Alt held with the letter, then Right to the neighbour and Escape.
  std::vector<UINT> firsts;
  setMenuTestHook([&](HWND popup, HMENU m) {
    firsts.push_back(GetMenuItemID(m, 0));
    if (firsts.size() == 1) SendMessage(popup, WM_KEYDOWN, VK_RIGHT, 1);
    if (firsts.size() == 2) SendMessage(popup, WM_KEYDOWN, VK_LEFT, 1);
    return 0u;
  });
  input(frame_->hwnd(), WM_SYSCHAR, 'e', kKeyContextBit);
  EXPECT_EQ(firsts, (std::vector<UINT>{kCmdViewOnly, 57650, kCmdViewOnly}));
  // F10 works as the lone Alt.
  input(frame_->hwnd(), WM_KEYDOWN, VK_F10, 1);
  EXPECT_EQ(menuBarHotItem(frame_->hwnd()), 0);
  input(frame_->hwnd(), WM_KEYDOWN, VK_ESCAPE, 1);
  EXPECT_EQ(menuBarHotItem(frame_->hwnd()), -1);
}

TEST_F(FrameRoute, TitleNamesTheDocumentAndTheMaximisedChild) {
  EXPECT_EQ(windowText(frame_->hwnd()), "Tonehall");
  openThree();
  EXPECT_EQ(windowText(frame_->hwnd()), "Tonehall - [Song3]");
  EXPECT_EQ(menuBarChild(frame_->hwnd()), child(2)->hwnd());
  child(2)->mdiRestore();
  EXPECT_EQ(windowText(frame_->hwnd()), "Tonehall - Song3");
  EXPECT_EQ(menuBarChild(frame_->hwnd()), nullptr);
  docs_[2]->setTitle("Mix");
  EXPECT_EQ(windowText(child(2)->hwnd()), "Mix");
  EXPECT_EQ(windowText(frame_->hwnd()), "Tonehall - Mix");
}

TEST_F(FrameRoute, ExitClosesTheFrameAndMissingResourcesGiveEmptyMenus) {
  HWND h = frame_->hwnd();
  command(ID_APP_EXIT);
  pumpMessages();
  EXPECT_FALSE(IsWindow(h));
  HMENU m = loadMenuResource(9999);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetMenuItemCount(m), 0);
  DestroyMenu(m);
  EXPECT_EQ(loadAccelerators(9999), nullptr);
  m = loadMenuResource("SongFrame");
  EXPECT_EQ(GetMenuItemCount(m), 3);
  DestroyMenu(m);
}

TEST_F(FrameRoute, ClassNamesLockedUpdateAndWaitCursor) {
  openThree();
  EXPECT_EQ(className(frame_->hwnd()), "AfxFrameOrView42s");
  EXPECT_EQ(className(views_[0]->hwnd()), "AfxFrameOrView42s");
  EXPECT_EQ(className(frame_->mdiClient()), "MDICLIENT");
  // One window at a time holds the update lock.
  EXPECT_TRUE(LockWindowUpdate(frame_->hwnd()));
  EXPECT_FALSE(LockWindowUpdate(child(1)->hwnd()));
  EXPECT_EQ(lockedUpdateWindow(), frame_->hwnd());
  EXPECT_TRUE(LockWindowUpdate(nullptr));
  EXPECT_EQ(lockedUpdateWindow(), nullptr);
  // The wait cursor is counted and holds against WM_SETCURSOR.
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  beginWaitCursor();
  beginWaitCursor();
  SendMessage(frame_->hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(frame_->hwnd()), HTCLIENT);
  EXPECT_EQ(cursorId(GetCursor()), IDC_WAIT);
  endWaitCursor();
  EXPECT_EQ(cursorId(GetCursor()), IDC_WAIT);
  endWaitCursor();
  EXPECT_EQ(cursorId(GetCursor()), IDC_ARROW);
  EXPECT_EQ(waitCursorCount(), 0);
  endWaitCursor();  // one too many is harmless
  EXPECT_EQ(waitCursorCount(), 0);
}

TEST(FrameMenuResources, BadLinesAreSkippedAndKeysParse) {
  clearMenuResources();
  EXPECT_EQ(loadMenuResourceText("menu 5\n  item x Bad\n  item 7 grayed &Good\n  bogus\nend\n"
                                 "menu 6\n  item 1 never closed\n",
                                 "bad.menu"),
            1);
  HMENU m = loadMenuResource(5);
  ASSERT_EQ(GetMenuItemCount(m), 1);
  EXPECT_EQ(GetMenuState(m, 0, MF_BYPOSITION), MF_GRAYED);
  DestroyMenu(m);
  EXPECT_FALSE(hasMenuResource(6));
  struct Key {
    const char* text;
    bool ok;
    unsigned char mods;
    unsigned vk;
  };
  const Key keys[] = {{"Ctrl+Shift+N", true, FCONTROL | FSHIFT, 'N'},
                      {"Alt+F4", true, FALT, VK_F4},
                      {"F12", true, 0, VK_F1 + 11},
                      {"Del", true, 0, VK_DELETE},
                      {"Ctrl++", true, FCONTROL, VK_ADD},
                      {"F13", false, 0, 0},
                      {"Hyper+X", false, 0, 0},
                      {"", false, 0, 0}};
  for (const Key& k : keys) {
    auto a = parseAccelerator(k.text);
    ASSERT_EQ(a.has_value(), k.ok) << k.text;
    if (!a) continue;
    EXPECT_EQ(a->fVirt & (FCONTROL | FSHIFT | FALT), k.mods) << k.text;
    EXPECT_EQ(a->key, k.vk) << k.text;
  }
  clearMenuResources();
}

}  // namespace
}  // namespace plat::testing
