// The SMPTE time-code generator: a longitudinal time code (LTC) signal, a
// bi-phase-mark square wave of 80-bit frames carrying hours, minutes,
// seconds and frames from a start time at 24, 25, 29.97 or 30 frames per
// second, with or without drop-frame counting, recorded into a new wave
// project (document command 33636). Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

constexpr int kCmdTimeCodeGenerator = 33636;

// Process-wide settings of the dialog (kept within a program run).
struct TimeCodeSettings {
  bool initialised = false;
  int rateCode = 25;  // 24, 25, 28 (29.97), 29 (29.97 drop), 30, 31 (30 drop)
  int hours = 0, minutes = 0, seconds = 0, frames = 0;
  int sampleRate = 44100;
  int64_t length = 600LL * 44100;
  int channels = 1;
  int kind = 2;
  int bits = 16;
};
TimeCodeSettings& timeCodeSettings();

// 0 = 24, 1 = 25, 2 = 30, 3 = 30 drop, 4 = 29.97, 5 = 29.97 drop.
int TimeCodeRateType(int rateCode);

class LtcEncoder {
 public:
  LtcEncoder(int rateType, int sampleRate, int frames, int seconds, int minutes, int hours,
             int8_t highLevel = static_cast<int8_t>(192), int8_t lowLevel = 64);
  // The start state: frame of the start time, the high level, counters 0.
  void Reset();
  // count output samples (signed levels).
  void Generate(int8_t* out, int64_t count);
  // The frame being sent (10 bytes, least significant bit first).
  const uint8_t* frame() const { return frame_; }
  int hours() const { return hours_; }
  int minutes() const { return minutes_; }
  int seconds() const { return seconds_; }
  int frames() const { return frames_; }
  // The next frame's time (for the encoder and its tests).
  void AdvanceTimeCode();
  void BuildFrame();

 private:
  void advanceHalfBit();

  int rateType_, sampleRate_;
  int startFrames_, startSeconds_, startMinutes_, startHours_;
  int frames_ = 0, seconds_ = 0, minutes_ = 0, hours_ = 0;
  int8_t high_, low_, level_;
  uint8_t frame_[10] = {};
  int64_t halfBits_ = 0;
  int64_t samples_ = 0;
  int64_t halfBitRate_ = 4000;
  // The sample rate per half-bit clock as numerator / denominator.
  int64_t rateNumerator_ = 44100;
  int64_t rateDenominator_ = 1;
};

// Writes count frames of an interleaved block (values in the 16-bit scale,
// channels per frame) into every track of the project from position, each
// value times gain: a mono track takes the block channel of its index, a
// stereo track two of them (a mono block twice). Values are clipped to the
// track's range.
void WriteFloatBlockToSample(ProjektInfo* project, const float* block, int64_t count, int channels,
                             int64_t position, float gain);

// Writes length samples of LTC into the project. False when the user
// aborted or the block could not be allocated.
bool GenerateTimeCode(ProjektInfo* project, int64_t length, int rateCode, int sampleRate,
                      int frames, int seconds, int minutes, int hours);

// Command 33636; the generated project or null.
ProjektInfo* RunTimeCodeGenerator(ProjektInfo* documentProject);
