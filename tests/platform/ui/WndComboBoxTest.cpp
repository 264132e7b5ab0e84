// The built-in combo box: items in its drop list, the selection field, the
// list dropped, chosen from and closed by messages with the notifications
// in their order, the edit child of a drop-down, owner drawing of field and
// items, and CB_ERR for bad input.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/gdi/DeviceContext.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

const char* name(unsigned code) {
  switch (code) {
    case CBN_SELCHANGE:
      return "SELCHANGE";
    case CBN_DROPDOWN:
      return "DROPDOWN";
    case CBN_CLOSEUP:
      return "CLOSEUP";
    case CBN_SELENDOK:
      return "SELENDOK";
    case CBN_SELENDCANCEL:
      return "SELENDCANCEL";
    case CBN_EDITCHANGE:
      return "EDITCHANGE";
    default:
      return "";
  }
}

// The dialog: logs the combo notifications (with the selection at that
// moment) and answers and logs owner-draw requests.
class Owner : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND && *name(HIWORD(wParam))) {
      HWND combo = reinterpret_cast<HWND>(lParam);
      log.push_back(std::string(name(HIWORD(wParam))) + " " +
                    std::to_string(SendMessage(combo, CB_GETCURSEL, 0, 0)) + " '" +
                    windowText(combo) + "'");
      if (HIWORD(wParam) == CBN_SELENDOK && !refuse.empty())
        SendMessage(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(refuse.c_str()));
    }
    if (msg == WM_MEASUREITEM) {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      measured.push_back(static_cast<int>(mis->itemID));
      mis->itemHeight = static_cast<int>(mis->itemID) == -1 ? 24 : 18;
      return 1;
    }
    if (msg == WM_DRAWITEM) {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      drawn.push_back({dis->CtlType, static_cast<int>(dis->itemID), dis->itemAction, dis->itemState,
                       dis->hwndItem});
      dis->hDC->fillSolidRect(
          dis->rcItem, (dis->itemState & ODS_SELECTED) ? RGB(200, 40, 40) : RGB(40, 160, 40));
      return 1;
    }
    return defaultProc(msg, wParam, lParam);
  }
  struct Drawn {
    UINT type;
    int item;
    UINT action, state;
    HWND window;
  };
  std::vector<std::string> log;
  std::vector<int> measured;
  std::vector<Drawn> drawn;
  std::string refuse;  // text put back at CBN_SELENDOK
};

class WndComboBox : public WndMessage {
 protected:
  void SetUp() override {
    WndMessage::SetUp();
    dialog_ = createWindowWith(&owner_, 0, "#32770", "Combos", WS_POPUP | WS_VISIBLE,
                               {100, 100, 420, 340}, nullptr, 0);
  }
  HWND make(DWORD style, int cy = 150, int id = 7) {
    HWND c = CreateWindowEx(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10, 10,
                            140, cy, dialog_, id);
    for (const char* t : {"Kick", "Snare", "Hat", "Clap", "Tom"})
      SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    return c;
  }
  static std::string lbText(HWND c, int i) {
    LRESULT n = SendMessage(c, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (n < 0) return "<err>";
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    SendMessage(c, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out.data()));
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  static HWND listOf(HWND c) {
    COMBOBOXINFO info;
    if (!SendMessage(c, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info))) return nullptr;
    return info.hwndList;
  }
  static LRESULT find(HWND c, WPARAM after, const char* t, UINT msg = CB_FINDSTRINGEXACT) {
    return SendMessage(c, msg, after, reinterpret_cast<LPARAM>(t));
  }
  Owner owner_;
  HWND dialog_ = nullptr;
};

TEST_F(WndComboBox, ItemsSelectionFieldAndBadInput) {
  HWND c = make(CBS_DROPDOWNLIST);
  EXPECT_EQ(SendMessage(c, CB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(SendMessage(c, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("Rim")), 1);
  EXPECT_EQ(lbText(c, 2), "Snare");
  // Exact search ignores case and wraps round from the item after `after`.
  EXPECT_EQ(find(c, static_cast<WPARAM>(-1), "hat"), 3);
  EXPECT_EQ(find(c, 3, "Hat"), 3);
  EXPECT_EQ(find(c, static_cast<WPARAM>(-1), "Ha"), CB_ERR);
  EXPECT_EQ(find(c, static_cast<WPARAM>(-1), "Ha", CB_FINDSTRING), 3);
  // The field shows the selection; a prefix selects.
  EXPECT_EQ(SendMessage(c, CB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(windowText(c), "Snare");
  EXPECT_EQ(
      SendMessage(c, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("cl")), 4);
  EXPECT_EQ(windowText(c), "Clap");
  EXPECT_EQ(SendMessage(c, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("x")),
            CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 4);
  // A drop list's text selects the item of that text, or nothing changes.
  EXPECT_EQ(SendMessage(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("TOM")), 1);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 5);
  EXPECT_EQ(SendMessage(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Cowbell")), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 5);
  SendMessage(c, CB_SETITEMDATA, 5, 0x10000000);
  EXPECT_EQ(SendMessage(c, CB_GETITEMDATA, 5, 0), 0x10000000);
  // Deleting the selected item empties the field.
  SendMessage(c, CB_DELETESTRING, 5, 0);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(windowText(c), "");
  // Outside the list.
  for (WPARAM bad : {static_cast<WPARAM>(-2), WPARAM{5}, WPARAM{1000}}) {
    EXPECT_EQ(SendMessage(c, CB_GETLBTEXTLEN, bad, 0), CB_ERR);
    EXPECT_EQ(SendMessage(c, CB_GETITEMDATA, bad, 0), CB_ERR);
    EXPECT_EQ(SendMessage(c, CB_DELETESTRING, bad, 0), CB_ERR);
    EXPECT_EQ(SendMessage(c, CB_SETCURSEL, bad, 0), CB_ERR);
  }
  EXPECT_EQ(SendMessage(c, CB_INSERTSTRING, 99, reinterpret_cast<LPARAM>("x")), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_SETITEMHEIGHT, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_GETDROPPEDCONTROLRECT, 0, 0), 0);
  std::string longText(5000, 'w');
  SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longText.c_str()));
  EXPECT_EQ(lbText(c, 5), longText);
  SendMessage(c, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(c, CB_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(owner_.log.empty());  // changes by messages are not notified
}

TEST_F(WndComboBox, TheWindowIsTheFieldAndTheMadeHeightIsTheDroppedHeight) {
  HWND c = make(CBS_DROPDOWNLIST, 150);
  Rect w, dropped;
  GetWindowRect(c, &w);
  EXPECT_EQ(w.height(), 21);
  ASSERT_EQ(SendMessage(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)), 1);
  EXPECT_EQ(dropped, (Rect{w.left, w.top, w.right, w.top + 150}));
  // Sizing sets the dropped height; the field height comes from the item
  // height of the field.
  MoveWindow(c, 10, 10, 160, 90, true);
  GetWindowRect(c, &w);
  EXPECT_EQ(w.height(), 21);
  SendMessage(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(dropped.height(), 90);
  EXPECT_EQ(SendMessage(c, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 30), 0);
  GetWindowRect(c, &w);
  EXPECT_EQ(w.height(), 36);
  EXPECT_EQ(SendMessage(c, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 30);
  // The list opens below the field, as wide as the combo box, down to the
  // dropped height.
  SendMessage(c, CB_SHOWDROPDOWN, 1, 0);
  HWND list = listOf(c);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(IsWindowVisible(list));
  Rect l;
  GetWindowRect(list, &l);
  EXPECT_EQ(l, (Rect{w.left, w.bottom, w.right, w.top + 90}));
  SendMessage(c, CB_SHOWDROPDOWN, 0, 0);
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(owner_.log, (std::vector<std::string>{"DROPDOWN -1 ''", "CLOSEUP -1 ''"}));
}

TEST_F(WndComboBox, TheDropListOpensIsChosenFromAndClosesByMessages) {
  HWND c = make(CBS_DROPDOWNLIST);
  SendMessage(c, CB_SETCURSEL, 1, 0);
  HWND list = listOf(c);
  ASSERT_NE(list, nullptr);
  // A click on the field opens the list; a click on the fourth row (16
  // pixels each) chooses Clap. The field shows it only after SELENDOK.
  SendMessage(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 8));
  EXPECT_EQ(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 1);
  EXPECT_EQ(GetFocus(), c);
  SendMessage(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 3 * 16 + 5));
  EXPECT_EQ(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(owner_.log, (std::vector<std::string>{"DROPDOWN 1 'Snare'", "SELENDOK 3 'Snare'",
                                                  "CLOSEUP 3 'Clap'", "SELCHANGE 3 'Clap'"}));
  owner_.log.clear();
  // F4 opens; Down moves the selection in the open list (announced at
  // once); Escape goes back to the selection it opened with.
  SendMessage(c, WM_KEYDOWN, VK_F4, 0);
  SendMessage(c, WM_KEYDOWN, VK_DOWN, 0);
  SendMessage(c, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(owner_.log, (std::vector<std::string>{"DROPDOWN 3 'Clap'", "SELCHANGE 4 'Tom'",
                                                  "SELENDCANCEL 3 'Tom'", "CLOSEUP 3 'Clap'",
                                                  "SELCHANGE 3 'Clap'"}));
  owner_.log.clear();
  // Alt+Down opens, Return takes the moved selection without a second
  // change notice; a key on the closed list chooses at once.
  SendMessage(c, WM_SYSKEYDOWN, VK_DOWN, 0);
  SendMessage(c, WM_KEYDOWN, VK_UP, 0);
  SendMessage(c, WM_KEYDOWN, VK_RETURN, 0);
  SendMessage(c, WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(owner_.log, (std::vector<std::string>{"DROPDOWN 3 'Clap'", "SELCHANGE 2 'Hat'",
                                                  "SELENDOK 2 'Hat'", "CLOSEUP 2 'Hat'",
                                                  "SELENDOK 0 'Hat'", "SELCHANGE 0 'Kick'"}));
  // Losing the focus closes an open list as a cancel.
  owner_.log.clear();
  SendMessage(c, WM_KEYDOWN, VK_F4, 0);
  SetFocus(dialog_);
  EXPECT_EQ(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_EQ(owner_.log.back(), "CLOSEUP 0 'Kick'");
}

TEST_F(WndComboBox, ASelEndOkHandlerCanPutTheOldTextBack) {
  HWND c = make(CBS_DROPDOWNLIST);
  SendMessage(c, CB_SETCURSEL, 0, 0);
  owner_.refuse = "Kick";
  SendMessage(c, WM_KEYDOWN, VK_F4, 0);
  SendMessage(listOf(c), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 2 * 16 + 5));
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(windowText(c), "Kick");
  // No change was announced.
  EXPECT_EQ(owner_.log, (std::vector<std::string>{"DROPDOWN 0 'Kick'", "SELENDOK 2 'Kick'",
                                                  "CLOSEUP 0 'Kick'"}));
}

TEST_F(WndComboBox, ADropDownKeepsItsTextInAnEditChild) {
  HWND c = make(CBS_DROPDOWN);
  HWND edit = GetDlgItem(c, 1001);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(className(edit), "Edit");
  SendMessage(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("free text"));
  EXPECT_EQ(windowText(edit), "free text");
  EXPECT_EQ(windowText(c), "free text");
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), CB_ERR);
  // The focus goes to the edit; its Down key moves the combo's selection.
  SetFocus(c);
  EXPECT_EQ(GetFocus(), edit);
  SendMessage(edit, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(windowText(edit), "Kick");
  // A click on the drop button opens the list, one in the field does not.
  SendMessage(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 8));
  EXPECT_EQ(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 0);
  SendMessage(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(130, 8));
  EXPECT_EQ(SendMessage(c, CB_GETDROPPEDSTATE, 0, 0), 1);
  SendMessage(listOf(c), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 16 + 5));
  EXPECT_EQ(windowText(edit), "Snare");
  // The chosen text is selected, so typing replaces it, as the user's edit.
  owner_.log.clear();
  SendMessage(edit, WM_CHAR, 'x', 0);
  EXPECT_EQ(owner_.log, (std::vector<std::string>{"EDITCHANGE 1 'x'"}));
}

TEST_F(WndComboBox, OwnerDrawnFieldAndItemsGoToTheParentAsComboItems) {
  HWND c = make(CBS_DROPDOWNLIST);
  EXPECT_TRUE(owner_.measured.empty());
  // The owner-draw bits added after creation take effect: the parent
  // measures the field and the items.
  ModifyStyle(c, 0, CBS_OWNERDRAWFIXED | CBS_HASSTRINGS);
  EXPECT_EQ(owner_.measured, (std::vector<int>{-1, 0}));
  Rect w;
  GetWindowRect(c, &w);
  EXPECT_EQ(w.height(), 30);
  EXPECT_EQ(SendMessage(c, CB_GETITEMHEIGHT, 0, 0), 18);
  SendMessage(c, CB_SETCURSEL, 2, 0);
  SetFocus(c);
  owner_.drawn.clear();
  UpdateWindow(c);
  ASSERT_EQ(owner_.drawn.size(), 2u);
  EXPECT_EQ(owner_.drawn[0].type, ODT_COMBOBOX);
  EXPECT_EQ(owner_.drawn[0].item, 2);
  EXPECT_EQ(owner_.drawn[0].action, ODA_DRAWENTIRE);
  EXPECT_EQ(owner_.drawn[0].state, ODS_COMBOBOXEDIT | ODS_SELECTED | ODS_FOCUS);
  EXPECT_EQ(owner_.drawn[0].window, c);
  EXPECT_EQ(owner_.drawn[1].action, ODA_FOCUS);
  // The open list's items: all five, as items of the combo box, the
  // selected one marked.
  SendMessage(c, CB_SHOWDROPDOWN, 1, 0);
  owner_.drawn.clear();
  UpdateWindow(listOf(c));
  ASSERT_EQ(owner_.drawn.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(owner_.drawn[i].type, ODT_COMBOBOX);
    EXPECT_EQ(owner_.drawn[i].item, static_cast<int>(i));
    EXPECT_EQ(owner_.drawn[i].window, c);
    EXPECT_EQ((owner_.drawn[i].state & ODS_SELECTED) != 0, i == 2) << i;
  }
  // An empty field is item -1.
  SendMessage(c, CB_SHOWDROPDOWN, 0, 0);
  SendMessage(c, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  owner_.drawn.clear();
  UpdateWindow(c);
  ASSERT_FALSE(owner_.drawn.empty());
  EXPECT_EQ(owner_.drawn[0].item, -1);
}

TEST_F(WndComboBox, PictureOfPlainCombosWithAnOpenList) {
  HWND a = make(CBS_DROPDOWNLIST, 150, 7);
  SendMessage(a, CB_SETCURSEL, 1, 0);
  HWND b = CreateWindowEx(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 170, 10, 140,
                          120, dialog_, 8);
  SendMessage(b, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Typed text"));
  HWND d = make(CBS_DROPDOWNLIST, 150, 9);
  MoveWindow(d, 10, 50, 140, 150, true);
  SendMessage(d, CB_SETCURSEL, 3, 0);
  SetFocus(d);
  SendMessage(d, WM_KEYDOWN, VK_F4, 0);
  pumpMessages();
  std::filesystem::path out = std::filesystem::current_path() / "WndComboBoxes.png";
  EXPECT_TRUE(saveScreenPng({100, 100, 420, 340}, out.string()));
  EXPECT_TRUE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace plat
