// The library's list control and its header: rows custom-drawn into the
// layer over a background picture, scrolled by the skinned bars' fader and
// steps with LVM_SCROLL, each pass followed by OnLayerDrawn; the vertical
// bar shown only while the rows do not fit; clicks giving the focus; the
// header painted into the layer with its separators. Driven by messages to
// the real list, bars and fader.
#include "RIRIDLibraries/ririd/Source/CQV_ListCtrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/RIRIDLibraries/FaderKit.h"

namespace {

using namespace plat;

class LayerLog : public CQV_ListCtrlListener {
 public:
  explicit LayerLog(std::vector<std::string>* log) : log_(log) {}
  void OnLayerDrawn(CQV_Sender*, CQVDCLayer* layer) override {
    log_->push_back("layer");
    last = layer;
  }
  CQVDCLayer* last = nullptr;

 private:
  std::vector<std::string>* log_;
};

// Sits on top of the list and logs its LVM_SCROLL requests.
class ScrollLog : public WindowBehavior {
 public:
  explicit ScrollLog(std::vector<std::string>* log) : log_(log) {}
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == LVM_SCROLL)
      log_->push_back("scroll " + std::to_string(static_cast<int>(wParam)) + " " +
                      std::to_string(lParam));
    return defaultProc(msg, wParam, lParam);
  }

 private:
  std::vector<std::string>* log_;
};

constexpr ColorRef kPicture = RGB(40, 50, 70), kHeaderPicture = RGB(20, 20, 30),
                   kHeaderText = RGB(255, 220, 0);

class ListCtrlWrapper : public faderkit::FaderDialog {
 protected:
  void SetUp() override {
    FaderDialog::SetUp();
    drawkit::fill24(arrow_, 16, 16, RGB(90, 110, 140));
    button_.options = QVB_OPT_INIT;
    button_.standardDib = &arrow_;
    button_.pressedDib = &arrow_;
    fader_.options = QVF_OPT_INIT | QVF_OPT_THUMBDIB;
    fader_.flags = QVF_GADGETFADER;
    fader_.thumbDib = &thumb_;
    fader_.thumbPlacement = {0, 0, 10, 20};
    hFader_ = fader_;
    hFader_.flags = QVF_HORIZONTAL | QVF_GADGETFADER;
    drawkit::fill24(picture_, 240, 220, kPicture);
    drawkit::fill24(headerPicture_, 240, 30, kHeaderPicture);
    LogFont lf;
    lf.lfHeight = -10;
    std::strcpy(lf.lfFaceName, kTestFontFace);
    font_ = CreateFontIndirect(&lf);
  }
  void TearDown() override {
    FaderDialog::TearDown();
    DeleteObject(font_);
  }
  tagSQVCFGScrollBar barRecord(const Rect& rect, bool horizontal) {
    tagSQVCFGScrollBar r;
    r.options = QVSB_OPT_CREATE | QVSB_OPT_INIT | QVSB_OPT_CREATEQVCONTROLS | QVSB_OPT_BUTTONLESS |
                QVSB_OPT_BUTTONMORE | QVSB_OPT_FADERSCROLL;
    r.style = WS_CHILD | WS_VISIBLE | (horizontal ? SBS_HORZ : SBS_VERT);
    r.position = rect;
    r.flags = QVSB_FLAG_USEQVCONTROLS | (horizontal ? QVSB_FLAG_HORIZONTAL : QVSB_FLAG_VERTICAL);
    for (tagsQVScrollBarPart* p : {&r.buttonLess, &r.buttonMore}) {
      p->record = &button_;
      p->style = WS_CHILD | WS_VISIBLE;
      p->rect = {0, 0, 16, 16};
    }
    r.faderScroll.record = horizontal ? &hFader_ : &fader_;
    r.faderScroll.style = WS_CHILD | WS_VISIBLE;
    return r;
  }
  // A list of `rows` rows in three columns at (20, 20) - (220, 220), custom
  // drawn over the picture, with a header painted into the layer.
  void make(CQV_ListCtrl& list, int rows, const int widths[3] = nullptr) {
    static const int kWidths[3] = {60, 70, 50};
    if (!widths) widths = kWidths;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, {20, 20, 220, 220}, dialog_, 60));
    SendMessage(list.hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
    const char* names[3] = {"Name", "Length", "Rate"};
    for (int c = 0; c < 3; ++c) {
      LVCOLUMN col;
      col.mask = LVCF_TEXT | LVCF_WIDTH;
      col.pszText = const_cast<char*>(names[c]);
      col.cx = widths[c];
      SendMessage(list.hwnd(), LVM_INSERTCOLUMN, static_cast<WPARAM>(c),
                  reinterpret_cast<LPARAM>(&col));
    }
    list.m_dwOptions = QVLC_OPT_CUSTOMDRAW | QVLC_OPT_VBAR_NOT_OWNED | QVLC_OPT_HBAR_NOT_OWNED;
    list.m_bCustomDraw = true;
    list.m_hFont = font_;
    const Rect whole{0, 0, 240, 220}, strip{0, 0, 240, 30};
    list.m_Background.LoadFromDIB(&picture_, &whole);
    list.m_crRowBackground = RGB(200, 210, 230);
    list.m_crRowText = RGB(0, 0, 90);
    list.m_Header.m_bCustomPaint = true;
    list.m_Header.m_Background.LoadFromDIB(&headerPicture_, &strip);
    list.m_Header.m_crText = kHeaderText;
    for (int i = 0; i < rows; ++i) {
      std::string name = "Take " + std::to_string(i + 1);
      LVITEM item;
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.pszText = name.data();
      SendMessage(list.hwnd(), LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    }
  }
  static Rect placeOf(HWND w) {
    Rect r;
    GetWindowRect(w, &r);
    Point a{r.left, r.top};
    ScreenToClient(GetParent(w), &a);
    return {a.x, a.y, a.x + r.width(), a.y + r.height()};
  }
  static ColorRef layerAt(CQV_ListCtrl& list, int x, int y) {
    return GetPixel(list.GetLayer().GetDC(), x, y) & 0xFFFFFF;
  }
  CQV_DIB arrow_, picture_, headerPicture_;
  tagSQVCFGUniButton button_;
  tagSQVCFGFader fader_, hFader_;
  HFONT font_ = nullptr;
};

TEST_F(ListCtrlWrapper, AFaderDragScrollsByRowsAndRedrawsTheVisibleRows) {
  CQV_ListCtrl list;
  make(list, 50);
  CQV_ScrollBar bar;
  tagSQVCFGScrollBar r = barRecord({220, 20, 236, 220}, false);
  ASSERT_TRUE(bar.Setup(dialog_, 61, &r));
  bar.SetOwner(list.hwnd());
  list.m_pVScrollBar = &bar;
  std::vector<std::string> log;
  LayerLog layers(&log);
  list.AddListener(&layers);
  ScrollLog scrolls(&log);
  ASSERT_TRUE(attachBehavior(list.hwnd(), &scrolls));
  list.UpdateScrollBars(true);
  SCROLLINFO si;
  ASSERT_TRUE(bar.GetScrollInfo(&si));
  EXPECT_EQ(si.nMax, 49);
  const int page = static_cast<int>(SendMessage(list.hwnd(), LVM_GETCOUNTPERPAGE, 0, 0));
  EXPECT_EQ(static_cast<int>(si.nPage), page);
  const int rowHeight = list.GetRowHeight();
  ASSERT_GT(rowHeight, 0);
  // Drag the fader's thumb down in steps.
  HWND fader = bar.GetFader()->hwnd();
  Rect f;
  GetClientRect(fader, &f);
  log.clear();
  SendMessage(fader, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 10));
  int lastTop = 0;
  for (int y : {30, 60, 90}) {
    SendMessage(fader, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, y));
    pumpMessages();
    const int top = static_cast<int>(SendMessage(list.hwnd(), LVM_GETTOPINDEX, 0, 0));
    EXPECT_GT(top, lastTop) << y;
    ASSERT_GE(log.size(), 2u) << y;
    // Each move scrolls by whole rows from the last top, and the pass ends
    // with the layer drawn.
    EXPECT_EQ(log.front(), "scroll 0 " + std::to_string((top - lastTop) * rowHeight)) << y;
    EXPECT_EQ(log.back(), "layer") << y;
    ASSERT_TRUE(bar.GetScrollInfo(&si));
    EXPECT_EQ(si.nPos, top) << y;
    lastTop = top;
    log.clear();
  }
  SendMessage(fader, WM_LBUTTONUP, 0, MAKELPARAM(5, 90));
  pumpMessages();
  EXPECT_EQ(layers.last, &list.GetLayer());
  // The visible rows were drawn over the picture: the unselected text in its
  // colour, the picture beside it.
  int text = 0;
  Rect h;
  GetClientRect(list.m_Header.hwnd(), &h);
  const int y0 = h.bottom;  // the first row below the header
  for (int y = y0; y < y0 + rowHeight; ++y)
    for (int x = 0; x < 60; ++x)
      if (layerAt(list, x, y) == CQV_ListCtrl::kUnselectedText) ++text;
  EXPECT_GT(text, 10);
  EXPECT_EQ(layerAt(list, 150, y0 + 1), kPicture);
  detachBehavior(list.hwnd(), &scrolls);
}

TEST_F(ListCtrlWrapper, AHorizontalStepMovesTheHeaderOffset) {
  CQV_ListCtrl list;
  const int wide[3] = {150, 120, 100};
  make(list, 5, wide);
  CQV_ScrollBar bar;
  tagSQVCFGScrollBar r = barRecord({20, 220, 220, 236}, true);
  ASSERT_TRUE(bar.Setup(dialog_, 62, &r));
  bar.SetOwner(list.hwnd());
  list.m_pHScrollBar = &bar;
  std::vector<std::string> log;
  LayerLog layers(&log);
  list.AddListener(&layers);
  list.UpdateScrollBars(true);
  list.RedrawVisibleRows();  // the header measures its items
  EXPECT_EQ(list.m_Header.GetTotalWidth(), 370);
  SCROLLINFO si;
  ASSERT_TRUE(bar.GetScrollInfo(&si));
  EXPECT_EQ(si.nMax, 36);  // 370 pixels in units of 10
  log.clear();
  const struct {
    int position, offset, shown;
  } steps[] = {{3, -30, 30}, {7, -70, 70}, {2, -20, 20}};
  for (const auto& k : steps) {
    SendMessage(list.hwnd(), WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, k.position),
                reinterpret_cast<LPARAM>(bar.hwnd()));
    EXPECT_EQ(list.m_Header.GetScrollOffset(), k.offset) << k.position;
    EXPECT_EQ(GetScrollPos(list.hwnd(), SB_HORZ), k.shown) << k.position;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "layer");
  }
  // The header draws its first caption moved by the offset: its separator
  // (left of the second item) now sits at 150 - 20.
  list.RedrawVisibleRows();
  Rect h;
  GetClientRect(list.m_Header.hwnd(), &h);
  EXPECT_EQ(layerAt(list, 130, h.bottom - 2), kHeaderText);
  EXPECT_EQ(layerAt(list, 150, h.bottom - 2), kHeaderPicture);
}

TEST_F(ListCtrlWrapper, TheBarIsShownOnlyWhileTheRowsDoNotFit) {
  CQV_ListCtrl list;
  make(list, 40);
  CQV_ScrollBar bar;
  tagSQVCFGScrollBar r = barRecord({300, 20, 316, 220}, false);
  ASSERT_TRUE(bar.Setup(dialog_, 61, &r));
  bar.SetOwner(list.hwnd());
  list.m_pVScrollBar = &bar;
  list.UpdateScrollBars(true);
  EXPECT_TRUE(bar.IsVisible());
  EXPECT_EQ(placeOf(list.hwnd()), (Rect{20, 20, 204, 220}));
  EXPECT_EQ(placeOf(bar.hwnd()), (Rect{204, 20, 220, 220}));
  // Deleting rows until they fit: the bar goes and the list takes its width.
  while (SendMessage(list.hwnd(), LVM_GETITEMCOUNT, 0, 0) > 3)
    SendMessage(list.hwnd(), LVM_DELETEITEM, 0, 0);
  EXPECT_FALSE(bar.IsVisible());
  EXPECT_EQ(placeOf(list.hwnd()), (Rect{20, 20, 220, 220}));
  // Disabled updating waits for a forced one.
  list.m_bBarUpdateDisabled = true;
  for (int i = 0; i < 40; ++i) {
    LVITEM item;
    item.iItem = 0;
    SendMessage(list.hwnd(), LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
  }
  EXPECT_FALSE(bar.IsVisible());
  list.UpdateScrollBars(true);
  EXPECT_TRUE(bar.IsVisible());
  EXPECT_FALSE(list.m_bBarUpdateDisabled);
}

TEST_F(ListCtrlWrapper, AClickGivesTheRowTheFocusAndTheAnchorFollowsTheSelection) {
  CQV_ListCtrl list;
  make(list, 10);
  const int rowHeight = list.GetRowHeight();
  Rect h;
  GetClientRect(list.m_Header.hwnd(), &h);
  SendMessage(list.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON,
              MAKELPARAM(10, h.bottom + 3 * rowHeight + 2));
  EXPECT_EQ(SendMessage(list.hwnd(), LVM_GETITEMSTATE, 3, LVIS_FOCUSED), LVIS_FOCUSED);
  EXPECT_EQ(list.m_nAnchorRow, 3);
  const int y3 = h.bottom + 3 * rowHeight + 1;
  EXPECT_EQ(layerAt(list, 150, y3), RGB(200, 210, 230));  // the row colour
  // Another row: it takes the anchor; the old anchor is back over the picture.
  SendMessage(list.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON,
              MAKELPARAM(10, h.bottom + 5 * rowHeight + 2));
  EXPECT_EQ(list.m_nAnchorRow, 5);
  EXPECT_EQ(layerAt(list, 150, y3), kPicture);
  EXPECT_EQ(layerAt(list, 150, h.bottom + 5 * rowHeight + 1), RGB(200, 210, 230));
  // Bad draw requests draw nothing.
  list.DrawItem(nullptr);
  DRAWITEMSTRUCT dis;
  dis.itemID = 99;
  dis.hDC = list.GetLayer().GetDC();
  list.DrawItem(&dis);
}

TEST_F(ListCtrlWrapper, TheHeaderDrawsSeparatorsBetweenItemsAndAfterTheLast) {
  CQV_ListCtrl list;
  make(list, 3);
  list.RedrawVisibleRows();
  Rect h;
  GetClientRect(list.m_Header.hwnd(), &h);
  const int y = h.bottom - 2;
  // Items 60, 70 and 50 wide: separators at 60, 130 (left of the second and
  // third) and 178 (right of the last), none left of the first.
  const struct {
    int x;
    ColorRef colour;
  } cases[] = {{0, kHeaderPicture}, {1, kHeaderPicture}, {59, kHeaderPicture},
               {60, kHeaderText},   {61, kHeaderText},   {62, kHeaderPicture},
               {130, kHeaderText},  {131, kHeaderText},  {177, kHeaderPicture},
               {178, kHeaderText},  {179, kHeaderText},  {181, kHeaderPicture}};
  for (const auto& k : cases) EXPECT_EQ(layerAt(list, k.x, y), k.colour) << k.x;
  // From 3 pixels below the top.
  EXPECT_EQ(layerAt(list, 60, 2), kHeaderPicture);
  EXPECT_EQ(layerAt(list, 60, 3), kHeaderText);
  EXPECT_EQ(list.m_Header.GetTotalWidth(), 180);
}

}  // namespace
