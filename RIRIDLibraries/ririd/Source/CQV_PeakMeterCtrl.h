// The library's level meter: one to fourteen parallel bars, each lit along
// its length in proportion to a level, drawn from a background picture and a
// lit picture, with a peak marker coloured by the peak's position, timed
// recoil, a centre-zero mode, three scales (linear, dB, two knees), an
// afterglow mode and an analogue needle.
//
// Dialogs place meters through the control factory or construct one and
// call Init; whoever holds the levels calls SetLevel per channel. SetLevel
// invalidates only the strip between the old and the new lit length, and
// painting works in a kept back buffer of which only the paint rectangle is
// copied to the window.
//
// User-interface thread only: the dialogs that feed meters call SetLevel from
// their own timer, command and paint handlers. Nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/CQV_SimpleControl.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGPeakMeter.h"

constexpr uint32_t QVP_FLG_NONE = 0, QVP_HORIZONTAL = 0x1, QVP_TIMED_RECOIL = 0x2,
                   QVP_LOGARITHMIC = 0x4, QVP_REVERSE = 0x8, QVP_VOLTMETER = 0x10,
                   QVP_CORPEAK = 0x20, QVP_NEGATIVE = 0x40, QVP_DRAWPEAKMAX = 0x80,
                   QVP_BITMAP_SIZE = 0x100, QVP_DRAWSEPARATION = 0x200, QVP_REDUCTION = 0x400,
                   QVP_ANALOGFADING = 0x800, QVP_USE_ALPHABLENDING = 0x1000,
                   QVP_GENERIC_GRAPHICS = 0x2000, QVP_NO_PROGRESS_FRAME = 0x4000;
constexpr int16_t QVP_GENERIC_DEFAULT = 0x1;

// The recoil timer: 80 ms for bars, 50 ms for the needle.
constexpr unsigned QVP_RECOIL_TIMER = 71478;
constexpr int kMaxPeakMeterBars = 14;

class CQV_PeakMeterCtrl : public CQV_SimpleControl {
 public:
  struct Channel {
    float level = 0.0f;
    float peak = 0.0f;
    int lit = 0;                        // lit length, pixels
    int offset = 0;                     // across the meter
    int thickness = 0;                  // across the meter
    plat::ColorRef color = 0xFFFFFFFF;  // -1: the lit picture
  };

  CQV_PeakMeterCtrl();
  ~CQV_PeakMeterCtrl() override;

  bool Setup(plat::HWND parent, unsigned id, const tagSQVCFGPeakMeter* record);
  // The needle rectangle holds (ignored, y3, x3, y4) of the needle's geometry.
  bool Init(unsigned id, float range, CQV_DIB* background, CQV_DIB* lit, uint32_t flags,
            plat::Rect source, plat::Rect needle);
  float SetLevel(float level, bool resetPeak, int channel, bool redraw);
  float GetPeak(int channel) const;
  void SetBars(int count, int thickness, int gap, int startOffset, plat::ColorRef separation);
  int GetBarOffset(int channel) const;
  plat::ColorRef SetSeparationColor(plat::ColorRef color);
  void SetPeakColor(plat::ColorRef color, int16_t thickness, int16_t inset);
  void SetPeakColors(const tagsQVPeakColor* pairs, int count);
  plat::Rect SetPeakInsets(int left, int top, int right, int bottom);
  void SetScaleKnees(int margin, int highPosition, int lowPosition, int highDb, int lowDb);
  void SetGenericRect(int type, const plat::Rect* borders);
  void SetGenericOptions(const tagsRIRIDGenericOptions* options);
  bool SetPicture(int index, CQV_DIB* picture, const plat::Rect* source);
  // Pixels along the bar for a level (after the negative and centre shifts).
  int LevelToLength(float a) const;

  // Queries for the owner and the tests.
  int GetChannelCount() const { return count_; }
  const Channel& GetChannel(int i) const { return channels_[i]; }
  int GetLength() const { return length_; }
  uint32_t GetFlags() const { return flags_; }
  bool HasNeedle() const { return needleValid_; }
  int GetNeedlePosition() const { return needlePos_; }
  // The needle's table index for channel 0's level, limited to 0..255.
  int NeedleIndex() const;
  // The peak marker colour for a peak p pixels along the bar.
  plat::ColorRef PeakColorFor(int p) const;

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 private:
  struct PeakColor {
    plat::ColorRef color;
    int threshold;
  };

  void computeNeedleTables(const plat::Rect& source, const plat::Rect& needle);
  void onTimer();
  void onSize();
  void paint();
  void drawBars(plat::HDC dc);
  void drawNeedle(plat::HDC dc);
  // The rectangle of start-based lengths [s0, s1) across [c0, c1).
  plat::Rect stripRect(int s0, int s1, int c0, int c1) const;
  void invalidateStrip(int channel, int s0, int s1);
  void fromPicture(plat::HDC dc, int index, const plat::Rect& r) const;
  void deleteBackBuffer();
  // The picture as a bitmap of the screen's format, made once per picture,
  // so painting copies pixels instead of converting them per strip.
  plat::HDC pictureDC(int index, plat::HDC reference) const;
  void deletePictureDCs() const;

  // The option bits the drawing asks about, all from the flags of Init.
  bool voltmeter() const { return (flags_ & QVP_VOLTMETER) != 0; }
  bool reverse() const { return (flags_ & QVP_REVERSE) != 0; }
  bool horizontal() const { return (flags_ & QVP_HORIZONTAL) != 0; }
  bool timedRecoil() const { return (flags_ & QVP_TIMED_RECOIL) != 0; }
  bool reduction() const { return (flags_ & QVP_REDUCTION) != 0; }

  uint32_t flags_ = 0;
  float range_ = 1.0f;
  int length_ = 1;
  int margin_ = 0;
  int highKneePos_ = 0, lowKneePos_ = 0;
  int highKneeDb_ = -10, lowKneeDb_ = -70;
  float minDb_ = -50.0f, maxDb_ = 0.0f;
  Channel channels_[kMaxPeakMeterBars];
  int16_t count_ = 1;
  int gap_ = 0;
  int startOffset_ = 0;
  unsigned recoilTimer_ = 0xFFFFFFFFu;
  tagsRIRIDGenericOptions generic_;
  plat::Rect meter_{};
  plat::Rect source_[2]{};
  std::unique_ptr<CQV_DIB> pictures_[2];
  plat::ColorRef separation_ = 0xFFFFFFFF;
  std::vector<PeakColor> peakColors_{{0x0000FF, 0}};
  int16_t markerThickness_ = 5;
  plat::Rect markerInsets_{1, 1, 1, 1};
  uint8_t fadingAlpha_ = 27;
  CQVDCLayer back_;  // the meter's back buffer, at the meter's size
  bool backPainted_ = false;
  uint8_t blendAlpha_ = 140;
  float logRange_ = 0.0f;
  int16_t outerX_[256] = {}, outerY_[256] = {}, innerX_[256] = {}, innerY_[256] = {};
  mutable CQVDCLayer pictureLayers_[2];  // the pictures, made on first use
  bool needleValid_ = false;
  int needlePos_ = 0;
};
