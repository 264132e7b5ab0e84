// The edit field's look on the dialog of EditFields.dlg: the like-static
// display, the frame image and its cached pattern brush, the cross-hatched
// colour brushes, the corner frame, the level bar, non-client edges and the
// template record. Saves ririd_edit_gallery.png (a focused edit with its
// corner frame, like-static edits hovered and at rest, level bars, statics)
// and the two like-static states in the build folder.
#include <gtest/gtest.h>

#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQV_Edit.h"
#include "RIRIDLibraries/ririd/Source/CQV_Static.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "tests/RIRIDLibraries/EditStaticKit.h"

using namespace plat;
using editkit::Fixture;

namespace {

constexpr ColorRef kStaticBack = RGB(43, 48, 56), kStaticText = RGB(226, 230, 236),
                   kEditBack = RGB(231, 235, 244), kAccent = RGB(240, 160, 48);

ColorRef pixel(HWND w, int x, int y) {
  Surface s = windowSurface(w);
  const Bgra p = s.row32(y)[x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

class EditLook : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    ASSERT_TRUE(frame_.LoadFromFile(skin("edits/edit_frame.bmp").c_str()));
  }
  // A framed numeric edit on a dialog item: the frame image in a 4-pixel
  // owner-drawn border that keeps the item's rectangle.
  void framed(CQV_Edit& e, int id, uint32_t flags, const char* text) {
    tagsQVEditTemplate rec;
    rec.options = QVE_OPT_SUBCLASS | QVE_OPT_INIT | QVE_OPT_CUSTOMCOLORS | QVE_OPT_BACKGROUND |
                  QVE_OPT_BORDERINDENT;
    rec.flags = QVE_FLOAT_EDIT | QVE_BORDER_OWNERDRAWN | flags;
    rec.extendedFlags = QVE_XFLG_NOBORDERRESIZE;
    rec.minimum = 0;
    rec.maximum = 10;
    rec.backgroundColor = kEditBack;
    rec.textColor = RGB(20, 24, 30);
    rec.dialogColor = kStaticBack;
    rec.border = {4, 4, 4, 4};
    rec.backgroundDib = &frame_;
    rec.background.borders = {4, 4, 4, 4};
    rec.background.center = QVDIB_IMG_STRETCH;
    ASSERT_TRUE(e.ApplyTemplate(dlg(), static_cast<unsigned>(id), &rec));
    e.SetColors(kEditBack, RGB(20, 24, 30), kStaticBack, kStaticText);
    SetWindowText(e.hwnd(), text);
  }
  CQV_DIB frame_;
};

}  // namespace

TEST_F(EditLook, ALikeStaticEditShowsItsFrameOnlyWhileHoveredOrFocused) {
  CQV_Edit e(dlg(), 0, 0);
  framed(e, editkit::kEditC, QVE_LIKE_STATIC, "3.00");
  SetFocus(item(editkit::kEditA));
  pumpMessages();
  const HWND w = e.hwnd();
  EXPECT_EQ(e.GetRuntimeState() & QVE_RUNTIME_HAS_EDITFRAME, 0u);
  EXPECT_EQ(pixel(w, 0, 8), kStaticBack) << "at rest the ring is the static background";
  Rect wr;
  GetWindowRect(w, &wr);
  EXPECT_EQ(pixel(w, wr.width() - 6, 8), kStaticBack) << "and so is the client area";
  saveWindowPng(w, png("ririd_edit_likestatic_rest.png"));
  // The pointer comes over the edit: it takes the capture without a button.
  SendMessage(w, WM_MOUSEMOVE, 0, at(5, 5));
  pumpMessages();
  EXPECT_EQ(GetCapture(), w);
  EXPECT_NE(e.GetRuntimeState() & QVE_RUNTIME_HAS_EDITFRAME, 0u);
  EXPECT_NE(pixel(w, 0, 8), kStaticBack) << "the frame image is drawn";
  saveWindowPng(w, png("ririd_edit_likestatic_hover.png"));
  // It leaves: frame and capture go.
  SendMessage(w, WM_MOUSEMOVE, 0, at(-3, 5));
  pumpMessages();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(e.GetRuntimeState() & QVE_RUNTIME_HAS_EDITFRAME, 0u);
  EXPECT_EQ(pixel(w, 0, 8), kStaticBack);
  // Focused, it keeps the frame when the pointer leaves.
  SetFocus(w);
  SendMessage(w, WM_MOUSEMOVE, 0, at(5, 5));
  SendMessage(w, WM_MOUSEMOVE, 0, at(-3, 5));
  pumpMessages();
  EXPECT_NE(e.GetRuntimeState() & QVE_RUNTIME_HAS_EDITFRAME, 0u);
  EXPECT_NE(pixel(w, 0, 8), kStaticBack);
  SetFocus(dlg());
  pumpMessages();
  EXPECT_EQ(e.GetRuntimeState() & QVE_RUNTIME_HAS_EDITFRAME, 0u);
}

TEST_F(EditLook, TheFrameImageBackgroundIsOnePatternBrushUntilTheSizeChanges) {
  CQV_Edit e(dlg(), 0, 0);
  framed(e, editkit::kEditA, 0, "1.00");
  EXPECT_EQ(*e.GetNonClientInsets(), (Rect{4, 4, 4, 4}));
  HDC dc = GetDC(e.hwnd());
  e.SetColors(0xFFFFFFFFu, 0, kStaticBack, 0xFFFFFFFFu);  // no background brush
  HBRUSH first = e.CtlColor(dc);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->kind(), BrushKind::Pattern);
  EXPECT_EQ(dc->bkMode(), BkMode::Transparent);
  EXPECT_EQ(e.CtlColor(dc), first) << "the cached pattern brush is reused";
  // The pattern continues the frame image: its corner is the image at the
  // insets (the frame drawn at the window's size).
  Rect wr;
  GetWindowRect(e.hwnd(), &wr);
  {
    auto canvas = Bitmap::createCompatible(wr.width(), wr.height());
    HDC mem = CreateCompatibleDC(nullptr);
    mem->selectBitmap(canvas.get());
    tagsRIRIDGenericOptions settings;
    settings.borders = {4, 4, 4, 4};
    settings.center = QVDIB_IMG_STRETCH;
    const Rect all{0, 0, wr.width(), wr.height()};
    e.GetFrameImage().DrawWithParams(mem, &all, settings);
    const ColorRef expected = mem->getPixel(4, 4);
    DeleteDC(mem);
    const Bgra p = first->patternPixel(0, 0);
    EXPECT_EQ(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF), expected);
  }
  SetWindowPos(e.hwnd(), nullptr, 0, 0, wr.width() + 10, wr.height(),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_FALSE(e.HasCachedBackground()) << "a size change drops the cache";
  HBRUSH second = e.CtlColor(dc);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->patternWidth(), wr.width() + 10 - 8);
  // A background colour gives a cross-hatched brush in the DC's background
  // colour, so the area looks solid.
  CQV_Edit plain(dlg(), QVE_FLOAT_EDIT, 0);
  ASSERT_TRUE(plain.SubclassDlgItem(editkit::kEditB, dlg()));
  plain.SetColors(RGB(1, 2, 3), RGB(9, 9, 9), 0xFFFFFFFFu, 0xFFFFFFFFu);
  HBRUSH hatch = plain.CtlColor(dc);
  ASSERT_NE(hatch, nullptr);
  EXPECT_EQ(hatch->kind(), BrushKind::Hatch);
  EXPECT_EQ(hatch->hatchStyle(), HatchStyle::Cross);
  EXPECT_EQ(hatch->color(), RGB(1, 2, 3));
  EXPECT_EQ(dc->bkColor(), RGB(1, 2, 3));
  EXPECT_EQ(dc->textColor(), RGB(9, 9, 9));
  ReleaseDC(e.hwnd(), dc);
}

TEST_F(EditLook, TheCornerFrameMarksAnActiveEditAtItsEdges) {
  CQV_Edit e(dlg(), 0, 0);
  framed(e, editkit::kEditA, 0, "2.00");
  e.SetActiveBorder({4, 4, 4, 4}, 6, 5, 2, kAccent);
  e.ShowActiveFrame(true);
  pumpMessages();
  Rect wr;
  GetWindowRect(e.hwnd(), &wr);
  const int W = wr.width(), H = wr.height();
  for (auto [x, y] : std::vector<std::pair<int, int>>{
           {0, 0}, {5, 1}, {1, 4}, {W - 1, 0}, {W - 6, 1}, {0, H - 1}, {W - 1, H - 5}})
    EXPECT_EQ(pixel(e.hwnd(), x, y), kAccent) << x << "," << y;
  EXPECT_NE(pixel(e.hwnd(), 6, 0), kAccent);
  EXPECT_NE(pixel(e.hwnd(), 0, 5), kAccent);
  e.ShowActiveFrame(false);
  pumpMessages();
  EXPECT_NE(pixel(e.hwnd(), 0, 0), kAccent);
}

TEST_F(EditLook, TheLevelBarFollowsTheTextOrAnExplicitRange) {
  CQV_Edit e(dlg(), 0, 0);
  framed(e, editkit::kEditE, QVE_LEVELDISPLAY, "5");
  e.SetBorderIndent({4, 4, 4, 6});
  e.SetLevelColors(kAccent, RGB(16, 18, 22), 3, 3);
  Rect strip, bar;
  e.GetLevelRects(&strip, &bar);
  ASSERT_GT(strip.width(), 10);
  EXPECT_EQ(bar.width(), strip.width() / 2) << "5 of 0..10 fills half";
  EXPECT_EQ(bar.top, strip.top + 3);
  pumpMessages();
  EXPECT_EQ(pixel(e.hwnd(), bar.left + 1, bar.top + 1), kAccent);
  EXPECT_EQ(pixel(e.hwnd(), bar.right + 1, bar.top + 1), RGB(16, 18, 22));
  // An explicit range; a range of 0 keeps it, a negative one drops it.
  e.SetLevel(3, 6);
  e.GetLevelRects(&strip, &bar);
  EXPECT_EQ(bar.width(), strip.width() * 3 / 6);
  e.SetLevel(4.5f, 0);
  EXPECT_EQ(e.GetLevelRange(), 6.0f);
  EXPECT_EQ(e.GetLevelValue(), 4.5f);
  e.SetLevel(1, -1);
  EXPECT_EQ(e.GetLevelRange(), 0.0f);
  SetWindowText(e.hwnd(), "20");
  e.GetLevelRects(&strip, &bar);
  EXPECT_EQ(bar.width(), strip.width()) << "at most the strip";
}

TEST_F(EditLook, EdgesAndBordersMoveTheClientArea) {
  CQV_Edit e(dlg(), 0, 0);
  framed(e, editkit::kEditA, 0, "1");
  EXPECT_EQ(e.SetNonClientEdge({2, 1, 2, 1}), (Rect{0, 0, 0, 0}));
  EXPECT_EQ(*e.GetNonClientInsets(), (Rect{6, 5, 6, 5}));
  // Without NOBORDERRESIZE a larger indent grows the window around the
  // client area; the inner rectangle is the window less the indent.
  Rect before, client0, client1;
  GetWindowRect(e.hwnd(), &before);
  e.SetFlags(QVE_FLOAT_EDIT | QVE_BORDER_OWNERDRAWN, 0);
  Rect grown;
  GetWindowRect(e.hwnd(), &grown);
  GetClientRect(e.hwnd(), &client0);
  EXPECT_EQ(grown.width(), before.width() + 8);
  e.SetBorderIndent({6, 4, 4, 4});
  Rect wider;
  GetWindowRect(e.hwnd(), &wider);
  EXPECT_EQ(wider.left, grown.left - 2);
  GetClientRect(e.hwnd(), &client1);
  EXPECT_EQ(client1.width(), client0.width());
  Rect inner;
  e.GetInnerWindowRect(&inner);
  EXPECT_EQ(inner.left, wider.left + 6);
}

TEST_F(EditLook, TemplateStepsStopAtAMissingItemAndScrollBarSizeChangesNothing) {
  CQV_Edit e(dlg(), 0, 0);
  tagsQVEditTemplate rec;
  std::strcpy(rec.text, "%.4f");
  rec.options = QVE_OPT_SUBCLASS | QVE_OPT_FORMATSTRING;
  EXPECT_FALSE(e.ApplyTemplate(dlg(), 4321, &rec));
  EXPECT_EQ(e.GetFormat(), "%.2f");
  EXPECT_FALSE(e.ApplyTemplate(nullptr, editkit::kEditA, &rec));
  EXPECT_FALSE(e.ApplyTemplate(dlg(), editkit::kEditA, nullptr));
  // A created edit, then a record with only the scroll bar size.
  rec.options = QVE_OPT_CREATE;
  rec.style = WS_CHILD | WS_VISIBLE;
  rec.position = {10, 150, 90, 170};
  ASSERT_TRUE(e.ApplyTemplate(dlg(), 2100, &rec));
  Rect w0, c0;
  GetWindowRect(e.hwnd(), &w0);
  GetClientRect(e.hwnd(), &c0);
  const uint32_t f0 = e.GetFlags(), x0 = e.GetExtendedFlags();
  tagsQVEditTemplate size;
  size.options = QVE_OPT_SCROLLBARSIZE;
  size.scrollBarSize = {40, 40};
  EXPECT_TRUE(e.ApplyTemplate(dlg(), 2100, &size));
  Rect w1, c1;
  GetWindowRect(e.hwnd(), &w1);
  GetClientRect(e.hwnd(), &c1);
  EXPECT_EQ(w1, w0);
  EXPECT_EQ(c1, c0);
  EXPECT_EQ(e.GetFlags(), f0);
  EXPECT_EQ(e.GetExtendedFlags(), x0);
  EXPECT_EQ(*e.GetNonClientInsets(), (Rect{0, 0, 0, 0}));
}

TEST_F(EditLook, GalleryOfFramedLikeStaticAndLevelEdits) {
  CQV_Static label, caption;
  tagSQVCFGStatic rec;
  rec.options = QVS_OPT_SUBCLASS | QVS_OPT_INIT | QVS_OPT_BKGCOLOR;
  rec.flags = QVS_GETTEXT | QVS_USER_BACKGRND;
  rec.textHeight = -11;
  rec.textColor = kStaticText;
  rec.backgroundColor = kStaticBack;
  ASSERT_TRUE(label.Setup(editkit::kLabel, dlg(), &rec));
  rec.flags = QVS_CAPTIONSTATIC | QVS_USER_BACKGRND;
  rec.options |= QVS_OPT_ACTIVECOLOR;
  rec.activeColor = kAccent;
  ASSERT_TRUE(caption.Setup(editkit::kCaption, dlg(), &rec));
  CQV_Edit focused(dlg(), 0, 0), hover(dlg(), 0, 0), rest(dlg(), 0, 0), other(dlg(), 0, 0),
      levelA(dlg(), 0, 0), levelB(dlg(), 0, 0);
  framed(focused, editkit::kEditA, 0, "7.50");
  framed(other, editkit::kEditB, 0, "-3.00");
  framed(hover, editkit::kEditC, QVE_LIKE_STATIC, "1.25");
  framed(rest, editkit::kEditD, QVE_LIKE_STATIC, "0.80");
  for (CQV_Edit* l : {&levelA, &levelB}) {
    framed(*l, l == &levelA ? editkit::kEditE : editkit::kEditF, QVE_LEVELDISPLAY,
           l == &levelA ? "5" : "2");
    l->SetBorderIndent({4, 4, 4, 6});
    l->SetLevelColors(kAccent, RGB(16, 18, 22), 3, 3);
  }
  CQV_Static marquee;
  tagSQVCFGStatic scroll;
  scroll.options = QVS_OPT_SUBCLASS | QVS_OPT_INIT | QVS_OPT_BKGCOLOR;
  scroll.flags = QVS_SCROLL_STRING | QVS_USER_BACKGRND;
  scroll.textHeight = -11;
  scroll.textColor = kAccent;
  scroll.backgroundColor = RGB(16, 18, 22);
  std::strcpy(scroll.text, "Now playing: a title far too long for its field");
  ASSERT_TRUE(marquee.Setup(editkit::kMarquee, dlg(), &scroll));
  runMessagesFor(2600);
  EXPECT_GT(marquee.GetLook()->GetScrollOffset(), 0);
  focused.SetActiveBorder({4, 4, 4, 4}, 6, 5, 1, kAccent);
  focused.ShowActiveFrame(true);
  SetFocus(focused.hwnd());
  SendMessage(hover.hwnd(), WM_MOUSEMOVE, 0, at(5, 5));
  pumpMessages();
  EXPECT_EQ(GetCapture(), hover.hwnd());
  EXPECT_NE(hover.GetRuntimeState() & QVE_RUNTIME_HAS_EDITFRAME, 0u);
  EXPECT_EQ(rest.GetRuntimeState() & QVE_RUNTIME_HAS_EDITFRAME, 0u);
  EXPECT_TRUE(saveWindowPng(dlg(), png("ririd_edit_gallery.png")));
}
