#include "DSP/RangeCommandFrame.h"

#include <algorithm>

#include "DSP/RangeCommandHooks.h"
#include "core/DestructiveWrite.h"
#include "core/Lists.h"
#include "core/Progress.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"
#include "core/Requesters.h"
#include "core/SampleStoreHooks.h"
#include "core/WaveMode.h"
#include "dialogs/model/WaveUndoCopies.h"

RangeCommandHooks& rangeCommandHooks() {
  static RangeCommandHooks hooks;
  return hooks;
}

std::atomic<int>& KeepGoingFlag() { return processingCancelState().goOn; }

bool IsObjectWaveEditVip(const ProjektInfo* p) {
  return p && p->pi_Kind == kProjektKindVip && (p->pi_State & kPiStateWaveMode);
}

bool IsMidiWaveProject(const ProjektInfo* p) {
  return p && p->pi_Kind == kProjektKindWave && (p->pi_Flags & 8);
}

int CheckWaveProcessingAllowed(ProjektInfo* project, int allowVipObjectMode) {
  if (!project) return 0;
  if (IsMidiWaveProject(project)) {
    MessageBoxId(kTextMidiProject, kMbOk | kMbIconWarning);
    return 0;
  }
  if (allowVipObjectMode && IsObjectWaveEditVip(project)) return 1;
  if (project->pi_Kind == kProjektKindWave) {
    if ((project->pi_Flags3 & kPiReadOnlyBits) && !(project->pi_Flags3 & kPiMayReopen)) {
      MessageBoxId(kTextReadOnlyProject, kMbOk | kMbIconWarning);
      return 0;
    }
    return 1;
  }
  MessageBoxId(kTextNeedsWaveProject, kMbOk | kMbIconWarning);
  return 0;
}

int ReopenProjectSampleFiles(ProjektInfo* project, int writeMode, int) {
  if (!project) return 0;
  bool disk = false;
  for (int i = 0; i < ProjectChannelCount(project); ++i) {
    if (SampleInfo* s = ProjectChannel(project, i); s && (s->si_Flags & kSiDisk)) disk = true;
  }
  if (!disk) return 1;
  auto f = rangeCommandHooks().reopenSampleFiles;
  return f ? f(project, writeMode) : 0;
}

SampleInfo* ProjectChannel(ProjektInfo* project, int index) {
  if (!project || index < 0 || index >= project->pi_Mode) return nullptr;
  ListNode* n = ListFirst(&project->pi_Samples);
  for (int i = 0; n && i < index; ++i) n = ListNext(n);
  return reinterpret_cast<SampleInfo*>(n);
}

int ProjectChannelCount(const ProjektInfo* project) { return project ? project->pi_Mode : 0; }

bool ResolveCommandRange(ProjektInfo* project, bool emptyMeansWhole, CommandRange* out) {
  if (!project || !out) return false;
  int64_t start = std::min(project->pi_RangeInfo.ri_Left, project->pi_RangeInfo.ri_Right);
  int64_t end = std::max(project->pi_RangeInfo.ri_Left, project->pi_RangeInfo.ri_Right);
  if (start == end) {
    if (!emptyMeansWhole) {
      MsgNeedsMarkedRange();
      return false;
    }
    start = 0;
    end = project->pi_Length;
  }
  *out = {};
  if (IsObjectWaveEditVip(project)) {
    ProjektInfo* wave = nullptr;
    int64_t s = 0, e = 0;
    PlayListEntry* object = nullptr;
    if (!ResolveObjectForWaveEdit(project, 0, &wave, &s, &e, &object, start, end) || !wave)
      return false;
    out->wave = wave;
    out->vip = project;
    start = s;
    end = e;
  } else {
    out->wave = project;
  }
  if (out->wave->pi_Kind != kProjektKindWave) return false;
  out->start = std::clamp<int64_t>(start, 0, out->wave->pi_Length);
  out->end = std::clamp<int64_t>(end, out->start, out->wave->pi_Length);
  return out->end > out->start || emptyMeansWhole;
}

bool PrepareInPlaceEdit(const CommandRange& range, int undoKind, bool reopen, int64_t resultStart,
                        int64_t resultEnd) {
  ProjektInfo* wave = range.wave;
  if (!wave) return false;
  if (!range.vip) {
    KeepGoingFlag() = 1;
    CreateUndoRangeCopy(wave, range.start, range.end, resultStart, resultEnd, 1, undoKind, 0);
    if (!KeepGoingFlag()) {
      KeepGoingFlag() = 1;
      return false;
    }
  }
  if (reopen && (wave->pi_Flags3 & kPiReadOnlyBits)) {
    // Read-only files that may not be reopened, or a reopen that failed,
    // leave the samples alone: nothing is written into a file opened for
    // reading.
    if (!(wave->pi_Flags3 & kPiMayReopen) || !ReopenProjectSampleFiles(wave, 2, 0)) {
      if (!range.vip) DropNewestWaveUndoCopy(wave);
      return false;
    }
    wave->pi_Flags3 &= ~kPiReadOnlyBits;
  }
  return true;
}

void RebuildChannelOverview(SampleInfo* channel) {
  if (auto f = sampleStoreHooks().buildSubSubSample) f(channel);
}

void RebuildProjectOverviews(ProjektInfo* project) {
  for (int i = 0; i < ProjectChannelCount(project); ++i)
    RebuildChannelOverview(ProjectChannel(project, i));
}

void PaintTracks(ProjektInfo* project) {
  if (auto f = rangeCommandHooks().paintProjectTracks) f(project);
}

void WriteHeader(ProjektInfo* project) {
  if (auto f = rangeCommandHooks().flushWaveProjectHeader) f(project);
}

void RedrawUsers(ProjektInfo* wave) {
  if (auto f = rangeCommandHooks().redrawProjectsUsingSample) f(wave);
}

void FinishInPlaceEdit(ProjektInfo* wave) {
  if (wave) {
    ++wave->pi_Changes;
    PaintTracks(wave);
    WriteHeader(wave);
    RedrawUsers(wave);
  }
  FlushAllProjectPages();
  DestructiveWriteFlag() = 0;
  KeepGoingFlag() = 1;
}

ChannelProgress::ChannelProgress(int64_t first, int64_t last, uint32_t textId, int part,
                                 int parts) {
  StartProgress(first, last, textId, part, parts, 0);
}

ChannelProgress::~ChannelProgress() { EndProgress(); }

void ChannelProgress::update(int64_t position) {
  if (UpdateProgress(position, 0, 0)) KeepGoingFlag() = 0;
}
