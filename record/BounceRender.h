// The render core of the bounces: RenderBounceRange renders a range of a
// project offline (a virtual project through the engine's device-less unit,
// a wave project through sample cursors), converts the rate when asked, and
// hands interleaved stereo float blocks at the output rate to a writer. It
// runs the progress bar, the Escape question, the batch pause wait and the
// tail cut, and gives back every global it changes (play mode, range, mix
// format, unit, converter) on return.
//
// BounceResultFile is a result wave project written under a temporary name
// beside its target and given the target's name only when complete;
// BounceSampleWriter stores float blocks into its sample file in the
// result's width through the asynchronous writer.
//
// Main thread, one bounce at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/SectorAlignedFile.h"

struct ProjektInfo;
struct SampleInfo;

struct BounceRenderRequest {
  ProjektInfo* project = nullptr;
  int64_t start = 0;
  int64_t length = 0;  // frames at the project rate, the tail included
  int64_t tail = 0;
  unsigned flags = 0;  // the bounce flags
  int outRate = 0;     // 0: the project's rate
  uint32_t textId = 21301;
};

struct BounceRenderResult {
  bool aborted = false;
  bool tailCut = false;
  int64_t frames = 0;  // frames delivered at the output rate
};

// Receives `frames` interleaved stereo float frames (the buffer may be
// changed); false stops the render as failed.
using BounceBlockWriter = std::function<bool(float* data, int frames)>;

// The result frames at the output rate for `length` frames at the project
// rate: trunc(ratio x length).
int64_t BounceOutputFrames(int projectRate, int outRate, int64_t length);

BounceRenderResult RenderBounceRange(const BounceRenderRequest& request,
                                     const BounceBlockWriter& write);

class BounceResultFile {
 public:
  // folder ends with '/'; title: the target name without extension.
  BounceResultFile(std::string folder, std::string title);
  ~BounceResultFile();
  // A disk wave project of one sample (channels 1 or 2), or with samples
  // 2 of two mono samples (left and right), under the temporary name. Null
  // when it cannot be made.
  ProjektInfo* create(int64_t frames, int bits, bool floatData, int channels, int rate,
                      const ProjektInfo* source, int samples = 1);
  ProjektInfo* project() const { return project_; }
  SampleInfo* sample(int index = 0) const;
  // Sets the written length, writes the header and the project file and
  // gives the result the target's name, replacing an old target only now.
  // False (the result discarded, the old target kept) on a failure.
  bool commit(int64_t frames);
  // Deletes the result and its files.
  void discard();
  // The project is the caller's from now on (after commit).
  ProjektInfo* release();
  const std::string& folder() const { return folder_; }
  const std::string& title() const { return title_; }

 private:
  std::string folder_, title_, tempTitle_;
  ProjektInfo* project_ = nullptr;
};

class BounceSampleWriter {
 public:
  BounceSampleWriter(SampleInfo* sample, int bits, bool floatData);
  int64_t valuesWritten() const { return position_; }
  // Converts `values` floats to the sample's width and writes them; false
  // on a short write.
  bool write(const float* v, int values, int* ditherState);
  bool finish();

 private:
  SampleInfo* sample_;
  int bits_;
  bool float_;
  CAsyncFileWriter writer_;
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
};

// Converts floats to file values: 8-bit unsigned, 16, 24 (packed) or
// 32-bit integer, or float; the bytes per value.
int ConvertBounceValues(const float* v, int values, int bits, bool floatData, uint8_t* out,
                        int* ditherState);

// Channel modes 1, 2, 3, 6, 7: interleaved stereo to mono in place.
int MonoDownmixFloat(float* v, int frames, int channelMode);

// 20 x log10(peak / 32768), "%.2f", followed by "  ( > 0 dB !)" above 0.
std::string BounceLevelText(int peak);

// Writes a bounce log line with a header.
void BounceLog(const char* text);
