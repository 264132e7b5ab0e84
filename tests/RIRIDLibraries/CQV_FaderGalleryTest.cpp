// Every kind of fader on one dialog, drawn from the skin's pictures and
// saved as ririd_faders.png for review: horizontal and vertical with
// generated tracks and thumb strips, small bar, smart, proportional,
// indicator, spring and disabled faders.
#include <gtest/gtest.h>

#include <string>

#include "tests/RIRIDLibraries/FaderKit.h"

namespace {

using namespace plat;
using faderkit::FaderDialog;

std::string skin(const char* name) {
  return std::string(CORVADYNE_TEST_RESOURCE_DIR) + "/bitmaps/ririd.4.0/fader/" + name;
}

class FaderGallery : public FaderDialog {
 protected:
  bool load(CQV_DIB& d, const char* name) { return d.LoadFromFile(skin(name).c_str()); }
  static Rect whole(const CQV_DIB& d) { return {0, 0, d.GetWidth(), d.GetAbsHeight()}; }
  void create(CQV_Fader& f, const Rect& r, int id) {
    ASSERT_TRUE(f.Create(WS_CHILD | WS_VISIBLE, r, dialog_, id));
  }
};

}  // namespace

TEST_F(FaderGallery, EveryKindOfFaderDrawsFromTheSkin) {
  CQV_DIB trackH, trackV, track9, thumbsH, thumbsV, keyed, disabled, spring, gadget, marker,
      indicatorH, smart;
  ASSERT_TRUE(load(trackH, "track_h.bmp"));
  ASSERT_TRUE(load(trackV, "track_v.bmp"));
  ASSERT_TRUE(load(track9, "track_9.bmp"));
  ASSERT_TRUE(load(thumbsH, "thumbs_h.bmp"));
  ASSERT_TRUE(load(thumbsV, "thumbs_v.bmp"));
  ASSERT_TRUE(load(keyed, "thumb_keyed.bmp"));
  ASSERT_TRUE(load(disabled, "thumb_disabled.bmp"));
  ASSERT_TRUE(load(spring, "thumb_spring.bmp"));
  ASSERT_TRUE(load(gadget, "gadget_h.bmp"));
  ASSERT_TRUE(load(marker, "default_marker.bmp"));
  ASSERT_TRUE(load(indicatorH, "indicator_h.bmp"));
  ASSERT_TRUE(load(smart, "smart_h.bmp"));

  // Horizontal: generated track, a strip of three thumbs, a default marker.
  CQV_Fader horizontal;
  create(horizontal, {20, 20, 260, 40}, 101);
  ASSERT_TRUE(horizontal.InitWithImages(101, 100, 50, 70, dialog_, &trackH, &thumbsH,
                                        QVF_HORIZONTAL | QVF_GENERIC_GRAPHICS, 0, 0, 60, 20, 12, 20,
                                        0, true));
  const Rect markerPart = whole(marker);
  ASSERT_TRUE(horizontal.SetImage(1, &marker, &markerPart));

  // Vertical: a generated track that marks the default, thumbs stacked.
  CQV_Fader vertical;
  create(vertical, {420, 20, 440, 260}, 102);
  tagsRIRIDGenericOptions down;
  down.type = QVF_GENERIC_VDEFAULT;
  down.borders = {26, 10, 8, 10};
  vertical.SetGenericOptions(&down, 0);
  ASSERT_TRUE(vertical.InitWithImages(102, 100, 50, 20, dialog_, &trackV, &thumbsV,
                                      QVF_GENERIC_GRAPHICS, 0, 0, 20, 60, 20, 12, 0, true));

  // Small bar at its bottom end region and a smart fader's span.
  CQV_Fader small;
  create(small, {20, 60, 260, 80}, 103);
  small.Init(103, 100, 0, 30, dialog_, QVF_HORIZONTAL | QVF_SMALLCONTROL | QVF_HILITE_ZERO, 0,
             true);
  CQV_Fader smartFader;
  create(smartFader, {20, 90, 260, 106}, 104);
  tagsRIRIDGenericOptions nine;
  nine.type = QVF_GENERIC_GENERATE;
  nine.borders = {8, 4, 8, 4};
  nine.center = 1;
  smartFader.SetGenericOptions(&nine, 0);
  smartFader.Init(104, 100, 30, 80, dialog_,
                  QVF_HORIZONTAL | QVF_SMART_CONTROL | QVF_GENERIC_GRAPHICS, 0, true);
  const Rect nineWhole = whole(track9), smartPart{0, 0, 200, 16};
  ASSERT_TRUE(smartFader.SetImage(0, &track9, &nineWhole));
  ASSERT_TRUE(smartFader.SetImage(2, &smart, &smartPart));

  // Proportional thumb over a stretched track.
  CQV_Fader gadgetFader;
  create(gadgetFader, {20, 120, 260, 134}, 105);
  gadgetFader.Init(105, 100, 0, 40, dialog_, QVF_HORIZONTAL | QVF_GADGETFADER, 0, true);
  const Rect trackPart = whole(trackH), gadgetPart = whole(gadget);
  ASSERT_TRUE(gadgetFader.SetImage(0, &trackH, &trackPart));
  ASSERT_TRUE(gadgetFader.SetImage(2, &gadget, &gadgetPart));
  gadgetFader.SetThumbProportion(25);

  // Position indicator up to a keyed thumb.
  CQV_Fader indicator;
  create(indicator, {20, 150, 220, 170}, 106);
  indicator.Init(
      106, 100, 0, 60, dialog_,
      QVF_HORIZONTAL | QVF_GENERIC_GRAPHICS | QVF_POSITIONINDICATOR | QVF_TRANSPARENT_THUMB, 0,
      true);
  const Rect keyedPart = whole(keyed), indicatorPart = whole(indicatorH);
  ASSERT_TRUE(indicator.SetImage(0, &trackH, &trackPart));
  ASSERT_TRUE(indicator.SetImage(6, &indicatorH, &indicatorPart));
  ASSERT_TRUE(indicator.SetImage(2, &keyed, &keyedPart));

  // Spring-mode thumb in three pieces, and a fader with input switched off.
  CQV_Fader springFader;
  create(springFader, {20, 190, 260, 210}, 107);
  springFader.Init(107, 1000, 0, 0, dialog_, QVF_HORIZONTAL | QVF_TERN_FADER | QVF_GENERIC_GRAPHICS,
                   0, true);
  const Rect springPart = whole(spring), disabledPart = whole(disabled);
  ASSERT_TRUE(springFader.SetImage(0, &trackH, &trackPart));
  ASSERT_TRUE(springFader.SetImage(2, &spring, &springPart));
  springFader.SetPosEx(250, false, true);
  ASSERT_TRUE(springFader.GetSpringState());
  CQV_Fader off;
  create(off, {20, 230, 260, 250}, 108);
  off.Init(108, 100, 0, 50, dialog_, QVF_HORIZONTAL | QVF_GENERIC_GRAPHICS | QVF_TRANSPARENT_THUMB,
           0, true);
  ASSERT_TRUE(off.SetImage(0, &trackH, &trackPart));
  ASSERT_TRUE(off.SetImage(2, &keyed, &keyedPart));
  ASSERT_TRUE(off.SetImage(5, &disabled, &disabledPart));
  off.EnableInput(false, true);

  RedrawWindow(dialog_, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  pumpMessages();
  auto shot = composeWindow(dialog_);
  ASSERT_NE(shot, nullptr);
  auto at = [&](int x, int y) { return colorRefFromBgra(shot->surface().row32(y)[x]) & 0xFFFFFF; };
  // The indicator is lit left of the thumb and dark right of it.
  const ColorRef lit = at(20 + 40, 160), unlit = at(20 + 180, 160);
  EXPECT_GT(GetRValue(lit), GetRValue(unlit) + 40);
  // The keyed thumb leaves its corners to the track; the small bar's
  // border is the usual grey at 30.
  EXPECT_NE(at(20 + 105, 150), RGB(255, 0, 255));
  EXPECT_EQ(at(20, 60), RGB(50, 50, 50));
  EXPECT_EQ(at(20 + 30 - 1, 65), RGB(13, 13, 128));
  EXPECT_TRUE(saveWindowPng(dialog_, "ririd_faders.png"));
}
