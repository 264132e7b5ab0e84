// Markup text in windows: a view window that turns its mouse messages into
// entity events (hover colour, actions at the root listener, reset on a
// click elsewhere), the button look making a new document for a new text,
// width, alignment or font, and a test dialog of markup buttons and a multi-line layout,
// saved as ririd_markup_text.png in the build folder.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVMarkupTextDocument.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButtonGUIBase.h"
#include "RIRIDLibraries/ririd/Source/SimpleString.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/Dialog.h"
#include "tests/RIRIDLibraries/DrawingKit.h"
#include "tests/RIRIDLibraries/MarkupTextKit.h"

using namespace plat;

namespace {

constexpr ColorRef kPaper = RGB(250, 248, 240);

// Shows a markup document and routes the mouse to its laid-out entities.
class MarkupView : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd(), &ps);
        Rect c;
        GetClientRect(hwnd(), &c);
        rc.SetSize({c.right, c.bottom});
        rc.BeginDraw(dc);
        rc.GetDC()->fillSolidRect(c, kPaper);
        doc.Draw(&rc, &c);
        rc.EndDraw();
        rc.Draw(dc, &c, 0);
        EndPaint(hwnd(), &ps);
        return 0;
      }
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN: {
        EntityPtr tree = doc.GetLaidOutTree();
        EntityMouseEvent e{GET_X_LPARAM(l), GET_Y_LPARAM(l), msg == WM_LBUTTONDOWN ? 0 : 2, 0};
        if (tree && tree->handleMouseEvent(&e)) InvalidateRect(hwnd(), nullptr, false);
        return 0;
      }
      default:
        return defaultProc(msg, w, l);
    }
  }
  CQVMarkupTextDocument doc;
  CQVControlRC rc;
};

struct Recorder : IGraphicalEntityActionEventListener {
  void onHover(EntityHoverEvent*) override { ++hovers; }
  void onAction(EntityActionEvent* e) override { urls.push_back(e->url); }
  int hovers = 0;
  std::vector<std::string> urls;
};

ColorRef pixel(HWND w, int x, int y) {
  HDC dc = GetDC(w);
  const ColorRef c = GetPixel(dc, x, y) & 0xFFFFFF;
  ReleaseDC(w, dc);
  return c;
}

class PaperDialog : public DialogBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_ERASEBKGND) {
      Rect c;
      GetClientRect(hwnd(), &c);
      reinterpret_cast<HDC>(w)->fillSolidRect(c, RGB(60, 66, 76));
      return 1;
    }
    return DialogBehavior::windowProc(msg, w, l);
  }
};

LogFont arial(int height, int weight = 400) {
  LogFont f{};
  f.lfHeight = height;
  f.lfWeight = weight;
  std::strncpy(f.lfFaceName, "Arial", sizeof f.lfFaceName - 1);
  return f;
}

// The rightmost column of a window's client area with a pixel other than
// the face colour, -1 for none.
int rightmostInk(HWND w, ColorRef face) {
  Rect c;
  GetClientRect(w, &c);
  for (int x = c.right - 1; x >= 0; --x)
    for (int y = 0; y < c.bottom; ++y)
      if (pixel(w, x, y) != face) return x;
  return -1;
}

class LookControl : public CQV_ControlBase {
 public:
  LookControl(int w, int h) { SetSize({w, h}); }
  std::string GetText() const override { return text; }
  std::string text;
};

}  // namespace

TEST(MarkupWindow, LinksHoverReportTheirUrlAndResetOnAClickElsewhere) {
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "MarkupViewTest";
  WNDCLASS existing;
  if (!GetClassInfo(wc.lpszClassName, &existing)) RegisterClass(wc);
  MarkupView view;
  // Test font 16: "Go" 0..15, space 16..23, "aa" 24..39, space, "bb" 48..63;
  // glyph boxes from row 1 to row 11, one column narrower than the advance.
  ASSERT_EQ(view.doc.SetText("Go <hyperlink NavigateURL=\"https://a.example/\" Content=\"aa\"/> "
                             "<hyperlink NavigateURL=\"javascript:alert(1)\" Content=\"bb\"/>",
                             0, markupkit::testLogFont(16)),
            0);
  HWND w = createWindowWith(&view, 0, "MarkupViewTest", "", WS_POPUP | WS_VISIBLE, {0, 0, 120, 40},
                            nullptr, 0);
  ASSERT_NE(w, nullptr);
  UpdateWindow(w);
  ASSERT_TRUE(view.doc.GetLaidOutTree());
  Recorder root;
  view.doc.GetLaidOutTree()->Add(&root);
  const ColorRef blue = RGB(0, 0, 255), hover = RGB(80, 120, 255), pressed = RGB(10, 0, 130);
  EXPECT_EQ(pixel(w, 25, 5), blue);
  EXPECT_EQ(pixel(w, 49, 5), blue);
  EXPECT_EQ(pixel(w, 1, 5), RGB(0, 0, 0));

  SendMessage(w, WM_MOUSEMOVE, 0, MAKELPARAM(30, 6));
  UpdateWindow(w);
  EXPECT_EQ(pixel(w, 25, 5), hover);
  EXPECT_EQ(pixel(w, 49, 5), blue);
  EXPECT_EQ(root.hovers, 1);

  SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 6));
  UpdateWindow(w);
  // The renderer reports the URL as it stands and opens nothing.
  EXPECT_EQ(root.urls, (std::vector<std::string>{"javascript:alert(1)"}));
  EXPECT_EQ(pixel(w, 49, 5), pressed);
  EXPECT_EQ(pixel(w, 25, 5), blue);  // the move was outside it

  SendMessage(w, WM_MOUSEMOVE, 0, MAKELPARAM(30, 6));
  SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 30));
  UpdateWindow(w);
  EXPECT_EQ(pixel(w, 25, 5), blue);
  EXPECT_EQ(pixel(w, 49, 5), blue);
  EXPECT_EQ(root.urls.size(), 1u);
  // The right edge is outside a link: x 40 is the space after "aa".
  SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 6));
  EXPECT_EQ(root.urls.size(), 1u);
  SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(39, 15));
  EXPECT_EQ(root.urls.back(), "https://a.example/");
  DestroyWindow(w);
  resetWindowSystemForTesting();
}

TEST(MarkupWindow, TheButtonLookMakesANewDocumentForANewTextWidthAlignmentOrFont) {
  CQV_UniButtonGUIBase look;
  look.FontNormal.Set(markupkit::testLogFont(8));
  LookControl c(40, 12);
  c.SetState(QVB_STATE_ENABLED | QVB_STATE_HASTEXT);
  c.SetValueB(QVB_XFLG_MARKUPTEXTFORMAT);
  auto draw = [&] {
    CQVControlRC rc;
    const CQVSize<int> s = c.GetSize();
    rc.SetSize(s);
    rc.BeginDraw(nullptr);
    rc.GetDC()->fillSolidRect(Rect{0, 0, s.cx, s.cy}, 0xFFFFFF);
    look.Invalidate(&c);
    look.DrawNormal(&rc, &c);
    std::string row;
    for (int x = 0; x < s.cx; ++x) row += (rc.GetDC()->getPixel(x, 3) & 0xFFFFFF) == 0 ? '#' : '.';
    rc.EndDraw();
    return row;
  };
  c.text = "ab";
  EXPECT_EQ(draw(), "###.###." + std::string(32, '.'));
  // The alignment and the font are part of the document: each new one shows.
  look.SetTextFormat(DT_RIGHT);
  EXPECT_EQ(draw(), std::string(32, '.') + "###.###.");
  look.FontNormal.Set(markupkit::testLogFont(12));
  EXPECT_EQ(draw(), std::string(28, '.') + "#####.#####.");
  look.SetTextFormat(0);
  look.FontNormal.Set(markupkit::testLogFont(8));
  c.text = "a <bold>b</bold> c";
  EXPECT_EQ(draw(), "###.....###.....###." + std::string(20, '.'));
  // 10 wide: "a" and the space fit, "b" and "c" go to the lines below.
  c.SetSize({10, 30});
  EXPECT_EQ(draw(), "###.......");
}

TEST(MarkupWindow, ButtonsWithMarkupTextOnATestDialog) {
  PaperDialog dlg;
  DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE;
  t.rect = {0, 0, 10, 10};
  HWND d = CreateDialogIndirect(t, nullptr, &dlg);
  ASSERT_NE(d, nullptr);
  SetWindowPos(d, nullptr, 0, 0, 360, 170, SWP_NOMOVE | SWP_NOZORDER);
  const ColorRef face = RGB(236, 232, 222);
  CQV_DIB faceDib;
  drawkit::fill24(faceDib, 360, 120, face);

  std::vector<std::unique_ptr<CQV_UniButton>> buttons;
  auto button = [&](const char* text, Rect r, unsigned format) {
    auto b = std::make_unique<CQV_UniButton>();
    tagSQVCFGUniButton rec;
    InitButtonTemplateRecord(&rec);
    rec.options = QVB_OPT_CREATE | QVB_OPT_INIT | QVB_OPT_SETFONT | QVB_OPT_TEXTFORMAT;
    rec.style = WS_CHILD | WS_VISIBLE;
    rec.position = r;
    rec.extendedFlags = QVB_XFLG_MARKUPTEXTFORMAT;
    rec.textFormat = format;
    std::strncpy(rec.text, text, sizeof rec.text - 1);
    rec.standardDib = &faceDib;
    rec.placement = Rect{0, 0, r.width(), r.height()};
    rec.font = arial(-15);
    EXPECT_TRUE(b->Setup(d, 500 + static_cast<unsigned>(buttons.size()), &rec)) << text;
    b->SetTextOffset(10, 7, 4, 4);
    buttons.push_back(std::move(b));
    return buttons.back().get();
  };
  CQV_UniButton* bold = button("Play <bold>now</bold>", {12, 12, 132, 42}, 0);
  CQV_UniButton* plain = button("Play now", {144, 12, 264, 42}, 0);
  button(
      "<textblock foreground=\"#B03020\">Markup text</textblock> breaks into lines "
      "<italic>between words</italic>, keeps <bold>bold runs</bold> on the baseline, "
      "<linebreak/>and shows <hyperlink NavigateURL=\"https://example.org/\" "
      "Content=\"a link\"/> & more.",
      {12, 54, 348, 158}, DT_CENTER);

  RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pumpMessages();
  EXPECT_TRUE(saveWindowPng(d, "ririd_markup_text.png"));

  // The same words, the second one bold: its ink reaches further right.
  const int boldInk = rightmostInk(bold->hwnd(), face);
  const int plainInk = rightmostInk(plain->hwnd(), face);
  ASSERT_GT(plainInk, 30);
  EXPECT_GT(boldInk, plainInk);
  DestroyWindow(d);
  resetWindowSystemForTesting();
}
