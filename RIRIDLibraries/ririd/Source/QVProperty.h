// Bound properties and the shared smart pointer of the library.
//
// conceptual::Property binds a value of its owner to a getter and a setter,
// both member functions of the owner (virtual ones, so that a derived class
// changes what the property reads and writes). The property keeps the
// address of the owner's self-pointer member. Listeners of a property
// (animations that drive it) are told once, when it is released.
//
// User-interface thread only, like the owners.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "RIRIDLibraries/ririd/Source/QVListener.h"

class IPropertyListener {
 public:
  virtual ~IPropertyListener() = default;
  // The property is being destroyed; stop using it.
  virtual void OnPropertyReleased() = 0;
};

namespace conceptual {

class PropertyListenerAccu : public CListenerAccu<IPropertyListener> {
 public:
  // Tells every listener, in list order, that the property goes away, then
  // empties the list, so that a second call tells nobody. A listener may
  // remove itself while it is told.
  void NotifyPropertyReleased() {
    {
      WalkScope scope(*this);
      for (size_t i = 0; i < scope.size(); ++i) {
        if (IPropertyListener* l = WalkAt(i)) l->OnPropertyReleased();
      }
    }
    RemoveAll();
  }
};

enum EPropertyAccess { kReadOnly = 1, kReadWrite = 3 };

template <class Owner, class T, int Access = kReadWrite>
class Property : public PropertyListenerAccu {
 public:
  using Getter = T (Owner::*)() const;
  using Setter = void (Owner::*)(T);

  // `self` is the address of the owner's member that points to the owner.
  Property(Owner* const* self, Getter getter, Setter setter = nullptr)
      : self_(self), setter_(Access == kReadOnly ? nullptr : setter), getter_(getter) {}
  ~Property() override { NotifyPropertyReleased(); }

  // The owner's value; a default value while there is no owner or getter.
  T Get() const {
    Owner* owner = self_ != nullptr ? *self_ : nullptr;
    if (owner == nullptr || getter_ == nullptr) return T{};
    return (owner->*getter_)();
  }

  // Ignored for read-only properties and while there is no owner.
  void Set(T value) {
    Owner* owner = self_ != nullptr ? *self_ : nullptr;
    if (owner == nullptr || setter_ == nullptr) return;
    (owner->*setter_)(value);
  }

 private:
  Owner* const* self_;
  Setter setter_;
  Getter getter_;
};

}  // namespace conceptual

template <class X>
struct SmartPointerDeleter {
  void operator()(X* p) const { delete p; }
};

// Shares one object among copies through a counter of owners; the last copy
// deletes the object through the deleter. A pointer that has never been
// copied has no counter yet: it is the only owner.
template <class X, class Deleter = SmartPointerDeleter<X>>
class SmartPointer {
 public:
  SmartPointer() = default;
  explicit SmartPointer(X* p) : p_(p) {}
  SmartPointer(const SmartPointer& other) : p_(other.p_), count_(other.share()) {}
  // Shares an object of a derived class (deleted through the base's virtual
  // destructor when this copy is the last owner).
  template <class Y, class D2, class = std::enable_if_t<std::is_convertible_v<Y*, X*>>>
  SmartPointer(const SmartPointer<Y, D2>& other) : p_(other.p_), count_(other.share()) {}
  SmartPointer(SmartPointer&& other) noexcept : p_(other.p_), count_(other.count_) {
    other.p_ = nullptr;
    other.count_ = nullptr;
  }
  SmartPointer& operator=(SmartPointer other) noexcept {
    std::swap(p_, other.p_);
    std::swap(count_, other.count_);
    return *this;
  }
  ~SmartPointer() { release(); }

  X* get() const { return p_; }
  X* operator->() const { return p_; }
  X& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const SmartPointer& other) const { return p_ == other.p_; }
  // The number of owners (0 for a null pointer).
  int32_t useCount() const { return p_ == nullptr ? 0 : (count_ == nullptr ? 1 : *count_); }

 private:
  template <class Y, class D2>
  friend class SmartPointer;

  int32_t* share() const {
    if (p_ == nullptr) return nullptr;
    if (count_ == nullptr) count_ = new int32_t(1);
    ++*count_;
    return count_;
  }
  void release() {
    if (p_ == nullptr) return;
    if (count_ == nullptr || --*count_ == 0) {
      Deleter()(p_);
      delete count_;
    }
    p_ = nullptr;
    count_ = nullptr;
  }

  X* p_ = nullptr;
  mutable int32_t* count_ = nullptr;
};
