// The skinned combo box on the dialog of resources/dialogs/ComboBoxes.dlg:
// adoption of a template combo, separator-free indexes, the button style's
// faces and popup menu (driven by the layer's menu test hook), extra
// commands and menu breaks, the button's keys, the enable/disable list's
// grey and refused items, colours, the custom combo's drop button, bad input
// and a picture of the four looks beside plain and skinned scroll bars.
#include "RIRIDLibraries/ririd/Source/CQV_ComboBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"
#include "RIRIDLibraries/ririd/Source/CQV_ScrollBar.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Raster.h"
#include "platform/ui/wnd/Dialog.h"
#include "platform/ui/wnd/Menu.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

constexpr int kEnableCombo = 1301, kBitmapCombo = 1302, kButtonCombo = 1303, kCustomCombo = 1304;
const std::string kSep = "$----------$";

// Sits on top of the dialog: logs what the combo boxes tell it and routes the
// popup menu's owner drawing to the menu.
class DialogLog : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND && (HIWORD(wParam) == CBN_SELENDOK || HIWORD(wParam) == CBN_SELCHANGE))
      log.push_back(std::string(HIWORD(wParam) == CBN_SELENDOK ? "SELENDOK " : "SELCHANGE ") +
                    std::to_string(LOWORD(wParam)));
    if (msg == WM_QVCOMBOBOX_SELECTION) log.push_back("0x55E " + std::to_string(wParam));
    if (msg == WM_MEASUREITEM &&
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->CtlType == ODT_MENU &&
        CQV_Menu::OnMeasureMenuItem(hwnd(), reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)))
      return 1;
    if (msg == WM_DRAWITEM && reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->CtlType == ODT_MENU &&
        CQV_Menu::OnDrawMenuItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam)))
      return 1;
    return defaultProc(msg, wParam, lParam);
  }
  std::vector<std::string> log;
};

class ComboLog : public CQV_ComboBoxListener {
 public:
  void OnSelChange(CQV_Sender* s) override { log.push_back("sel " + std::to_string(s->m_nDetail)); }
  void OnMenuCommand(CQV_Sender*, unsigned id) override {
    log.push_back("command " + std::to_string(id));
  }
  void OnBeforePopup(CQV_Sender*) override { log.push_back("before popup"); }
  std::vector<std::string> log;
};

// An entry of the open popup menu: its text (without the menu's leading
// spaces), or "-" for a separator, and "|" in front at a column break.
std::string entry(HMENU menu, int pos) {
  const UINT state = GetMenuState(menu, static_cast<UINT>(pos), MF_BYPOSITION);
  if (state & MF_SEPARATOR) return "-";
  std::string text;
  if (CQV_Menu* m = CQV_Menu::FromHandle(menu))
    m->GetMenuString(static_cast<unsigned>(pos), text, MF_BYPOSITION);
  return ((state & MF_MENUBREAK) ? "|" : "") + text + "#" +
         std::to_string(GetMenuItemID(menu, pos));
}

class ComboBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    InitGUILibrary(nullptr, nullptr, 12, 1);
    clearDialogTemplates();
    ASSERT_GT(loadDialogTemplates(fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "dialogs"), 0);
    dialog_ = std::make_unique<CQV_BeautyDialog>(9430, nullptr, 0);
    ASSERT_TRUE(dialog_->Create(9430, nullptr));
    ASSERT_TRUE(attachBehavior(dialog_->hwnd(), &log_));
    ShowWindow(dialog_->hwnd(), SW_SHOW);
    const std::string skin = std::string(CORVADYNE_TEST_RESOURCE_DIR) + "/bitmaps/ririd.4.0/combo/";
    ASSERT_TRUE(face_.LoadFromFile((skin + "combo_face.bmp").c_str()));
    ASSERT_TRUE(pressed_.LoadFromFile((skin + "combo_face_pressed.bmp").c_str()));
    pumpMessages();
  }
  void TearDown() override {
    setMenuTestHook(nullptr);
    combos_.clear();
    detachBehavior(dialog_->hwnd(), &log_);
    dialog_.reset();
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
    clearDialogTemplates();
  }
  HWND dlg() const { return dialog_->hwnd(); }
  // The button look's record: the skin face three-sliced (6-pixel cap, the
  // arrow part 20 pixels).
  tagSQVCFGComboBox buttonRecord(uint32_t flags) {
    tagSQVCFGComboBox r;
    r.options = QVCB_OPT_SUBCLASS | QVCB_OPT_INIT | QVCB_OPT_GETBUTTONID;
    r.comboFlags = QVCB_STYLE_OTHER | flags;
    r.standardDib = &face_;
    r.pressedDib = &pressed_;
    r.comboPlacement = {0, 0, 60, 22};
    r.buttonPlacement = {60, 0, 80, 22};
    r.buttonFlags = QVCB_DEFAULT_BUTTONFLAGS;
    r.buttonXFlags = QVCB_DEFAULT_BUTTONXFLAGS;
    r.textColor = RGB(226, 230, 236);
    return r;
  }
  CQV_ComboBox& adopt(int id, const tagSQVCFGComboBox& r,
                      std::initializer_list<std::string> items = {}) {
    combos_.push_back(std::make_unique<CQV_ComboBox>());
    CQV_ComboBox& c = *combos_.back();
    EXPECT_TRUE(c.Setup(dlg(), static_cast<UINT>(id), &r));
    for (const std::string& t : items)
      SendMessage(c.hwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    return c;
  }
  CQV_ComboBox& adoptPlain(int id, std::initializer_list<std::string> items = {}) {
    tagSQVCFGComboBox r;
    r.options = QVCB_OPT_SUBCLASS;
    return adopt(id, r, items);
  }
  // Clicks the button and answers the popup with pick; the entries seen.
  std::vector<std::string> choose(CQV_ComboBox& c, UINT pick) {
    std::vector<std::string> seen;
    setMenuTestHook([&](HWND, HMENU m) -> UINT {
      for (int i = 0; i < GetMenuItemCount(m); ++i) seen.push_back(entry(m, i));
      return pick;
    });
    HWND b = c.GetButton()->hwnd();
    SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 8));
    SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(10, 8));
    setMenuTestHook(nullptr);
    return seen;
  }
  static int cursel(CQV_ComboBox& c) {
    return static_cast<int>(SendMessage(c.hwnd(), CB_GETCURSEL, 0, 0));
  }
  static bool key(HWND w, UINT msg, WPARAM vk) {
    MSG m;
    m.hwnd = w;
    m.message = msg;
    m.wParam = vk;
    return preTranslate(&m);
  }
  static ColorRef at(Bitmap& b, int x, int y) {
    return colorRefFromBgra(b.surface().row32(y)[x]) & 0xFFFFFF;
  }
  ManualClock clock_;
  std::unique_ptr<CQV_BeautyDialog> dialog_;
  DialogLog log_;
  CQV_DIB face_, pressed_;
  std::vector<std::unique_ptr<CQV_ComboBox>> combos_;
};

TEST_F(ComboBoxes, AnAdoptedTemplateComboIsOwnerDrawnAndCountsNoSeparators) {
  HWND item = GetDlgItem(dlg(), kEnableCombo);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(windowStyle(item) & 0x210u, 0u);
  CQV_ComboBox& c = adoptPlain(kEnableCombo);
  EXPECT_EQ(c.hwnd(), item);
  EXPECT_EQ(windowStyle(item) & 0x210u, 0x210u);
  EXPECT_EQ(c.GetStyleFlags() & QVCB_STYLE_ENABLE_DISABLE, QVCB_STYLE_ENABLE_DISABLE);
  c.SetStyleFlags(QVCB_STYLE_ENABLE_DISABLE | QVCB_INTERPRET_SEPARATOR |
                  QVCB_IGNORE_SEPARATORS_ON_SEL);
  const struct {
    std::vector<std::string> items;
    int index, position;
  } cases[] = {
      {{"A", kSep, kSep, kSep, "B"}, 1, 4},
      {{"A", kSep, kSep, kSep, "B"}, 0, 0},
      {{kSep, kSep, "A", "B"}, 0, 2},
      {{kSep, kSep, "A", "B"}, 1, 3},
      {{"A", "B"}, -1, -1},
  };
  for (const auto& k : cases) {
    SendMessage(c.hwnd(), CB_RESETCONTENT, 0, 0);
    for (const std::string& t : k.items)
      SendMessage(c.hwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    c.SetCurSel(k.index);
    EXPECT_EQ(cursel(c), k.position) << k.index;
    EXPECT_EQ(c.GetCurSel(), k.index);
  }
  // Without the second flag separators count.
  c.SetStyleFlags(QVCB_STYLE_ENABLE_DISABLE | QVCB_IGNORE_SEPARATORS_ON_SEL);
  c.SetCurSel(1);
  EXPECT_EQ(cursel(c), 1);
}

// The button that takes the combo box's place reads old-style settings
// under the combo box's legacy ini name.
TEST_F(ComboBoxes, TheButtonTakesTheLegacyIniName) {
  CQV_ComboBox c;
  c.SetExtraText("MixerComboLegacy");
  const tagSQVCFGComboBox r = buttonRecord(0);
  ASSERT_TRUE(c.Setup(dlg(), static_cast<UINT>(kButtonCombo), &r));
  ASSERT_NE(c.GetButton(), nullptr);
  char name[kLegacyTextSize] = "";
  c.GetButton()->GetExtraText(name);
  EXPECT_STREQ(name, "MixerComboLegacy");
  c.DestroyWindow();
}

TEST_F(ComboBoxes, TheButtonsPopupListsTheItemsAndChoosingSelectsAndNotifies) {
  CQV_ComboBox& c =
      adopt(kButtonCombo, buttonRecord(QVCB_INTERPRET_SEPARATOR | QVCB_IGNORE_SEPARATORS_ON_SEL),
            {"A", kSep, kSep, kSep, "B"});
  ComboLog listener;
  c.AddListener(&listener);
  // The combo box hides; the button takes its place with faces as wide.
  ASSERT_NE(c.GetButton(), nullptr);
  EXPECT_FALSE(IsWindowVisible(c.hwnd()));
  EXPECT_TRUE(IsWindowVisible(c.GetButton()->hwnd()));
  Rect cr, br;
  GetWindowRect(c.hwnd(), &cr);
  GetWindowRect(c.GetButton()->hwnd(), &br);
  EXPECT_EQ(br.left, cr.left);
  EXPECT_EQ(br.top, cr.top);
  EXPECT_EQ(c.GetFace(false)->GetWidth(), cr.width());
  EXPECT_EQ(c.GetFace(true)->GetAbsHeight(), 22);
  EXPECT_NE(c.GetButtonId(), static_cast<UINT>(kButtonCombo));
  c.SetCurSel(0);
  EXPECT_EQ(c.GetButton()->GetText(), "A");
  log_.log.clear();
  const std::vector<std::string> seen = choose(c, 5);
  EXPECT_EQ(seen, (std::vector<std::string>{"A#1", "-", "-", "-", "B#5"}));
  EXPECT_EQ(cursel(c), 4);
  EXPECT_EQ(c.GetCurSel(), 1);
  EXPECT_EQ(c.GetButton()->GetText(), "B");
  const std::string id = std::to_string(kButtonCombo);
  EXPECT_EQ(log_.log, (std::vector<std::string>{"SELENDOK " + id, "SELCHANGE " + id}));
  ASSERT_FALSE(listener.log.empty());
  EXPECT_EQ(listener.log.front(), "before popup");
  EXPECT_EQ(listener.log.back(), "sel " + id);
  // The menu is emptied after it closed; cancelling changes nothing.
  EXPECT_EQ(GetMenuItemCount(c.GetPopupMenu()->GetSafeHmenu()), 0);
  log_.log.clear();
  choose(c, 0);
  EXPECT_EQ(cursel(c), 4);
  EXPECT_TRUE(log_.log.empty());
}

TEST_F(ComboBoxes, ExtraCommandsAndMenuBreaks) {
  CQV_ComboBox& c =
      adopt(kButtonCombo, buttonRecord(QVCB_INTERPRET_MENUBREAK), {"Kick", "Options|", "Mid|dle"});
  c.SetMenuIdBase(100);
  c.SetMenuBreakMarker("|");
  HMENU extra = CreatePopupMenu();
  AppendMenu(extra, MF_STRING, 150, "Above the items");
  AppendMenu(extra, MF_STRING, 40, "Below the base");
  c.SetExtraMenu(extra, false);
  ComboLog listener;
  c.AddListener(&listener);
  c.SetCurSel(0);
  // The marker at the end starts a column and is cut off; in the middle it
  // stays.
  EXPECT_EQ(choose(c, 0), (std::vector<std::string>{"Kick#101", "|Options#102", "Mid|dle#103",
                                                    "Above the items#150", "Below the base#40"}));
  const struct {
    UINT pick;
    int selection;
    std::string heard;
  } cases[] = {
      {150, 0, ""},           // above id base + count: nothing happens
      {40, 0, "command 40"},  // at most the base: a command
      {103, 2, "sel " + std::to_string(kButtonCombo)},
  };
  for (const auto& k : cases) {
    listener.log.clear();
    log_.log.clear();
    choose(c, k.pick);
    EXPECT_EQ(cursel(c), k.selection) << k.pick;
    std::string heard = listener.log.size() > 1 ? listener.log.back() : "";
    EXPECT_EQ(heard, k.heard) << k.pick;
    EXPECT_EQ(log_.log.empty(), k.pick != 103) << k.pick;
  }
  DestroyMenu(extra);
}

TEST_F(ComboBoxes, ButtonKeysSkipEmptyItemsAndAltDownOpensThePopup) {
  CQV_ComboBox& c = adopt(kButtonCombo, buttonRecord(0));
  HWND b = c.GetButton()->hwnd();
  const struct {
    std::vector<std::string> items;
    int from;
    WPARAM vk;
    int to;
  } cases[] = {
      {{"A", "", "", "B", "C"}, 0, VK_DOWN, 3},
      {{"A", "", "", "B", "C"}, 3, VK_UP, 0},
      {{"A", "", "", "B", "C"}, 4, VK_DOWN, 4},  // at the end: stays
      {{"A", "", "", "B", "C"}, 0, VK_UP, 0},    // at the start: stays
      {{"A", "B", "", ""}, 1, VK_NEXT, 1},       // only empty items after: back to B
      {{"A", "B", "", "", "C"}, 0, VK_NEXT, 4},  // ten on, clamped to the last
      {{"", "", "A", "B"}, 3, VK_PRIOR, 2},      // to the start, forward to A
      {{"", ""}, 0, VK_DOWN, 0},                 // only empty items: no change
      {{"A", "B"}, -1, VK_DOWN, 0},              // nothing selected: the first
  };
  for (const auto& k : cases) {
    c.ResetContent();
    for (const std::string& t : k.items)
      SendMessage(c.hwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    c.SetCurSel(k.from);
    EXPECT_TRUE(key(b, WM_KEYDOWN, k.vk));
    EXPECT_EQ(cursel(c), k.to) << k.from << " " << k.vk;
  }
  // Other keys are the button's own.
  EXPECT_FALSE(key(b, WM_KEYDOWN, 'Q'));
  // Alt+Down opens the popup.
  int opened = 0;
  setMenuTestHook([&](HWND, HMENU) -> UINT {
    ++opened;
    return 0;
  });
  EXPECT_TRUE(key(b, WM_SYSKEYDOWN, VK_DOWN));
  EXPECT_EQ(opened, 1);
  // Without key navigation the keys pass.
  c.SetStyleFlags(c.GetStyleFlags() | QVCB_NO_UNIBUTTON_KEYNAVI);
  c.SetCurSel(0);
  key(b, WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(cursel(c), 0);
}

TEST_F(ComboBoxes, TheEnableDisableListGreysAndRefusesItemsWithoutTheEnableBit) {
  CQV_ComboBox& c = adoptPlain(kEnableCombo, {"Alpha", "Xeno", "Beta"});
  for (int i : {0, 2})
    SendMessage(c.hwnd(), CB_SETITEMDATA, static_cast<WPARAM>(i), QVCB_DATA_ENABLE);
  EXPECT_FALSE(c.IsItemEnabled(1));
  EXPECT_TRUE(c.IsItemEnabled(2));
  EXPECT_TRUE(c.IsItemEnabled(3));  // at the count
  c.SetCurSel(0);
  SendMessage(c.hwnd(), CB_SHOWDROPDOWN, 1, 0);
  COMBOBOXINFO info;
  ASSERT_TRUE(SendMessage(c.hwnd(), CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info)));
  UpdateWindow(info.hwndList);
  auto shot = composeWindow(info.hwndList);
  ASSERT_NE(shot, nullptr);
  const int rowHeight = static_cast<int>(SendMessage(c.hwnd(), CB_GETITEMHEIGHT, 0, 0));
  auto count = [&](int row, ColorRef colour) {
    int n = 0;
    for (int y = row * rowHeight; y < (row + 1) * rowHeight && y < shot->height(); ++y)
      for (int x = 0; x < shot->width(); ++x) n += at(*shot, x, y) == colour;
    return n;
  };
  EXPECT_GT(count(1, 0x808080), 0);  // Xeno in grey
  EXPECT_EQ(count(1, 0x000000), 0);
  EXPECT_GT(count(2, 0x000000), 0);  // Beta in black
  // Choosing Xeno is refused: the old item and text come back, no 0x55E.
  const std::string id = std::to_string(kEnableCombo);
  log_.log.clear();
  SendMessage(info.hwndList, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, rowHeight + 2));
  EXPECT_EQ(cursel(c), 0);
  EXPECT_EQ(windowText(c.hwnd()), "Alpha");
  EXPECT_EQ(log_.log, (std::vector<std::string>{"SELENDOK " + id}));
  // Beta is taken.
  ComboLog listener;
  c.AddListener(&listener);
  log_.log.clear();
  SendMessage(c.hwnd(), CB_SHOWDROPDOWN, 1, 0);
  SendMessage(info.hwndList, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 2 * rowHeight + 2));
  EXPECT_EQ(cursel(c), 2);
  EXPECT_EQ(log_.log,
            (std::vector<std::string>{"0x55E " + id, "SELENDOK " + id, "SELCHANGE " + id}));
  EXPECT_EQ(listener.log, (std::vector<std::string>{"sel " + id}));
  // A typed letter of a grey item selects nothing; of an enabled one, it.
  SendMessage(c.hwnd(), WM_CHAR, 'x', 0);
  EXPECT_EQ(cursel(c), 2);
  SendMessage(c.hwnd(), WM_CHAR, 'a', 0);
  EXPECT_EQ(cursel(c), 0);
}

TEST_F(ComboBoxes, BitmapItemsSetTheHeightsFromTheTallestBitmap) {
  tagSQVCFGComboBox r;
  r.options = QVCB_OPT_SUBCLASS | QVCB_OPT_INIT;
  r.comboFlags = QVCB_STYLE_BITMAP;
  CQV_ComboBox& c = adopt(kBitmapCombo, r);
  auto wide = Bitmap::createCompatible(28, 12), tall = Bitmap::createCompatible(20, 18);
  EXPECT_EQ(c.AddBitmapItem(wide.get(), "Wide"), 0);
  EXPECT_EQ(SendMessage(c.hwnd(), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 18);
  EXPECT_EQ(c.InsertBitmapItem(0, tall.get(), nullptr), 0);
  EXPECT_EQ(SendMessage(c.hwnd(), CB_GETITEMDATA, 0, 0), reinterpret_cast<LRESULT>(tall.get()));
  EXPECT_EQ(SendMessage(c.hwnd(), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 24);
  EXPECT_EQ(SendMessage(c.hwnd(), CB_GETITEMHEIGHT, 1, 0), 24);
  // The widest and the tallest of all, plus 2.
  MEASUREITEMSTRUCT mis;
  mis.CtlType = ODT_COMBOBOX;
  c.MeasureItem(&mis);
  EXPECT_EQ(mis.itemWidth, 30u);
  EXPECT_EQ(mis.itemHeight, 20u);
  // Outside the bitmap style the system's values stay.
  CQV_ComboBox& plain = adoptPlain(kEnableCombo);
  MEASUREITEMSTRUCT other;
  other.itemHeight = 15;
  plain.MeasureItem(&other);
  EXPECT_EQ(other.itemHeight, 15u);
}

TEST_F(ComboBoxes, TheMenuBitmapFaceShowsThePictureOfTheSelection) {
  tagSQVCFGComboBox r = buttonRecord(QVCB_MENUBITMAP_FACE);
  r.faceOffsetX = 2;
  r.faceOffsetY = 3;
  CQV_ComboBox& c = adopt(kButtonCombo, r, {"Red", "Blue", "Red again"});
  CQV_DIB red, blue;
  drawkit::fill24(red, 30, 14, RGB(220, 30, 30));
  drawkit::fill24(blue, 30, 14, RGB(30, 30, 220));
  const CQV_DIBBase* pictures[] = {&red, &blue};
  c.GetPopupMenu()->LoadFromResource(0, 0x11 | QVM_FLG_CUSTOM_PICTURES, pictures, 2);
  // The picture at (selection modulo the picture count), at the face
  // offset; the combo box takes the picture's width plus the offset.
  const struct {
    int selection;
    ColorRef shown;
  } cases[] = {{1, RGB(30, 30, 220)}, {2, RGB(220, 30, 30)}, {0, RGB(220, 30, 30)}};
  for (const auto& k : cases) {
    c.SetCurSel(k.selection);
    c.Redraw();
    pumpMessages();
    auto shot = composeWindow(c.GetButton()->hwnd());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(at(*shot, 2 + 10, 3 + 5), k.shown) << k.selection;
    EXPECT_NE(at(*shot, 1, 3 + 5), k.shown) << k.selection;  // left of the offset
    Rect w;
    GetWindowRect(c.hwnd(), &w);
    EXPECT_EQ(w.width(), 30 + 2);
  }
}

TEST_F(ComboBoxes, TextColoursTakeMenuColourOneForAMissingDisabledColour) {
  CQV_ComboBox& c = adopt(kButtonCombo, buttonRecord(0), {"A"});
  c.SetMenuColors(RGB(10, 20, 30), RGB(40, 50, 60));
  c.SetTextColors(RGB(200, 0, 0), RGB(0, 200, 0), static_cast<ColorRef>(-1));
  EXPECT_EQ(c.GetButton()->GetTextColor(4), RGB(10, 20, 30));
  EXPECT_EQ(c.GetButton()->GetTextColor(1), RGB(200, 0, 0));
  // The colour as stored at that moment.
  c.SetMenuColors(RGB(1, 2, 3), RGB(4, 5, 6));
  EXPECT_EQ(c.GetButton()->GetTextColor(4), RGB(10, 20, 30));
  c.SetTextColors(RGB(200, 0, 0), RGB(0, 200, 0), RGB(7, 8, 9));
  EXPECT_EQ(c.GetButton()->GetTextColor(4), RGB(7, 8, 9));
}

TEST_F(ComboBoxes, FacesAreThreeSlicedAndANarrowComboGetsNoMiddle) {
  // The arrow's tip column of the skin's right cap (x 70 of the skin).
  auto column = [](const CQV_DIB& d, int x) {
    std::vector<ColorRef> out;
    for (int y = 0; y < d.GetAbsHeight(); ++y) out.push_back(d.GetPixelAt({x, y}));
    return out;
  };
  const std::vector<ColorRef> tip = column(face_, 70), cap = column(face_, 2),
                              middle = column(face_, 6);
  const struct { int width; } cases[] = {{120}, {26}, {12}};
  for (const auto& k : cases) {
    HWND item = CreateWindowEx(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 200,
                               k.width, 100, dlg(), 1400 + k.width);
    ASSERT_NE(item, nullptr);
    CQV_ComboBox& c = adopt(1400 + k.width, buttonRecord(0));
    const CQV_DIB* f = c.GetFace(false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetWidth(), k.width);
    const int right = std::max(0, k.width - 20);
    EXPECT_EQ(column(*f, right + 10), tip) << k.width;
    if (k.width >= 26) {
      EXPECT_EQ(column(*f, 2), cap) << k.width;
      for (int x = 6; x < k.width - 20; ++x) EXPECT_EQ(column(*f, x), middle) << x;
    }
  }
}

TEST_F(ComboBoxes, TheCustomCombosDropButtonOpensTheListAndFollowsTheSize) {
  tagSQVCFGComboBox r;
  r.options = QVCB_OPT_SUBCLASS | QVCB_OPT_CUSTOMCOMBO;
  CQV_DIB drop;
  const std::string skin = std::string(CORVADYNE_TEST_RESOURCE_DIR) + "/bitmaps/ririd.4.0/combo/";
  ASSERT_TRUE(drop.LoadFromFile((skin + "combo_drop.bmp").c_str()));
  tagSQVCFGUniButton button;
  InitButtonTemplateRecord(&button);
  button.options = QVB_OPT_INIT;
  button.standardDib = &drop;
  button.placement = {0, 0, drop.GetWidth(), drop.GetAbsHeight()};
  r.customButton = &button;
  CQV_ComboBox& c = adopt(kCustomCombo, r, {"Kick", "Snare"});
  EXPECT_NE(c.GetStyleFlags() & QVCB_CUSTOMCOMBO, 0u);
  // The adoption's owner-draw bits are gone again; the children are clipped.
  EXPECT_EQ(windowStyle(c.hwnd()) & 0x210u, 0u);
  EXPECT_NE(windowStyle(c.hwnd()) & WS_CLIPCHILDREN, 0u);
  ASSERT_NE(c.GetDropButton(), nullptr);
  HWND b = c.GetDropButton()->hwnd();
  EXPECT_EQ(GetDlgCtrlID(b), 101);
  EXPECT_EQ(GetParent(b), c.hwnd());
  Rect client, br;
  GetClientRect(c.hwnd(), &client);
  GetWindowRect(b, &br);
  EXPECT_EQ(br.width(), 2 + 16);
  SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  EXPECT_EQ(SendMessage(c.hwnd(), CB_GETDROPPEDSTATE, 0, 0), 1);
  // A custom combo keeps its own text handling.
  SetWindowText(c.hwnd(), "typed");
  EXPECT_EQ(windowText(c.hwnd()), "typed");
  MoveWindow(c.hwnd(), 10, 10, 200, 100, true);
  Point p{0, 0};
  GetWindowRect(b, &br);
  ClientToScreen(c.hwnd(), &p);
  EXPECT_EQ(br.right - p.x, 200);
}

TEST_F(ComboBoxes, BadInputGetsFalseOrNothing) {
  CQV_ComboBox c;
  tagSQVCFGComboBox r;
  r.options = QVCB_OPT_SUBCLASS;
  EXPECT_FALSE(c.Setup(nullptr, kEnableCombo, &r));
  EXPECT_FALSE(c.Setup(dlg(), kEnableCombo, nullptr));
  EXPECT_FALSE(c.Setup(dlg(), 4321, &r));  // no such item
  // Without a window or a button everything is harmless.
  EXPECT_EQ(c.SetCurSel(3), CB_ERR);
  EXPECT_EQ(c.GetCurSel(), CB_ERR);
  EXPECT_EQ(c.GetButton(), nullptr);
  c.ShowPopupMenu();
  c.SelectNext(1);
  c.NotifySelectionChange();
  EXPECT_FALSE(c.SetBackground(nullptr, nullptr));
  EXPECT_EQ(c.InsertBitmapItem(0, nullptr, "x"), CB_ERR);
  // A live combo: indexes outside, long texts.
  CQV_ComboBox& live = adoptPlain(kEnableCombo, {"A"});
  EXPECT_EQ(live.SetCurSel(7), CB_ERR);
  EXPECT_EQ(live.GetCurSel(), CB_ERR);
  const std::string longText(4000, 'q');
  SendMessage(live.hwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longText.c_str()));
  live.SetCurSel(1);
  EXPECT_EQ(windowText(live.hwnd()), longText);
  live.ShowPopupMenu();  // not the button style: no popup, no change
  EXPECT_EQ(live.GetCurSel(), 1);
}

TEST_F(ComboBoxes, PictureOfTheFourLooksAndTheBars) {
  CQV_ComboBox& list = adoptPlain(kEnableCombo, {"Enabled", "Greyed", "Enabled too"});
  for (int i : {0, 2})
    SendMessage(list.hwnd(), CB_SETITEMDATA, static_cast<WPARAM>(i), QVCB_DATA_ENABLE);
  list.SetCurSel(0);
  // Bitmap items: three colour chips, one with a text.
  tagSQVCFGComboBox br;
  br.options = QVCB_OPT_SUBCLASS | QVCB_OPT_INIT;
  br.comboFlags = QVCB_STYLE_BITMAP;
  CQV_ComboBox& bitmaps = adopt(kBitmapCombo, br);
  std::vector<std::unique_ptr<Bitmap>> chips;
  for (ColorRef colour : {RGB(240, 160, 48), RGB(96, 168, 232), RGB(120, 200, 120)}) {
    chips.push_back(Bitmap::createCompatible(28, 12));
    DeviceContext mem;
    mem.selectBitmap(chips.back().get());
    mem.fillSolidRect({0, 0, 28, 12}, colour);
    mem.selectBitmap(nullptr);
  }
  bitmaps.AddBitmapItem(chips[0].get(), "Amber");
  bitmaps.AddBitmapItem(chips[1].get(), nullptr);
  bitmaps.AddBitmapItem(chips[2].get(), "Green");
  bitmaps.SetCurSel(0);
  CQV_ComboBox& button = adopt(kButtonCombo, buttonRecord(QVCB_INTERPRET_SEPARATOR),
                               {"Stereo", "Mono", kSep, "Surround"});
  button.SetMenuColors(RGB(43, 48, 56), RGB(240, 160, 48));
  button.SetTextColors(RGB(226, 230, 236), RGB(28, 31, 37), static_cast<ColorRef>(-1));
  button.SetCurSel(0);
  // The custom combo with the skin's frame and drop button.
  const std::string skin = std::string(CORVADYNE_TEST_RESOURCE_DIR) + "/bitmaps/ririd.4.0/combo/";
  CQV_DIB frame, drop, dropPressed;
  ASSERT_TRUE(frame.LoadFromFile((skin + "combo_frame.bmp").c_str()));
  ASSERT_TRUE(drop.LoadFromFile((skin + "combo_drop.bmp").c_str()));
  ASSERT_TRUE(dropPressed.LoadFromFile((skin + "combo_drop_pressed.bmp").c_str()));
  tagSQVCFGUniButton dropRecord;
  InitButtonTemplateRecord(&dropRecord);
  dropRecord.options = QVB_OPT_INIT;
  dropRecord.standardDib = &drop;
  dropRecord.pressedDib = &dropPressed;
  dropRecord.placement = {0, 0, drop.GetWidth(), drop.GetAbsHeight()};
  tagSQVCFGComboBox cr;
  cr.options = QVCB_OPT_SUBCLASS | QVCB_OPT_CUSTOMCOMBO;
  cr.customButton = &dropRecord;
  cr.customBackgroundDib = &frame;
  cr.customBackground.type = 1;
  cr.customBackground.borders = {3, 3, 3, 3};
  CQV_ComboBox& customCombo = adopt(kCustomCombo, cr, {"Kick", "Snare", "Hat"});
  SetWindowText(customCombo.hwnd(), "Snare");
  // A skinned bar beside the plain ones.
  const std::string scroll =
      std::string(CORVADYNE_TEST_RESOURCE_DIR) + "/bitmaps/ririd.4.0/scroll/";
  CQV_DIB up, down, track, thumb;
  ASSERT_TRUE(up.LoadFromFile((scroll + "arrow_up.bmp").c_str()));
  ASSERT_TRUE(down.LoadFromFile((scroll + "arrow_down.bmp").c_str()));
  ASSERT_TRUE(track.LoadFromFile((scroll + "track_v.bmp").c_str()));
  ASSERT_TRUE(thumb.LoadFromFile((scroll + "thumb_v.bmp").c_str()));
  tagSQVCFGUniButton lessRecord, moreRecord;
  for (auto* b : {&lessRecord, &moreRecord}) {
    InitButtonTemplateRecord(b);
    b->options = QVB_OPT_INIT;
    b->placement = {0, 0, 16, 16};
  }
  lessRecord.standardDib = &up;
  moreRecord.standardDib = &down;
  tagSQVCFGFader faderRecord;
  faderRecord.options = QVF_OPT_INIT | QVF_OPT_BKGDIB | QVF_OPT_THUMBDIB | QVF_OPT_PREGENERICSTRUCT;
  faderRecord.flags = QVF_GADGETFADER | QVF_GENERIC_GRAPHICS;
  faderRecord.genericBackground.type = QVF_GENERIC_VERTICAL;
  faderRecord.genericBackground.borders = {0, 10, 0, 10};
  faderRecord.thumbDib = &thumb;
  faderRecord.thumbPlacement = {0, 0, 14, 20};
  faderRecord.backgroundDib = &track;
  faderRecord.backgroundPlacement = {0, 0, 16, 60};
  tagSQVCFGScrollBar sr;
  sr.options = QVSB_OPT_CREATE | QVSB_OPT_INIT | QVSB_OPT_CREATEQVCONTROLS | QVSB_OPT_BUTTONLESS |
               QVSB_OPT_BUTTONMORE | QVSB_OPT_FADERSCROLL;
  sr.style = WS_CHILD | WS_VISIBLE | SBS_VERT;
  Rect plainBar;
  GetWindowRect(GetDlgItem(dlg(), 1305), &plainBar);
  Point origin{plainBar.left, plainBar.top};
  ScreenToClient(dlg(), &origin);
  sr.position = {origin.x - 30, origin.y, origin.x - 14, origin.y + plainBar.height()};
  sr.flags = QVSB_FLAG_USEQVCONTROLS | QVSB_FLAG_VERTICAL;
  for (auto [part, record] :
       {std::pair{&sr.buttonLess, &lessRecord}, {&sr.buttonMore, &moreRecord}}) {
    part->record = record;
    part->style = WS_CHILD | WS_VISIBLE;
    part->rect = {0, 0, 16, 16};
  }
  sr.faderScroll.record = &faderRecord;
  sr.faderScroll.style = WS_CHILD | WS_VISIBLE;
  CQV_ScrollBar skinnedBar;
  ASSERT_TRUE(skinnedBar.Setup(dlg(), 1310, &sr));
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  si.nMax = 100;
  si.nPage = 20;
  si.nPos = 30;
  skinnedBar.SetScrollInfo(&si, true);
  SetScrollInfo(GetDlgItem(dlg(), 1305), SB_CTL, &si, true);
  SetScrollInfo(GetDlgItem(dlg(), 1306), SB_CTL, &si, true);

  Rect d;
  GetWindowRect(dlg(), &d);
  const Rect area{d.left - 10, d.top - 10, d.right + 60, d.bottom + 120};
  // The enable/disable list open (the layer's drop list).
  SendMessage(list.hwnd(), CB_SHOWDROPDOWN, 1, 0);
  pumpMessages();
  fs::path out = fs::current_path() / "CQV_ComboBoxes.png";
  EXPECT_TRUE(saveScreenPng(area, out.string()));
  SendMessage(list.hwnd(), CB_SHOWDROPDOWN, 0, 0);
  // The button's popup menu open, grabbed from inside the menu's loop.
  fs::path popupOut = fs::current_path() / "CQV_ComboBoxPopup.png";
  setMenuTestHook([&](HWND popup, HMENU) -> UINT {
    SendMessage(popup, WM_KEYDOWN, VK_DOWN, 0);
    pumpMessages();
    EXPECT_TRUE(saveScreenPng(area, popupOut.string()));
    return 0;
  });
  HWND b = button.GetButton()->hwnd();
  SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 8));
  SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(10, 8));
  EXPECT_TRUE(fs::exists(out));
  EXPECT_TRUE(fs::exists(popupOut));
}

}  // namespace
