// The constant name table: reading flag texts and writing style words.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "RIRIDLibraries/ririd/Source/QVStringAndIntTable.h"

namespace {

const CQVStringAndIntTable& table() {
  static const CQVStringAndIntTable t;
  return t;
}

}  // namespace

TEST(ConstantTable, HoldsEveryNameOnceInByteOrder) {
  const auto& all = table().AllNames();
  EXPECT_EQ(all.size(), 793u);
  std::set<std::string> distinct;
  for (size_t i = 0; i < all.size(); ++i) {
    distinct.insert(all[i].name);
    if (i > 0) {
      EXPECT_LT(all[i - 1].name, all[i].name) << i;
    }
  }
  EXPECT_EQ(distinct.size(), all.size());
  for (const auto& e : all) EXPECT_EQ(table().GetValueOf(e.name), e.value) << e.name;
}

TEST(ConstantTable, FlagTextsReadAsTheOrOfTheirNames) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"WS_CHILD | WS_VISIBLE", 0x50000000},
      {"WS_CHILD|WS_VISIBLE", 0x50000000},
      {"WS_ CHILD", 0x40000000},
      {"ws_child", 0},
      {"RIRID_LEFT | RIRID_TOP", 5},
      {"0", 0},
      {"0x10", 0},
      {"QVB_DIB_INVALID", 0},
      {"WS_CHILD | TYPO | WS_VISIBLE", 0x50000000},  // only the unknown name is dropped
      {"TYPO | WS_TABSTOP", 0x10000},
      {"WS_CHILD\t| WS_TABSTOP", 0x10000},  // a tab stays part of the name
      {"SRCCOPY", 0xCC0020},
      {"QVB_HANDLE_KEYS", static_cast<int32_t>(0xC0000000u)},
      {"WS_EX_APPWINDOW|WS_EX_TOOLWINDOW", 0x40080},
  };
  for (const auto& c : cases) {
    int32_t result = 0;
    EXPECT_TRUE(table().StringToFlags(c.text, &result)) << c.text;
    EXPECT_EQ(result, c.expected) << c.text;
  }
  int32_t kept = 7;
  EXPECT_FALSE(table().StringToFlags("", &kept));
  EXPECT_FALSE(table().StringToFlags(nullptr, &kept));
  EXPECT_FALSE(table().StringToFlags("WS_CHILD", nullptr));
  EXPECT_TRUE(table().StringToFlags("NOT_A_NAME", &kept));
  EXPECT_EQ(kept, 7);

  // Only the first 512 characters are read; a name cut there is not looked up.
  const std::string longText = std::string(500, ' ') + "WS_CHILD|" + "WS_VISIBLE";
  int32_t cut = 0;
  EXPECT_TRUE(table().StringToFlags(longText.c_str(), &cut));
  EXPECT_EQ(cut, 0x40000000);
}

TEST(ConstantTable, WritersEmitNamesInListOrder) {
  struct Case {
    uint32_t style;
    const char* windowClass;
    const char* expected;
  } cases[] = {
      {0x50000003u | 0x300u, "Button",
       "WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | BS_LEFT | BS_RIGHT | BS_CENTER"},
      {0x50000000u, "Button", "WS_CHILD | WS_VISIBLE"},  // a push button has no type name
      {0x50000000u, "Static", "WS_CHILD | WS_VISIBLE"},
      {0x1u, "Static", "SS_CENTER"},
      {0x50000001u, "ScrollBar", "WS_CHILD | WS_VISIBLE | SBS_HORZ | SBS_VERT"},
      {0x0u, "ScrollBar", "SBS_HORZ"},
      {0x3u | 0x100u, "ComboBox", "CBS_DROPDOWNLIST | CBS_SORT"},
      {0x80u | 0x4u, "Edit", "ES_MULTILINE | ES_AUTOHSCROLL"},
      {0x3u, "ListBox", "LBS_NOTIFY | LBS_SORT"},
      {0x50000007u, "SysTreeView32", "WS_CHILD | WS_VISIBLE"},
      {0x10010000u, "", "WS_VISIBLE | WS_TABSTOP"},
      {0x0u, "", ""},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(table().StyleToString(c.style, &out, c.windowClass));
    EXPECT_EQ(out, c.expected) << c.windowClass << " " << std::hex << c.style;
  }
  std::string ex;
  EXPECT_TRUE(table().StyleExToString(0x300, &ex));
  EXPECT_EQ(ex, "WS_EX_CLIENTEDGE | WS_EX_OVERLAPPEDWINDOW | WS_EX_WINDOWEDGE");
  ex.clear();
  EXPECT_TRUE(table().StyleExToString(0x40000, &ex));
  EXPECT_EQ(ex, "");  // read but never written
  EXPECT_FALSE(table().StyleToString(0, nullptr));
  EXPECT_FALSE(table().StyleExToString(0, nullptr));

  // What the writer emits reads back to the same word.
  std::string button;
  table().StyleToString(0x50010000u | 0x300u | 0x3u, &button, "Button");
  int32_t back = 0;
  table().StringToFlags(button.c_str(), &back);
  EXPECT_EQ(static_cast<uint32_t>(back), 0x50010303u);
}
