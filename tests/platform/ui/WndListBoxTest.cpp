// The built-in list box: strings with item data, the selection by messages,
// clicks and keys, its notifications, and LB_ERR for indexes outside it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

class CommandLog : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND) codes.push_back(HIWORD(wParam));
    return defaultProc(msg, wParam, lParam);
  }
  std::vector<unsigned> codes;
};

class WndListBox : public WndMessage {
 protected:
  void SetUp() override {
    WndMessage::SetUp();
    top_ = createWindowWith(&log_, 0, "Static", "", WS_POPUP | WS_VISIBLE, {0, 0, 300, 300},
                            nullptr, 0);
    // 16-pixel rows, five visible.
    list_ = CreateWindowEx(0, "ListBox", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 10, 10, 120, 80,
                           top_, 5);
    for (const char* t : {"Kick", "Snare", "Hat", "Clap", "Tom", "Ride", "Crash"})
      SendMessage(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  }
  std::string text(int i) {
    LRESULT n = SendMessage(list_, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (n < 0) return "<err>";
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    SendMessage(list_, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out.data()));
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  CommandLog log_;
  HWND top_ = nullptr, list_ = nullptr;
};

TEST_F(WndListBox, ItemsDataAndBadIndexes) {
  EXPECT_EQ(SendMessage(list_, LB_GETCOUNT, 0, 0), 7);
  EXPECT_EQ(SendMessage(list_, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("Rim")), 1);
  EXPECT_EQ(text(1), "Rim");
  EXPECT_EQ(text(2), "Snare");
  SendMessage(list_, LB_SETITEMDATA, 2, 77);
  EXPECT_EQ(SendMessage(list_, LB_GETITEMDATA, 2, 0), 77);
  // The selection moves with insertions and deletions before it.
  EXPECT_EQ(SendMessage(list_, LB_SETCURSEL, 2, 0), 2);
  SendMessage(list_, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(SendMessage(list_, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(text(1), "Snare");
  EXPECT_EQ(SendMessage(list_, LB_GETITEMDATA, 1, 0), 77);
  SendMessage(list_, LB_DELETESTRING, 1, 0);
  EXPECT_EQ(SendMessage(list_, LB_GETCURSEL, 0, 0), LB_ERR);
  // Outside the list: LB_ERR, nothing changes.
  for (WPARAM bad : {static_cast<WPARAM>(-1), WPARAM{7}, WPARAM{1000}}) {
    EXPECT_EQ(SendMessage(list_, LB_GETTEXTLEN, bad, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list_, LB_GETITEMDATA, bad, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list_, LB_DELETESTRING, bad, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list_, LB_SETCURSEL, bad, 0), LB_ERR);
  }
  EXPECT_EQ(SendMessage(list_, LB_INSERTSTRING, 99, reinterpret_cast<LPARAM>("x")), LB_ERR);
  EXPECT_EQ(SendMessage(list_, LB_GETCOUNT, 0, 0), 6);
  // Long texts are kept whole.
  std::string longText(5000, 'w');
  SendMessage(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longText.c_str()));
  EXPECT_EQ(text(6), longText);
  Rect item;
  EXPECT_EQ(SendMessage(list_, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item)), 0);
  EXPECT_EQ(item, (Rect{0, 32, 120, 48}));
  SendMessage(list_, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(list_, LB_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(log_.codes.empty());  // programmatic changes are not notified
}

TEST_F(WndListBox, ClicksAndKeysSelectAndNotify) {
  SendMessage(list_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 40));  // row 2
  EXPECT_EQ(SendMessage(list_, LB_GETCURSEL, 0, 0), 2);
  SendMessage(list_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 40));  // same row: no change
  SendMessage(list_, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 40));
  EXPECT_EQ(log_.codes, (std::vector<unsigned>{LBN_SELCHANGE, LBN_DBLCLK}));
  SendMessage(list_, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(SendMessage(list_, LB_GETCURSEL, 0, 0), 3);
  // Page Down moves by the five visible rows and stops at the end; the
  // view follows.
  SendMessage(list_, WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(SendMessage(list_, LB_GETCURSEL, 0, 0), 6);
  EXPECT_EQ(SendMessage(list_, LB_GETTOPINDEX, 0, 0), 2);
  SendMessage(list_, WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(SendMessage(list_, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessage(list_, LB_GETTOPINDEX, 0, 0), 0);
  SendMessage(list_, WM_KEYDOWN, VK_UP, 0);  // at the top: stays, no notice
  EXPECT_EQ(log_.codes.size(), 5u);
  // A click below the last item selects nothing.
  SendMessage(list_, LB_SETITEMHEIGHT, 0, 30);
  SendMessage(list_, LB_RESETCONTENT, 0, 0);
  SendMessage(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("One"));
  SendMessage(list_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 40));
  EXPECT_EQ(SendMessage(list_, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessage(list_, LB_GETITEMHEIGHT, 0, 0), 30);
}

// The parent of an owner-drawn list: measures its items, logs the items
// drawn, and answers typed characters.
class OwnerDrawParent : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_MEASUREITEM) {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      ++measured;
      type = mis->CtlType;
      mis->itemHeight = 20;
      return 1;
    }
    if (msg == WM_DRAWITEM) {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      drawn.push_back(std::to_string(dis->itemID) + ((dis->itemState & ODS_SELECTED) ? "*" : "") +
                      " " + std::to_string(dis->rcItem.top) + " " + std::to_string(dis->itemData));
      return 1;
    }
    if (msg == WM_CHARTOITEM) {
      chars.push_back(static_cast<char>(LOWORD(wParam)));
      return answer;
    }
    return defaultProc(msg, wParam, lParam);
  }
  int measured = 0;
  UINT type = 0;
  std::vector<std::string> drawn;
  std::string chars;
  LRESULT answer = -1;
};

TEST_F(WndListBox, OwnerDrawnItemsAreMeasuredDrawnAndChosenByTheParent) {
  OwnerDrawParent parent;
  HWND p = createWindowWith(&parent, 0, "Static", "", WS_POPUP | WS_VISIBLE, {0, 0, 200, 200},
                            nullptr, 0);
  // Without LBS_HASSTRINGS an item is its value.
  HWND l = CreateWindowEx(0, "ListBox", "", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED, 0, 0, 100,
                          50, p, 6);
  EXPECT_EQ(parent.measured, 1);
  EXPECT_EQ(parent.type, ODT_LISTBOX);
  EXPECT_EQ(SendMessage(l, LB_GETITEMHEIGHT, 0, 0), 20);
  for (LPARAM v : {11, 22, 33}) SendMessage(l, LB_ADDSTRING, 0, v);
  EXPECT_EQ(SendMessage(l, LB_GETITEMDATA, 1, 0), 22);
  EXPECT_EQ(SendMessage(l, LB_GETTEXTLEN, 1, 0), 0);
  SendMessage(l, LB_SETCURSEL, 1, 0);
  UpdateWindow(l);
  // Two and a half rows fit: three are drawn.
  EXPECT_EQ(parent.drawn, (std::vector<std::string>{"0 0 11", "1* 20 22", "2 40 33"}));
  // Typed characters go to the parent, which picks the item, or nothing.
  parent.answer = 2;
  SendMessage(l, WM_CHAR, 'z', 0);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 2);
  parent.answer = -2;
  SendMessage(l, WM_CHAR, 'y', 0);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(parent.chars, "zy");
  // A plain list picks the next item beginning with the letter itself.
  SendMessage(list_, LB_SETCURSEL, 0, 0);
  const struct {
    char typed;
    LRESULT selection;
  } typed[] = {{'c', 3}, {'C', 6}, {'c', 3}, {'q', 3}, {'s', 1}};
  for (const auto& k : typed) {
    SendMessage(list_, WM_CHAR, static_cast<WPARAM>(k.typed), 0);
    EXPECT_EQ(SendMessage(list_, LB_GETCURSEL, 0, 0), k.selection) << k.typed;
  }
  // Searches ignore case; exact ones want the whole text.
  EXPECT_EQ(
      SendMessage(list_, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ri")),
      5);
  EXPECT_EQ(SendMessage(list_, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>("ri")),
            LB_ERR);
  EXPECT_EQ(SendMessage(list_, LB_FINDSTRINGEXACT, 5, reinterpret_cast<LPARAM>("KICK")), 0);
}

TEST_F(WndListBox, PictureOfAListWithASelection) {
  SendMessage(list_, LB_SETCURSEL, 1, 0);
  pumpMessages();
  std::filesystem::path out = std::filesystem::current_path() / "WndListBox.png";
  EXPECT_TRUE(saveScreenPng({0, 0, 160, 110}, out.string()));
  EXPECT_TRUE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace plat
