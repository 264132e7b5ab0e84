// The library's status bar: owner-drawn parts as sunken frames in its six
// colours with their texts, the background erase and the colour lookup;
// driven through the real bar's parts.
#include "RIRIDLibraries/ririd/Source/CQV_StatusBarCtrl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace plat;

class StatusBarWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    dialog_ = CreateWindowEx(0, "#32770", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, 0);
    ASSERT_TRUE(bar_.Create(WS_CHILD | WS_VISIBLE, {0, 0, 0, 0}, dialog_, 30));
    LogFont lf;
    lf.lfHeight = -8;
    std::strcpy(lf.lfFaceName, kTestFontFace);
    font_ = CreateFontIndirect(&lf);
    SendMessage(bar_.hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
    int edges[] = {120, 200, -1};
    SendMessage(bar_.hwnd(), SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
    for (WPARAM i = 0; i < 3; ++i) SendMessage(bar_.hwnd(), SB_SETTEXT, i | SBT_OWNERDRAW, 0);
  }
  void TearDown() override {
    resetWindowSystemForTesting();
    DeleteObject(font_);
    setMessageClock(nullptr);
  }
  Rect part(int i) {
    Rect r;
    SendMessage(bar_.hwnd(), SB_GETRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  ColorRef at(Bitmap& shot, int x, int y) {
    return colorRefFromBgra(shot.surface().row32(y)[x]) & 0xFFFFFF;
  }
  ManualClock clock_;
  HWND dialog_ = nullptr;
  CQV_StatusBarCtrl bar_;
  HFONT font_ = nullptr;
};

TEST_F(StatusBarWrapper, PartsAreSunkenFramesInTheSixColoursFromTheOutsideIn) {
  bar_.m_dwFlags = QVSTB_FLG_OWNERDRAW;
  bar_.m_Texts = {"Recording", "", "00:01:02"};
  // Six colours that differ, so that each pixel names its colour.
  const ColorRef colours[6] = {RGB(1, 2, 3),   RGB(250, 0, 0), RGB(0, 90, 0),
                               RGB(0, 0, 200), RGB(80, 80, 0), RGB(0, 70, 70)};
  std::copy(std::begin(colours), std::end(colours), bar_.m_Colors);
  InvalidateRect(bar_.hwnd(), nullptr, true);
  pumpMessages();
  auto shot = composeWindow(bar_.hwnd());
  ASSERT_TRUE(shot);
  for (int i = 0; i < 3; ++i) {
    Rect p = part(i);
    // Each fill covers the one before but a one-pixel edge: the outer edge
    // stays at the right and bottom, the shadow at the left and top, the
    // highlight at the right and bottom one in, the face inside.
    EXPECT_EQ(at(*shot, p.right - 1, p.bottom - 1), colours[5]) << i;
    EXPECT_EQ(at(*shot, p.right - 1, p.top), colours[5]) << i;
    EXPECT_EQ(at(*shot, p.left, p.top), colours[4]) << i;
    EXPECT_EQ(at(*shot, p.left, p.bottom - 2), colours[4]) << i;
    EXPECT_EQ(at(*shot, p.right - 2, p.bottom - 2), colours[3]) << i;
    EXPECT_EQ(at(*shot, p.left + 1, p.top + 1), colours[2]) << i;
    // Text in colour 1 from the left margin on, only in parts with a text.
    int text = 0, firstX = p.right;
    for (int y = p.top; y < p.bottom; ++y)
      for (int x = p.left; x < p.right; ++x)
        if (at(*shot, x, y) == colours[1]) {
          ++text;
          firstX = std::min(firstX, x);
        }
    if (i == 1) {
      EXPECT_EQ(text, 0);
    } else {
      EXPECT_GT(text, 20) << i;
      EXPECT_EQ(firstX, p.left + 4) << i;
    }
  }
  // Between the parts: the background colour of the erase.
  EXPECT_EQ(at(*shot, 121, 10), colours[0]);
}

TEST_F(StatusBarWrapper, WithoutTheFlagTheOwnerDrawsAndColoursOutsideTheSixAreMinusOne) {
  EXPECT_EQ(bar_.GetColor(0), 0x808080u);
  EXPECT_EQ(bar_.GetColor(5), 0u);
  EXPECT_EQ(bar_.GetColor(6), static_cast<ColorRef>(-1));
  EXPECT_EQ(bar_.GetColor(-1), static_cast<ColorRef>(-1));
  // Flag off: the parts' WM_DRAWITEM is not taken, so nothing draws there.
  bar_.m_Texts = {"Recording"};
  InvalidateRect(bar_.hwnd(), nullptr, true);
  pumpMessages();
  auto shot = composeWindow(bar_.hwnd());
  Rect p = part(0);
  EXPECT_EQ(at(*shot, p.left, p.top), 0x808080u);
  EXPECT_EQ(at(*shot, p.left + 10, (p.top + p.bottom) / 2), 0x808080u);
  // A bad draw request draws nothing.
  bar_.m_dwFlags = QVSTB_FLG_OWNERDRAW;
  bar_.DrawItem(nullptr);
  DRAWITEMSTRUCT dis;
  dis.itemID = 9;
  bar_.DrawItem(&dis);
}

}  // namespace
