#include "DSP/NoiseSampleFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "DSP/DspServices.h"
#include "DSP/ProjectLength.h"
#include "DSP/ProjectToolHooks.h"
#include "DSP/RangeCommandFrame.h"
#include "core/FolderHelpers.h"
#include "core/KeyState.h"
#include "core/PageCache.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/Texts.h"

NoiseSampleFinder::NoiseSampleFinder(int startLevel)
    : level_(startLevel), startLevel_(startLevel) {}

NoiseSampleFinder::~NoiseSampleFinder() { Reset(); }

void NoiseSampleFinder::closePrintProject() {
  if (print_) CloseToolProject(print_);
  print_ = nullptr;
}

void NoiseSampleFinder::Reset() {
  results_.clear();
  index_ = -1;
  copied_ = -1;
  closePrintProject();
  level_ = startLevel_;
  scanned_.clear();
}

void NoiseSampleFinder::SetSearchHint(int position, int windowSeconds) {
  hint_ = position;
  windowSeconds_ = windowSeconds;
}

bool NoiseSampleFinder::Start(PlayListEntry* object, int lengthMs, int levelStep, int hint,
                              int windowSeconds, bool searchNow, NoisePrintHost* host) {
  if (!object || !object->ple_Project || object->ple_Project->pi_Kind != kProjektKindWave) {
    Reset();
    return false;
  }
  return begin(object->ple_Project, object->ple_StartZeit, object->ple_EndZeit,
               object->ple_SourceStart, object->ple_SourceEnd, object, lengthMs, levelStep, hint,
               windowSeconds, searchNow, host);
}

bool NoiseSampleFinder::StartOnProject(ProjektInfo* wave, int lengthMs, int levelStep, int hint,
                                       int windowSeconds, bool searchNow, NoisePrintHost* host) {
  if (!wave || wave->pi_Kind != kProjektKindWave) {
    Reset();
    return false;
  }
  return begin(wave, 0, wave->pi_Length, 0, wave->pi_Length, nullptr, lengthMs, levelStep, hint,
               windowSeconds, searchNow, host);
}

bool NoiseSampleFinder::begin(ProjektInfo* wave, int64_t objectStart, int64_t objectEnd,
                              int64_t fileStart, int64_t fileEnd, PlayListEntry* object,
                              int lengthMs, int levelStep, int hint, int windowSeconds,
                              bool searchNow, NoisePrintHost* host) {
  Reset();
  source_ = wave;
  object_ = object;
  objectStart_ = objectStart;
  objectEnd_ = objectEnd;
  fileStart_ = fileStart;
  fileEnd_ = std::min(fileEnd, wave->pi_Length);
  lengthMs_ = lengthMs;
  levelStep_ = std::max(1, levelStep);
  hint_ = hint;
  windowSeconds_ = windowSeconds;
  host_ = host;
  printSamples_ = static_cast<int>(lengthMs * static_cast<double>(wave->pi_SampleRate) * 0.001);
  if (printSamples_ <= 0 || !createPrintProject()) return false;
  print_->pi_RangeInfo.ri_Left = 0;
  print_->pi_RangeInfo.ri_Right = printSamples_ - 1;
  WriteHeader(print_);
  if (!searchNow) return true;
  const bool found = Search();
  updateStatus();
  return found;
}

bool NoiseSampleFinder::createPrintProject() {
  SampleInfo* first = ProjectChannel(source_, 0);
  if (!first) return false;
  std::string folder = FxPresetFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += "NoisePrintSamples/TEMP/";
  if (!CreateDirectoryPath(folder.c_str())) return false;
  const bool ram = (first->si_Flags & kSiRam) != 0;
  const std::string name = ram ? "TEMP.rap" : "TEMP.wav";
  NewProjektParams np;
  np.np_Kind = kProjektKindWave;
  np.np_Tracks = ProjectChannelCount(source_);
  np.np_SampleFlags = first->si_Flags & 0x3FFF;
  if (!ram) np.np_SampleFlags = (np.np_SampleFlags & ~0xFu) | kStorageNewFile | kSiWaveFile;
  np.np_SampleRate = source_->pi_SampleRate;
  np.np_Bits = first->si_Bits;
  np.np_FileKind = first->si_Bits == 32 ? 3 : 1;
  np.np_Tempo = source_->pi_Tempo > 0 ? source_->pi_Tempo : 120.0;
  np.np_TicksPerQuarter = source_->pi_TicksPerQuarter > 0 ? source_->pi_TicksPerQuarter : 384;
  np.np_Length = printSamples_;
  np.np_Folder = folder.c_str();
  np.np_Name = name.c_str();
  std::snprintf(np.np_SourceName, sizeof np.np_SourceName, "%s", name.c_str());
  print_ = NewProjectFromRequest(&np);
  if (!print_) return false;
  print_->pi_BeatsPerBar = source_->pi_BeatsPerBar;
  print_->pi_BeatUnit = source_->pi_BeatUnit;
  print_->pi_Displays = source_->pi_Displays;
  ToolMarkCurrentDisplay(print_);
  ToolResetView(print_);
  MarkBlocksInRangeForProject(print_, 0, printSamples_);
  return true;
}

int NoiseSampleFinder::ScanLevel(int level, std::vector<NoisePrintCandidate>* out) {
  if (!source_ || !out) return 0;
  scanned_.push_back(level);
  if (host_) host_->prepare();
  const int rate = source_->pi_SampleRate;
  int64_t start = fileStart_, end = fileEnd_;
  if (hint_ >= 0 && hint_ >= objectStart_ && hint_ < objectEnd_) {
    double factor = ObjectTempoFactor(object_);
    if (!(factor > 0) || std::fabs(factor - 1.0) < 0.000001) factor = 1.0;
    start = fileStart_ + static_cast<int64_t>(std::llround((hint_ - objectStart_) * factor));
    end = std::min(end, start + static_cast<int64_t>(windowSeconds_) * rate);
  }
  if (status_) {
    char text[256];
    std::snprintf(text, sizeof text, LoadTextById(kTextNoisePrintSearching, "%d"), level);
    status_->setText(text);
    status_->setBar(0, 0);
  }
  const int floor = static_cast<int>(1e-4 * 32768);
  const int threshold = static_cast<int>(std::pow(10.0, level / 20.0) * 32768);
  const int64_t silentAllowed = rate / 100;
  SampleInfo* channels[2] = {};
  int count = 0;
  for (int i = 0; i < ProjectChannelCount(source_) && count < 2; ++i)
    if (SampleInfo* s = ProjectChannel(source_, i)) channels[count++] = s;
  if (!count || start >= end) return 0;
  // An interleaved stereo channel gives both values of a frame.
  const int il = Interleave(channels[0]);
  const int values = count == 1 ? il : count;
  VPointer* cursors[2] = {};
  for (int i = 0; i < count; ++i)
    cursors[i] = CreateSamplePointer(channels[i], start * Interleave(channels[i]), kVpRead,
                                     __FILE__, __LINE__, 1);
  const size_t before = out->size();
  int64_t run = 0, runStart = 0, silent = 0, positive = 0, zero = 0, negative = 0;
  auto resetRun = [&] { run = silent = positive = zero = negative = 0; };
  const int64_t onePercent = std::max<int64_t>(1, (end - start) / 100);
  KeepGoingFlag() = 1;
  for (int64_t f = start; f < end; ++f) {
    if (((f - start) % onePercent) == 0) {
      if (status_) status_->setBar(0, static_cast<int>((f - start) * 100 / (end - start)));
      if (IsKeyDown(kVkEscape)) KeepGoingFlag() = 0;
      if (!KeepGoingFlag()) break;
    }
    int64_t sum = 0;
    for (int k = 0; k < values; ++k) {
      VPointer* c = count == 1 ? cursors[0] : cursors[k];
      const int x = c ? static_cast<int>(GetNextSample16(c)) : 0;
      sum += std::abs(x);
      if (x > 0)
        ++positive;
      else if (x < 0)
        ++negative;
      else
        ++zero;
    }
    const int64_t m = sum / values;
    if (m <= floor) ++silent;
    if (m <= threshold && silent <= silentAllowed) {
      if (run == 0) {
        if (m <= floor) {
          resetRun();
          continue;
        }
        runStart = f;
      }
      if (++run >= printSamples_) {
        if (zero < positive && zero < negative) out->push_back({runStart, f, level});
        resetRun();
      }
    } else {
      resetRun();
    }
  }
  for (VPointer* c : cursors)
    if (c) FreeVPointer(c, __FILE__, __LINE__);
  return static_cast<int>(out->size() - before);
}

bool NoiseSampleFinder::Search() {
  int a = startLevel_;
  int step = 10;
  int previous = -1;
  KeepGoingFlag() = 1;
  results_.clear();
  index_ = -1;
  for (;;) {
    std::vector<NoisePrintCandidate> found;
    const int n = ScanLevel(a, &found);
    level_ = static_cast<int>(std::floor(static_cast<double>(a) / levelStep_)) * levelStep_;
    if (!KeepGoingFlag()) {
      level_ -= levelStep_;
      KeepGoingFlag() = 1;
      break;
    }
    if (n == 0) {
      if (previous > 1) step /= 2;
      if (a >= 0) break;
      step = std::max(step, 1);
      a = std::min(a + step, 0);
    } else if (n == 1) {
      results_ = found;
      index_ = 0;
      break;
    } else {
      if (previous == 0) step /= 2;
      if (step <= 0 || a - step < -99) {
        // The threshold goes no lower: all of them are offered.
        results_ = found;
        index_ = 0;
        break;
      }
      a -= step;
    }
    previous = n;
  }
  return !results_.empty();
}

bool NoiseSampleFinder::FindNext(bool apply) {
  bool moved = false;
  if (index_ + 1 < GetResultCount()) {
    ++index_;
    moved = true;
  } else {
    KeepGoingFlag() = 1;
    bool any = false;
    while (level_ < 0 && KeepGoingFlag()) {
      level_ = std::min(level_ + levelStep_, 0);
      std::vector<NoisePrintCandidate> found;
      if (ScanLevel(level_, &found) == 0) continue;
      any = true;
      const int first = GetResultCount();
      for (const NoisePrintCandidate& c : found) {
        bool overlaps = false;
        for (const NoisePrintCandidate& e : results_)
          if (e.start <= c.end && c.start <= e.end) overlaps = true;
        if (!overlaps) results_.push_back(c);
      }
      if (GetResultCount() > first) {
        index_ = first;
        moved = true;
        break;
      }
    }
    if (!any && KeepGoingFlag()) MessageBoxId(kTextNoMoreNoisePrints, kMbOk | kMbIconInformation);
    KeepGoingFlag() = 1;
  }
  updateStatus();
  if (apply && moved) ApplyCandidate();
  return moved;
}

bool NoiseSampleFinder::ShowFirst(bool apply) {
  if (results_.empty()) return false;
  index_ = 0;
  updateStatus();
  if (apply) ApplyCandidate();
  return false;
}

bool NoiseSampleFinder::ShowPrevious(bool apply) {
  if (index_ <= 0) return false;
  --index_;
  updateStatus();
  if (apply) ApplyCandidate();
  return true;
}

bool NoiseSampleFinder::ShowLast(bool apply) {
  if (results_.empty() || index_ == GetResultCount() - 1) return false;
  index_ = GetResultCount() - 1;
  updateStatus();
  if (apply) ApplyCandidate();
  return true;
}

void NoiseSampleFinder::updateStatus() {
  if (index_ < 0 || index_ >= GetResultCount()) {
    if (status_) status_->clear();
    return;
  }
  const NoisePrintCandidate& c = results_[index_];
  if (print_ && copied_ != index_) {
    CopyRangeAllChannels(source_, print_, c.start, printSamples_, 0, 0);
    copied_ = index_;
    WriteHeader(print_);
  }
  if (status_) {
    char text[256];
    std::snprintf(text, sizeof text, LoadTextById(kTextNoisePrintPosition, "%d"), c.level);
    status_->setText(text);
    const double span = static_cast<double>(std::max<int64_t>(1, fileEnd_ - fileStart_));
    const int from = static_cast<int>((c.start - fileStart_) / span * 100);
    status_->setBar(from, from + static_cast<int>(printSamples_ / span * 100));
  }
}

void NoiseSampleFinder::ApplyCandidate() {
  if (TransportPlaying()) {
    StopTransport(17);
    return;
  }
  if (index_ < 0 || !print_) return;
  updateStatus();
  if (auto f = dspServices().togglePlayback) f(print_, 0, 0);
}
