#include "DSP/TimeCodeGenerator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "DSP/RangeCommandFrame.h"
#include "DSP/RangeCommandHooks.h"
#include "DSP/SignalGenerator.h"
#include "core/Progress.h"
#include "core/SampleCursor.h"

TimeCodeSettings& timeCodeSettings() {
  static TimeCodeSettings settings;
  return settings;
}

int TimeCodeRateType(int code) {
  switch (code) {
    case 24:
      return 0;
    case 28:
      return 4;
    case 29:
      return 5;
    case 30:
      return 2;
    case 31:
      return 3;
    default:
      return 1;
  }
}

LtcEncoder::LtcEncoder(int rateType, int sampleRate, int frames, int seconds, int minutes,
                       int hours, int8_t high, int8_t low)
    : rateType_(rateType),
      sampleRate_(sampleRate),
      startFrames_(frames),
      startSeconds_(seconds),
      startMinutes_(minutes),
      startHours_(hours),
      high_(high),
      low_(low),
      level_(high) {
  Reset();
}

void LtcEncoder::Reset() {
  halfBitRate_ = rateType_ == 0 ? 3840 : rateType_ == 1 ? 4000 : 4800;
  // 29.97 frames per second run exactly 1000/1001 as fast as 30: the
  // half-bit clock compares in integers, sample rate x 1001 against half
  // bits x 1000, so that no rounding drifts over a long run.
  const bool ntsc = rateType_ == 4 || rateType_ == 5;
  rateNumerator_ = static_cast<int64_t>(sampleRate_) * (ntsc ? 1001 : 1);
  rateDenominator_ = ntsc ? 1000 : 1;
  frames_ = startFrames_;
  seconds_ = startSeconds_;
  minutes_ = startMinutes_;
  hours_ = startHours_;
  BuildFrame();
  level_ = high_;
  halfBits_ = 0;
  samples_ = 0;
}

void LtcEncoder::BuildFrame() {
  uint8_t* f = frame_;
  f[0] = static_cast<uint8_t>(frames_ % 10);
  f[1] = static_cast<uint8_t>((frames_ / 10) & 0x3);
  // The drop-frame flag (frame bit 10), so that readers count drop frames.
  if (rateType_ == 3 || rateType_ == 5) f[1] |= 0x4;
  f[2] = static_cast<uint8_t>(seconds_ % 10);
  f[3] = static_cast<uint8_t>((seconds_ / 10) & 0x7);
  f[4] = static_cast<uint8_t>(minutes_ % 10);
  f[5] = static_cast<uint8_t>((minutes_ / 10) & 0x7);
  f[6] = static_cast<uint8_t>(hours_ % 10);
  f[7] = static_cast<uint8_t>((hours_ / 10) & 0x3);
  f[8] = 0xFC;
  f[9] = 0xBF;
  uint8_t x = 0;
  for (int i = 0; i < 10; ++i) x ^= f[i];
  x ^= x >> 4;
  x ^= x >> 2;
  x ^= x >> 1;
  if (x & 1) f[3] |= 0x8;
}

void LtcEncoder::AdvanceTimeCode() {
  const int perSecond = rateType_ == 0 ? 24 : rateType_ == 1 ? 25 : 30;
  if (++frames_ >= perSecond) {
    frames_ = 0;
    if (++seconds_ >= 60) {
      seconds_ = 0;
      if (++minutes_ >= 60) {
        minutes_ = 0;
        if (++hours_ > 23) hours_ = 0;
      }
      if ((rateType_ == 3 || rateType_ == 5) && minutes_ % 10 != 0) frames_ = 2;
    }
  }
}

void LtcEncoder::advanceHalfBit() {
  ++halfBits_;
  const int64_t inFrame = halfBits_ % 160;
  if ((halfBits_ & 1) == 0) {
    level_ = level_ == high_ ? low_ : high_;
    if (inFrame == 0) {
      AdvanceTimeCode();
      BuildFrame();
    }
  } else {
    const int64_t bit = inFrame / 2;
    if ((frame_[bit / 8] >> (bit % 8)) & 1) level_ = level_ == high_ ? low_ : high_;
  }
}

void LtcEncoder::Generate(int8_t* out, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    if ((halfBits_ + 1) * rateNumerator_ < halfBitRate_ * samples_ * rateDenominator_)
      advanceHalfBit();
    ++samples_;
    out[i] = level_;
  }
}

void WriteFloatBlockToSample(ProjektInfo* project, const float* block, int64_t count, int channels,
                             int64_t position, float gain) {
  if (!project || !block || count <= 0 || channels <= 0) return;
  for (int t = 0; t < ProjectChannelCount(project); ++t) {
    SampleInfo* s = ProjectChannel(project, t);
    if (!s) continue;
    const int il = Interleave(s);
    const int64_t first = position * il;
    if (first >= s->si_Size) continue;
    const int64_t n = std::min(count, (s->si_Size - first) / il);
    VPointer* c = CreateSamplePointer(s, first, kVpRead | kVpWrite, __FILE__, __LINE__, 1);
    if (!c) continue;
    for (int64_t i = 0; i < n; ++i) {
      const float* frame = block + i * channels;
      if (il == 2) {
        PutNextSample16(c, frame[0] * gain);
        PutNextSample16(c, frame[channels > 1 ? 1 : 0] * gain);
      } else {
        PutNextSample16(c, frame[t % channels] * gain);
      }
    }
    FreeVPointer(c, __FILE__, __LINE__);
  }
}

bool GenerateTimeCode(ProjektInfo* project, int64_t length, int rateCode, int sampleRate,
                      int frames, int seconds, int minutes, int hours) {
  if (!project || sampleRate <= 0) return false;
  auto encoder = std::make_unique<LtcEncoder>(TimeCodeRateType(rateCode), sampleRate, frames,
                                              seconds, minutes, hours);
  std::vector<int8_t> levels;
  std::vector<float> block;
  try {
    levels.resize(static_cast<size_t>(sampleRate));
    block.resize(static_cast<size_t>(sampleRate));
  } catch (const std::bad_alloc&) {
    return false;
  }
  KeepGoingFlag() = 1;
  const int64_t seconds1 = (length + sampleRate - 1) / sampleRate;
  StartProgress(0, seconds1, kTextGenerating, 1, 1, 0);
  int64_t position = 0, second = 0;
  bool first = true;
  while (position < length && KeepGoingFlag()) {
    const int64_t n = std::min<int64_t>(sampleRate, length - position);
    if (first) encoder->Reset();
    first = false;
    encoder->Generate(levels.data(), n);
    for (int64_t i = 0; i < n; ++i) block[i] = levels[i] * 256.0f;
    WriteFloatBlockToSample(project, block.data(), n, 1, position, 1.0f);
    position += n;
    if (UpdateProgress(++second, 0, 0)) KeepGoingFlag() = 0;
  }
  EndProgress();
  const bool aborted = !KeepGoingFlag();
  KeepGoingFlag() = 1;
  return !aborted;
}

ProjektInfo* RunTimeCodeGenerator(ProjektInfo* documentProject) {
  ProjektInfo* vip = GeneratorTargetVip(documentProject);
  TimeCodeSettings& s = timeCodeSettings();
  if (!s.initialised) {
    s = TimeCodeSettings{};
    s.initialised = true;
  }
  if (vip && vip->pi_SampleRate > 0) s.sampleRate = vip->pi_SampleRate;
  auto dialog = rangeCommandHooks().timeCodeDialog;
  if (!dialog || !dialog(&s)) return nullptr;
  ProjektInfo* project = CreateGeneratorProject("SMPTEGENERATOR", s.kind, s.channels, s.bits,
                                                s.sampleRate, s.length, nullptr);
  if (!project) return nullptr;
  const bool done = GenerateTimeCode(project, s.length, s.rateCode, project->pi_SampleRate,
                                     s.frames, s.seconds, s.minutes, s.hours);
  return FinishGeneratorProject(project, vip, !done);
}
