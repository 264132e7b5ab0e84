// The universal button look on a control without a window: its defaults,
// the state pictures it takes and refuses, and the pixels it draws into a
// render cache (focus frames, marker bevel, disabled fallback, background,
// text on a picture with per-pixel alpha).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQV_UniButtonGUIBase.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

using namespace plat;
using drawkit::Canvas;

namespace {

class FakeControl : public CQV_ControlBase {
 public:
  FakeControl(int w, int h) { SetSize({w, h}); }
  std::string GetText() const override { return text; }
  std::string text;
};

// Draws one state of the look into a render cache and copies it onto a
// canvas of the control's size that starts black with alpha 0.
enum class Op { Normal, Disabled, MouseOver, Pressed };
std::unique_ptr<Canvas> render(CQV_UniButtonGUIBase& look, FakeControl& c, Op op = Op::Normal) {
  const CQVSize<int> s = c.GetSize();
  CQVControlRC rc;
  rc.SetSize(s);
  rc.BeginDraw(nullptr);
  rc.GetDC()->fillSolidRect(Rect{0, 0, s.cx, s.cy}, 0);
  look.Invalidate(&c);
  switch (op) {
    case Op::Normal:
      look.DrawNormal(&rc, &c);
      break;
    case Op::Disabled:
      look.DrawDisabled(&rc, &c);
      break;
    case Op::MouseOver:
      look.DrawMouseOver(&rc, &c);
      break;
    case Op::Pressed:
      look.DrawPressed(&rc, &c);
      break;
  }
  rc.EndDraw();
  auto canvas = std::make_unique<Canvas>(s.cx, s.cy, 0);
  const Rect all{0, 0, s.cx, s.cy};
  rc.Draw(&canvas->dc, &all, 0);
  return canvas;
}

QVLogFontPtr testFont(int height) {
  auto* lf = new LogFont;
  lf->lfHeight = height;
  std::strncpy(lf->lfFaceName, kTestFontFace, sizeof lf->lfFaceName - 1);
  return QVLogFontPtr(lf);
}

constexpr ColorRef kWhite = 0xFFFFFF;

}  // namespace

TEST(UniButtonLook, StartsWithTheDocumentedDefaults) {
  CQV_UniButtonGUIBase look;
  EXPECT_FALSE(look.IsValid());
  EXPECT_EQ(look.TextColor.Get(), (CQVColor{0, 0, 0, 0}));
  for (auto* p : {&look.HiliteColor, &look.PressedColor, &look.DisabledColor, &look.BackgroundColor,
                  &look.MouseOverColor})
    EXPECT_EQ(p->Get(), (CQVColor{0, 0, 0, 0}));
  EXPECT_EQ(look.BorderColor.Get(), (CQVColor{255, 255, 255, 0}));
  EXPECT_EQ(look.MarkerColor.Get(), (CQVColor{255, 0, 0, 0}));
  for (auto* p : {&look.FontNormal, &look.FontPressed, &look.FontDisabled, &look.FontMouseOver}) {
    ASSERT_TRUE(p->Get());
    EXPECT_EQ(p->Get()->lfHeight, 14);
  }
  const tagsQVBBorderStyle f = look.BorderStyle.Get();
  EXPECT_EQ(f.style, QVB_BST_DOTTED);
  EXPECT_EQ(f.nBorder, 2);
  EXPECT_EQ(f.cornerWidth, 6);
  EXPECT_EQ(f.cornerHeight, 6);
  EXPECT_EQ(look.DisabledDIBIndex.Get(), QVB_DIB_DISABLED);
  EXPECT_EQ(look.DisabledCheckedDIBIndex.Get(), -1);
  EXPECT_EQ(look.DIBIndex.Get(), 0);
  for (int i = 0; i < QVB_COUNT_DIBS; ++i) EXPECT_EQ(look.GetStateDIB(i), nullptr);
  const QVGenericOptionsPtr o = look.GenericOptions.Get();
  ASSERT_TRUE(o);
  EXPECT_EQ(o->type, 1);
  EXPECT_EQ(o->borders, (Rect{10, 0, 10, 0}));
  EXPECT_EQ(o->left, 4);
  EXPECT_EQ(o->top, 2);
  EXPECT_EQ(o->center, 1);
}

TEST(UniButtonLook, TakesStatePicturesFromValidPartsOnly) {
  CQV_UniButtonGUIBase look;
  FakeControl c(40, 20);
  CQV_DIB sheet;
  drawkit::fill24(sheet, 30, 20, RGB(10, 20, 30));
  const Rect part{0, 0, 20, 10};
  struct Case {
    int index;
    Rect rect;
    const CQV_DIB* source;
    CQV_ControlBase* control;
  } refused[] = {
      {QVB_DIB_STANDARD, Rect{5, 5, 5, 9}, &sheet, &c},     // empty
      {QVB_DIB_STANDARD, Rect{10, 0, 31, 10}, &sheet, &c},  // past the right edge
      {QVB_DIB_STANDARD, Rect{-1, 0, 10, 10}, &sheet, &c},  // before the left edge
      {9, part, &sheet, &c},
      {-1, part, &sheet, &c},
      {QVB_DIB_STANDARD, part, nullptr, &c},
      {QVB_DIB_STANDARD, part, &sheet, nullptr},
  };
  for (const Case& k : refused) {
    EXPECT_FALSE(look.SetStateDIB(k.index, k.source, &k.rect, k.control)) << k.rect.right;
    EXPECT_EQ(look.GetStateDIB(QVB_DIB_STANDARD), nullptr);
  }
  EXPECT_FALSE(look.SetStateDIB(0, &sheet, nullptr, &c));

  ASSERT_TRUE(look.SetStateDIB(QVB_DIB_PRESSED, &sheet, &part, &c));
  EXPECT_FALSE(look.CurrentDIB.Get());
  ASSERT_TRUE(look.SetStateDIB(QVB_DIB_STANDARD, &sheet, &part, &c));
  EXPECT_EQ(look.CurrentDIB.Get().get(), look.GetStateDIB(QVB_DIB_STANDARD));
  EXPECT_EQ(look.GetStandardDIB()->GetWidth(), 20);
  EXPECT_EQ(look.GetSourceRect(QVB_DIB_STANDARD), part);

  // An unknown normal-state index gives nothing and marks the index invalid.
  EXPECT_TRUE(look.GetIndexedDIB(0));
  EXPECT_FALSE(look.GetIndexedDIB(7));
  EXPECT_EQ(look.DIBIndex.Get(), -1);
}

TEST(UniButtonLook, ReplacingAPictureKeepsPixelsACallerStillHolds) {
  CQV_UniButtonGUIBase look;
  FakeControl c(20, 10);
  CQV_DIB sheet;
  drawkit::fill24(sheet, 20, 10, RGB(1, 2, 3));
  const Rect part{0, 0, 20, 10};
  ASSERT_TRUE(look.SetStateDIB(QVB_DIB_PRESSED, &sheet, &part, &c));
  QVDIBPtr held = look.PressedDIB.Get();  // a caller keeps the picture
  ASSERT_TRUE(look.SetStateDIB(QVB_DIB_PRESSED, &sheet, &part, &c));
  ASSERT_NE(held->GetBits(), nullptr);
  EXPECT_EQ(held->GetPixelAt({3, 3}), RGB(1, 2, 3));
  EXPECT_NE(held.get(), look.GetStateDIB(QVB_DIB_PRESSED));
}

TEST(UniButtonLook, FocusFramesOfEveryStyle) {
  FakeControl c(12, 8);
  c.SetState(QVB_STATE_ENABLED | QVB_STATE_FOCUS);
  {
    // The initial frame is dotted, one pixel wide whatever its width.
    CQV_UniButtonGUIBase look;
    auto k = render(look, c);
    EXPECT_EQ(drawkit::picture(*k, {{kWhite, '#'}, {0, '.'}}),
              ".#.#.#.#.#.#\n"
              "#...........\n"
              "...........#\n"
              "#...........\n"
              "...........#\n"
              "#...........\n"
              "...........#\n"
              "#.#.#.#.#.#.\n");
  }
  {
    // Complete and filled: a solid outline nBorder thick.
    CQV_UniButtonGUIBase look;
    tagsQVBBorderStyle s = look.BorderStyle.Get();
    s.style = QVB_BST_COMPLETE | QVB_BST_FILLSOLID;
    s.nBorder = 2;
    s.borderColor = RGB(0, 255, 0);
    look.BorderStyle.Set(s);
    auto k = render(look, c);
    EXPECT_EQ(drawkit::picture(*k, {{RGB(0, 255, 0), '#'}, {0, '.'}}),
              "############\n"
              "############\n"
              "##........##\n"
              "##........##\n"
              "##........##\n"
              "##........##\n"
              "############\n"
              "############\n");
  }
  {
    // A frame record from a template has no corner lengths: relative corners
    // then keep the full lengths instead of dividing by zero.
    CQV_UniButtonGUIBase look;
    tagsQVBBorderStyle s{};
    s.style = QVB_BST_RELATIVE | QVB_BST_FILLSOLID;
    s.nBorder = 1;
    s.borderColor = RGB(0, 255, 0);
    look.BorderStyle.Set(s);
    auto k = render(look, c);
    const std::string p = drawkit::picture(*k, {{RGB(0, 255, 0), '#'}, {0, '.'}});
    EXPECT_EQ(p.substr(0, 26), "############\n#..........#\n") << p;
  }
  {
    // The default style: corner brackets of a sixth of the frame.
    FakeControl wide(24, 12);
    wide.SetState(QVB_STATE_ENABLED | QVB_STATE_FOCUS);
    CQV_UniButtonGUIBase look;
    tagsQVBBorderStyle s = look.BorderStyle.Get();
    s.style = QVB_BST_DEFAULT;
    s.nBorder = 1;
    s.borderColor = kWhite;
    look.BorderStyle.Set(s);
    auto k = render(look, wide);
    EXPECT_EQ(drawkit::picture(*k, {{kWhite, '#'}, {0, '.'}}),
              "####................####\n"
              "#......................#\n"
              "........................\n"
              "........................\n"
              "........................\n"
              "........................\n"
              "........................\n"
              "........................\n"
              "........................\n"
              "........................\n"
              "#......................#\n"
              "####................####\n");
  }
  {
    // Lines: pen corners half a pen inside the frame, meeting in the middle
    // with the complete bit.
    CQV_UniButtonGUIBase look;
    tagsQVBBorderStyle s = look.BorderStyle.Get();
    s.style = QVB_BST_LINES | QVB_BST_COMPLETE;
    s.nBorder = 1;
    s.borderColor = RGB(0, 0, 255);
    look.BorderStyle.Set(s);
    auto k = render(look, c);
    const std::string p = drawkit::picture(*k, {{RGB(0, 0, 255), '#'}, {0, '.'}});
    EXPECT_EQ(p.substr(0, 26), "............\n.###########\n") << p;
    EXPECT_EQ(drawkit::rgbAt(*k, 1, 4), RGB(0, 0, 255)) << p;
    EXPECT_NE(drawkit::rgbAt(*k, 5, 4), RGB(0, 0, 255)) << p;
  }
  {
    // No frame without focus, nor with QVB_NO_FOCUSFRAME.
    CQV_UniButtonGUIBase look;
    FakeControl unfocused(12, 8);
    EXPECT_EQ(drawkit::picture(*render(look, unfocused), {{kWhite, '#'}, {0, '.'}}).find('#'),
              std::string::npos);
    c.SetValueA(QVB_NO_FOCUSFRAME);
    EXPECT_EQ(drawkit::picture(*render(look, c), {{kWhite, '#'}, {0, '.'}}).find('#'),
              std::string::npos);
  }
}

TEST(UniButtonLook, MarkerWithBevelAndNoBackgroundWithoutPicture) {
  FakeControl c(16, 10);
  CQV_UniButtonGUIBase look;
  look.BackgroundColor.Set({0, 0, 255, 255});
  look.MarkerRect.Set({2, 2, 10, 8});
  look.MarkerStyle.Set(QVB_MST_BORDER);
  auto k = render(look, c);
  using drawkit::rgbAt;
  EXPECT_EQ(rgbAt(*k, 2, 2), 0x878281u);
  EXPECT_EQ(rgbAt(*k, 8, 4), 0x878281u);
  EXPECT_EQ(rgbAt(*k, 5, 6), 0x878281u);
  EXPECT_EQ(rgbAt(*k, 9, 5), 0xF2F2F2u);
  EXPECT_EQ(rgbAt(*k, 5, 7), 0xF2F2F2u);
  EXPECT_EQ(rgbAt(*k, 5, 4), RGB(255, 0, 0));  // the marker colour inside
  EXPECT_EQ(rgbAt(*k, 13, 5), 0u);             // no background colour
  // A marker of zero width is not drawn.
  look.MarkerRect.Set({4, 2, 4, 8});
  EXPECT_EQ(rgbAt(*render(look, c), 4, 4), 0u);

  // With a picture the background colour fills the control under it.
  CQV_DIB small;
  drawkit::fill24(small, 4, 4, RGB(9, 9, 9));
  const Rect part{0, 0, 4, 4};
  ASSERT_TRUE(look.SetStateDIB(QVB_DIB_STANDARD, &small, &part, &c));
  auto withPicture = render(look, c);
  EXPECT_EQ(rgbAt(*withPicture, 1, 1), RGB(9, 9, 9));
  EXPECT_EQ(rgbAt(*withPicture, 13, 5), RGB(0, 0, 255));
}

TEST(UniButtonLook, DisabledWithoutItsPictureDrawsAFallbackInGrey) {
  CQV_DIB standard, over, disabled;
  drawkit::fill24(standard, 8, 6, RGB(200, 100, 30));  // grey 110
  drawkit::fill24(over, 8, 6, RGB(0, 90, 180));        // grey 90
  drawkit::fill24(disabled, 8, 6, RGB(7, 8, 9));
  const Rect part{0, 0, 8, 6};
  struct Case {
    uint32_t state;
    bool withDisabled;
    ColorRef expected;
  } cases[] = {
      {0, false, RGB(110, 110, 110)},
      {QVB_STATE_HOVER, false, RGB(90, 90, 90)},
      {QVB_STATE_HOVER, true, RGB(7, 8, 9)},
  };
  for (const Case& k : cases) {
    CQV_UniButtonGUIBase look;
    FakeControl c(8, 6);
    ASSERT_TRUE(look.SetStateDIB(QVB_DIB_STANDARD, &standard, &part, &c));
    ASSERT_TRUE(look.SetStateDIB(QVB_DIB_MOUSEOVER, &over, &part, &c));
    if (k.withDisabled) {
      ASSERT_TRUE(look.SetStateDIB(QVB_DIB_DISABLED, &disabled, &part, &c));
    }
    c.SetState(k.state);
    EXPECT_EQ(drawkit::rgbAt(*render(look, c, Op::Disabled), 3, 3), k.expected) << k.state;
  }
}

TEST(UniButtonLook, TextOnAnAlphaPictureCarriesItsAlpha) {
  // Plain text leaves alpha 0 (GDI's rule); on a per-pixel-alpha picture the
  // glyphs become opaque pixels of the text colour.
  for (bool alpha : {false, true}) {
    CQV_UniButtonGUIBase look;
    FakeControl c(24, 12);
    c.text = "ab";
    c.SetState(QVB_STATE_ENABLED | QVB_STATE_HASTEXT);
    look.FontNormal.Set(testFont(8));
    look.TextColor.Set({255, 0, 0, 255});
    CQV_DIB face;
    face.Create(24, 12, 32, 0);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 24; ++x) {
        std::uint8_t* p = face.GetRow(y) + 4 * x;
        p[0] = 200, p[1] = 0, p[2] = 0, p[3] = 255;
      }
    if (alpha) {
      ASSERT_TRUE(face.PremultiplyAlpha());
    }
    const Rect part{0, 0, 24, 12};
    ASSERT_TRUE(look.SetStateDIB(QVB_DIB_STANDARD, &face, &part, &c));
    auto k = render(look, c);
    // "ab" is 8 x 8 centred: x 8..15, y 2..9; the first glyph box covers
    // columns 8..10 and rows 3..7.
    EXPECT_EQ(drawkit::rgbAt(*k, 9, 5), RGB(255, 0, 0)) << alpha;
    EXPECT_EQ(k->at(9, 5) >> 24, alpha ? 0xFFu : 0u);
    EXPECT_EQ(drawkit::rgbAt(*k, 2, 5), RGB(0, 0, 200)) << alpha;
  }
}

TEST(UniButtonLook, GeneratedPicturesTakeTheControlsSizeAndMarkupDrawsItsOwnText) {
  CQV_UniButtonGUIBase look;
  FakeControl c(60, 28);
  CQV_DIB sheet;
  drawkit::fill24(sheet, 30, 12, RGB(50, 60, 70));
  const Rect part{0, 0, 30, 12};
  auto* o = new tagsRIRIDGenericOptions(QVLookGenericDefaults());
  o->type = QVB_GENERIC_GENERATE;
  o->borders = Rect{4, 4, 4, 4};
  look.GenericOptions.Set(QVGenericOptionsPtr(o));
  // Without QVB_GENERIC_GRAPHICS the part is copied as it is.
  ASSERT_TRUE(look.SetStateDIB(QVB_DIB_STANDARD, &sheet, &part, &c));
  EXPECT_EQ(look.GetStateDIB(QVB_DIB_STANDARD)->GetWidth(), 30);
  c.SetValueA(QVB_GENERIC_GRAPHICS);
  ASSERT_TRUE(look.SetStateDIB(QVB_DIB_STANDARD, &sheet, &part, &c));
  EXPECT_EQ(look.GetStateDIB(QVB_DIB_STANDARD)->GetWidth(), 60);
  EXPECT_EQ(look.GetStateDIB(QVB_DIB_STANDARD)->GetAbsHeight(), 28);
  c.SetValueA(QVB_GENERIC_GRAPHICS | QVB_BITMAP_SIZE);
  ASSERT_TRUE(look.SetStateDIB(QVB_DIB_STANDARD, &sheet, &part, &c));
  EXPECT_EQ(look.GetStateDIB(QVB_DIB_STANDARD)->GetAbsHeight(), 12);

  // Markup text is laid out from the top-left in the markup's own colour,
  // not centred in the look's text colour.
  FakeControl t(24, 12);
  t.text = "<textblock foreground=\"#00FF00\">ab</textblock>";
  t.SetState(QVB_STATE_ENABLED | QVB_STATE_HASTEXT);
  CQV_UniButtonGUIBase plain;
  plain.FontNormal.Set(testFont(8));
  plain.TextColor.Set({255, 0, 0, 255});
  t.SetValueB(QVB_XFLG_MARKUPTEXTFORMAT);
  auto k = render(plain, t);
  EXPECT_EQ(drawkit::rgbAt(*k, 1, 3), RGB(0, 255, 0));
  EXPECT_EQ(drawkit::rgbAt(*k, 9, 5), 0u);
}

// Paints of an up-to-date render cache: the button's pixels stay as they
// were drawn, and the font handle handed out stays the same.
TEST(UniButtonLook, RepaintsOfAnUpToDateCacheKeepTheButtonAndItsFont) {
  CQV_DIB standard;
  drawkit::fill24(standard, 16, 10, RGB(200, 100, 30));
  const Rect part{0, 0, 16, 10};
  const Rect all{0, 0, 16, 10};
  for (Op op : {Op::Normal, Op::Disabled, Op::MouseOver, Op::Pressed}) {
    CQV_UniButtonGUIBase look;
    FakeControl c(16, 10);
    ASSERT_TRUE(look.SetStateDIB(QVB_DIB_STANDARD, &standard, &part, &c));
    look.MarkerRect.Set({2, 2, 6, 6});
    look.FontNormal.Set(testFont(8));
    c.SetState(QVB_STATE_ENABLED | QVB_STATE_FOCUS | QVB_STATE_HASTEXT);
    c.text = "ab";
    CQVControlRC rc;
    rc.SetSize(c.GetSize());
    auto paint = [&] {
      rc.BeginDraw(nullptr);
      switch (op) {
        case Op::Normal:
          look.DrawNormal(&rc, &c);
          break;
        case Op::Disabled:
          look.DrawDisabled(&rc, &c);
          break;
        case Op::MouseOver:
          look.DrawMouseOver(&rc, &c);
          break;
        case Op::Pressed:
          look.DrawPressed(&rc, &c);
          break;
      }
      rc.EndDraw();
      Canvas canvas(16, 10, 0);
      rc.Draw(&canvas.dc, &all, 0);
      return drawkit::picture(canvas, {{RGB(255, 0, 0), 'M'}});
    };
    look.Invalidate(&c);
    const std::string first = paint();
    ASSERT_TRUE(look.IsValid());
    ASSERT_NE(first.find('M'), std::string::npos) << static_cast<int>(op);
    const QVFontPtr font = look.Font.Get();
    ASSERT_TRUE(font);
    const HFONT handle = font->handle;
    EXPECT_EQ(paint(), first) << static_cast<int>(op);
    EXPECT_EQ(look.Font.Get()->handle, handle) << static_cast<int>(op);
    // Drawing again after a change of state keeps a font made from an
    // unchanged LOGFONT.
    look.Invalidate(&c);
    paint();
    EXPECT_EQ(look.Font.Get()->handle, handle) << static_cast<int>(op);
    // A new LOGFONT makes a new font.
    look.FontNormal.Set(testFont(12));
    look.FontDisabled.Set(testFont(12));
    look.FontMouseOver.Set(testFont(12));
    look.FontPressed.Set(testFont(12));
    paint();
    EXPECT_EQ(look.Font.Get()->madeFrom.lfHeight, 12) << static_cast<int>(op);
  }
}

TEST(UniButtonLook, TheFocusFrameColourIsHeldOnce) {
  FakeControl c(12, 8);
  c.SetState(QVB_STATE_ENABLED | QVB_STATE_FOCUS);
  CQV_UniButtonGUIBase look;
  EXPECT_EQ(look.BorderStyle.Get().borderColor, kWhite);  // the initial white frame
  tagsQVBBorderStyle s = look.BorderStyle.Get();
  s.style = QVB_BST_LINES | QVB_BST_COMPLETE;
  s.nBorder = 1;
  s.borderColor = RGB(0, 255, 0);
  auto drawn = [&](int x, int y) {
    CQVControlRC rc;
    rc.SetSize(c.GetSize());
    rc.BeginDraw(nullptr);
    look.DrawNormal(&rc, &c);
    rc.EndDraw();
    Canvas canvas(12, 8, 0);
    const Rect all{0, 0, 12, 8};
    rc.Draw(&canvas.dc, &all, 0);
    return drawkit::rgbAt(canvas, x, y);
  };
  // A new style redraws the look without an explicit invalidation.
  look.Invalidate(&c);
  EXPECT_EQ(drawn(1, 0), kWhite);  // a dot of the initial frame
  look.BorderStyle.Set(s);
  EXPECT_FALSE(look.IsValid());
  EXPECT_EQ(drawn(1, 4), RGB(0, 255, 0));  // the left line
  // The lines take the border colour, and the style reports it.
  look.BorderColor.Set({0, 0, 255, 255});
  EXPECT_EQ(drawn(1, 4), RGB(0, 0, 255));
  EXPECT_EQ(look.BorderStyle.Get().borderColor, RGB(0, 0, 255));
}
