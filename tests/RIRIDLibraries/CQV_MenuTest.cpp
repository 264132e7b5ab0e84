// The skinned menu tracked by the window layer's menu loop (its test hook
// picks the command) with a skinned dialog as owner, and its entries drawn
// directly onto a canvas: measuring, widths that only grow, separators,
// headlines, ticks, ampersands, pictures in turn, the default item, sub-
// menus and the menu background.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"
#include "RIRIDLibraries/ririd/Source/CQV_Menu.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

using namespace plat;
using drawkit::Canvas;
namespace fs = std::filesystem;

namespace {

constexpr ColorRef kText = RGB(230, 230, 230), kSelText = RGB(255, 220, 0),
                   kDisabled = RGB(90, 90, 160), kBack = RGB(30, 40, 50), kSel = RGB(60, 90, 140),
                   kHead = RGB(80, 20, 20), kHeadText = RGB(255, 255, 255),
                   kHeadLine = RGB(0, 255, 0);

void colour(CQV_Menu& m) {
  m.SetTextColors(kText, kSelText);
  m.SetColors(kBack, kSel);
  m.SetDisabledTextColor(kDisabled);
  m.SetHeadlineColors(kHead, kHeadText, kHeadLine);
}

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    InitGUILibrary(nullptr, nullptr, 12, 1);
    clearDialogTemplates();
    ASSERT_GT(loadDialogTemplates(fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "dialogs"), 0);
    dialog_ = std::make_unique<CQV_BeautyDialog>(9410, nullptr, 0);
    ASSERT_TRUE(dialog_->Create(9410, nullptr));
    ShowWindow(dialog_->hwnd(), SW_SHOW);
    pumpMessages();
  }
  void TearDown() override {
    setMenuTestHook(nullptr);
    CQV_Menu::SetMenuInfoMissingForTesting(false);
    dialog_.reset();
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
    clearDialogTemplates();
  }
  // Tracks the menu; the hook records every entry's rectangle and picks.
  UINT track(CQV_Menu& menu, UINT pick, std::vector<Rect>* rects, const std::string& png = "") {
    setMenuTestHook([&](HWND popup, HMENU m) -> UINT {
      for (int i = 0; i < GetMenuItemCount(m); ++i) {
        Rect r;
        EXPECT_TRUE(menuItemRectInPopup(popup, i, &r));
        rects->push_back(r);
      }
      if (!png.empty()) {
        for (int k = 0; k < 3; ++k)
          SendMessage(popup, WM_KEYDOWN, VK_DOWN, 0);  // the checked entry
        pumpMessages();
        Rect w;
        GetWindowRect(popup, &w);
        EXPECT_TRUE(saveScreenPng({w.left - 10, w.top - 10, w.right + 10, w.bottom + 10}, png));
      }
      return pick;
    });
    Rect d;
    GetWindowRect(dialog_->hwnd(), &d);
    return static_cast<UINT>(TrackPopupMenu(menu.GetSafeHmenu(), TPM_RETURNCMD, d.left + 20,
                                            d.top + 30, 0, dialog_->hwnd()));
  }
  // An entry drawn alone onto a canvas.
  static void draw(CQV_Menu& m, Canvas& c, int position, UINT state, UINT action = ODA_DRAWENTIRE) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_MENU;
    dis.itemID = GetMenuItemID(m.GetSafeHmenu(), position);
    dis.itemAction = action;
    dis.itemState = state;
    dis.hwndItem = reinterpret_cast<HWND>(m.GetSafeHmenu());
    dis.hDC = &c.dc;
    dis.rcItem = {0, 0, c.bitmap->width(), c.bitmap->height()};
    dis.itemData = reinterpret_cast<UINT_PTR>(m.GetItemData(static_cast<unsigned>(position), true));
    m.DrawItem(&dis);
  }
  static MEASUREITEMSTRUCT measure(CQV_Menu& m, int position) {
    MEASUREITEMSTRUCT mis;
    mis.CtlType = ODT_MENU;
    mis.itemID = GetMenuItemID(m.GetSafeHmenu(), position);
    mis.itemData = reinterpret_cast<UINT_PTR>(m.GetItemData(static_cast<unsigned>(position), true));
    m.MeasureItem(&mis);
    return mis;
  }
  ManualClock clock_;
  std::unique_ptr<CQV_BeautyDialog> dialog_;
};

}  // namespace

TEST_F(Menus, TrackedMenuIsMeasuredThroughTheDialogAndReturnsTheChoice) {
  CQV_Menu menu;
  colour(menu);
  menu.AppendItem(MF_STRING, 0, "Presets", QVM_ITEM_HEADLINE_UNDERLINED);
  menu.AppendItem(MF_STRING, 101, "&Open preset");
  menu.AppendItem(MF_SEPARATOR, 0, "");
  menu.AppendItem(MF_STRING | MF_CHECKED, 102, "Save preset as a new entry\tCtrl+S");
  menu.AppendItem(MF_STRING | MF_GRAYED, 103, "Delete");
  SetMenuDefaultItem(menu.GetSafeHmenu(), 1, true);

  // Without the dialog's flag nobody measures the entries.
  std::vector<Rect> rects;
  EXPECT_EQ(track(menu, 102, &rects), 102u);
  ASSERT_EQ(rects.size(), 5u);
  EXPECT_EQ(rects[1].width(), 0);

  dialog_->ModifyFlags(QVBDLG_FLG_MEASUREPOPUPITEMS, false);
  rects.clear();
  EXPECT_EQ(track(menu, 101, &rects, "ririd_menu_open.png"), 101u);
  ASSERT_EQ(rects.size(), 5u);
  const int width = menu.GetLook().itemWidth, height = menu.GetLook().itemHeight;
  EXPECT_EQ(height, 11 + 2);
  for (int i : {0, 1, 3, 4}) {
    EXPECT_EQ(rects[i].width(), width) << i;
    EXPECT_EQ(rects[i].height(), height) << i;
  }
  EXPECT_EQ(rects[2].height(), 10);  // the separator
  EXPECT_EQ(rects[2].width(), width);
  // A disabled entry cannot be chosen.
  rects.clear();
  EXPECT_EQ(track(menu, 103, &rects), 0u);
  std::string text;
  EXPECT_EQ(menu.GetMenuString(102, text, MF_BYCOMMAND), 33);
  EXPECT_EQ(text, "Save preset as a new entry\tCtrl+S");
  char small[5];
  menu.GetMenuString(1, small, sizeof small, MF_BYPOSITION);
  EXPECT_STREQ(small, "&Ope");
}

TEST_F(Menus, AWiderTextWidensEveryEntryAndRemovalDoesNotNarrow) {
  CQV_Menu menu;
  menu.AppendItem(MF_STRING, 1, "One");
  const int narrow = static_cast<int>(measure(menu, 0).itemWidth);
  menu.AppendItem(MF_STRING, 2, "A considerably longer entry");
  const int wide = static_cast<int>(measure(menu, 0).itemWidth);
  EXPECT_GT(wide, narrow);
  EXPECT_EQ(static_cast<int>(measure(menu, 1).itemWidth), wide);
  menu.RemoveAllItems();
  EXPECT_EQ(GetMenuItemCount(menu.GetSafeHmenu()), 0);
  menu.AppendItem(MF_STRING, 3, "Two");
  EXPECT_EQ(static_cast<int>(measure(menu, 0).itemWidth), wide);

  // The default item is measured (again, on a new font) in its bold font.
  CQV_Menu plain, withDefault;
  for (CQV_Menu* m : {&plain, &withDefault}) m->AppendItem(MF_STRING, 5, "Default entry text");
  SetMenuDefaultItem(withDefault.GetSafeHmenu(), 0, true);
  LogFont lf;
  std::strncpy(lf.lfFaceName, "DejaVu Sans", sizeof lf.lfFaceName - 1);
  plain.SetFont(&lf);
  withDefault.SetFont(&lf);
  EXPECT_GT(withDefault.GetLook().itemWidth, plain.GetLook().itemWidth);
  EXPECT_EQ(withDefault.GetLook().fontDefault.lfWeight, 700);
}

TEST_F(Menus, EntriesDrawTicksHeadlinesAndSeparatorsInTheirColours) {
  CQV_Menu menu;
  colour(menu);
  menu.AppendItem(MF_STRING, 7, "Checked");
  menu.AppendItem(MF_STRING, 0, "Head", QVM_ITEM_HEADLINE_UNDERLINED);
  menu.AppendItem(MF_SEPARATOR, 0, "");
  struct Drawn : CQV_MenuListener {
    void OnMenuDrawItem(CQV_Sender*, HDC, DRAWITEMSTRUCT* d, CQV_MenuItem* item) override {
      ids.push_back(d->itemID);
      texts.push_back(item->m_strText);
    }
    std::vector<UINT> ids;
    std::vector<std::string> texts;
  } drawn;
  menu.AddListener(&drawn, 0);

  // Checked, selected and disabled: the tick in the disabled colour on the
  // selection background.
  Canvas c(100, 20);
  draw(menu, c, 0, ODS_CHECKED | ODS_SELECTED | ODS_DISABLED);
  EXPECT_EQ(drawkit::rgbAt(c, 4, 9), kDisabled);   // m - 1 with m = 10
  EXPECT_EQ(drawkit::rgbAt(c, 6, 11), kDisabled);  // m + 1 .. m + 3
  EXPECT_EQ(drawkit::rgbAt(c, 10, 7), kDisabled);  // m - 3
  EXPECT_EQ(drawkit::rgbAt(c, 10, 10), kSel);
  EXPECT_EQ(drawkit::rgbAt(c, 98, 1), kSel);
  Canvas plainTick(100, 20);
  draw(menu, plainTick, 0, ODS_CHECKED);
  EXPECT_EQ(drawkit::rgbAt(plainTick, 4, 9), kText);
  EXPECT_EQ(drawkit::rgbAt(plainTick, 98, 1), kBack);

  Canvas h(100, 20);
  draw(menu, h, 1, 0);
  EXPECT_EQ(drawkit::rgbAt(h, 5, 18), kHeadLine);
  EXPECT_EQ(drawkit::rgbAt(h, 94, 18), kHeadLine);
  EXPECT_EQ(drawkit::rgbAt(h, 95, 18), kHead);
  EXPECT_EQ(drawkit::rgbAt(h, 4, 18), kHead);

  Canvas s(100, 10);
  draw(menu, s, 2, 0);
  EXPECT_EQ(drawkit::rgbAt(s, 5, 5), kText);
  EXPECT_EQ(drawkit::rgbAt(s, 4, 5), kBack);
  EXPECT_EQ(drawkit::rgbAt(s, 5, 6), kBack);
  menu.SetFlags(menu.GetFlags() | QVM_FLG_WINDOWSSTYLE);
  draw(menu, s, 2, 0);
  EXPECT_EQ(drawkit::rgbAt(s, 4, 5), RGB(128, 128, 128));
  EXPECT_EQ(drawkit::rgbAt(s, 4, 6), RGB(255, 255, 255));
  EXPECT_EQ(drawn.ids, (std::vector<UINT>{7, 7, 0, 0, 0}));
  EXPECT_EQ(drawn.texts[2], "Head");
  EXPECT_EQ(drawn.texts[3], "");
}

TEST_F(Menus, MnemonicsSwitchKeepsDoubleAmpersandsAndDropsSingleOnes) {
  EXPECT_EQ(CQV_Menu::FormatItemText("Save && &Load", QVM_FLG_NOMNEMONICS, false),
            "     Save && Load");
  EXPECT_EQ(CQV_Menu::FormatItemText("Save && &Load", 0, true), "     Save && &Load\t>>");
  // Drawn: the dropped "&" underlines nothing; the kept "&&" shows one "&".
  CQV_Menu a(nullptr, QVM_FLG_OWNERDRAW | QVM_FLG_NOMNEMONICS), b(nullptr, QVM_FLG_OWNERDRAW);
  a.AppendItem(MF_STRING, 1, "R&&B &Mix");
  b.AppendItem(MF_STRING, 1, "R&&B Mix");
  Canvas ca(120, 16), cb(120, 16);
  draw(a, ca, 0, 0);
  draw(b, cb, 0, 0);
  EXPECT_EQ(ca.picture(0), cb.picture(0));
}

TEST_F(Menus, PicturesAreUsedInTurnAndMeasureTheirEntries) {
  CQV_DIB pictures[3];
  for (int i = 0; i < 3; ++i) drawkit::fill24(pictures[i], 4 + i, 6, RGB(40 * i, 200, 0));
  const CQV_DIBBase* list[] = {&pictures[0], &pictures[1], &pictures[2]};
  CQV_Menu menu;
  menu.LoadFromResource(0, QVM_FLG_OWNERDRAW | QVM_FLG_CUSTOM_PICTURES, list, 3);
  menu.EnsureCreated();
  std::vector<int> widths;
  for (unsigned id = 1; id <= 5; ++id) {
    menu.AppendItem(MF_STRING, id, ("Entry " + std::to_string(id)).c_str());
    widths.push_back(menu.GetItemData(id - 1, true)->GetPictureSize().cx);
  }
  EXPECT_EQ(widths, (std::vector<int>{4, 5, 6, 4, 5}));
  EXPECT_EQ(measure(menu, 2).itemWidth, 6u);
  EXPECT_EQ(measure(menu, 2).itemHeight, 6u);

  // The skin's menu pictures.
  CQV_DIB skin[3];
  const fs::path folder = fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "bitmaps/ririd.4.0/menu";
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(skin[i].LoadFromFile(
        (folder / ("menu_picture" + std::to_string(i + 1) + ".bmp")).string().c_str()));
  const CQV_DIBBase* skinList[] = {&skin[0], &skin[1], &skin[2]};
  CQV_Menu pictured;
  pictured.LoadFromResource(0, QVM_FLG_OWNERDRAW | QVM_FLG_CUSTOM_PICTURES, skinList, 3);
  pictured.AppendItem(MF_STRING, 1, "Lamp");
  EXPECT_EQ(measure(pictured, 0).itemWidth, 12u);

  CQV_Menu empty;
  empty.LoadFromResource(0, QVM_FLG_OWNERDRAW | QVM_FLG_CUSTOM_PICTURES, nullptr, 0);
  empty.AppendItem(MF_STRING, 1, "No picture");
  EXPECT_EQ(empty.GetItemData(0, true)->GetPictureSize().cx, -1);
}

TEST_F(Menus, SubMenusTakeTheLookButNotLaterMarginsAndTheDialogFindsTheirEntries) {
  HMENU source = CreatePopupMenu();
  HMENU inner = CreatePopupMenu();
  AppendMenu(inner, MF_STRING, 201, "Inner one");
  AppendMenu(inner, MF_STRING | MF_GRAYED, 202, "Inner two");
  AppendMenu(source, MF_STRING, 200, "Top");
  AppendMenu(source, MF_POPUP, reinterpret_cast<UINT_PTR>(inner), "More");
  AppendMenu(source, MF_SEPARATOR, 0, "");
  CQV_Menu menu;
  colour(menu);
  menu.AppendFromHMenu(source);
  DestroyMenu(source);
  ASSERT_EQ(menu.GetSubMenus().size(), 1u);
  CQV_Menu& child = *menu.GetSubMenus()[0];
  EXPECT_EQ(child.GetLook().bkgColor, kBack);
  EXPECT_EQ(child.GetLook().textColor, kText);
  EXPECT_EQ(GetMenuItemCount(child.GetSafeHmenu()), 2);
  EXPECT_EQ(GetMenuState(child.GetSafeHmenu(), 1, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);
  menu.SetItemMargins({3, 1, 3, 1});
  EXPECT_EQ(child.GetLook().itemMargins, (Rect{0, 0, 0, 0}));
  menu.SetColors(RGB(1, 2, 3), kSel);
  EXPECT_EQ(child.GetLook().bkgColor, RGB(1, 2, 3));
  // The sub-menu's entry is an entry, not a separator.
  EXPECT_EQ(static_cast<int>(measure(menu, 1).itemHeight), menu.GetLook().itemHeight);
  EXPECT_EQ(measure(menu, 2).itemHeight, 10u);

  // While the dialog tracks the menu, entries of the sub-menu are measured
  // by the sub-menu.
  dialog_->ModifyFlags(QVBDLG_FLG_MEASUREPOPUPITEMS, false);
  MEASUREITEMSTRUCT seen{};
  setMenuTestHook([&](HWND, HMENU) -> UINT {
    seen.CtlType = ODT_MENU;
    seen.itemID = 201;
    seen.itemData = reinterpret_cast<UINT_PTR>(child.GetItemData(0, true));
    SendMessage(dialog_->hwnd(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&seen));
    return 200;
  });
  EXPECT_EQ(TrackPopupMenu(menu.GetSafeHmenu(), TPM_RETURNCMD, 10, 10, 0, dialog_->hwnd()), 200);
  EXPECT_EQ(static_cast<int>(seen.itemWidth), child.GetLook().itemWidth);
  EXPECT_NE(child.GetLook().itemWidth, menu.GetLook().itemWidth);
  MEASUREITEMSTRUCT after = seen;
  after.itemWidth = 0;
  EXPECT_FALSE(CQV_Menu::OnMeasureMenuItem(dialog_->hwnd(), &after));  // nothing tracked now
}

TEST_F(Menus, BackgroundColourGoesThroughSetMenuInfoUnlessItIsMissing) {
  CQV_Menu menu;  // QVM_DEFAULT_FLAGS: with the custom background
  menu.SetColors(RGB(10, 20, 30), kSel);
  MENUINFO info;
  info.fMask = MIM_BACKGROUND;
  ASSERT_TRUE(GetMenuInfo(menu.GetSafeHmenu(), &info));
  ASSERT_NE(info.hbrBack, nullptr);
  EXPECT_EQ(info.hbrBack->color(), RGB(10, 20, 30));
  CQV_Menu::SetMenuInfoMissingForTesting(true);
  EXPECT_EQ(menu.SetBackgroundColor(RGB(1, 1, 1)), nullptr);
  ASSERT_TRUE(GetMenuInfo(menu.GetSafeHmenu(), &info));
  EXPECT_EQ(info.hbrBack->color(), RGB(10, 20, 30));
}
