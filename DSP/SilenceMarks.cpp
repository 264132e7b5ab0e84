#include "DSP/SilenceMarks.h"

#include <cmath>

#include "DSP/RangeCommandFrame.h"
#include "DSP/RangeCommandHooks.h"
#include "arranger/model/MarkerEntries.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"

namespace {

void setMarker(ProjektInfo* project, int64_t position, const char* name) {
  CursorEntryRequest request;
  request.position = position;
  request.name = name;
  NewCursorEntry(project, request, 0);
}

}  // namespace

int MarkSilenceInChannel(ProjektInfo* project, SampleInfo* channel, int64_t startElement,
                         int64_t endElement, int part, int parts, int threshold,
                         int minimumLength) {
  if (!project || !channel || startElement >= endElement || startElement < 0) return 0;
  endElement = std::min(endElement, channel->si_Size);
  if (startElement >= endElement) return 0;
  VPointer* c = CreateSamplePointer(channel, startElement, kVpRead, __FILE__, __LINE__, 0);
  if (!c) return 0;
  const int k = Interleave(channel);
  int pairs = 0;
  {
    ChannelProgress progress(startElement, endElement, kTextSearchingMaximum, part, parts);
    bool quiet = std::fabs(GetNextSample16(c)) < threshold;
    int64_t silenceStart = startElement;
    int64_t p = startElement + 1;
    while (p < endElement && KeepGoingFlag()) {
      const int64_t blockEnd = std::min(p + kSilenceBlock, endElement);
      double peak = 0;
      for (; p < blockEnd; ++p) {
        peak = std::max(peak, std::fabs(GetNextSample16(c)));
        if (!progress.step(p)) break;
      }
      if (p < blockEnd) break;  // cancelled inside the block
      if (quiet && peak > threshold) {
        if (p - silenceStart > minimumLength) {
          setMarker(project, silenceStart / k, "S");
          setMarker(project, p / k, "E");
          ++pairs;
        }
        quiet = false;
      } else if (!quiet && peak < threshold) {
        quiet = true;
        silenceStart = p;
      }
    }
  }
  FreeVPointer(c, __FILE__, __LINE__);
  return pairs;
}

void MarkSilenceCommand(ProjektInfo* project) {
  int first = 0, second = 0;
  auto dialog = rangeCommandHooks().removeSilenceDialog;
  if (!dialog || dialog(project, &first, &second) != 1) return;
  if (!project || project->pi_Length == 0) return;
  CommandRange r;
  if (!ResolveCommandRange(project, false, &r) || r.vip) return;
  if (!PrepareInPlaceEdit(r, kUndoMarkSilence, false, r.start, r.end)) return;
  const int n = ProjectChannelCount(r.wave);
  for (int i = 0; i < n && KeepGoingFlag(); ++i) {
    SampleInfo* s = ProjectChannel(r.wave, i);
    const int k = Interleave(s);
    MarkSilenceInChannel(r.wave, s, r.start * k, r.end * k, i, n, kSilenceThreshold,
                         kSilenceMinimum);
  }
  if (auto f = rangeCommandHooks().redrawProjectDisplays) f(r.wave);
  ++r.wave->pi_Changes;
  KeepGoingFlag() = 1;
}
