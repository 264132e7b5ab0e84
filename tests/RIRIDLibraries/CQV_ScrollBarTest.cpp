// The skinned scroll bar: a hidden real bar with two arrow buttons and a
// fader made from their records, the scroll information mirrored onto the
// fader (reversed for vertical bars), the arrows' line steps and messages,
// dynamic hiding, the statics and a bar too short for its fader; driven by
// messages to the real controls.
#include "RIRIDLibraries/ririd/Source/CQV_ScrollBar.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/RIRIDLibraries/FaderKit.h"

namespace {

using namespace plat;
using faderkit::Report;

class LineLog : public CQV_ScrollBarListener {
 public:
  void OnScrollPos(CQV_Sender*, const SCROLLINFO* si) override { positions.push_back(si->nPos); }
  void OnLineScroll(CQV_Sender*, const SCROLLINFO* si, bool less) override {
    lines.push_back((less ? "less " : "more ") + std::to_string(si->nPos));
  }
  std::vector<int> positions;
  std::vector<std::string> lines;
};

class SkinnedScrollBar : public faderkit::FaderDialog {
 protected:
  void SetUp() override {
    FaderDialog::SetUp();
    drawkit::fill24(arrow_, 16, 16, RGB(90, 110, 140));
    drawkit::fill24(arrowDown_, 16, 16, RGB(60, 70, 90));
    button_.options = QVB_OPT_INIT;
    button_.standardDib = &arrow_;
    button_.pressedDib = &arrowDown_;
    button_.placement = {0, 0, 16, 16};
    // A gadget fader sizes its thumb by the page.
    fader_.options = QVF_OPT_INIT | QVF_OPT_THUMBDIB;
    fader_.flags = QVF_GADGETFADER;
    fader_.thumbDib = &thumb_;
    fader_.thumbPlacement = {0, 0, 10, 20};
    staticRecord_.options = QVS_OPT_INIT;
  }
  // A bar at rect that makes its own arrows (16 x 16), fader and, with
  // statics, two statics of 16 x 10.
  tagSQVCFGScrollBar record(const Rect& rect, uint32_t flags, bool statics = false,
                            bool horizontal = false) {
    tagSQVCFGScrollBar r;
    r.options = QVSB_OPT_CREATE | QVSB_OPT_INIT | QVSB_OPT_CREATEQVCONTROLS | QVSB_OPT_BUTTONLESS |
                QVSB_OPT_BUTTONMORE | QVSB_OPT_FADERSCROLL | (statics ? QVSB_OPT_STATICLESS : 0);
    r.style = WS_CHILD | WS_VISIBLE | (horizontal ? SBS_HORZ : SBS_VERT);
    r.position = rect;
    r.flags = QVSB_FLAG_USEQVCONTROLS | flags;
    for (tagsQVScrollBarPart* p : {&r.buttonLess, &r.buttonMore}) {
      p->record = &button_;
      p->style = WS_CHILD | WS_VISIBLE;
      p->rect = {0, 0, 16, 16};
    }
    hFader_ = fader_;
    hFader_.flags = QVF_HORIZONTAL | QVF_GADGETFADER;
    r.faderScroll.record = horizontal ? &hFader_ : &fader_;
    r.faderScroll.style = WS_CHILD | WS_VISIBLE;
    for (tagsQVScrollBarPart* p : {&r.staticLess, &r.staticMore}) {
      p->record = &staticRecord_;
      p->style = WS_CHILD | WS_VISIBLE;
      p->rect = {0, 0, 16, 10};
    }
    return r;
  }
  static void info(CQV_ScrollBar& bar, int min, int max, UINT page, int pos) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMin = min;
    si.nMax = max;
    si.nPage = page;
    si.nPos = pos;
    bar.SetScrollInfo(&si, true);
  }
  static void press(CQV_UniButton* b) {
    ASSERT_NE(b, nullptr);
    SendMessage(b->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessage(b->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  }
  // The scroll messages the bar itself sent, as "code pos".
  std::vector<std::string> barMessages(HWND bar) {
    std::vector<std::string> out;
    for (const Report& r : takeScrolls())
      if (r.lParam == reinterpret_cast<LPARAM>(bar))
        out.push_back((r.msg == WM_VSCROLL ? "V " : "H ") + std::to_string(r.code) + " " +
                      std::to_string(r.position));
    return out;
  }
  static Rect placeOf(HWND w, HWND parent) {
    Rect r;
    GetWindowRect(w, &r);
    Point a{r.left, r.top};
    ScreenToClient(parent, &a);
    return {a.x, a.y, a.x + r.width(), a.y + r.height()};
  }
  CQV_DIB arrow_, arrowDown_;
  tagSQVCFGUniButton button_;
  tagSQVCFGFader fader_, hFader_;
  tagSQVCFGStatic staticRecord_;
};

TEST_F(SkinnedScrollBar, BuildsItsPartsAndMirrorsTheInformationOntoAReversedFader) {
  CQV_ScrollBar bar;
  tagSQVCFGScrollBar r = record({20, 20, 36, 220}, QVSB_FLAG_VERTICAL);
  ASSERT_TRUE(bar.Setup(dialog_, 50, &r));
  // The real bar hides; the arrows sit at its ends and the fader between.
  EXPECT_FALSE(IsWindowVisible(bar.hwnd()));
  ASSERT_TRUE(bar.GetButton(true) && bar.GetButton(false) && bar.GetFader());
  EXPECT_EQ(placeOf(bar.GetButton(true)->hwnd(), dialog_), (Rect{20, 20, 36, 36}));
  EXPECT_EQ(placeOf(bar.GetButton(false)->hwnd(), dialog_), (Rect{20, 204, 36, 220}));
  EXPECT_EQ(placeOf(bar.GetFader()->hwnd(), dialog_), (Rect{20, 36, 36, 204}));
  // The parts take free ids of the dialog, not the bar's.
  EXPECT_NE(GetDlgCtrlID(bar.GetFader()->hwnd()), 50);

  info(bar, 0, 100, 10, 30);
  EXPECT_EQ(bar.GetFader()->GetMin(), 0);
  EXPECT_EQ(bar.GetFader()->GetMax(), 91);
  EXPECT_EQ(bar.GetFader()->GetPos(), 61);
  EXPECT_FLOAT_EQ(bar.GetFader()->GetThumbProportion(), 10.0f * 100.0f / 101.0f);
  EXPECT_EQ(bar.GetFader()->GetPageSize(), 10);
  SCROLLINFO si;
  ASSERT_TRUE(bar.GetScrollInfo(&si));
  EXPECT_EQ(si.nPos, 30);
  // No page leaves the thumb as it was.
  SCROLLINFO pos;
  pos.fMask = SIF_PAGE;
  pos.nPage = 0;
  bar.SetScrollInfo(&pos, true);
  EXPECT_FLOAT_EQ(bar.GetFader()->GetThumbProportion(), 10.0f * 100.0f / 101.0f);
  info(bar, 0, 100, 10, 30);
  takeScrolls();

  // SetScrollPos moves the fader; its report brings the real bar along and
  // goes to the owner as a thumb position.
  LineLog log;
  bar.AddListener(&log);
  EXPECT_EQ(bar.SetScrollPos(50, true), 30);
  EXPECT_EQ(bar.GetFader()->GetPos(), 41);
  EXPECT_EQ(GetScrollPos(bar.hwnd(), SB_CTL), 50);
  EXPECT_EQ(barMessages(bar.hwnd()), (std::vector<std::string>{"V 4 50"}));
  EXPECT_EQ(log.positions, (std::vector<int>{50}));

  // Arrows step by one (the top arrow towards the start), then by the
  // vertical line step.
  press(bar.GetButton(true));
  press(bar.GetButton(false));
  press(bar.GetButton(false));
  bar.SetLineSteps({1, 5});
  press(bar.GetButton(false));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"less 49", "more 50", "more 51", "more 56"}));
  EXPECT_EQ(GetScrollPos(bar.hwnd(), SB_CTL), 56);
}

TEST_F(SkinnedScrollBar, WithoutInternalUpdateTheVerticalArrowsOnlySendWhereTheyCanMove) {
  CQV_ScrollBar up, quiet;
  tagSQVCFGScrollBar v = record({20, 20, 36, 220}, QVSB_FLAG_VERTICAL | QVSB_FLAG_NOINTERNALUPDATE);
  tagSQVCFGScrollBar q = record(
      {60, 20, 76, 220}, QVSB_FLAG_VERTICAL | QVSB_FLAG_NOINTERNALUPDATE | QVSB_FLAG_NO_MESSAGES);
  ASSERT_TRUE(up.Setup(dialog_, 50, &v));
  ASSERT_TRUE(quiet.Setup(dialog_, 51, &q));
  LineLog log;
  up.AddListener(&log);
  info(up, 0, 100, 10, 0);
  info(quiet, 0, 100, 10, 50);
  takeScrolls();
  // At the top the less arrow sends nothing, the more arrow its line down;
  // the owner moves the bar, so the position stays, and the listeners
  // still hear of both presses.
  press(up.GetButton(true));
  press(up.GetButton(false));
  EXPECT_EQ(barMessages(up.hwnd()), (std::vector<std::string>{"V 1 0"}));
  EXPECT_EQ(GetScrollPos(up.hwnd(), SB_CTL), 0);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"less 0", "more 0"}));
  // At the bottom it is the other way round.
  info(up, 0, 100, 10, 91);
  takeScrolls();
  press(up.GetButton(false));
  press(up.GetButton(true));
  EXPECT_EQ(barMessages(up.hwnd()), (std::vector<std::string>{"V 0 0"}));
  // With messages switched off nothing goes out at all.
  press(quiet.GetButton(true));
  press(quiet.GetButton(false));
  EXPECT_TRUE(barMessages(quiet.hwnd()).empty());
  EXPECT_EQ(GetScrollPos(quiet.hwnd(), SB_CTL), 50);
}

TEST_F(SkinnedScrollBar, PageClicksBesideTheThumb) {
  CQV_ScrollBar asks, pages;
  tagSQVCFGScrollBar a = record({20, 20, 36, 220}, QVSB_FLAG_VERTICAL | QVSB_FLAG_NOINTERNALUPDATE);
  tagSQVCFGScrollBar p = record({60, 20, 76, 220}, QVSB_FLAG_VERTICAL);
  ASSERT_TRUE(asks.Setup(dialog_, 50, &a));
  ASSERT_TRUE(pages.Setup(dialog_, 51, &p));
  info(asks, 0, 100, 10, 0);
  info(pages, 0, 100, 10, 0);
  takeScrolls();
  // At the top, a click low on the track: the owner is asked to page down
  // and the fader stays; without the flag the fader pages itself and the
  // bar follows by a page.
  for (CQV_ScrollBar* bar : {&asks, &pages}) {
    HWND f = bar->GetFader()->hwnd();
    SendMessage(f, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 150));
    SendMessage(f, WM_LBUTTONUP, 0, MAKELPARAM(8, 150));
  }
  EXPECT_EQ(barMessages(asks.hwnd()), (std::vector<std::string>{"V 3 0"}));
  EXPECT_EQ(GetScrollPos(asks.hwnd(), SB_CTL), 0);
  EXPECT_EQ(GetScrollPos(pages.hwnd(), SB_CTL), 10);
}

TEST_F(SkinnedScrollBar, PartsFollowTheBarsMovesAndSizes) {
  CQV_ScrollBar bar;
  tagSQVCFGScrollBar r = record({20, 20, 36, 220}, QVSB_FLAG_VERTICAL, true);
  ASSERT_TRUE(bar.Setup(dialog_, 50, &r));
  MoveWindow(bar.hwnd(), 50, 25, 16, 200, false);
  EXPECT_EQ(placeOf(bar.GetButton(true)->hwnd(), dialog_), (Rect{50, 25, 66, 41}));
  EXPECT_EQ(placeOf(bar.GetStatic(false)->hwnd(), dialog_), (Rect{50, 225, 66, 235}));
  // Taller: the fader grows between the arrows and the more arrow moves to
  // the new end.
  MoveWindow(bar.hwnd(), 50, 25, 16, 260, false);
  EXPECT_EQ(placeOf(bar.GetFader()->hwnd(), dialog_), (Rect{50, 41, 66, 269}));
  EXPECT_EQ(placeOf(bar.GetButton(false)->hwnd(), dialog_), (Rect{50, 269, 66, 285}));
}

TEST_F(SkinnedScrollBar, HorizontalLessArrowAtTheStartStillSendsLineLeft) {
  CQV_ScrollBar across;
  tagSQVCFGScrollBar h =
      record({60, 20, 260, 36}, QVSB_FLAG_HORIZONTAL | QVSB_FLAG_NOINTERNALUPDATE, false, true);
  ASSERT_TRUE(across.Setup(dialog_, 51, &h));
  info(across, 0, 100, 10, 0);
  takeScrolls();
  press(across.GetButton(true));
  press(across.GetButton(false));
  EXPECT_EQ(barMessages(across.hwnd()), (std::vector<std::string>{"H 0 0", "H 1 0"}));
  EXPECT_EQ(GetScrollPos(across.hwnd(), SB_CTL), 0);
}

TEST_F(SkinnedScrollBar, DynamicHideStaticsAndAShortBar) {
  CQV_ScrollBar bar;
  tagSQVCFGScrollBar r =
      record({20, 40, 36, 200}, QVSB_FLAG_VERTICAL | QVSB_FLAG_DYNAMICHIDE, true);
  ASSERT_TRUE(bar.Setup(dialog_, 50, &r));
  // One option bit makes both statics, beyond the arrows.
  ASSERT_TRUE(bar.GetStatic(true) && bar.GetStatic(false));
  EXPECT_EQ(placeOf(bar.GetStatic(true)->hwnd(), dialog_), (Rect{20, 30, 36, 40}));
  EXPECT_EQ(placeOf(bar.GetStatic(false)->hwnd(), dialog_), (Rect{20, 200, 36, 210}));
  // A page over the whole range hides arrows and fader, not the statics.
  info(bar, 0, 9, 10, 0);
  EXPECT_FALSE(IsWindowVisible(bar.GetFader()->hwnd()));
  EXPECT_FALSE(IsWindowVisible(bar.GetButton(true)->hwnd()));
  EXPECT_FALSE(IsWindowVisible(bar.GetButton(false)->hwnd()));
  EXPECT_TRUE(IsWindowVisible(bar.GetStatic(true)->hwnd()));
  EXPECT_TRUE(IsWindowVisible(bar.GetStatic(false)->hwnd()));
  info(bar, 0, 100, 10, 0);
  EXPECT_TRUE(IsWindowVisible(bar.GetFader()->hwnd()));
  EXPECT_TRUE(IsWindowVisible(bar.GetButton(true)->hwnd()));
  // The extent covers the widest part; the owner's strip follows it.
  Rect extent;
  bar.GetExtentRect(&extent);
  EXPECT_EQ(extent.width(), 16);
  Rect client{0, 0, 300, 200};
  EXPECT_TRUE(CQV_ScrollBar::AdjustClientForScrollBars(nullptr, &bar, &client));
  EXPECT_EQ(client, (Rect{0, 0, 284, 200}));
  EXPECT_FALSE(CQV_ScrollBar::AdjustClientForScrollBars(nullptr, nullptr, &client));
  EXPECT_FALSE(CQV_ScrollBar::AdjustClientForScrollBars(nullptr, &bar, nullptr));

  // 30 pixels hold the two 16-pixel arrows but no fader.
  CQV_ScrollBar stub;
  tagSQVCFGScrollBar s = record({60, 40, 76, 70}, QVSB_FLAG_VERTICAL);
  ASSERT_TRUE(stub.Setup(dialog_, 52, &s));
  EXPECT_TRUE(stub.GetButton(true) && stub.GetButton(false));
  EXPECT_EQ(stub.GetFader(), nullptr);
  info(stub, 0, 100, 10, 0);  // no fader to mirror onto
  press(stub.GetButton(true));
  EXPECT_EQ(GetScrollPos(stub.hwnd(), SB_CTL), 0);
}

TEST_F(SkinnedScrollBar, AButtonRecordsTextFormatStaysTheRecordsOwn) {
  // The bar builds its arrows from copies of the record; each copy clones
  // the record's text format and drops its clone, the record keeps its own.
  button_.multiFormat.reset(new CQVMultipleTextFormat());
  ASSERT_TRUE(button_.multiFormat.get()->SetText(1, "arrow"));
  const CQVMultipleTextFormat* own = button_.multiFormat.get();
  {
    CQV_ScrollBar bar;
    tagSQVCFGScrollBar r = record({20, 20, 36, 220}, QVSB_FLAG_VERTICAL);
    ASSERT_TRUE(bar.Setup(dialog_, 50, &r));
    ASSERT_NE(bar.GetButton(true), nullptr);
  }
  EXPECT_EQ(button_.multiFormat.get(), own);
  ASSERT_EQ(own->Entries().count(1), 1u);
  EXPECT_EQ(own->Entries().at(1)->text, "arrow");
}

TEST_F(SkinnedScrollBar, BadInputGetsFalseOrNothing) {
  CQV_ScrollBar bar;
  tagSQVCFGScrollBar r = record({20, 20, 36, 220}, QVSB_FLAG_VERTICAL);
  EXPECT_FALSE(bar.Setup(nullptr, 50, &r));
  EXPECT_FALSE(bar.Setup(dialog_, 50, nullptr));
  tagSQVCFGScrollBar missing;
  missing.options = QVSB_OPT_SUBCLASS;
  EXPECT_FALSE(bar.Setup(dialog_, 999, &missing));
  // Without a window every call answers nothing.
  SCROLLINFO si;
  EXPECT_FALSE(bar.GetScrollInfo(&si));
  EXPECT_EQ(bar.SetScrollInfo(&si, true), 0);
  EXPECT_EQ(bar.SetScrollPos(4, true), 0);
  EXPECT_FALSE(bar.CreateControl(1, 5, &button_, nullptr));
  EXPECT_EQ(bar.GetControl(9, true), nullptr);
  EXPECT_FALSE(bar.IsVisible());
  // Parts are only made in the skinned mode.
  tagSQVCFGScrollBar plain = record({20, 20, 36, 220}, 0);
  plain.flags = 0;
  ASSERT_TRUE(bar.Setup(dialog_, 50, &plain));
  EXPECT_EQ(bar.GetFader(), nullptr);
  EXPECT_TRUE(bar.IsVisible());
  EXPECT_FALSE(bar.GetScrollInfo(nullptr));
}

TEST_F(SkinnedScrollBar, PictureOfPlainAndSkinnedBars) {
  // The skin's arrows, grooves and thumbs.
  const std::string skin = std::string(CORVADYNE_TEST_RESOURCE_DIR) + "/bitmaps/ririd.4.0/scroll/";
  CQV_DIB pics[12];
  const char* names[12] = {"arrow_up",    "arrow_up_pressed",
                           "arrow_down",  "arrow_down_pressed",
                           "arrow_left",  "arrow_left_pressed",
                           "arrow_right", "arrow_right_pressed",
                           "track_v",     "track_h",
                           "thumb_v",     "thumb_h"};
  for (int i = 0; i < 12; ++i)
    ASSERT_TRUE(pics[i].LoadFromFile((skin + names[i] + ".bmp").c_str())) << names[i];
  tagSQVCFGUniButton arrows[4];
  for (int i = 0; i < 4; ++i) {
    arrows[i] = button_;
    arrows[i].standardDib = &pics[2 * i];
    arrows[i].pressedDib = &pics[2 * i + 1];
  }
  tagSQVCFGFader faders[2];
  for (int i = 0; i < 2; ++i) {
    faders[i].options = QVF_OPT_INIT | QVF_OPT_BKGDIB | QVF_OPT_THUMBDIB;
    faders[i].flags = QVF_GADGETFADER | QVF_GENERIC_GRAPHICS | (i ? QVF_HORIZONTAL : 0);
    // The groove's caps of 10 pixels stay, its middle stretches.
    if (i == 0) {
      faders[i].options |= QVF_OPT_PREGENERICSTRUCT;
      faders[i].genericBackground.type = QVF_GENERIC_VERTICAL;
      faders[i].genericBackground.borders = {0, 10, 0, 10};
    }
    faders[i].backgroundDib = &pics[8 + i];
    faders[i].backgroundPlacement = {0, 0, pics[8 + i].GetWidth(), pics[8 + i].GetAbsHeight()};
    faders[i].thumbDib = &pics[10 + i];
    faders[i].thumbPlacement = {0, 0, pics[10 + i].GetWidth(), pics[10 + i].GetAbsHeight()};
  }
  CQV_ScrollBar v, h;
  tagSQVCFGScrollBar vr = record({20, 20, 36, 220}, QVSB_FLAG_VERTICAL);
  tagSQVCFGScrollBar hr = record({60, 20, 260, 36}, QVSB_FLAG_HORIZONTAL, false, true);
  vr.buttonLess.record = &arrows[0];
  vr.buttonMore.record = &arrows[1];
  vr.faderScroll.record = &faders[0];
  hr.buttonLess.record = &arrows[2];
  hr.buttonMore.record = &arrows[3];
  hr.faderScroll.record = &faders[1];
  ASSERT_TRUE(v.Setup(dialog_, 50, &vr));
  ASSERT_TRUE(h.Setup(dialog_, 51, &hr));
  info(v, 0, 100, 25, 20);
  info(h, 0, 100, 25, 60);
  HWND plainV = CreateWindowEx(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 290, 20, 16,
                               200, dialog_, 60);
  HWND plainH = CreateWindowEx(0, "ScrollBar", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 60, 60, 200,
                               16, dialog_, 61);
  for (HWND p : {plainV, plainH}) {
    SetScrollRange(p, SB_CTL, 0, 100, false);
    SCROLLINFO si;
    si.fMask = SIF_PAGE | SIF_POS;
    si.nPage = 25;
    si.nPos = 40;
    SetScrollInfo(p, SB_CTL, &si, true);
  }
  // The skinned vertical bar's lower arrow is held down.
  SendMessage(v.GetButton(false)->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  pumpMessages();
  std::filesystem::path out = std::filesystem::current_path() / "CQV_ScrollBars.png";
  EXPECT_TRUE(saveScreenPng({40, 40, 400, 300}, out.string()));
  SendMessage(v.GetButton(false)->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  EXPECT_TRUE(std::filesystem::exists(out));
}

}  // namespace
