// The rich edit control with skinned scroll bars on a real rich edit: the
// bars made over its non-client strips with free ids, the clipped window
// region, the bars fed from EN_UPDATE, a fader drag that scrolls the text,
// flags that keep what was made, and the library loader with its failure
// path; driven by messages on a manual clock.
#include "RIRIDLibraries/ririd/Source/CQV_RichEditCtrlEx.h"

#include <gtest/gtest.h>

#include "platform/ui/wnd/RichEdit.h"
#include "tests/RIRIDLibraries/FaderKit.h"

namespace {

using namespace plat;

class UpdateCount : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND && HIWORD(wParam) == EN_UPDATE) ++updates;
    return defaultProc(msg, wParam, lParam);
  }
  int updates = 0;
};

class RichEditBars : public faderkit::FaderDialog {
 protected:
  void SetUp() override {
    FaderDialog::SetUp();
    attachBehavior(dialog_, &count_);
    drawkit::fill24(arrow_, 20, 20, RGB(90, 110, 140));
    drawkit::fill24(arrowDown_, 20, 20, RGB(60, 70, 90));
    button_.options = QVB_OPT_INIT;
    button_.standardDib = &arrow_;
    button_.pressedDib = &arrowDown_;
    button_.placement = {0, 0, 20, 20};
    fader_.options = QVF_OPT_INIT | QVF_OPT_THUMBDIB;
    fader_.flags = QVF_GADGETFADER;
    fader_.thumbDib = &thumb_;
    fader_.thumbPlacement = {0, 0, 10, 20};
    hFader_ = fader_;
    hFader_.flags = QVF_HORIZONTAL | QVF_GADGETFADER;
    for (int i = 0; i < 2; ++i) {
      tagSQVCFGScrollBar& r = bars_[i];
      r.options = QVSB_OPT_INIT | QVSB_OPT_CREATEQVCONTROLS | QVSB_OPT_BUTTONLESS |
                  QVSB_OPT_BUTTONMORE | QVSB_OPT_FADERSCROLL;
      r.flags = QVSB_FLAG_USEQVCONTROLS | (i == 1 ? QVSB_FLAG_VERTICAL : QVSB_FLAG_HORIZONTAL);
      for (tagsQVScrollBarPart* p : {&r.buttonLess, &r.buttonMore}) {
        p->record = &button_;
        p->style = WS_CHILD | WS_VISIBLE;
        p->rect = {0, 0, 20, 20};
      }
      r.faderScroll.record = i == 1 ? &fader_ : &hFader_;
      r.faderScroll.style = WS_CHILD | WS_VISIBLE;
    }
  }
  void TearDown() override {
    detachBehavior(dialog_, &count_);
    setRichEditLibraryAvailableForTesting(true);
    FaderDialog::TearDown();
  }
  // A dialog item 200 x 100 with a client of 180 x 80 (client edge and both
  // strips), adopted with the given options.
  HWND item() {
    return CreateWindowEx(WS_EX_CLIENTEDGE, "RichEdit20A", "",
                          WS_CHILD | WS_VISIBLE | ES_MULTILINE | WS_VSCROLL | WS_HSCROLL, 20, 20,
                          200, 100, dialog_, kItem);
  }
  tagSQVCFGRichEdit record(uint32_t options) {
    tagSQVCFGRichEdit r;
    r.options = QVRE_OPT_SUBCLASS | QVRE_OPT_INIT | options;
    r.flags = QVRE_FLAG_USEQVSCROLLBARS;
    r.scrollBarH.record = &bars_[0];
    r.scrollBarH.style = WS_CHILD | WS_VISIBLE;
    r.scrollBarH.id = kItem;  // replaced by a free id when the bars are made
    r.scrollBarV.record = &bars_[1];
    r.scrollBarV.style = WS_CHILD | WS_VISIBLE | SBS_VERT;
    r.scrollBarV.id = kItem;
    return r;
  }
  // A window's rectangle relative to the rich edit's window.
  static Rect relative(HWND w, HWND to) {
    Rect a, b;
    GetWindowRect(w, &a);
    GetWindowRect(to, &b);
    return {a.left - b.left, a.top - b.top, a.right - b.left, a.bottom - b.top};
  }
  static SCROLLINFO own(HWND h) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(h, SB_VERT, &si);
    return si;
  }
  static std::string lines(int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += "Line " + std::to_string(i) + " of the rich edit\n";
    return t;
  }
  static constexpr int kItem = 300;
  UpdateCount count_;
  CQV_DIB arrow_, arrowDown_;
  tagSQVCFGUniButton button_;
  tagSQVCFGFader fader_, hFader_;
  tagSQVCFGScrollBar bars_[2];
};

TEST_F(RichEditBars, BarsLieOverTheStripsAndTheRegionIsCut) {
  HWND h = item();
  Rect c;
  GetClientRect(h, &c);
  ASSERT_EQ(c, (Rect{0, 0, 180, 80}));
  CQV_RichEditCtrlEx edit;
  const tagSQVCFGRichEdit r = record(QVRE_OPT_CREATEQVSCROLLBARS | QVRE_OPT_QVSCROLLBARH |
                                     QVRE_OPT_QVSCROLLBARV | QVRE_OPT_BACKGROUNDCOLOR);
  ASSERT_TRUE(edit.Setup(dialog_, kItem, &r));
  CQV_ScrollBar* hb = edit.GetScrollBar(0, false);
  CQV_ScrollBar* vb = edit.GetScrollBar(1, false);
  ASSERT_TRUE(hb && vb && hb->hwnd() && vb->hwnd());
  EXPECT_EQ(relative(hb->hwnd(), h), (Rect{0, 80, 180, 100}));
  EXPECT_EQ(relative(vb->hwnd(), h), (Rect{180, 0, 200, 80}));
  EXPECT_NE(GetDlgCtrlID(hb->hwnd()), kItem);
  EXPECT_NE(GetDlgCtrlID(vb->hwnd()), GetDlgCtrlID(hb->hwnd()));
  EXPECT_TRUE(hb->GetFlags() & QVSB_FLAG_NOINTERNALUPDATE);
  // Client edge 2, strips 16 beside it; the region keeps the left and top
  // borders and the client area.
  EXPECT_EQ(*edit.GetMargins(), (Rect{2, 2, 18, 18}));
  Region region;
  ASSERT_EQ(GetWindowRgn(h, &region), SIMPLEREGION);
  EXPECT_EQ(region.bounds(), (Rect{0, 0, 182, 82}));
  EXPECT_EQ(SendMessage(h, EM_GETEVENTMASK, 0, 0) & (ENM_UPDATE | ENM_REQUESTRESIZE),
            ENM_UPDATE | ENM_REQUESTRESIZE);
  EXPECT_EQ(richEditBackground(h), r.colorBackground);

  // Flags 0 afterwards keep the bars and the cut.
  edit.SetFlags(0);
  EXPECT_EQ(edit.GetScrollBar(0, false), hb);
  EXPECT_EQ(edit.GetScrollBar(1, false), vb);
  EXPECT_EQ(GetWindowRgn(h, &region), SIMPLEREGION);
  EXPECT_EQ(region.bounds(), (Rect{0, 0, 182, 82}));
}

TEST_F(RichEditBars, OnlyTheBarsAskedForAreMade) {
  struct Case {
    const char* name;
    uint32_t options;
    bool horizontal, vertical;
  } cases[] = {
      {"vertical only", QVRE_OPT_QVSCROLLBARV, false, true},
      {"horizontal only", QVRE_OPT_QVSCROLLBARH, true, false},
      {"neither", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND h = item();
    CQV_RichEditCtrlEx edit;
    const tagSQVCFGRichEdit r = record(QVRE_OPT_CREATEQVSCROLLBARS | c.options);
    ASSERT_TRUE(edit.Setup(dialog_, kItem, &r));
    EXPECT_EQ(edit.GetScrollBar(0, false) != nullptr, c.horizontal);
    EXPECT_EQ(edit.GetScrollBar(1, false) != nullptr, c.vertical);
    DestroyWindow(h);
  }
}

TEST_F(RichEditBars, LongTextFeedsTheVerticalBarAndItsFaderScrollsTheText) {
  item();
  CQV_RichEditCtrlEx edit;
  const tagSQVCFGRichEdit r =
      record(QVRE_OPT_CREATEQVSCROLLBARS | QVRE_OPT_QVSCROLLBARH | QVRE_OPT_QVSCROLLBARV);
  ASSERT_TRUE(edit.Setup(dialog_, kItem, &r));
  HWND h = edit.hwnd();
  CQV_ScrollBar* vb = edit.GetScrollBar(1, false);
  ASSERT_TRUE(vb && vb->GetFader());
  const int before = count_.updates;
  SetWindowText(h, lines(50));
  EXPECT_EQ(count_.updates, before + 1);
  const SCROLLINFO mine = own(h);
  ASSERT_GT(mine.nMax + 1, 3 * static_cast<int>(mine.nPage));
  SCROLLINFO theirs;
  ASSERT_TRUE(vb->GetScrollInfo(&theirs));
  EXPECT_EQ(theirs.nMin, mine.nMin);
  EXPECT_EQ(theirs.nMax, mine.nMax);
  EXPECT_EQ(theirs.nPage, mine.nPage);
  EXPECT_EQ(theirs.nPos, 0);

  // Drag the thumb (at the top of the reversed fader) half-way down.
  CQV_Fader* f = vb->GetFader();
  Rect fr;
  GetClientRect(f->hwnd(), &fr);
  mouse(*f, WM_LBUTTONDOWN, fr.width() / 2, 3);
  mouse(*f, WM_MOUSEMOVE, fr.width() / 2, 3 + fr.height() / 2);
  mouse(*f, WM_LBUTTONUP, fr.width() / 2, 3 + fr.height() / 2, 0);
  pumpMessages();
  const int pos = own(h).nPos;
  EXPECT_GT(pos, 0);
  ASSERT_TRUE(vb->GetScrollInfo(&theirs));
  EXPECT_EQ(theirs.nPos, pos);
  // The first lines left the view: the text at the top is another one.
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  DWORD start = 0;
  SendMessage(h, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
  EXPECT_GT(start, 30u);
}

TEST_F(RichEditBars, PlainBarOverTheStripScrollsItsOwner) {
  HWND h = item();
  CQV_RichEditCtrlEx edit;
  // Without the skinned-bar flag nothing is made.
  tagSQVCFGRichEdit r = record(0);
  r.flags = 0;
  ASSERT_TRUE(edit.Setup(dialog_, kItem, &r));
  edit.CreateScrollBar(1, 310, 0, 0, nullptr);
  EXPECT_EQ(edit.GetScrollBar(1, false), nullptr);
  edit.SetFlags(QVRE_FLAG_USEQVSCROLLBARS);
  edit.CreateScrollBar(1, 310, 0, 0, nullptr);
  CQV_ScrollBar* vb = edit.GetScrollBar(1, false);
  ASSERT_TRUE(vb && vb->hwnd());
  EXPECT_EQ(className(vb->hwnd()), "ScrollBar");
  EXPECT_EQ(relative(vb->hwnd(), h), (Rect{180, 0, 200, 80}));
  EXPECT_TRUE(vb->GetFlags() & QVSB_FLAG_NOINTERNALUPDATE);
  SetWindowText(h, lines(40));
  SCROLLINFO theirs;
  ASSERT_TRUE(vb->GetScrollInfo(&theirs));
  EXPECT_EQ(theirs.nMax, own(h).nMax);
  // Its lower arrow scrolls the rich edit, not the dialog.
  Rect b;
  GetClientRect(vb->hwnd(), &b);
  log_.reports.clear();
  SendMessage(vb->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(b.width() / 2, b.height() - 3));
  SendMessage(vb->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(b.width() / 2, b.height() - 3));
  EXPECT_GT(own(h).nPos, 0);
  ASSERT_TRUE(vb->GetScrollInfo(&theirs));
  EXPECT_EQ(theirs.nPos, own(h).nPos);
  EXPECT_TRUE(log_.scrolls().empty());
  edit.DestroyScrollBars(3);
  EXPECT_EQ(edit.GetScrollBar(1, false), nullptr);
}

TEST_F(RichEditBars, WithoutTheLibraryCreateFailsAndSetupStops) {
  EXPECT_TRUE(AfxInitRichEditEx());
  EXPECT_NE(AfxGetRichEditStateEx().m_hInstRichEdit20, nullptr);
  CQV_RichEditCtrlEx made;
  EXPECT_TRUE(made.Create(WS_CHILD | WS_VISIBLE, {10, 150, 110, 190}, dialog_, 301));
  EXPECT_EQ(className(made.hwnd()), "RichEdit20A");

  setRichEditLibraryAvailableForTesting(false);
  EXPECT_FALSE(AfxInitRichEditEx());
  CQV_RichEditCtrlEx refused;
  tagSQVCFGRichEdit r;
  r.options = QVRE_OPT_CREATE | QVRE_OPT_INIT;
  r.style = WS_CHILD | WS_VISIBLE;
  r.position = {120, 150, 220, 190};
  EXPECT_FALSE(refused.Setup(dialog_, 302, &r));
  EXPECT_EQ(GetDlgItem(dialog_, 302), nullptr);
  // Bad input: no parent, no record, no such item.
  EXPECT_FALSE(refused.Setup(nullptr, 302, &r));
  EXPECT_FALSE(refused.Setup(dialog_, 302, nullptr));
  r.options = QVRE_OPT_SUBCLASS;
  EXPECT_FALSE(refused.Setup(dialog_, 999, &r));
}

}  // namespace
