// Listener accumulators: masks, re-entrancy, answer combining, changes of
// the list during a notification; bound properties and smart pointers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/QVHighPerformanceTimer.h"
#include "RIRIDLibraries/ririd/Source/QVListener.h"
#include "RIRIDLibraries/ririd/Source/QVProperty.h"

namespace {

// A small notifying class with one notification per combining rule.
class TestListener : public CQV_Listener {
 public:
  virtual void OnEvent(CQV_Sender*, int) {}
  virtual bool OnAccept(CQV_Sender*) { return true; }
  virtual bool OnMessage(CQV_Sender*) { return false; }
  virtual bool OnAny(CQV_Sender*) { return false; }
  virtual std::string OnText(CQV_Sender*) { return {}; }
};

class TestAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kEvent = 0x1, kAccept = 0x2, kMessage = 0x4, kAny = 0x8, kText = 0x10;
  void NotifyEvent(CQV_Sender* s, int v) {
    NotifyAll<TestListener>(kEvent, [&](TestListener* l) { l->OnEvent(s, v); });
  }
  bool NotifyAccept(CQV_Sender* s) {
    return NotifyAnd<TestListener>(kAccept, [&](TestListener* l) { return l->OnAccept(s); });
  }
  bool NotifyMessage(CQV_Sender* s) {
    return NotifyFirstTrue<TestListener>(kMessage,
                                         [&](TestListener* l) { return l->OnMessage(s); });
  }
  bool NotifyAny(CQV_Sender* s) {
    return NotifyOr<TestListener>(kAny, [&](TestListener* l) { return l->OnAny(s); });
  }
  std::string NotifyText(CQV_Sender* s) {
    return NotifyFirstText<TestListener>(kText, [&](TestListener* l) { return l->OnText(s); });
  }
  using CQV_ListenerAccu::UseBusyMark;
};

// Answers as told and records what it was asked, into a shared log.
class Scripted : public TestListener {
 public:
  Scripted(std::string name, std::vector<std::string>& log, bool answer = false,
           std::string text = {})
      : name_(std::move(name)), log_(log), answer_(answer), text_(std::move(text)) {}
  void OnEvent(CQV_Sender*, int) override { log_.push_back(name_); }
  bool OnAccept(CQV_Sender*) override { return record(); }
  bool OnMessage(CQV_Sender*) override { return record(); }
  bool OnAny(CQV_Sender*) override { return record(); }
  std::string OnText(CQV_Sender*) override {
    log_.push_back(name_);
    return text_;
  }

 private:
  bool record() {
    log_.push_back(name_);
    return answer_;
  }
  std::string name_;
  std::vector<std::string>& log_;
  bool answer_;
  std::string text_;
};

std::string joined(const std::vector<std::string>& log) {
  std::string s;
  for (const auto& n : log) s += n;
  return s;
}

}  // namespace

TEST(ListenerAccu, AddIsUniqueRemoveTakesEveryCopyAndCopyFromSelfIsANoOp) {
  TestAccu a, b;
  std::vector<std::string> log;
  Scripted x("x", log), y("y", log);
  a.Add(&x);
  a.Add(&x);
  a.Add(nullptr);
  EXPECT_EQ(a.GetCount(), 1u);
  a.CopyFrom(a);
  EXPECT_EQ(a.GetCount(), 1u);
  b.Add(&y);
  b.CopyFrom(a);  // b becomes x only
  b.Add(&y);
  CQV_Sender s;
  b.NotifyEvent(&s, 0);
  EXPECT_EQ(joined(log), "xy");
  b.Remove(&x);
  EXPECT_EQ(b.GetCount(), 1u);
  b.RemoveAll();
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(a.AddListener(nullptr, 1), 0);
}

TEST(ListenerAccu, MasksSelectNotifications) {
  struct Case {
    const char* what;
    uint32_t addMask;
    bool resetToZero;
    uint32_t bit;
    bool called;
  } cases[] = {
      {"mask 0 takes everything", 0, false, TestAccu::kAny, true},
      {"mask with the bit", TestAccu::kAny, false, TestAccu::kAny, true},
      {"mask without the bit", TestAccu::kEvent, false, TestAccu::kAny, false},
      {"mask reset to 0", TestAccu::kEvent, true, TestAccu::kAny, true},
      {"own bit passes", TestAccu::kEvent, false, TestAccu::kEvent, true},
  };
  for (const auto& c : cases) {
    TestAccu accu;
    std::vector<std::string> log;
    Scripted l("l", log);
    accu.AddListener(&l, c.addMask);
    if (c.resetToZero) accu.SetListenerMask(&l, 0);
    EXPECT_EQ(accu.GetListenerMask(&l), c.resetToZero ? 0u : c.addMask) << c.what;
    CQV_Sender s;
    if (c.bit == TestAccu::kAny) {
      accu.NotifyAny(&s);
    } else {
      accu.NotifyEvent(&s, 1);
    }
    EXPECT_EQ(!log.empty(), c.called) << c.what;
  }

  // A listener of another interface is skipped; a removed one leaves no mask.
  TestAccu accu;
  CQV_Listener stranger;
  accu.AddListener(&stranger, 0x1);
  CQV_Sender s;
  accu.NotifyEvent(&s, 1);
  accu.RemoveListener(&stranger);
  EXPECT_EQ(accu.GetListenerMask(&stranger), 0u);
}

TEST(ListenerAccu, AnswersCombineByTheirRule) {
  struct Case {
    const char* what;
    std::vector<bool> answers;
    bool expected;
    const char* asked;
  };
  const Case andCases[] = {{"AND, nobody", {}, true, ""},
                           {"AND, all true", {true, true}, true, "ab"},
                           {"AND stops at false", {true, false, true}, false, "ab"}};
  const Case firstTrueCases[] = {{"first true, nobody", {}, false, ""},
                                 {"first true stops", {false, true, true}, true, "ab"},
                                 {"first true, none", {false, false}, false, "ab"}};
  const Case orCases[] = {{"OR, nobody", {}, false, ""},
                          {"OR asks everyone", {false, true, false}, true, "abc"},
                          {"OR, none", {false, false}, false, "ab"}};
  auto run = [](const Case& c, auto notify) {
    TestAccu accu;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Scripted>> listeners;
    for (size_t i = 0; i < c.answers.size(); ++i) {
      listeners.push_back(
          std::make_unique<Scripted>(std::string(1, char('a' + i)), log, c.answers[i]));
      accu.AddListener(listeners.back().get());
    }
    CQV_Sender s;
    EXPECT_EQ(notify(accu, &s), c.expected) << c.what;
    EXPECT_EQ(joined(log), c.asked) << c.what;
  };
  for (const auto& c : andCases)
    run(c, [](TestAccu& a, CQV_Sender* s) { return a.NotifyAccept(s); });
  for (const auto& c : firstTrueCases)
    run(c, [](TestAccu& a, CQV_Sender* s) { return a.NotifyMessage(s); });
  for (const auto& c : orCases) run(c, [](TestAccu& a, CQV_Sender* s) { return a.NotifyAny(s); });

  TestAccu accu;
  std::vector<std::string> log;
  Scripted empty("a", log, false, ""), first("b", log, false, "found"),
      later("c", log, false, "later");
  CQV_Sender s;
  EXPECT_EQ(accu.NotifyText(&s), "");
  accu.AddListener(&empty);
  accu.AddListener(&first);
  accu.AddListener(&later);
  EXPECT_EQ(accu.NotifyText(&s), "found");
  EXPECT_EQ(joined(log), "ab");
}

namespace {

// Raises notifications of its own accumulator from inside one.
class Reentrant : public TestListener {
 public:
  explicit Reentrant(TestAccu& accu) : accu_(accu) {}
  void OnEvent(CQV_Sender* s, int depth) override {
    ++events;
    if (depth == 0) {
      accu_.NotifyEvent(s, 1);              // same bit: dropped
      innerAccept = accu_.NotifyAccept(s);  // other bit: passes
    }
  }
  bool OnAccept(CQV_Sender*) override {
    ++accepts;
    return false;
  }
  TestAccu& accu_;
  int events = 0;
  int accepts = 0;
  bool innerAccept = true;
};

}  // namespace

TEST(ListenerAccu, ANotificationRaisedAgainFromItsListenerIsDropped) {
  TestAccu accu;
  Reentrant l(accu);
  accu.AddListener(&l);
  CQV_Sender s(&accu, 0);
  accu.NotifyEvent(&s, 0);
  EXPECT_EQ(l.events, 1);
  EXPECT_EQ(l.accepts, 1);
  EXPECT_FALSE(l.innerAccept);
  EXPECT_EQ(accu.GetReentrancyWord(), 0u);

  // With one busy mark for all notifications, the inner query is dropped too
  // and answers with its neutral result.
  TestAccu busy;
  busy.UseBusyMark(true);
  Reentrant b(busy);
  busy.AddListener(&b);
  busy.NotifyEvent(&s, 0);
  EXPECT_EQ(b.events, 1);
  EXPECT_EQ(b.accepts, 0);
  EXPECT_TRUE(b.innerAccept);
}

namespace {

// Removes itself (and optionally a neighbour) and deletes itself.
class SelfRemoving : public TestListener {
 public:
  SelfRemoving(TestAccu& accu, std::vector<std::string>& log, TestListener* alsoRemove = nullptr)
      : accu_(accu), log_(log), alsoRemove_(alsoRemove) {}
  void OnEvent(CQV_Sender*, int) override {
    log_.push_back("self");
    accu_.RemoveListener(alsoRemove_);
    accu_.RemoveListener(this);
    delete this;
  }
  TestAccu& accu_;
  std::vector<std::string>& log_;
  TestListener* alsoRemove_;
};

class Adding : public TestListener {
 public:
  Adding(TestAccu& accu, TestListener* toAdd) : accu_(accu), toAdd_(toAdd) {}
  void OnEvent(CQV_Sender*, int) override { accu_.AddListener(toAdd_); }
  TestAccu& accu_;
  TestListener* toAdd_;
};

}  // namespace

TEST(ListenerAccu, ListenersMayChangeTheListDuringANotification) {
  TestAccu accu;
  std::vector<std::string> log;
  Scripted before("a", log), removed("r", log), after("b", log), added("n", log);
  accu.AddListener(&before);
  accu.AddListener(new SelfRemoving(accu, log, &removed));
  accu.AddListener(&removed);
  Adding adder(accu, &added);
  accu.AddListener(&adder);
  accu.AddListener(&after);
  CQV_Sender s;
  accu.NotifyEvent(&s, 0);
  // The removed neighbour is not called; the one added is called next time.
  EXPECT_EQ(joined(log), "aselfb");
  EXPECT_EQ(accu.GetCount(), 4u);  // a, adder, b, n
  log.clear();
  accu.NotifyEvent(&s, 0);
  EXPECT_EQ(joined(log), "abn");
}

TEST(PropertyChanged, SettingAnotherPropertyInsideTheNotificationDoesNotNest) {
  struct Owner : CQVPropertyChangedListenerAccu {
    void SetA(int v) {
      if (v == a) return;
      a = v;
      CQV_Sender s(this, 0);
      NotifyPropertyChanged(&s, 6);
    }
    int a = 0;
  } owner;
  struct Listener : CQVPropertyChangedListener {
    void OnPropertyChanged(CQV_Sender* s, int32_t id) override {
      ++calls;
      lastId = id;
      static_cast<Owner*>(s->m_pSource)->SetA(99);
    }
    int calls = 0;
    int32_t lastId = 0;
  } l;
  owner.AddListener(&l, CQVPropertyChangedListenerAccu::kBitPropertyChanged);
  owner.SetA(1);
  EXPECT_EQ(l.calls, 1);
  EXPECT_EQ(l.lastId, 6);
  EXPECT_EQ(owner.a, 99);
}

namespace {

class Knob {
 public:
  Knob()
      : self_(this),
        value(&self_, &Knob::GetValue, &Knob::SetValue),
        id(&self_, &Knob::GetId, &Knob::SetValue) {}
  virtual ~Knob() = default;
  virtual int GetValue() const { return value_; }
  virtual void SetValue(int v) { value_ = v; }
  int GetId() const { return 42; }

  Knob* self_;
  int value_ = 0;
  conceptual::Property<Knob, int> value;
  conceptual::Property<Knob, int, conceptual::kReadOnly> id;
};

class Doubling : public Knob {
 public:
  void SetValue(int v) override { Knob::SetValue(2 * v); }
};

struct Animation : IPropertyListener {
  void OnPropertyReleased() override { ++released; }
  int released = 0;
};

}  // namespace

TEST(Property, BindsToTheOwnersVirtualAccessors) {
  Doubling knob;
  knob.value.Set(5);
  EXPECT_EQ(knob.value.Get(), 10);
  knob.id.Set(7);  // read-only
  EXPECT_EQ(knob.id.Get(), 42);
  EXPECT_EQ(knob.value_, 10);

  Animation animation;
  {
    Knob temporary;
    temporary.value.Add(&animation);
    temporary.value.NotifyPropertyReleased();
  }
  EXPECT_EQ(animation.released, 1);  // told once, not again by the destructor
}

TEST(SmartPointer, LastCopyDeletesThroughTheDeleter) {
  static int deleted = 0;
  struct Counting {
    void operator()(int* p) const {
      ++deleted;
      delete p;
    }
  };
  deleted = 0;
  {
    SmartPointer<int, Counting> a(new int(3));
    EXPECT_EQ(a.useCount(), 1);
    {
      SmartPointer<int, Counting> b = a;
      SmartPointer<int, Counting> c;
      c = b;
      EXPECT_EQ(a.useCount(), 3);
      EXPECT_EQ(*c, 3);
    }
    EXPECT_EQ(a.useCount(), 1);
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 1);
  SmartPointer<int, Counting> none;
  SmartPointer<int, Counting> copy = none;
  EXPECT_EQ(copy.useCount(), 0);
}

TEST(HighPerformanceTimer, LapsNeverGoBackwards) {
  CQVHighPerformanceTimer t;
  ASSERT_TRUE(t.IsAvailable());
  EXPECT_GE(t.Lap(), 0.0);
  t.Restart();
  EXPECT_GE(t.Lap(), 0.0);
}
