// The universal button's pixel animations. While the pointer rests on a
// button, its current picture pulses between itself and an effect image: a
// colour rotation, a fisheye lens, sparkles, a contour glow, hue, lightness
// and saturation shifts, a turning star, or a crossfade to another picture.
//
// An animation works on the raw pixels of the picture being animated (the
// displayed image) with two buffers of the same size the button owns: the
// effect image, which Prepare fills from the saved image, and the saved
// image, a copy of the picture at Start. Each frame mixes effect and saved
// image into the displayed one at the current level (Level, a pulse over
// time on the window layer's message clock).
//
// User-interface thread only, except the sparkle pictures' use count, which
// its own mutex guards.
#pragma once

#include <cstdint>
#include <memory>

#include "RIRIDLibraries/ririd/Source/CGuiFadeMix.h"
#include "RIRIDLibraries/ririd/Source/CGuiSternPrimitive.h"
#include "RIRIDLibraries/ririd/Source/CQV_IplEffectMaps.h"
#include "platform/ui/gdi/PictureTransforms.h"

class CQV_DIB;

// An image header over 8-bit pixels the caller owns: bottom-left origin,
// rows aligned to 4 bytes, channels = bits per pixel / 8.
struct QVIplImage {
  uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int channels = 0;
  int widthStep = 0;

  void Set(uint8_t* pixels, int w, int h, int bitsPerPixel);
  size_t Bytes() const { return static_cast<size_t>(widthStep) * (height > 0 ? height : 0); }
  plat::ImageView View() const { return {data, width, height, channels, widthStep}; }
  bool Valid() const { return data != nullptr && width > 0 && height > 0 && channels > 0; }
};

// Adds a sparkle picture onto a picture of 3-byte pixels.
struct CGuiSparkleBlender {
  uint8_t first = 255;
  uint8_t second = 0;
  // The sparkle's part (left, top, right, bottom) at (sourceX, sourceY) of
  // the sparkle goes to that rectangle of the destination, clipped to both.
  void Blend(uint8_t* destination, int width, int height, const uint8_t* sparkle, int sparkleWidth,
             int sparkleHeight, int left, int top, int right, int bottom, uint8_t firstWeight,
             uint8_t secondWeight, int sourceX, int sourceY);
};

class CGUIAnimation {
 public:
  CGUIAnimation();
  virtual ~CGUIAnimation();
  CGUIAnimation(const CGUIAnimation&) = delete;
  CGUIAnimation& operator=(const CGUIAnimation&) = delete;

  // Fades out from the level it has now.
  virtual void Stop();
  // The fade-in has reached its peak: the last frame's level is 255 or one
  // period has passed since the start; never while stopping.
  virtual bool IsFullyOn();
  // One frame at level; true when the animation has finished.
  virtual bool Step(int level, uint32_t elapsed);
  virtual void Prepare();
  virtual int Level();
  virtual void SetParams(int p1, int p2);

  // While stopping only marks a restart. The buffers must hold the picture:
  // rows of (width x bits + 31) / 32 x 4 bytes, height rows. A period below
  // 10 becomes 500.
  void Start(uint8_t* pixels, uint8_t* effect, uint8_t* saved, int width, int height, int period,
             int p1, int p2, int bitsPerPixel);
  // One frame on the frame timer; true when finished.
  bool Advance();
  // Clears stopping and a pending restart (the button's reset).
  void ClearStop();

  bool IsStopping() const { return stopping_; }
  bool IsRestartPending() const { return restartPending_; }
  int GetPeriod() const { return period_; }
  int GetLowLevel() const { return lowLevel_; }
  unsigned GetFrameCount() const { return frames_; }
  const CGuiFadeMix& GetMix() const { return mix_; }

  static constexpr int kDefaultPeriod = 500;

 protected:
  static uint32_t Now();
  uint32_t SinceStart() const { return Now() - startTime_; }
  // displayed := effect image, then mixed with the saved image at level.
  void MixFrame(int level);

  CGuiFadeMix mix_;
  QVIplImage displayed_, effect_, saved_;
  int width_ = 0, height_ = 0, bitsPerPixel_ = 24;
  unsigned frames_ = 0;
  uint32_t startTime_ = 0;
  int period_ = kDefaultPeriod;
  bool stopping_ = false;
  int levelAtStop_ = 0;
  int lowLevel_ = 180;
  bool restartPending_ = false;
};

// 1: the colour bytes of every pixel rotate.
class CFCAnimation : public CGUIAnimation {
 public:
  void Prepare() override;
};

// 2: a lens over the middle; fully on after one period.
class CFisheyeAnimation : public CGUIAnimation {
 public:
  void Prepare() override;
  bool Step(int level, uint32_t elapsed) override;

 private:
  CQV_IplFisheyeMaps maps_;
};

// 3, 4, 5: one of the three shared sparkle pictures at random places.
class CSparkleAnimation : public CGUIAnimation {
 public:
  explicit CSparkleAnimation(int picture);  // 1..3
  ~CSparkleAnimation() override;
  void Prepare() override;
  bool Step(int level, uint32_t elapsed) override;

  // Whether the picture could be loaded (until the last sparkle goes).
  static bool HasPicture(int picture);
  // The shared pictures' users (tests).
  static int PictureUsers();

 private:
  const CQV_DIB* picture() const;
  bool placeSparkle();

  int picture_;
  CGuiSparkleBlender blender_;
  bool fits_ = false;
  int x_ = 0, y_ = 0;
  uint32_t lastMove_ = 0;
};

// 6: a glow along the contours (3 x 3 dilation).
class CContourAnimation : public CGUIAnimation {
 public:
  CContourAnimation() { lowLevel_ = 0; }
  void Prepare() override;
};

// Shared by the three HLS edits: saved image to HLS in the displayed
// image's buffer, Edit changes the channels, back to RGB into the effect.
class CHlsAnimation : public CGUIAnimation {
 public:
  void Prepare() override;
  void SetParams(int p1, int p2) override;

  // hue (0..179) turned by shift, wrapping within 0..179.
  static int RotateHue(int hue, int shift);

 protected:
  CHlsAnimation(int default1, int default2) : default1_(default1), default2_(default2) {}
  virtual void Edit(uint8_t* hls) const = 0;
  int p1_ = 0, p2_ = 0;

 private:
  int default1_, default2_;
};

// 7: hue turned by p1 / 2, saturation + p2.
class CHueSatAnimation : public CHlsAnimation {
 public:
  CHueSatAnimation() : CHlsAnimation(-30, -20) {}

 protected:
  void Edit(uint8_t* hls) const override;
};

// 8: a turning six-pointed star at random places.
class CStarAnimation : public CGUIAnimation {
 public:
  CStarAnimation() { lowLevel_ = 64; }
  void Prepare() override;
  bool Step(int level, uint32_t elapsed) override;

  float GetAngle() const { return angle_; }

 private:
  void place();

  CGuiSternPrimitive star_;
  int x_ = 0, y_ = 0, size_ = 15;
  float angle_ = 0;
  uint32_t lastMove_ = 0;
};

// 9: lightness + p1, saturation + p2.
class CLightSatAnimation : public CHlsAnimation {
 public:
  CLightSatAnimation() : CHlsAnimation(-20, 30) {}

 protected:
  void Edit(uint8_t* hls) const override;
};

// 10: hue turned by p2 / 2, lightness + p1.
class CLightHueAnimation : public CHlsAnimation {
 public:
  CLightHueAnimation() : CHlsAnimation(100, -30) {}

 protected:
  void Edit(uint8_t* hls) const override;
};

// 11: a crossfade to the picture the button puts into the effect buffer.
// Mode p1: 0 fully on after one period, 1 pulses down to p2, any other
// finishes at once.
class CBlitAnimation : public CGUIAnimation {
 public:
  void SetParams(int p1, int p2) override;
  bool Step(int level, uint32_t elapsed) override;

 private:
  int mode_ = 0;
};

// The animation of a kind (0 and unknown kinds: the fisheye).
std::unique_ptr<CGUIAnimation> CreateGUIAnimation(int kind);
