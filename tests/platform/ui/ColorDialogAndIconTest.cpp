// The colour dialog behind its test hook, and icons drawn at their own size.
#include <gtest/gtest.h>

#include <QColorDialog>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Icon.h"
#include "platform/ui/wnd/ColorDialog.h"
#include "tests/platform/ui/GdiCanvas.h"

namespace plat {
namespace {

TEST(ColorDialog, StartsBlackUnlessToldAndAnswersTheChoice) {
  struct Case {
    DWORD flags;
    ColorRef start;
    QColor expectedStart;
    bool accept;
  } cases[] = {
      {CC_FULLOPEN | CC_ANYCOLOR, RGB(9, 9, 9), QColor(0, 0, 0), true},
      {CC_RGBINIT, RGB(10, 20, 30), QColor(10, 20, 30), true},
      {CC_FULLOPEN, RGB(1, 2, 3), QColor(0, 0, 0), false},
  };
  for (const Case& k : cases) {
    QColor seen;
    setColorDialogTestHook([&](QColorDialog& d) {
      seen = d.currentColor();
      d.setCurrentColor(QColor(200, 100, 50));
      if (k.accept)
        d.accept();
      else
        d.reject();
    });
    CHOOSECOLOR c;
    c.Flags = k.flags;
    c.rgbResult = k.start;
    EXPECT_EQ(ChooseColor(&c), k.accept);
    EXPECT_EQ(seen, k.expectedStart);
    EXPECT_EQ(c.rgbResult, k.accept ? RGB(200, 100, 50) : k.start);
  }
  setColorDialogTestHook([](QColorDialog&) {});  // left open: cancelled
  CHOOSECOLOR c;
  EXPECT_FALSE(ChooseColor(&c));
  EXPECT_FALSE(ChooseColor(nullptr));
  setColorDialogTestHook(nullptr);
}

TEST(Icons, DrawIconUsesTheIconsOwnSize) {
  DecodedPicture p;
  p.width = 2;
  p.height = 2;
  p.bitsPerPixel = 32;
  p.stride = 8;
  // Bottom-up rows: bottom row blue and transparent, top row red and green.
  p.bits = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 255, 0, 255, 0, 255};
  auto icon = Icon::fromPicture(p);
  ASSERT_NE(icon, nullptr);
  gditest::Canvas canvas(4, 4, 0xFF808080u);
  ASSERT_TRUE(DrawIcon(&canvas.dc, 1, 1, icon.get()));
  EXPECT_EQ(canvas.dc.getPixel(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(canvas.dc.getPixel(2, 1), RGB(0, 255, 0));
  EXPECT_EQ(canvas.dc.getPixel(1, 2), RGB(0, 0, 255));
  EXPECT_EQ(canvas.dc.getPixel(2, 2), RGB(128, 128, 128));  // transparent
  EXPECT_EQ(canvas.dc.getPixel(3, 3), RGB(128, 128, 128));  // not stretched
  EXPECT_FALSE(DrawIcon(&canvas.dc, 0, 0, nullptr));
  EXPECT_EQ(iconResourceName(4711), std::string());
}

}  // namespace
}  // namespace plat
