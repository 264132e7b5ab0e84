// The built-in button class draws a group box as a frame whose top edge runs
// through the caption at its top left, not as a push button with its text in
// the middle (where the controls it groups would cover it).
#include <gtest/gtest.h>

#include "platform/ui/gdi/DeviceContext.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

class WndGroupBox : public WndMessage {};

bool black(const Surface& s, int x, int y) { return (s.row32(y)[x] & 0xFFFFFF) == 0; }

int blackInRow(const Surface& s, int y, int from, int to) {
  int n = 0;
  for (int x = from; x < to; ++x) n += black(s, x, y);
  return n;
}

TEST_F(WndGroupBox, TheCaptionSitsInTheTopEdgeAndTheMiddleStaysEmpty) {
  HWND top = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, nullptr, 0);
  HWND captioned = CreateWindowEx(0, "Button", "Bands", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0,
                                  160, 100, top, 1);
  HWND bare =
      CreateWindowEx(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, 160, 100, top, 2);
  ASSERT_TRUE(captioned && bare);
  UpdateWindow(captioned);
  UpdateWindow(bare);
  const Surface withText = windowSurface(captioned);
  const Surface without = windowSurface(bare);
  // The left edge starts below the top: at half the caption's height.
  int edgeTop = -1;
  for (int y = 0; y < 40 && edgeTop < 0; ++y)
    if (black(without, 0, y)) edgeTop = y;
  ASSERT_GT(edgeTop, 2);
  EXPECT_TRUE(black(without, 0, 99));
  EXPECT_TRUE(black(without, 159, 50));
  // Without a caption the top edge is whole; with one it breaks where the
  // caption stands, and the caption's glyphs are drawn at the left.
  EXPECT_EQ(blackInRow(without, edgeTop, 0, 160), 160);
  EXPECT_LT(blackInRow(withText, edgeTop, 0, 160), 160);
  int glyphs = 0;
  for (int y = 0; y < 2 * edgeTop + 2; ++y) glyphs += blackInRow(withText, y, 6, 60);
  EXPECT_GT(glyphs, 10);
  // Nothing is drawn in the middle of the box.
  EXPECT_EQ(blackInRow(withText, 50, 20, 140), 0);
}

}  // namespace
}  // namespace plat
