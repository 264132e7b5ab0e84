#include "AudioEffects/AudioEffChain.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "AudioEffects/AudioChannelBuffers.h"
#include "AudioEffects/EffectAutomation.h"
#include "AudioEffects/EffectBlockProcessing.h"
#include "AudioEffects/EffectFactory.h"
#include "core/EngineHooks.h"
#include "core/Lists.h"
#include "core/ProjectRecords.h"

namespace {

bool IsVirtual(IAudioEffect* e) { return e && e->GetKind() == 1; }
bool IsChainKind(IAudioEffect* e) { return e && (e->GetKind() == 2 || e->GetKind() == 3); }

bool OnMainThread() { return AudioThreadKindOfCaller() == 0; }

// Releases a reference at the end of a scope.
class ReferenceHolder {
 public:
  explicit ReferenceHolder(IAudioEffect* effect) : effect_(effect) {}
  ~ReferenceHolder() {
    if (effect_) effect_->Release(false);
  }
  ReferenceHolder(const ReferenceHolder&) = delete;
  ReferenceHolder& operator=(const ReferenceHolder&) = delete;
  IAudioEffect* get() const { return effect_; }

 private:
  IAudioEffect* effect_;
};

int Mode(IAudioEffect* e, int id) {
  int value = 0;
  e->GetProperty(id, &value);
  return value;
}

}  // namespace

int EffectModuleType(int type) {
  if (type >= 21 && type <= 39) return 21;
  if (type >= 40 && type <= 59) return 40;
  if (type >= 80 && type <= 99) return 80;
  if (type >= 211 && type <= 220) return 211;
  if (type >= 221 && type <= 230) return 221;
  return type;
}

CAudioEffChain::CAudioEffChain(int switches, unsigned options, const EffectCreateInfo* info)
    : CAudioEffect(switches, options, info), members_(kChainMemberListSwitches) {
  type_ = 1;
}

CAudioEffChain::~CAudioEffChain() {
  delete[] typeOrder_;
  typeOrder_ = nullptr;
  delete channelBuffers_;
  channelBuffers_ = nullptr;
  PurgeDetached(true);
  // Members still listed are not released here: Release empties the chain.
  if (OnMainThread()) {
    while (members_.GetFirst(0)) members_.RemoveCurrent(true);
    members_.PurgeDeferred(true);
  }
}

int CAudioEffChain::Release(bool force) {
  {
    CEffectLockHolder lock(this, 101);
    if (force || (!(state_.load() & EFFECT_DETACHED) && refCount_.load() == 1))
      ChainRemoveAll(false);
  }
  return CAudioEffect::Release(force);
}

// ---- Reader protocol ----

int CAudioEffChain::ChainLock() { return members_.LockReader(); }
void CAudioEffChain::ChainUnlock() { members_.UnlockReader(); }

std::vector<IAudioEffect*> CAudioEffChain::SnapshotMembers() {
  std::vector<IAudioEffect*> out;
  CChainReadLock read(this);
  out.reserve(members_.GetCount());
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext()) out.push_back(m);
  return out;
}

bool CAudioEffChain::SeekMember(IAudioEffect* effect, bool fromCursor) {
  if (effect == nullptr) return false;
  if (fromCursor && members_.GetCurrent() == effect) return true;
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext())
    if (m == effect) return true;
  return false;
}

int CAudioEffChain::ChainGetCount() {
  CEffectLockHolder lock(this, 0);
  return static_cast<int>(members_.GetCount());
}

IAudioEffect* CAudioEffChain::ChainGetAt(int index) {
  if (index < 0) return nullptr;
  CEffectLockHolder lock(this, 128);
  CChainReadLock read(this);
  IAudioEffect* m = members_.GetFirst();
  for (int i = 0; m && i < index; ++i) m = members_.GetNext();
  return m;
}

// ---- Type order ----

int CAudioEffChain::TypeOrderPosition(int type) const {
  for (int i = 0; i < typeOrderCount_; ++i)
    if (IsEffectTypeInFamily(type, static_cast<unsigned>(typeOrder_[i]))) return i;
  return -1;
}

int CAudioEffChain::ChainSetTypeOrder(int* types, int count) {
  delete[] typeOrder_;
  typeOrder_ = nullptr;
  typeOrderCount_ = 0;
  if (types == nullptr || count < 1) return -16;
  typeOrder_ = new (std::nothrow) int[count];
  if (typeOrder_ == nullptr) return -2;
  std::memcpy(typeOrder_, types, sizeof(int) * static_cast<size_t>(count));
  typeOrderCount_ = count;
  return 0;
}

int CAudioEffChain::ChainGetTypeOrder(int* dst, int capacity) {
  if (dst && typeOrder_)
    for (int i = 0; i < capacity && i < typeOrderCount_; ++i) dst[i] = typeOrder_[i];
  return typeOrderCount_;
}

// ---- Insertion ----

int CAudioEffChain::ChainAdd(IAudioEffect* effect) {
  return ChainInsert(effect, nullptr, true, nullptr, 0);
}

int CAudioEffChain::ChainInsertNew(int type, IAudioEffect* ref, bool after, int* slotWord,
                                   int openFlag) {
  EffectCreateInfo info = format_;
  if (GetKind() == 2 && (options_.load() & 0x20000)) info.modeBits |= 0x800;
  IAudioEffect* effect = CreateAudioEffect(static_cast<unsigned>(type), &info, 0, host_);
  if (effect == nullptr) return -2;
  return ChainInsert(effect, ref, after, slotWord, openFlag);
}

bool CAudioEffChain::ReplaceElement(IAudioEffect* old, IAudioEffect* replacement) {
  if (!SeekMember(old)) return false;
  IAudioEffect* before = members_.GetPrev();
  if (!SeekMember(old) || members_.RemoveCurrent(true) == nullptr) return false;
  bool linked;
  if (before && SeekMember(before))
    linked = members_.InsertAfterCurrent(replacement);
  else
    linked = members_.AddHead(replacement);
  if (linked) SeekMember(replacement);
  return linked;
}

bool CAudioEffChain::InLinkedMode() {
  const unsigned mode = format_.modeBits;
  const bool buffered = ((mode & 0x40) != 0) != ((mode & 0x80) != 0);
  return ((mode & 0x10) && (state_.load() & EFFECT_HAS_ASYNCH_FILL_FUNC)) || buffered;
}

int CAudioEffChain::ChainInsert(IAudioEffect* effect, IAudioEffect* ref, bool after, int* slotWord,
                                int openFlag) {
  if (effect == nullptr) return -2;
  const int chainKind = GetKind();
  const int newKind = effect->GetKind();
  IAudioEffect* refHeld = nullptr;
  if (ref) refHeld = IsVirtual(ref) ? ref->GetWrappedEffect() : ref->Duplicate(0);
  ReferenceHolder refGuard(refHeld);
  ref = refHeld;

  IAudioHost* host = host_;
  const bool audioThread = host && host->IsAudioThread(host->GetAudioThreadKindOfHost());
  CEffectLockHolder lock(this, 110, audioThread);

  const int inMode = Mode(this, 4), outMode = Mode(this, 5);
  StopDsp();

  if ((chainKind == 2 && (newKind == 1 || newKind == 2)) || chainKind == 3) {
    CChainReadLock read(this);
    const int type = effect->GetType(0);
    for (IAudioEffect* f = ChainFindByType(type, 0x40); f; f = ChainFindNextByType(type, 0x40)) {
      if (f == effect) {
        ChainRemove(effect, true);
        break;
      }
    }
  }

  int result = 0;
  bool globalStarted = false, localStarted = false;
  if (newKind != 1) {
    EffectCreateInfo member = format_;
    PrepareMemberFormat(&member, nullptr, false);
    if (state_.load() & EFFECT_GLOBAL_PLAYING) {
      if (Mode(effect, 4) == 0 && inMode) effect->SetProperty(4, inMode);
      if (Mode(effect, 5) == 0 && outMode) effect->SetProperty(5, outMode);
      if (!(effect->GetStateFlags() & EFFECT_GLOBAL_PLAYING)) {
        result = effect->GlobalPlayStart(&member);
        globalStarted = result >= 0;
      }
    } else {
      effect->ApplyFormat(&member, 1, false);
    }
    if (result >= 0 && (state_.load() & EFFECT_LOCAL_PLAYING)) {
      int in = inMode, out = outMode;
      if (InLinkedMode()) {
        CChainReadLock read(this);
        IAudioEffect* before = nullptr;
        IAudioEffect* next = nullptr;
        if (ref && after && SeekMember(ref)) {
          before = ref;
          next = members_.GetNext();
        } else if (ref && !after && SeekMember(ref)) {
          next = ref;
          before = members_.GetPrev();
        } else if (after) {
          before = members_.GetLast();
        } else {
          next = members_.GetFirst();
        }
        if (before && Mode(before, 5)) in = Mode(before, 5);
        if (next && Mode(next, 4)) out = Mode(next, 4);
        effect->SetFillFromEffect(this);
      }
      if (in) effect->SetProperty(4, in);
      if (out) effect->SetProperty(5, out);
      if (slotWord && *slotWord >= 0) *slotWord = -100;
      if (!(effect->GetStateFlags() & EFFECT_LOCAL_PLAYING)) {
        result = effect->LocalPlayStart(0);
        localStarted = result >= 0;
      }
    }
  }
  if (result >= 0 && openFlag) effect->Command(8, 0, 0, 0, 0, 0, 0);

  bool placed = false, taken = false;
  if (result >= 0) {
    CChainReadLock read(this);
    IAudioEffect* point = nullptr;
    bool havePoint = false;
    if (ref) {
      for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext()) {
        const int mk = m->GetKind();
        if (m == ref) {
          const bool accepted = (mk == 1 && chainKind == 3) ||
                                (mk == 0 && (chainKind == 2 || newKind == 3)) ||
                                (mk == 3 && (newKind == 0 || newKind == 2 || newKind == 3)) ||
                                (m->GetType(0) == 150 && newKind == 0);
          if (accepted) {
            havePoint = true;
            break;
          }
        } else if (mk == 3 && newKind == 1) {
          // The member gets its own reference: a refusal releases that one.
          effect->Duplicate(0);
          const int r = m->ChainInsert(effect, ref, after, nullptr, 0);
          if (r >= 0) {
            effect->Release(false);
            taken = true;
            result = r;
            break;
          }
          result = r;
        }
      }
      if (havePoint) {
        point = after ? ref : members_.GetPrev();
        if (!after && point == nullptr) havePoint = false;
      }
    }
    const bool allowed = (chainKind == 2 && (newKind == 0 || newKind == 2 || newKind == 3)) ||
                         (chainKind == 3 && newKind == 1);
    if (!taken && havePoint && allowed && point && result >= 0) {
      // The cursor rests on the point.
      placed = members_.InsertAfterCurrent(effect);
      if (!placed) result = -2;
    }
    if (!taken && !placed && result >= 0) {
      placed = after ? members_.AddTail(effect) : members_.AddHead(effect);
      if (!placed) result = -2;
    }
  }

  if (result < 0) {
    // Undo what this call started, then drop the reference handed in.
    if (localStarted) effect->LocalPlayStop();
    if (globalStarted) effect->GlobalPlayStop();
    if (placed)
      ChainRemove(effect, true);
    else if (!taken)
      effect->Release(false);
  }
  SetStateFlags(EFFECT_CHANGED);
  return result;
}

// ---- Removal ----

int CAudioEffChain::ChainRemove(IAudioEffect* effect, bool release) {
  if (effect == nullptr) return -16;
  CEffectLockHolder lock(this, 111);
  CChainReadLock read(this);
  if (!SeekMember(effect, true)) return -7;
  const bool detach = release && effect->GetRefCount() == 1;
  if (members_.RemoveCurrent(true) == nullptr) return -2;  // refused off the main thread
  if (effect == markerPassMember_) markerPassMember_ = nullptr;
  if (detach) {
    try {
      detached_.push_back(effect);
    } catch (...) {
      // Without room on the pending list the member stays alive (never
      // deleted while an audio thread may be inside it).
      SetStateFlags(EFFECT_CHANGED);
      return 0;
    }
    effect->SetStateFlags(EFFECT_DETACHED);
  }
  if (release) effect->Release(false);
  SetStateFlags(EFFECT_CHANGED);
  return 0;
}

int CAudioEffChain::ChainRemoveTypes(int* types, int count, bool release) {
  if (types == nullptr) return -16;
  CChainReadLock read(this);
  for (int i = 0; i < count; ++i)
    if (IAudioEffect* found = ChainFindByType(types[i], 0x40)) ChainRemove(found, release);
  return 0;
}

int CAudioEffChain::ChainRemoveAll(bool keepSpecial) {
  CEffectLockHolder lock(this, 114);
  StopDsp();
  CloseDsp();
  for (IAudioEffect* m : SnapshotMembers()) {
    const int t = m->GetType(0);
    if (keepSpecial && (t == 15 || IsEffectTypeInFamily(t, 140))) continue;
    ChainRemove(m, true);
  }
  SetStateFlags(EFFECT_CHANGED);
  return 0;
}

int CAudioEffChain::ChainRemoveOtherTypes(int* types, int count) {
  if (types == nullptr || count == 0) {
    types = typeOrder_;
    count = typeOrderCount_;
  }
  if (types == nullptr || count <= 0) return 0;
  auto listed = [&](int t, bool family) {
    for (int i = 0; i < count; ++i)
      if (family ? IsEffectTypeInFamily(t, static_cast<unsigned>(types[i])) : t == types[i])
        return true;
    return false;
  };
  std::vector<IAudioEffect*> drop;
  for (IAudioEffect* m : SnapshotMembers()) {
    const int t = m->GetType(0);
    bool keep = false;
    switch (m->GetKind()) {
      case 0: {
        EffectCreateInfo info = format_;
        IAudioEffect* probe = CreateAudioEffect(static_cast<unsigned>(t), &info, 0, host_);
        if (probe) probe->Release(false);
        keep = probe != nullptr && listed(t, true);
        break;
      }
      case 2:
        keep = listed(t, false);
        if (!keep) {
          int own[64];
          const int n = m->ChainGetTypeOrder(own, 64);
          if (n > 0 && n <= 64)
            m->ChainRemoveOtherTypes(own, n);
          else
            m->ChainRemoveOtherTypes(types, count);
          keep = m->ChainGetCount() > 0;
        }
        break;
      case 3:
        keep = listed(t, false);
        break;
      default:
        break;
    }
    if (!keep) drop.push_back(m);
  }
  for (IAudioEffect* m : drop) ChainRemove(m, true);
  return static_cast<int>(drop.size());
}

int CAudioEffChain::ChainRemoveIdle(int flags) {
  auto idle = [](IAudioEffect* m) {
    return !m->IsPowerOn(0) && m->TestAndClearWasReset(true) && !m->TestAndClearChanged(true, 1);
  };
  std::vector<IAudioEffect*> drop;
  for (IAudioEffect* m : SnapshotMembers()) {
    const int kind = m->GetKind();
    const int t = m->GetType(0);
    if (kind == 0) {
      if ((flags & 1) && t != 15) continue;
      const bool wasReset = m->TestAndClearWasReset(false);
      if (!m->IsPowerOn(0) && wasReset && !m->TestAndClearChanged(true, 1))
        drop.push_back(m);
      else
        m->TestAndClearWasReset(true);
    } else if (kind == 2) {
      if ((flags & 1) && t != 150) continue;
      if (m->ChainRemoveIdle(flags) == 0) drop.push_back(m);
    } else if (kind == 3 && !(flags & 1)) {
      bool all = m->ChainGetCount() > 0;
      CChainReadLock read(m);
      for (IAudioEffect* c = m->ChainFindByType(0, 0x40); c && all;
           c = m->ChainFindNextByType(0, 0x40))
        all = idle(c);
      if (all) drop.push_back(m);
    }
  }
  for (IAudioEffect* m : drop) ChainRemove(m, true);
  return ChainGetCount();
}

// ---- Detached members ----

int CAudioEffChain::PurgeDetached(bool force) {
  if (!OnMainThread()) return 0;
  members_.PurgeDeferred();  // list elements only; refused while readers hold levels
  // A walk that began before a removal may still hold a detached member
  // between its step and the member's processing: wait for the next purge.
  if (!force && members_.ReaderLevelsHeld()) return static_cast<int>(detached_.size());
  std::vector<IAudioEffect*> waiting;
  for (IAudioEffect* e : detached_) {
    if (e->GetRefCount() != 0) {
      waiting.push_back(e);
      continue;
    }
    if (e->GetStateFlags() & EFFECT_LOCAL_PLAYING) {
      int tests = 0;
      while (e->GetProcessingCount() >= 1 && tests < 1000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++tests;
      }
      if (e->GetProcessingCount() >= 1) {
        waiting.push_back(e);  // still inside a block: left for a later purge
        continue;
      }
    }
    e->Release(true);
  }
  detached_.swap(waiting);
  return static_cast<int>(detached_.size());
}

int CAudioEffChain::ChainGetPendingDeleteCount() {
  if (!OnMainThread()) return -1;
  return static_cast<int>(detached_.size());
}

// ---- Searching ----

IAudioEffect* CAudioEffChain::MatchMember(IAudioEffect* m, int type, int flags, bool nextSearch) {
  IAudioEffect* candidate = nullptr;
  const int mt = m->GetType(0);
  if (flags & 0x10)
    candidate = IsEffectTypeInFamily(mt, static_cast<unsigned>(type)) ? m : nullptr;
  else if (mt == type)
    candidate = m;
  else
    candidate = m->ChainFindByType(type, flags);
  (void)nextSearch;
  if (candidate == nullptr) return nullptr;
  if ((flags & 0x8) && candidate->TestOptions(0x80) &&
      !((flags & 0x400) && candidate->TestOptions(0x800000)))
    return nullptr;
  if ((flags & 0x20) && !candidate->IsActive()) return nullptr;
  return candidate;
}

IAudioEffect* CAudioEffChain::CreateOrdered(int type, int flags, int, IAudioEffect* before,
                                            IAudioEffect* after) {
  EffectCreateInfo info = format_;
  IAudioEffect* created = CreateAudioEffect(static_cast<unsigned>(type), &info, 0, host_);
  if (created == nullptr) return nullptr;
  if ((flags & 0x8) && created->TestOptions(0x80)) {
    created->Release(false);
    return nullptr;
  }
  int r;
  if (after)
    r = ChainInsert(created, after, false, nullptr, 0);
  else if (before)
    r = ChainInsert(created, before, true, nullptr, 0);
  else
    r = ChainInsert(created, nullptr, false, nullptr, 0);
  return r >= 0 ? created : nullptr;  // a failed insertion released it
}

IAudioEffect* CAudioEffChain::ChainFindByType(int type, int flags) {
  if (type == 4) return members_.GetFirst();
  int position = -1;
  if (!(flags & 0x60)) {
    position = TypeOrderPosition(type);
    if (position >= 0) flags |= 0x10;
  }
  IAudioEffect* lastBefore = nullptr;
  IAudioEffect* firstAfter = nullptr;
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext()) {
    if (IAudioEffect* found = MatchMember(m, type, flags, false)) return found;
    if (position >= 0) {
      const int p = TypeOrderPosition(m->GetType(0));
      if (p >= 0 && p < position)
        lastBefore = m;
      else if (firstAfter == nullptr && (p > position || p < 0))
        firstAfter = m;
    }
  }
  if (position < 0) return nullptr;
  return CreateOrdered(type, flags, position, lastBefore, firstAfter);
}

IAudioEffect* CAudioEffChain::ChainFindNextByType(int type, int flags) {
  IAudioEffect* current = members_.GetCurrent();
  if (current && IsChainKind(current) && type != 4 && type != 1)
    if (IAudioEffect* inner = current->ChainFindNextByType(type, flags)) return inner;
  if (!(flags & 0x60) && TypeOrderPosition(type) >= 0) flags |= 0x10;
  if (current == nullptr) return nullptr;  // no search in progress
  for (IAudioEffect* m = members_.GetNext(); m; m = members_.GetNext()) {
    if (type == 4) return m;
    if (IAudioEffect* found = MatchMember(m, type, flags, true)) return found;
  }
  // A continued search never creates: a walk over the matches would create
  // a new member at every step.
  return nullptr;
}

// ---- Replacement, swap, sort ----

IAudioEffect* CAudioEffChain::ChainReplace(IAudioEffect* old, IAudioEffect* replacement,
                                           bool release, bool deferred) {
  if (old == nullptr || replacement == nullptr) return nullptr;
  CEffectLockHolder lock(this, 129);
  StopDsp();
  IAudioEffect* result = nullptr;
  {
    CChainReadLock read(this);
    bool found = false;
    for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext()) {
      if (m == old) {
        found = true;
        break;
      }
      if (m->GetKind() == 2) {
        bool contains = false;
        {
          CChainReadLock inner(m);
          const int t = old->GetType(0);
          for (IAudioEffect* f = m->ChainFindByType(t, 0x40); f;
               f = m->ChainFindNextByType(t, 0x40))
            if (f == old) {
              contains = true;
              break;
            }
        }
        if (contains) {
          result = m->ChainReplace(old, replacement, release, deferred);
          break;
        }
      }
    }
    if (found) {
      const unsigned chainState = state_.load();
      const unsigned newState = replacement->GetStateFlags();
      if ((chainState & EFFECT_GLOBAL_PLAYING) && !IsVirtual(replacement) &&
          !(newState & EFFECT_GLOBAL_PLAYING)) {
        if (Mode(old, 4)) replacement->SetProperty(4, Mode(old, 4));
        if (Mode(old, 5)) replacement->SetProperty(5, Mode(old, 5));
        EffectCreateInfo info = format_;
        replacement->GlobalPlayStart(&info);
      }
      if ((chainState & EFFECT_LOCAL_PLAYING) &&
          !(replacement->GetStateFlags() & EFFECT_LOCAL_PLAYING)) {
        if (InLinkedMode()) replacement->SetFillFromEffect(this);
        if (Mode(old, 4)) replacement->SetProperty(4, Mode(old, 4));
        if (Mode(old, 5)) replacement->SetProperty(5, Mode(old, 5));
        replacement->LocalPlayStart(0);
      }
      const bool detach = deferred && release && old->GetRefCount() == 1;
      result = ReplaceElement(old, replacement) ? replacement : nullptr;
      bool detached = false;
      if (result && detach) {
        try {
          detached_.push_back(old);
          old->SetStateFlags(EFFECT_DETACHED);
          detached = true;
        } catch (...) {
        }
      }
      if (result && old == markerPassMember_) markerPassMember_ = nullptr;
      if (result && release) {
        if (!detached && (old->GetStateFlags() & EFFECT_LOCAL_PLAYING)) old->LocalPlayStop();
        old->Release(false);
      }
    }
  }
  SetStateFlags(EFFECT_CHANGED);
  return result;
}

IAudioEffect* CAudioEffChain::ChainReplaceWithNew(IAudioEffect* old, int type, bool release,
                                                  bool deferred) {
  if (old == nullptr) return nullptr;
  EffectCreateInfo info = format_;
  IAudioEffect* created = CreateAudioEffect(static_cast<unsigned>(type), &info, 0, host_);
  if (created == nullptr) return nullptr;
  IAudioEffect* result = ChainReplace(old, created, release, deferred);
  if (result == nullptr) created->Release(false);
  return result;
}

IAudioEffect* CAudioEffChain::ChainReplaceAt(int index, int type, bool release, bool deferred) {
  CEffectLockHolder lock(this, 129);
  IAudioEffect* old = ChainGetAt(index);
  return old ? ChainReplaceWithNew(old, type, release, deferred) : nullptr;
}

int CAudioEffChain::ChainSwap(IAudioEffect* a, IAudioEffect* b) {
  if (GetKind() == 3) return -1;
  if (a == nullptr || b == nullptr) return -2;
  ReferenceHolder holdA(a->Duplicate(0));
  ReferenceHolder holdB(b->Duplicate(0));
  IAudioEffect* first = nullptr;
  IAudioEffect* second = nullptr;
  for (IAudioEffect* m : SnapshotMembers()) {
    const int k = m->GetKind();
    if (k != 0 && k != 3) continue;
    if (first == nullptr) {
      if (m == a || m == b) first = m;
      continue;
    }
    if (a == b || m == (first == a ? b : a)) {
      second = m;
      break;
    }
  }
  CEffectLockHolder lock(this, 130);
  StopDsp();
  if (first == nullptr || second == nullptr) return -2;
  IAudioEffect* r1 = ChainReplace(second, first, false, false);
  IAudioEffect* r2 = r1 == first ? ChainReplace(first, second, false, false) : nullptr;
  return r1 == first && r2 == second ? 0 : -2;
}

int CAudioEffChain::ChainSortByTypeOrder(bool moveOut, IAudioEffect* target) {
  if (typeOrder_ == nullptr) return -16;
  if (target && target->GetKind() != 2) target = nullptr;
  std::vector<IAudioEffect*> members = SnapshotMembers();
  {
    int entry = 0;
    bool ordered = true;
    for (IAudioEffect* m : members) {
      const int t = m->GetType(0);
      while (entry < typeOrderCount_ &&
             !IsEffectTypeInFamily(t, static_cast<unsigned>(typeOrder_[entry])))
        ++entry;
      if (entry >= typeOrderCount_) {
        ordered = false;
        break;
      }
    }
    if (ordered) return 0;
  }
  CEffectLockHolder lock(this, 0);
  std::vector<IAudioEffect*> sorted, others;
  std::vector<bool> taken(members.size(), false);
  for (int e = 0; e < typeOrderCount_; ++e)
    for (size_t i = 0; i < members.size(); ++i)
      if (!taken[i] &&
          IsEffectTypeInFamily(members[i]->GetType(0), static_cast<unsigned>(typeOrder_[e]))) {
        taken[i] = true;
        sorted.push_back(members[i]);
      }
  for (size_t i = 0; i < members.size(); ++i)
    if (!taken[i]) others.push_back(members[i]);
  // Each member keeps one reference while the list is rebuilt.
  for (IAudioEffect* m : members) {
    m->Duplicate(0);
    ChainRemove(m, true);
  }
  for (IAudioEffect* m : sorted) ChainAdd(m);
  for (IAudioEffect* m : others) {
    if (!moveOut)
      ChainAdd(m);
    else if (target)
      target->ChainAdd(m);
    else
      m->Release(false);
  }
  return 6;
}

int CAudioEffChain::ReplaceMembersFromChain(IAudioEffect* source) {
  if (source == nullptr || source->GetKind() != 2) return -1;
  std::vector<IAudioEffect*> list;
  {
    CChainReadLock read(source);
    for (IAudioEffect* r = source->ChainFindByType(4, 0x40); r;
         r = source->ChainFindNextByType(4, 0x40))
      list.push_back(r);
  }
  bool first40 = true, first21 = true;
  for (IAudioEffect* r : list) {
    int t = r->GetType(0);
    int flags = 0x40;
    if (first40 && IsEffectTypeInFamily(t, 40)) {
      t = 40, flags |= 0x10, first40 = false;
    } else if (first21 && IsEffectTypeInFamily(t, 21)) {
      t = 21, flags |= 0x10, first21 = false;
    }
    IAudioEffect* found;
    {
      CChainReadLock read(this);
      found = ChainFindByType(t, flags);
    }
    if (found == nullptr) continue;
    IAudioEffect* copy = r->Duplicate(4);
    if (copy && ChainReplace(found, copy, true, true) == nullptr) copy->Release(false);
  }
  return 0;
}

// ---- Play control ----

int CAudioEffChain::PrepareMemberFormat(EffectCreateInfo* dst, const EffectCreateInfo* src,
                                        bool strict) {
  if (dst == nullptr) return -16;
  *dst = src ? *src : format_;
  dst->modeBits &= ~0xEu;
  unsigned m = dst->modeBits & 0xF0;
  if (!strict) m &= format_.modeBits;
  if (m != 0x10 && m != 0x20 && m != 0x40 && m != 0x80) return -22;
  if ((dst->modeBits & 0xC0) && (dst->modeBits & 0x30)) return -14;
  return 0;
}

int CAudioEffChain::GlobalPlayStart(const EffectCreateInfo* record) {
  CEffectLockHolder lock(this, 103);
  CChainReadLock read(this);
  int result = 0;
  EffectCreateInfo member;
  member.channels = -1;
  member.layoutCode = -1;
  if (record) {
    result = PrepareMemberFormat(&member, record, true);
    if (record->layoutCode != -1) PropagateSampleFormats(true, 0, 0);
  }
  for (IAudioEffect* m = members_.GetFirst(); m && result >= 0; m = members_.GetNext())
    result = m->GlobalPlayStart(record ? &member : nullptr);
  if (result >= 0) result = CAudioEffect::GlobalPlayStart(record);
  if (result < 0) {
    for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext())
      if (m->GetStateFlags() & EFFECT_GLOBAL_PLAYING) m->GlobalPlayStop();
    CAudioEffect::GlobalPlayStop();
  }
  return result;
}

int CAudioEffChain::GlobalPlayStop() {
  markerPassMember_ = nullptr;
  int result = 0;
  {
    CChainReadLock read(this);
    for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext())
      if (m->GetStateFlags() & EFFECT_GLOBAL_PLAYING) {
        const int r = m->GlobalPlayStop();
        if (r < 0 && result >= 0) result = r;
      }
    const int own = CAudioEffect::GlobalPlayStop();
    if (result >= 0) result = own;
  }
  if (result >= 0) PurgeDetached();
  return result;
}

int CAudioEffChain::PropagateSampleFormats(bool force, int in, int out) {
  int ownIn = Mode(this, 4), ownOut = Mode(this, 5);
  if (in && !ownIn) SetProperty(4, in), ownIn = in;
  if (out && !ownOut) SetProperty(5, out), ownOut = out;
  if (!in) in = ownIn;
  if (!out) out = ownOut;
  if (in == 0 || out == 0) return -4;
  CEffectLockHolder lock(this, 105);
  CChainReadLock read(this);
  const unsigned mode = format_.modeBits;
  const bool oneBuffered = ((mode & 0x40) != 0) != ((mode & 0x80) != 0);
  const bool pull = (mode & 0x10) != 0;
  const bool mayChange =
      force ? (pull || oneBuffered)
            : ((pull && (state_.load() & EFFECT_HAS_ASYNCH_FILL_FUNC)) || oneBuffered);
  IAudioEffect* last = members_.GetLast();
  int running = in;
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext()) {
    m->SetProperty(4, running);
    int output = running;
    if (mayChange) output = m == last ? out : m->GetChannelModeFor(running);
    m->SetProperty(5, output);
    running = output;
  }
  return 0;
}

int CAudioEffChain::LocalPlayStart(unsigned flags) {
  PropagateSampleFormats(false, 0, 0);
  int result = CAudioEffect::LocalPlayStart(flags);
  CEffectLockHolder lock(this, 105);
  {
    CChainReadLock read(this);
    const bool linked = InLinkedMode();
    // Each member keeps its own copy of the descriptor, naming itself.
    EffectSourceRecord record{this, nullptr};
    AudioFillSource source;
    source.kind = kFillSourceEffect;
    source.data = &record;
    source.size = static_cast<int32_t>(sizeof record);
    IAudioEffect* stopped = nullptr;
    for (IAudioEffect* m = members_.GetFirst(); m && result >= 0; m = members_.GetNext()) {
      if (linked) {
        // Members pull their input from the member before them.
        record.requester = m;
        const int r = m->SetFillFunction(&source, startPosition_ < 0 ? 0 : startPosition_,
                                         &EffectSourceFillCallback);
        if (r < 0) {
          result = -2;
          stopped = m;
          break;
        }
      }
      result = m->LocalPlayStart(flags);
      if (result < 0) stopped = m;
    }
    if (result < 0) {
      // Stop the members started before the failing one (and the failing
      // member itself when it reports local play), then the chain.
      if (stopped && SeekMember(stopped)) {
        if (stopped->GetStateFlags() & EFFECT_LOCAL_PLAYING)
          stopped->LocalPlayStop();
        else if (linked)
          stopped->SetFillFunction(nullptr, -1, nullptr);  // drops the link it was given
        for (IAudioEffect* m = members_.GetPrev(); m; m = members_.GetPrev())
          if (m->GetStateFlags() & EFFECT_LOCAL_PLAYING) m->LocalPlayStop();
      }
      CAudioEffect::LocalPlayStop();
    }
  }
  OnChainEvent();
  return result;
}

int CAudioEffChain::LocalPlayStop() {
  int result = 0;
  CChainReadLock read(this);
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext())
    if (m->GetStateFlags() & EFFECT_LOCAL_PLAYING) {
      const int r = m->LocalPlayStop();
      if (r < 0 && result >= 0) result = r;
    }
  if (result < 0) return result;
  return CAudioEffect::LocalPlayStop();
}

int CAudioEffChain::ProcessFloat(void* buffer, int bytes, AudioChannelBuffers*) {
  // The member walk is the list's reader protocol; the effect lock is not
  // taken here, so the audio thread never waits for the main thread.
  CChainReadLock read(this);
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext())
    if ((m->GetSwitches() & 0x3) == 0)
      m->ProcessFromFill(buffer, bytes, -1, nullptr, nullptr, nullptr);
  return 0;
}

namespace {

// Bypasses a member for one request when the chain is bypassed; restores
// the member's own bit at the end of the scope.
class BlockBypass {
 public:
  BlockBypass(bool chainBypassed, IAudioEffect* member) {
    if (!chainBypassed || member->TestOptions(0x100) || (member->GetSwitches() & 0x1)) return;
    effect_ = dynamic_cast<CAudioEffect*>(member);
    if (effect_) effect_->SetBlockBypass(true);
  }
  ~BlockBypass() {
    if (effect_) effect_->SetBlockBypass(false);
  }
  BlockBypass(const BlockBypass&) = delete;
  BlockBypass& operator=(const BlockBypass&) = delete;

 private:
  CAudioEffect* effect_ = nullptr;
};

}  // namespace

namespace {

void FreeMarkers(AudioFillContext* context) {
  while (ListNode* node = ListRemHeadRaw(&context->markers, &context->markerCount, -2))
    FreeMarkerListEntry(reinterpret_cast<MarkerListEntry*>(node));
}

void MoveMarkers(AudioFillContext* from, AudioFillContext* to) {
  while (ListNode* node = ListRemHeadRaw(&from->markers, &from->markerCount, -2))
    ListAddTail(&to->markers, node, &to->markerCount, -2);
}

}  // namespace

int CAudioEffChain::ServeFill(AudioFillContext* request) {
  if (request == nullptr || request->source == nullptr) return -3;
  if (request->source->kind != kFillSourceEffect) return -16;
  const auto* record = static_cast<const EffectSourceRecord*>(request->source->data);
  if (record == nullptr || record->server == nullptr) return -7;
  IAudioEffect* requester = record->requester;
  AudioFillContext* own = fillContext_;
  if (own) own->passThrough = request->passThrough;

  int result = 0;
  void* buffer = request->target;
  const int bytes = request->targetBytes;
  if (buffer && bytes >= 1) {
    IAudioEffect* predecessor = nullptr;
    {
      CChainReadLock read(this);
      // The read level restores the cursor, also when the requester is no
      // member; then there is no predecessor.
      if (SeekMember(requester, true)) predecessor = members_.GetPrev();
    }
    if (own && markerPassMember_ == nullptr) {
      if (request->flags & kFillContextPassMarkers) {
        markerPassMember_ = requester;
        own->flags |= kFillContextPassMarkers;
      } else {
        own->flags &= ~kFillContextPassMarkers;
      }
    }
    const bool passMarkers = own && (own->flags & kFillContextPassMarkers);
    if (predecessor) {
      BlockBypass bypass((switches_.load() & 0x1) != 0, predecessor);
      AudioFillContext* before = predecessor->GetFillContext();
      if (passMarkers && before) before->passThrough = request->passThrough;
      result = predecessor->ProcessBlock(buffer, static_cast<unsigned>(bytes),
                                         const_cast<AudioFillSource*>(fillSource_), nullptr);
      if (passMarkers) predecessor->CopyMarkersTo(AsMarkerOwner(own));
    } else {
      // The first member reads the chain's own input.
      result = FillInput(buffer, bytes, nullptr);
    }
  } else if (buffer || bytes >= 1) {
    result = -16;
  } else if (own == nullptr || fillCallback_ == nullptr) {
    result = -16;
  } else {
    own->configuredMode = configuredMode_.load();
    own->target = nullptr;
    own->targetBytes = 0;
    if (request->flags & kFillContextPassMarkers) own->flags |= kFillContextPassMarkers;
    fillCallback_(own, nullptr, 0);
    result = 0;
  }

  FreeMarkers(request);
  if (own) {
    if (own->flags & kFillContextPassMarkers) {
      request->markerWord = own->markerWord;
      MoveMarkers(own, request);
    } else {
      FreeMarkers(own);
    }
  }
  if (requester != nullptr && requester == markerPassMember_) {
    markerPassMember_ = nullptr;
    if (own) own->flags &= ~kFillContextPassMarkers;
  }
  return result;
}

int CAudioEffChain::Process(void* buffer, unsigned bytes, AudioRatioRecord* ratio,
                            AudioChannelBuffers* channels) {
  const int check = CheckProcessArguments(buffer, bytes, channels);
  if (check < 0) return check;
  AudioRatioRecord unused;
  if (ratio == nullptr) ratio = &unused;
  IAudioEffect* last;
  {
    CChainReadLock read(this);
    ratio->ratio = 1.0f;
    ratio->flag = 0;
    // The combined factor of the active tempo, pitch and resample members.
    for (IAudioEffect* m = ChainFindByType(140, 0x30); m; m = ChainFindNextByType(140, 0x30)) {
      float lo, hi, def;
      if (m->GetParameterRange(0, &lo, &hi, &def, 0, 0))
        ratio->ratio *= m->GetParameterValue(0, nullptr, 0, 0);
      if (m->GetParameterValue(17, nullptr, 0, 0) > 0.5f) ratio->flag = 1;
    }
    last = members_.GetLast();
  }
  const int in = Mode(this, 4), out = Mode(this, 5);
  if (last == nullptr || !CAudioEffect::IsPowerOn(0)) {
    const uint32_t inputBytes = ConvertByteCount(bytes, in, out);
    if (inputBytes < 1) return -2;
    const int r = FillInput(buffer, static_cast<int>(inputBytes), nullptr);
    if (r < 0) return r;
    if (in != out) return ConvertChannelModeInPlace(buffer, bytes, in, out);
    return r;
  }
  auto* source = const_cast<AudioFillSource*>(fillSource_);
  BlockBypass bypass((switches_.load() & 0x1) != 0, last);
  const int m = Mode(last, 5);
  if (m == out) return last->ProcessBlock(buffer, bytes, source, channels);
  const uint32_t memberBytes = ConvertByteCount(bytes, m, out);
  if (memberBytes < 1) return -2;
  int result = last->ProcessBlock(buffer, memberBytes, source, channels);
  if (result == 0) result = ConvertChannelModeInPlace(buffer, bytes, m, out);
  return result;
}

// ---- Channel buffers and automation ----

AudioChannelBuffers* CAudioEffChain::GetChannelBufferSet(int count, int bytes) {
  if (channelBuffers_ == nullptr) {
    channelBuffers_ = new (std::nothrow) AudioChannelBuffers;
    if (channelBuffers_ == nullptr) return nullptr;
  }
  if (count > 0 && bytes > 0) {
    for (int i = 0; i < count && i < AudioChannelBuffers::kMaxChannels; ++i) {
      if (channelBuffers_->GetChannel(i, bytes)) continue;
      channelBuffers_->TakeChannel(i);
      channelBuffers_->SetChannel(i, nullptr, bytes);
      channelBuffers_->GetChannel(i, bytes);
    }
  }
  return channelBuffers_;
}

void CAudioEffChain::OnChainEvent() {
  if (fillContext_) fillContext_->pending = 1;
}

namespace {

RubberCurve* FindCurveCopy(AudioFillContext* context, int id) {
  for (ListNode* node = ListFirst(&context->curves); node; node = ListNext(node)) {
    auto* copy = reinterpret_cast<RubberCurve*>(node);
    if (copy->rc_Id == id) return copy;
  }
  return nullptr;
}

}  // namespace

float CAudioEffChain::GetCurveValue(AutomationRequest* request) {
  AudioFillContext* context = fillContext_;
  if (request == nullptr || request->parameterId < 0 || request->kind != 0 || context == nullptr)
    return 0.0f;
  return FillAutomationRequest(FindCurveCopy(context, request->parameterId), request,
                               static_cast<int>(context->objectEnd));
}

float CAudioEffChain::GetCurveValueB(AutomationRequest* request) {
  AudioFillContext* context = fillContext_;
  if (request == nullptr || request->parameterId < 0 || request->kind != 1 || context == nullptr ||
      context->markerCopyCount < 1 || request->parameterId != context->markerId)
    return 0.0f;
  return static_cast<float>(
      CollectAutomationEvents(&context->markerCopies, context->markerCopyCount, request));
}

int CAudioEffChain::OnAutomationEvent(double factor) {
  AudioFillContext* context = fillContext_;
  if (context == nullptr) return 0;
  const bool scales = factor > 0.0 && std::fabs(factor - 1.0) >= 1e-6;
  bool first = true;
  for (ListNode* node = ListFirst(&context->curves); node; node = ListNext(node)) {
    auto* copy = reinterpret_cast<RubberCurve*>(node);
    if (scales && context->blockStart < context->blockEnd) {
      for (ListNode* p = ListFirst(&copy->rc_Points); p; p = ListNext(p)) {
        auto* point = reinterpret_cast<RubberListEntry*>(p);
        point->rle_Position =
            static_cast<int64_t>(static_cast<double>(point->rle_Position) * factor + 0.5);
      }
      if (first) {
        context->blockStart *= factor;
        context->blockEnd *= factor;
      }
    }
    first = false;
  }
  return context->curveCount;
}

int CAudioEffChain::QueryAutomation(int id, int kind, int enable) {
  AudioFillContext* context = fillContext_;
  if (context == nullptr || (kind != 0 && kind != 1)) return -1;
  context->blockStart = context->blockEnd = -1.0;
  if (kind == 1) {
    const int before = context->markerId;
    if (enable && context->markerId == -1) {
      context->markerId = id;
      OnChainEvent();
    } else if (!enable) {
      context->markerId = -1;
    }
    if (context->markerCopyCount > 0 && context->markerId != before) {
      FreePlayList(&context->markerCopies, &context->markerCopyCount, 0);
      context->markerWord = 0;
    }
    return context->markerId;
  }
  RubberCurve* copy = FindCurveCopy(context, id);
  if (copy) {
    if (!enable && copy->rc_PointCount == 0) {
      ListRemove(&copy->rc_Node, &context->curveCount, -2);
      ReleaseCurveCopy(copy);
      return -1;
    }
    copy->rc_CachedPoint = reinterpret_cast<RubberListEntry*>(ListFirst(&copy->rc_Points));
    return id;
  }
  if (!enable) return -1;
  copy = AllocCurveCopy(id);
  if (copy == nullptr) return -1;
  ListAddTail(&context->curves, &copy->rc_Node, &context->curveCount, -2);
  OnChainEvent();
  return id;
}

// ---- Forwarding ----

void CAudioEffChain::SetHost(IAudioHost* host) {
  {
    CChainReadLock read(this);
    for (IAudioEffect* e = ChainFindByType(0, 0x40); e; e = ChainFindNextByType(0, 0x40))
      e->SetHost(host);
  }
  if (host) host_ = host;
}

void CAudioEffChain::Reset() {
  {
    CChainReadLock read(this);
    for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext()) m->Reset();
  }
  SetStateFlags(EFFECT_CHANGED);
}

bool CAudioEffChain::SetPowerOn(bool on, int selfOnly, bool temporary) {
  CEffectLockHolder lock(this, 119);
  if (selfOnly) {
    if (!on && CAudioEffect::IsPowerOn(0) && (state_.load() & EFFECT_LOCAL_PLAYING))
      LocalPlayStop();
    CAudioEffect::SetPowerOn(on, 0, temporary);
    return true;
  }
  CChainReadLock read(this);
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext())
    if (!m->SetPowerOn(on, 0, temporary)) return false;
  return true;
}

bool CAudioEffChain::RestorePowerState() {
  {
    CEffectLockHolder lock(this, 126);
    if (switches_.load() & 0x10) CAudioEffect::RestorePowerState();
    CChainReadLock read(this);
    for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext()) m->RestorePowerState();
  }
  return IsPowerOn(1);
}

bool CAudioEffChain::IsPowerOn(int deep) {
  if (!CAudioEffect::IsPowerOn(0)) return false;
  if (!deep) return true;
  CChainReadLock read(this);
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext())
    if (m->IsPowerOn(1)) return true;
  return false;
}

bool CAudioEffChain::SetBypass(bool on, int selfOnly, bool temporary) {
  CEffectLockHolder lock(this, 120);
  if (selfOnly) {
    CAudioEffect::SetBypass(on, 0, temporary);
    return true;
  }
  CChainReadLock read(this);
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext())
    if (!m->SetBypass(on, 0, temporary)) return false;
  return true;
}

bool CAudioEffChain::RestoreBypassState() {
  {
    CEffectLockHolder lock(this, 127);
    if (switches_.load() & 0x20) CAudioEffect::RestoreBypassState();
    CChainReadLock read(this);
    for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext())
      if (m->GetSwitches() & 0x20) m->RestoreBypassState();
  }
  return IsBypassed(1);
}

bool CAudioEffChain::IsBypassed(int deep) {
  if (CAudioEffect::IsBypassed(0) && !(options_.load() & 0x100)) return true;
  if (!deep) return false;
  const bool compound = GetKind() == 3;
  CChainReadLock read(this);
  bool any = false;
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext()) {
    if (compound && m->TestOptions(0x80)) continue;
    any = true;
    if (!m->IsBypassed(1)) return false;
  }
  return any;
}

int CAudioEffChain::SetSwitches(int word, bool notify) {
  CEffectLockHolder lock(this, 118);
  return CAudioEffect::SetSwitches(word, notify);
}

bool CAudioEffChain::TestAndClearChanged(bool clear, int deep) {
  bool changed = CAudioEffect::TestAndClearChanged(clear, 0);
  if (!deep) return changed;
  CEffectLockHolder lock(this, 123);
  CChainReadLock read(this);
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext())
    if (m->TestAndClearChanged(clear, deep)) changed = true;
  return changed;
}

bool CAudioEffChain::IsActive() {
  if (!CAudioEffect::IsActive()) return false;
  CChainReadLock read(this);
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext())
    if (m->IsActive() || m->GetBufferedInputBytes(0) != 0) return true;
  return false;
}

bool CAudioEffChain::CanProcessInPlace(int mode) {
  if (!CAudioEffect::CanProcessInPlace(mode)) return false;
  const bool compound = GetKind() == 3;
  CChainReadLock read(this);
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext()) {
    if (compound && m->TestOptions(0x80)) continue;
    if (m->CanProcessInPlace(mode) || m->GetBufferedInputBytes(0) != 0) return true;
  }
  return false;
}

int CAudioEffChain::GetProcessingCost() {
  int sum = 0;
  CChainReadLock read(this);
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext())
    if (m->IsPowerOn(1)) sum += m->GetProcessingCost();
  return sum;
}

int CAudioEffChain::BeforeDspRestart(int value) {
  CEffectLockHolder lock(this, 119);
  CChainReadLock read(this);
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext()) m->BeforeDspRestart(value);
  return 0;
}

int CAudioEffChain::CloseEditor(IAudioEffect* next) {
  int sum = 0;
  CChainReadLock read(this);
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext())
    sum += m->CloseEditor(next);
  return sum;
}

IAudioEffect* CAudioEffChain::AddressedMember(int memberType, int ordinal) {
  CChainReadLock read(this);
  int count = 0;
  for (IAudioEffect* m = ChainFindByType(memberType, 0); m;
       m = ChainFindNextByType(memberType, 0), ++count)
    if (count == ordinal) return m;
  return nullptr;
}

int CAudioEffChain::GetParameterCount(int memberType, int ordinal) {
  if (memberType == 0) return CAudioEffect::GetParameterCount(0, 0);
  IAudioEffect* m = AddressedMember(memberType, ordinal);
  return m ? m->GetParameterCount(0, 0) : 0;
}

const char* CAudioEffChain::GetParameterName(int id, int memberType, int ordinal) {
  if (memberType == 0) return CAudioEffect::GetParameterName(id, 0, 0);
  IAudioEffect* m = AddressedMember(memberType, ordinal);
  return m ? m->GetParameterName(id, 0, 0) : nullptr;
}

const char* CAudioEffChain::GetParameterNameByIndex(int index, int memberType, int ordinal) {
  if (memberType == 0) return CAudioEffect::GetParameterNameByIndex(index, 0, 0);
  IAudioEffect* m = AddressedMember(memberType, ordinal);
  return m ? m->GetParameterNameByIndex(index, 0, 0) : nullptr;
}

bool CAudioEffChain::GetParameterRange(int id, float* min, float* max, float* def, int memberType,
                                       int ordinal) {
  if (memberType == 0) return CAudioEffect::GetParameterRange(id, min, max, def, 0, 0);
  IAudioEffect* m = AddressedMember(memberType, ordinal);
  return m ? m->GetParameterRange(id, min, max, def, 0, 0) : false;
}

bool CAudioEffChain::GetParameterRangeByIndex(int index, float* min, float* max, float* def,
                                              int memberType, int ordinal) {
  if (memberType == 0) return CAudioEffect::GetParameterRangeByIndex(index, min, max, def, 0, 0);
  IAudioEffect* m = AddressedMember(memberType, ordinal);
  return m ? m->GetParameterRangeByIndex(index, min, max, def, 0, 0) : false;
}

float CAudioEffChain::GetParameterValue(int id, AutomationRequest* query, int memberType,
                                        int ordinal) {
  if (memberType == 0) return CAudioEffect::GetParameterValue(id, query, 0, 0);
  IAudioEffect* m = AddressedMember(memberType, ordinal);
  return m ? m->GetParameterValue(id, query, 0, 0) : 0.0f;
}

void CAudioEffChain::SetParameterValue(int id, float value, bool notify, bool clamp, int memberType,
                                       int ordinal) {
  if (memberType == 0) return CAudioEffect::SetParameterValue(id, value, notify, clamp, 0, 0);
  if (IAudioEffect* m = AddressedMember(memberType, ordinal))
    m->SetParameterValue(id, value, true, false, 0, 0);
}

void CAudioEffChain::SetParameterValueByIndex(int index, float value, bool notify, bool clamp,
                                              int memberType, int ordinal) {
  if (memberType == 0)
    return CAudioEffect::SetParameterValueByIndex(index, value, notify, clamp, 0, 0);
  if (IAudioEffect* m = AddressedMember(memberType, ordinal))
    m->SetParameterValueByIndex(index, value, true, false, 0, 0);
}

float CAudioEffChain::GetMemberParameterValueByIndex(int index, int memberType, int ordinal) {
  if (memberType == 0) return CAudioEffect::GetParameterValueByIndex(index, nullptr, 0, 0);
  IAudioEffect* m = AddressedMember(memberType, ordinal);
  return m ? m->GetParameterValueByIndex(index, nullptr, 0, 0) : 0.0f;
}

// ---- State blocks ----

int* CAudioEffChain::GetStateBlock(unsigned* count) {
  if (count == nullptr) return nullptr;
  struct Part {
    IAudioEffect* member;
    const int* block;
    unsigned length;
  };
  std::vector<Part> parts;
  CChainReadLock read(this);
  parts.reserve(members_.GetCount());
  bool failed = false;
  for (IAudioEffect* m = members_.GetFirst(); m; m = members_.GetNext()) {
    unsigned length = 0;
    const int* block = m->GetStateBlock(&length);
    if (block == nullptr || length < 5 || static_cast<unsigned>(block[0]) != length) {
      failed = true;
      if (block) m->FreeStateBlock();
      break;
    }
    parts.push_back({m, block, length});
  }
  int* out = nullptr;
  if (!failed) {
    FreeStateBlock();
    uint64_t sum = 0;
    for (const Part& p : parts) sum += p.length;
    const uint64_t total = parts.size() + sum + 5;
    if (total <= 0x7FFFFFFF) out = new (std::nothrow) int[total]();
    if (out) {
      out[0] = static_cast<int>(total);
      out[1] = GetType(0);
      out[2] = switches_.load();
      out[3] = static_cast<int>(parts.size());
      out[4] = static_cast<int>(sum);
      size_t at = 5;
      for (size_t i = 0; i < parts.size(); ++i) {
        out[at++] = static_cast<int>(i);
        std::memcpy(&out[at], parts[i].block, sizeof(int) * parts[i].length);
        at += parts[i].length;
      }
      stateBlock_ = out;
      *count = static_cast<unsigned>(total);
    }
  }
  for (const Part& p : parts) p.member->FreeStateBlock();
  return out;
}

int CAudioEffChain::SetStateBlock(const unsigned* block) {
  if (block == nullptr) return -3;
  const unsigned total = block[0];
  if (total <= 3 || total < 5) return -2;
  if (static_cast<int>(block[1]) != GetType(0)) return -2;
  const unsigned n = block[3], sum = block[4];
  if (static_cast<uint64_t>(sum) + 5 > total) return -2;
  SetSwitches(static_cast<int>(block[2]), true);
  const bool compound = GetKind() == 3;
  unsigned at = 5, read = 0;
  // Inside the block and inside the declared member lengths.
  const uint64_t end = 5ull + sum + n;
  int result = 0;
  while (read < n && at + 1 < total && at < end && result >= 0) {
    const unsigned* member = &block[at + 1];
    const unsigned length = member[0];
    if (length < 5 || static_cast<uint64_t>(at) + 1 + length > total) {
      result = -2;
      break;
    }
    const int type = static_cast<int>(member[1]);
    IAudioEffect* effect = nullptr;
    bool created = false;
    if (compound) {
      CChainReadLock lock(this);
      effect = ChainFindByType(type, 0x40);
    } else {
      effect = CreateAudioEffect(static_cast<unsigned>(type), nullptr, 0, nullptr);
      created = effect != nullptr;
    }
    if (effect == nullptr) {
      result = -2;
      break;
    }
    result = effect->SetStateBlock(member);
    if (created) {
      if (result >= 0)
        ChainAdd(effect);
      else
        effect->Release(false);
    }
    at += 1 + length;
    ++read;
  }
  if (result >= 0 && read < n) return -2;
  return result;
}

// ---- Copies ----

IAudioEffect* CAudioEffChain::Duplicate(unsigned flags) {
  CEffectLockHolder lock(this, 102);
  const bool hadEditCopy = editCopy_ != nullptr;
  IAudioEffect* dup = CAudioEffect::Duplicate(flags);
  if (dup == nullptr || dup == this) return dup;
  if ((flags & 0x20) && hadEditCopy) flags |= 0x4;
  if (!(flags & 0x4)) return dup;
  const std::vector<IAudioEffect*> members = SnapshotMembers();
  if (GetKind() == 3) {
    // The duplicate's constructor made its members: copy into them.
    for (IAudioEffect* m : members) {
      IAudioEffect* target;
      {
        CChainReadLock read(dup);
        target = dup->ChainFindByType(m->GetType(0), 0x40);
      }
      if (target == nullptr) continue;
      const int count = m->GetParameterCount(0, 0);
      for (int i = 0; i < count; ++i)
        target->SetParameterValueByIndex(i, m->GetParameterValueByIndex(i, nullptr, 0, 0), false,
                                         false, 0, 0);
      target->SetSwitches(m->GetSwitches(), true);
    }
    return dup;
  }
  // Only members the duplicate held before copying may be replaced, each
  // once; copies of two members of one type both stay.
  std::vector<IAudioEffect*> initial;
  for (int i = 0, n = dup->ChainGetCount(); i < n; ++i) initial.push_back(dup->ChainGetAt(i));
  for (IAudioEffect* m : members) {
    IAudioEffect* d = m->Duplicate(flags);
    if (d == nullptr) continue;
    if (flags & 0x8000) d->SetStateFlags(EFFECT_CHANGED);
    IAudioEffect* found = nullptr;
    if (d->GetType(0) != 1 && !initial.empty()) {
      CChainReadLock read(dup);
      found = dup->ChainFindByType(d->GetType(0), 0x50);
    }
    auto it = std::find(initial.begin(), initial.end(), found);
    if (found && it != initial.end()) {
      initial.erase(it);
      if (dup->ChainReplace(found, d, true, true) == nullptr) d->Release(false);
    } else {
      dup->ChainAdd(d);
    }
  }
  return dup;
}

namespace {

// The effects a settings copy visits: members and members of nested chains.
std::vector<IAudioEffect*> VisitEffects(IAudioEffect* chain) {
  std::vector<IAudioEffect*> out;
  CChainReadLock read(chain);
  for (IAudioEffect* e = chain->ChainFindByType(0, 0x40); e;
       e = chain->ChainFindNextByType(0, 0x40))
    out.push_back(e);
  return out;
}

IAudioEffect* FindModule(IAudioEffect* chain, int moduleType) {
  CChainReadLock read(chain);
  return chain->ChainFindByType(moduleType, 0x40);
}

}  // namespace

int CAudioEffChain::CopySettingsFrom(IAudioEffect* source, unsigned flags) {
  if (source == nullptr) return -3;
  if (source == this) return 0;
  if ((flags & 0x3) == 0x3) flags &= ~0x1u;
  if (source->GetKind() != 2) {
    FindModule(this, source->GetType(0));
    return 0;
  }
  if (flags & 0x10) {
    CEffectLockHolder lock(source, 0);
    const int count = GetParameterCount(0, 0);
    for (int i = 0; i < count; ++i) {
      float lo, hi, def;
      if (source->GetParameterRangeByIndex(i, &lo, &hi, &def, 0, 0))
        SetParameterValueByIndex(i, source->GetParameterValueByIndex(i, nullptr, 0, 0), false,
                                 false, 0, 0);
    }
    ParametersChanged(-1);
    return 0;
  }
  IAudioEffect* copy = source->Duplicate(4);
  if (copy == nullptr) return -2;
  if (copy->GetKind() != 2) {
    copy->Release(false);
    return -2;
  }
  int tempoMisses = 0;
  for (IAudioEffect* b : VisitEffects(copy)) {
    IAudioEffect* wrapped = b->GetKind() == 1 ? b->GetWrappedEffect() : nullptr;
    ReferenceHolder holdWrapped(wrapped);
    if (wrapped) b = wrapped;
    const int t = EffectModuleType(b->GetType(0));
    IAudioEffect* e = FindModule(this, t);
    const bool unchanged = (flags & 0x1) && !b->TestAndClearChanged(false, 1);
    const bool tempo = (flags & 0x80) && IsTempoPitchType(t);
    if (e && b->GetKind() == 3) {
      if (!(flags & 0x4)) {
        e->CopySettingsFrom(b, flags);
        IAudioEffect* ref = e->Duplicate(0);
        if (copy->ChainReplace(b, ref, true, true) == nullptr) ref->Release(false);
      }
    } else if (e) {
      if (unchanged || tempo) {
        IAudioEffect* ref = e->Duplicate(0);
        if (copy->ChainReplace(b, ref, true, true) == nullptr) ref->Release(false);
      }
    } else if ((flags & 0x8) || unchanged || tempo) {
      if (copy->ChainRemove(b, true) == -7 && IsTempoPitchType(t)) ++tempoMisses;
    }
  }
  if (!(flags & 0x4)) {
    const std::vector<IAudioEffect*> own = VisitEffects(this);
    IAudioEffect* editCopy = nullptr;
    const bool changed = TestAndClearChanged(false, 0);
    if (changed) editCopy = source->GetPlayInstanceEditCopy();
    ReferenceHolder holdEdit(editCopy);
    for (size_t i = 0; i < own.size(); ++i) {
      IAudioEffect* c = own[i];
      const int t = EffectModuleType(c->GetType(0));
      if (FindModule(copy, t)) continue;
      if (editCopy && FindModule(editCopy, t)) continue;
      IAudioEffect* before = nullptr;
      for (size_t j = i + 1; j < own.size() && before == nullptr; ++j)
        before = FindModule(copy, EffectModuleType(own[j]->GetType(0)));
      copy->ChainInsert(c->Duplicate(0), before, false, nullptr, 0);
    }
  }
  ChainRemoveAll(false);
  for (int i = 0, n = copy->ChainGetCount(); i < n; ++i) {
    IAudioEffect* m = copy->ChainGetAt(i);
    if (m == nullptr) break;
    if (tempoMisses >= 2 && m->GetType(0) == 150) continue;
    ChainAdd(m->Duplicate(0));
  }
  copy->Release(false);
  return 0;
}
