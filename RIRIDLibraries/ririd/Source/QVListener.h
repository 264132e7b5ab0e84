// The observer mechanism of the GUI library. A listener interface declares
// notifications as virtual functions with default bodies; an accumulator
// keeps the registered listeners and calls them in registration order,
// skipping those whose mask lacks the notification's bit and dropping a
// notification raised again while it runs (its re-entrancy bit is set).
//
// Listeners may add and remove listeners, themselves included, while a
// notification runs: a removed listener is blanked in place and the list is
// compacted when the outermost notification ends; a listener added during a
// notification is first called by the next one. A listener may delete itself
// inside its notification once it has removed itself; the accumulator does
// not touch it afterwards.
//
// The list is guarded by its own critical section; notifications run on the
// user-interface thread and never hold that lock while calling a listener.
// A notification allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Sync.h"

// Travels with every notification: the object that raises it and a detail
// chosen by the notifier (for controls their item id, 0 for dialogs). Lives
// on the notifier's stack; listeners must not keep the pointer.
class CQV_Sender {
 public:
  CQV_Sender(void* source = nullptr, int32_t detail = 0) : m_pSource(source), m_nDetail(detail) {}
  virtual ~CQV_Sender() = default;

  void* m_pSource;
  int32_t m_nDetail;
};

// Root of every listener interface.
class CQV_Listener {
 public:
  virtual ~CQV_Listener() = default;
};

template <class T>
class CListenerAccu {
 public:
  CListenerAccu() = default;
  virtual ~CListenerAccu() {
    plat::CriticalSectionLock lock(lock_);
    listeners_.clear();
    count_ = 0;
  }
  CListenerAccu(const CListenerAccu&) = delete;
  CListenerAccu& operator=(const CListenerAccu&) = delete;

  virtual void RemoveAll() {
    plat::CriticalSectionLock lock(lock_);
    if (walkDepth_ > 0) {
      for (auto& l : listeners_) l = nullptr;
      hasHoles_ = true;
    } else {
      listeners_.clear();
    }
    count_ = 0;
  }

  // Null is ignored; a listener already in the list is not added again.
  virtual void Add(T* listener) {
    if (listener == nullptr) return;
    plat::CriticalSectionLock lock(lock_);
    for (T* l : listeners_) {
      if (l == listener) return;
    }
    listeners_.push_back(listener);
    ++count_;
  }

  // Removes every occurrence; null is ignored.
  virtual void Remove(T* listener) {
    if (listener == nullptr) return;
    plat::CriticalSectionLock lock(lock_);
    if (walkDepth_ > 0) {
      for (auto& l : listeners_) {
        if (l == listener) {
          l = nullptr;
          --count_;
          hasHoles_ = true;
        }
      }
      return;
    }
    for (size_t i = listeners_.size(); i-- > 0;) {
      if (listeners_[i] == listener) {
        listeners_.erase(listeners_.begin() + static_cast<std::ptrdiff_t>(i));
        --count_;
      }
    }
  }

  // This list becomes a copy of the other's sequence. Locks this list, then
  // the other.
  virtual CListenerAccu& CopyFrom(const CListenerAccu& other) {
    if (&other == this) return *this;
    plat::CriticalSectionLock lock(lock_);
    plat::CriticalSectionLock otherLock(other.lock_);
    if (walkDepth_ > 0) {
      for (auto& l : listeners_) l = nullptr;
      hasHoles_ = true;
    } else {
      listeners_.clear();
    }
    for (T* l : other.listeners_) {
      if (l != nullptr) listeners_.push_back(l);
    }
    count_ = other.count_;
    return *this;
  }

  bool IsEmpty() const {
    plat::CriticalSectionLock lock(lock_);
    return count_ == 0;
  }
  size_t GetCount() const {
    plat::CriticalSectionLock lock(lock_);
    return count_;
  }

 protected:
  // Walking the list while listeners may change it: Begin returns the number
  // of places to visit, At the listener at a place (null when removed since).
  size_t BeginWalk() {
    plat::CriticalSectionLock lock(lock_);
    ++walkDepth_;
    return listeners_.size();
  }
  T* WalkAt(size_t index) const {
    plat::CriticalSectionLock lock(lock_);
    return index < listeners_.size() ? listeners_[index] : nullptr;
  }
  void EndWalk() {
    plat::CriticalSectionLock lock(lock_);
    if (--walkDepth_ == 0 && hasHoles_) {
      std::erase(listeners_, nullptr);
      hasHoles_ = false;
    }
  }

  // Ends a walk however the walk is left.
  class WalkScope {
   public:
    explicit WalkScope(CListenerAccu& accu) : accu_(accu), size_(accu.BeginWalk()) {}
    ~WalkScope() { accu_.EndWalk(); }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;
    size_t size() const { return size_; }

   private:
    CListenerAccu& accu_;
    size_t size_;
  };

  mutable plat::CriticalSection lock_;

 private:
  std::vector<T*> listeners_;  // registration order; null marks a removal during a walk
  size_t count_ = 0;
  int walkDepth_ = 0;
  bool hasHoles_ = false;
};

// The accumulator base of every notifying class: listener masks and
// re-entrancy bits. A derived XListenerAccu declares one notification per
// event, each with a fixed bit, and implements it with one of the Notify
// helpers below.
class CQV_ListenerAccu : public CListenerAccu<CQV_Listener> {
 public:
  CQV_ListenerAccu() = default;
  ~CQV_ListenerAccu() override = default;

  // Sets the mask, then adds. 0 (and nothing happens) for a null listener.
  int AddListener(CQV_Listener* listener, uint32_t mask = 0);
  // Removes the listener and its mask entry, so that a later listener at the
  // same address does not inherit the mask.
  void RemoveListener(CQV_Listener* listener);
  // An existing entry takes the new mask (0 too); a new entry is made only
  // for a mask other than 0. A mask of 0 means every notification.
  void SetListenerMask(CQV_Listener* listener, uint32_t mask);
  uint32_t GetListenerMask(CQV_Listener* listener) const;

  uint32_t GetReentrancyWord() const { return reentrancy_; }

 protected:
  // Accumulators that block all their notifications while any of them runs
  // (the low byte of the re-entrancy word as one busy mark).
  void UseBusyMark(bool on) { busyMark_ = on; }

  // Calls f(listener) for every listener of interface L that takes `bit`.
  template <class L, class F>
  void NotifyAll(uint32_t bit, F&& f) {
    walk<L>(bit, [&](L* l) {
      f(l);
      return true;
    });
  }
  // AND: stops at the first false; true when none returned false (and when
  // there is nobody to ask).
  template <class L, class F>
  bool NotifyAnd(uint32_t bit, F&& f) {
    bool result = true;
    walk<L>(bit, [&](L* l) { return result = f(l); });
    return result;
  }
  // First true: stops at the first listener that returns true.
  template <class L, class F>
  bool NotifyFirstTrue(uint32_t bit, F&& f) {
    bool result = false;
    walk<L>(bit, [&](L* l) { return !(result = f(l)); });
    return result;
  }
  // OR: asks every listener; true when any returned true.
  template <class L, class F>
  bool NotifyOr(uint32_t bit, F&& f) {
    bool result = false;
    walk<L>(bit, [&](L* l) {
      if (f(l)) result = true;
      return true;
    });
    return result;
  }
  // First text: the first text that is not empty, else the empty text.
  template <class L, class F>
  std::string NotifyFirstText(uint32_t bit, F&& f) {
    std::string result;
    walk<L>(bit, [&](L* l) {
      result = f(l);
      return result.empty();
    });
    return result;
  }

 private:
  bool enter(uint32_t bit);
  void leave(uint32_t bit);

  // f returns false to stop the walk.
  template <class L, class F>
  void walk(uint32_t bit, F&& f) {
    if (IsEmpty() || !enter(bit)) return;
    struct Leave {
      CQV_ListenerAccu& a;
      uint32_t b;
      ~Leave() { a.leave(b); }
    } leaveAtEnd{*this, bit};
    WalkScope scope(*this);
    for (size_t i = 0; i < scope.size(); ++i) {
      CQV_Listener* listener = WalkAt(i);
      if (listener == nullptr) continue;
      const uint32_t mask = GetListenerMask(listener);
      if (mask != 0 && (mask & bit) == 0) continue;
      L* typed = dynamic_cast<L*>(listener);
      if (typed == nullptr) continue;
      if (!f(typed)) break;
    }
  }

  std::vector<std::pair<CQV_Listener*, uint32_t>> masks_;
  uint32_t reentrancy_ = 0;
  bool busyMark_ = false;
};

// Property changes of a control: the control base raises id 6.
class CQVPropertyChangedListener : public CQV_Listener {
 public:
  virtual void OnPropertyChanged(CQV_Sender* sender, int32_t propertyId) = 0;
};

class CQVPropertyChangedListenerAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kBitPropertyChanged = 0x1;

  virtual void NotifyPropertyChanged(CQV_Sender* sender, int32_t propertyId) {
    NotifyAll<CQVPropertyChangedListener>(kBitPropertyChanged, [&](CQVPropertyChangedListener* l) {
      l->OnPropertyChanged(sender, propertyId);
    });
  }
};
