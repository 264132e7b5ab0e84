// The CD import's file choice and the writer the extraction feeds.
//
// CFormatSave receives the extracted 16-bit stereo frames (Write), buffers
// 16,384 frames at a time and hands each full buffer on: converted to float
// in float mode, resampled from 44100 Hz by the global rate converter when
// another rate was asked, then to the exporter or into its own RIFF WAVE
// file; beside it, the 1:128 overview file (per whole block of 128 frames:
// maximum and minimum of the left, then of the right channel). The
// destructor writes the rest and closes the files.
//
// CFormatCDImportDialog holds the CD import dialog's decisions: the kind by
// filter index, the description texts, the format-settings button and the
// settings of section "CDImport".
//
// One CFormatSave is used by the extraction thread alone; the dialog runs
// on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/ProjectRecords.h"
#include "formats/AudioInterfaces.h"

// The wave sink the extraction library writes to.
class CBaseWave {
 public:
  virtual ~CBaseWave() = default;
  virtual int Write(int frameCount, const void* frames) = 0;
};

constexpr int kFormatSaveFailed = 512;
constexpr int kFormatSaveBufferFrames = 16384;

class CFormatSave : public CBaseWave {
 public:
  CFormatSave(VideoExport* exporter, int kind, const char* fileName, int writeOverview, int rate,
              int floatMode);
  ~CFormatSave() override;
  CFormatSave(const CFormatSave&) = delete;
  CFormatSave& operator=(const CFormatSave&) = delete;

  // Buffers 16-bit stereo frames; the frames buffered afterwards.
  int Write(int frameCount, const void* frames) override;

  int status = 0;
  int framesWritten = 0;
  int Rate() const { return rate_; }

 private:
  void flush(bool last);
  void writeOverviewOf(const void* data, int frames);

  VideoExport* exporter_;
  HMMIO wave_ = nullptr;
  HMMIO overview_ = nullptr;
  MMCKINFO riff_{}, data_{};
  bool writeOverview_;
  bool floatMode_;
  bool converting_ = false;
  int rate_ = 44100;
  int step_ = 0;
  int framesBuffered_ = 0;
  short* buffer16_ = nullptr;
  float* bufferFloat_ = nullptr;
  uint8_t* convertBuffer_ = nullptr;
  int convertBytes_ = 0;
};

class CFormatCDImportDialog {
 public:
  CFormatCDImportDialog();
  ~CFormatCDImportDialog();
  CFormatCDImportDialog(const CFormatCDImportDialog&) = delete;
  CFormatCDImportDialog& operator=(const CFormatCDImportDialog&) = delete;

  int GetSelectedKind(int index) const;
  // The description shown under the format button (control 678).
  std::string UpdateFormatDescription(int index);
  // The format-settings button (659).
  void OnFormatSettings(int index);
  VideoExport2* Exporter() const { return exporter_.get(); }
  const WAVEFORMATEX& ChosenWaveFormat() const { return chosenWave_; }
  // Float extraction: kind 0 with more than 16 bits.
  bool FloatMode(int index) const;

  int filterIndex = 1;
  bool filePerTrack = false;

 private:
  std::unique_ptr<VideoExport2> exporter_;
  int exporterKind_ = -1;
  WAVEFORMATEX chosenWave_{1, 2, 44100, 176400, 4, 16, 0};
};
