#include "DSP/FadeRange.h"

#include <algorithm>
#include <cmath>

#include "DSP/RangeCommandFrame.h"
#include "DSP/RangeCommandHooks.h"
#include "core/DestructiveWrite.h"
#include "core/SampleCursor.h"
#include "core/Settings.h"
#include "core/UndoCopies.h"
#include "core/WaveMode.h"

FadeParameters& CurrentFadeParameters() {
  static FadeParameters parameters;
  return parameters;
}

int32_t FadeLevelFromPercent(int percent) {
  percent = std::clamp(percent, 0, 200);
  return static_cast<int32_t>(static_cast<int64_t>(percent) * (int64_t{1} << 27) / 100);
}

void SetFadeParameters(int startPercent, int endPercent, int characteristic) {
  FadeParameters& f = CurrentFadeParameters();
  f.startLevel = FadeLevelFromPercent(startPercent);
  f.endLevel = FadeLevelFromPercent(endPercent);
  characteristic = std::clamp(characteristic, -100, 100);
  f.shape = static_cast<int16_t>(endPercent < startPercent ? -characteristic : characteristic);
}

void FadeTrackRange(SampleInfo* s, int64_t startElement, int64_t endElement, int part, int parts) {
  if (!s || s->si_Size == 0) return;
  endElement = std::min(endElement, s->si_Size);
  const int64_t n = endElement - startElement;
  if (n <= 0 || startElement < 0) return;
  VPointer* c = CreateSamplePointer(s, startElement, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
  if (!c) return;
  const FadeParameters& f = CurrentFadeParameters();
  constexpr double kUnit = 1.0 / 134217728.0;  // 2^-27
  double g = f.startLevel * kUnit;
  const double a =
      (static_cast<double>(f.endLevel) - f.startLevel) / static_cast<double>(n) * kUnit;
  double i = a * (f.shape + 100) * 0.01;
  const double d = (a - i) * 2.0 / static_cast<double>(n);
  const bool keepLeft = s->si_Flags2 & kSiKeepLeft;
  const bool keepRight = s->si_Flags2 & kSiKeepRight;
  {
    ChannelProgress progress(startElement, endElement, kTextFading, part, parts);
    if (Interleave(s) == 2) {
      for (int64_t p = startElement; p + 1 < endElement; p += 2) {
        if (keepLeft)
          SkipNextSample(c);
        else
          PutNextSample(c, GetSampleValue(c) * g);
        if (keepRight)
          SkipNextSample(c);
        else
          PutNextSample(c, GetSampleValue(c) * g);
        g += i + (i + d);
        i += 2.0 * d;
        if (!progress.step(p) || !progress.step(p + 1)) break;
      }
    } else {
      for (int64_t p = startElement; p < endElement; ++p) {
        PutNextSample(c, GetSampleValue(c) * g);
        g += i;
        i += d;
        if (!progress.step(p)) break;
      }
    }
  }
  FreeVPointer(c, __FILE__, __LINE__);
  // The overview is rebuilt even after a cancel.
  const int keep = KeepGoingFlag().exchange(1);
  RebuildChannelOverview(s);
  KeepGoingFlag() = keep;
}

void FadeRangeCommand(ProjektInfo* project) {
  if (!project) return;
  CommandRange r;
  if (!ResolveCommandRange(project, true, &r)) return;
  FadeDialogValues values;
  values.startPercent = MainSettings.FadeStartFaktor;
  values.endPercent = MainSettings.FadeEndFaktor;
  values.characteristic = 0;
  auto dialog = rangeCommandHooks().fadeDialog;
  if (!dialog || dialog(&values) != 1) return;
  values.startPercent = std::clamp(values.startPercent, 0, 200);
  values.endPercent = std::clamp(values.endPercent, 0, 200);
  MainSettings.FadeStartFaktor = values.startPercent;
  MainSettings.FadeEndFaktor = values.endPercent;
  SetFadeParameters(values.startPercent, values.endPercent, values.characteristic);
  if (r.vip) {
    r.wave->pi_Flags3 = (r.wave->pi_Flags3 & ~(kPiLockLeft | kPiLockRight)) |
                        (r.vip->pi_Flags3 & (kPiLockLeft | kPiLockRight));
    ++r.vip->pi_Changes;
    CreateUndoProjekt(r.vip, kTextEffect, 0, 0, nullptr);
  }
  if (!PrepareInPlaceEdit(r, kUndoFade, true, r.start, r.end)) return;
  DestructiveWriteFlag() = 1;
  KeepGoingFlag() = 1;
  const int n = ProjectChannelCount(r.wave);
  for (int i = 0; i < n && KeepGoingFlag(); ++i) {
    SampleInfo* s = ProjectChannel(r.wave, i);
    if (!s) continue;
    const int k = Interleave(s);
    if (k == 2) {
      if (r.wave->pi_Flags3 & kPiLockLeft) s->si_Flags2 |= kSiKeepLeft;
      if (r.wave->pi_Flags3 & kPiLockRight) s->si_Flags2 |= kSiKeepRight;
    } else if ((i == 0 && (r.wave->pi_Flags3 & kPiLockLeft)) ||
               (i == 1 && (r.wave->pi_Flags3 & kPiLockRight))) {
      // A locked one-channel sample of a two-channel project stays whole.
      continue;
    }
    FadeTrackRange(s, r.start * k, r.end * k, i, n);
    s->si_Flags2 &= ~(kSiKeepLeft | kSiKeepRight);
  }
  FinishInPlaceEdit(r.wave);
}
