#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "online/NewsFeed.h"
#include "platform/base/Profile.h"
#include "tests/kit/TestKit.h"

namespace {

using Items = std::vector<std::pair<int, int>>;

class NewsFeedSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMainSettingsFilePath(dir / "corvadyne.ini");
    SetUsageCountersFilePath(dir / "UserInfo.ini");
    ResetMainSettings();
    testkit::writeFile(dir / "corvadyne.ini",
                       "[NewsFeedControl]\r\nItemCount=3\r\nItem_0=4,5\r\nItem_1=bad\r\n"
                       "Item_2=-1,7\r\nSettings=9\r\n");
  }
  void TearDown() override {
    settingsHooks() = SettingsHooks{};
    NewsFeedItemList.clear();
    SetMainSettingsFilePath({});
    SetUsageCountersFilePath({});
    ResetMainSettings();
  }
  std::string ini(const char* key) {
    return plat::getProfileString("NewsFeedControl", key, "<none>", dir / "corvadyne.ini");
  }
  testkit::TempDir dir;
};

TEST_F(NewsFeedSettings, ItemsAreLoadedIntoTheFeedAndWrittenBackFromIt) {
  InstallOnlineHooks();
  LoadMainSettings(nullptr, nullptr);
  EXPECT_EQ(NewsFeedItemList, (Items{{4, 5}, {-1, 7}}));
  EXPECT_EQ(MainSettings.NewsFeedSettings, 9);
  NewsFeedItemList.emplace_back(8, 9);
  ASSERT_TRUE(SaveMainSettings(nullptr, nullptr, nullptr));
  EXPECT_EQ(ini("ItemCount"), "3");
  EXPECT_EQ(ini("Item_0"), "4,5");
  EXPECT_EQ(ini("Item_1"), "-1,7");
  EXPECT_EQ(ini("Item_2"), "8,9");
  EXPECT_EQ(ini("Settings"), "9");
}

TEST_F(NewsFeedSettings, WithoutTheFeedTheItemsGoBackAsTheyWereRead) {
  LoadMainSettings(nullptr, nullptr);
  EXPECT_TRUE(NewsFeedItemList.empty());
  ASSERT_TRUE(SaveMainSettings(nullptr, nullptr, nullptr));
  EXPECT_EQ(ini("ItemCount"), "2");
  EXPECT_EQ(ini("Item_0"), "4,5");
  EXPECT_EQ(ini("Item_1"), "-1,7");
}

}  // namespace
