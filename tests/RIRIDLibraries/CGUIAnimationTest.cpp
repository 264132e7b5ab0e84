// The universal button's pixel animations: the pulse over time, the fade
// mix, the effect kinds on a generated button picture, the sparkle pictures
// of the skin, and hover driving of a real button on a manual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CGUIAnimation.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"
#include "platform/base/Time.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Dib.h"
#include "platform/ui/wnd/Dialog.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

using namespace plat;

namespace {

class Clocked : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.set(10000);
    setMessageClock(&clock_);
    seedRand15(1);
  }
  void TearDown() override {
    SetUniButtonHoverAnimationsForTesting(false);
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
  }
  ManualClock clock_;
};

// A 64 x 28 button face: a slate gradient with an amber lamp and a light rim.
void buttonPicture(CQV_DIB& d, bool pressed = false) {
  const int w = 64, h = 28;
  d.Create(w, h, 24, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = d.GetRow(y) + 3 * x;
      const int shade = pressed ? 30 + y : 90 - 2 * y;
      int r = shade, g = shade + 6, b = shade + 16;
      const int dx = x - 16, dy = y - 14;
      if (dx * dx + dy * dy < 49) r = 240, g = pressed ? 214 : 160, b = pressed ? 140 : 48;
      if (y == 0 || x == 0) r = g = b = 140;
      if (y == h - 1 || x == w - 1) r = g = b = 20;
      if (x > 30 && x < 56 && y > 11 && y < 16) r = g = b = 226;  // a caption bar
      p[0] = static_cast<uint8_t>(b);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(r);
    }
}

size_t bytesOf(const CQV_DIB& d) {
  return static_cast<size_t>(plat::dibStride(d.GetBitCount(), d.GetWidth())) * d.GetAbsHeight();
}

std::vector<uint8_t> pixels(const CQV_DIB& d) {
  return std::vector<uint8_t>(d.GetBits(), d.GetBits() + bytesOf(d));
}

// An animation with its own buffers over a copy of a picture.
struct Rig {
  Rig(int kind, const CQV_DIB& face, int p1 = 0, int p2 = 0, const CQV_DIB* target = nullptr)
      : animation(CreateGUIAnimation(kind)) {
    const Rect all{0, 0, face.GetWidth(), face.GetAbsHeight()};
    picture.LoadFromDIB(&face, &all);
    effect.assign(bytesOf(picture), 0);
    saved.assign(bytesOf(picture), 0);
    if (target)
      std::memcpy(effect.data(), target->GetBits(), std::min(effect.size(), bytesOf(*target)));
    animation->Start(picture.GetBits(), effect.data(), saved.data(), picture.GetWidth(),
                     picture.GetAbsHeight(), 500, p1, p2, 24);
  }
  std::unique_ptr<CGUIAnimation> animation;
  CQV_DIB picture;
  std::vector<uint8_t> effect, saved;
};

}  // namespace

TEST_F(Clocked, TheLevelFadesInThenPulsesDownToTheLowLevelAndBack) {
  CQV_DIB face;
  buttonPicture(face);
  Rig rig(1, face);
  EXPECT_EQ(rig.animation->GetPeriod(), 500);
  EXPECT_EQ(rig.animation->GetLowLevel(), 180);
  // A period below 10 ms would divide by nothing: it becomes 500.
  CFCAnimation quick;
  quick.Start(rig.picture.GetBits(), rig.effect.data(), rig.saved.data(), 64, 28, 3, 0, 0, 24);
  EXPECT_EQ(quick.GetPeriod(), 500);
  quick.Start(rig.picture.GetBits(), rig.effect.data(), rig.saved.data(), 64, 28, 40, 0, 0, 24);
  EXPECT_EQ(quick.GetPeriod(), 40);
  struct Row {
    int at, level;
  } rows[] = {{0, 0}, {250, 127}, {500, 255}, {750, 218}, {1000, 180}, {1250, 217}, {1500, 255}};
  for (const Row& r : rows) {
    clock_.set(10000 + r.at);
    EXPECT_EQ(rig.animation->Level(), r.level) << r.at;
  }
  // Stopped at level 200 it fades to 0 in 200 x 500 / 255 ms.
  Rig stopping(1, face);
  clock_.advance(393);
  EXPECT_EQ(stopping.animation->Level(), 200);
  stopping.animation->Stop();
  clock_.advance(391);
  EXPECT_EQ(stopping.animation->Level(), 1);
  EXPECT_FALSE(stopping.animation->Advance());
  clock_.advance(2);
  EXPECT_EQ(stopping.animation->Level(), 0);
  EXPECT_TRUE(stopping.animation->Advance());
  EXPECT_FALSE(stopping.animation->IsStopping());
  // A start while stopping only marks a restart, and the finish restarts it.
  Rig again(1, face);
  again.animation->Stop();
  again.animation->Start(again.picture.GetBits(), again.effect.data(), again.saved.data(), 64, 28,
                         500, 0, 0, 24);
  EXPECT_TRUE(again.animation->IsRestartPending());
  EXPECT_FALSE(again.animation->Advance());  // level 0: finished, but restarted
  EXPECT_FALSE(again.animation->IsRestartPending());
  clock_.advance(250);
  EXPECT_EQ(again.animation->Level(), 127);
}

TEST_F(Clocked, TheFadeMixWeighsEffectAndSavedImage) {
  // Colour rotation: (b0, b1, b2) = (30, 10, 20) becomes (20, 30, 10).
  CQV_DIB one;
  drawkit::fill24(one, 1, 1, RGB(20, 10, 30));
  Rig rig(1, one);
  ASSERT_EQ((std::vector<uint8_t>(rig.effect.begin(), rig.effect.begin() + 3)),
            (std::vector<uint8_t>{20, 30, 10}));
  struct Row {
    int at, level;
    std::vector<uint8_t> want;
  } rows[] = {
      // (effect x level >> 8) + (saved x (255 - level) >> 8), byte by byte.
      {0, 0, {29, 9, 19}},
      {251, 128, {10 + 14, 15 + 4, 5 + 9}},
      {500, 255, {19, 29, 9}},
  };
  for (const Row& r : rows) {
    clock_.set(10000 + r.at);
    rig.animation->Advance();
    EXPECT_EQ(rig.animation->GetMix().level, r.level);
    EXPECT_EQ((std::vector<uint8_t>(rig.picture.GetBits(), rig.picture.GetBits() + 3)), r.want)
        << r.level;
  }
  EXPECT_TRUE(rig.animation->IsFullyOn());
  // Weights of 256 or more saturate.
  CGuiFadeMix mix;
  mix.fixedWeight = true;
  mix.level = 255;
  mix.weight = 255;
  uint8_t d[4] = {255, 100, 0, 7}, s[4] = {255, 100, 0, 9};
  mix.Apply(d, s, 1, 1, 24);
  EXPECT_EQ((std::vector<uint8_t>(d, d + 4)), (std::vector<uint8_t>{255, 199, 0, 15}));
}

TEST_F(Clocked, EffectKindsPrepareTheirImages) {
  // Contour: one bright pixel grows to its 3 x 3 neighbourhood.
  CQV_DIB dot;
  std::vector<std::vector<ColorRef>> rows(5, std::vector<ColorRef>(5, RGB(0, 0, 0)));
  rows[2][2] = RGB(200, 100, 50);
  drawkit::make24(dot, rows);
  Rig contour(6, dot);
  EXPECT_EQ(contour.animation->GetLowLevel(), 0);
  int lit = 0;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const uint8_t* p = contour.effect.data() + plat::dibStride(24, 5) * y + 3 * x;
      const bool near = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1;
      EXPECT_EQ(p[2], near ? 200 : 0) << x << "," << y;
      lit += near;
    }
  EXPECT_EQ(lit, 9);
  // The saved image is the picture as it was; the picture itself untouched
  // until the first frame.
  EXPECT_EQ(contour.saved, pixels(dot));
  EXPECT_EQ(pixels(contour.picture), pixels(dot));

  // Hue turns wrap within 0..179.
  struct Hue {
    int hue, shift, want;
  } hues[] = {{5, -15, 170}, {170, 15, 5}, {0, -30, 150}, {90, 0, 90}, {179, 1, 0}};
  for (const Hue& h : hues) EXPECT_EQ(CHlsAnimation::RotateHue(h.hue, h.shift), h.want) << h.hue;
  // The default hue shift of -30 / 2 turns pure red (hue 0) to 165: a red
  // leaning to blue. The picture shows no HLS scratch before its frames.
  CQV_DIB red;
  drawkit::fill24(red, 3, 2, RGB(220, 0, 0));
  Rig hue(7, red);
  const uint8_t* e = hue.effect.data();
  EXPECT_GT(e[2], 150);
  EXPECT_GT(e[0], e[1] + 20);
  EXPECT_EQ(pixels(hue.picture), pixels(red));
  // Lightness + 100 (kind 10's default) brightens.
  Rig light(10, red);
  EXPECT_GT(light.effect[1], 80);

  // Blit mode 2 finishes at once; mode 0 is fully on after one period.
  CQV_DIB face, pressed;
  buttonPicture(face);
  buttonPicture(pressed, true);
  Rig odd(11, face, 2, 0, &pressed);
  EXPECT_TRUE(odd.animation->Advance());
  Rig blit(11, face, 0, 0, &pressed);
  clock_.advance(520);
  blit.animation->Advance();
  EXPECT_TRUE(blit.animation->IsFullyOn());
  // The fisheye keeps its corners and holds full level after one period.
  Rig lens(2, face);
  EXPECT_EQ(lens.effect[0], lens.saved[0]);
  EXPECT_NE(lens.effect, lens.saved);
  clock_.advance(2000);
  lens.animation->Advance();
  EXPECT_TRUE(lens.animation->IsFullyOn());
}

TEST(EffectMaps, TheFisheyeMapCoversEveryPixelInsideThePicture) {
  CQV_IplFisheyeMaps maps;
  EXPECT_FALSE(maps.Prepare(0, 10, 2));
  ASSERT_TRUE(maps.Prepare(47, 23, 2));  // the grid ends on neither edge
  const float* xs = maps.GetXMap();
  const float* ys = maps.GetYMap();
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 47; ++x) {
      const float u = xs[y * 47 + x], v = ys[y * 47 + x];
      ASSERT_TRUE(u >= 0 && u <= 46 && v >= 0 && v <= 22) << x << "," << y << ": " << u << "," << v;
    }
  EXPECT_NEAR(xs[0], 0.0f, 1e-3f);  // the corners stay
  EXPECT_NEAR(ys[0], 0.0f, 1e-3f);
  // Near the middle the lens magnifies: sources lie closer to the centre.
  EXPECT_GT(xs[11 * 47 + 13], 13.0f);
  EXPECT_LT(xs[11 * 47 + 33], 33.0f);
  // Between grid points the map is the bilinear mix of its neighbours.
  EXPECT_NEAR(xs[10 * 47 + 5], (xs[10 * 47 + 0] + xs[10 * 47 + 10]) / 2, 1e-3f);
}

TEST_F(Clocked, SparklesComeFromTheSkinAndATooLargeOneEndsAtOnce) {
  ASSERT_EQ(CSparkleAnimation::PictureUsers(), 0);
  {
    CSparkleAnimation probe(1);
    EXPECT_EQ(CSparkleAnimation::PictureUsers(), 1);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(CSparkleAnimation::HasPicture(i)) << i;
    // Picture 3 (24 x 24) does not fit a 40 x 20 face.
    CQV_DIB small;
    drawkit::fill24(small, 40, 20, RGB(40, 60, 80));
    Rig big(5, small);
    EXPECT_EQ(CSparkleAnimation::PictureUsers(), 2);
    EXPECT_TRUE(big.animation->Advance());
    EXPECT_EQ(pixels(big.picture), pixels(small));
  }
  EXPECT_EQ(CSparkleAnimation::PictureUsers(), 0);
  EXPECT_FALSE(CSparkleAnimation::HasPicture(1));  // deleted with the last
  // Without the pictures: nothing to blend, the animation just ends.
  const std::filesystem::path empty = std::filesystem::temp_directory_path() / "ririd_no_skin";
  std::filesystem::create_directories(empty);
  ::setenv("CORVADYNE_RESOURCES", empty.c_str(), 1);
  {
    CQV_DIB face;
    buttonPicture(face);
    Rig none(3, face);
    EXPECT_FALSE(CSparkleAnimation::HasPicture(1));
    EXPECT_TRUE(none.animation->Advance());
  }
  ::unsetenv("CORVADYNE_RESOURCES");
}

TEST(SparkleBlender, CopiesOrAddsWithSaturationInsideBothPictures) {
  // A 4 x 2 destination (stride 12), a 2 x 2 sparkle (stride 8).
  std::vector<uint8_t> dst(24, 200);
  const uint8_t sparkle[16] = {10, 20, 30, 40, 50, 60, 0, 0, 70, 80, 90, 100, 110, 120, 0, 0};
  CGuiSparkleBlender b;
  b.Blend(dst.data(), 4, 2, sparkle, 2, 2, 3, 0, 5, 2, 255, 0, 0, 0);  // one column left
  EXPECT_EQ((std::vector<uint8_t>(dst.begin() + 9, dst.begin() + 12)),
            (std::vector<uint8_t>{10, 20, 30}));
  EXPECT_EQ((std::vector<uint8_t>(dst.begin() + 21, dst.begin() + 24)),
            (std::vector<uint8_t>{70, 80, 90}));
  EXPECT_EQ(dst[0], 200);
  // Adding: 10 x 100 + 200 x 100 = 21000 >> 8 = 82; 200 x 200 + 200 x 255
  // wraps 16 bits and becomes 255.
  std::vector<uint8_t> add(24, 200);
  b.Blend(add.data(), 4, 2, sparkle, 2, 2, -1, 0, 1, 1, 100, 100, 0, 0);
  EXPECT_EQ(add[0], static_cast<uint8_t>((40 * 100 + 200 * 100) >> 8));
  std::vector<uint8_t> hot(24, 200);
  const uint8_t bright[16] = {200, 200, 200, 200, 200, 200, 0, 0,
                              200, 200, 200, 200, 200, 200, 0, 0};
  b.Blend(hot.data(), 4, 2, bright, 2, 2, 0, 0, 2, 2, 200, 255, 0, 0);
  EXPECT_EQ(hot[0], 255);
  EXPECT_EQ(hot[6], 200);  // outside the rectangle
}

TEST_F(Clocked, AStripOfEveryKindOnAButtonFace) {
  CQV_DIB face, pressed;
  buttonPicture(face);
  buttonPicture(pressed, true);
  const int frames[] = {0, 150, 300, 400, 500};
  const int w = 64, h = 28, gap = 4;
  drawkit::Canvas strip(5 * (w + gap) + gap, 11 * (h + gap) + gap, drawkit::px(RGB(24, 26, 30)));
  for (int kind = 1; kind <= 11; ++kind) {
    clock_.set(10000);
    Rig rig(kind, face, 0, 0, &pressed);
    const std::vector<uint8_t> before = pixels(rig.picture);
    for (int f = 0; f < 5; ++f) {
      clock_.set(10000 + frames[f]);
      rig.animation->Advance();
      rig.picture.Draw(&strip.dc, gap + f * (w + gap), gap + (kind - 1) * (h + gap));
    }
    // At full level every kind shows something other than the face.
    EXPECT_NE(pixels(rig.picture), before) << "kind " << kind;
  }
  EXPECT_TRUE(saveSurfacePng(strip.bitmap->surface(), "ririd_button_animations.png"));
}

// The button's frame rule: a frame every 25 ms; once fully on, the
// animation is told to stop. However the frames fall against the start, the
// pulse stops on the first frame at or after one period, for every kind.
TEST_F(Clocked, AHoverPulseStopsAtItsPeakWhateverThePhaseOfTheFrames) {
  CQV_DIB face, pressed;
  buttonPicture(face);
  buttonPicture(pressed, true);
  struct Kind {
    int kind, p1, p2;
  } kinds[] = {{1, 0, 0}, {2, 0, 0}, {6, 0, 0},  {7, 0, 0},  {8, 0, 0},
               {9, 0, 0}, {10, 0, 0}, {11, 0, 0}, {11, 1, 120}};
  for (const Kind& k : kinds)
    for (int phase = 0; phase < 25; phase += 3) {
      clock_.set(10000);
      Rig rig(k.kind, face, k.p1, k.p2, &pressed);
      int stoppedAt = -1;
      for (int t = phase; t <= 3000 && stoppedAt < 0; t += 25) {
        clock_.set(10000 + t);
        ASSERT_FALSE(rig.animation->Advance()) << k.kind << " at " << t;
        if (rig.animation->IsFullyOn()) {
          rig.animation->Stop();
          stoppedAt = t;
        }
      }
      EXPECT_GE(stoppedAt, 500) << "kind " << k.kind << " phase " << phase;
      EXPECT_LT(stoppedAt, 525) << "kind " << k.kind << " phase " << phase;
      EXPECT_FALSE(rig.animation->IsFullyOn());  // while it fades out
    }
}

// The hover animation of a real button.

namespace {

class AnimatedButtons : public Clocked {
 protected:
  void SetUp() override {
    Clocked::SetUp();
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE;
    t.rect = {0, 0, 200, 80};
    dialog_ = CreateDialogIndirect(t, nullptr, &dlg_);
    ASSERT_NE(dialog_, nullptr);
    buttonPicture(face_);
    buttonPicture(pressed_, true);
  }
  CQV_UniButton* make(int kind, int period = 500) {
    auto b = std::make_unique<CQV_UniButton>();
    tagSQVCFGUniButton rec;
    InitButtonTemplateRecord(&rec);
    rec.options = QVB_OPT_INIT | QVB_OPT_CREATE;
    rec.style = WS_CHILD | WS_VISIBLE;
    rec.position = Rect{10, 10, 74, 38};
    rec.standardDib = &face_;
    rec.pressedDib = &pressed_;
    rec.placement = Rect{0, 0, face_.GetWidth(), face_.GetAbsHeight()};
    if (!b->Setup(dialog_, 230, &rec)) return nullptr;
    b->SetAnimation(kind, period, 0, 0, false);
    button_ = std::move(b);
    return button_.get();
  }
  void pointAt(CQV_UniButton* b, int x, int y) {
    Point p{x, y};
    ClientToScreen(b->hwnd(), &p);
    SetCursorPos(p.x, p.y);
    SendMessage(b->hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  }
  // What the button window shows at (x, y) once pending paints are done.
  ColorRef onScreen(CQV_UniButton* b, int x, int y) {
    pumpMessages();
    auto shot = composeWindow(b->hwnd());
    return colorRefFromBgra(shot->surface().row32(y)[x]) & 0xFFFFFF;
  }
  std::vector<uint8_t> shownPixels(CQV_UniButton* b) {
    return pixels(*b->GetLook()->GetCurrentDIB());
  }
  void TearDown() override {
    button_.reset();
    Clocked::TearDown();
  }
  DialogBehavior dlg_;
  HWND dialog_ = nullptr;
  CQV_DIB face_, pressed_;
  std::unique_ptr<CQV_UniButton> button_;
};

}  // namespace

TEST_F(AnimatedButtons, SetAnimationStoresItsValuesAndMakesTheObject) {
  CQV_UniButton* b = make(7, 5);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetAnimationPeriod(), 500);
  EXPECT_NE(b->GetFlags(false) & QVB_ANIMATION_CTRL, 0u);
  EXPECT_NE(dynamic_cast<CHueSatAnimation*>(b->GetAnimation()), nullptr);
  // Another kind gets an object of its own class.
  b->SetAnimation(2, 500, 0, 0, false);
  EXPECT_NE(dynamic_cast<CFisheyeAnimation*>(b->GetAnimation()), nullptr);
  b->SetAnimation(0, 300, 0, 0, false);
  EXPECT_EQ(b->GetAnimationPeriod(), 300);
  EXPECT_EQ(b->GetFlags(false) & QVB_ANIMATION_CTRL, 0u);
}

TEST_F(AnimatedButtons, WithTheSwitchOffHoveringStepsNothing) {
  CQV_UniButton* b = make(1);
  ASSERT_TRUE(b);
  const std::vector<uint8_t> before = shownPixels(b);
  pointAt(b, 20, 10);
  runMessagesFor(500);
  EXPECT_FALSE(b->IsAnimationRunning());
  EXPECT_EQ(b->GetAnimation()->GetFrameCount(), 0u);
  EXPECT_EQ(shownPixels(b), before);
  b->StartAnimation(true);  // refused as well
  EXPECT_FALSE(b->IsAnimationRunning());
}

TEST_F(AnimatedButtons, HoveringRunsFramesAndStoppingRestoresThePicture) {
  SetUniButtonHoverAnimationsForTesting(true);
  CQV_UniButton* b = make(1);
  ASSERT_TRUE(b);
  const std::vector<uint8_t> before = shownPixels(b);
  pointAt(b, 20, 10);
  runMessagesFor(39);
  EXPECT_FALSE(b->IsAnimationRunning());
  runMessagesFor(1);  // the hover delay
  ASSERT_TRUE(b->IsAnimationRunning());
  CGUIAnimation* a = b->GetAnimation();
  EXPECT_EQ(a->GetFrameCount(), 0u);
  runMessagesFor(25);
  EXPECT_EQ(a->GetFrameCount(), 1u);
  const ColorRef lamp = onScreen(b, 16, 14);
  runMessagesFor(100);
  EXPECT_EQ(a->GetFrameCount(), 5u);
  EXPECT_NE(shownPixels(b), before);
  EXPECT_NE(onScreen(b, 16, 14), lamp);  // the frames reach the window
  b->StopAnimation(true, true);
  EXPECT_EQ(shownPixels(b), before);
  EXPECT_EQ(onScreen(b, 16, 14), RGB(240, 160, 48));
  EXPECT_FALSE(b->IsAnimationRunning());
  runMessagesFor(100);
  EXPECT_EQ(a->GetFrameCount(), 5u);
}

TEST_F(AnimatedButtons, APulseEndsByItselfAndLeavingFadesItOut) {
  SetUniButtonHoverAnimationsForTesting(true);
  CQV_UniButton* b = make(9);
  ASSERT_TRUE(b);
  const std::vector<uint8_t> before = shownPixels(b);
  pointAt(b, 20, 10);
  runMessagesFor(40 + 250);
  ASSERT_TRUE(b->IsAnimationRunning());
  SetCursorPos(900, 900);  // the leave check sees the pointer outside
  runMessagesFor(40);
  EXPECT_TRUE(b->GetAnimation()->IsStopping());
  runMessagesFor(600);
  EXPECT_FALSE(b->IsAnimationRunning());
  EXPECT_EQ(shownPixels(b), before);
  // A press stops a running animation at once, pixels back.
  pointAt(b, 20, 10);
  runMessagesFor(40 + 100);
  ASSERT_TRUE(b->IsAnimationRunning());
  SendMessage(b->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
  EXPECT_FALSE(b->IsAnimationRunning());
  EXPECT_EQ(shownPixels(b), before);
  SendMessage(b->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
}

TEST_F(AnimatedButtons, ASparkleLargerThanTheButtonEndsOnTheFirstFrame) {
  SetUniButtonHoverAnimationsForTesting(true);
  face_.Create(20, 10, 24, 0);
  pressed_.Create(20, 10, 24, 0);
  CQV_UniButton* b = make(5);
  ASSERT_TRUE(b);
  b->StartAnimation(true);
  ASSERT_TRUE(b->IsAnimationRunning());
  runMessagesFor(25);
  EXPECT_FALSE(b->IsAnimationRunning());
  EXPECT_EQ(b->GetAnimation()->GetFrameCount(), 1u);
}

TEST_F(AnimatedButtons, OnHoverTheHoverStartRunsItAndTheHoverEndRunsItAgain) {
  SetUniButtonHoverAnimationsForTesting(true);
  CQV_UniButton* b = make(6);
  ASSERT_TRUE(b);
  CQV_DIB over;
  buttonPicture(over, true);
  ASSERT_TRUE(b->SetMouseOverPicture(&over, Rect{0, 0, 64, 28}));
  b->SetAnimation(6, 200, 0, 0, true);
  EXPECT_TRUE(b->GetAnimationOnHover());
  ASSERT_TRUE(b->SetAnimationPictures(QVB_DIB_STANDARD, QVB_DIB_PRESSED));
  pointAt(b, 20, 10);
  EXPECT_TRUE(b->IsAnimationRunning());  // no delay on hover start
  runMessagesFor(500);
  EXPECT_FALSE(b->IsAnimationRunning());  // one pulse: in, then out
  SetCursorPos(900, 900);
  runMessagesFor(40);  // the hover check ends the hover
  EXPECT_EQ(b->GetState() & QVB_STATE_HOVER, 0u);
  EXPECT_TRUE(b->IsAnimationRunning());
  runMessagesFor(500);
  EXPECT_FALSE(b->IsAnimationRunning());
}

// A stop that the button makes during a fade-out leaves no fade-out behind:
// the next start takes the new picture and buffers, and the old picture is
// not painted again.
TEST_F(AnimatedButtons, AStartAfterAStopDuringAFadeOutAnimatesTheNewPicture) {
  SetUniButtonHoverAnimationsForTesting(true);
  CQV_UniButton* b = make(1);
  ASSERT_TRUE(b);
  const std::vector<uint8_t> before = shownPixels(b);
  b->StartAnimation(true);
  runMessagesFor(250);
  b->GetAnimation()->Stop();  // as when the pointer leaves
  runMessagesFor(25);
  ASSERT_TRUE(b->GetAnimation()->IsStopping());
  b->StartAnimation(false);
  EXPECT_FALSE(b->IsAnimationRunning());
  EXPECT_FALSE(b->GetAnimation()->IsStopping());
  EXPECT_EQ(shownPixels(b), before);
  // A larger picture than the standard one: the buffers grow.
  QVDIBPtr large(new CQV_DIB), target(new CQV_DIB);
  large->Create(96, 40, 24, 0);
  target->Create(96, 40, 24, 0);
  for (size_t i = 0; i < bytesOf(*large); ++i) large->GetBits()[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> largeBefore = pixels(*large);
  b->StartAnimation(true, large, target);
  ASSERT_TRUE(b->IsAnimationRunning());
  runMessagesFor(200);
  EXPECT_EQ(shownPixels(b), before);      // the old picture is left alone
  EXPECT_NE(pixels(*large), largeBefore);  // the new one pulses
  b->StopAnimation(true, true);
  EXPECT_EQ(pixels(*large), largeBefore);
}
