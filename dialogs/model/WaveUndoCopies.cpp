#include "dialogs/model/WaveUndoCopies.h"

#include <algorithm>
#include <map>
#include <vector>

#include "arranger/model/RangeEditServices.h"
#include "core/ProjectRecords.h"
#include "core/Lists.h"
#include "core/Progress.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleCursor.h"
#include "core/SampleStore.h"
#include "core/UndoServices.h"

namespace {

struct Positions {
  void* entry;
  int64_t start, end;
};

struct UndoCopy {
  ProjektInfo* copy;
  std::vector<Positions> positions;  // markers and stored ranges
  RangeInfo range;
  int64_t start, end, resultStart, resultEnd;
  int64_t oldLength;
  int32_t oldRate;
  int undoKind;
};

std::map<ProjektInfo*, std::vector<UndoCopy>>& copies() {
  static std::map<ProjektInfo*, std::vector<UndoCopy>> m;
  return m;
}

SampleInfo* channelAt(ProjektInfo* p, int i) {
  ListNode* n = ListFirst(&p->pi_Samples);
  for (int k = 0; n && k < i; ++k) n = ListNext(n);
  return reinterpret_cast<SampleInfo*>(n);
}

int channels(ProjektInfo* p) { return p ? p->pi_Mode : 0; }

template <class F>
void forEachEntry(ProjektInfo* p, F f) {
  for (ListHead* list : {&p->pi_Markers[0], &p->pi_Markers[1], &p->pi_Ranges})
    for (ListNode* n = ListFirst(list); n; n = ListNext(n))
      f(reinterpret_cast<MarkerListEntry*>(n));
}

}  // namespace

ProjektInfo* CreateUndoRangeCopy(ProjektInfo* wave, int64_t start, int64_t end, int64_t resultStart,
                                 int64_t resultEnd, int, int undoKind, int) {
  auto& goOn = processingCancelState().goOn;
  if (!wave || wave->pi_Kind != kProjektKindWave || channels(wave) <= 0) {
    goOn = 0;
    return nullptr;
  }
  if (start > end) std::swap(start, end);
  start = std::clamp<int64_t>(start, 0, wave->pi_Length);
  end = std::clamp<int64_t>(end, start, wave->pi_Length);
  SampleInfo* first = channelAt(wave, 0);
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Length = end - start;
  r.np_Bits = first->si_Bits;
  r.np_SampleFlags = kStorageRam | (first->si_Channels == 2 ? kSiStereo : kSiMono);
  r.np_Tracks = channels(wave);
  r.np_Options = 0x10 | 0x2000;  // unlisted, not shown in the mixer
  r.np_SampleRate = wave->pi_SampleRate;
  r.np_Name = "Undo";
  r.np_Folder = wave->pi_Path;
  ProjektInfo* copy = GlobalNewProjekt(&r);
  if (!copy) {
    goOn = 0;
    return nullptr;
  }
  for (int i = 0; i < channels(wave); ++i) {
    SampleInfo* from = channelAt(wave, i);
    SampleInfo* to = channelAt(copy, i);
    if (!from || !to) break;
    const int k = std::max(1, from->si_Channels);
    const int64_t count = (end - start) * k;
    if (CopySampleRange(from, to, start * k, 0, count, 0, 0) != count) {
      DeleteProjekt(copy);
      goOn = 0;
      return nullptr;
    }
  }
  UndoCopy u{copy,
             {},
             wave->pi_RangeInfo,
             start,
             end,
             resultStart,
             resultEnd,
             wave->pi_Length,
             wave->pi_SampleRate,
             undoKind};
  forEachEntry(wave, [&](MarkerListEntry* m) {
    u.positions.push_back({m, m->mle_Start, m->mle_End});
  });
  copies()[wave].push_back(std::move(u));
  return copy;
}

namespace {

// Moves count elements of one channel from element `from` to element `to`;
// a move up walks from the end down, so the elements it still has to read
// are not overwritten first.
bool moveElements(SampleInfo* s, int64_t from, int64_t to, int64_t count) {
  if (to < from) return CopySampleRange(s, s, from, to, count, 0, 0) == count;
  constexpr int64_t kChunk = 65536;
  std::vector<double> buffer;
  for (int64_t left = count; left > 0;) {
    const int64_t n = std::min(kChunk, left);
    left -= n;
    VPointer* r = CreateSamplePointer(s, from + left, kVpRead, __FILE__, __LINE__, 0);
    if (!r) return false;
    buffer.resize(static_cast<size_t>(n));
    for (double& x : buffer) x = GetNextSample(r);
    FreeVPointer(r, __FILE__, __LINE__);
    VPointer* w = CreateSamplePointer(s, to + left, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
    if (!w) return false;
    for (double x : buffer) PutNextSample(w, x);
    FreeVPointer(w, __FILE__, __LINE__);
  }
  return true;
}

}  // namespace

int RestoreWaveUndoCopy(ProjektInfo* wave) {
  auto it = copies().find(wave);
  if (it == copies().end() || it->second.empty()) return 0;
  UndoCopy u = it->second.back();
  const int64_t count = u.end - u.start;
  const bool resized = (u.resultEnd - u.resultStart) != count;
  // A result of another length in the middle of the project: the part
  // behind it moves back to the end of the old range first, which needs the
  // project to have kept the length it had after the edit.
  const int64_t tail = resized ? wave->pi_Length - u.resultEnd : 0;
  if (tail < 0 || (tail > 0 && u.oldLength != u.end + tail)) return 0;
  // Every step writes the same bytes again when repeated, so a restore that
  // cannot finish (no memory, a full disk) keeps its copy for another try.
  for (int i = 0; i < channels(wave) && i < channels(u.copy); ++i) {
    SampleInfo* to = channelAt(wave, i);
    const int k = std::max(1, to->si_Channels);
    if (tail > 0 && u.end != u.resultEnd) {
      if (u.end > u.resultEnd && !SetSampleSize(to, u.oldLength * k, 0, 0)) return 0;
      if (!moveElements(to, u.resultEnd * k, u.end * k, tail * k)) return 0;
    }
    if (resized && !SetSampleSize(to, u.oldLength * k, 0, 0)) return 0;
    if (CopySampleRange(channelAt(u.copy, i), to, 0, u.start * k, count * k, 0, 0) != count * k)
      return 0;
  }
  it->second.pop_back();
  if (resized) {
    // Markers and stored ranges that still exist get their old positions.
    forEachEntry(wave, [&](MarkerListEntry* m) {
      for (const Positions& p : u.positions) {
        if (p.entry == m) {
          m->mle_Start = p.start;
          m->mle_End = p.end;
        }
      }
    });
    wave->pi_RangeInfo = u.range;
  }
  wave->pi_Length = u.oldLength;
  wave->pi_SampleRate = u.oldRate;
  int left = wave->pi_Mode;
  for (ListNode* n = ListFirst(&wave->pi_Samples); n && left > 0; n = ListNext(n), --left)
    reinterpret_cast<SampleInfo*>(n)->si_SampleRate = u.oldRate;
  ++wave->pi_Changes;
  DeleteProjekt(u.copy);
  return 1;
}

int WaveUndoCopyCount(ProjektInfo* wave) {
  auto it = copies().find(wave);
  return it == copies().end() ? 0 : static_cast<int>(it->second.size());
}

int NewestWaveUndoKind(ProjektInfo* wave) {
  auto it = copies().find(wave);
  return it == copies().end() || it->second.empty() ? 0 : it->second.back().undoKind;
}

void DropNewestWaveUndoCopy(ProjektInfo* wave) {
  auto it = copies().find(wave);
  if (it == copies().end() || it->second.empty()) return;
  DeleteProjekt(it->second.back().copy);
  it->second.pop_back();
}

void DiscardWaveUndoCopies(ProjektInfo* wave) {
  // Taken out of the table first: deleting a copy comes back here for it.
  std::vector<UndoCopy> dropped;
  for (auto it = copies().begin(); it != copies().end();) {
    if (wave && it->first != wave) {
      ++it;
      continue;
    }
    for (auto& u : it->second) dropped.push_back(std::move(u));
    it = copies().erase(it);
  }
  for (auto& u : dropped) DeleteProjekt(u.copy);
}

void InstallWaveUndoHooks() {
  undoServices().waveUndo = [](ProjektInfo* p) { RestoreWaveUndoCopy(p); };
  undoServices().discardWaveUndo = [](ProjektInfo* p) {
    if (p) DiscardWaveUndoCopies(p);
  };
}
