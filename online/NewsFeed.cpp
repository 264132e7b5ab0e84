#include "online/NewsFeed.h"

#include "core/Settings.h"
#include "core/UsageStatistics.h"
#include "online/AutoUpdate.h"

std::vector<std::pair<int, int>> NewsFeedItemList;

namespace {

std::vector<std::pair<int, int>>& newsFeedItems() { return NewsFeedItemList; }

}  // namespace

void InstallOnlineHooks() {
  settingsHooks().newsFeedItemList = &newsFeedItems;
  usageStatisticsHooks().autoUpdateProgram = &AutoUpdateProgram;
}
