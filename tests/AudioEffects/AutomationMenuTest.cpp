// The automation menu's model: curve items sorted with the instrument after
// the plug-ins and the EQ after the sends, and parameter popups cut at 1800
// with sub-popups of 250 and column breaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AudioEffects/AutomationMenu.h"
#include "AudioEffects/AutomationTargets.h"

namespace {

int Param(int target, int index) { return 0x10000000 | (target << 16) | index; }

TEST(AutomationMenu, CurvesSortWithInstrumentAndEqMoved) {
  std::vector<AutomationMenuItem> items;
  std::vector<int> keys;
  const int ids[] = {Param(1, 0), 0, Param(130, 2), Param(2, 5), Param(73, 1), 1, Param(128, 0)};
  for (int id : ids) {
    AutomationMenuItem item;
    item.text = std::to_string(id);
    InsertSortedCurveItem(&items, &keys, item, AutomationCurveSortKey(id));
  }
  const int expected[] = {0,          1, Param(73, 1), Param(2, 5), Param(128, 0), Param(130, 2),
                          Param(1, 0)};
  ASSERT_EQ(items.size(), 7u);
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(items[i].text, std::to_string(expected[i])) << i;
}

TEST(AutomationMenu, LargeTargetsListAtMost1800InPopupsOf250) {
  std::vector<std::string> texts;
  for (int i = 0; i < 4000; ++i) texts.push_back("p" + std::to_string(i + 1));
  const AutomationMenuItem popup = LayoutParameterPopup("Big", texts, 40);
  EXPECT_EQ(popup.text, "Big");
  // 250 items, then the sub-popups 251 - 500 ... 1751 - 1800.
  ASSERT_EQ(popup.popup.size(), 250u + 7u);
  EXPECT_EQ(popup.popup[0].command, 34600);
  EXPECT_EQ(popup.popup[249].command, 34600 + 249);
  const char* titles[] = {"251 - 500",   "501 - 750",   "751 - 1000",
                          "1001 - 1250", "1251 - 1500", "1501 - 1750", "1751 - 1800"};
  for (int s = 0; s < 7; ++s) {
    const AutomationMenuItem& sub = popup.popup[250 + s];
    EXPECT_EQ(sub.text, titles[s]);
    EXPECT_EQ(sub.command, 0);
    ASSERT_EQ(sub.popup.size(), s < 6 ? 250u : 50u) << s;
    EXPECT_EQ(sub.popup[0].command, 34600 + 250 * (s + 1));
    EXPECT_FALSE(sub.popup[0].columnBreak);
    EXPECT_TRUE(sub.popup[40].columnBreak);
    EXPECT_FALSE(sub.popup[41].columnBreak);
    EXPECT_EQ(sub.popup.back().command, 34600 + 250 * (s + 1) + int(sub.popup.size()) - 1);
  }
  size_t listed = 0;
  for (const AutomationMenuItem& item : popup.popup)
    listed += item.popup.empty() ? 1 : item.popup.size();
  EXPECT_EQ(listed, 1800u);
  EXPECT_TRUE(popup.popup[40].columnBreak);
  EXPECT_TRUE(popup.popup[240].columnBreak);
  EXPECT_FALSE(popup.popup[0].columnBreak);

  // A shorter list ends its last sub-popup where it ends.
  texts.resize(1790);
  const AutomationMenuItem cut = LayoutParameterPopup("Cut", texts, 0);
  EXPECT_EQ(cut.popup.back().text, "1751 - 1790");
  EXPECT_EQ(cut.popup.back().popup.size(), 40u);
}

TEST(AutomationMenu, TargetPopupsNameTheirParameters) {
  const AutomationMenuItem eq = BuildTargetPopup(nullptr, nullptr, 2, nullptr, 0);
  EXPECT_EQ(eq.text, "EQ");
  ASSERT_EQ(eq.popup.size(), 13u);
  EXPECT_EQ(eq.popup[5].text, "  6: Band 2 q");
  EXPECT_EQ(eq.popup[12].text, " 13: EQ Gain");
  const AutomationMenuItem none = BuildTargetPopup(nullptr, nullptr, 140, nullptr, 0);
  EXPECT_TRUE(none.popup.empty());
}

}  // namespace
