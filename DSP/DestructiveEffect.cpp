#include "DSP/DestructiveEffect.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "DSP/DcOffset.h"
#include "DSP/EffectCodes.h"
#include "DSP/EffectProcessingHooks.h"
#include "DSP/EffectRangeProcessor.h"
#include "DSP/NormalizeLevels.h"
#include "DSP/ProjectLength.h"
#include "DSP/ProjectToolHooks.h"
#include "DSP/RangeCommandFrame.h"
#include "DSP/RoomSimSurround.h"
#include "DSP/SharedEffects.h"
#include "DSP/StretchRange.h"
#include "DSP/VipEffectObjects.h"
#include "arranger/model/ObjectPositions.h"
#include "arranger/model/ObjectStretch.h"
#include "arranger/model/RangeEditServices.h"
#include "core/DestructiveWrite.h"
#include "core/Lists.h"
#include "core/Progress.h"
#include "core/ProjectNotifications.h"
#include "core/Requesters.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UndoCopies.h"
#include "core/WaveMetadata.h"
#include "core/WaveMode.h"
#include "dialogs/model/WaveUndoCopies.h"

namespace {

uint8_t busyFlag = 0;

// The effect-busy flag and the input monitoring, restored on every way out
// of the driver, also when an exception passes.
class DriverScope {
 public:
  explicit DriverScope(ProjektInfo* project) : project_(project) {
    DestructiveEffectHooks& h = destructiveEffectHooks();
    if (project && project->pi_Kind == kProjektKindVip && h.monitoringActive &&
        h.monitoringActive() && h.closeMonitoring) {
      h.closeMonitoring(project);
      reopen_ = true;
    }
  }
  ~DriverScope() {
    busyFlag = 0;
    if (reopen_) {
      DestructiveEffectHooks& h = destructiveEffectHooks();
      if (h.openMonitoring) h.openMonitoring(project_, project_->pi_SampleRate);
    }
  }
  DriverScope(const DriverScope&) = delete;
  DriverScope& operator=(const DriverScope&) = delete;

 private:
  ProjektInfo* project_;
  bool reopen_ = false;
};

// "NormFaktor" takes another value for the call.
class NormFactorScope {
 public:
  explicit NormFactorScope(bool hotKey) : saved_(MainSettings.NormFaktor), active_(hotKey) {
    if (active_) MainSettings.NormFaktor = MainSettings.NormFaktorHotKey;
  }
  ~NormFactorScope() {
    if (active_) MainSettings.NormFaktor = saved_;
  }

 private:
  float saved_;
  bool active_;
};

bool inList(int code, std::initializer_list<int> codes) {
  for (int c : codes)
    if (c == code) return true;
  return false;
}

int channelSelectionOf(const ProjektInfo* p) {
  const bool left = p->pi_Flags3 & kPiLockLeft, right = p->pi_Flags3 & kPiLockRight;
  if (left) return 1;  // both locks: 1 as well
  if (right) return 2;
  return 0;
}

// The source range an object plays, loop-aware, in source positions.
void objectSourceRange(const PlayListEntry* o, int64_t* start, int64_t* end) {
  *start = o->ple_SourceStart;
  *end = o->ple_SourceEnd;
  if ((o->ple_Flags & 0x40) && o->ple_LoopEnd > o->ple_LoopStart) {
    *end = o->ple_LoopEnd;
    if (o->ple_SourceStart >= o->ple_LoopStart) *start = o->ple_LoopStart;
  }
}

PlayListEntry* firstSelectedObject(ProjektInfo* vip) {
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
      auto* e = reinterpret_cast<PlayListEntry*>(n);
      if (IsSelectedObject(e)) return e;
    }
  }
  return nullptr;
}

void showBusyMessage() {
  MessageBoxText(LoadTextById(kTextProjectBusy,
                              "In dieses Wave-Projekt wird gerade aufgenommen!\nBeenden Sie die "
                              "Aufnahme, bevor Sie den Effekt anwenden."),
                 kMbOk | kMbIconWarning);
}

// The dialog step of a code (code 200 aside). 1 goes on, 0 ends.
int runDialogStep(ProjektInfo* project, ProjektInfo* wave, int code, int noDialog, int64_t start,
                  int64_t end, PlayListEntry* object, int selection, void** effectData) {
  DestructiveEffectHooks& h = destructiveEffectHooks();
  switch (code) {
    case 8:
      return noDialog ? 1 : RunRemoveDcDialog(wave, start, end);
    case 9:
    case 21:
    case 24:
    case 26:
    case 27:
      return 1;
    case 10:
    case 34:
    case 38:
      if (noDialog) return 1;
      return h.effectDialog ? h.effectDialog(code, wave, start, end, effectData) : 0;
    case 15:
    case 16:
    case 17:
      return noDialog ? 1 : 0;
    case 28:
      if (!noDialog) return h.normalizeDialog ? h.normalizeDialog(wave, start, end) : 0;
      if (project->pi_Kind == kProjektKindVip && object)
        PeakOfObject(project, object, 0, selection);  // stores peak x 65535
      else
        PeakOfProjectRange(wave, start, end, selection);
      return 1;
    case 2:
    case 3:
    case 4:
    case 30:
    case 31:
    case 32:
    case 35:
    case 39:
    case 69:
      return h.effectDialog ? h.effectDialog(code, wave, start, end, effectData) : 0;
    default:
      return 0;
  }
}

// The length factor of a length-changing code on a wave project.
double waveLengthFactor(int code, int typeId, IAudioEffect* chain) {
  if (code == kEffectCodeFramework && typeId == 25) {
    auto f = destructiveEffectHooks().effectStretchFactor;
    const double reported = f && chain ? f(chain) : 0.0;
    return reported > 0 ? 1.0 / reported : 1.0;
  }
  const SharedStretchValues& v = sharedStretchValues();
  if (code == 15 || code == 17) return CurrentStretchFactor();
  if (code == 16) return v.factor > 0 ? 1.0 / v.factor + 1.0 : 1.0;
  return 1.0;  // 38 grows by the plug-in's tail instead
}

// Behind the end: the processed block is written behind the old end, then
// moved into the range (the part behind the range moving with the length
// change). 1 done, 0 cancelled or refused.
int processBehindEnd(ProjektInfo* p, int code, int typeId, void* data, IAudioEffect* chain,
                     int selection, int64_t start, int64_t end, double* factor) {
  const int64_t oldLength = p->pi_Length;
  const int64_t r = end - start;
  *factor = waveLengthFactor(code, typeId, chain);
  const int64_t block = static_cast<int64_t>(std::llround(r * *factor));
  // The codes without an undo copy so far get theirs now, while the
  // project still has its old length, with the result range the block will
  // take; a cancel drops it again.
  const bool ownUndo = inList(code, {15, 17, 38}) || (code == kEffectCodeFramework && typeId == 25);
  if (ownUndo) {
    if (p->pi_RangeInfo.ri_Left == p->pi_RangeInfo.ri_Right) {
      p->pi_RangeInfo.ri_Left = 0;
      p->pi_RangeInfo.ri_Right = r;
    }
    if (!CreateUndoRangeCopy(p, start, end, start, start + block, typeId == 20 ? 5 : 1, code, 0))
      return 0;
  }
  const auto undoCancelled = [&] {
    if (ownUndo) DropNewestWaveUndoCopy(p);
  };
  if (!SetProjectLength(p, oldLength + block)) {
    undoCancelled();
    return 0;
  }
  DestructiveWriteFlag() = 1;
  SourceUntouchedFlag() = 1;
  ProcessEffectRange(p, p, data, nullptr, code, typeId, start, end, oldLength, 1, 1, factor,
                     kModeBehindEnd, selection | kChannelFlagPluginDelay, chain, 0);
  SourceUntouchedFlag() = 0;
  if (!KeepGoingFlag().load()) {
    SetProjectLength(p, oldLength);
    undoCancelled();
    PaintTracks(p);
    return 0;
  }
  const int64_t m = p->pi_Length - oldLength;
  int64_t blockAt = oldLength;
  if (m > r) {
    // The part behind the range and the processed block move up by m - r.
    if (!SetProjectLength(p, oldLength + 2 * m - r)) {
      SetProjectLength(p, oldLength);
      undoCancelled();
      return 0;
    }
    for (int i = 0; i < ProjectChannelCount(p); ++i) {
      SampleInfo* s = ProjectChannel(p, i);
      const int k = Interleave(s);
      CopySampleRangeBackward(s, s, end * k, (start + m) * k, (oldLength + m - end) * k,
                              kTextCopyingIntoClip);
    }
    blockAt = oldLength + (m - r);
  } else if (m < r) {
    for (int i = 0; i < ProjectChannelCount(p); ++i) {
      SampleInfo* s = ProjectChannel(p, i);
      const int k = Interleave(s);
      CopySampleRange(s, s, end * k, (start + m) * k, (oldLength - end) * k, kTextCopyingIntoClip,
                      0);
    }
  }
  for (int i = 0; i < ProjectChannelCount(p); ++i) {
    SampleInfo* s = ProjectChannel(p, i);
    const int k = Interleave(s);
    if (selection && k == 2) s->si_Flags2 |= selection == 1 ? kSiKeepLeft : kSiKeepRight;
    CopySampleRange(s, s, blockAt * k, start * k, m * k, kTextCopyingIntoClip, 0);
    s->si_Flags2 &= ~(kSiKeepLeft | kSiKeepRight);
  }
  SetProjectLength(p, oldLength - r + m);
  PaintTracks(p);
  return 1;
}

}  // namespace

DestructiveEffectHooks& destructiveEffectHooks() {
  static DestructiveEffectHooks hooks;
  return hooks;
}

uint8_t& EffectBusyFlag() { return busyFlag; }

void StretchProjectMarkers(ProjektInfo* project, int64_t start, int64_t end, double factor) {
  if (!project || !(factor > 0) || end <= start) return;
  const auto map = [&](int64_t p) -> int64_t {
    if (p <= start) return p;
    if (p <= end) return start + static_cast<int64_t>(std::llround((p - start) * factor));
    return p + static_cast<int64_t>(std::llround((end - start) * factor)) - (end - start);
  };
  for (ListHead* list : {&project->pi_Markers[0], &project->pi_Markers[1], &project->pi_Ranges}) {
    for (ListNode* n = ListFirst(list); n; n = ListNext(n)) {
      auto* e = reinterpret_cast<MarkerListEntry*>(n);
      e->mle_Start = map(e->mle_Start);
      if (list == &project->pi_Ranges) e->mle_End = map(e->mle_End);
    }
  }
  NotifyManagerWindows(project, 1);
}

int CheckEffectBitDepth(ProjektInfo* project) {
  if (!project) return 0;
  bool ok = true;
  if (project->pi_Kind == kProjektKindWave) {
    SampleInfo* s = ProjectChannel(project, 0);
    ok = s && s->si_Bits > 8;
  } else {
    for (ListNode* t = ListFirst(&project->pi_Samples); t && ok; t = ListNext(t)) {
      auto* track = reinterpret_cast<SampleInfo*>(t);
      for (ListNode* n = ListFirst(&track->si_Objects); n && ok; n = ListNext(n)) {
        auto* e = reinterpret_cast<PlayListEntry*>(n);
        if (IsSelectedObject(e) && e->ple_Sample && e->ple_Sample->si_Bits <= 8) ok = false;
      }
    }
  }
  if (ok) return 1;
  MessageBoxId(kTextNeedsSixteenBits, kMbOk | kMbIconWarning);
  return 0;
}

bool IsFirstChannelObject(const PlayListEntry* object) {
  return object && object->ple_Project &&
         object->ple_Sample == ProjectChannel(object->ple_Project, 0);
}

PlayListEntry* FindPartnerChannelObject(ProjektInfo* vip, PlayListEntry* object) {
  if (!vip || !object || !object->ple_Project) return nullptr;
  ProjektInfo* src = object->ple_Project;
  if (src->pi_Mode != 2) return nullptr;  // not two separate channel files
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
      auto* e = reinterpret_cast<PlayListEntry*>(n);
      if (e == object || !IsSelectedObject(e) || e->ple_Project != src) continue;
      if (e->ple_Sample == object->ple_Sample) continue;
      if (e->ple_SourceStart == object->ple_SourceStart &&
          e->ple_SourceEnd == object->ple_SourceEnd)
        return e;
    }
  }
  return nullptr;
}

void MarkOtherTrackObjects(ProjektInfo* vip, PlayListEntry* object, int set) {
  if (!vip) return;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
    auto* track = reinterpret_cast<SampleInfo*>(t);
    bool own = false;
    for (ListNode* n = ListFirst(&track->si_Objects); n && set; n = ListNext(n))
      if (reinterpret_cast<PlayListEntry*>(n) == object) own = true;
    for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
      auto* e = reinterpret_cast<PlayListEntry*>(n);
      if (set && !own)
        e->ple_Flags2 |= kPleProcessMark;
      else if (!set)
        e->ple_Flags2 &= ~kPleProcessMark;
    }
  }
}

namespace {

// The effect slots that the editor of a framework effect borrows: the
// objects' own slot and time-stretch bit, given back afterwards.
struct BorrowedSlot {
  PlayListEntry* object;
  void* chain;
  int32_t count;
  uint32_t state;
};
std::vector<BorrowedSlot>& borrowedSlots() {
  static std::vector<BorrowedSlot> slots;
  return slots;
}
IAudioEffect* borrowedEffect[1] = {nullptr};

void lendSlot(PlayListEntry* o, IAudioEffect* effect, int typeId) {
  for (const BorrowedSlot& b : borrowedSlots())
    if (b.object == o) return;
  borrowedSlots().push_back({o, o->ple_EffectChain, o->ple_EffectCount, o->ple_State});
  borrowedEffect[0] = effect;
  o->ple_EffectChain = borrowedEffect;
  o->ple_EffectCount = 1;
  if (typeId == 25) o->ple_State |= kObjectStretchByFactor;
}

void returnSlots() {
  for (const BorrowedSlot& b : borrowedSlots()) {
    b.object->ple_EffectChain = b.chain;
    b.object->ple_EffectCount = b.count;
    b.object->ple_State =
        (b.object->ple_State & ~kObjectStretchByFactor) | (b.state & kObjectStretchByFactor);
  }
  borrowedSlots().clear();
  borrowedEffect[0] = nullptr;
}

// The slots come back on every way out of the editor step.
struct SlotsBack {
  ~SlotsBack() { returnSlots(); }
};

}  // namespace

void AttachEffectToWaveEditObjects(ProjektInfo* vip, IAudioEffect* effect, int typeId) {
  if (!IsObjectWaveEditVip(vip) || !effect) return;
  ListNode* first = ListFirst(&vip->pi_Samples);
  if (!first) return;
  auto* track = reinterpret_cast<SampleInfo*>(first);
  for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n))
    lendSlot(reinterpret_cast<PlayListEntry*>(n), effect, typeId);
}

void DetachEffectFromWaveEditObjects(ProjektInfo* vip) {
  if (!IsObjectWaveEditVip(vip)) return;
  returnSlots();
}

int ProcessDestructiveEffect(ProjektInfo* project, int effectCode, int noDialog, int effectTypeId,
                             int keepTempo, PlayListEntry* object) {
  if (!project) return 0;
  // Entry.
  KeepGoingFlag() = 1;
  if (TransportPlaying()) StopTransport(17);
  DriverScope scope(project);
  const int selection = channelSelectionOf(project);
  const int code = effectCode;
  const int t = effectTypeId;
  const bool vip = project->pi_Kind == kProjektKindVip;

  // The target and its range.
  ProjektInfo* wave = project;
  int64_t start = 0, end = 0;
  PlayListEntry* target = nullptr;
  if (!vip) {
    if (project->pi_State & kPiStateSamplesBusy) {
      showBusyMessage();
      return 0;
    }
    if (IsMidiWaveProject(project)) {
      MessageBoxId(kTextMidiProject, kMbOk | kMbIconWarning);
      return 0;
    }
    start = project->pi_RangeInfo.ri_Left;
    end = project->pi_RangeInfo.ri_Right;
    if (end < start) std::swap(start, end);
    if (start == end) {
      start = 0;
      end = project->pi_Length;
      if (code != kEffectCodeFramework) {
        project->pi_RangeInfo.ri_Left = start;
        project->pi_RangeInfo.ri_Right = end;
        if (auto draw = effectProcessingHooks().drawRangeOnTracks) draw(project, nullptr);
      }
    }
  } else if (IsObjectWaveEditVip(project)) {
    // Object mode: the object under the range (split at its ends, or an
    // edit object rendered over several) is the target.
    int64_t rs = std::min(project->pi_RangeInfo.ri_Left, project->pi_RangeInfo.ri_Right);
    int64_t re = std::max(project->pi_RangeInfo.ri_Left, project->pi_RangeInfo.ri_Right);
    if (rs == re) {
      rs = 0;
      re = project->pi_Length;
    }
    ProjektInfo* src = nullptr;
    PlayListEntry* found = nullptr;
    if (!ResolveObjectForWaveEdit(project, 0, &src, &start, &end, &found, rs, re) || !found ||
        !src || src->pi_Kind != kProjektKindWave)
      return 0;
    target = found;
    wave = src;
  } else {
    target = object ? object : firstSelectedObject(project);
    if (!target || !target->ple_Project) return 0;
    wave = target->ple_Project;
    if (wave->pi_State & kPiStateSamplesBusy) {
      showBusyMessage();
      return 0;
    }
    objectSourceRange(target, &start, &end);
    wave->pi_RangeInfo.ri_Left = start;
    wave->pi_RangeInfo.ri_Right = end;
  }

  if (inList(code, {5, 15, 16, 17, 22, 31, 32, 34, 35}) && !CheckEffectBitDepth(project)) return 0;

  // The dialog step.
  busyFlag = 1;
  void* effectData = nullptr;
  IAudioEffect* chain = nullptr;
  float rememberedSpeed = 0.0f;
  if (code == 23) {
    auto dialog = destructiveEffectHooks().timeStretchDialog;
    return dialog ? dialog(project) : 0;
  }
  if (code == kEffectCodeFramework) {
    if (noDialog) {
      SharedEffectRequest request;
      request.key = t;
      IAudioEffect** slot = GetSharedEffectInstance(request);
      const EffectProcessingHooks& eh = effectProcessingHooks();
      if (!slot || !*slot || (eh.chainHoldsEffect && !eh.chainHoldsEffect(*slot))) return 0;
      if (t == 25) {
        IAudioEffect* stretch = eh.findFamilyMember ? eh.findFamilyMember(*slot, 150) : nullptr;
        if (!stretch || !eh.effectType || eh.effectType(stretch) != 150) return 0;
      }
      chain = *slot;
    } else {
      if (t == 89 && target && (target->ple_Options & 0x40000)) {
        MessageBoxId(1221, kMbOk | kMbIconWarning);
        return 0;
      }
      SharedEffectRequest request;
      request.key = t;
      request.create = 1;
      request.sampleRate = project->pi_SampleRate;
      // A key the table does not name yet holds the effect of its own type.
      bool named = false;
      for (int i = 0; i < kSharedEffectSlots; ++i)
        if (SharedEffectSlots()[i].key == t) named = true;
      if (!named) {
        request.typeCount = 1;
        request.typeIds = &t;
      }
      IAudioEffect** slot = GetSharedEffectInstance(request);
      if (!slot || !*slot) return 0;
      chain = *slot;
      // The editor of the instance for its owner: the VIP's object, or the
      // wave project itself.
      auto editor = destructiveEffectHooks().openEffectEditor;
      int confirmed = 0;
      {
        // The editor plays the target through the instance: its slot (or
        // in object mode every object's slot of the first track) holds it.
        SlotsBack slotsBack;
        if (vip && IsObjectWaveEditVip(project)) {
          AttachEffectToWaveEditObjects(project, chain, t);
        } else if (vip && target) {
          MarkOtherTrackObjects(project, target, 1);
          lendSlot(target, chain, t);
        }
        confirmed = editor ? editor(chain, project, target, vip ? 1 : 7) : 0;
        StopTransport(17);
        if (vip) MarkOtherTrackObjects(project, target, 0);
      }
      if (t == 25 && target) rememberedSpeed = target->ple_RateFactor;
      if (!confirmed) {
        ToolActivateProject(project);
        return 0;
      }
    }
  } else if (!runDialogStep(project, wave, code, noDialog, start, end, target, selection,
                            &effectData)) {
    ToolActivateProject(project);
    return 0;
  }
  // The room simulator set to surround output renders surround objects.
  if (code == 30) {
    const RoomSimSurroundHooks& rs = roomSimSurroundHooks();
    if (!effectData) return 0;
    if (rs.wantsSurround && rs.wantsSurround(effectData))
      return RunRoomSimSurround(project, effectData, start, end, nullptr);
  }

  // The check before processing. An effect whose engine this build does
  // not have ends here, before any undo copy or length change.
  if (!vip && !CheckWaveProcessingAllowed(project, 0)) return 0;
  if (!EffectEngineAvailable(code, t)) {
    ToolActivateProject(project);
    return 0;
  }
  const int copyCode = code == kEffectCodeFramework ? t : code;

  int result = 1;
  double factor = 1.0;
  if (!vip) {
    if ((project->pi_Flags3 & kPiReadOnlyBits) && (project->pi_Flags3 & kPiMayReopen)) {
      if (ReopenProjectSampleFiles(project, 1, 0)) project->pi_Flags3 &= ~kPiReadOnlyBits;
    }
    const bool laterUndo =
        inList(code, {15, 17, 22, 25, 38}) || (code == kEffectCodeFramework && t == 25);
    if (!laterUndo) {
      CreateUndoRangeCopy(project, start, end, start, end, 1, copyCode, 0);
      if (!KeepGoingFlag().load()) {
        KeepGoingFlag() = 1;
        ToolActivateProject(project);
        return 0;
      }
    }
    if (WantsEffectCopy(project, copyCode)) {
      result =
          processBehindEnd(project, code, t, effectData, chain, selection, start, end, &factor);
      if (result) {
        project->pi_RangeInfo.ri_Left = start;
        project->pi_RangeInfo.ri_Right =
            start + static_cast<int64_t>(std::llround((end - start) * factor));
        if (std::fabs(factor - 1.0) >= 1e-6 && code != 38)
          StretchProjectMarkers(project, start, end, factor);
      }
    } else {
      DestructiveWriteFlag() = 1;
      ProcessEffectRange(project, project, effectData, nullptr, code, t, start, end, start, 0, 1,
                         &factor, kModeInPlace, selection, chain, 0);
      if (!KeepGoingFlag().load()) {
        result = 0;
        PaintTracks(project);
      } else {
        if (std::fabs(factor - 1.0) >= 1e-6) StretchProjectMarkers(project, start, end, factor);
        ++project->pi_Changes;
        RebuildProjectOverviews(project);
        PaintTracks(project);
        RedrawUsers(project);
      }
    }
  } else {
    VipEffectRun run;
    run.vip = project;
    run.code = code;
    run.effectTypeId = t;
    run.effectData = effectData;
    run.chain = chain;
    run.channelSelection = selection;
    run.object = IsObjectWaveEditVip(project) ? target : object;
    run.objectMode = IsObjectWaveEditVip(project);
    run.rememberedSpeed = rememberedSpeed;
    if (!ProcessVipObjects(&run)) {
      result = 0;
    } else if (run.cancelled || !KeepGoingFlag().load()) {
      result = 0;
    } else if (code != 26) {
      if (code == kEffectCodeFramework && t == 25 && effectProcessingHooks().releaseBeatMarkers)
        effectProcessingHooks().releaseBeatMarkers();
      // In object mode the VIP's markers and tempo follow a length change.
      if (run.objectMode && std::fabs(run.lengthFactor - 1.0) >= 1e-6 && code != 38 && !keepTempo) {
        StretchProjectMarkers(project, start, end, run.lengthFactor);
        ScaleProjectTempo(project, run.lengthFactor);
      }
      CreateUndoProjekt(project, static_cast<int>(GetEffectUndoTextId(project, code)), 0, 0,
                        nullptr);
      ++project->pi_Changes;
    }
  }

  // Always after processing.
  DestructiveWriteFlag() = 0;
  KeepGoingFlag() = 1;
  ReleaseTimeStretchBuffers();
  if (!noDialog) ToolActivateProject(project);
  FlushAllProjectPages();
  return result;
}

// --- The callers --------------------------------------------------------------

namespace {

const DestructiveEffectCommand kCommands[] = {
    {32871, 27, 0, 0, false, false,
     "Die Daten im Bereich werden entlang der Zeitachse gespiegelt "},
    {32873, 28, 0, 0, false, false, nullptr},
    {33266, 28, 0, 1, false, true,
     "Normalisiert das Objekt so, dass die resultierende Lautstärke 0 dB beträgt"},
    {33993, 23, 0, 0, false, false, "Dialog zum Einstellen des Standard-Timestretch-Algorithmus"},
    {33197, 8, 0, 0, false, false, "Enfernt den Gleichspannungsanteil im markierten Bereich"},
    {33257, 9, 0, 0, false, false, "Vertauscht linken und rechten Kanal in einem Stereo-Sample"},
    {33260, 10, 0, 0, false, false,
     "Enfernt digitale oder analoge Übersteuerungen aus dem Material"},
    {33276, 31, 0, 0, false, false, "Zwei Samples werden miteinander gefaltet "},
    {33277, 30, 0, 0, false, false, "Erzeugt natürliche oder künstliche Halleffekte"},
    {33368, 38, 0, 0, false, false, "Plug-ins für die destruktive Bearbeitung "},
    {33964, 21, 0, 1, true, false,
     "Öffnet eine Kopie des Wave-Projektes zur destruktiven Bearbeitung."},
    {33241, 5, 0, 0, false, false, nullptr},
    {33280, 14, 0, 0, false, false, nullptr},
    {32918, 200, 25, 0, false, false, "Führt Resampling, Timestretching oder Pitchshifting durch."},
    {32919, 200, 80, 0, false, false, "Echo- oder Halleffekt"},
    {32998, 200, 78, 0, false, false, "10 Equalizerkanäle mit wählbaren Parametern"},
    {33053, 200, 77, 0, false, false,
     "Ermöglicht Kompressor- / Expander- / Limiter- / Distortion und Noise-Gate-Funktionen"},
    {33982, 200, 76, 0, false, false, nullptr},
    {34497, 200, 88, 0, false, false, nullptr},
    {33867, 200, 83, 0, false, false, "Verzerrungseffekt"},
    {39706, 200, 83, 0, false, false, "Verzerrungseffekt"},
    {33309, 200, 34, 0, false, false, "Entfernt Rauschen und Brummen"},
    {33323, 200, 79, 0, false, false, "Manipulationen des Stereobildes"},
    {226, 200, 32, 0, false, false, "FFT-Analyse / -Filter zur Frequenzgang-Bearbeitung"},
    {33322, 200, 35, 0, false, false, "Entfernt gleichmäßiges und geringpegeliges Rauschen"},
    {33992, 200, 84, 0, false, false, nullptr},
    {33365, 200, 37, 0, false, false, "Multi Band Dynamik Bearbeitung..."},
};

}  // namespace

const DestructiveEffectCommand* DestructiveEffectCommands() { return kCommands; }
int DestructiveEffectCommandCount() { return static_cast<int>(std::size(kCommands)); }

const DestructiveEffectCommand* FindDestructiveEffectCommand(int commandId) {
  for (const DestructiveEffectCommand& c : kCommands)
    if (c.commandId == commandId) return &c;
  return nullptr;
}

int RunDestructiveEffectCommand(ProjektInfo* project, int commandId, PlayListEntry* object) {
  const DestructiveEffectCommand* c = FindDestructiveEffectCommand(commandId);
  if (!c) return -1;
  // Codes 5 and 14 have no dialog step: the driver ends there.
  NormFactorScope norm(c->hotKeyNorm);
  return ProcessDestructiveEffect(project, c->code, c->noDialog, c->effectTypeId, 0,
                                  c->withObject ? object : nullptr);
}

int RunBatchDestructiveEffect(ProjektInfo* project, int code, int effectTypeId) {
  const bool allowed =
      code == 8 || code == 10 || code == 34 || (code == kEffectCodeFramework && effectTypeId == 25);
  if (!allowed) return 0;
  return ProcessDestructiveEffect(project, code, 1, code == kEffectCodeFramework ? 25 : 0, 1,
                                  nullptr);
}
