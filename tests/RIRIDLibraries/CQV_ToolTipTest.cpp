// The styled tooltip with the style file resources/bitmaps/Default/
// surface.ini and the generated link pictures: mark-up, styles, colours,
// link fonts, layout and wrapping, rows, shapes and screen edges, link
// clicks posted to the owner, hiding on the mouse and on the check timer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"
#include "RIRIDLibraries/ririd/Source/CQV_ToolTip.h"
#include "platform/ui/wnd/ToolTips.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// The owner: link actions as they arrive.
struct Owner : WindowBehavior {
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_QVTOOLTIP_ACTION) actions.push_back({w, l});
    return defaultProc(msg, w, l);
  }
  std::vector<std::pair<WPARAM, LPARAM>> actions;
};

class ToolTip : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    CQV_ToolTip::SetProgramFolderForTesting(CORVADYNE_TEST_RESOURCE_DIR);
    ASSERT_TRUE(fs::exists(CQV_ToolTip::StyleFilePath()));
    ownerWnd_ = createWindowWith(&owner_, 0, "Static", "", WS_POPUP | WS_VISIBLE,
                                 Rect{100, 100, 400, 300}, nullptr, 0);
    ASSERT_NE(ownerWnd_, nullptr);
  }
  void TearDown() override {
    tip_.reset();
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
    CQV_ToolTip::SetProgramFolderForTesting({});
  }
  CQV_ToolTip* make(const char* style = nullptr) {
    tip_ = std::make_unique<CQV_ToolTip>();
    EXPECT_TRUE(tip_->Create(ownerWnd_, 0, style));
    return tip_.get();
  }
  Rect tipRect() {
    Rect r;
    GetWindowRect(tip_->hwnd(), &r);
    return r;
  }
  static ColorRef pixel(HWND w, int x, int y) {
    auto b = composeWindow(w);
    return colorRefFromBgra(b->surface().row32(y)[x]) & 0xFFFFFF;
  }
  ManualClock clock_;
  Owner owner_;
  HWND ownerWnd_ = nullptr;
  std::unique_ptr<CQV_ToolTip> tip_;
};

}  // namespace

TEST_F(ToolTip, MarkupMakesLinksReadsStylesAndKeepsEntityNames) {
  auto* t = make();
  struct Case {
    const char* in;
    std::string out;
    size_t links;
  };
  const Case cases[] = {
      {"Go <TL INI=\"LNK_FLAG0\">there</TL>", std::string("Go ") + QVTT_TEXTLINK_CHAR, 1},
      {"Go <TL INI=\"LNK_BROKEN\">there</TL>", "Go ", 0},  // no LNK_ACTIONFLAG
      {"Go <TL>there</TL> now", "Go there now", 0},        // no INI attribute
      {"Go <XX INI=\"LNK_FLAG0\">there</XX>!", "Go !", 0},
      {"a&b;c and a&b", "abc and a&b", 0},
      {"</TT_STYLE INI=\"TT_WRAP_STYLE\">Wrapped", "Wrapped", 0},
      {"x<TL INI=\"LNK_HELP\">y>z", "xyz", 0},  // a broken tag is dropped
      {"<TL INI=\"LNK_HELP\">a<GL INI=\"LNK_KNOB\">k</GL>", std::string(1, QVTT_BITMAPLINK_CHAR),
       1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(t->SetToolRect(c.in, 0, nullptr), 1);
    const sQVToolTipTool* tool = t->FindTool(0);
    EXPECT_EQ(tool->text, c.out) << c.in;
    EXPECT_EQ(tool->links.size(), c.links) << c.in;
  }
  t->SetToolRect("Go <TL INI=\"LNK_FLAG0\">there</TL>", 0, nullptr);
  EXPECT_EQ(t->FindTool(0)->links[0].text, "there");
  EXPECT_EQ(t->FindTool(0)->links[0].plainColor, RGB(40, 40, 200));
  t->SetToolRect("</TT_STYLE INI=\"TT_WRAP_STYLE\">Wrapped", 0, nullptr);
  EXPECT_EQ(t->FindTool(0)->forcedWidth, 200);
  EXPECT_EQ(t->FindTool(0)->windowStyle, QVTT_STYLE_ROUNDED);
  // The next text starts from the current style again.
  t->SetToolRect("plain", 0, nullptr);
  EXPECT_EQ(t->FindTool(0)->forcedWidth, -1);
  // A bitmap link takes the placement of the shared pictures.
  t->SetToolRect("<GL INI=\"LNK_BUTTON\">Open</GL>", 0, nullptr);
  ASSERT_EQ(t->FindTool(0)->links.size(), 1u);
  const sQVToolTipLink& b = t->FindTool(0)->links[0];
  EXPECT_EQ(b.plain->GetWidth(), 64);
  EXPECT_EQ(b.stretchLeft, 6);
  EXPECT_EQ(b.actionText, "open");
}

TEST_F(ToolTip, ColoursOutsideTheRangeLeaveTheFieldAndLinkFontsAreShared) {
  auto* t = make();
  sQVToolTipTool& tool = *t->FindTool(0);
  const ColorRef border = tool.borderColor, header = tool.header.background;
  ASSERT_EQ(t->ReadStyle("TT_BAD_COLORS", 0), 1);
  EXPECT_EQ(tool.borderColor, border);            // 300 is no colour component
  EXPECT_EQ(tool.header.background, header);      // a fourth number
  EXPECT_EQ(tool.body.background, RGB(1, 2, 3));  // a fourth number 0 is fine
  EXPECT_EQ(tool.spacing[0], 7);
  EXPECT_EQ(tool.spacing[2], 0);  // missing pieces are 0
  EXPECT_EQ(t->ReadStyle("TT_BAD_COLORS", 9), 0);

  EXPECT_EQ(t->GetFontCount(), 1u);
  t->SetToolRect("<TL INI=\"LNK_HELP\">a</TL> <TL INI=\"LNK_NUMBER\">b</TL>", 0, nullptr);
  ASSERT_EQ(t->FindTool(0)->links.size(), 2u);
  EXPECT_EQ(t->GetFontCount(), 2u);
  EXPECT_EQ(t->FindTool(0)->links[0].fontIndex, 1);
  EXPECT_EQ(t->FindTool(0)->links[1].fontIndex, 1);
  t->SetToolRect("<TL INI=\"LNK_LONGFONT\">a</TL>", 0, nullptr);
  ASSERT_EQ(t->GetFontCount(), 3u);
  // The face name is cut to the 31 characters a font holds.
  EXPECT_STREQ(t->GetFontLogFont(2)->lfFaceName, "DejaVu Sans Condensed Extra Lon");
  EXPECT_EQ(t->GetFontLogFont(1)->lfWeight, 700);
}

TEST_F(ToolTip, RowsTakeTheirLinesAndForcedWidthWraps) {
  auto* t = make("TT_BALLOON_STYLE");
  EXPECT_EQ(t->CurrentStyle().header.lines, 1);
  Point at{600, 300};
  ASSERT_EQ(t->SetToolRect("Header line\nThe body line\nFooter", 0, nullptr), 1);
  ASSERT_EQ(t->ShowTip(0, &at, 0), 1);
  pumpMessages();
  const sQVToolTipTool& tool = *t->FindTool(0);
  ASSERT_EQ(tool.lines.size(), 3u);
  EXPECT_GT(tool.header.height, 0);
  EXPECT_GT(tool.footer.height, 0);
  EXPECT_TRUE(t->GetFlags() & QVTT_FLG_MULTILINE);
  // Balloon with room below: the pointer on top, the content under it.
  EXPECT_EQ(t->GetContentOffset().y, 14);
  const Rect r = tipRect();
  EXPECT_EQ(r.top, at.y + 18);
  const int x = r.width() / 2, headerY = 14 + tool.borderSize + tool.spacing[1] + 3;
  EXPECT_EQ(pixel(t->hwnd(), x, headerY), RGB(62, 69, 80));
  EXPECT_EQ(pixel(t->hwnd(), x, r.height() - 6), RGB(28, 31, 37));
  EXPECT_TRUE(saveScreenPng({r.left - 10, r.top - 10, r.right + 10, r.bottom + 10},
                            "ririd_tooltip_rows.png"));
  // At the bottom of the screen the pointer is at the bottom, the tip above.
  Point low{600, 1075};
  ASSERT_EQ(t->ShowTip(0, &low, 0), 1);
  EXPECT_EQ(t->GetContentOffset().y, 0);
  EXPECT_LT(tipRect().bottom, low.y + 1);

  auto* w = make("TT_WRAP_STYLE");
  const std::string longLine =
      "This single line of the tooltip is long enough to measure well over three hundred pixels";
  w->SetToolRect(longLine.c_str(), 0, nullptr);
  ASSERT_EQ(w->ShowTip(0, &at, 0), 1);
  const std::string& wrapped = w->FindTool(0)->text;
  EXPECT_NE(wrapped.find('\n'), std::string::npos);
  EXPECT_EQ(wrapped.find(" \n"), std::string::npos);
  EXPECT_EQ(wrapped.find("\n "), std::string::npos);
  EXPECT_LE(tipRect().width(), 200 + 11);  // the rounded shape adds its corners
}

TEST_F(ToolTip, TipsFlipAtTheRightAndBottomEdges) {
  auto* t = make();
  t->SetToolRect("A tip near the edge of the screen", 0, nullptr);
  Point right{1915, 400};
  ASSERT_EQ(t->ShowTip(0, &right, 0), 1);
  EXPECT_LE(tipRect().right, right.x);
  Point bottom{500, 1075};
  ASSERT_EQ(t->ShowTip(0, &bottom, 0), 1);
  EXPECT_LE(tipRect().bottom, bottom.y);
  Point free{500, 400};
  ASSERT_EQ(t->ShowTip(0, &free, 0), 1);
  EXPECT_EQ(tipRect().left, 502);
  EXPECT_EQ(tipRect().top, 418);
}

TEST_F(ToolTip, LinkClicksPostTheirActionsAndClicksBesideThemHide) {
  auto* t = make("TT_BALLOON_STYLE");
  t->SetToolRect(
      "Links\nSee <TL INI=\"LNK_HELP\">help</TL> or <TL INI=\"LNK_NUMBER\">number</TL>"
      " <GL INI=\"LNK_BUTTON\">Open</GL>\nfooter",
      0, nullptr);
  Point at{500, 300};
  ASSERT_EQ(t->ShowTip(0, &at, 0), 1);
  pumpMessages();  // paints: the links get their rectangles
  const auto& links = t->FindTool(0)->links;
  ASSERT_EQ(links.size(), 3u);
  const auto centre = [](const Rect& r) {
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  SendMessage(t->hwnd(), WM_MOUSEMOVE, 0, centre(links[0].rect));
  EXPECT_EQ(links[0].state, 2);
  const Rect r = tipRect();
  EXPECT_TRUE(saveScreenPng({r.left - 10, r.top - 10, r.right + 10, r.bottom + 10},
                            "ririd_tooltip_links.png"));
  SendMessage(t->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, centre(links[0].rect));
  EXPECT_EQ(links[0].state, 3);
  SendMessage(t->hwnd(), WM_LBUTTONUP, 0, centre(links[0].rect));
  SendMessage(t->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, centre(links[1].rect));
  SendMessage(t->hwnd(), WM_LBUTTONUP, 0, centre(links[1].rect));
  pumpMessages();
  ASSERT_EQ(owner_.actions.size(), 2u);
  EXPECT_EQ(owner_.actions[0].first, 2u);
  const char* text = reinterpret_cast<const char*>(owner_.actions[0].second);
  EXPECT_EQ(owner_.actions[1].first, 5u);
  EXPECT_EQ(owner_.actions[1].second, 1234);
  // The posted text outlives a new text for the tool.
  t->SetToolRect("something else", 0, nullptr);
  EXPECT_STREQ(text, "help:mixer");

  // A click beside the links hides the tip, and so does a move over a tip
  // without links.
  t->SetToolRect("Links <TL INI=\"LNK_HELP\">help</TL>", 0, nullptr);
  ASSERT_EQ(t->ShowTip(0, &at, 0), 1);
  pumpMessages();
  SendMessage(t->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
  EXPECT_FALSE(IsWindowVisible(t->hwnd()));
  EXPECT_FALSE(t->GetFlags() & QVTT_FLG_VISIBLE);
  t->SetToolRect("No links here", 0, nullptr);
  ASSERT_EQ(t->ShowTip(0, &at, 0), 1);
  EXPECT_TRUE(IsWindowVisible(t->hwnd()));
  SendMessage(t->hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  EXPECT_FALSE(IsWindowVisible(t->hwnd()));
}

TEST_F(ToolTip, CheckTimerHidesAfterEightTicksUnlessThePointerRestsOnTheTip) {
  auto* t = make();
  t->SetToolRect("Resting", 0, nullptr);
  SetCursorPos(10, 10);
  Point at{500, 300};
  ASSERT_EQ(t->ShowTip(0, &at, QVTT_FLG_CHECKTIMER), 1);
  runMessagesFor(600 * 7);
  EXPECT_TRUE(IsWindowVisible(t->hwnd()));
  runMessagesFor(600);
  EXPECT_FALSE(IsWindowVisible(t->hwnd()));

  ASSERT_EQ(t->ShowTip(0, &at, QVTT_FLG_CHECKTIMER), 1);
  const Rect r = tipRect();
  SetCursorPos(r.left + 2, r.top + 2);
  runMessagesFor(600 * 12);
  EXPECT_TRUE(IsWindowVisible(t->hwnd()));
  // ShowText stays up until hidden.
  SetCursorPos(10, 10);
  ASSERT_TRUE(t->ShowText("Until hidden", &at, QVTT_FLG_CHECKTIMER));
  runMessagesFor(600 * 12);
  EXPECT_TRUE(IsWindowVisible(t->hwnd()));
  t->Dismiss();
  EXPECT_FALSE(IsWindowVisible(t->hwnd()));
}

TEST_F(ToolTip, AMissingStyleFileLeavesTheBuiltInStyle) {
  const fs::path empty = fs::temp_directory_path() / ("tooltip-empty-" + std::to_string(getpid()));
  fs::create_directories(empty);
  CQV_ToolTip::SetProgramFolderForTesting(empty);
  auto* t = make("TT_DEFAULT_STYLE");
  EXPECT_EQ(t->CurrentStyle().borderSize, 2);
  EXPECT_EQ(t->CurrentStyle().body.background, RGB(255, 255, 225));
  t->SetToolRect("No <GL INI=\"LNK_BUTTON\">bitmap</GL> link", 0, nullptr);
  EXPECT_EQ(t->FindTool(0)->text, "No  link");
  Point at{300, 300};
  EXPECT_EQ(t->ShowTip(0, &at, 0), 1);
  tip_.reset();
  fs::remove_all(empty);
}

// A dialog with tool tips enabled hears TTN_NEEDTEXT when the pointer rests
// on one of its children, and answers it through its listeners with a tip.
TEST_F(ToolTip, RestingPointerAsksTheDialogForTheTextOfItsChild) {
  clearDialogTemplates();
  ASSERT_GT(loadDialogTemplates(fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "dialogs"), 0);
  CQV_BeautyDialog dialog(9410, nullptr, 0);
  ASSERT_TRUE(dialog.Create(9410, nullptr));
  ShowWindow(dialog.hwnd(), SW_SHOW);
  auto* tip = make();
  struct Listener : CQV_BeautyDialogDesignerListener {
    bool OnToolTipNeedText(CQV_Sender*, int id, tagNMHDR*, int64_t* result) override {
      ids.push_back(id);
      Point p;
      GetCursorPos(&p);
      tip->SetToolRect("The point field", 0, nullptr);
      tip->ShowTip(0, &p, QVTT_FLG_CHECKTIMER);
      *result = 1;
      return true;
    }
    CQV_ToolTip* tip = nullptr;
    std::vector<int> ids;
  } listener;
  listener.tip = tip;
  static_cast<CQV_BeautyDialogDesignerListenerAccu&>(dialog).AddListener(&listener, 0);
  HWND child = GetDlgItem(dialog.hwnd(), 1201);
  ASSERT_NE(child, nullptr);

  PostMessage(child, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  runMessagesFor(kToolTipDelayMs);
  EXPECT_TRUE(listener.ids.empty());  // tool tips are off
  tagsQVDialogTemplate options;
  options.options = QVBDLG_OPT_ENABLE_TOOLTIPS;
  ASSERT_TRUE(dialog.ApplyDialogOptions(&options));
  PostMessage(child, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  runMessagesFor(kToolTipDelayMs - 100);
  PostMessage(child, WM_MOUSEMOVE, 0, MAKELPARAM(6, 5));  // a move starts the wait again
  runMessagesFor(kToolTipDelayMs - 100);
  EXPECT_TRUE(listener.ids.empty());
  runMessagesFor(100);
  EXPECT_EQ(listener.ids, std::vector<int>{1201});
  EXPECT_TRUE(IsWindowVisible(tip->hwnd()));
  static_cast<CQV_BeautyDialogDesignerListenerAccu&>(dialog).RemoveListener(&listener);
  clearDialogTemplates();
}

TEST_F(ToolTip, ImagesComeFromTheSharedPictureAndRoundedTipsCutTheirCorners) {
  auto* t = make("TT_WRAP_STYLE");
  t->SetToolRect("</TT_STATIC INI=\"IMG_BAR\">With a bar\nand a second line", 0, nullptr);
  const sQVToolTipTool& tool = *t->FindTool(0);
  ASSERT_EQ(tool.images.size(), 1u);
  EXPECT_EQ(tool.images[0].image->GetWidth(), 96);
  EXPECT_EQ(tool.images[0].image->GetAbsHeight(), 8);
  EXPECT_EQ(tool.images[0].row, 4u);
  EXPECT_FALSE(t->AddImage("NO_SUCH_IMAGE", 0));  // an empty part adds nothing
  Point at{400, 300};
  ASSERT_EQ(t->ShowTip(0, &at, 0), 1);
  EXPECT_EQ(t->GetContentOffset(), (Point{5, 5}));  // half the corner ellipse
  Region shape;
  ASSERT_NE(GetWindowRgn(t->hwnd(), &shape), ERROR);
  const Rect r = tipRect();
  EXPECT_FALSE(shape.contains({0, 0}));
  EXPECT_TRUE(shape.contains({r.width() / 2, 0}));
  pumpMessages();
  EXPECT_TRUE(saveScreenPng({r.left - 10, r.top - 10, r.right + 10, r.bottom + 10},
                            "ririd_tooltip_rounded.png"));
}
