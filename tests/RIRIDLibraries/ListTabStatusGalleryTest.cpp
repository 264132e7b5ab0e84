// A dialog with the library's list box, list control (with its header), tab
// control and status bar in the skin's pictures, saved as a PNG in the build
// folder for a person to look at.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "RIRIDLibraries/ririd/Source/CQV_ListBox.h"
#include "RIRIDLibraries/ririd/Source/CQV_ListCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_StatusBarCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_TabCtrl.h"
#include "tests/RIRIDLibraries/FaderKit.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

std::string skin(const char* name) {
  return (fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "bitmaps" / "ririd.4.0" / name).string();
}

// Shows the list control's layer in its window, as a dialog composes it.
class LayerOnScreen : public CQV_ListCtrlListener {
 public:
  void OnLayerDrawn(CQV_Sender* s, CQVDCLayer* layer) override {
    auto* list = static_cast<CQV_ListCtrl*>(s->m_pSource);  // the sender is the control
    if (!list || !list->hwnd() || !layer->GetDC()) return;
    HDC dc = GetDC(list->hwnd());
    const Rect& r = layer->GetRect();
    BitBlt(dc, 0, 0, r.width(), r.height(), layer->GetDC(), 0, 0, SRCCOPY);
    ReleaseDC(list->hwnd(), dc);
    // The header window lies over the list: it shows its strip of the layer.
    if (HWND header = list->GetHeader().hwnd()) {
      Rect h;
      GetClientRect(header, &h);
      HDC hdc = GetDC(header);
      BitBlt(hdc, 0, 0, h.right, h.bottom, layer->GetDC(), 0, 0, SRCCOPY);
      ReleaseDC(header, hdc);
    }
    ++shown;
  }
  int shown = 0;
};

class PagePainter : public CQV_TabCtrlListener {
 public:
  void OnPaintPage(CQV_Sender*, HDC dc, const Rect* page) override {
    dc->fillSolidRect(*page, RGB(62, 69, 80));
    dc->fillSolidRect({page->left, page->top, page->right, page->top + 1}, RGB(240, 160, 48));
    Rect t = *page;
    DeflateRect(&t, 10, 10);
    dc->setBkMode(BkMode::Transparent);
    dc->setTextColor(RGB(226, 230, 236));
    dc->drawText("Mixer page: 24 channels, 8 busses", &t, DT_LEFT | DT_TOP | DT_WORDBREAK);
  }
};

class ListTabStatusGallery : public faderkit::FaderDialog {};

TEST_F(ListTabStatusGallery, PictureOfTheFiveWrappers) {
  CQV_DIB listPicture, headerPicture, tabFace, tabPressed;
  ASSERT_TRUE(listPicture.LoadBMP(skin("lists/list_background.bmp").c_str()));
  ASSERT_TRUE(headerPicture.LoadBMP(skin("lists/header_background.bmp").c_str()));
  ASSERT_TRUE(tabFace.LoadBMP(skin("tabs/tab_face.bmp").c_str()));
  ASSERT_TRUE(tabPressed.LoadBMP(skin("tabs/tab_face_pressed.bmp").c_str()));
  const ColorRef text = RGB(226, 230, 236), surface = RGB(43, 48, 56);

  // The tab control: three skinned buttons over the tabs, the page painted.
  CQV_TabCtrl tabs;
  ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, {10, 10, 280, 150}, dialog_, 70));
  tabs.m_dwFlags = QVTC_FLG_BUTTONS | QVTC_FLG_PAINTPAGE;
  PagePainter page;
  tabs.AddListener(&page);
  const char* names[3] = {"Mixer", "Effects", "Routing"};
  for (int i = 0; i < 3; ++i) {
    TCITEM item;
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>(names[i]);
    SendMessage(tabs.hwnd(), TCM_INSERTITEM, static_cast<WPARAM>(i),
                reinterpret_cast<LPARAM>(&item));
    auto row = std::make_unique<tagSQVTCButton>();
    row->name = names[i];
    row->button = std::make_unique<CQV_UniButton>();
    tagSQVCFGUniButton rec;
    rec.options = QVB_OPT_CREATE | QVB_OPT_INIT;
    rec.style = WS_CHILD | WS_VISIBLE;
    rec.position = {10, 10, 100, 32};
    rec.standardDib = &tabFace;
    rec.pressedDib = &tabPressed;
    rec.placement = {0, 0, 90, 22};
    rec.textFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    rec.textColor = rec.pressedColor = text;
    std::strcpy(rec.text, names[i]);
    ASSERT_TRUE(row->button->Setup(dialog_, static_cast<unsigned>(80 + i), &rec));
    // Over the tab control.
    SetWindowPos(row->button->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    row->button->CQV_UniButtonListenerAccu::AddListener(static_cast<CQV_UniButtonListener*>(&tabs),
                                                        0);
    tabs.m_Buttons.push_back(std::move(row));
  }
  // The press selects "Effects".
  SendMessage(tabs.m_Buttons[1]->button->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessage(tabs.m_Buttons[1]->button->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));

  // The list box with its skinned bars in their strips.
  tagSQVCFGScrollBar bar;
  bar.options = QVSB_OPT_CREATE | QVSB_OPT_INIT;
  bar.style = WS_CHILD | WS_VISIBLE | SBS_VERT;
  tagsQVListBoxTemplate lb;
  lb.options = QVL_OPT_CREATE | QVL_OPT_SCROLLFLAGS | QVL_OPT_SETCOLOR | QVL_OPT_SETFONT |
               QVL_OPT_QVSCROLLBARS | QVL_OPT_SETITEMHEIGHT;
  lb.style = WS_CHILD | WS_VISIBLE | LBS_NOTIFY;
  lb.position = {300, 10, 450, 135};
  lb.flags = QVL_FLG_QV_VSCROLLBAR | QVL_FLG_QV_HSCROLLBAR;
  lb.textColor = text;
  lb.backgroundColor = RGB(28, 31, 37);
  lb.selectedTextColor = RGB(28, 31, 37);
  lb.backgroundSelectedColor = RGB(240, 160, 48);
  lb.font.lfHeight = -12;
  std::strcpy(lb.font.lfFaceName, "Arial");
  lb.itemHeight = 18;
  lb.vScrollBar = lb.hScrollBar = &bar;
  CQV_ListBox list;
  ASSERT_TRUE(list.Setup(dialog_, 40, &lb));
  for (const char* t : {"Kick", "Snare", "Hi-hat open", "Hi-hat closed", "Clap", "Tom low",
                        "Tom high", "Ride cymbal with a long name"})
    SendMessage(list.hwnd(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessage(list.hwnd(), LB_SETCURSEL, 2, 0);

  // The list control over the list picture, with its header in the layer and
  // a skinned vertical bar.
  CQV_ListCtrl takes;
  ASSERT_TRUE(takes.Create(WS_CHILD | WS_VISIBLE, {10, 165, 460, 310}, dialog_, 60));
  LogFont lf;
  lf.lfHeight = -12;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirect(&lf);
  SendMessage(takes.hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  const struct {
    const char* name;
    int width;
  } columns[] = {{"Take", 160}, {"Length", 90}, {"Rate", 80}, {"Format", 120}};
  for (int c = 0; c < 4; ++c) {
    LVCOLUMN col;
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<char*>(columns[c].name);
    col.cx = columns[c].width;
    SendMessage(takes.hwnd(), LVM_INSERTCOLUMN, static_cast<WPARAM>(c),
                reinterpret_cast<LPARAM>(&col));
  }
  const Rect whole{0, 0, 480, 320}, strip{0, 0, 480, 20};
  takes.m_Background.LoadFromDIB(&listPicture, &whole);
  takes.m_Header.m_Background.LoadFromDIB(&headerPicture, &strip);
  takes.m_Header.m_bCustomPaint = true;
  takes.m_Header.m_crText = text;
  takes.m_dwOptions = QVLC_OPT_CUSTOMDRAW | QVLC_OPT_VBAR_NOT_OWNED | QVLC_OPT_HBAR_NOT_OWNED;
  takes.m_bCustomDraw = true;
  takes.m_crRowBackground = RGB(240, 160, 48);
  takes.m_crRowText = RGB(28, 31, 37);
  LayerOnScreen onScreen;
  takes.AddListener(&onScreen);
  CQV_DIB up, upPressed, down, downPressed, track, thumb;
  ASSERT_TRUE(up.LoadBMP(skin("scroll/arrow_up.bmp").c_str()));
  ASSERT_TRUE(upPressed.LoadBMP(skin("scroll/arrow_up_pressed.bmp").c_str()));
  ASSERT_TRUE(down.LoadBMP(skin("scroll/arrow_down.bmp").c_str()));
  ASSERT_TRUE(downPressed.LoadBMP(skin("scroll/arrow_down_pressed.bmp").c_str()));
  ASSERT_TRUE(track.LoadBMP(skin("scroll/track_v.bmp").c_str()));
  ASSERT_TRUE(thumb.LoadBMP(skin("scroll/thumb_v.bmp").c_str()));
  tagSQVCFGUniButton less, more;
  less.options = more.options = QVB_OPT_INIT;
  less.standardDib = &up;
  less.pressedDib = &upPressed;
  more.standardDib = &down;
  more.pressedDib = &downPressed;
  less.placement = more.placement = {0, 0, 16, 16};
  tagSQVCFGFader fader;
  fader.options = QVF_OPT_INIT | QVF_OPT_THUMBDIB | QVF_OPT_BKGDIB;
  fader.flags = QVF_GADGETFADER;
  fader.backgroundDib = &track;
  fader.backgroundPlacement = {0, 0, 16, 60};
  fader.thumbDib = &thumb;
  fader.thumbPlacement = {0, 0, 14, 20};
  tagSQVCFGScrollBar vbar;
  vbar.options = QVSB_OPT_CREATE | QVSB_OPT_INIT | QVSB_OPT_CREATEQVCONTROLS | QVSB_OPT_BUTTONLESS |
                 QVSB_OPT_BUTTONMORE | QVSB_OPT_FADERSCROLL;
  vbar.style = WS_CHILD | WS_VISIBLE | SBS_VERT;
  vbar.position = {444, 165, 460, 310};
  vbar.flags = QVSB_FLAG_USEQVCONTROLS | QVSB_FLAG_VERTICAL;
  vbar.buttonLess.record = &less;
  vbar.buttonMore.record = &more;
  for (tagsQVScrollBarPart* p : {&vbar.buttonLess, &vbar.buttonMore}) {
    p->style = WS_CHILD | WS_VISIBLE;
    p->rect = {0, 0, 16, 16};
  }
  vbar.faderScroll.record = &fader;
  vbar.faderScroll.style = WS_CHILD | WS_VISIBLE;
  CQV_ScrollBar takesBar;
  ASSERT_TRUE(takesBar.Setup(dialog_, 61, &vbar));
  takesBar.SetOwner(takes.hwnd());
  takes.m_pVScrollBar = &takesBar;
  const char* rates[] = {"44.1 kHz", "48 kHz", "96 kHz"};
  for (int i = 0; i < 14; ++i) {
    std::string name = "Vocal take " + std::to_string(i + 1);
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = name.data();
    SendMessage(takes.hwnd(), LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    std::string length = "0:" + std::to_string(10 + 3 * i) + "." + std::to_string(i % 10);
    const char* cells[] = {length.c_str(), rates[i % 3], i % 2 ? "WAV 24 bit" : "FLAC"};
    for (int c = 1; c < 4; ++c) {
      item.iSubItem = c;
      item.pszText = const_cast<char*>(cells[c - 1]);
      SendMessage(takes.hwnd(), LVM_SETITEMTEXT, static_cast<WPARAM>(i),
                  reinterpret_cast<LPARAM>(&item));
    }
  }
  Rect header;
  GetClientRect(takes.m_Header.hwnd(), &header);
  SendMessage(takes.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON,
              MAKELPARAM(20, header.bottom + 2 * takes.GetRowHeight() + 3));

  // The status bar along the bottom, its parts owner-drawn.
  CQV_StatusBarCtrl status;
  ASSERT_TRUE(status.Create(WS_CHILD | WS_VISIBLE, {0, 0, 0, 0}, dialog_, 30));
  int edges[] = {220, 340, -1};
  SendMessage(status.hwnd(), SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
  for (WPARAM i = 0; i < 3; ++i) SendMessage(status.hwnd(), SB_SETTEXT, i | SBT_OWNERDRAW, 0);
  status.m_dwFlags = QVSTB_FLG_OWNERDRAW;
  status.m_Texts = {"Recording to track 3", "48 kHz / 24 bit", "CPU 12 %"};
  status.m_Colors[0] = surface;
  status.m_Colors[1] = text;
  status.m_Colors[2] = RGB(62, 69, 80);
  status.m_Colors[3] = RGB(104, 114, 130);
  status.m_Colors[4] = RGB(28, 31, 37);
  status.m_Colors[5] = RGB(16, 18, 22);

  InvalidateRect(dialog_, nullptr, true);
  RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  pumpMessages();
  takes.RedrawVisibleRows();
  EXPECT_GT(onScreen.shown, 0);
  EXPECT_TRUE(takesBar.IsVisible());  // fourteen rows do not fit
  EXPECT_EQ(SendMessage(tabs.hwnd(), TCM_GETCURSEL, 0, 0), 1);
  const fs::path out = fs::current_path() / "ListTabStatusGallery.png";
  EXPECT_TRUE(saveWindowPng(dialog_, out.string()));
  EXPECT_TRUE(fs::exists(out));
  DeleteObject(font);
}

}  // namespace
