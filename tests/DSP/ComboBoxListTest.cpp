#include "DSP/ComboBoxList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Items(CComboBoxList& list) {
  std::vector<std::string> out;
  char text[64];
  for (int i = 0; i < list.GetCount(); ++i) {
    list.GetLBText(7, i, text);
    out.push_back(text);
  }
  return out;
}

void Fill(CComboBoxList& list, std::initializer_list<const char*> texts) {
  for (const char* t : texts) list.AddString(7, t);
}

}  // namespace

TEST(ComboBoxList, OwnListSelectionAcceptsTheCountButNotOneMore) {
  CComboBoxList list;
  Fill(list, {"a", "b", "c"});
  EXPECT_EQ(list.GetCurSel(7), 0);
  EXPECT_EQ(list.SetCurSel(7, 3), 3);
  EXPECT_EQ(list.GetCurSel(7), 3);
  EXPECT_EQ(list.SetCurSel(7, 4), -1);
  EXPECT_EQ(list.SetCurSel(7, -1), -1);
  EXPECT_EQ(list.GetCurSel(7), 3);
}

TEST(ComboBoxList, FindStringExactWrapsAroundAndIgnoresCase) {
  CComboBoxList list;
  Fill(list, {"Hum", "Tape", "Hiss", "Buzz", "Click"});
  EXPECT_EQ(list.FindStringExact(7, 2, "hum"), 0);  // items 2..4 first, then 0..1
  EXPECT_EQ(list.FindStringExact(7, 2, "BUZZ"), 3);
  EXPECT_EQ(list.FindStringExact(7, 0, "tape"), 1);
  EXPECT_EQ(list.FindStringExact(7, 0, "none"), -1);
}

TEST(ComboBoxList, InsertStringPlacesByIndexAndAppendsPastTheEnd) {
  struct Case {
    int index;
    int result;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {0, 0, {"x", "a", "b", "c"}},   {1, 1, {"a", "x", "b", "c"}},   {2, 2, {"a", "b", "x", "c"}},
      {10, 10, {"a", "b", "c", "x"}}, {-1, -1, {"a", "b", "c", "x"}},
  };
  for (const Case& c : cases) {
    CComboBoxList list;
    Fill(list, {"a", "b", "c"});
    EXPECT_EQ(list.InsertString(7, c.index, "x"), c.result) << c.index;
    EXPECT_EQ(Items(list), c.items) << c.index;
  }
}

TEST(ComboBoxList, DeleteStringRemovesTheFirstMatchOnly) {
  CComboBoxList list;
  Fill(list, {"a", "B", "c", "b"});
  EXPECT_EQ(list.DeleteString(7, "missing"), -1);
  EXPECT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list.DeleteString(7, "b"), 1);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "c", "b"}));
  char text[8] = "junk";
  EXPECT_EQ(list.GetLBText(7, 9, text), 0);
  EXPECT_STREQ(text, "");
}

TEST(ComboBoxList, AssignmentCopiesItemsAndSelection) {
  CComboBoxList source, copy;
  Fill(source, {"one", "two"});
  source.SetCurSel(7, 1);
  Fill(copy, {"old"});
  copy = source;
  EXPECT_EQ(Items(copy), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(copy.GetCurSel(7), 1);
  source.DeleteString(7, "one");  // the copy owns its own texts
  EXPECT_EQ(Items(copy), (std::vector<std::string>{"one", "two"}));
}

namespace {

struct Message {
  int id;
  unsigned message;
  uintptr_t wParam;
};
std::vector<Message> sent;
int scriptedDialog;

intptr_t ScriptedCombo(void* dialog, int id, unsigned message, uintptr_t wParam, intptr_t) {
  EXPECT_EQ(dialog, &scriptedDialog);
  sent.push_back({id, message, wParam});
  return message == kCbFindStringExact ? 4 : 42;
}

}  // namespace

TEST(ComboBoxList, WithADialogTheCallsArriveAsComboMessages) {
  sent.clear();
  SetComboBoxDialogSend(&ScriptedCombo);
  CComboBoxList list;
  list.SetDialog(&scriptedDialog);
  EXPECT_EQ(list.SetCurSel(1001, 3), 42);
  EXPECT_EQ(list.GetCurSel(1001), 42);
  EXPECT_EQ(list.AddString(1001, "x"), 42);
  EXPECT_EQ(list.FindStringExact(1001, 2, "x"), 4);
  EXPECT_EQ(list.DeleteString(1001, "x"), 42);
  SetComboBoxDialogSend(nullptr);
  EXPECT_EQ(list.GetCount(), 0);  // nothing reached the own list
  ASSERT_EQ(sent.size(), 6u);
  const unsigned expected[] = {kCbSetCurSel,       kCbGetCurSel,       kCbAddString,
                               kCbFindStringExact, kCbFindStringExact, kCbDeleteString};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(sent[i].message, expected[i]) << i;
    EXPECT_EQ(sent[i].id, 1001);
  }
  EXPECT_EQ(sent[0].wParam, 3u);
  EXPECT_EQ(sent[5].wParam, 4u);  // the found index is deleted
}
