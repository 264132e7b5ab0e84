// The noise print finder: searches an arrangement object (or a wave
// project) for quiet passages of a given length that can serve as a noise
// print for the denoiser, stretches whose level stays below a threshold
// without being digital silence. It moves the threshold step by step until
// it finds one passage (or a small set), lets the user step through the
// candidates, copies the chosen one into the temporary print project "TEMP"
// (folder "NoisePrintSamples" of the effect preset folder) and plays it.
//
// Levels are dB of the 16-bit scale, as the sample cursors read samples.
// Owned and driven by the noise-print wizard. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ProjectRecords.h"

constexpr uint32_t kTextNoisePrintSearching = 21805;
constexpr uint32_t kTextNoisePrintPosition = 21806;
constexpr uint32_t kTextNoMoreNoisePrints = 21815;

struct NoisePrintCandidate {
  int64_t start = 0;  // source-file frames
  int64_t end = 0;    // the last frame of the passage
  int level = 0;      // the threshold (dB) it was found at
};

// The wizard's status bar: a text and a position bar (0..100).
class NoisePrintStatus {
 public:
  virtual ~NoisePrintStatus() = default;
  virtual void setText(const std::string& text) = 0;
  virtual void setBar(int from, int to) = 0;
  virtual void clear() = 0;
};

// The effect host that is asked to prepare before samples are read.
class NoisePrintHost {
 public:
  virtual ~NoisePrintHost() = default;
  virtual void prepare() = 0;
};

class NoiseSampleFinder {
 public:
  explicit NoiseSampleFinder(int startLevel = -50);
  ~NoiseSampleFinder();
  NoiseSampleFinder(const NoiseSampleFinder&) = delete;
  NoiseSampleFinder& operator=(const NoiseSampleFinder&) = delete;

  // Begins a search in an object of a VIP (its source wave project).
  // Returns whether a candidate was found (with searchNow), else whether
  // the print project could be made; 0 without object or print project.
  bool Start(PlayListEntry* object, int lengthMs, int levelStep, int hintPosition,
             int windowSeconds, bool searchNow, NoisePrintHost* host);
  // The same over a whole wave project.
  bool StartOnProject(ProjektInfo* wave, int lengthMs, int levelStep, int hintPosition,
                      int windowSeconds, bool searchNow, NoisePrintHost* host);
  void SetSearchHint(int position, int windowSeconds);
  bool Search();
  bool FindNext(bool apply);
  bool ShowFirst(bool apply);
  bool ShowPrevious(bool apply);
  bool ShowLast(bool apply);
  void ApplyCandidate();
  // One pass at a threshold: the candidates found appended to out; their
  // number.
  int ScanLevel(int level, std::vector<NoisePrintCandidate>* out);
  void Reset();

  int GetResultCount() const { return static_cast<int>(results_.size()); }
  int GetCurrentIndex() const { return index_; }
  void SetStatusWindow(NoisePrintStatus* status) { status_ = status; }
  int currentLevel() const { return level_; }
  int printSamples() const { return printSamples_; }
  ProjektInfo* printProject() const { return print_; }
  const std::vector<NoisePrintCandidate>& results() const { return results_; }
  // The thresholds of every scan so far (for the wizard's display and the
  // tests).
  const std::vector<int>& scannedLevels() const { return scanned_; }

 private:
  bool begin(ProjektInfo* wave, int64_t objectStart, int64_t objectEnd, int64_t fileStart,
             int64_t fileEnd, PlayListEntry* object, int lengthMs, int levelStep, int hintPosition,
             int windowSeconds, bool searchNow, NoisePrintHost* host);
  bool createPrintProject();
  void updateStatus();
  void closePrintProject();

  int level_;
  int startLevel_;
  int lengthMs_ = 0;
  int printSamples_ = 0;
  int levelStep_ = 5;
  int windowSeconds_ = 600;
  int hint_ = -1;
  std::vector<NoisePrintCandidate> results_;
  int index_ = -1;
  int copied_ = -1;
  ProjektInfo* source_ = nullptr;
  PlayListEntry* object_ = nullptr;
  int64_t objectStart_ = 0, objectEnd_ = 0, fileStart_ = 0, fileEnd_ = 0;
  ProjektInfo* print_ = nullptr;
  NoisePrintStatus* status_ = nullptr;
  NoisePrintHost* host_ = nullptr;
  std::vector<int> scanned_;
};
