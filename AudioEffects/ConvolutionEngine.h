// The partitioned convolution engine: an impulse response of one or two
// channels, read from the wave project the host opened for it, convolved
// with the signal in uniform partitions on the FFT layer
// (DSP/SignalWrappers.h, FFTW underneath).
//
// The response is cut into partitions of B samples (the block length); the
// analysis transforms each, zero-padded, into an FFT of N points (the power
// of two at or above 2B). Every B input samples the engine transforms the
// last N input samples of a channel, multiplies that spectrum and the
// spectra of the earlier blocks with the partitions, and takes the block's
// output from the last B samples of the inverse transform. The output lags
// the input by exactly B samples, the latency GetConvolutionLatency reports
// for the settings the block length comes from. The part of the response
// used is scaled to unit energy, so that a cabinet shapes the sound
// without making white noise louder or softer.
//
// The use, in order: the response's project for a name (ResponseProject),
// SetResponse, Configure, Analyse, then Finish, which drops the time-domain
// copy once the partitions are made. Until an analysis has succeeded the
// engine passes the signal unchanged and without delay.
//
// Threads: everything but Process and the reset mark runs on the main
// thread or while the owning effect prepares (it allocates and opens
// files), and never at the same time as Process: the effect's update
// driver applies changes between blocks. Process runs on the audio
// threads: it never allocates, never blocks and does no I/O. MarkForReset
// may come from any thread; the next block clears the delay lines.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "DSP/SignalWrappers.h"
#include "platform/base/RealTime.h"

struct ProjektInfo;

class ConvolutionEngine {
 public:
  static constexpr int kMaxChannels = 2;
  // The longest block: the partition length's range ends there.
  static constexpr int kMaxBlockLength = 1 << 20;

  ConvolutionEngine() = default;
  ~ConvolutionEngine();
  ConvolutionEngine(const ConvolutionEngine&) = delete;
  ConvolutionEngine& operator=(const ConvolutionEngine&) = delete;

  // The impulse response's wave project for a full path, opened by the
  // host's effect sample projects at the sample rate (found again when it
  // is open already); null when nothing opens or no host is installed.
  static ProjektInfo* ResponseProject(const char* path, int sampleRate);

  // Copies the project's first one or two channels (values scaled to +-1)
  // as the response and marks it for analysis. False for a null or empty
  // project or when the copy cannot be had; the engine then keeps what it
  // had.
  bool SetResponse(ProjektInfo* project);
  // The file path of the project the response came from (empty: none).
  const std::string& ResponsePath() const { return path_; }
  // A response was set (and not released).
  bool HasResponse() const { return !path_.empty(); }

  // The block length (the latency; 1 to kMaxBlockLength) and the share of
  // the response used, in percent (5 to 100). A change drops the
  // partitions made before and asks for a new analysis.
  void Configure(int blockLength, int lengthPercent);
  int BlockLength() const { return block_; }

  // Transforms the partitions and makes the delay lines for the block
  // length. False without a time-domain response, when the part used is
  // silent, or when memory or an FFT set-up cannot be had (the engine then
  // passes the signal).
  bool Analyse();
  bool Analysed() const { return analysed_; }
  bool NeedsAnalysis() const { return needsAnalysis_; }
  // Drops the time-domain copy of the response; the partitions stay.
  void Finish();
  // Frees everything: no response, the signal passes.
  void Release();

  // Clears the delay lines at the start of the next block.
  void MarkForReset() { resetPending_.store(true, std::memory_order_release); }
  // Clears them now (no allocation).
  void Reset();

  // Convolves frames of interleaved samples of 1 or 2 channels in place.
  // The first response channel serves a channel the response lacks.
  void Process(float* samples, int frames, int channels) CORVADYNE_NONBLOCKING;

  // Response frames and channels the partitions were made from.
  int ResponseFrames() const { return responseFrames_; }
  int ResponseChannels() const { return responseChannels_; }

 private:
  void FreeBuffers();
  // One block of channel c: the input history is complete.
  void ConvolveBlock(int c);

  std::string path_;
  std::vector<float> response_[kMaxChannels];  // time domain, until Finish
  int responseChannels_ = 0;
  int responseFrames_ = 0;
  int block_ = 64;
  int lengthPercent_ = 100;
  bool needsAnalysis_ = false;
  bool analysed_ = false;
  std::atomic<bool> resetPending_{false};

  // Made by Analyse.
  FftSetup fft_;
  int n_ = 0;           // FFT points
  int bins_ = 0;        // n_ + 2 floats per spectrum
  int partitions_ = 0;  // per response channel
  int spectraChannels_ = 0;
  float* spectra_ = nullptr;  // [response channel][partition][bins_]
  // Per signal channel: the last n_ input samples (the newest at the end),
  // the ring of the last partitions_ input spectra, the output of the
  // current block and the work spectrum.
  float* history_[kMaxChannels] = {nullptr, nullptr};
  float* ring_[kMaxChannels] = {nullptr, nullptr};
  float* output_[kMaxChannels] = {nullptr, nullptr};
  float* work_ = nullptr;
  int ringPos_[kMaxChannels] = {0, 0};
  int fill_ = 0;  // samples of the current block taken so far
};
