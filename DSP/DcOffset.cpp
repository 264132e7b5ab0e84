#include "DSP/DcOffset.h"

#include <cmath>
#include <cstdio>
#include <thread>

#include "DSP/RangeCommandFrame.h"
#include "DSP/RangeCommandHooks.h"
#include "DSP/RangeCommands.h"
#include "core/DestructiveWrite.h"
#include "core/Lists.h"
#include "core/Progress.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"

float DcThresholdDb = -99.0f;
uint8_t DcSeparateChannels = 1;

int64_t DcMeasurement::totalElements() const {
  SampleInfo* first = ProjectChannel(project, 0);
  if (!first || end <= start) return 0;
  return static_cast<int64_t>(Interleave(first)) * ProjectChannelCount(project) * (end - start);
}

double MeasureChannelMean(SampleInfo* channel, int64_t startElement, int64_t endElement, int stride,
                          ProgressReporter* progress, DcMeasurement* m, std::stop_token stop) {
  if (!channel || startElement >= endElement || startElement < 0) return 0.0;
  if (stride != 2) stride = 1;
  endElement = std::min(endElement, channel->si_Size);
  VPointer* c = CreateSamplePointer(channel, startElement, kVpRead, __FILE__, __LINE__, 1);
  if (!c) return 0.0;
  double sum = 0.0;
  int64_t reads = 0;
  for (int64_t p = startElement; p < endElement; p += stride) {
    if (m ? stop.stop_requested() : !KeepGoingFlag().load(std::memory_order_relaxed)) break;
    sum += GetNextSample16(c);
    if (stride == 2 && p + 1 < endElement) SkipNextSample(c);
    ++reads;
    if (m) m->elementsRead.fetch_add(1, std::memory_order_relaxed);
    if (progress && (reads & 4095) == 0) progress->Update(reads);
  }
  FreeVPointer(c, __FILE__, __LINE__);
  return reads ? sum / static_cast<double>(reads) : 0.0;
}

void DcMeasureThread(std::stop_token stop, DcMeasurement* m) {
  if (!m) return;
  if (IsProjectLoaded(m->project) && m->end > m->start) {
    const int n = ProjectChannelCount(m->project);
    for (int i = 0; i < n && !stop.stop_requested(); ++i) {
      SampleInfo* s = ProjectChannel(m->project, i);
      if (Interleave(s) == 2) {
        m->leftMean = static_cast<float>(
            MeasureChannelMean(s, 2 * m->start, 2 * m->end, 2, nullptr, m, stop));
        m->rightMean = static_cast<float>(
            MeasureChannelMean(s, 2 * m->start + 1, 2 * m->end, 2, nullptr, m, stop));
      } else {
        const auto mean =
            static_cast<float>(MeasureChannelMean(s, m->start, m->end, 1, nullptr, m, stop));
        (i == 0 ? m->leftMean : m->rightMean) = mean;
      }
    }
  }
  m->finished = true;
}

namespace {

ProjektInfo* measuredProject(ProjektInfo* project) {
  if (!project || project->pi_Kind != kProjektKindVip) return project;
  SampleInfo* track = reinterpret_cast<SampleInfo*>(ListFirst(&project->pi_Samples));
  const bool waveEdit = IsObjectWaveEditVip(project);
  for (int t = 0; track && t < project->pi_Mode;
       ++t, track = reinterpret_cast<SampleInfo*>(ListNext(&track->si_Node))) {
    for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
      auto* e = reinterpret_cast<PlayListEntry*>(n);
      if (e->ple_Kind != kEntryObject) continue;
      if (waveEdit || (e->ple_Flags & 1)) return e->ple_Project;
    }
    if (waveEdit) break;
  }
  return nullptr;
}

}  // namespace

int RunRemoveDcDialog(ProjektInfo* project, int64_t start, int64_t end) {
  DcMeasurement m;
  m.project = measuredProject(project);
  m.start = start;
  m.end = end;
  float threshold = DcThresholdDb;
  int separate = DcSeparateChannels;
  int ok = 0;
  {
    std::jthread worker;
    if (m.project) worker = std::jthread(DcMeasureThread, &m);
    auto dialog = rangeCommandHooks().removeDcDialog;
    ok = dialog ? dialog(m.project ? &m : nullptr, &threshold, &separate) : 0;
    // The worker stops on its own request and is joined here, before the
    // measurement and the project it reads can go away.
    worker.request_stop();
  }
  if (ok == 1) {
    if (threshold < 0) DcThresholdDb = threshold;
    DcSeparateChannels = separate ? 1 : 0;
  }
  return ok == 1 ? 1 : 0;
}

std::string DcLevelText(double mean) {
  if (std::fabs(mean) <= 0.5) return "---";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f dB", 20.0 * std::log10(std::fabs(mean) / 32767.0));
  return text;
}

void RemoveDcOffset(ProjektInfo* project, int64_t start, int64_t end) {
  if (!project) return;
  if (start > end) std::swap(start, end);
  if (start == end) {
    MsgNeedsMarkedRange();
    return;
  }
  const double threshold = std::pow(10.0, DcThresholdDb * 0.05) * 32767.0;
  const int64_t n = end - start;
  const int channels = ProjectChannelCount(project);
  for (int i = 0; i < channels && KeepGoingFlag(); ++i) {
    SampleInfo* s = ProjectChannel(project, i);
    if (!s) continue;
    ProgressReporter progress;
    if (Interleave(s) == 1) {
      progress.Start(0, 2 * n, kTextRemovingDc, 0);
      const double mean = MeasureChannelMean(s, start, end, 1, &progress);
      progress.SetOffset(n);
      if (std::fabs(mean) > threshold)
        AddOffsetToTrack(s, start, n, static_cast<float>(-mean), i, channels, 1, &progress);
    } else {
      progress.Start(0, 4 * n, kTextRemovingDc, 0);
      double left = MeasureChannelMean(s, 2 * start, 2 * end, 2, &progress);
      progress.SetOffset(n);
      double right = MeasureChannelMean(s, 2 * start + 1, 2 * end, 2, &progress);
      progress.SetOffset(2 * n);
      if (!DcSeparateChannels) {
        // Both channels take the correction of smaller magnitude.
        if (std::fabs(right) >= std::fabs(left))
          right = left;
        else
          left = right;
      }
      if (std::fabs(left) > threshold)
        AddOffsetToTrack(s, 2 * start, n, static_cast<float>(-left), i, channels, 2, &progress);
      progress.SetOffset(3 * n);
      if (std::fabs(right) > threshold)
        AddOffsetToTrack(s, 2 * start + 1, n, static_cast<float>(-right), i, channels, 2,
                         &progress);
    }
    progress.End();
  }
  RebuildProjectOverviews(project);
  DestructiveWriteFlag() = 0;
  PaintTracks(project);
  RedrawUsers(project);
  WriteHeader(project);
}
