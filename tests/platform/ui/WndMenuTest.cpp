#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/wnd/Menu.h"
#include "platform/ui/wnd/Window.h"

namespace plat {
namespace {

std::string hex(std::uint64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "%llX", static_cast<unsigned long long>(v));
  return b;
}

// The owner of a tracked menu: records the menu messages with their
// parameters and draws owner-drawn items.
class MenuOwner : public WindowBehavior {
 public:
  std::vector<std::string> log;
  std::vector<std::pair<HMENU, std::string>> names;
  UINT measuredWidth = 60, measuredHeight = 22;

  std::string name(HMENU m) const {
    for (const auto& [h, n] : names)
      if (h == m) return n;
    return m ? "?" : "0";
  }
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_ENTERMENULOOP:
        log.push_back("ENTERMENULOOP " + hex(wParam));
        break;
      case WM_EXITMENULOOP:
        log.push_back("EXITMENULOOP " + hex(wParam));
        break;
      case WM_INITMENUPOPUP:
        log.push_back("INITMENUPOPUP " + name(reinterpret_cast<HMENU>(wParam)) + " " +
                      std::to_string(LOWORD(static_cast<std::uint64_t>(lParam))));
        break;
      case WM_UNINITMENUPOPUP:
        log.push_back("UNINITMENUPOPUP " + name(reinterpret_cast<HMENU>(wParam)));
        break;
      case WM_MENUSELECT:
        log.push_back("MENUSELECT " + hex(LOWORD(wParam)) + " " + hex(HIWORD(wParam)) + " " +
                      name(reinterpret_cast<HMENU>(lParam)));
        break;
      case WM_COMMAND:
        log.push_back("COMMAND " + std::to_string(LOWORD(wParam)));
        break;
      case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        log.push_back("MEASUREITEM " + std::to_string(mis->CtlType) + " " +
                      std::to_string(mis->itemID) + " " + hex(mis->itemData));
        mis->itemWidth = measuredWidth;
        mis->itemHeight = measuredHeight;
        return 1;
      }
      case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        log.push_back("DRAWITEM " + std::to_string(dis->CtlType) + " " +
                      std::to_string(dis->itemID) + " " + hex(dis->itemAction) + " " +
                      hex(dis->itemState) + " " + name(reinterpret_cast<HMENU>(dis->hwndItem)));
        HBRUSH b = CreateSolidBrush((dis->itemState & ODS_SELECTED) ? 0x0000FF : 0x00FF00);
        FillRect(dis->hDC, &dis->rcItem, b);
        DeleteObject(b);
        return 1;
      }
      default:
        break;
    }
    return defaultProc(msg, wParam, lParam);
  }
};

class WndMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    resetWindowSystemForTesting();
    owner_ = createWindowWith(&behavior_, 0, "Static", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              {100, 100, 500, 400}, nullptr, 0);
    ASSERT_NE(owner_, nullptr);
    pumpMessages();
  }
  void TearDown() override {
    setMenuTestHook(nullptr);
    resetWindowSystemForTesting();
  }
  // File / separator / Recent > (One, Two, Grey) / E&xit
  HMENU cascade() {
    main_ = CreatePopupMenu();
    sub_ = CreatePopupMenu();
    AppendMenu(sub_, MF_STRING, 201, "&One");
    AppendMenu(sub_, MF_STRING, 202, "&Two\tCtrl+T");
    AppendMenu(sub_, MF_STRING | MF_GRAYED, 203, "&Grey");
    AppendMenu(main_, MF_STRING, 1, "&File");
    AppendMenu(main_, MF_SEPARATOR, 0, "");
    AppendMenu(main_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub_), "&Recent");
    AppendMenu(main_, MF_STRING, 3, "E&xit");
    behavior_.names = {{main_, "main"}, {sub_, "sub"}};
    return main_;
  }
  static void key(HWND popup, unsigned vk) { SendMessage(popup, WM_KEYDOWN, vk, 1); }

  MenuOwner behavior_;
  HWND owner_ = nullptr;
  HMENU main_ = nullptr, sub_ = nullptr;
};

TEST_F(WndMenu, ItemQueriesEditsAndBadHandles) {
  HMENU m = cascade();
  EXPECT_EQ(GetMenuItemCount(m), 4);
  EXPECT_EQ(GetMenuItemID(m, 0), 1u);
  EXPECT_EQ(GetMenuItemID(m, 2), 0xFFFFFFFFu);  // a cascade
  EXPECT_EQ(GetMenuItemID(m, 9), 0xFFFFFFFFu);
  EXPECT_EQ(GetSubMenu(m, 2), sub_);
  EXPECT_EQ(GetMenuState(m, 2, MF_BYPOSITION), MF_POPUP | (3u << 8));
  EXPECT_EQ(GetMenuState(m, 1, MF_BYPOSITION), MF_SEPARATOR);
  // By command searches the cascades.
  EXPECT_EQ(GetMenuState(m, 203, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(menuString(m, 202, MF_BYCOMMAND), "&Two\tCtrl+T");
  char small[4];
  EXPECT_EQ(GetMenuString(m, 3, small, sizeof small, MF_BYCOMMAND), 3);
  EXPECT_STREQ(small, "E&x");
  EXPECT_EQ(GetMenuString(m, 3, nullptr, 0, MF_BYCOMMAND), 5);

  EXPECT_EQ(CheckMenuItem(m, 1, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(m, 1, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(EnableMenuItem(m, 203, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(m, 999, MF_BYCOMMAND), 0xFFFFFFFFu);

  ASSERT_TRUE(InsertMenu(m, 3, MF_BYCOMMAND | MF_STRING, 4, "&Save"));  // before Exit
  ASSERT_TRUE(InsertMenu(m, 0xFFFFFFFF, MF_BYPOSITION | MF_STRING, 5, "Last"));
  EXPECT_EQ(GetMenuItemID(m, 3), 4u);
  EXPECT_EQ(GetMenuItemID(m, 5), 5u);
  ASSERT_TRUE(ModifyMenu(m, 4, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 44, "Saved"));
  EXPECT_EQ(GetMenuState(m, 44, MF_BYCOMMAND), MF_CHECKED);

  MENUITEMINFO info;
  info.fMask = MIIM_DATA | MIIM_STATE | MIIM_STRING;
  info.dwItemData = 0xABC;
  info.fState = MFS_DEFAULT;
  info.text = "&Quit";
  ASSERT_TRUE(SetMenuItemInfo(m, 3, false, &info));
  MENUITEMINFO back;
  back.fMask = MIIM_DATA | MIIM_STATE | MIIM_STRING | MIIM_ID;
  ASSERT_TRUE(GetMenuItemInfo(m, 4, true, &back));
  EXPECT_EQ(back.dwItemData, 0xABCu);
  EXPECT_EQ(back.wID, 3u);
  EXPECT_EQ(back.text, "&Quit");
  EXPECT_EQ(GetMenuDefaultItem(m, false, 0), 3u);
  EXPECT_EQ(GetMenuDefaultItem(m, true, 0), 4u);

  // RemoveMenu keeps the sub-menu alive, DeleteMenu destroys it.
  ASSERT_TRUE(RemoveMenu(m, 2, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub_));
  AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub_), "Again");
  ASSERT_TRUE(DeleteMenu(m, static_cast<UINT>(GetMenuItemCount(m) - 1), MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub_));

  ASSERT_TRUE(DestroyMenu(m));
  EXPECT_EQ(GetMenuItemCount(m), -1);
  EXPECT_FALSE(AppendMenu(m, MF_STRING, 1, "stale"));
  EXPECT_EQ(GetMenuState(m, 0, MF_BYPOSITION), 0xFFFFFFFFu);
  EXPECT_FALSE(AppendMenu(CreatePopupMenu(), MF_POPUP, 12345, "no such sub-menu"));
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner_), 0);
}

TEST_F(WndMenu, PopupReturnsTheCommandItsTestHookPicks) {
  HMENU m = cascade();
  HWND seen = nullptr;
  setMenuTestHook([&](HWND popup, HMENU menu) -> UINT {
    seen = popup;
    EXPECT_EQ(menu, m);
    EXPECT_TRUE(IsWindowVisible(popup));
    EXPECT_EQ(className(popup), "#32768");
    return 202;
  });
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 150, 150, 0, owner_), 202);
  EXPECT_FALSE(IsWindow(seen));  // the popup is gone afterwards
  EXPECT_EQ(GetCapture(), nullptr);
  pumpMessages();
  EXPECT_EQ(std::count(behavior_.log.begin(), behavior_.log.end(), "COMMAND 202"), 0);

  // Without TPM_RETURNCMD the command is posted; TPM_NONOTIFY sends nothing.
  struct Case {
    UINT flags;
    UINT pick;
    int result;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {0,
       3,
       1,
       {"ENTERMENULOOP 1", "INITMENUPOPUP main 0", "MENUSELECT 0 FFFF 0", "UNINITMENUPOPUP main",
        "EXITMENULOOP 1", "COMMAND 3"}},
      {TPM_NONOTIFY, 3, 1, {}},
      {TPM_NONOTIFY | TPM_RETURNCMD, 1, 1, {}},
      {TPM_RETURNCMD | TPM_NONOTIFY, 203, 0, {}},  // grey: not chosen
      {TPM_RETURNCMD | TPM_NONOTIFY, 999, 0, {}},  // not in the menu
      {TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, {}},
  };
  for (const Case& c : cases) {
    behavior_.log.clear();
    setMenuTestHook([&](HWND, HMENU) { return c.pick; });
    EXPECT_EQ(TrackPopupMenu(m, c.flags, 150, 150, 0, owner_), c.result) << c.flags;
    pumpMessages();
    EXPECT_EQ(behavior_.log, c.log) << c.flags << " " << c.pick;
  }
}

TEST_F(WndMenu, KeyboardNavigatesThroughACascade) {
  HMENU m = cascade();
  // The exact notifications of one walk: down, down (over the separator),
  // right into the cascade, down, Return.
  setMenuTestHook([&](HWND popup, HMENU) -> UINT {
    key(popup, VK_DOWN);
    key(popup, VK_DOWN);
    EXPECT_EQ(trackedMenuSelection(popup), 2);
    key(popup, VK_RIGHT);
    auto windows = trackedMenuWindows();
    EXPECT_EQ(windows.size(), 2u);
    if (windows.size() == 2) {
      Rect a, b;
      GetWindowRect(windows[0], &a);
      GetWindowRect(windows[1], &b);
      EXPECT_GE(b.left, a.right - 4);  // the cascade opens to the right
      key(windows[1], VK_DOWN);
    }
    key(popup, VK_RETURN);  // keys go to the deepest popup
    return 0;
  });
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 150, 150, 0, owner_), 202);
  const std::vector<std::string> expected = {
      "ENTERMENULOOP 1",     "INITMENUPOPUP main 0", "MENUSELECT 1 80 main", "MENUSELECT 2 90 main",
      "INITMENUPOPUP sub 2", "MENUSELECT C9 80 sub", "MENUSELECT CA 80 sub", "MENUSELECT 0 FFFF 0",
      "UNINITMENUPOPUP sub", "UNINITMENUPOPUP main", "EXITMENULOOP 1"};
  EXPECT_EQ(behavior_.log, expected);

  struct Case {
    std::vector<unsigned> keys;  // letters as WM_CHAR, the rest as WM_KEYDOWN
    int result;
  };
  const Case cases[] = {
      {{VK_UP, VK_RETURN}, 3},                           // wraps to the last item
      {{'x'}, 3},                                        // mnemonic
      {{'R', 'T'}, 202},                                 // into the cascade by letters
      {{'r', VK_DOWN, VK_DOWN, VK_RETURN}, 0},           // grey item: Return does nothing
      {{'r', VK_ESCAPE, VK_UP, VK_RETURN}, 1},           // Escape closes the cascade only
      {{'r', VK_LEFT, VK_DOWN, VK_DOWN, VK_RETURN}, 1},  // as does Left
      {{VK_DOWN, VK_ESCAPE, VK_RETURN}, 0},              // Escape at the top cancels
      {{VK_END, VK_HOME, VK_RETURN}, 1},
  };
  for (const Case& c : cases) {
    setMenuTestHook([&](HWND popup, HMENU) -> UINT {
      for (unsigned k : c.keys) {
        auto windows = trackedMenuWindows();
        if (windows.empty()) break;
        if (k >= 'a' && k <= 'z')
          SendMessage(windows.back(), WM_CHAR, k, 1);
        else
          key(popup, k);
      }
      return 0;
    });
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY, 150, 150, 0, owner_), c.result)
        << c.keys.size() << " keys starting " << c.keys[0];
  }
}

TEST_F(WndMenu, MouseSelectsAndClickingOutsideCancels) {
  HMENU m = cascade();
  auto at = [](HWND popup, int position) {
    Rect r;
    menuItemRectInPopup(popup, position, &r);
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  setMenuTestHook([&](HWND popup, HMENU) -> UINT {
    SendMessage(popup, WM_MOUSEMOVE, 0, at(popup, 2));  // hovering opens the cascade
    auto windows = trackedMenuWindows();
    EXPECT_EQ(windows.size(), 2u);
    if (windows.size() != 2) return 0;
    // Mouse input reaches the captured outer popup; its coordinates are
    // relative to that popup.
    EXPECT_EQ(GetCapture(), popup);
    Rect outer, inner;
    GetWindowRect(popup, &outer);
    GetWindowRect(windows[1], &inner);
    Rect item;
    menuItemRectInPopup(windows[1], 0, &item);
    LPARAM p =
        MAKELPARAM(inner.left - outer.left + item.left + 5, inner.top - outer.top + item.top + 5);
    SendMessage(popup, WM_MOUSEMOVE, 0, p);
    SendMessage(popup, WM_LBUTTONUP, 0, p);
    return 0;
  });
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 150, 150, 0, owner_), 201);
  EXPECT_EQ(behavior_.log[4], "MENUSELECT C9 8080 sub");  // MF_MOUSESELECT | MF_HILITE

  setMenuTestHook([&](HWND popup, HMENU) -> UINT {
    SendMessage(popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-30, -30));
    return 1;  // too late: the click outside already cancelled
  });
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 150, 150, 0, owner_), 0);
}

TEST_F(WndMenu, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwnerInOrder) {
  HMENU m = CreatePopupMenu();
  behavior_.names = {{m, "m"}};
  AppendMenu(m, MF_OWNERDRAW, 11, "", 0x1111);
  AppendMenu(m, MF_OWNERDRAW | MF_CHECKED, 12, "", 0x2222);
  AppendMenu(m, MF_STRING | MF_MENUBARBREAK, 13, "Second column");
  HWND shown = nullptr;
  setMenuTestHook([&](HWND popup, HMENU) -> UINT {
    shown = popup;
    Rect a, b, c;
    menuItemRectInPopup(popup, 0, &a);
    menuItemRectInPopup(popup, 1, &b);
    menuItemRectInPopup(popup, 2, &c);
    EXPECT_EQ(a.height(), 22);
    EXPECT_EQ(b.top, a.bottom);
    EXPECT_EQ(a.width(), 60);
    EXPECT_EQ(c.top, a.top);  // the break starts a new column at the top
    EXPECT_GT(c.left, a.right);
    // What the owner drew is on the popup.
    HDC dc = GetDC(popup);
    EXPECT_EQ(GetPixel(dc, a.left + 5, a.top + 5), 0x00FF00u);
    ReleaseDC(popup, dc);
    key(popup, VK_DOWN);
    key(popup, VK_DOWN);
    dc = GetDC(popup);
    EXPECT_EQ(GetPixel(dc, b.left + 5, b.top + 5), 0x0000FFu);
    EXPECT_EQ(GetPixel(dc, a.left + 5, a.top + 5), 0x00FF00u);
    ReleaseDC(popup, dc);
    return 12;
  });
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 150, 150, 0, owner_), 12);
  ASSERT_NE(shown, nullptr);
  const std::vector<std::string> expected = {"ENTERMENULOOP 1",       "INITMENUPOPUP m 0",
                                             "MEASUREITEM 1 11 1111", "MEASUREITEM 1 12 2222",
                                             "DRAWITEM 1 11 1 0 m",   "DRAWITEM 1 12 1 8 m",
                                             "DRAWITEM 1 11 2 1 m",  // ODA_SELECT, ODS_SELECTED
                                             "MENUSELECT B 180 m",   // MF_OWNERDRAW | MF_HILITE
                                             "DRAWITEM 1 11 2 0 m",
                                             "DRAWITEM 1 12 2 9 m",  // ODS_SELECTED | ODS_CHECKED
                                             "MENUSELECT C 188 m",    "MENUSELECT 0 FFFF 0",
                                             "UNINITMENUPOPUP m",     "EXITMENULOOP 1"};
  EXPECT_EQ(behavior_.log, expected);
}

// A menu aligned to its point by its right or bottom edge is placed by the
// size its owner-drawn items are measured to.
TEST_F(WndMenu, AlignedMenusEndAtTheirPointWithOwnerDrawnItems) {
  behavior_.measuredWidth = 140;
  const struct {
    UINT flags;
    bool right, bottom;
  } cases[] = {{TPM_RIGHTALIGN, true, false},
               {TPM_BOTTOMALIGN, false, true},
               {TPM_RIGHTALIGN | TPM_BOTTOMALIGN, true, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.flags);
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_OWNERDRAW, 11, "", 0x1111);
    AppendMenu(m, MF_OWNERDRAW, 12, "", 0x2222);
    Rect placed;
    setMenuTestHook([&](HWND popup, HMENU) -> UINT {
      GetWindowRect(popup, &placed);
      return 0;
    });
    TrackPopupMenu(m, TPM_RETURNCMD | k.flags, 400, 300, 0, owner_);
    setMenuTestHook(nullptr);
    EXPECT_GE(placed.width(), 140);
    EXPECT_EQ(k.right ? placed.right : placed.left, 400);
    EXPECT_EQ(k.bottom ? placed.bottom : placed.top, 300);
    DestroyMenu(m);
  }
}

// A screenshot for a person to look at: a framed window with children and
// text, and an open menu with a cascade, a check mark, a grey item, a
// separator and an accelerator text.
TEST_F(WndMenu, ScreenshotOfAWindowWithAnOpenCascade) {
  HWND frame = CreateWindowEx(0, "#32770", "Menus and text", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20,
                              20, 360, 220, nullptr, 0);
  CreateWindowEx(0, "Static", "A static text on the dialog face", WS_CHILD | WS_VISIBLE, 10, 10,
                 300, 16, frame, 10);
  CreateWindowEx(0, "Button", "Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 140, 80, 24,
                 frame, 11);
  CreateWindowEx(WS_EX_CLIENTEDGE, "Edit", "Edit text", WS_CHILD | WS_VISIBLE, 10, 40, 150, 22,
                 frame, 12);
  HMENU m = cascade();
  CheckMenuItem(m, 1, MF_BYCOMMAND | MF_CHECKED);
  ShowWindow(owner_, SW_HIDE);
  pumpMessages();
  std::filesystem::path out = std::filesystem::current_path() / "WndWindowWithMenu.png";
  setMenuTestHook([&](HWND popup, HMENU) -> UINT {
    key(popup, VK_DOWN);
    key(popup, VK_DOWN);
    key(popup, VK_RIGHT);
    key(trackedMenuWindows().back(), VK_DOWN);
    pumpMessages();
    EXPECT_TRUE(saveScreenPng({0, 0, 480, 300}, out.string()));
    return 0;
  });
  TrackPopupMenu(m, TPM_RETURNCMD, 150, 90, 0, frame);
  EXPECT_TRUE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace plat
