#include "DSP/EffectPreview.h"

#include <algorithm>
#include <cmath>

#include "DSP/EffectCodes.h"
#include "DSP/EffectProcessingHooks.h"
#include "DSP/EffectRangeProcessor.h"
#include "DSP/FadeRange.h"
#include "DSP/ProjectLength.h"
#include "DSP/ProjectToolHooks.h"
#include "DSP/RangeCommandFrame.h"
#include "DSP/StretchRange.h"
#include "arranger/model/RangeMarkerCopy.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/Settings.h"

namespace {

constexpr int kPreviewPlayMode = 8;

bool anyOf(int code, std::initializer_list<int> codes) {
  for (int c : codes)
    if (c == code) return true;
  return false;
}

// Codes whose engine works in place: they preview on a copy of the range.
bool previewsOnCopy(int code) { return anyOf(code, {5, 10, 20, 28, 30, 31, 32, 34, 35, 38, 39}); }

double playSpeedOf(const PlayListEntry* object) {
  return object->ple_RateFactor > 0 ? object->ple_RateFactor : 1.0;
}

bool objectLoops(const PlayListEntry* o) {
  return (o->ple_Flags & 0x40) && o->ple_LoopEnd - o->ple_LoopStart > 0;
}

// Source positions of [left, right): back by the whole loops passed, the
// end cut to the loop end.
void foldIntoLoop(const PlayListEntry* o, int64_t* left, int64_t* right) {
  if (!objectLoops(o)) return;
  const int64_t loop = o->ple_LoopEnd - o->ple_LoopStart;
  if (*left >= o->ple_LoopStart) {
    const int64_t back = loop * ((*left - o->ple_LoopStart) / loop);
    *left -= back;
    *right -= back;
  }
  if (*right > o->ple_LoopEnd) *right = o->ple_LoopEnd;
}

ProjektInfo* selectedObjectSource(ProjektInfo* vip, PlayListEntry** objectOut) {
  const EffectProcessingHooks& h = effectProcessingHooks();
  PlayListEntry* o = h.findSelectedObject ? h.findSelectedObject(vip, nullptr) : nullptr;
  if (objectOut) *objectOut = o;
  return o && o->ple_Project && o->ple_Project->pi_Kind == 1 ? o->ple_Project : nullptr;
}

constexpr uint32_t kLockBits = kPiLockLeft | kPiLockRight;

void playPreview(ProjektInfo* preview) {
  const EffectProcessingHooks& h = effectProcessingHooks();
  if (h.setPlayProject) h.setPlayProject(preview);
  if (h.getPlaySpeed && h.setPlaySpeed && h.getPlaySpeed() < 0) h.setPlaySpeed(1.0);
  preview->pi_PlayMode = kPreviewPlayMode;
  if (h.preparePlayback && h.preparePlayback(preview, 1.0, 1) && h.startPlayback)
    h.startPlayback(preview, 0);
}

// The wave project a preview of the project reads and the span of it that
// the preview covers: a wave project's marked range, at most "PreViewTime"
// seconds (for code 20 plus the plug-in delay); for a VIP the selected
// object's source from the range start inside the object (else the
// object's start), loop-aware, cut to the object's end or loop end, in the
// source's play-speed positions. False without a wave to preview.
bool previewSpan(ProjektInfo* project, int code, ProjektInfo** waveOut, int64_t* startOut,
                 int64_t* lengthOut) {
  if (project->pi_Kind == 1) {
    const int64_t longest = static_cast<int64_t>(static_cast<double>(project->pi_SampleRate) *
                                                 MainSettings.PreViewTime);
    const int64_t start = std::min(project->pi_RangeInfo.ri_Left, project->pi_RangeInfo.ri_Right);
    int64_t length =
        std::max(project->pi_RangeInfo.ri_Left, project->pi_RangeInfo.ri_Right) - start;
    length = std::min(length, longest);
    if (code == 20) length += MainSettings.AlgorithmixDescratcherLatency;
    *waveOut = project;
    *startOut = start;
    *lengthOut = length;
    return true;
  }
  PlayListEntry* object = nullptr;
  ProjektInfo* wave = selectedObjectSource(project, &object);
  if (!wave) return false;
  int64_t left = std::min(project->pi_RangeInfo.ri_Left, project->pi_RangeInfo.ri_Right);
  if (left < object->ple_StartZeit || left > object->ple_EndZeit) left = object->ple_StartZeit;
  int64_t from = left - object->ple_StartZeit + object->ple_SourceStart;
  int64_t limit = object->ple_SourceEnd;
  int64_t to = limit;
  foldIntoLoop(object, &from, &to);
  if (objectLoops(object)) limit = std::min(limit, object->ple_LoopEnd);
  const int64_t objectLongest =
      static_cast<int64_t>(static_cast<double>(wave->pi_SampleRate) * MainSettings.PreViewTime);
  const int64_t length = std::min(objectLongest, limit - from);
  const double speed = playSpeedOf(object);
  *waveOut = wave;
  *startOut = static_cast<int64_t>(std::llround(from * speed));
  *lengthOut = std::max<int64_t>(0, static_cast<int64_t>(std::llround(length * speed)));
  return true;
}

}  // namespace

double& SharedStretchFactor() { return sharedStretchValues().factor; }

void MapRangeToObjectWave(ProjektInfo* wave, PlayListEntry* o, ProjektInfo* vip) {
  if (!wave || !o || !vip) return;
  int64_t left = std::min(vip->pi_RangeInfo.ri_Left, vip->pi_RangeInfo.ri_Right);
  int64_t right = std::max(vip->pi_RangeInfo.ri_Left, vip->pi_RangeInfo.ri_Right);
  if (left < o->ple_StartZeit || right > o->ple_EndZeit) {
    left = o->ple_StartZeit;
    right = o->ple_EndZeit;
  } else if (left == right) {
    right = o->ple_EndZeit;
  }
  const int64_t shift = o->ple_SourceStart - o->ple_StartZeit;
  left += shift;
  right += shift;
  foldIntoLoop(o, &left, &right);
  const double speed = playSpeedOf(o);
  const EffectProcessingHooks& h = effectProcessingHooks();
  if (h.drawRangeOnTracks) h.drawRangeOnTracks(wave, nullptr);
  wave->pi_RangeInfo.ri_Left = static_cast<int64_t>(std::llround(left * speed));
  wave->pi_RangeInfo.ri_Right = static_cast<int64_t>(std::llround(right * speed));
  if (h.drawRangeOnTracks) h.drawRangeOnTracks(wave, nullptr);
}

ProjektInfo* CreatePreviewCopy(ProjektInfo* source, int copy, int64_t start, int64_t end) {
  if (!source || source->pi_Kind != 1) return nullptr;
  const EffectProcessingHooks& h = effectProcessingHooks();
  if (h.findPreviewProject && h.findPreviewProject() == source) {
    MessageBoxId(kTextCannotCopyIntoItself, kMbOk | kMbIconWarning);
    return nullptr;
  }
  if (!h.createPreviewProject) return nullptr;
  // The old preview is about to be closed: the engine may still hold it
  // from its last play, and must not keep a pointer to a closed project.
  if (ProjektInfo* old = h.findPreviewProject ? h.findPreviewProject() : nullptr)
    if (h.releaseProjectFromEngine) h.releaseProjectFromEngine(old);
  if (end < start) std::swap(start, end);
  ProjektInfo* preview = h.createPreviewProject(source, end - start);
  if (!preview) return nullptr;
  if (copy) {
    CopyRangeAllChannels(source, preview, start, end - start, 0, kTextCreatingPreview);
    CopyRangeEntriesInRange(source, preview, start, end);
    CopyCursorEntriesInRange(source, preview, start, end, 0, 0, 1.0f);
    ToolResetView(preview);
    preview->pi_RangeInfo.ri_Left = 0;
    preview->pi_RangeInfo.ri_Right = end - start;
    WriteHeader(preview);
    if (h.bringToTop) h.bringToTop(source);
  }
  return preview;
}

int StartEffectPreview(ProjektInfo* project, int code, void* effectData) {
  if (TransportPlaying()) {
    StopTransport(17);
    return 0;
  }
  if (!project) return 0;
  const bool onCopy = previewsOnCopy(code);
  double factor = 1.0;
  if (code == 15 || code == 17) factor = CurrentStretchFactor();
  if (code == 16) factor = 1.0 / SharedStretchFactor() + 1.0;
  if (!(factor > 0) || !std::isfinite(factor)) factor = 1.0;

  ProjektInfo* wave = nullptr;
  int64_t start = 0, length = 0;
  if (!previewSpan(project, code, &wave, &start, &length)) return 0;
  int copyMode = kModePreviewCopy, readMode = kModePreviewRead;
  if (project->pi_Kind != 1) {
    copyMode = kModePreviewObjectCopy;
    readMode = kModePreviewObjectRead;
  }

  const int64_t previewLength = static_cast<int64_t>(std::llround(length * factor));
  ProjektInfo* preview = CreatePreviewCopy(wave, onCopy ? 1 : 0, start, start + previewLength);
  if (!preview) return 0;

  KeepGoingFlag() = 1;
  double one = 1.0;
  int result;
  if (onCopy)
    result = ProcessEffectRange(preview, preview, effectData, nullptr, code, 0, 0, length, 0, 0, 1,
                                &one, copyMode, 0, nullptr, 0);
  else
    result = ProcessEffectRange(preview, wave, effectData, nullptr, code, 0, start, start + length,
                                0, 1, 1, &one, readMode, 0, nullptr, 0);

  if (code == 16) {
    SetProjectLength(preview, static_cast<int64_t>(length / SharedStretchFactor()));
    ToolResetView(preview);
  }
  if (code == 20) {
    const int64_t delay = MainSettings.AlgorithmixDescratcherLatency;
    preview->pi_RangeInfo.ri_Left = delay;
    if (SampleInfo* first = ProjectChannel(preview, 0)) {
      const int k = Interleave(first);
      const FadeParameters saved = CurrentFadeParameters();
      SetFadeParameters(0, 100, 0);
      FadeTrackRange(first, delay * k, (delay + kPreviewFadeFrames) * k, 0, 1);
      SetFadeParameters(100, 0, 0);
      const int64_t last = preview->pi_Length;
      FadeTrackRange(first, (last - kPreviewFadeFrames) * k, last * k, 0, 1);
      CurrentFadeParameters() = saved;
    }
  }

  KeepGoingFlag() = 1;
  preview->pi_Flags3 = (preview->pi_Flags3 & ~kLockBits) | (wave->pi_Flags3 & kLockBits);
  if (result) playPreview(preview);
  return result;
}

void TogglePlainPreview() {
  if (TransportPlaying()) {
    StopTransport(17);
    return;
  }
  const EffectProcessingHooks& h = effectProcessingHooks();
  ProjektInfo* preview = h.findPreviewProject ? h.findPreviewProject() : nullptr;
  if (!preview) {
    // None yet: the preview is made from the active project's span,
    // unprocessed.
    ProjektInfo* project = GetActiveProject();
    ProjektInfo* wave = nullptr;
    int64_t start = 0, length = 0;
    if (!project || !previewSpan(project, 0, &wave, &start, &length)) return;
    preview = CreatePreviewCopy(wave, 1, start, start + length);
    if (!preview) return;
    KeepGoingFlag() = 1;
    preview->pi_Flags3 = (preview->pi_Flags3 & ~kLockBits) | (wave->pi_Flags3 & kLockBits);
  }
  playPreview(preview);
}

int StartLiveEffectPreview(ProjektInfo* project, void* effectData, int code, int channels) {
  if (!project) return 0;
  if (project->pi_Kind == 2) {
    ProjektInfo* source = selectedObjectSource(project, nullptr);
    if (!source) return 0;
    source->pi_Flags3 = (source->pi_Flags3 & ~kLockBits) | (project->pi_Flags3 & kLockBits);
    project = source;
  }
  if (channels < 0) {
    SampleInfo* first = ProjectChannel(project, 0);
    channels = first ? Interleave(first) : 1;
    if (anyOf(code, {8, 30, 32, 34, 101}) && ProjectChannelCount(project) == 2) channels = 2;
    if (anyOf(code, {36, 38, 39})) channels = 2;
    if (code == 31) channels = 1;
  }
  const EffectProcessingHooks& h = effectProcessingHooks();
  if (!h.playPreviewSource) return 0;
  return h.playPreviewSource(project, effectData, static_cast<char>(code), channels,
                             project->pi_SampleRate, 0);
}

int EndEffectDialogPreview(ProjektInfo* project, int code) {
  if (!project) return 0;
  if (project->pi_Kind == 2) {
    PlayListEntry* object = nullptr;
    ProjektInfo* source = selectedObjectSource(project, &object);
    if (!source) return 0;
    MapRangeToObjectWave(source, object, project);
    project = source;
  }
  const EffectProcessingHooks& h = effectProcessingHooks();
  const int state = h.livePreviewState ? h.livePreviewState() : 0;
  const bool fftWindow = EffectHasPreviewWindow(code);
  if (state == 1) {
    if (fftWindow && h.resetFftDisplays) h.resetFftDisplays(code);
    if (h.stopAudioOutUnits) h.stopAudioOutUnits(1);
    // The preview no longer plays.
    if (h.setLivePreviewState) h.setLivePreviewState(0);
    return 0;
  }
  if (state == 2) {
    if (h.setLivePreviewState) h.setLivePreviewState(0);
    return 0;
  }
  if (!TransportPlaying()) {
    if (anyOf(code, {3, 5, 36, 38, 39})) project->pi_PlayMode = 0;
    if (anyOf(code, {7, 8, 30, 31, 32, 34, 101})) project->pi_PlayMode &= ~0x40u;
    return 1;
  }
  if (fftWindow && h.resetFftDisplays) h.resetFftDisplays(code);
  if (h.stopAudioOutUnits) h.stopAudioOutUnits(0);
  return 0;
}

void StartProjectPreviewPlayback(ProjektInfo* project) {
  if (!project) return;
  const EffectProcessingHooks& h = effectProcessingHooks();
  project->pi_PlayMode |= 4;
  if (h.setPlayProject) h.setPlayProject(project);
  if (h.preparePlayback && h.preparePlayback(project, 1.0, 1) && h.startPlayback)
    h.startPlayback(project, 0);
}
