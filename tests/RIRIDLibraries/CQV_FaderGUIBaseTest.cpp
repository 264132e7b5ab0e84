// The fader's look: travel and thumb geometry, hit tests, the proportional
// thumb, the small bar's colours, pictures (their sizes, bad parts, shared
// pixels) and the generated backgrounds.
#include <gtest/gtest.h>

#include "tests/RIRIDLibraries/FaderKit.h"

namespace {

using namespace plat;
using faderkit::FaderDialog;

class FaderLook : public FaderDialog {
 protected:
  static CQV_FaderGUIBase& look(CQV_Fader& f) { return *f.GetLook(); }
  // Paints the fader now; the look lays itself out for the paint.
  static void paint(CQV_Fader& f) {
    InvalidateRect(f.hwnd(), nullptr, false);
    UpdateWindow(f.hwnd());
  }
  static ColorRef pixel(CQV_Fader& f, int x, int y) {
    HDC dc = GetDC(f.hwnd());
    const ColorRef c = GetPixel(dc, x, y) & 0xFFFFFF;
    ReleaseDC(f.hwnd(), dc);
    return c;
  }
};

}  // namespace

TEST_F(FaderLook, TravelValuesAndThumbFollowTheTravelFormula) {
  struct Case {
    const char* name;
    Rect rect;
    uint32_t style;
    int thumbW, thumbH, value, pixel;
    Rect thumb;
  };
  const Case cases[] = {
      {"horizontal 0", {0, 0, 200, 20}, QVF_HORIZONTAL, 10, 20, 0, 5, {0, 0, 10, 20}},
      {"horizontal 50", {0, 0, 200, 20}, QVF_HORIZONTAL, 10, 20, 50, 100, {95, 0, 105, 20}},
      {"horizontal 100", {0, 0, 200, 20}, QVF_HORIZONTAL, 10, 20, 100, 195, {190, 0, 200, 20}},
      {"vertical 100", {0, 0, 20, 200}, 0, 20, 10, 100, 5, {0, 0, 20, 10}},
      {"vertical 0", {0, 0, 20, 200}, 0, 20, 10, 0, 195, {0, 190, 20, 200}},
      {"110 px", {0, 0, 110, 20}, QVF_HORIZONTAL, 10, 20, 37, 42, {37, 0, 47, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQV_Fader f;
    CQV_DIB thumb;
    drawkit::fill24(thumb, c.thumbW, c.thumbH, RGB(200, 200, 200));
    make(f, c.rect, c.style, 100, 0, c.value, 101, &thumb);
    paint(f);
    EXPECT_EQ(look(f).GetThumbPixel(), c.pixel);
    const CQVRect r = look(f).GetThumbRect();
    EXPECT_EQ((Rect{r.left, r.top, r.right, r.bottom}), c.thumb);
    EXPECT_EQ(look(f).GetTravelMin(), 5);
    EXPECT_EQ(look(f).GetTravelMax(), c.rect.width() + c.rect.height() - 25);
  }
  // An empty range puts the thumb at the travel maximum.
  CQV_Fader f;
  make(f, {0, 0, 200, 20}, QVF_HORIZONTAL, 0);
  paint(f);
  EXPECT_EQ(look(f).GetThumbPixel(), 195);
}

TEST_F(FaderLook, ThinThumbsAreHitBesideThemselves) {
  struct Case {
    int width;
    int x;
    bool hit;
  };
  // 4 px wide at value 50 of a 110-px track: (53..57); 7 px: (51..58).
  const Case cases[] = {{4, 50, true},  {4, 49, false}, {4, 59, true}, {4, 60, false},
                        {7, 50, false}, {7, 51, true},  {7, 58, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width * 1000 + c.x);
    CQV_Fader f;
    CQV_DIB thumb;
    drawkit::fill24(thumb, c.width, 20, RGB(200, 200, 200));
    make(f, {0, 0, 110, 20}, QVF_HORIZONTAL, 100, 0, 50, 101, &thumb);
    paint(f);
    const Point p{c.x, 10};
    EXPECT_EQ(look(f).HitTestThumb(&p, &f), c.hit);
  }
}

TEST_F(FaderLook, ProportionalThumbIsAPercentOfTheTrackWithinLimits) {
  CQV_Fader f;
  CQV_DIB gadget;
  drawkit::fill24(gadget, 40, 14, RGB(120, 130, 140));
  make(f, {0, 0, 100, 20}, QVF_HORIZONTAL | QVF_GADGETFADER, 100, 0, 0, 101, &gadget);
  struct Case {
    float percent;
    int width;
    float stored;
  };
  for (const Case c : {Case{5, 10, 5}, Case{50, 50, 50}, Case{150, 100, 100}, Case{-3, 10, 0}}) {
    SCOPED_TRACE(c.percent);
    f.SetThumbProportion(c.percent);
    EXPECT_EQ(look(f).GetThumbSize(), (CQVSize<int>{c.width, 14}));
    EXPECT_FLOAT_EQ(f.GetThumbProportion(), c.stored);
  }
  // Margins shorten the track the thumb may take.
  f.SetThumbProportion(100);
  const Rect margins{10, 0, 10, 0};
  f.SetThumbMargins(&margins);
  EXPECT_EQ(look(f).GetThumbSize().cx, 80);
}

TEST_F(FaderLook, SmallBarColoursFollowThePositionAndTheDefault) {
  CQV_Fader f;
  make(f, {0, 0, 100, 30}, QVF_HORIZONTAL | QVF_SMALLCONTROL | QVF_HILITE_ZERO, 100, 50, 0);
  EXPECT_EQ(f.GetSize(), (CQVSize<int>{100, 10}));
  paint(f);
  EXPECT_EQ(pixel(f, 0, 0), RGB(240, 13, 13));  // warning border at the bottom end
  EXPECT_EQ(pixel(f, 99, 5), RGB(240, 13, 13));
  EXPECT_EQ(pixel(f, 40, 5), RGB(190, 190, 190));  // past the position
  f.SetPosEx(50, false, false);                    // at the default
  paint(f);
  EXPECT_EQ(pixel(f, 0, 0), RGB(50, 50, 50));
  EXPECT_EQ(pixel(f, 20, 5), RGB(50, 50, 50));
  EXPECT_EQ(pixel(f, 50, 5), RGB(190, 190, 190));  // no position line
  f.SetPosEx(30, false, false);
  paint(f);
  EXPECT_EQ(pixel(f, 20, 5), RGB(13, 13, 128));
  EXPECT_EQ(pixel(f, 30, 5), RGB(50, 50, 50));  // the position line
  EXPECT_EQ(pixel(f, 31, 5), RGB(190, 190, 190));
}

TEST_F(FaderLook, PicturesSetTheThumbRefuseBadPartsAndStayWholeWhileShared) {
  CQV_Fader f;
  make(f, {0, 0, 110, 40}, QVF_HORIZONTAL);
  CQV_DIB big;
  drawkit::fill24(big, 12, 30, RGB(10, 200, 10));
  const Rect whole{0, 0, 12, 30};
  SmartPointer<CQV_DIB> before = look(f).GetImage2();
  ASSERT_TRUE(before);
  EXPECT_TRUE(f.SetImage(2, &big, &whole));
  EXPECT_EQ(look(f).GetThumbSize(), (CQVSize<int>{12, 30}));
  // The replaced picture is still whole for whoever holds it.
  ASSERT_NE(before->GetBits(), nullptr);
  EXPECT_EQ(before->GetPixelAt({3, 3}), RGB(180, 180, 190));

  const Rect outside{0, 0, 13, 30}, empty{4, 4, 4, 9};
  EXPECT_FALSE(f.SetImage(2, &big, &outside));
  EXPECT_FALSE(f.SetImage(2, &big, &empty));
  EXPECT_FALSE(f.SetImage(9, &big, &whole));
  EXPECT_EQ(look(f).GetThumbSize(), (CQVSize<int>{12, 30}));
  // Nothing to cut: refused, and the thumb kept, so that a fader made from
  // pictures sees the failure.
  EXPECT_FALSE(f.SetImage(2, nullptr, nullptr));
  EXPECT_EQ(look(f).GetImage2()->GetPixelAt({1, 1}), RGB(10, 200, 10));
  CQV_Fader g;
  make(g, {0, 50, 110, 90}, QVF_HORIZONTAL, 100, 0, 0, 102);
  EXPECT_FALSE(g.InitWithImages(1, 100, 0, 0, nullptr, nullptr, &big, QVF_HORIZONTAL, 0, 0, 12, 30,
                                12, 30, 0, false));
  // An inverted part is normalised.
  const Rect inverted{12, 30, 0, 0};
  EXPECT_TRUE(f.SetImage(1, &big, &inverted));
  EXPECT_EQ(look(f).GetImage1()->GetWidth(), 12);
}

TEST_F(FaderLook, GeneratedBackgroundsKeepTheirCapsAtBothEnds) {
  const ColorRef capA = RGB(200, 20, 20), mid = RGB(20, 200, 20), capB = RGB(20, 20, 200),
                 notch = RGB(250, 200, 0);
  // Horizontal source 60 x 20: 10-pixel caps.
  std::vector<std::vector<ColorRef>> rows(20, std::vector<ColorRef>(60, mid));
  for (auto& r : rows)
    for (int x = 0; x < 10; ++x) r[x] = capA, r[59 - x] = capB;
  CQV_DIB across;
  drawkit::make24(across, rows);
  // Vertical source 20 x 60: 10-pixel caps, a notch at rows 26..33.
  std::vector<std::vector<ColorRef>> cols(60, std::vector<ColorRef>(20, mid));
  for (int y = 0; y < 10; ++y) cols[y].assign(20, capA), cols[59 - y].assign(20, capB);
  for (int y = 26; y < 34; ++y) cols[y].assign(20, notch);
  CQV_DIB down;
  drawkit::make24(down, cols);

  struct Case {
    const char* name;
    int16_t type;
    bool horizontal;
    Rect borders;
    Size size;
  };
  const Case cases[] = {
      {"horizontal", QVF_GENERIC_HORIZONTAL, true, {10, 0, 10, 0}, {200, 20}},
      {"vertical", QVF_GENERIC_VERTICAL, false, {0, 10, 0, 10}, {20, 150}},
      {"with default", QVF_GENERIC_VDEFAULT, false, {26, 10, 8, 10}, {20, 150}},
      {"nine parts", QVF_GENERIC_GENERATE, true, {10, 0, 10, 0}, {200, 20}},
      {"nine parts tiled", QVF_GENERIC_GENERATETILED, false, {8, 10, 8, 10}, {20, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQV_Fader f;
    const uint32_t style = QVF_GENERIC_GRAPHICS | (c.horizontal ? QVF_HORIZONTAL : 0);
    make(f, {0, 0, c.size.cx, c.size.cy}, style, 100, 50, 0);
    tagsRIRIDGenericOptions o;
    o.type = c.type;
    o.borders = c.borders;
    o.center = 1;
    f.SetGenericOptions(&o, 0);
    const CQV_DIB& src = c.horizontal ? across : down;
    const Rect part{0, 0, src.GetWidth(), src.GetAbsHeight()};
    ASSERT_TRUE(f.SetImage(0, &src, &part));
    SmartPointer<CQV_DIB> bk = look(f).GetImage0();
    ASSERT_TRUE(bk && bk->GetBits());
    ASSERT_EQ(bk->GetWidth(), c.size.cx);
    ASSERT_EQ(bk->GetAbsHeight(), c.size.cy);
    if (c.horizontal) {
      EXPECT_EQ(bk->GetPixelAt({2, 10}), capA);
      EXPECT_EQ(bk->GetPixelAt({100, 10}), mid);
      EXPECT_EQ(bk->GetPixelAt({197, 10}), capB);
    } else {
      EXPECT_EQ(bk->GetPixelAt({10, 2}), capA);
      EXPECT_EQ(bk->GetPixelAt({10, 147}), capB);
      int notchRows = 0;
      for (int y = 10; y < 140; ++y) notchRows += bk->GetPixelAt({10, y}) == notch;
      // The default piece appears once, at the default; plain stretches and
      // nine parts stretch the notch row range along with the middle.
      if (c.type == QVF_GENERIC_VDEFAULT) {
        EXPECT_EQ(notchRows, 8);
      }
      if (c.type == QVF_GENERIC_VERTICAL) {
        EXPECT_EQ(notchRows, 0);
      }
    }
  }
  // Without generic graphics the part is copied as it is.
  CQV_Fader plain;
  make(plain, {0, 0, 200, 20}, QVF_HORIZONTAL);
  const Rect part{0, 0, 60, 20};
  ASSERT_TRUE(plain.SetImage(0, &across, &part));
  EXPECT_EQ(look(plain).GetImage0()->GetWidth(), 60);
  CQV_DIB out;
  EXPECT_FALSE(look(plain).GenerateBackground(&out, &across, &part, &plain));
}
