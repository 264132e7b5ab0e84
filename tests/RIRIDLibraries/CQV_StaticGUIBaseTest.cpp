// The static look on a simple control of the window layer: background
// defaults, text placement, truncation, the ideal size of multi-line text,
// the text buffer's cut, sliced backgrounds and shared pictures. Text is
// measured with the fixed-advance test font (8 pixels high, 4 wide).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQV_SimpleControl.h"
#include "RIRIDLibraries/ririd/Source/CQV_StaticGUIBase.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Icon.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

using namespace plat;
using drawkit::Canvas;
using drawkit::rgbAt;

namespace {

constexpr ColorRef kLightGrey = 0xC0C0C0;

QVLogFontPtr testFont() {
  auto* lf = new LogFont;
  lf->lfHeight = 8;
  std::strncpy(lf->lfFaceName, kTestFontFace, sizeof lf->lfFaceName - 1);
  return QVLogFontPtr(lf);
}

class StaticLook : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, 0);
    ASSERT_TRUE(control_.Create(WS_CHILD | WS_VISIBLE, Rect{0, 0, 40, 20}, parent_, 100));
    look_.FontNormal.Set(testFont());
  }
  void TearDown() override { resetWindowSystemForTesting(); }
  // Draws the normal state into a render cache and copies it to a canvas.
  std::unique_ptr<Canvas> render() {
    const CQVSize<int> s = control_.GetSize();
    CQVControlRC rc;
    rc.SetSize(s);
    rc.BeginDraw(nullptr);
    rc.GetDC()->fillSolidRect(Rect{0, 0, s.cx, s.cy}, RGB(1, 2, 3));
    look_.Invalidate(&control_);
    look_.DrawNormal(&rc, &control_);
    rc.EndDraw();
    auto canvas = std::make_unique<Canvas>(s.cx, s.cy, 0);
    const Rect all{0, 0, s.cx, s.cy};
    rc.Draw(&canvas->dc, &all, 0);
    return canvas;
  }
  HWND parent_ = nullptr;
  CQV_SimpleControl control_;
  CQV_StaticGUIBase look_;
};

struct TextLog : CQV_StaticGUIBaseListener {
  bool OnStaticDrawText(CQV_Sender*, HDC, const char* text, Rect*, unsigned, int) override {
    texts.emplace_back(text);
    return true;
  }
  bool OnStaticDrawIcon(CQV_Sender*, HDC, HICON, const CQVRect*) override { return takeIcon; }
  std::vector<std::string> texts;
  bool takeIcon = false;
};

}  // namespace

TEST_F(StaticLook, DefaultsToLightGreyAndDrawTextWithFormatZero) {
  control_.TextProperty.Set("ab");
  auto k = render();
  EXPECT_EQ(rgbAt(*k, 30, 15), kLightGrey);
  // DrawText with format 0 puts the text at the top left: the first glyph
  // box covers columns 0..2 and rows 1..5.
  EXPECT_EQ(rgbAt(*k, 1, 3), 0u);
  EXPECT_EQ(rgbAt(*k, 17, 10), kLightGrey);

  // Format -1: one centred line through TextOut.
  look_.TextFormat.Set(0xFFFFFFFFu);
  auto c = render();
  EXPECT_EQ(rgbAt(*c, 1, 3), kLightGrey);
  EXPECT_EQ(rgbAt(*c, 17, 10), 0u);  // "ab" at x 16..23, glyph rows 8..12
  EXPECT_EQ(rgbAt(*c, 14, 10), kLightGrey);
}

TEST_F(StaticLook, BlackBackgroundAloneEndsGreyButStaysUnderAKeyedPicture) {
  control_.SetValueA(QVS_BLACK_BACKGRND);
  EXPECT_EQ(rgbAt(*render(), 30, 15), kLightGrey);
  // A picture that is all key colour but one pixel, drawn keyed.
  auto* picture = new CQV_DIB;
  drawkit::fill24(*picture, 40, 20, QVDIB_MAGENTA);
  picture->GetRow(0)[0] = 0, picture->GetRow(0)[1] = 255, picture->GetRow(0)[2] = 0;
  look_.BackgroundDIB.Set(QVDIBPtr(picture));
  control_.SetValueA(QVS_BLACK_BACKGRND | QVS_TRANSPARENT_BACKGRND);
  auto k = render();
  EXPECT_EQ(rgbAt(*k, 30, 15), 0u);
  EXPECT_EQ(rgbAt(*k, 0, 0), RGB(0, 255, 0));
  // User background: its colour, picture or not.
  control_.SetValueA(QVS_USER_BACKGRND | QVS_TRANSPARENT_BACKGRND);
  look_.BackgroundColor.Set({0, 0, 200, 255});
  EXPECT_EQ(rgbAt(*render(), 30, 15), RGB(0, 0, 200));
}

TEST_F(StaticLook, TruncateTextKeepsOneCharacterAndTheEllipsis) {
  SetWindowPos(control_.hwnd(), nullptr, 0, 0, 10, 20, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_EQ(control_.GetSize().cx, 10);
  CQVControlRC rc;
  rc.SetSize({10, 20});
  rc.BeginDraw(nullptr);
  const HFONT font = CreateFontIndirect(testFont().get());
  SelectObject(rc.GetDC(), font);
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"abcdefgh", "a..."}, {"abc", "abc"}, {"ab", "ab"}, {"", ""}};
  for (const Case& k : cases) {
    std::string text = k.in;
    look_.TruncateText(&rc, &control_, text, true);
    EXPECT_EQ(text, k.out) << k.in;
  }
  rc.EndDraw();
  DeleteObject(font);
}

TEST_F(StaticLook, MultiLineIdealSizeGrowsToTheLongestWordDespiteAMaximum) {
  control_.TextProperty.Set("aa bbbbbb cc");
  control_.SetValueA(QVS_MULTILINE);
  look_.MaximumTextExtent.Set({10, 0});
  HDC dc = GetDC(control_.hwnd());
  // The longest word is 24 pixels; at that width the text takes three lines.
  EXPECT_EQ(look_.GetIdealSize(dc, &control_), (CQVSize<int>{24, 24}));
  look_.TextOffset.Set({1, 2, 3, 4});
  EXPECT_EQ(look_.GetIdealSize(dc, &control_), (CQVSize<int>{28, 30}));
  control_.SetValueA(0);
  EXPECT_EQ(look_.GetIdealSize(dc, &control_), (CQVSize<int>{14, 14}));  // max width 10 + 4
  ReleaseDC(control_.hwnd(), dc);
  EXPECT_EQ(look_.GetIdealSize(nullptr, &control_), (CQVSize<int>{0, 0}));
}

TEST_F(StaticLook, LongTextsAreCutOnACharacterBoundary) {
  std::string text(2046, 'a');
  text += "\xC3\xA9";  // one two-byte character across the limit
  text += std::string(100, 'b');
  TextLog log;
  look_.AddListener(&log);
  control_.TextProperty.Set(text);
  render();
  ASSERT_EQ(log.texts.size(), 1u);
  EXPECT_EQ(log.texts[0], std::string(2046, 'a'));
  std::string exact(2047, 'c');
  QVCutUtf8(exact, 2047);
  EXPECT_EQ(exact.size(), 2047u);
  look_.RemoveListener(&log);
}

TEST_F(StaticLook, SlicedBackgroundsSkipAMiddleOfNegativeSize) {
  CQV_DIB source;
  // Columns: 0..9 red, 10 green, 11..19 blue; rows alike for type 2.
  source.Create(20, 20, 24, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      std::uint8_t* p = source.GetRow(y) + 3 * x;
      const int v = std::max(x, y);
      p[0] = v > 10 ? 255 : 0, p[1] = v == 10 ? 255 : 0, p[2] = v < 10 ? 255 : 0;
    }
  auto* options = new tagsRIRIDGenericOptions(QVLookGenericDefaults());
  options->borders = Rect{10, 10, 9, 9};
  look_.GenericOptions.Set(QVGenericOptionsPtr(options));
  const Rect all{0, 0, 20, 20};
  CQV_DIB target;
  ASSERT_TRUE(look_.GenerateBackground(&target, &source, all, &control_));  // 40 x 20
  EXPECT_EQ(target.GetWidth(), 40);
  EXPECT_EQ(target.GetPixelAt({5, 0}), RGB(255, 0, 0));
  EXPECT_EQ(target.GetPixelAt({20, 0}), RGB(0, 255, 0));  // the tiled middle
  EXPECT_EQ(target.GetPixelAt({35, 0}), RGB(0, 0, 255));

  // Narrower than the borders: no middle, both ends still drawn.
  SetWindowPos(control_.hwnd(), nullptr, 0, 0, 12, 6, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(look_.GenerateBackground(&target, &source, all, &control_));
  EXPECT_EQ(target.GetWidth(), 12);
  EXPECT_EQ(target.GetPixelAt({0, 0}), RGB(255, 0, 0));
  EXPECT_EQ(target.GetPixelAt({11, 0}), RGB(0, 0, 255));
  // Lower than the borders (type 2) likewise.
  options->type = 2;
  ASSERT_TRUE(look_.GenerateBackground(&target, &source, all, &control_));
  EXPECT_EQ(target.GetAbsHeight(), 6);
  EXPECT_EQ(target.GetWidth(), 20);

  // Refusals: unknown type, missing arguments.
  options->type = 3;
  EXPECT_FALSE(look_.GenerateBackground(&target, &source, all, &control_));
  EXPECT_FALSE(look_.GenerateBackground(nullptr, &source, all, &control_));
  EXPECT_FALSE(look_.GenerateBackground(&target, nullptr, all, &control_));
}

TEST_F(StaticLook, ReplacingTheBackgroundKeepsACallersPixels) {
  auto* first = new CQV_DIB;
  drawkit::fill24(*first, 4, 4, RGB(5, 6, 7));
  look_.BackgroundDIB.Set(QVDIBPtr(first));
  QVDIBPtr held = look_.BackgroundDIB.Get();
  look_.BackgroundDIB.Set(QVDIBPtr());
  ASSERT_NE(held->GetBits(), nullptr);
  EXPECT_EQ(held->GetPixelAt({1, 1}), RGB(5, 6, 7));
}

TEST_F(StaticLook, IconsAreOfferedToListenersFirst) {
  HICON icon = LoadIcon(nullptr, IDI_INFORMATION);
  ASSERT_NE(icon, nullptr) << "the skin generator draws the icons";
  EXPECT_EQ(icon->width(), 32);
  EXPECT_EQ(LoadIcon(nullptr, IDI_INFORMATION), icon);
  EXPECT_EQ(LoadIcon(nullptr, 4711), nullptr);
  SetWindowPos(control_.hwnd(), nullptr, 0, 0, 32, 32, SWP_NOMOVE | SWP_NOZORDER);
  look_.Icon.Set(icon);
  TextLog log;
  look_.AddListener(&log);
  log.takeIcon = true;
  const ColorRef centre = icon->pixel(16, 16) & 0xFFFFFF;
  auto taken = render();
  EXPECT_EQ(rgbAt(*taken, 16, 16), kLightGrey);
  log.takeIcon = false;
  auto drawn = render();
  EXPECT_EQ(rgbAt(*drawn, 16, 16), RGB(centre >> 16 & 0xFF, centre >> 8 & 0xFF, centre & 0xFF));
  look_.RemoveListener(&log);
}

// What a draw listener gets: the text alignment the cache had before the
// text, and on repaints of an up-to-date cache the same font.
struct AlignLog : CQV_StaticGUIBaseListener {
  bool OnStaticDraw(CQV_Sender*, HDC dc) override {
    const unsigned a = SetTextAlign(dc, TA_LEFT);
    SetTextAlign(dc, a);
    aligns.push_back(a);
    return false;
  }
  std::vector<unsigned> aligns;
};

TEST_F(StaticLook, DrawListenersMeetTheAlignmentBeforeTheTextAndOneFont) {
  AlignLog log;
  look_.AddListener(&log);
  control_.TextProperty.Set("ab");
  CQVControlRC rc;
  rc.SetSize(control_.GetSize());
  for (uint32_t flags : {QVS_TEXTALIGN_CENTER, QVS_TEXTALIGN_RIGHT, QVS_TEXTALIGN_LEFT}) {
    control_.SetValueA(flags);
    look_.SetTextFormat(0xFFFFFFFFu);  // no explicit format: TextOut by the alignment
    log.aligns.clear();
    look_.Invalidate(&control_);
    for (int i = 0; i < 2; ++i) {
      rc.BeginDraw(nullptr);
      look_.DrawNormal(&rc, &control_);
      rc.EndDraw();
    }
    ASSERT_EQ(log.aligns.size(), 2u);
    EXPECT_EQ(log.aligns[0], static_cast<unsigned>(TA_LEFT)) << flags;
    EXPECT_EQ(log.aligns[1], static_cast<unsigned>(TA_LEFT)) << flags;
  }
  const QVFontPtr font = look_.Font.Get();
  ASSERT_TRUE(font);
  const HFONT handle = font->handle;
  for (int i = 0; i < 3; ++i) {
    rc.BeginDraw(nullptr);
    look_.DrawNormal(&rc, &control_);
    rc.EndDraw();
  }
  EXPECT_EQ(look_.Font.Get()->handle, handle);
  look_.RemoveListener(&log);
}
