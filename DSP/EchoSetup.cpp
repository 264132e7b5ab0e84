#include "DSP/EchoSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "AudioEffects/ChannelRecords.h"
#include "core/ProjectRecords.h"
#include "core/SpinLock.h"

namespace {

std::mutex g_echoLock;

// Comb and all-pass lengths at 44100 Hz: six combs per side, the right side
// spread by 23 values, then two all-passes per side.
constexpr int kLineLengths44k[kReverbLines] = {1116, 1188, 1277, 1356, 1422, 1491,
                                               1139, 1211, 1300, 1379, 1445, 1514,
                                               556,  441,  579,  464};
constexpr int kMaxDelayMs = 10000;

int rateOf(const ProjektInfo* project) {
  return project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
}

void freeDelay(EchoSettings* echo) {
  // Wait for a running echo block to leave before the buffer goes: without
  // end, since freeing under a running block would pull the buffer from it.
  const int entered = SpinLockEnter(&echo->spinLock, -1, kSpinSleepFirst);
  std::free(echo->buffer);
  echo->buffer = nullptr;
  echo->bufferBytes = 0;
  echo->position = 0;
  if (entered) SpinLockLeave(&echo->spinLock);
}

void freeLines(EchoState* state) {
  std::free(state->lines);
  state->lines = nullptr;
  state->linesLength = 0;
}

}  // namespace

bool EchoLockTry() { return g_echoLock.try_lock(); }
void EchoLockEnter() { g_echoLock.lock(); }
void EchoLockLeave() { g_echoLock.unlock(); }

void SetupEchoRate(EchoSettings* echo, int rate) {
  if (!echo) return;
  if (rate < 1) rate = 44100;
  float ms = echo->delayMs;
  if (!std::isfinite(ms) || ms < 0.0f) ms = 0.0f;
  if (ms > kMaxDelayMs) ms = kMaxDelayMs;
  const long frames = std::lround(double(ms) * rate / 1000.0);
  echo->delayLength = int32_t(frames * 2);
}

int SetupEcho(ProjektInfo* project, EchoSettings* echo, EchoState* state, float level, int) {
  if (!echo) return 0;
  const int rate = rateOf(project);
  SetupEchoRate(echo, rate);
  std::lock_guard<std::mutex> guard(g_echoLock);
  const int values = echo->delayLength + 2;
  if (!echo->buffer || echo->bufferBytes < values * int(sizeof(float))) {
    freeDelay(echo);
    void* buffer = std::calloc(size_t(values), sizeof(float));
    if (!buffer) return 0;
    const int entered = SpinLockEnter(&echo->spinLock, 1000, kSpinSleepFirst);
    echo->buffer = buffer;
    echo->bufferBytes = values * int(sizeof(float));
    echo->position = 0;
    if (entered) SpinLockLeave(&echo->spinLock);
  } else {
    std::memset(echo->buffer, 0, size_t(echo->bufferBytes));
    echo->position = 0;
  }
  if (!state) return 1;
  if (!std::isfinite(level)) level = 0.0f;
  level = std::fmin(1.0f, std::fmax(0.0f, level));
  int total = 0;
  int lengths[kReverbLines];
  for (int i = 0; i < kReverbLines; ++i) {
    lengths[i] = std::max(1, int(std::lround(double(kLineLengths44k[i]) * rate / 44100.0)));
    total += lengths[i];
  }
  if (!state->lines || state->linesLength != total) {
    freeLines(state);
    state->lines = static_cast<float*>(std::calloc(size_t(total), sizeof(float)));
    if (!state->lines) return 0;
    state->linesLength = total;
  } else {
    std::memset(state->lines, 0, sizeof(float) * size_t(total));
  }
  for (int i = 0; i < kReverbLines; ++i) {
    state->lineLength[i] = lengths[i];
    state->linePos[i] = 0;
  }
  const float combGain = 0.7f + 0.28f * level;
  for (float& g : state->combGain) g = combGain;
  for (float& lp : state->lowPass) lp = 0.0f;
  state->spread = 0.75f;
  state->allpassGain = 0.5f;
  if (!(state->damping > 0.0f && state->damping <= 1.0f)) state->damping = 0.75f;
  return 1;
}

void FreeEchoBuffers(EchoSettings* echo, EchoState* state) {
  std::lock_guard<std::mutex> guard(g_echoLock);
  if (echo) freeDelay(echo);
  if (state) freeLines(state);
}

void CopyEchoBlock(ProjektInfo* project, EchoSettings* dst, EchoState* dstState,
                   const EchoSettings* src, const EchoState* srcState, int reinit) {
  if (!dst || !src || dst == src) return;
  void* buffer = dst->buffer;
  const int32_t bytes = dst->bufferBytes;
  dst->delayMs = src->delayMs;
  dst->delayLength = src->delayLength;
  dst->feedback = src->feedback;
  dst->mode = src->mode;
  dst->wet = src->wet;
  dst->dry = src->dry;
  dst->flags = src->flags;
  dst->buffer = buffer;
  dst->bufferBytes = bytes;
  if (dstState && srcState) {
    dstState->reverbTime = srcState->reverbTime;
    dstState->reverbRange = srcState->reverbRange;
    dstState->damping = srcState->damping;
  }
  if (reinit) SetupEcho(project, dst, dstState, float(dst->feedback) * (1.0f / 32767.0f), 0);
}
