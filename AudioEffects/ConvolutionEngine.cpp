#include "AudioEffects/ConvolutionEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "AudioEffects/EffectHostServices.h"
#include "core/Lists.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectRecords.h"
#include "core/SampleCursor.h"
#include "platform/base/RealTime.h"

namespace {

// The host opens the response as an effect's own wave project of its own,
// without a question about its size.
constexpr unsigned kResponseOpenFlags = 14;

float* newFloats(size_t count) { return new (std::nothrow) float[count](); }

// Reads `frames` frames of one track from element `first` on, in steps of
// `step` elements, scaled to +-1.
bool readTrack(SampleInfo* track, int64_t first, int step, int frames, std::vector<float>* out) {
  VPointer* cursor = CreateSamplePointer(track, first, kVpRead, __FILE__, __LINE__, 1);
  if (cursor == nullptr) return false;
  out->resize(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    (*out)[static_cast<size_t>(i)] = static_cast<float>(GetNextSample16(cursor) / 32768.0);
    for (int s = 1; s < step; ++s) SkipNextSample(cursor);
  }
  FreeVPointer(cursor, __FILE__, __LINE__);
  return true;
}

}  // namespace

ConvolutionEngine::~ConvolutionEngine() { Release(); }

ProjektInfo* ConvolutionEngine::ResponseProject(const char* path, int sampleRate) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  auto* open = effectHostServices().openEffectSampleProject;
  return open ? open(path, nullptr, 0, sampleRate, kResponseOpenFlags) : nullptr;
}

bool ConvolutionEngine::SetResponse(ProjektInfo* project) {
  if (project == nullptr) return false;
  // The channels: a stereo track gives both, else the first two tracks.
  std::vector<float> channels[kMaxChannels];
  int count = 0;
  for (ListNode* n = ListFirst(&project->pi_Samples); n && count < kMaxChannels; n = ListNext(n)) {
    auto* track = reinterpret_cast<SampleInfo*>(n);
    const int k = track->si_Channels == 2 ? 2 : 1;
    const int64_t frames = std::min<int64_t>(track->si_Size / k, 0x7fffffff);
    if (frames <= 0) continue;
    for (int c = 0; c < k && count < kMaxChannels; ++c, ++count)
      if (!readTrack(track, c, k, static_cast<int>(frames), &channels[count])) return false;
  }
  if (count == 0) return false;
  size_t frames = channels[0].size();
  for (int c = 1; c < count; ++c) frames = std::min(frames, channels[c].size());
  bool sound = false;
  for (int c = 0; c < count; ++c) {
    channels[c].resize(frames);
    for (float v : channels[c]) sound = sound || v != 0.0f;
  }
  // A silent file is no response.
  if (!sound) return false;
  char path[kPathBytes] = {};
  GetProjectFilePathBuf(project, path, sizeof path, 0);
  for (int c = 0; c < kMaxChannels; ++c) response_[c] = std::move(channels[c]);
  responseChannels_ = count;
  path_ = path[0] ? path : "?";
  needsAnalysis_ = true;
  return true;
}

void ConvolutionEngine::Configure(int blockLength, int lengthPercent) {
  const int block = std::clamp(blockLength, 1, kMaxBlockLength);
  const int percent = std::clamp(lengthPercent, 5, 100);
  if (block == block_ && percent == lengthPercent_) return;
  block_ = block;
  lengthPercent_ = percent;
  needsAnalysis_ = true;
  // The partitions of the old length go: the signal passes until the next
  // analysis.
  FreeBuffers();
}

void ConvolutionEngine::FreeBuffers() {
  ReleaseFftSpec(&fft_);
  delete[] spectra_;
  spectra_ = nullptr;
  for (int c = 0; c < kMaxChannels; ++c) {
    delete[] history_[c];
    delete[] ring_[c];
    delete[] output_[c];
    history_[c] = ring_[c] = output_[c] = nullptr;
    ringPos_[c] = 0;
  }
  delete[] work_;
  work_ = nullptr;
  n_ = bins_ = partitions_ = spectraChannels_ = fill_ = 0;
  responseFrames_ = 0;
  analysed_ = false;
}

bool ConvolutionEngine::Analyse() {
  if (responseChannels_ == 0 || response_[0].empty()) return false;
  FreeBuffers();
  const int available = static_cast<int>(response_[0].size());
  const int used = std::max(1, static_cast<int>(int64_t(available) * lengthPercent_ / 100));
  // Unit mean energy per channel over the part used.
  double energy = 0;
  for (int c = 0; c < responseChannels_; ++c)
    for (int i = 0; i < used; ++i) energy += double(response_[c][i]) * double(response_[c][i]);
  if (!(energy > 0)) return false;
  const float scale = static_cast<float>(1.0 / std::sqrt(energy / responseChannels_));
  int n = 2;
  while (n < 2 * block_) n *= 2;
  if (InitFftSetup(&fft_, n) != 0) {
    FreeBuffers();
    return false;
  }
  n_ = n;
  bins_ = n + 2;
  partitions_ = (used + block_ - 1) / block_;
  spectraChannels_ = responseChannels_;
  const size_t perChannel = size_t(partitions_) * size_t(bins_);
  spectra_ = newFloats(perChannel * size_t(spectraChannels_));
  work_ = newFloats(size_t(bins_));
  bool ok = spectra_ && work_;
  for (int c = 0; c < kMaxChannels && ok; ++c) {
    history_[c] = newFloats(size_t(n_));
    ring_[c] = newFloats(perChannel);
    output_[c] = newFloats(size_t(block_));
    ok = history_[c] && ring_[c] && output_[c];
  }
  if (!ok) {
    FreeBuffers();
    return false;
  }
  for (int c = 0; c < spectraChannels_; ++c)
    for (int p = 0; p < partitions_; ++p) {
      float* s = spectra_ + size_t(c) * perChannel + size_t(p) * size_t(bins_);
      const int first = p * block_;
      const int count = std::min(block_, used - first);
      for (int i = 0; i < count; ++i) s[i] = response_[c][size_t(first + i)] * scale;
      FftForwardInPlace(&fft_, s, n_);
    }
  responseFrames_ = used;
  analysed_ = true;
  needsAnalysis_ = false;
  resetPending_.store(false, std::memory_order_relaxed);
  return true;
}

void ConvolutionEngine::Finish() {
  for (std::vector<float>& r : response_) std::vector<float>().swap(r);
}

void ConvolutionEngine::Release() {
  FreeBuffers();
  Finish();
  responseChannels_ = 0;
  path_.clear();
  needsAnalysis_ = false;
}

void ConvolutionEngine::Reset() {
  if (!analysed_) return;
  const size_t perChannel = size_t(partitions_) * size_t(bins_);
  for (int c = 0; c < kMaxChannels; ++c) {
    std::memset(history_[c], 0, size_t(n_) * sizeof(float));
    std::memset(ring_[c], 0, perChannel * sizeof(float));
    std::memset(output_[c], 0, size_t(block_) * sizeof(float));
    ringPos_[c] = 0;
  }
  fill_ = 0;
}

void ConvolutionEngine::ConvolveBlock(int c) {
  // The newest input spectrum goes into the ring's slot before the others.
  ringPos_[c] = (ringPos_[c] + partitions_ - 1) % partitions_;
  float* newest = ring_[c] + size_t(ringPos_[c]) * size_t(bins_);
  std::memcpy(newest, history_[c], size_t(n_) * sizeof(float));
  FftForwardInPlace(&fft_, newest, n_);
  // Spectrum of the block's output: partition p times the input p blocks back.
  const float* h =
      spectra_ + size_t(std::min(c, spectraChannels_ - 1)) * size_t(partitions_) * size_t(bins_);
  std::memset(work_, 0, size_t(bins_) * sizeof(float));
  int slot = ringPos_[c];
  for (int p = 0; p < partitions_; ++p) {
    const float* x = ring_[c] + size_t(slot) * size_t(bins_);
    const float* hp = h + size_t(p) * size_t(bins_);
    for (int b = 0; b < bins_; b += 2) {
      work_[b] += x[b] * hp[b] - x[b + 1] * hp[b + 1];
      work_[b + 1] += x[b] * hp[b + 1] + x[b + 1] * hp[b];
    }
    if (++slot == partitions_) slot = 0;
  }
  FftInverseInPlace(&fft_, work_, n_);
  // The last block_ samples of the circular result are the linear ones.
  std::memcpy(output_[c], work_ + (n_ - block_), size_t(block_) * sizeof(float));
  std::memmove(history_[c], history_[c] + block_, size_t(n_ - block_) * sizeof(float));
}

void ConvolutionEngine::Process(float* samples, int frames, int channels) CORVADYNE_NONBLOCKING {
  if (!analysed_ || samples == nullptr || frames <= 0 || channels < 1 || channels > kMaxChannels)
    return;
  if (resetPending_.exchange(false, std::memory_order_acq_rel)) Reset();
  const int tail = n_ - block_;
  for (int f = 0; f < frames; ++f) {
    float* frame = samples + size_t(f) * size_t(channels);
    for (int c = 0; c < channels; ++c) {
      history_[c][tail + fill_] = frame[c];
      frame[c] = output_[c][fill_];
    }
    if (++fill_ == block_) {
      for (int c = 0; c < channels; ++c) ConvolveBlock(c);
      fill_ = 0;
    }
  }
}
