#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/QVDesignerListener.h"

namespace {

using Accu = CQV_BeautyDialogDesignerListenerAccu;

// Records which notifications arrive and answers as told.
class Recorder : public CQV_BeautyDialogDesignerListener {
 public:
  std::vector<std::string> calls;
  bool accept = true;
  bool takeMessage = false;
  bool tooltip = false;
  std::string text;

  void OnDesignerMessage(CQV_Sender*, const char*) override { calls.push_back("message"); }
  void OnDesignerChanged(CQV_Sender*) override { calls.push_back("changed"); }
  void OnCreateControl(CQV_Sender*, const char*, const char*, const plat::Rect&, bool,
                       plat::WindowHandle**, int* id, CQVControlTemplateCacheEntry*) override {
    calls.push_back("create");
    *id = 4711;  // listeners may change what the arguments point to
  }
  bool OnAcceptControlType(CQV_Sender*, const char*) override {
    calls.push_back("accept");
    return accept;
  }
  void OnDialogTextChanged(CQV_Sender*, CQV_BeautyDialog*) override { calls.push_back("text"); }
  bool OnDialogMessage(CQV_Sender*, int64_t* result, uint32_t, uint64_t, int64_t) override {
    calls.push_back("dlgmsg");
    if (takeMessage) *result = 1;
    return takeMessage;
  }
  std::string OnQueryText(CQV_Sender*, int64_t, int64_t, int64_t) override {
    calls.push_back("query");
    return text;
  }
  bool OnToolTipNeedText(CQV_Sender*, int, tagNMHDR*, int64_t*) override {
    calls.push_back("tooltip");
    return tooltip;
  }
};

}  // namespace

TEST(DesignerListener, MasksSelectNotificationsByTheirBits) {
  Accu accu;
  Recorder all, captionOnly;
  accu.AddListener(&all);
  accu.AddListener(&captionOnly, Accu::kBitDialogTextChanged | Accu::kBitDialogActivated);
  accu.NotifyDesignerMessage(nullptr, "x");
  accu.NotifyDesignerChanged(nullptr);
  accu.NotifyDialogTextChanged(nullptr, nullptr);
  int id = -1;
  accu.NotifyCreateControl(nullptr, "knob", "tpl", plat::Rect{}, true, nullptr, &id, nullptr);
  EXPECT_EQ(id, 4711);
  EXPECT_EQ(all.calls, (std::vector<std::string>{"message", "changed", "text", "create"}));
  EXPECT_EQ(captionOnly.calls, std::vector<std::string>{"text"});
}

TEST(DesignerListener, ResultsCombineAsEachNotificationDefines) {
  struct Case {
    const char* name;
    bool firstAnswer, secondAnswer;
    bool expected;
    size_t secondCalls;  // how often the second listener was asked
  };
  // AND stops at the first "no"; first-true stops at the first "yes"; OR asks all.
  const Case accept[] = {{"and yes/yes", true, true, true, 1},
                         {"and no/yes", false, true, false, 0}};
  for (const Case& c : accept) {
    Accu accu;
    Recorder a, b;
    a.accept = c.firstAnswer;
    b.accept = c.secondAnswer;
    accu.AddListener(&a);
    accu.AddListener(&b);
    EXPECT_EQ(accu.NotifyAcceptControlType(nullptr, "unknown"), c.expected) << c.name;
    EXPECT_EQ(b.calls.size(), c.secondCalls) << c.name;
  }
  const Case message[] = {{"first-true yes", true, true, true, 0},
                          {"first-true no/yes", false, true, true, 1},
                          {"first-true no/no", false, false, false, 1}};
  for (const Case& c : message) {
    Accu accu;
    Recorder a, b;
    a.takeMessage = c.firstAnswer;
    b.takeMessage = c.secondAnswer;
    accu.AddListener(&a);
    accu.AddListener(&b);
    int64_t result = 0;
    EXPECT_EQ(accu.NotifyDialogMessage(nullptr, &result, 0x0201, 0, 0), c.expected) << c.name;
    EXPECT_EQ(result, c.expected ? 1 : 0) << c.name;
    EXPECT_EQ(b.calls.size(), c.secondCalls) << c.name;
  }
  const Case tooltip[] = {{"or yes/no", true, false, true, 1},
                          {"or no/no", false, false, false, 1}};
  for (const Case& c : tooltip) {
    Accu accu;
    Recorder a, b;
    a.tooltip = c.firstAnswer;
    b.tooltip = c.secondAnswer;
    accu.AddListener(&a);
    accu.AddListener(&b);
    EXPECT_EQ(accu.NotifyToolTipNeedText(nullptr, 7, nullptr, nullptr), c.expected) << c.name;
    EXPECT_EQ(b.calls.size(), c.secondCalls) << c.name;
  }
}

TEST(DesignerListener, QueryTextTakesTheFirstTextThatIsNotEmpty) {
  Accu accu;
  EXPECT_EQ(accu.NotifyQueryText(nullptr, 1, 2, 3), "");
  EXPECT_TRUE(accu.NotifyAcceptControlType(nullptr, "unknown"));  // nobody objects
  Recorder silent, speaks, late;
  speaks.text = "Hall";
  late.text = "never asked";
  accu.AddListener(&silent);
  accu.AddListener(&speaks);
  accu.AddListener(&late);
  EXPECT_EQ(accu.NotifyQueryText(nullptr, 1, 2, 3), "Hall");
  EXPECT_TRUE(late.calls.empty());
}
