// The stereo enhancer (type 171) and the karaoke effect (type 172): per
// channel gain and phase inversion, channel copy and swap, and a width that
// mixes each channel with the other in either sense, from mono (enhance 0)
// over unchanged (100) to the side signal (200). Output peaks go to two
// meter parameters; the processed block goes to display buffer 0, from
// which the effect rack draws the goniometer (GoniometerPoints).
//
// The derived values (gains, width, copy mode) change only in
// ParametersChanged (main thread); processing (audio thread) reads them
// without the lock, so a change during a block may mix old and new values
// in that block. Processing never blocks and never allocates.
#pragma once

#include <atomic>
#include <cstdint>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/EffectDisplayBuffer.h"
#include "platform/base/Sync.h"

// Receives the goniometer's pixels; the rack implements it over its window.
// The goniometer draws into the effects' common drawing target.
using GoniometerPixelSink = EffectDrawTarget;

class CEnhancer : public CAudioEffect {
 public:
  enum Id {
    kEnhance = 0,
    kLeftVol = 1,
    kRightVol = 2,
    kLeftInvert = 3,
    kRightInvert = 4,
    kCopy = 5,
    kMeterLeft = 7,
    kMeterRight = 8
  };
  static constexpr uint32_t kDisplayColour = 0x000A0AFF;  // red 255, green 10, blue 10
  static constexpr int kGoniometerPairs = 512;

  explicit CEnhancer(const EffectCreateInfo* format = nullptr);

  int GetType(int = 0) override { return 171; }
  // 1 when the ranges of ids 1, 2, 0 and 5 could all be read.
  int ParametersChanged(int id) override;
  bool IsActive() override;
  // False only with enhance 100 and every other setting at 0.
  bool HasAudibleEffect() override;
  // Audio thread: -2 (block unchanged) unless the stream has two channels.
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers* channels) override;
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

  // Knob 0 is "enhance"; knob 1 a master level over both channel levels
  // that keeps their balance. No id list.
  int* SetMacroValue(int knob, float value) override;
  float GetMacroValue(int knob) override;

  // The graphic context's open operation: display buffer 0, flags 1, 2048
  // bytes; 0.
  int OpenGraphicContext();
  // The drawing operation: the 512 sample pairs (16-bit, left and right) as
  // points in the rectangle (left, top, right, bottom) in the display
  // colour. -3 when a pointer is missing; otherwise -2 after drawing.
  int DrawGraphicContext(GoniometerPixelSink* sink, const int16_t* rect, const int16_t* pairs,
                         uint32_t colour);
  // The graphic-context interface's two display operations.
  int OpenGraphics() override { return OpenGraphicContext(); }
  int DrawGraphics(EffectDrawTarget* target, const int16_t* rect, const int16_t* pairs,
                   uint32_t colour) override {
    return DrawGraphicContext(target, rect, pairs, colour);
  }
  CEffectDisplayBuffer& GetDisplayBuffer() { return display_; }

  float GetWidth() const { return width_.load(); }
  float GetLeftGain() const { return leftGain_.load(); }
  float GetRightGain() const { return rightGain_.load(); }
  int GetCopyMode() const { return copyMode_.load(); }

 protected:
  ~CEnhancer() override = default;

 private:
  bool MasterRange(float* lo, float* hi);
  plat::CriticalSection lock_;
  std::atomic<float> width_{0.0f};
  std::atomic<float> leftGain_{1.0f};
  std::atomic<float> rightGain_{1.0f};
  std::atomic<int> copyMode_{0};
  CEffectDisplayBuffer display_;
};

// The same effect for removing what both channels share: "enhance" 0 to
// 200 starting at 200 (the side signal), channel levels -50 to 6 dB.
class CKaraoke : public CEnhancer {
 public:
  explicit CKaraoke(const EffectCreateInfo* format = nullptr);
  int GetType(int = 0) override { return 172; }
};
