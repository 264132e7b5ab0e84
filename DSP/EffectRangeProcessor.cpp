#include "DSP/EffectRangeProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "DSP/EffectCodes.h"
#include "DSP/EffectProcessingHooks.h"
#include "DSP/ChannelArrangement.h"
#include "DSP/DcOffset.h"
#include "DSP/NormalizeLevels.h"
#include "DSP/ProjectLength.h"
#include "DSP/ProjectToolHooks.h"
#include "DSP/RangeCommandFrame.h"
#include "DSP/RangeCommands.h"
#include "DSP/StretchRange.h"
#include "core/PageCache.h"
#include "core/SampleCursor.h"
#include "core/Settings.h"
#include "core/ShellHooks.h"
#include "core/Texts.h"

ShellAbortWindow::ShellAbortWindow(const char* text, int exclusive, void*)
    : box_(shellHook().OpenAbortWindow(text ? text : "", exclusive != 0)) {}

ShellAbortWindow::~ShellAbortWindow() {
  if (box_) shellHook().CloseAbortWindow(box_);
}

namespace {

// What the engine of a code did.
enum class Engine { Ran, Skipped, NotAvailable };

bool laterSubsystemCode(int code) {
  switch (code) {
    case 2:
    case 3:
    case 4:
    case 10:
    case 16:
    case 30:
    case 31:
    case 32:
    case 34:
    case 35:
    case 38:
    case 39:
    case 69:
      return true;
    default:
      return false;
  }
}

// The unprocessed head and tail of one channel file, in the 16-bit scale.
struct CrossfadeWindows {
  SampleInfo* source = nullptr;
  SampleInfo* destination = nullptr;
  int interleave = 1;
  std::vector<double> head, tail;
};

bool readElements(SampleInfo* s, int64_t element, int64_t count, std::vector<double>* out) {
  VPointer* c = CreateSamplePointer(s, element, kVpRead, __FILE__, __LINE__, 1);
  if (!c) return false;
  out->resize(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) (*out)[static_cast<size_t>(i)] = GetNextSample16(c);
  FreeVPointer(c, __FILE__, __LINE__);
  return true;
}

// Mixes the window into the destination from `frame`: head ramps from
// unprocessed to processed, tail from processed back to unprocessed. The
// gain steps per frame, so the first head frame and the last tail frame are
// the unprocessed samples exactly.
void mixWindow(SampleInfo* destination, int k, int64_t frame,
               const std::vector<double>& unprocessed, bool head) {
  const int64_t frames = static_cast<int64_t>(unprocessed.size()) / k;
  if (frames <= 0 || frame < 0) return;
  VPointer* c =
      CreateSamplePointer(destination, frame * k, kVpRead | kVpWrite, __FILE__, __LINE__, 1);
  if (!c) return;
  for (int64_t f = 0; f < frames; ++f) {
    const double g = head ? static_cast<double>(f) / frames : static_cast<double>(f + 1) / frames;
    for (int e = 0; e < k; ++e) {
      const double processed = GetSampleValue16(c);
      const double old = unprocessed[static_cast<size_t>(f * k + e)];
      PutNextSample16(c, head ? processed * g + old * (1.0 - g) : processed * (1.0 - g) + old * g);
    }
  }
  FreeVPointer(c, __FILE__, __LINE__);
}

// Copies the locked element of every frame from the source into the
// destination, converted between the two sample widths through the 16-bit
// scale (a 16-bit source into a float destination: x 1/32768).
void restoreLockedElement(SampleInfo* source, SampleInfo* destination, int locked, int64_t start,
                          int64_t to, int64_t frames) {
  if (Interleave(destination) != 2) return;
  VPointer* r = CreateSamplePointer(source, start * 2, kVpRead, __FILE__, __LINE__, 1);
  VPointer* w = CreateSamplePointer(destination, to * 2, kVpRead | kVpWrite, __FILE__, __LINE__, 1);
  if (r && w) {
    ChannelProgress progress(0, frames, kTextCutting, 0, 1);
    for (int64_t f = 0; f < frames; ++f) {
      for (int e = 0; e < 2; ++e) {
        const double v = GetNextSample16(r);
        if (e == locked)
          PutNextSample16(w, v);
        else
          SkipNextSample(w);
      }
      progress.step(f);
    }
  }
  if (r) FreeVPointer(r, __FILE__, __LINE__);
  if (w) FreeVPointer(w, __FILE__, __LINE__);
}

Engine runFrameworkEffect(ProjektInfo* destination, ProjektInfo* source, IAudioEffect* chain,
                          int effectTypeId, int64_t start, int64_t end, int64_t destinationPosition,
                          double* lengthFactor) {
  const EffectProcessingHooks& h = effectProcessingHooks();
  if (!chain || !h.renderObjectWithEffects || (h.chainHoldsEffect && !h.chainHoldsEffect(chain)))
    return Engine::NotAvailable;
  // A temporary object over the range of the source's first channel, with
  // the chain in its effect slot.
  PlayListEntry object{};
  IAudioEffect* slot[1] = {chain};
  object.ple_Sample = ProjectChannel(source, 0);
  object.ple_Project = source;
  object.ple_SourceStart = object.ple_StartZeit = object.ple_SourceMin = start;
  object.ple_SourceEnd = object.ple_EndZeit = object.ple_SourceMax = end;
  object.ple_AudibleEnd = end;
  object.ple_RateFactor = 1.0f;
  object.ple_Tempo = 1.0f;
  object.ple_EffectChain = slot;
  object.ple_EffectCount = 1;
  const double factor = effectTypeId == 25 ? *lengthFactor : 1.0;
  if (!h.renderObjectWithEffects(destination, &object, 0, destinationPosition, factor))
    return Engine::NotAvailable;
  // The renderer renders at the object's own length; a time stretch then
  // takes the rendered block to its new length (the stretch engine's least
  // form resamples it linearly).
  if (effectTypeId == 25 && std::fabs(factor - 1.0) >= 1e-6 && KeepGoingFlag().load())
    TimeStretchRange(destination, destination, destinationPosition,
                     destinationPosition + (end - start), destinationPosition, factor);
  return Engine::Ran;
}

}  // namespace

bool EffectEngineAvailable(int code, int effectTypeId) {
  (void)effectTypeId;
  if (code == kEffectCodeFramework)
    return effectProcessingHooks().renderObjectWithEffects != nullptr;
  switch (code) {
    case 8:
    case 9:
    case 21:
    case 26:
    case 15:
    case 17:
    case 27:
    case 28:
      return true;
    default:
      return false;
  }
}

int ProcessEffectRange(ProjektInfo* destination, ProjektInfo* source, void* effectData,
                       PlayListEntry* object, int code, int effectTypeId, int64_t start,
                       int64_t end, int64_t destinationPosition, int copyFirst,
                       int crossfadeAllowed, double* lengthFactor, int mode, int channelFlags,
                       IAudioEffect* chain, unsigned extraLength) {
  (void)effectData;
  (void)object;
  (void)mode;
  if (!source || source->pi_Kind != 1) return 0;
  if (!destination) destination = source;
  double ownFactor = 1.0;
  if (!lengthFactor) lengthFactor = &ownFactor;
  if (end < start) std::swap(start, end);
  const int64_t length = end - start;

  // Step 1: the usage event and the stop of playback.
  char shortName[32];
  GetEffectShortName(code == kEffectCodeFramework ? effectTypeId : code, shortName);
  char event[64];
  std::snprintf(event, sizeof event, "Destructive FX %s.fct", shortName);
  ToolUsageEvent(event);
  StopTransport(17);

  SampleInfo* first = ProjectChannel(source, 0);
  if (!first) return 0;

  // An engine this build does not have writes nothing at all.
  const bool available = !laterSubsystemCode(code) && EffectEngineAvailable(code, effectTypeId) &&
                         (code != kEffectCodeFramework || chain);
  if (!available) return 0;

  // Step 2: the first copy for engines that work in place.
  if (copyFirst && EffectReadsSourceCopy(code)) {
    CopyRangeAllChannels(source, destination, start, length, destinationPosition,
                         kTextCreatingUndoFile);
    if (!KeepGoingFlag().load()) return 0;
  }

  // Step 3: the unprocessed windows of every channel file (the crossfade
  // of a project with two mono files covers both).
  std::vector<CrossfadeWindows> windows;
  int64_t fadeFrames = 0;
  if (crossfadeAllowed && (WantsEffectCrossfade(code) ||
                           (code == kEffectCodeFramework && WantsEffectCrossfade(effectTypeId)))) {
    fadeFrames =
        static_cast<int64_t>(source->pi_SampleRate) * MainSettings.EffectCrossfadeLen / 1000;
    if (length < 2 * fadeFrames) fadeFrames = length / 2;
    if (fadeFrames > 0) {
      for (int i = 0; i < ProjectChannelCount(source); ++i) {
        CrossfadeWindows w;
        w.source = ProjectChannel(source, i);
        w.destination = ProjectChannel(destination, i);
        if (!w.source || !w.destination) break;
        w.interleave = Interleave(w.source);
        const int k = w.interleave;
        if (!readElements(w.source, start * k, fadeFrames * k, &w.head)) w.head.clear();
        if (!readElements(w.source, (end - fadeFrames) * k, fadeFrames * k, &w.tail))
          w.tail.clear();
        windows.push_back(std::move(w));
      }
    }
  }

  // Step 4: the channel lock for work in place.
  int selection = channelFlags & kChannelSelectionMask;
  if (selection == 3) selection = 1;
  const bool stereoFirst = Interleave(first) == 2;
  if (selection && stereoFirst && *lengthFactor == 1.0 && destination == source &&
      destinationPosition == start)
    first->si_Flags2 |= selection == 1 ? kSiKeepLeft : kSiKeepRight;

  // Step 5: the progress box of long ranges.
  ShellAbortWindow* box = nullptr;
  if (length >= kEffectProgressBoxFrames)
    box = new ShellAbortWindow(LoadTextById(kTextComputingEffects, "Berechne Audio Effekte ....."),
                               0, nullptr);

  // Step 6: the engine.
  int result = 1;
  bool restore = true;
  Engine ran = Engine::Ran;
  switch (code) {
    case 8:
      if (copyFirst)
        ran = Engine::Skipped;
      else
        RemoveDcOffset(source, start, end);
      break;
    case 9:
      if (copyFirst)
        ran = Engine::Skipped;
      else
        SwapChannelsInRange(source, start, end);
      break;
    case 15:
    case 17: {
      // The stretch engine's least form resamples the range linearly by
      // the stretch factor into the destination, which the caller has
      // sized for it.
      const double factor = CurrentStretchFactor();
      if (!TimeStretchRange(destination, source, start, end, destinationPosition,
                            factor > 0 ? factor : 1.0) &&
          KeepGoingFlag().load())
        ran = Engine::NotAvailable;
      break;
    }
    case 21:
    case 26:
      CopyRangeAllChannels(source, destination, start, length, destinationPosition,
                           kTextCopyingProject);
      break;
    case 27:
      ReverseProjectRange(destination, destinationPosition, length);
      break;
    case 28: {
      first->si_Flags2 &= ~(kSiKeepLeft | kSiKeepRight);
      selection = 0;
      restore = false;
      // Objects normalized separately: this range is measured by itself.
      if (ProgramProcessingFlags & kProcNormalizeSeparately)
        PeakOfProjectRange(source,
                           std::min(source->pi_RangeInfo.ri_Left, source->pi_RangeInfo.ri_Right),
                           std::max(source->pi_RangeInfo.ri_Left, source->pi_RangeInfo.ri_Right),
                           channelFlags & kChannelSelectionMask);
      const float peak = static_cast<float>(MeasuredPeakLevel);
      if (copyFirst)
        NormalizeRangeCopy(source, destination, start, end, destinationPosition, peak,
                           channelFlags & kChannelSelectionMask);
      else
        result = NormalizeRange(source, peak, channelFlags & kChannelSelectionMask);
      break;
    }
    case kEffectCodeFramework:
      ran = runFrameworkEffect(destination, source, chain, effectTypeId, start, end,
                               destinationPosition, lengthFactor);
      break;
    default:
      ran = Engine::NotAvailable;
      break;
  }

  if (ran == Engine::Ran) {
    // Step 7: the locked channel of output that went elsewhere.
    const bool elsewhere = destination != source || destinationPosition != start;
    if (restore && !(code == 38 && (channelFlags & kChannelFlagPluginDelay)) && selection &&
        stereoFirst && (*lengthFactor == 1.0 || *lengthFactor == 0.0) && elsewhere) {
      first->si_Flags2 &= ~(kSiKeepLeft | kSiKeepRight);
      if (SampleInfo* to = ProjectChannel(destination, 0)) {
        // The engine's output goes to the file before the restore.
        WriteAllPagesForSI(destination, to, 0);
        restoreLockedElement(first, to, selection == 1 ? 0 : 1, start,
                             destinationPosition + extraLength, length);
      }
      RebuildProjectOverviews(destination);
    }
  }
  // Step 8.
  first->si_Flags2 &= ~(kSiKeepLeft | kSiKeepRight);

  if (ran == Engine::Ran) {
    // Step 9: the crossfades at both ends of the written range.
    const int64_t at = destinationPosition + extraLength;
    const int64_t written =
        *lengthFactor > 0 ? static_cast<int64_t>(length * *lengthFactor) : length;
    for (const CrossfadeWindows& w : windows) {
      if (!w.head.empty()) mixWindow(w.destination, w.interleave, at, w.head, true);
      if (!w.tail.empty())
        mixWindow(w.destination, w.interleave, at + written - fadeFrames, w.tail, false);
    }
    if (!windows.empty()) {
      RebuildProjectOverviews(destination);
      PaintTracks(destination);
    }
  }

  // Step 10. The header written is the destination's: a source read for
  // another project stays as it was.
  if (code == kEffectCodeFramework && effectTypeId == 25 &&
      effectProcessingHooks().releaseBeatMarkers)
    effectProcessingHooks().releaseBeatMarkers();
  if (ran == Engine::Ran) WriteHeader(destination);
  delete box;

  if (ran == Engine::NotAvailable) return 0;
  // A cancel while the engine ran is no success.
  if (!KeepGoingFlag().load()) return 0;
  return result;
}
