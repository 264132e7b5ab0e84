#include "DSP/LagrangeResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

#include "core/Memory.h"

namespace {

// The five weight tables, nodes -2 ... 2.
struct LagrangeTable {
  float w[5][kLagrangeSteps];
};

const LagrangeTable& Table() {
  static LagrangeTable table;
  static std::once_flag built;
  std::call_once(built, [] {
    for (int i = 0; i < kLagrangeSteps; ++i) {
      const double t = i * 0.00025;
      table.w[0][i] = static_cast<float>(t * (t + 1) * (t - 1) * (t - 2) / 24.0);
      table.w[1][i] = static_cast<float>(-t * (t + 2) * (t - 1) * (t - 2) / 6.0);
      table.w[2][i] = static_cast<float>((t + 2) * (t + 1) * (t - 1) * (t - 2) / 4.0);
      table.w[3][i] = static_cast<float>(-t * (t + 2) * (t + 1) * (t - 2) / 6.0);
      table.w[4][i] = static_cast<float>(t * (t + 2) * (t + 1) * (t - 1) / 24.0);
    }
  });
  return table;
}

// b0 b1 b2 a0 a1 a2 per section.
constexpr float kFactor3Sections[2][6] = {
    {0.00534168724f, 0.00970013533f, 0.00534168724f, 1.0f, -1.29223847f, 0.45737648f},
    {1.0f, 1.12973559f, 1.0f, 1.0f, -1.36149144f, 0.752277792f},
};
constexpr float kFactor20Sections[8][6] = {
    {0.00010948479f, -0.000149831336f, 0.00010948479f, 1.0f, -1.89424336f, 0.898215652f},
    {1.0f, -1.90061963f, 1.0f, 1.0f, -1.91643012f, 0.926608026f},
    {1.0f, -1.94887865f, 1.0f, 1.0f, -1.94363081f, 0.960599601f},
    {1.0f, -1.95983851f, 1.0f, 1.0f, -1.96724415f, 0.988044977f},
    {4.35342283e-11f, 8.88166346e-11f, 4.5303053e-11f, 1.0f, -1.90520573f, 0.908308566f},
    {1.0f, 2.01608992f, 1.01655781f, 1.0f, -1.91291618f, 0.921834707f},
    {1.0f, 1.98314881f, 0.983607709f, 1.0f, -1.92988777f, 0.947195232f},
    {1.0f, 1.96060479f, 0.961057544f, 1.0f, -1.9576236f, 0.98116225f},
};

float* AllocFloats(int count, int memType) {
  return static_cast<float*>(
      MyGlobalAllocMemPtr(static_cast<unsigned>(count) * sizeof(float), memType));
}
void FreeFloats(float*& p, int count, int memType) {
  if (p) MyGlobalFreeMemPtr(p, static_cast<unsigned>(count) * sizeof(float), memType);
  p = nullptr;
}

// One input value into the oversampled stream: F new filtered values.
void Feed(Oversampler* o, float x) {
  const int F = o->factor;
  std::memmove(o->filtered, o->filtered + F, 4 * sizeof(float));
  std::memset(o->stuffed, 0, static_cast<size_t>(F) * sizeof(float));
  o->stuffed[0] = static_cast<float>(F) * x;
  if (o->filter.kind == 0 || IirProcess(&o->filter, o->stuffed, o->filtered + 4, F) != 0)
    std::memcpy(o->filtered + 4, o->stuffed, static_cast<size_t>(F) * sizeof(float));
  o->produced += F;
}

// The output at oversampled position p (the five values numbered p - 4 ...
// p) with the weights of table index idx.
float Interpolate(const Oversampler* o, int64_t p, int idx) {
  const LagrangeTable& t = Table();
  // Buffer index of value number p - 2: the newest value (number produced)
  // sits at F + 3.
  int mid = static_cast<int>(p - o->produced) + o->factor + 1;
  mid = std::clamp(mid, 2, o->factor + 1);
  const float* v = o->filtered + mid - 2;
  return v[0] * t.w[0][idx] + v[1] * t.w[1][idx] + v[2] * t.w[2][idx] + v[3] * t.w[3][idx] +
         v[4] * t.w[4][idx];
}

void ApplyRatioChange(Oversampler* o, float ratio, int inputLeft) {
  if (ratio == o->ratio) return;
  o->base += static_cast<double>(o->outputs) * o->step;
  o->outputs = 0;
  const float target = ratio * static_cast<float>(o->factor);
  const int steps = inputLeft - 1;
  if (o->ratio != 0.0f && steps > 0) {
    // From the step reached (a ramp may still run) toward the new one.
    o->increment = (target - o->step) / static_cast<float>(steps);
    o->target = target;
    o->ramping = o->increment != 0.0f;
  } else {
    // The first block, or a single input value left: the new step at once.
    o->step = target;
    o->ramping = 0;
  }
  o->ratio = ratio;
}

// The common loop of the mono and the stereo variant; count is 1 or 2.
int Resample(Oversampler* const* os, const float* const* inputs, float* const* outputs, int count,
             int inputCount, int maxOutput, float ratio) {
  Oversampler* lead = os[0];
  int consumed = 0;
  int written = 0;
  auto fill = [&](int64_t p) {
    while (lead->produced < p) {
      if (consumed >= inputCount) return false;
      for (int c = 0; c < count; ++c) Feed(os[c], inputs[c][consumed]);
      ++consumed;
    }
    return true;
  };
  auto emit = [&](int64_t p, int idx) {
    for (int c = 0; c < count; ++c) outputs[c][written] = Interpolate(os[c], p, idx);
    ++written;
  };

  if (lead->pending) {
    if (maxOutput < 1) return 0;
    lead->pending = 0;
    if (!fill(lead->pendingPosition)) {
      lead->pending = 1;
      return 0;
    }
    emit(lead->pendingPosition, lead->pendingIndex);
  }
  ApplyRatioChange(lead, ratio, inputCount - consumed);

  while (written < maxOutput) {
    if (lead->ramping) {
      lead->step += lead->increment;
      if ((lead->increment > 0 && lead->step >= lead->target) ||
          (lead->increment < 0 && lead->step <= lead->target)) {
        lead->step = lead->target;
        lead->ramping = 0;
      }
    }
    const double x = static_cast<double>(lead->outputs) * lead->step + lead->base;
    ++lead->outputs;
    const double fl = std::floor(x);
    const int64_t p = static_cast<int64_t>(fl);
    const int idx = std::clamp(static_cast<int>((x - fl) * kLagrangeSteps), 0, kLagrangeSteps - 1);
    if (!fill(p)) {
      lead->pending = 1;
      lead->pendingPosition = p;
      lead->pendingIndex = idx;
      break;
    }
    emit(p, idx);
  }
  // The followers mirror the lead's position state.
  for (int c = 1; c < count; ++c) {
    os[c]->ratio = lead->ratio;
    os[c]->step = lead->step;
    os[c]->base = lead->base;
    os[c]->outputs = lead->outputs;
  }
  return written;
}

bool Usable(const Oversampler* o) { return o && o->factor >= 1 && o->stuffed && o->filtered; }

// Ratios the positions can follow: finite, above 0 and at most 10^6 input
// values per output (beyond that the oversampled positions leave the range
// of the counters within a block).
bool UsableRatio(float ratio) { return std::isfinite(ratio) && ratio > 0.0f && ratio <= 1e6f; }

}  // namespace

int IsBlockNearSilent(const float* values, int count, int stride) {
  if (!values) return 1;
  for (int i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &values[static_cast<int64_t>(i) * (stride + 1)], sizeof bits);
    if (((bits >> 23) & 0xFF) >= 96) return 0;
  }
  return 1;
}

const float* LagrangeWeights(int index, float out[5]) {
  if (index < 0 || index >= kLagrangeSteps || !out) return nullptr;
  const LagrangeTable& t = Table();
  for (int j = 0; j < 5; ++j) out[j] = t.w[j][index];
  return out;
}

// ----------------------------------------------------------- adaptive low-pass

int InitAdaptiveLowpass(AdaptiveLowpass* lp, int sections, float threshold) {
  if (!lp) return -8;
  FreeAdaptiveLowpass(lp);
  lp->sections = sections > 0 ? sections : 4;
  lp->threshold = threshold;
  lp->lastRatio = 0.0f;
  lp->active = 0;
  lp->skip = 0;
  float identity[6 * 16] = {};
  const int n = std::min(lp->sections, 16);
  lp->sections = n;
  for (int s = 0; s < n; ++s) {
    identity[6 * s] = 1.0f;
    identity[6 * s + 3] = 1.0f;
  }
  const int status = InitIirBiquads(&lp->filter, n, identity);
  lp->enabled = status == 0 ? 1 : 0;
  return status;
}

void RunAdaptiveLowpass(AdaptiveLowpass* lp, float* block, int n, float r) {
  if (!lp || !lp->enabled || lp->skip || !block || n < 1 || !(r > 0.0f)) return;
  if (std::fabs(r - lp->lastRatio) / (r + lp->lastRatio) > lp->threshold) {
    float taps[6 * 16] = {};
    for (int s = 0; s < lp->sections; ++s) {
      float* t = taps + 6 * s;
      if (r <= 1.0f) {
        t[0] = 1.0f;
        t[3] = 1.0f;
        continue;
      }
      const double K = std::tan(std::numbers::pi / (2.0 * r));
      const double norm = 1.0 + std::sqrt(2.0) * K + K * K;
      t[0] = static_cast<float>(K * K / norm);
      t[1] = 2.0f * t[0];
      t[2] = t[0];
      t[3] = 1.0f;
      t[4] = static_cast<float>(2.0 * (K * K - 1.0) / norm);
      t[5] = static_cast<float>((1.0 - std::sqrt(2.0) * K + K * K) / norm);
    }
    if (r > 1.0f) lp->active = 1;
    SetIirTaps(&lp->filter, taps, 1);
    lp->lastRatio = r;
  }
  if (lp->active) IirProcessInPlace(&lp->filter, block, n);
}

void FreeAdaptiveLowpass(AdaptiveLowpass* lp) {
  if (!lp) return;
  if (lp->filter.state) FreeIirFilter(&lp->filter);
  lp->filter = IirFilter{};
  lp->enabled = 0;
}

// ------------------------------------------------------------- oversampler

int InitOversampler(int factor, int sections, int kind, Oversampler* o) {
  if (!o || factor < 1) return -8;
  (void)Table();
  FreeOversampler(o);
  o->factor = factor;
  o->bufferLength = factor + 4;
  o->stuffed = AllocFloats(factor, kResamplerBufferMemType);
  o->filtered = AllocFloats(factor + 4, kResamplerBufferMemType);
  if (!o->stuffed || !o->filtered) {
    FreeOversampler(o);
    return -2;
  }
  std::memset(o->stuffed, 0, static_cast<size_t>(factor) * sizeof(float));
  std::memset(o->filtered, 0, static_cast<size_t>(factor + 4) * sizeof(float));
  o->ratio = 0.0f;
  o->step = 0.0f;
  o->base = 0.0;
  o->outputs = 0;
  o->produced = -1;
  o->pending = 0;
  o->ramping = 0;
  int status = 1;
  if (factor == 3 && sections == 4 && kind == 0)
    status = InitIirBiquads(&o->filter, 2, &kFactor3Sections[0][0]);
  else if (factor == 20 && sections == 8 && kind == 8)
    status = InitIirBiquads(&o->filter, 8, &kFactor20Sections[0][0]);
  if (status < 0) o->filter = IirFilter{};
  return status;
}

void FreeOversampler(Oversampler* o) {
  if (!o) return;
  FreeFloats(o->stuffed, o->factor, kResamplerBufferMemType);
  FreeFloats(o->filtered, o->factor + 4, kResamplerBufferMemType);
  if (o->filter.state) FreeIirFilter(&o->filter);
  o->filter = IirFilter{};
}

int ResampleMono(Oversampler* o, const float* input, int inputCount, float* output, int maxOutput,
                 float ratio) {
  if (!Usable(o) || !input || !output || inputCount < 0 || maxOutput < 1 || !UsableRatio(ratio))
    return 0;
  Oversampler* os[1] = {o};
  const float* in[1] = {input};
  float* out[1] = {output};
  return Resample(os, in, out, 1, inputCount, maxOutput, ratio);
}

int ResampleStereoPair(Oversampler* left, Oversampler* right, const float* inputLeft,
                       const float* inputRight, float* outputLeft, float* outputRight,
                       int inputCount, int maxOutput, float ratio) {
  if (!Usable(left) || !Usable(right) || left->factor != right->factor || !inputLeft ||
      !inputRight || !outputLeft || !outputRight || inputCount < 0 || maxOutput < 1 ||
      !UsableRatio(ratio))
    return 0;
  Oversampler* os[2] = {left, right};
  const float* in[2] = {inputLeft, inputRight};
  float* out[2] = {outputLeft, outputRight};
  return Resample(os, in, out, 2, inputCount, maxOutput, ratio);
}

// ------------------------------------------------------------ the resampler

StereoResampler::StereoResampler(int highQuality, int steepInput) {
  InitAdaptiveLowpass(&inputLeft, steepInput ? 8 : 4, 0.05f);
  InitAdaptiveLowpass(&inputRight, steepInput ? 8 : 4, 0.05f);
  InitAdaptiveLowpass(&outputLeft, 4, 0.1f);
  InitAdaptiveLowpass(&outputRight, 4, 0.1f);
  if (highQuality) {
    InitOversampler(20, 8, 8, &left);
    InitOversampler(20, 8, 8, &right);
  } else {
    InitOversampler(3, 4, 0, &left);
    InitOversampler(3, 4, 0, &right);
  }
}

StereoResampler::~StereoResampler() {
  FreeAdaptiveLowpass(&inputLeft);
  FreeAdaptiveLowpass(&inputRight);
  FreeAdaptiveLowpass(&outputLeft);
  FreeAdaptiveLowpass(&outputRight);
  FreeOversampler(&left);
  FreeOversampler(&right);
  for (int c = 0; c < 2; ++c) {
    FreeFloats(input_[c], inputCapacity_, kResamplerWorkMemType);
    FreeFloats(output_[c], outputCapacity_, kResamplerWorkMemType);
  }
}

bool StereoResampler::GrowBuffers(int frames, float ratio) {
  const double outNeeded = 2.0 * std::trunc(frames / static_cast<double>(ratio) + 16.0);
  if (outNeeded > (1 << 28)) return false;
  const int outputFloats = static_cast<int>(outNeeded);
  if (frames > inputCapacity_) {
    for (int c = 0; c < 2; ++c) {
      FreeFloats(input_[c], inputCapacity_, kResamplerWorkMemType);
      input_[c] = AllocFloats(frames, kResamplerWorkMemType);
    }
    inputCapacity_ = frames;
    if (!input_[0] || !input_[1]) {
      for (int c = 0; c < 2; ++c) FreeFloats(input_[c], inputCapacity_, kResamplerWorkMemType);
      inputCapacity_ = 0;
      return false;
    }
  }
  if (outputFloats > outputCapacity_) {
    for (int c = 0; c < 2; ++c) {
      FreeFloats(output_[c], outputCapacity_, kResamplerWorkMemType);
      output_[c] = AllocFloats(outputFloats, kResamplerWorkMemType);
    }
    outputCapacity_ = outputFloats;
    if (!output_[0] || !output_[1]) {
      for (int c = 0; c < 2; ++c) FreeFloats(output_[c], outputCapacity_, kResamplerWorkMemType);
      outputCapacity_ = 0;
      return false;
    }
  }
  return true;
}

void StereoResampler::MarkSilent(bool silent, bool mono) {
  AdaptiveLowpass* filters[4] = {&inputLeft, &outputLeft, &inputRight, &outputRight};
  const int used = mono ? 2 : 4;
  if (silent && !silentMarked_) {
    for (int i = 0; i < used; ++i) {
      if (filters[i]->enabled) ResetIirDelay(&filters[i]->filter);
      filters[i]->skip = 1;
    }
    if (left.filter.state) ResetIirDelay(&left.filter);
    if (!mono && right.filter.state) ResetIirDelay(&right.filter);
    silentMarked_ = true;
  } else if (!silent && silentMarked_) {
    for (AdaptiveLowpass* f : filters) f->skip = 0;
    silentMarked_ = false;
  }
}

int StereoResampler::ResampleBlock(const float* source, float* destination, int frames,
                                   int maxOutput, int mono, float ratio) {
  if (!(ratio > 0.01f) || !UsableRatio(ratio)) return 0;
  if (!source || !destination || frames < 1 || maxOutput < 1) return 0;
  if (!Usable(&left) || !Usable(&right)) return 0;
  MarkSilent(IsBlockNearSilent(source, mono ? frames : 2 * frames, 0) != 0, mono != 0);
  if (!GrowBuffers(frames, ratio)) return 0;

  int produced;
  if (mono) {
    std::memcpy(input_[0], source, static_cast<size_t>(frames) * sizeof(float));
    RunAdaptiveLowpass(&inputLeft, input_[0], frames, ratio);
    produced = ResampleMono(&left, input_[0], frames, output_[0], outputCapacity_, ratio);
    RunAdaptiveLowpass(&outputLeft, output_[0], produced, 1.0f / ratio);
    const int n = std::min(produced, maxOutput);
    std::memcpy(destination, output_[0], static_cast<size_t>(n) * sizeof(float));
    return n;
  }
  for (int i = 0; i < frames; ++i) {
    input_[0][i] = source[2 * i];
    input_[1][i] = source[2 * i + 1];
  }
  RunAdaptiveLowpass(&inputLeft, input_[0], frames, ratio);
  RunAdaptiveLowpass(&inputRight, input_[1], frames, ratio);
  produced = ResampleStereoPair(&left, &right, input_[0], input_[1], output_[0], output_[1], frames,
                                outputCapacity_, ratio);
  RunAdaptiveLowpass(&outputLeft, output_[0], produced, 1.0f / ratio);
  RunAdaptiveLowpass(&outputRight, output_[1], produced, 1.0f / ratio);
  const int n = std::min(produced, maxOutput);
  for (int i = 0; i < n; ++i) {
    destination[2 * i] = output_[0][i];
    destination[2 * i + 1] = output_[1][i];
  }
  return n;
}
