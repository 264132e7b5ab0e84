// The skinned static on the dialog of EditFields.dlg, driven by messages on
// the manual clock: set-up steps and their order, Init's text, colours and
// fonts, the colour and font selectors, the marquee, caption mode, the hover
// report, STM_SETICON and a failed background load. PNGs of a scrolled
// marquee and a caption static are saved in the build folder.
#include <gtest/gtest.h>

#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQV_Static.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Icon.h"
#include "tests/RIRIDLibraries/EditStaticKit.h"

using namespace plat;
using editkit::Fixture;

namespace {

// Records the static's own notifications.
struct StaticLog : CQV_StaticListener {
  void OnStaticPainted(CQV_Sender*, HDC) override { ++painted; }
  void OnStaticLButtonDown(CQV_Sender* s, unsigned, Point p) override {
    downs.push_back({s->m_nDetail, p});
  }
  int painted = 0;
  std::vector<std::pair<int, Point>> downs;
};

class Static : public Fixture {
 protected:
  // A created static with the given record.
  bool make(CQV_Static& s, tagSQVCFGStatic& rec, int id, Rect r, uint32_t extraOptions = 0) {
    rec.options = QVS_OPT_CREATE | extraOptions;
    rec.style = WS_CHILD | WS_VISIBLE;
    rec.position = r;
    return s.Setup(static_cast<unsigned>(id), dlg(), &rec);
  }
};

}  // namespace

TEST_F(Static, CreateAloneGivesAnEmptyEnabledStaticDrawnOnlyAfterTheLastStep) {
  CQV_Static s;
  tagSQVCFGStatic rec;
  HDC screen = GetDC(dlg());
  EXPECT_FALSE(s.Draw(screen)) << "a static is not drawable before its set-up";
  EXPECT_FALSE(s.Setup(2001, nullptr, &rec));
  EXPECT_FALSE(s.Setup(2001, dlg(), nullptr));
  ASSERT_TRUE(make(s, rec, 2001, {10, 100, 60, 116}));
  EXPECT_EQ(s.GetText(), "");
  EXPECT_NE(s.GetState() & QVS_STATE_ENABLED, 0u);
  EXPECT_NE(s.GetModified(), 0);
  StaticLog log;
  s.AddListener(&log);
  EXPECT_TRUE(s.Draw(screen));
  ReleaseDC(dlg(), screen);
  EXPECT_EQ(log.painted, 1);
  // A disabled window ends disabled (step 23).
  CQV_Static off;
  tagSQVCFGStatic rec2;
  rec2.options = QVS_OPT_CREATE;
  rec2.style = WS_CHILD | WS_DISABLED;
  rec2.position = {0, 0, 10, 10};
  ASSERT_TRUE(off.Setup(2002, dlg(), &rec2));
  EXPECT_EQ(off.GetState() & QVS_STATE_ENABLED, 0u);
  s.RemoveListener(&log);
}

TEST_F(Static, SubclassFailsForAMissingItemAndAppliesNothingMore) {
  CQV_Static s;
  tagSQVCFGStatic rec;
  rec.options = QVS_OPT_SUBCLASS | QVS_OPT_ACTIVECOLOR;
  rec.activeColor = RGB(1, 2, 3);
  EXPECT_FALSE(s.Setup(4444, dlg(), &rec));
  EXPECT_EQ(s.GetModified(), 0);
  EXPECT_NE(s.GetColor(2), RGB(1, 2, 3));
}

TEST_F(Static, InitThenActiveColourEndsWithBothColoursOfTheRecord) {
  CQV_Static s;
  tagSQVCFGStatic rec;
  rec.textColor = RGB(10, 20, 30);
  rec.activeColor = RGB(200, 100, 50);
  std::strcpy(rec.text, "Level");
  rec.textHeight = -11;
  ASSERT_TRUE(make(s, rec, 2003, {10, 100, 80, 116}, QVS_OPT_INIT | QVS_OPT_ACTIVECOLOR));
  EXPECT_EQ(s.GetColor(1), RGB(10, 20, 30));
  EXPECT_EQ(s.GetColor(2), RGB(200, 100, 50));
  EXPECT_EQ(s.GetText(), "Level");
  // Init: every state font bold at the text height, the grey background.
  for (const QVLogFontPtr& f : {s.GetFont(), s.GetActiveFont(), s.GetDisabledFont()}) {
    ASSERT_TRUE(f);
    EXPECT_EQ(f->lfWeight, 700);
    EXPECT_EQ(f->lfHeight, -11);
  }
  EXPECT_EQ(CQV_ControlGUIBase::ToColorRef(s.GetColor1()), RGB(212, 208, 200));
}

TEST_F(Static, GetTextKeepsTheSubclassedItemsTextAndItsAbsenceEmptiesIt) {
  CQV_Static keep, drop;
  tagSQVCFGStatic rec;
  rec.options = QVS_OPT_SUBCLASS | QVS_OPT_INIT;
  rec.flags = QVS_GETTEXT;
  ASSERT_TRUE(keep.Setup(editkit::kLabel, dlg(), &rec));
  EXPECT_EQ(keep.GetText(), "Gain");
  EXPECT_EQ(windowText(item(editkit::kLabel)), "Gain");
  rec.flags = 0;
  ASSERT_TRUE(drop.Setup(editkit::kMarquee, dlg(), &rec));
  EXPECT_EQ(drop.GetText(), "");
}

TEST_F(Static, RecordTextsAreReadToTheEndOfTheirFieldOnly) {
  CQV_Static s;
  tagSQVCFGStatic rec;
  std::memset(rec.text, 'w', sizeof rec.text);  // no terminator in the field
  rec.textHeight = -11;
  ASSERT_TRUE(make(s, rec, 2004, {0, 0, 40, 12}, QVS_OPT_INIT));
  EXPECT_EQ(s.GetText(), std::string(sizeof rec.text, 'w'));
}

TEST_F(Static, ColourAndFontSelectorsActOnlyOnTheirKinds) {
  CQV_Static s;
  tagSQVCFGStatic rec;
  ASSERT_TRUE(make(s, rec, 2005, {0, 0, 40, 12}));
  EXPECT_EQ(s.SetColor(RGB(1, 1, 1), 0), 0xFFFFFFFFu);
  EXPECT_EQ(s.GetColor(1), RGB(0, 0, 0));
  // The constructor's disabled colour is white; 7 sets all three and answers
  // the previous disabled colour.
  EXPECT_EQ(s.SetColor(RGB(9, 8, 7), 7), RGB(255, 255, 255));
  for (unsigned which : {1u, 2u, 4u}) EXPECT_EQ(s.GetColor(which), RGB(9, 8, 7)) << which;
  LogFont big{};
  big.lfHeight = -30;
  std::strcpy(big.lfFaceName, "Arial");
  s.SetStateFont(&big, 1);
  const QVLogFontPtr before = s.GetFont();
  s.SetStateFont(&big, 3);  // no such kind
  s.SetStateFont(nullptr, 7);
  EXPECT_TRUE(s.GetFont() == before);
  EXPECT_FALSE(s.GetActiveFont());
  LogFont out{};
  out.lfHeight = 77;
  s.GetStateFont(&out, 4);
  EXPECT_EQ(out.lfHeight, 77);
  s.GetStateFont(&out, 1);
  EXPECT_EQ(out.lfHeight, -30);
}

TEST_F(Static, TheMarqueeHoldsTwoSecondsThenMovesAPixelATickAndReentersAtOnce) {
  CQV_Static s;
  tagSQVCFGStatic rec;
  rec.flags = QVS_SCROLL_STRING | QVS_USER_BACKGRND;
  rec.textHeight = -11;
  rec.textColor = RGB(226, 230, 236);
  std::strcpy(rec.text, "A long scrolling title that is wider than its static");
  ASSERT_TRUE(make(s, rec, editkit::kMarquee + 100, {10, 150, 90, 166}, QVS_OPT_INIT));
  s.SetBackgroundColor(RGB(28, 31, 37));
  ASSERT_NE(s.GetScrollTimerId(), 0u);
  const int width = s.GetScrollTextWidth();
  ASSERT_GT(width, 80);
  CQV_StaticGUIBase* look = s.GetLook();
  runMessagesFor(1980);  // 66 ticks: 1980 ms, still within the pause
  EXPECT_EQ(look->GetScrollOffset(), 0);
  runMessagesFor(30);  // 2010 ms
  EXPECT_EQ(look->GetScrollOffset(), 1);
  runMessagesFor(300);
  EXPECT_EQ(look->GetScrollOffset(), 11);
  saveWindowPng(dlg(), png("ririd_static_marquee.png"));
  // Run to the end of the text: the next tick puts it at the right edge.
  runMessagesFor(30 * (width - 11 - 1));
  EXPECT_EQ(look->GetScrollOffset(), width - 1);
  runMessagesFor(30);
  EXPECT_EQ(look->GetScrollOffset(), -80);
  runMessagesFor(30);
  EXPECT_EQ(look->GetScrollOffset(), -79) << "no second pause";
}

TEST_F(Static, AFittingOrNarrowStaticRunsNoTimer) {
  CQV_Static fits, narrow;
  tagSQVCFGStatic rec;
  rec.flags = QVS_SCROLL_STRING;
  rec.textHeight = -11;
  std::strcpy(rec.text, "Hi");
  ASSERT_TRUE(make(fits, rec, 2006, {0, 0, 80, 16}, QVS_OPT_INIT));
  EXPECT_EQ(fits.GetScrollTimerId(), 0u);
  std::strcpy(rec.text, "A text far wider than two pixels");
  ASSERT_TRUE(make(narrow, rec, 2007, {0, 20, 2, 36}, QVS_OPT_INIT));
  EXPECT_EQ(narrow.GetScrollTimerId(), 0u);
}

TEST_F(Static, CaptionModeFollowsTheDialogsTitleAndActivation) {
  CQV_Static s;
  tagSQVCFGStatic rec;
  rec.options = QVS_OPT_SUBCLASS | QVS_OPT_INIT | QVS_OPT_ACTIVECOLOR;
  rec.flags = QVS_CAPTIONSTATIC | QVS_TEXTALIGN_LEFT | QVS_USER_BACKGRND;
  rec.textHeight = -12;
  rec.textColor = RGB(160, 165, 175);
  rec.activeColor = RGB(240, 160, 48);
  ASSERT_TRUE(s.Setup(editkit::kCaption, dlg(), &rec));
  s.SetBackgroundColor(RGB(43, 48, 56));
  EXPECT_EQ(s.GetText(), "Edit fields");
  EXPECT_NE(s.GetState() & QVS_STATE_ACTIVE, 0u);
  SetWindowText(dlg(), "Renamed");
  EXPECT_EQ(s.GetText(), "Renamed");
  SendMessage(dlg(), WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_EQ(s.GetState() & QVS_STATE_ACTIVE, 0u);
  SendMessage(dlg(), WM_ACTIVATE, WA_CLICKACTIVE, 0);
  EXPECT_NE(s.GetState() & QVS_STATE_ACTIVE, 0u);
  pumpMessages();
  saveWindowPng(item(editkit::kCaption), png("ririd_static_caption.png"));
  // With the flag cleared the notifications are ignored.
  s.SetValueA(QVS_USER_BACKGRND);
  SetWindowText(dlg(), "Ignored");
  EXPECT_EQ(s.GetText(), "Renamed");
}

TEST_F(Static, MovesAreReportedWithXInTheHighWordWhileTheSwitchIsOn) {
  CQV_Static s;
  tagSQVCFGStatic rec;
  ASSERT_TRUE(make(s, rec, 2008, {0, 0, 40, 20}));
  StaticLog log;
  s.AddListener(&log);
  SendMessage(s.hwnd(), WM_MOUSEMOVE, 0, at(5, 7));
  pumpMessages();
  EXPECT_TRUE(dialog_->hovers.empty());
  SetControlHoverNotify(true);
  SendMessage(s.hwnd(), WM_MOUSEMOVE, 0, at(5, 7));
  pumpMessages();
  ASSERT_EQ(dialog_->hovers.size(), 1u);
  EXPECT_EQ(dialog_->hovers[0].first, 2008u);
  EXPECT_EQ(dialog_->hovers[0].second, 0x00050007);
  s.SetState(s.GetState() | QVS_STATE_QUIET);
  SendMessage(s.hwnd(), WM_MOUSEMOVE, 0, at(5, 7));
  pumpMessages();
  EXPECT_EQ(dialog_->hovers.size(), 1u);
  SendMessage(s.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(3, 4));
  ASSERT_EQ(log.downs.size(), 1u);
  EXPECT_EQ(log.downs[0].first, 2008);
  EXPECT_EQ(log.downs[0].second, (Point{3, 4}));
  s.RemoveListener(&log);
}

TEST_F(Static, SetIconAnswersTheNewIconAndTheLookDrawsIt) {
  CQV_Static s;
  tagSQVCFGStatic rec;
  ASSERT_TRUE(make(s, rec, 2009, {0, 0, 40, 40}));
  HICON info = LoadIcon(nullptr, IDI_INFORMATION);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(SendMessage(s.hwnd(), STM_SETICON, reinterpret_cast<WPARAM>(info), 0),
            reinterpret_cast<LRESULT>(info));
  EXPECT_EQ(s.GetLook()->GetIcon(), info);
  HICON warn = LoadIcon(nullptr, IDI_WARNING);
  EXPECT_EQ(SendMessage(s.hwnd(), STM_SETICON, reinterpret_cast<WPARAM>(warn), 0),
            reinterpret_cast<LRESULT>(warn));
}

TEST_F(Static, AFailedBackgroundLoadKeepsPictureAndSize) {
  CQV_Static s;
  tagSQVCFGStatic rec;
  rec.flags = QVS_BITMAP_SIZE | QVS_GENERIC_GRAPHICS;
  ASSERT_TRUE(make(s, rec, 2010, {10, 10, 50, 30}, QVS_OPT_INIT));
  CQV_DIB band;
  ASSERT_TRUE(band.LoadFromFile(skin("statics/static_band.bmp").c_str()));
  // The look cannot slice without generic options: nothing is made.
  s.GetLook()->SetGenericOptions(QVGenericOptionsPtr());
  EXPECT_FALSE(s.LoadBackgroundBitmap(&band, {0, 0, 120, 22}));
  EXPECT_EQ(s.GetSize().cx, 40);
  EXPECT_EQ(s.GetSize().cy, 20);
  EXPECT_FALSE(s.GetLook()->GetBackgroundDIB());
  // A placement outside the picture is refused; a good one sizes the static.
  s.SetValueA(QVS_BITMAP_SIZE);
  EXPECT_FALSE(s.LoadBackgroundBitmap(&band, {0, 0, 121, 22}));
  EXPECT_TRUE(s.LoadBackgroundBitmap(&band, {0, 0, 60, 22}));
  EXPECT_EQ(s.GetSize().cx, 60);
  EXPECT_EQ(s.GetSize().cy, 22);
}

TEST_F(Static, ContentSizingCentresAndTheFontIsTheOneLastDrawnWith) {
  CQV_Static s;
  tagSQVCFGStatic rec;
  std::strcpy(rec.text, "Centre");
  rec.textHeight = -12;
  ASSERT_TRUE(make(s, rec, 2011, {20, 100, 220, 140}, QVS_OPT_INIT));
  EXPECT_EQ(SendMessage(s.hwnd(), WM_GETFONT, 0, 0), 0) << "nothing drawn yet";
  const Size content = s.GetContentSize();
  ASSERT_GT(content.cx, 0);
  s.SizeToContent(true);
  EXPECT_EQ(s.GetSize().cx, content.cx);
  EXPECT_EQ(s.GetPosition().x, 20 + (200 - content.cx) / 2);
  EXPECT_EQ(s.GetPosition().y, 100 + (40 - content.cy) / 2);
  UpdateWindow(s.hwnd());
  auto* font = reinterpret_cast<HFONT>(SendMessage(s.hwnd(), WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->logFont().lfWeight, 700);
}
