// CMRList: the checked list of the effect framework. A doubly linked ring of
// element wrappers whose payload is a T* the list does not own. The main
// thread (the owner) changes the list; the playback thread and the driver
// thread walk it during processing, each through its own reader cursor
// (reader index = the caller's audio thread kind, AudioThreadKindOfCaller).
//
// Safety rules kept here:
// - Every change takes the main section. Reads of the owner thread skip it
//   (unless reads are always locked); reads of other threads take it for the
//   single step only, never for a whole walk.
// - In a multi-reader list a removal is refused off the owner thread, and a
//   removed element is always detached, never freed in place: it waits in
//   the deferred list until the owner purges it (PurgeDeferred). Cursors that
//   rest on a removed element move to the element before it under the main
//   section, so no reader steps from an element that the purge may free.
// - Single-reader lists serialise everything on the main section and their
//   LockReader holds it across a whole walk.
//
// Reads (GetFirst/GetNext/GetPrev/GetCurrent/GetLast) never allocate; on a
// non-owner thread they take the main section for one step. Changes allocate
// and are for the owner (main) thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "core/AccessLocks.h"
#include "core/EngineHooks.h"
#include "platform/base/Sync.h"

// Answers the reader index of the caller and whether a reader index belongs to
// the owner thread. The effect host serves as one (IAudioHost).
class IMRListOwnerContext {
 public:
  virtual int GetAudioThreadKindOfHost() = 0;
  virtual bool IsNotAudioThread(int index) = 0;

 protected:
  ~IMRListOwnerContext() = default;
};

// Element of the ring: an empty head links to itself.
template <typename T>
class CMRListElem {
 public:
  CMRListElem() : prev_(this), next_(this), data_(nullptr) {}
  // Links a new element after `after`; without one both links are null
  // (an element of no list).
  CMRListElem(CMRListElem* after, T* data)
      : prev_(after), next_(after ? after->next_ : nullptr), data_(data) {
    if (!after) return;
    if (next_) next_->prev_ = this;
    after->next_ = this;
  }
  ~CMRListElem() {
    Unlink();
    data_ = nullptr;
  }
  CMRListElem(const CMRListElem&) = delete;
  CMRListElem& operator=(const CMRListElem&) = delete;

  T* SetData(T* data) {
    T* old = data_;
    data_ = data;
    return old;
  }
  T* GetData() const { return data_; }
  CMRListElem* GetNext() const { return next_ == this ? nullptr : next_; }
  CMRListElem* GetPrev() const { return prev_ == this ? nullptr : prev_; }
  CMRListElem* NextRaw() const { return next_; }
  CMRListElem* PrevRaw() const { return prev_; }

  // Joins the neighbours (a null one is skipped) and leaves this element
  // linked to itself.
  void Unlink() {
    if (prev_) prev_->next_ = next_;
    if (next_) next_->prev_ = prev_;
    prev_ = next_ = this;
  }
  // Links this self-linked element after `after`.
  void LinkAfter(CMRListElem* after) {
    prev_ = after;
    next_ = after->next_;
    after->next_->prev_ = this;
    after->next_ = this;
  }
  // Drops the links without touching the neighbours.
  void Forget() { prev_ = next_ = this; }
  // Joins the neighbours; this element's own links stay as they were.
  void Bypass() {
    prev_->next_ = next_;
    next_->prev_ = prev_;
  }

 private:
  CMRListElem* prev_;
  CMRListElem* next_;
  T* data_;
};

struct CMRListSwitches {
  bool readerLockHoldsSection;
  bool multiReader;
  bool readsAlwaysLocked;
  bool sectionInUse;
};

// The instances of the effect framework.
inline constexpr CMRListSwitches kChainMemberListSwitches{false, true, false, true};
inline constexpr CMRListSwitches kInterfaceBufferListSwitches{false, true, true, true};
inline constexpr CMRListSwitches kPresetListSwitches{true, false, true, true};
inline constexpr CMRListSwitches kMarkerListSwitches{true, false, true, true};

template <typename T>
class CMRList {
 public:
  using Elem = CMRListElem<T>;
  static constexpr int kReaders = 4;
  static constexpr int kStackDepth = 8;

  explicit CMRList(const CMRListSwitches& switches, IMRListOwnerContext* owner = nullptr)
      : switches_(switches), owner_(owner) {
    for (auto& cursor : cursors_) cursor = &head_;
    for (auto& depth : depths_) depth.store(0);
    MyInitializeCriticalSection(&section_, 4000);
    MyInitializeCriticalSection(&deferredSection_, 4000);
  }
  // Frees no element: owners empty the list first. Saved default cursors
  // are bookkeeping of the list itself and go with it.
  virtual ~CMRList() {
    while (Elem* saved = savedCursors_.GetPrev()) delete saved;
    MyDeleteCriticalSection(&section_, 4000);
    MyDeleteCriticalSection(&deferredSection_, 4000);
  }
  CMRList(const CMRList&) = delete;
  CMRList& operator=(const CMRList&) = delete;

  void SetOwnerContext(IMRListOwnerContext* owner) { owner_ = owner; }
  IMRListOwnerContext* GetOwnerContext() const { return owner_; }
  uint32_t GetCount() const { return count_.load(std::memory_order_relaxed); }

  // The caller's reader index: reader 0..3 as given, a negative one resolved
  // through the owner context or the thread kind. Never blocks.
  int ResolveReader(int reader) const {
    if (reader < 0)
      reader = owner_ ? owner_->GetAudioThreadKindOfHost() : AudioThreadKindOfCaller();
    return reader;
  }
  bool IsOwnerThread(int reader = -1) const {
    if (owner_) return owner_->IsNotAudioThread(reader);
    if (reader < 0) return AudioThreadKindOfCaller() == 0;
    return reader == 0;
  }

  // Reads. Never allocate; off the owner thread they take the main section
  // for the one step.
  T* GetFirst(int reader = -1) { return Step(reader, StepKind::First); }
  T* GetNext(int reader = -1) { return Step(reader, StepKind::Next); }
  T* GetPrev(int reader = -1) { return Step(reader, StepKind::Prev); }
  T* GetCurrent(int reader = -1) { return Step(reader, StepKind::Current); }
  T* GetLast(int reader = -1) { return Step(reader, StepKind::Last); }

  // Changes: owner (main) thread. False when memory runs out.
  bool AddHead(T* data) { return Link(data, LinkKind::Head); }
  bool AddTail(T* data) { return Link(data, LinkKind::Tail); }
  bool InsertAfterCurrent(T* data) { return Link(data, LinkKind::AfterCursor); }

  // Removes the element under the caller's cursor and returns its data; null
  // when the cursor is on the head. A multi-reader list refuses the removal
  // off the owner thread (null, nothing changed) and always detaches the
  // element for the purge, whatever `detach` says; other lists unlink and
  // free it at once, as no reader can stand on it outside the section.
  T* RemoveCurrent(bool detach = true) {
    (void)detach;
    const int reader = ResolveReader(-1);
    if (switches_.multiReader && !IsOwnerThread(reader)) return nullptr;
    SectionGuard guard(*this, switches_.sectionInUse);
    Elem*& cursor = CursorOf(reader);
    if (cursor == nullptr || cursor == &head_) return nullptr;
    Elem* element = cursor;
    T* data = element->GetData();
    if (switches_.multiReader) {
      Elem* deferred = new (std::nothrow) Elem();
      if (deferred == nullptr) return nullptr;  // nothing changed
      count_.fetch_sub(1, std::memory_order_relaxed);
      MoveCursorsOff(element);  // the caller's own cursor among them
      LinkDeferred(deferred, element);
    } else {
      count_.fetch_sub(1, std::memory_order_relaxed);
      cursor = element->PrevRaw();
      delete element;
    }
    if (cursor == &head_) cursor = head_.NextRaw();
    return data;
  }

  // Moves an element that was taken out of the count to the deferred list.
  // Owner thread only; on any other thread it does nothing (false).
  bool DetachElement(Elem* element) {
    if (element == nullptr || element == &head_ || !IsOwnerThread(-1)) return false;
    Elem* deferred = new (std::nothrow) Elem();
    if (deferred == nullptr) return false;
    SectionGuard guard(*this, switches_.sectionInUse);
    MoveCursorsOff(element);
    LinkDeferred(deferred, element);
    return true;
  }

  int32_t GetDeferredCount() const { return deferredCount_.load(std::memory_order_relaxed); }

  // Frees the detached elements and hands each payload to `release` (may be
  // null). Owner thread only; unless forced, nothing is freed while a reader
  // holds a LockReader level. Returns the number freed, -1 when refused.
  template <typename Release>
  int PurgeDeferred(Release&& release, bool force = false) {
    if (!IsOwnerThread(-1)) return -1;
    if (!force && ReaderLevelsHeld()) return -1;
    int freed = 0;
    plat::CriticalSectionLock lock(deferredSection_);
    while (Elem* deferred = deferred_.GetNext()) {
      Elem* element = reinterpret_cast<Elem*>(deferred->GetData());
      delete deferred;
      T* data = element->GetData();
      element->Forget();  // its links still point into the ring
      delete element;
      deferredCount_.fetch_sub(1, std::memory_order_relaxed);
      release(data);
      ++freed;
    }
    return freed;
  }
  int PurgeDeferred(bool force = false) {
    return PurgeDeferred([](T*) {}, force);
  }

  // Saves the caller's cursor (unless keepCursor) so that a nested walk can
  // run; a single-reader list also holds its section until UnlockReader.
  int LockReader(bool keepCursor = false) {
    if (switches_.readerLockHoldsSection && switches_.sectionInUse) section_.enter();
    if (!keepCursor) {
      const int reader = ResolveReader(-1);
      if (switches_.multiReader && reader >= 0 && reader < kReaders) {
        const int depth = depths_[reader].load();
        if (depth < kStackDepth) {
          SectionGuard guard(*this, ReadNeedsSection(reader));
          stacks_[reader][depth] = cursors_[reader];
        }
        depths_[reader].fetch_add(1);
      } else {
        SectionGuard guard(*this, switches_.sectionInUse);
        Elem* saved =
            new (std::nothrow) Elem(savedCursors_.PrevRaw(), reinterpret_cast<T*>(defaultCursor_));
        if (saved != nullptr) savedCount_.fetch_add(1);
      }
    }
    return nesting_.fetch_add(1) + 1;
  }

  void UnlockReader(bool keepCursor = false) {
    nesting_.fetch_sub(1);
    if (!keepCursor) {
      const int reader = ResolveReader(-1);
      if (switches_.multiReader && reader >= 0 && reader < kReaders) {
        const int depth = depths_[reader].load();
        if (depth >= 1 && depth <= kStackDepth) {
          SectionGuard guard(*this, ReadNeedsSection(reader));
          Elem* saved = stacks_[reader][depth - 1];
          if (saved == &head_ || InRing(saved)) cursors_[reader] = saved;
        }
        if (depth > 0) depths_[reader].fetch_sub(1);
      } else {
        SectionGuard guard(*this, switches_.sectionInUse);
        Elem* entry = savedCursors_.GetPrev();
        if (entry != nullptr) {
          Elem* saved = reinterpret_cast<Elem*>(entry->GetData());
          if (savedCount_.load() > 0 && (saved == &head_ || InRing(saved))) SetDefaultCursor(saved);
          savedCount_.fetch_sub(1);
          delete entry;
        }
      }
    }
    if (switches_.readerLockHoldsSection && switches_.sectionInUse) section_.leave();
  }

  int32_t GetNestingCount() const { return nesting_.load(); }
  int32_t GetStackDepth(int reader) const {
    return reader >= 0 && reader < kReaders ? depths_[reader].load() : 0;
  }
  bool ReaderLevelsHeld() const {
    for (const auto& depth : depths_)
      if (depth.load() != 0) return true;
    return nesting_.load() != 0;
  }

 private:
  enum class StepKind { First, Next, Prev, Current, Last };
  enum class LinkKind { Head, Tail, AfterCursor };

  class SectionGuard {
   public:
    SectionGuard(CMRList& list, bool take) : list_(list), taken_(take) {
      if (taken_) list_.section_.enter();
    }
    ~SectionGuard() {
      if (taken_) list_.section_.leave();
    }
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;

   private:
    CMRList& list_;
    bool taken_;
  };

  bool ReadNeedsSection(int reader) const {
    if (!switches_.sectionInUse) return false;
    if (switches_.multiReader && !switches_.readsAlwaysLocked && IsOwnerThread(reader))
      return false;
    return true;
  }
  bool UsesReaderCursor(int reader) const {
    return switches_.multiReader && reader >= 0 && reader < kReaders;
  }
  void SetDefaultCursor(Elem* cursor) { defaultCursor_ = cursor; }
  Elem*& CursorOf(int reader) {
    return UsesReaderCursor(reader) ? cursors_[reader] : defaultCursor_;
  }

  bool InRing(const Elem* element) const {
    for (const Elem* e = head_.NextRaw(); e != &head_; e = e->NextRaw())
      if (e == element) return true;
    return false;
  }

  void LinkDeferred(Elem* deferred, Elem* element) {
    plat::CriticalSectionLock lock(deferredSection_);
    deferred->SetData(reinterpret_cast<T*>(element));
    deferred->LinkAfter(deferred_.PrevRaw());
    element->Bypass();
    deferredCount_.fetch_add(1, std::memory_order_relaxed);
  }

  void MoveCursorsOff(Elem* element) {
    Elem* before = element->PrevRaw();
    for (auto& cursor : cursors_)
      if (cursor == element) cursor = before;
    if (defaultCursor_ == element) defaultCursor_ = before;
  }

  T* Step(int reader, StepKind kind) {
    reader = ResolveReader(reader);
    SectionGuard guard(*this, ReadNeedsSection(reader));
    Elem*& cursor = CursorOf(reader);
    if (cursor == nullptr) cursor = &head_;
    Elem* target = nullptr;
    switch (kind) {
      case StepKind::First:
        target = head_.NextRaw();
        break;
      case StepKind::Next:
        target = cursor->NextRaw();
        break;
      case StepKind::Prev:
        target = cursor->PrevRaw();
        break;
      case StepKind::Current:
        return cursor == &head_ ? nullptr : cursor->GetData();
      case StepKind::Last:
        target = head_.PrevRaw();
        break;
    }
    if (target == nullptr || target == &head_) return nullptr;
    cursor = target;
    return target->GetData();
  }

  bool Link(T* data, LinkKind kind) {
    SectionGuard guard(*this, switches_.sectionInUse);
    Elem* after = &head_;
    if (kind == LinkKind::Tail) after = head_.PrevRaw();
    if (kind == LinkKind::AfterCursor) {
      after = CursorOf(ResolveReader(-1));
      if (after == nullptr) after = &head_;
    }
    Elem* element = new (std::nothrow) Elem(after, data);
    if (element == nullptr) return false;
    count_.fetch_add(1, std::memory_order_relaxed);
    return true;
  }

  CMRListSwitches switches_;
  IMRListOwnerContext* owner_;
  Elem head_;
  Elem* defaultCursor_ = &head_;
  std::atomic<uint32_t> count_{0};
  Elem savedCursors_;
  std::atomic<int32_t> savedCount_{0};
  std::atomic<int32_t> nesting_{0};
  Elem* cursors_[kReaders];
  plat::CriticalSection section_;
  Elem* stacks_[kReaders][kStackDepth] = {};
  std::atomic<int32_t> depths_[kReaders];
  Elem deferred_;
  std::atomic<int32_t> deferredCount_{0};
  plat::CriticalSection deferredSection_;
};
